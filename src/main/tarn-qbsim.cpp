// tarn-qbsim: the built-in QuickBooks stand-in on the command line.
#include <iostream>
#include <string>
#include <vector>

#include "qbsim/QbSimTool.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return tarn::QbSimTool::Run(args, std::cin, std::cout, std::cerr);
}
