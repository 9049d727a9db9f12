#pragma once
#include <functional>
#include <map>
#include <string>

#include "platform/Clock.h"
#include "qbsim/CompanyFile.h"
#include "qbsim/InvoiceMessages.h"
#include "qbsim/InvoiceStore.h"
#include "qbsim/ListMessages.h"
#include "qbsim/ListStore.h"
#include "qbsim/SimulatorSettings.h"

namespace tarn {

// Answers qbXML requests against one open company file, as QuickBooks does
// within one session. A text that is not well-formed, has no qbXML version
// instruction or breaks the message schema is refused as unparsable; an
// unsupported version and onError="rollbackOnError" with their own numbers
// (ProcessorError). Each request's changes are committed in one transaction
// before its answer is returned; a failing message's own changes are undone.
class QbxmlEngine {
public:
    // `fileMode` is what the host query reports ("SingleUser", "MultiUser").
    QbxmlEngine(CompanyFile& file, Clock& clock, SimulatorSettings settings, std::string fileMode);

    std::string Process(const std::string& request);

private:
    using Handler = std::function<QbxmlStatus(const XmlElement& rq, QbxmlWriter& body, QbxmlWriter::Attributes& extra)>;

    // Writes the message's ...Rs and returns its status.
    QbxmlStatus AnswerMessage(const XmlElement& rq, QbxmlWriter& out);
    QbxmlStatus HostQuery(QbxmlWriter& body) const;
    QbxmlStatus CompanyQuery(QbxmlWriter& body);
    int64_t NowSeconds() const;

    CompanyFile& file_;
    Clock& clock_;
    SimulatorSettings settings_;
    std::string fileMode_;
    ListStore customers_;
    ListStore items_;
    InvoiceStore invoices_;
    ListMessages customerMessages_;
    ListMessages itemMessages_;
    InvoiceMessages invoiceMessages_;
    std::map<std::string, Handler> handlers_;
};

}  // namespace tarn
