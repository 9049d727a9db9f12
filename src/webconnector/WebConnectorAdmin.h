#pragma once
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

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
    // and FileID are made on first use and kept in the settings.
    static int WriteQwc(const std::string& settingsFile, const std::string& qwcFile, std::ostream& out,
                        std::ostream& err);
    // The .QWC file's text for these values.
    static std::string QwcText(const std::string& appUrl, const std::string& userName, const std::string& ownerId,
                               const std::string& fileId);
};

}  // namespace tarn
