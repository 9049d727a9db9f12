#pragma once
#include <cstdint>
#include <string>

namespace tarn {

// The [WebConnector] section of the settings file: where the endpoint the
// Web Connector calls listens, who may log in, and how long the back end
// waits for each step of a run.
struct WebConnectorSettings {
    std::string Address = "127.0.0.1";
    int32_t Port = 8443;        // 0: a free port chosen by the system (tests)
    std::string Path = "/qbwc";
    std::string CertFile;       // PEM certificate (chain); with KeyFile: HTTPS
    std::string KeyFile;        // PEM private key
    std::string UserName = "tarn";
    std::string PasswordHash;   // written by tarn-server -setpassword
    int32_t HoldSeconds = 20;       // a sendRequestXML held while no request waits
    int32_t ResponseSeconds = 300;  // a request handed out waits this long for its answer
    int32_t WaitSeconds = 120;      // a session start waits this long for a run
    int32_t MaxBodySize = 268435456; // bytes of QuickBooks' answer as one SOAP message
    int32_t HeaderSeconds = 10;      // a request's header must come within this
    int32_t MinBodyRate = 4096;      // bytes a second a body must come at
    int32_t ConnectionsPerAddress = 8;
    std::string PublicURL;          // AppURL of the .QWC file instead of Address/Port/Path
    std::string AppName;            // the .QWC file's AppName; "": made from the settings file's name
    std::string OwnerID;            // GUIDs of the .QWC file, made once
    std::string FileID;

    static constexpr const char* Section = "WebConnector";

    // Missing keys, and numbers that do not read or lie outside their
    // bounds, keep their defaults. %AppPath% in the file names is the
    // program's folder; a missing settings file gives the defaults.
    static WebConnectorSettings Load(const std::string& settingsFile);

    bool UsesTls() const { return !CertFile.empty() || !KeyFile.empty(); }
    // The address the endpoint may listen on without a certificate.
    bool IsLoopback() const;
    // What the Web Connector is told to call: PublicURL, else the scheme,
    // address (localhost for a loopback one), port and path.
    std::string AppUrl() const;
};

}  // namespace tarn
