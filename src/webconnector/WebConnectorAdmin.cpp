#include "webconnector/WebConnectorAdmin.h"

#include <termios.h>
#include <unistd.h>

#include <cstring>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "util/IniFile.h"
#include "webconnector/CertificateCheck.h"
#include "util/RaisedError.h"
#include "util/SettingsFileName.h"
#include "util/StringUtil.h"
#include "util/cCommandLine.h"
#include "webconnector/PasswordHash.h"
#include "webconnector/RandomToken.h"
#include "webconnector/SoapCodec.h"
#include "webconnector/WebConnectorSettings.h"

namespace tarn {

namespace {

constexpr const char* kTitle = "Tarn Server";

// One line from standard input with the terminal's echo off.
bool ReadHidden(std::istream& in, std::ostream& err, const std::string& prompt, std::string& line) {
    err << prompt << std::flush;
    termios saved{};
    const bool hidden = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (hidden) {
        termios quiet = saved;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    const bool read = static_cast<bool>(std::getline(in, line));
    if (hidden) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    err << "\n";
    return read;
}

}  // namespace

std::optional<int> WebConnectorAdmin::RunSwitches(const std::vector<std::string>& arguments, std::istream& in,
                                                  std::ostream& out, std::ostream& err) {
    cCommandLine commandLine;
    commandLine.AddSwitch("ini", true);
    commandLine.AddSwitch("setpassword", false);
    commandLine.AddSwitch("qwc", true);
    commandLine.SetArguments(arguments);
    if (commandLine.HasSwitch("setpassword"))
        return SetPassword(SettingsFileName(commandLine), in, isatty(STDIN_FILENO) != 0, out, err);
    if (commandLine.HasSwitch("qwc")) {
        if (commandLine.SwitchValue("qwc").empty()) {
            err << kTitle << ": -qwc takes the name of the file to write\n";
            return 2;
        }
        return WriteQwc(SettingsFileName(commandLine), commandLine.SwitchValue("qwc"), out, err);
    }
    return std::nullopt;
}

int WebConnectorAdmin::SetPassword(const std::string& settingsFile, std::istream& in, bool terminal,
                                   std::ostream& out, std::ostream& err) {
    const WebConnectorSettings settings = WebConnectorSettings::Load(settingsFile);
    std::string password;
    if (terminal) {
        std::string again;
        if (!ReadHidden(in, err, "Web Connector password for user " + settings.UserName + ": ", password) ||
            !ReadHidden(in, err, "The same password again: ", again)) {
            err << kTitle << ": no password was given\n";
            return 1;
        }
        if (password != again) {
            err << kTitle << ": the two passwords differ; nothing was changed\n";
            return 1;
        }
        explicit_bzero(again.data(), again.size());
    } else if (!std::getline(in, password)) {
        err << kTitle << ": no password on standard input\n";
        return 1;
    }
    if (!password.empty() && password.back() == '\r') password.pop_back();
    if (password.empty()) {
        err << kTitle << ": an empty password is not accepted; nothing was changed\n";
        return 1;
    }
    try {
        const std::string hash = PasswordHash::Make(password);
        explicit_bzero(password.data(), password.size());
        IniFile file(settingsFile);
        if (!file.Read(WebConnectorSettings::Section, "UserName"))
            file.Write(WebConnectorSettings::Section, "UserName", settings.UserName);
        file.Write(WebConnectorSettings::Section, "PasswordHash", hash);
    } catch (const std::exception& error) {
        err << kTitle << ": the password could not be stored in " << settingsFile << ": " << error.what() << "\n";
        return 1;
    }
    out << "The Web Connector password of user " << settings.UserName << " is set in " << settingsFile << "\n";
    return 0;
}

std::string WebConnectorAdmin::AppName(const WebConnectorSettings& settings, const std::string& settingsFile) {
    if (!settings.AppName.empty()) return settings.AppName;
    const std::filesystem::path path = std::filesystem::absolute(settingsFile).lexically_normal();
    std::string name = path.stem().string();
    if (EqualsNoCase(name, "trn")) name = path.parent_path().filename().string();
    return name.empty() ? std::string(kTitle) : std::string(kTitle) + " (" + name + ")";
}

std::string WebConnectorAdmin::QwcText(const std::string& appName, const std::string& appUrl,
                                       const std::string& userName, const std::string& ownerId,
                                       const std::string& fileId) {
    const auto line = [](const char* tag, const std::string& value) {
        return std::string("<") + tag + ">" + SoapCodec::Escape(value) + "</" + tag + ">\r\n";
    };
    return "<?xml version=\"1.0\"?>\r\n<QBWCXML>\r\n" + line("AppName", appName) +
           line("AppUniqueName", appName + " " + fileId) + line("AppID", "") + line("AppURL", appUrl) +
           line("AppDescription", "Lets MultiValue databases update QuickBooks through Tarn Server") +
           line("AppSupport", appUrl) + line("UserName", userName) + line("OwnerID", ownerId) +
           line("FileID", fileId) + line("QBType", "QBFS") +
           "<Scheduler>\r\n<RunEveryNMinutes>1</RunEveryNMinutes>\r\n</Scheduler>\r\n" +
           line("IsReadOnly", "false") + "</QBWCXML>\r\n";
}

int WebConnectorAdmin::WriteQwc(const std::string& settingsFile, const std::string& qwcFile, std::ostream& out,
                                std::ostream& err, const QwcAddress::Lookup& lookup) {
    WebConnectorSettings settings = WebConnectorSettings::Load(settingsFile);
    const QwcAddress::Choice address = QwcAddress::Choose(settings, lookup);
    if (address.Url.empty()) {
        err << kTitle << ": no .QWC file was written: " << address.Error << "\n";
        return 1;
    }
    const std::string appName = AppName(settings, settingsFile);
    try {
        IniFile file(settingsFile);
        for (auto [key, value] : {std::pair{"OwnerID", &settings.OwnerID}, std::pair{"FileID", &settings.FileID}}) {
            if (!value->empty()) continue;
            *value = RandomToken::Guid();
            file.Write(WebConnectorSettings::Section, key, *value);
        }
        const std::string temporary = qwcFile + ".tmp";
        {
            std::ofstream qwc(temporary, std::ios::binary | std::ios::trunc);
            qwc << QwcText(appName, address.Url, settings.UserName, settings.OwnerID, settings.FileID);
            if (!qwc.flush()) throw std::runtime_error("cannot write " + temporary);
        }
        std::filesystem::rename(temporary, qwcFile);
    } catch (const std::exception& error) {
        err << kTitle << ": the Web Connector file could not be written: " << error.what() << "\n";
        return 1;
    }
    const std::string& url = address.Url;
    out << "Wrote " << qwcFile << " for " << url << " as \"" << appName << "\"\n";
    if (!ToLower(url).starts_with("https://") && !ToLower(url).starts_with("http://localhost"))
        err << kTitle << ": the Web Connector calls only https:// addresses off its own PC; set CertFile and KeyFile\n";
    if (ToLower(url).starts_with("https://") && !settings.CertFile.empty()) WarnOfCertificate(settings.CertFile, address.Host, err);
    if (settings.PasswordHash.empty()) err << kTitle << ": no password is set yet: run tarn-server -setpassword\n";
    return 0;
}

void WebConnectorAdmin::WarnOfCertificate(const std::string& certFile, const std::string& host, std::ostream& err) {
    std::ifstream in(certFile, std::ios::binary);
    const std::string pem((std::istreambuf_iterator<char>(in)), {});
    try {
        if (!in) throw std::runtime_error("it cannot be read");
        if (CertificateCheck::NamesHost(pem, host)) return;
        err << kTitle << ": warning: the certificate " << certFile << " does not name " << host
            << ", so the Web Connector will refuse the connection: make one for that name, or set [WebConnector] "
               "PublicURL to a name it covers\n";
    } catch (const std::exception& error) {
        err << kTitle << ": warning: the certificate " << certFile << " could not be checked: " << error.what() << "\n";
    }
}

}  // namespace tarn
