#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/Clock.h"
#include "platform/EventLoop.h"
#include "qbsim/CompanyFile.h"
#include "qbsim/SimRequestProcessor.h"
#include "support/ScratchFolder.h"

namespace tarn::test {

// A request envelope around `messages` with the given onError and version.
inline std::string Qbxml(const std::string& messages, const std::string& onError = "stopOnError",
                         const std::string& version = "3.0") {
    return "<?xml version=\"1.0\"?>\r\n<?qbxml version=\"" + version + "\"?>\r\n<QBXML>\r\n<QBXMLMsgsRq onError=\"" +
           onError + "\">\r\n" + messages + "\r\n</QBXMLMsgsRq>\r\n</QBXML>\r\n";
}

inline std::string CustomerAdd(const std::string& name, const std::string& requestId = "1") {
    return "<CustomerAddRq requestID=\"" + requestId + "\"><CustomerAdd><Name>" + name +
           "</Name></CustomerAdd></CustomerAddRq>";
}

// The text between <tag> and </tag> of the first occurrence after `from`.
inline std::string ValueOf(const std::string& xml, const std::string& tag, size_t from = 0) {
    const std::string open = "<" + tag + ">";
    const size_t start = xml.find(open, from);
    if (start == std::string::npos) return "<none>";
    const size_t end = xml.find("</" + tag + ">", start);
    return xml.substr(start + open.size(), end - start - open.size());
}

// The value of attribute `name` of the first element `element`.
inline std::string AttributeOf(const std::string& xml, const std::string& element, const std::string& name) {
    const size_t start = xml.find("<" + element + " ");
    if (start == std::string::npos) return "<none>";
    const size_t tagEnd = xml.find('>', start);
    const size_t at = xml.find(" " + name + "=\"", start);
    if (at == std::string::npos || at > tagEnd) return "<none>";
    const size_t valueStart = at + name.size() + 3;
    return xml.substr(valueStart, xml.find('"', valueStart) - valueStart);
}

inline size_t Count(const std::string& text, const std::string& needle) {
    size_t count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
    return count;
}

// A scratch folder with a manual clock, an event loop, an empty company file
// "Company.QBW" of ours and a settings file path (not written unless asked).
class SimFixture : public ::testing::Test {
public:
    SimFixture() {
        companyPath = folder / "Company.QBW";
        settingsPath = folder / "trn.ini";
        CreateCompanyFile(companyPath);
    }

    static void CreateCompanyFile(const std::string& path) {
        CompanyFile::Create(path, "Test Company");
    }

    void WriteSettings(const std::string& simulatorLines) {
        folder.Write("trn.ini", "[General]\r\nValidateXML=1\r\n[Simulator]\r\n" + simulatorLines);
    }

    std::unique_ptr<SimRequestProcessor> MakeProcessor() {
        return std::make_unique<SimRequestProcessor>(loop, settingsPath);
    }

    // A processor with a connection and a session on the company file.
    std::string OpenSession(SimRequestProcessor& processor, const std::string& path = "") {
        processor.OpenConnection("tarn", "Tarn");
        return processor.BeginSession(path.empty() ? companyPath : path, 2);
    }

    ScratchFolder folder;
    ManualClock clock;
    EventLoop loop{clock};
    std::string companyPath;
    std::string settingsPath;
};

}  // namespace tarn::test
