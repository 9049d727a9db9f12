#pragma once
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/GatewayProcess.h"
#include "support/ListeningPort.h"

namespace tarn::test {

// The built tarn-server on the stand-in with the sample company file of its
// scratch folder, serving both transports: the socket on 127.0.0.1 and an
// ephemeral port, the folders Process and Response of the scratch folder.
class SampleGateway {
public:
    // Starts it (the company file is made once, kept over restarts):
    // `simulator` adds lines to [Simulator], `communication` to
    // [Communication]. "" when it serves, else what went wrong.
    std::string Start(const std::string& simulator = "", const std::string& communication = "") {
        const std::string root = env.scratch.Path().string();
        company = root + "/Sample.QBW";
        const std::string create =
            std::string(TARN_BINARY_DIR) + "/tarn-qbsim create --sample '" + company + "' >/dev/null";
        if (!std::filesystem::exists(company) && std::system(create.c_str()) != 0) return "cannot create " + company;
        process = root + "/Process";
        response = root + "/Response";
        env.scratch.Write("trn.ini", "[General]\r\nHistPath=" + root + "/History\r\nStatusPath=" + root +
                                         "\r\nProcessPath=" + process + "\r\nResponsePath=" + response +
                                         "\r\n[Quickbooks]\r\nFileName=" + company + "\r\n[Simulator]\r\n" + simulator +
                                         "[Communication]\r\nType=0\r\nFolder=1\r\nSocket=1\r\nSocketPort=0\r\n"
                                         "SocketAddress=127.0.0.1\r\n" + communication);
        gateway = std::make_unique<GatewayProcess>(env, std::vector<std::string>{"-ini", env.scratch / "trn.ini"});
        const bool serving = gateway->WaitFor([&] {
            const std::string out = gateway->Out();
            return out.find("Listenning on Socket ") != std::string::npos && out.find("Watching Folder: ") != std::string::npos;
        });
        if (!serving) return "the gateway does not serve: " + gateway->Out() + gateway->Err();
        const std::optional<Listener> listener = ListeningSocketOf(gateway->Pid());
        if (!listener) return "the gateway listens on no port";
        port = listener->port;
        return "";
    }

    GatewayEnvironment env;
    std::unique_ptr<GatewayProcess> gateway;
    std::string company, process, response;
    int port = 0;
};

}  // namespace tarn::test
