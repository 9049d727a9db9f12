#include "webconnector/SoapDispatch.h"

#include "webconnector/SoapCodec.h"

namespace tarn {

SoapEndpoint::Handler SoapDispatch::To(WebConnectorService& service) {
    return [&service](std::string body, SoapEndpoint::Respond respond) {
        try {
            const SoapCall call = SoapCodec::ParseCall(body);
            std::string().swap(body);  // a large answer is not kept twice
            CallLink link;
            link.Peer = respond.Peer();
            link.Open = [respond] { return respond.Open(); };
            link.OnLost = [respond](std::function<void()> lost) { respond.OnLost(std::move(lost)); };
            service.Handle(
                call,
                [respond](std::string answer) {
                    const bool fault = answer.find("<soap:Fault>") != std::string::npos;
                    respond(fault ? 500 : 200, std::move(answer));
                },
                std::move(link));
        } catch (const SoapFault& fault) {
            respond(500, SoapCodec::Fault(fault));
        }
    };
}

void SoapDispatch::Guard(SoapEndpoint::Options& options, WebConnectorService& service) {
    options.MayGrow = [&service](std::string_view head) { return service.VouchesFor(head); };
    options.LargeExpected = [&service] { return service.ExpectsAnswer(); };
    options.TooLarge = [&service](std::string_view head) { service.AnswerTooLarge(head); };
}

}  // namespace tarn
