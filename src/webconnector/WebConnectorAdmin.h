#pragma once
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "webconnector/QwcAddress.h"
#include "webconnector/WebConnectorSettings.h"

namespace tarn {

// The operator's commands for the Web Connector link, run instead of the
// gateway: -setpassword and -qwc FILE. Both change only the [WebConnector]
// section of the settings file. They return the program's exit status.
class WebConnectorAdmin {
public:
    // A program's start with -setpassword or -qwc FILE (and -ini FILE for
    // another settings file): runs that command and gives its exit status;
    // nothing for any other start.
    static std::optional<int> RunSwitches(const std::vector<std::string>& arguments, std::istream& in,
                                          std::ostream& out, std::ostream& err);
    // Reads the password of [WebConnector] UserName, without echo twice from a
    // terminal, else one line from `in`, and stores its salted hash as
    // PasswordHash. The password itself is never written or shown.
    static int SetPassword(const std::string& settingsFile, std::istream& in, bool terminal, std::ostream& out,
                           std::ostream& err);
    // Writes the .QWC file the operator adds to the Web Connector; OwnerID
    // and FileID are made on first use and kept in the settings. Its address
    // carries a host name (QwcAddress, with `lookup`), else nothing is
    // written; a certificate that does not name that host is warned of.
    static int WriteQwc(const std::string& settingsFile, const std::string& qwcFile, std::ostream& out,
                        std::ostream& err, const QwcAddress::Lookup& lookup = QwcAddress::SystemLookup());
    // The .QWC file's text: `appUrl` is AppURL and AppSupport (a GET of the
    // endpoint answers its support page); AppUniqueName is the name and the
    // FileID, so that a second gateway is a second application in the Web
    // Connector and a file written again replaces its own.
    static std::string QwcText(const std::string& appName, const std::string& appUrl, const std::string& userName,
                               const std::string& ownerId, const std::string& fileId);
    // [WebConnector] AppName, else "Tarn Server (NAME)" with NAME the
    // settings file's name (acme for /etc/tarn/acme.ini), or its folder's
    // name for a file called trn.ini.
    static std::string AppName(const WebConnectorSettings& settings, const std::string& settingsFile);

private:
    static void WarnOfCertificate(const std::string& certFile, const std::string& host, std::ostream& err);
};

}  // namespace tarn
