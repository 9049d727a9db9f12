#pragma once
#include <ostream>
#include <string>
#include <vector>

namespace tarn {

// `tarn-qbsim connect URL --user NAME --password-file F [--company FILE]
// [--cacert FILE] [--pause SECONDS] [--leave-after N] [--leave-after-run N]
// [--runs N] [--every SECONDS]`: the Web Connector for Linux. Makes N runs (default 1), one
// every SECONDS (default 60), as the Web Connector's schedule does.
class ConnectCommand {
public:
    static constexpr const char* Name = "connect";
    static constexpr const char* Usage =
        "       tarn-qbsim connect URL --user NAME --password-file F [--company FILE] [--cacert FILE]\n"
        "                          [--pause SECONDS] [--leave-after N] [--leave-after-run N] [--runs N]\n"
        "                          [--every SECONDS]\n";

    // `args` begin with "connect". Returns the exit status.
    static int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
};

}  // namespace tarn
