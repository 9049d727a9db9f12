#include "wcclient/ConnectCommand.h"

#include <chrono>
#include <fstream>
#include <map>
#include <thread>

#include "wcclient/WebConnectorClient.h"

namespace tarn {

namespace {

int Number(const std::string& text, int fallback) {
    try {
        return std::stoi(text);
    } catch (const std::exception&) {
        return fallback;
    }
}

}  // namespace

int ConnectCommand::Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::map<std::string, std::string> options;
    std::vector<std::string> words;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i].starts_with("--") && i + 1 < args.size()) {
            options[args[i].substr(2)] = args[i + 1];
            ++i;
        } else {
            words.push_back(args[i]);
        }
    }
    for (const auto& [name, value] : options) {
        if (name != "user" && name != "password-file" && name != "company" && name != "cacert" && name != "pause" &&
            name != "leave-after" && name != "leave-after-run" && name != "runs" && name != "every") {
            err << "tarn-qbsim: unknown option --" << name << "\nusage:" << Usage + 6;
            return 2;
        }
    }
    if (words.size() != 1 || !options.count("user") || !options.count("password-file")) {
        err << "usage:" << Usage + 6;
        return 2;
    }
    std::ifstream passwordFile(options["password-file"]);
    std::string password;
    if (!passwordFile || !std::getline(passwordFile, password)) {
        err << "tarn-qbsim: cannot read the password from " << options["password-file"] << "\n";
        return 2;
    }
    if (!password.empty() && password.back() == '\r') password.pop_back();
    WebConnectorClient::Options settings;
    settings.Url = words.front();
    settings.UserName = options["user"];
    settings.Password = password;
    settings.CompanyFile = options["company"];
    settings.CaFile = options["cacert"];
    settings.PauseSeconds = Number(options["pause"], 5);
    settings.LeaveAfter = Number(options["leave-after"], 0);
    settings.LeaveAfterRun = Number(options["leave-after-run"], 0);
    WebConnectorClient client(settings);
    const int runs = Number(options["runs"], 1);
    const auto every = std::chrono::seconds(Number(options["every"], 60));
    int result = WebConnectorClient::Done;
    for (int run = 0; run < runs && result == WebConnectorClient::Done; ++run) {
        const auto started = std::chrono::steady_clock::now();
        result = client.RunOnce(out, err);
        if (run + 1 < runs) std::this_thread::sleep_until(started + every);
    }
    return result;
}

}  // namespace tarn
