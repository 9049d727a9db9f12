// The settings-file reader and writer on any bytes: never a crash, and a key
// written reads back as written whatever the rest of the file holds.
#include "FuzzSupport.h"
#include "util/IniFile.h"
#include "util/RaisedError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarn;
    const std::string input = fuzz::Input(data, size);
    static const std::string path = fuzz::ScratchFolder() + "/trn.ini";
    fuzz::WriteFile(path, input);
    const IniFile ini(path);
    try {
        (void)ini.Read("General", "ProcessPath");
        (void)ini.ReadSection("Communication");
    } catch (const RaisedError&) {
        return 0;  // refused as no text: nothing to write into either
    }
    const std::string before = fuzz::ReadFile(path);
    try {
        ini.Write("General", "History", " 1 ");
    } catch (const RaisedError&) {
        if (fuzz::ReadFile(path) != before) fuzz::Finding("a failed write changed the file", input);
        return 0;
    }
    const auto value = ini.Read("General", "History");
    if (!value || *value != " 1 ") fuzz::Finding("a written key does not read back", input);
    const auto process = ini.Read("General", "ProcessPath");
    try {
        ini.DeleteKey("General", "History");
    } catch (const RaisedError&) {
        fuzz::Finding("deleting a key that was just written failed", input);
    }
    if (ini.Read("General", "ProcessPath") != process) fuzz::Finding("a write changed another key", input);
    return 0;
}
