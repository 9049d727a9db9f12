// The stand-in's qbXML parser and engine on any request, in a session on a
// company file of its own: never a crash, and every answer is well-formed XML
// (a request it cannot take is refused with an SDK error instead).
#include "FuzzSupport.h"
#include "platform/Clock.h"
#include "platform/EventLoop.h"
#include "qbsim/CompanyFile.h"
#include "qbsim/SampleCompany.h"
#include "qbsim/SimRequestProcessor.h"

namespace {

using namespace tarn;

struct Session {
    Session() {
        const std::string company = fuzz::ScratchFolder() + "/Company.QBW";
        CompanyFile::Create(company, SampleCompany::Name);
        processor.OpenConnection("tarn", "Tarn");
        ticket = processor.BeginSession(company, 2);
        // Customers and items for queries and invoices to find.
        processor.ProcessRequest(ticket, SampleCompany::Request());
    }

    ManualClock clock;
    EventLoop loop{clock};
    SimRequestProcessor processor{loop, fuzz::ScratchFolder() + "/trn.ini"};
    std::string ticket;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Session session;
    const std::string input = fuzz::Input(data, size);
    std::string answer;
    try {
        answer = session.processor.ProcessRequest(session.ticket, input);
    } catch (const ProcessorError&) {
        return 0;
    }
    if (!fuzz::WellFormed(answer)) fuzz::Finding("an answer that is not well-formed XML: " + answer, input);
    return 0;
}
