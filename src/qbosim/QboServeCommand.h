#pragma once
#include <ostream>
#include <string>
#include <vector>

namespace tarn {

// `tarn-qbsim qbo-serve --company FILE [--port N] [--address A] [--realm ID]
// [--client-id ID --client-secret-file F] [--throttle N] [--throttle-rate N]
// [--retry-after S]`: QuickBooks Online's API over a company file, on
// loopback, until SIGINT or SIGTERM. Prints the address it serves once it
// listens.
class QboServeCommand {
public:
    static constexpr const char* Name = "qbo-serve";
    static constexpr const char* Usage =
        "       tarn-qbsim qbo-serve --company FILE [--port N] [--address 127.0.0.1] [--realm ID]\n"
        "                            [--client-id ID --client-secret-file F] [--throttle N]\n"
        "                            [--throttle-rate N] [--retry-after SECONDS]\n";

    // `args` begin with "qbo-serve". Returns the exit status.
    static int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
};

}  // namespace tarn
