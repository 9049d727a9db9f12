// tarn-qbsim: the built-in QuickBooks stand-in on the command line.
#include <iostream>
#include <string>
#include <vector>

#include "qbosim/QboServeCommand.h"
#include "qbsim/QbSimTool.h"
#include "wcclient/ConnectCommand.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args.front() == tarn::ConnectCommand::Name) return tarn::ConnectCommand::Run(args, std::cout, std::cerr);
    if (!args.empty() && args.front() == tarn::QboServeCommand::Name)
        return tarn::QboServeCommand::Run(args, std::cout, std::cerr);
    return tarn::QbSimTool::Run(args, std::cin, std::cout, std::cerr);
}
