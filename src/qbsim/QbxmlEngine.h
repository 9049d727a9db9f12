#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "qblink/RequestProcessor.h"
#include "qbsim/BillMessages.h"
#include "qbsim/BillPaymentStore.h"
#include "qbsim/BillStore.h"
#include "qbsim/CompanyFile.h"
#include "qbsim/CompanyLists.h"
#include "qbsim/DataExtStore.h"
#include "qbsim/EntityMessages.h"
#include "qbsim/InvoiceMessages.h"
#include "qbsim/InvoiceStore.h"
#include "qbsim/ListMessages.h"
#include "qbsim/PaymentMessages.h"
#include "qbsim/PaymentStore.h"
#include "qbsim/SimulatorSettings.h"
#include "qbsim/TableSchema.h"
#include "qbsim/LedgerMessages.h"
#include "qbsim/LedgerStore.h"
#include "qbsim/TransactionQuery.h"

namespace tarn {

// Answers qbXML requests against one open company file, as QuickBooks does
// within one session. A text that is not well-formed, has no qbXML version
// instruction or breaks the message schema is refused as unparsable; an
// unsupported version and onError="rollbackOnError" with their own numbers
// (ProcessorError). Each request's changes are committed in one transaction
// before its answer is returned; a failing message's own changes are undone.
//
// A message set with newMessageSetID keeps its answer, committed with its
// changes; the same ID again (as newMessageSetID, or as oldMessageSetID when
// a client checks what became of a set whose answer it lost) is answered
// with the kept answer and nothing runs twice. A status check by an
// oldMessageSetID with no kept answer (and no newMessageSetID) runs nothing
// and is answered messageSetStatusCode 600.
class QbxmlEngine {
public:
    // `fileMode` is what the host query reports ("SingleUser", "MultiUser").
    QbxmlEngine(CompanyFile& file, Clock& clock, SimulatorSettings settings, std::string fileMode);

    std::string Process(const std::string& request);
    // What became of the set `id`: done (its kept answer, in Windows-1252
    // unless `declared`, as Process answers a request that declares no
    // encoding) or not done. Runs nothing.
    MessageSetOutcome CheckMessageSet(const std::string& id, bool declared);
    // What became of `request` had it been given to Process before: as
    // CheckMessageSet for its newMessageSetID, not done for a text that is
    // not well-formed, unknown without a newMessageSetID. Runs nothing.
    MessageSetOutcome OutcomeOf(const std::string& request);

    // The answers kept for error recovery.
    static TableSchema MessageSets();
    // How many answers are kept, the newest (QuickBooks keeps an
    // application's last one; a few more serve several clients).
    static constexpr int64_t KeptMessageSets = 10;
    // messageSetStatusCode of a status check whose set QuickBooks has no
    // answer of ("The oldMessageSetID does not match any stored IDs, and no
    // newMessageSetID is provided", as the QuickBooks SDK's error-recovery
    // sample names the code).
    static constexpr int UnknownMessageSet = 600;

private:
    // One request of a message set: carried (NotCarried empty), or a request
    // of QuickBooks' schema the stand-in does not carry, answered for itself.
    struct MessageEntry {
        std::string NotCarried;
        std::optional<std::string> RequestID;
    };
    using Handler = std::function<QbxmlStatus(const XmlElement& rq, QbxmlWriter& body, QbxmlWriter::Attributes& extra)>;

    // Writes the message's ...Rs and returns its status.
    QbxmlStatus AnswerMessage(const XmlElement& rq, QbxmlWriter& out);
    // Takes the requests that are not carried out of the message set.
    std::vector<MessageEntry> TakeNotCarried(xmlDocPtr document) const;
    // Whether an element (or attribute) below `node` came with a later qbXML
    // version than `version`.
    static bool HasLaterElement(xmlNodePtr node, const std::string& version);
    QbxmlStatus AnswerNotCarried(const MessageEntry& entry, QbxmlWriter& out);
    // Puts the ...Rs with `status` around what was written since `body`.
    static QbxmlStatus Enclose(const XmlElement& rq, const QbxmlStatus& status, const QbxmlWriter::Attributes& extra,
                               size_t body, QbxmlWriter& out);
    // Takes the defMacro and useMacro attributes out of the message set
    // (the schema has none), remembered by their elements.
    void TakeMacros(xmlNodePtr node);
    // Puts the identifiers of the macros the request uses in place; a status
    // for a macro no earlier request defined.
    std::optional<QbxmlStatus> UseMacros(xmlNodePtr node);
    // The macro the request's ...Add defines, in `macro`; a status for one
    // malformed or already defined.
    std::optional<QbxmlStatus> CheckDefMacro(xmlNodePtr rq, std::string& macro) const;
    QbxmlStatus HostQuery(QbxmlWriter& body) const;
    QbxmlStatus CompanyQuery(QbxmlWriter& body);
    static QbxmlStatus PreferencesQuery(QbxmlWriter& body);
    QbxmlStatus ListDel(const XmlElement& rq, QbxmlWriter& body);
    QbxmlStatus TxnDel(const XmlElement& rq, QbxmlWriter& body);
    // The answer kept for a message set ID, "" when there is none.
    std::string KeptAnswer(const std::string& id);
    void KeepAnswer(const std::string& id, const std::string& answer);
    int64_t NowSeconds() const;
    // The ID of the object a DataExtAdd / DataExtMod names, "" when there is none.
    std::string DataExtObject(const std::string& type, const XmlElement& element);
    void AddListHandlers();

    CompanyFile& file_;
    Clock& clock_;
    SimulatorSettings settings_;
    std::string fileMode_;
    std::string version_;  // the qbXML version of the message set being answered
    // The macros of the message set being answered: by element, and the
    // identifiers those defined so far stand for.
    std::map<xmlNodePtr, std::string> defMacros_;
    std::map<xmlNodePtr, std::string> useMacros_;
    std::map<std::string, std::string> macros_;
    CompanyLists lists_;
    InvoiceStore invoices_;
    PaymentStore payments_;
    BillStore bills_;
    BillPaymentStore billPayments_;
    DataExtStore dataExts_;
    std::vector<std::unique_ptr<ListMessages>> listMessages_;
    std::unique_ptr<EntityMessages> entityMessages_;
    std::vector<std::unique_ptr<InvoiceMessages>> salesMessages_;
    PaymentMessages paymentMessages_;
    BillMessages billMessages_;
    std::map<std::string, Handler> handlers_;
    // Purchase orders, checks, item receipts, vendor credits, journal entries, deposits.
    LedgerStore ledger_{file_, lists_};
    std::vector<std::unique_ptr<LedgerMessages>> ledgerMessages_;
    TransactionQuery transactions_{file_, lists_};
};

}  // namespace tarn
