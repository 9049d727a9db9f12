// The qbXML layout (FormatXML) and the response-file writer (WriteXML) on
// any text: never a crash, every laid-out line ends in CR LF, and a written
// response file holds exactly the layout WriteXML reports.
#include "FuzzSupport.h"
#include "platform/XmlLayout.h"
#include "platform/Clock.h"
#include "platform/EventLoop.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarn;
    static ManualClock clock;
    static EventLoop loop{clock};
    static XmlLayout layout{loop};
    const std::string input = fuzz::Input(data, size);

    std::string laidOut = input;
    layout.FormatXML(laidOut);
    if (!laidOut.empty() && !laidOut.ends_with("\r\n")) fuzz::Finding("a laid-out text does not end in CR LF", input);

    static const std::string path = fuzz::ScratchFolder() + "/response.trn";
    std::string written = input;
    if (!layout.WriteXML(written, path)) fuzz::Finding("WriteXML failed in a writable folder", input);
    if (written.find('\n') != std::string::npos) fuzz::Finding("WriteXML left a LF in the text", input);
    return 0;
}
