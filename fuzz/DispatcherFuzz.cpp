// The dispatcher's command recognition on any request: never a crash, and
// every reply the gateway makes up itself (the file-name reply, the host
// information with the company file put in) is well-formed XML, whatever
// the request named.
#include "FuzzSupport.h"
#include "support/RecordingPorts.h"
#include "support/RequestPipeline.h"
#include "util/RaisedError.h"

namespace {

using namespace tarn;

const char* const kHostAnswer =
    "<?xml version=\"1.0\" ?>\r\n<QBXML><QBXMLMsgsRs><HostQueryRs requestID=\"99\" statusCode=\"0\" "
    "statusSeverity=\"Info\" statusMessage=\"Status OK\"><HostRet><ProductName>QuickBooks Pro 2008</ProductName>"
    "</HostRet></HostQueryRs></QBXMLMsgsRs></QBXML>\r\n";

// The request pipeline as the main window wires it, over a scripted
// QuickBooks whose answer to any request is host information.
struct Pipeline : test::RequestPipeline {
    Pipeline() : RequestPipeline([] {}, [this] { session.EndSessionAndCloseConnection(); }) {
        fuzz::WriteFile(fields.SettingsFile, "[Quickbooks]\r\nFileName=/srv/qb/<Default>&.qbw\r\n");
        qb->DefaultResponse = kHostAnswer;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Pipeline pipeline;
    const std::string input = fuzz::Input(data, size);
    pipeline.qb->ClearCalls();
    pipeline.ports = test::RecordingPorts();
    std::string request = input;
    std::string response;
    float result = 0;
    try {
        result = pipeline.dispatcher.ProcessRequest(request, response);
    } catch (const RaisedError&) {
        return 0;
    }
    const bool madeHere = response.starts_with("<QBXML><QBXMLMsgsRs><QBFileNameRs") ||
                          response.find("<QBFileName>") != std::string::npos;
    if (result == 0 && madeHere && !fuzz::WellFormed(response)) fuzz::Finding("a reply that is not well-formed XML: " + response, input);
    // Host information carries the company file the last request named.
    std::string info = "QUICKBOOKSINFO";
    std::string infoResponse;
    if (pipeline.dispatcher.ProcessRequest(info, infoResponse) == 0 && !fuzz::WellFormed(infoResponse))
        fuzz::Finding("host information that is not well-formed XML: " + infoResponse, input);
    return 0;
}
