// The command-line parser on any text and on any argument list (arguments
// split at NUL): never a crash, and a registered switch given as the first
// argument is always found.
#include "FuzzSupport.h"
#include "util/cCommandLine.h"

#include <vector>

namespace {

void Declare(tarn::cCommandLine& commandLine) {
    for (const char* name : {"ini", "commmenu", "menu", "answer", "input"}) commandLine.AddSwitch(name, true);
    commandLine.AddSwitch("debug", false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarn;
    const std::string input = fuzz::Input(data, size);
    {
        cCommandLine commandLine;
        Declare(commandLine);
        commandLine.SetCommandLine(input);
        (void)commandLine.HasSwitch("ini");
        (void)commandLine.SwitchValue("menu");
        (void)commandLine.MainArg();
    }
    std::vector<std::string> arguments{"-debug"};
    size_t from = 0;
    for (size_t nul = input.find('\0'); from <= input.size(); nul = input.find('\0', from)) {
        const size_t end = nul == std::string::npos ? input.size() : nul;
        arguments.push_back(input.substr(from, end - from));
        from = end + 1;
    }
    cCommandLine commandLine;
    Declare(commandLine);
    commandLine.SetArguments(arguments);
    if (!commandLine.HasSwitch("debug")) fuzz::Finding("the first argument -debug was not found", input);
    (void)commandLine.SwitchValue("ini");
    (void)commandLine.MainArg();
    return 0;
}
