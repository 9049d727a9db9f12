// The QuickBooks Online back end's translation on any message set and any
// answer: the input is a qbXML message set, a NUL byte, and the text every
// call of QuickBooks Online is answered with. Never a crash, a hang or an
// exception other than the request's own failure; an answer is qbXML.
#include "FuzzSupport.h"
#include "platform/EventLoop.h"
#include "qbo/QboProcessor.h"
#include "qbo/QboTokenFile.h"
#include "qbo/ScriptedHttp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarn;
    const std::string input = fuzz::Input(data, size);
    const size_t split = input.find('\0');
    const std::string request = input.substr(0, split);
    const std::string answer = split == std::string::npos ? "{}" : input.substr(split + 1);

    static ManualClock clock;
    static EventLoop loop(clock);
    static const QboSettings settings = [] {
        QboSettings made;
        made.ApiURL = "http://127.0.0.1:1";
        made.TokenURL = "http://127.0.0.1:1/token";
        made.ClientID = "fuzz";
        made.ClientSecretFile = fuzz::ScratchFolder() + "/secret";
        made.TokenFile = fuzz::ScratchFolder() + "/qbo-token.json";
        made.ResponseSeconds = 2;
        fuzz::WriteFile(made.ClientSecretFile, "secret\n");
        QboTokenFile(made.TokenFile).Save({"1", "refresh"});
        return made;
    }();
    auto http = std::make_unique<ScriptedHttp>();
    http->Answer = [&](const HttpRequest& sent) {
        if (sent.Url.find("/token") != std::string::npos)
            return HttpResponse{200, R"({"access_token":"a","refresh_token":"refresh","expires_in":3600})", {}, {}};
        return HttpResponse{200, answer, {}, {}};
    };
    QboProcessor processor(loop, std::move(http), settings);
    processor.OpenConnection("tarn", "Tarn");
    const std::string ticket = processor.BeginSession("", 2);
    try {
        const std::string reply = processor.ProcessRequest(ticket, request);
        if (!reply.starts_with("<?xml version=\"1.0\" ?>\r\n<QBXML>\r\n")) fuzz::Finding("an answer that is not qbXML", input);
    } catch (const ProcessorError&) {
        // the request's own failure
    }
    return 0;
}
