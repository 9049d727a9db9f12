// The Web Connector endpoint's SOAP reader on any body: a call or a SOAP
// fault, never a crash, a hang or another exception; a call it accepts is
// answered with a body that its own client side reads back as the text sent.
#include "FuzzSupport.h"
#include "webconnector/SoapCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarn;
    const std::string input = fuzz::Input(data, size);
    SoapCall call;
    try {
        call = SoapCodec::ParseCall(input);
    } catch (const SoapFault&) {
        return 0;
    }
    // The endpoint answers a call with its method's result: what the client
    // side reads from it must be the answer's text, whatever the method name.
    const std::string answer = "ticket-1 & <x> \"y\"";
    const std::vector<std::string> read = SoapCodec::ParseResult(SoapCodec::StringResult(call.Method, answer));
    if (read.size() != 1 || read.front() != answer) fuzz::Finding("a string result does not read back as sent", input);
    try {
        SoapCodec::ParseResult(input);
    } catch (const SoapFault&) {
    }
    return 0;
}
