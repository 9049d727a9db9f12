#pragma once
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/GatewayProcess.h"
#include "support/ListeningPort.h"
#include "support/SocketExchange.h"
#include "webconnector/PasswordHash.h"

namespace tarn::test {

using namespace std::chrono_literals;

inline constexpr char EM = '\x1f';
inline constexpr char FM = '\xfe';

inline std::string Request(const std::string& messages) {
    return std::string("<?xml version=\"1.0\"?>") + FM + "<?qbxml version=\"3.0\"?>" + FM +
           "<QBXML><QBXMLMsgsRq onError=\"stopOnError\">" + messages + "</QBXMLMsgsRq></QBXML>";
}

// The gateway with one back end, a fresh company file, the socket and the
// folder transports on loopback ports, and the Web Connector link.
class Gateway {
public:
    // `webConnector`, `quickbooks`: further lines of those sections (a key
    // of `webConnector` replaces the test's default of it; ${PORT} in it is
    // the endpoint's port).
    explicit Gateway(const std::string& backend, const std::string& webConnector = "", const std::string& quickbooks = "") {
        std::string defaults;
        for (const char* line : {"HoldSeconds=1", "ResponseSeconds=3", "WaitSeconds=8", "MaxBodySize=4096"}) {
            const std::string key = std::string(line).substr(0, std::string(line).find('=') + 1);
            if (webConnector.find(key) == std::string::npos) defaults += std::string(line) + "\r\n";
        }
        const std::string root = env.scratch.Path().string();
        company = root + "/company.qbw";
        const std::string create = std::string(TARN_BINARY_DIR) + "/tarn-qbsim create '" + company + "' >/dev/null";
        if (std::system(create.c_str()) != 0) throw std::runtime_error("cannot create the company file");
        socketPort = FreePort();
        endpointPort = FreePort();
        std::string lines = webConnector;
        for (size_t at = lines.find("${PORT}"); at != std::string::npos; at = lines.find("${PORT}"))
            lines.replace(at, 7, std::to_string(endpointPort));
        std::filesystem::create_directories(root + "/Process");
        std::filesystem::create_directories(root + "/Response");
        env.scratch.Write("password", "s3cret\n");
        env.scratch.Write("trn.ini",
                          "[General]\r\nHistPath=" + root + "/History\r\nStatusPath=" + root + "\r\nProcessPath=" + root +
                              "/Process\r\nResponsePath=" + root + "/Response\r\n[Quickbooks]\r\nBackend=" + backend +
                              "\r\nFileName=" + company + "\r\n" + quickbooks +
                              "[Communication]\r\nType=0\r\nSocket=1\r\nFolder=1\r\nSocketPort=" +
                              std::to_string(socketPort) + "\r\nSocketAddress=127.0.0.1\r\nSocketInterval=0\r\n"
                              "[WebConnector]\r\nPort=" + std::to_string(endpointPort) +
                              "\r\nUserName=tarn\r\nPasswordHash=" + Hash() + "\r\n" + defaults + lines);
        process = std::make_unique<GatewayProcess>(env, std::vector<std::string>{"-ini", env.scratch / "trn.ini"});
        if (!process->WaitFor([&] { return process->Out().find("Listenning on Socket ") != std::string::npos; }))
            throw std::runtime_error("the gateway did not start: " + process->Out() + process->Err());
    }
    ~Gateway() {
        process->Signal(SIGTERM);
        EXPECT_EQ(process->Wait(), 0) << process->Err();
    }

    // tarn-qbsim connect against this gateway, started now.
    std::unique_ptr<GatewayProcess> Connect(std::vector<std::string> options = {}, const std::string& scheme = "http") {
        std::vector<std::string> args{"connect", scheme + "://127.0.0.1:" + std::to_string(endpointPort) + "/qbwc",
                                      "--user", "tarn", "--password-file", env.scratch / "password", "--pause", "1"};
        args.insert(args.end(), options.begin(), options.end());
        return std::make_unique<GatewayProcess>(env, args, std::string(TARN_BINARY_DIR) + "/tarn-qbsim");
    }

    // tarn-qbsim connect, started once the gateway's first session start
    // waits for a run: a run that came earlier would find nothing to do.
    std::unique_ptr<GatewayProcess> ConnectWhenWaiting(std::vector<std::string> options = {},
                                                       const std::string& scheme = "http") {
        process->WaitFor([&] { return process->Out().find("Loading Company file") != std::string::npos; }, std::chrono::seconds(30));
        return Connect(std::move(options), scheme);
    }

    // A request dropped into the process folder, and its response file.
    std::string FolderRequest(const std::string& name, const std::string& request) {
        const std::string root = env.scratch.Path().string();
        env.scratch.Write("Process/" + name + ".tmp", request);
        std::filesystem::rename(root + "/Process/" + name + ".tmp", root + "/Process/" + name + ".trn");
        const std::string answer = root + "/Response/" + name + ".trn";
        process->WaitFor([&] { return std::filesystem::exists(answer); }, 30s);
        return env.scratch.Read("Response/" + name + ".trn");
    }

    static const std::string& Hash() {
        static const std::string hash = PasswordHash::Make("s3cret");
        return hash;
    }

    GatewayEnvironment env;
    std::string company;
    int socketPort = 0;
    int endpointPort = 0;
    std::unique_ptr<GatewayProcess> process;
};

}  // namespace tarn::test
