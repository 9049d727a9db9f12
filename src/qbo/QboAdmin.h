#pragma once
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tarn {

// The operator's commands for the QuickBooks Online link, run instead of
// the gateway:
// - -qbo-connect: the OAuth 2.0 authorization-code flow. It prints the
//   authorization address for a browser on any machine, takes the redirect
//   on a loopback listener at RedirectURL (or the redirected address pasted
//   on standard input, when the browser runs elsewhere), checks its state,
//   exchanges the code and stores the refresh token and realm.
// - -qbo-token REALMID: stores a refresh token made elsewhere, read from
//   standard input.
// The token goes only to the token file (mode 0600), never to the output.
class QboAdmin {
public:
    static std::optional<int> RunSwitches(const std::vector<std::string>& arguments, std::istream& in,
                                          std::ostream& out, std::ostream& err);
    static int Connect(const std::string& settingsFile, std::istream& in, std::ostream& out, std::ostream& err);
    static int StoreToken(const std::string& settingsFile, const std::string& realmId, std::istream& in,
                          std::ostream& out, std::ostream& err);
    // The values of a URL's query (code, state, realmId, error), decoded.
    static std::optional<std::string> QueryValue(const std::string& url, const std::string& key);
};

}  // namespace tarn
