#include "qbsim/QbxmlEngine.h"

#include <libxml/parser.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <set>

#include "qbsim/QbText.h"
#include "qbsim/QbxmlRequestTypes.h"
#include "qbsim/QbxmlSchema.h"
#include "qbsim/SdkError.h"
#include "qbsim/StatusError.h"
#include "qbsim/StorageError.h"
#include "util/StringUtil.h"
#include "util/Windows1252.h"

namespace tarn {

namespace {

using Document = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;

// Parses without network access or external entities; a text without a
// declared encoding is taken as Windows-1252, converted here so that no byte
// of it can break the parse.
Document Parse(const std::string& raw, bool declared) {
    const std::string request = declared ? raw : Windows1252::ToUtf8(raw);
    if (request.size() > static_cast<size_t>(std::numeric_limits<int>::max())) throw SdkError::Make(SdkError::ParseError);
    std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> parser(xmlNewParserCtxt(), &xmlFreeParserCtxt);
    if (!parser) throw SdkError::Make(SdkError::Unexpected);
    xmlDocPtr document =
        xmlCtxtReadMemory(parser.get(), request.data(), static_cast<int>(request.size()), nullptr,
                          nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (document == nullptr || !parser->wellFormed) {
        xmlFreeDoc(document);
        throw SdkError::Make(SdkError::ParseError);
    }
    return Document(document, &xmlFreeDoc);
}

// The version of the <?qbxml version="X.Y"?> instruction before the root
// element, in any spacing and quoting; "" when there is none.
std::string QbxmlVersion(xmlDocPtr document) {
    for (xmlNodePtr node = document->children; node && node->type != XML_ELEMENT_NODE; node = node->next) {
        if (node->type != XML_PI_NODE || std::string(reinterpret_cast<const char*>(node->name)) != "qbxml") continue;
        const std::string content = node->content ? reinterpret_cast<const char*>(node->content) : "";
        const size_t key = content.find("version");
        if (key == std::string::npos) return {};
        size_t at = content.find_first_not_of(" \t\r\n", key + 7);
        if (at == std::string::npos || content[at] != '=') return {};
        at = content.find_first_not_of(" \t\r\n", at + 1);
        if (at == std::string::npos || (content[at] != '"' && content[at] != '\'')) return {};
        const size_t close = content.find(content[at], at + 1);
        if (close == std::string::npos) return {};
        return content.substr(at + 1, close - at - 1);
    }
    return {};
}

// The qbXML 1.0 SDK's prolog names the version in a document type instead
// of the instruction: <!DOCTYPE QBXML PUBLIC '-//INTUIT//DTD QBXML QBD 1.0//EN'
// 'http://developer.intuit.com'>, its samples also without the system
// literal, which XML does not allow. Takes the declaration out of
// `request` (blanks in its place) and returns its version; "" when the
// text before the root element has none.
std::string TakeDoctypeVersion(std::string& request) {
    const size_t root = request.find("<QBXML");
    const size_t start = request.rfind("<!DOCTYPE", root);
    if (root == std::string::npos || start == std::string::npos) return {};
    const size_t end = request.find('>', start);
    if (end == std::string::npos || end > root) return {};
    const std::string declaration = request.substr(start, end + 1 - start);
    const size_t label = declaration.find("QBXML QBD ");
    std::string version;
    if (label != std::string::npos) {
        const size_t from = label + 10;
        version = declaration.substr(from, declaration.find("//", from) - from);
    }
    request.replace(start, end + 1 - start, end + 1 - start, ' ');
    return version;
}

std::string ResponseName(const std::string& rqName) { return rqName.substr(0, rqName.size() - 2) + "Rs"; }

}  // namespace

QbxmlEngine::QbxmlEngine(CompanyFile& file, Clock& clock, SimulatorSettings settings, std::string fileMode)
    : file_(file),
      clock_(clock),
      settings_(std::move(settings)),
      fileMode_(std::move(fileMode)),
      lists_(file),
      invoices_(file, lists_.Customers(), lists_.Items(), lists_.Of(ListKind::Class())),
      payments_(file, invoices_, lists_.Customers(), lists_.Accounts()),
      bills_(file, lists_.Vendors(), lists_.Accounts(), lists_.Items(), lists_.Of(ListKind::StandardTerms())),
      billPayments_(file, bills_, lists_.Vendors(), lists_.Accounts()),
      dataExts_(file, [this](const std::string& type, const XmlElement& element) { return DataExtObject(type, element); }),
      paymentMessages_(payments_, lists_.Customers()),
      billMessages_(bills_, billPayments_, lists_.Vendors()) {
    const KeptFields::RefLists refLists = [this](const std::string& refName) -> ListStore* {
        if (refName == "TermsRef") return &lists_.Of(ListKind::StandardTerms());
        if (refName == "SalesTaxCodeRef" || refName == "CustomerSalesTaxCodeRef") return &lists_.Of(ListKind::SalesTaxCode());
        if (refName == "ARAccountRef" || refName == "DepositToAccountRef" || refName == "OverrideItemAccountRef")
            return &lists_.Accounts();
        if (refName == "ClassRef") return &lists_.Of(ListKind::Class());
        if (refName == "SalesRepRef") return &lists_.Of(ListKind::SalesRep());
        if (refName == "ShipMethodRef") return &lists_.Of(ListKind::ShipMethod());
        if (refName == "TemplateRef") return &lists_.Of(ListKind::Template());
        if (refName == "PaymentMethodRef") return &lists_.Of(ListKind::PaymentMethod());
        // Of the items, a sales tax or a sales tax group (the sales forms check which).
        if (refName == "ItemSalesTaxRef") return &lists_.Items();
        return nullptr;  // lists the stand-in does not keep: customer messages, inventory sites, ...
    };
    invoices_.SetRefLists(refLists);
    payments_.SetRefLists(refLists);
    ledger_.SetRefLists(refLists);
    auto now = [this] { return NowSeconds(); };
    handlers_["HostQueryRq"] = [this](const XmlElement&, QbxmlWriter& body, auto&) { return HostQuery(body); };
    handlers_["CompanyQueryRq"] = [this](const XmlElement&, QbxmlWriter& body, auto&) { return CompanyQuery(body); };
    handlers_["PreferencesQueryRq"] = [](const XmlElement&, QbxmlWriter& body, auto&) { return PreferencesQuery(body); };
    AddListHandlers();
    for (const SalesForm* form :
         {&SalesForm::Invoice(), &SalesForm::SalesReceipt(), &SalesForm::CreditMemo(), &SalesForm::SalesOrder(),
          &SalesForm::Estimate()}) {
        salesMessages_.push_back(std::make_unique<InvoiceMessages>(*form, invoices_, lists_.Customers()));
        InvoiceMessages* messages = salesMessages_.back().get();
        handlers_[form->Type + "AddRq"] = [messages, now](const XmlElement& rq, QbxmlWriter& body, auto&) {
            return messages->Add(rq, now(), body);
        };
        handlers_[form->Type + "QueryRq"] = [messages](const XmlElement& rq, QbxmlWriter& body, auto& extra) {
            return messages->Query(rq, body, extra);
        };
        if (form->BalanceSign > 0)
            handlers_[form->Type + "ModRq"] = [messages, now](const XmlElement& rq, QbxmlWriter& body, auto&) {
                return messages->Mod(rq, now(), body);
            };
    }
    handlers_["ReceivePaymentAddRq"] = [this, now](const XmlElement& rq, QbxmlWriter& body, auto&) {
        return paymentMessages_.Add(rq, now(), body);
    };
    handlers_["ReceivePaymentQueryRq"] = [this](const XmlElement& rq, QbxmlWriter& body, auto& extra) {
        return paymentMessages_.Query(rq, body, extra);
    };
    handlers_["BillAddRq"] = [this, now](const XmlElement& rq, QbxmlWriter& body, auto&) {
        return billMessages_.AddBill(rq, now(), body);
    };
    handlers_["BillQueryRq"] = [this](const XmlElement& rq, QbxmlWriter& body, auto& extra) {
        return billMessages_.QueryBills(rq, body, extra);
    };
    handlers_["BillPaymentCheckAddRq"] = [this, now](const XmlElement& rq, QbxmlWriter& body, auto&) {
        return billMessages_.AddPayment(rq, now(), body);
    };
    handlers_["BillPaymentCheckQueryRq"] = [this](const XmlElement& rq, QbxmlWriter& body, auto& extra) {
        return billMessages_.QueryPayments(rq, body, extra);
    };
    // Purchase orders, checks, item receipts, vendor credits, journal
    // entries, deposits (of payments received, too).
    ledger_.SetPayments([this](const std::string& txnId) -> std::optional<DepositedPayment> {
        auto payment = payments_.FindByTxnId(txnId);
        if (!payment) return std::nullopt;
        auto customer = lists_.Customers().FindById(payment->CustomerId);
        return DepositedPayment{customer ? customer->ListID : "", payment->DepositToListID, payment->Memo,
                                payment->TotalCents};
    });
    for (const LedgerForm* form : LedgerForm::All()) {
        ledgerMessages_.push_back(std::make_unique<LedgerMessages>(*form, ledger_, lists_));
        LedgerMessages* messages = ledgerMessages_.back().get();
        handlers_[form->Type + "AddRq"] = [messages, now](const XmlElement& rq, QbxmlWriter& body, auto&) {
            return messages->Add(rq, now(), body);
        };
        if (form->HasMod())
            handlers_[form->Type + "ModRq"] = [messages, now](const XmlElement& rq, QbxmlWriter& body, auto&) {
                return messages->Mod(rq, now(), body);
            };
        handlers_[form->Type + "QueryRq"] = [messages](const XmlElement& rq, QbxmlWriter& body, auto& extra) {
            return messages->Query(rq, body, extra);
        };
    }
    handlers_["TransactionQueryRq"] = [this](const XmlElement& rq, QbxmlWriter& body, auto& extra) {
        return transactions_.Answer(rq, body, extra);
    };
    handlers_["DataExtDefAddRq"] = [this](const XmlElement& rq, QbxmlWriter& body, auto&) {
        dataExts_.AddDefinition(rq.Children().front(), body);
        return QbxmlStatus::Ok();
    };
    handlers_["DataExtAddRq"] = [this](const XmlElement& rq, QbxmlWriter& body, auto&) {
        dataExts_.SetValue(rq.Children().front(), true, body);
        return QbxmlStatus::Ok();
    };
    handlers_["DataExtModRq"] = [this](const XmlElement& rq, QbxmlWriter& body, auto&) {
        dataExts_.SetValue(rq.Children().front(), false, body);
        return QbxmlStatus::Ok();
    };
    handlers_["DataExtDelRq"] = [this, now](const XmlElement& rq, QbxmlWriter& body, auto&) {
        dataExts_.DeleteValue(rq.Children().front(), now(), body);
        return QbxmlStatus::Ok();
    };
    handlers_["ListDelRq"] = [this](const XmlElement& rq, QbxmlWriter& body, auto&) { return ListDel(rq, body); };
    handlers_["TxnDelRq"] = [this](const XmlElement& rq, QbxmlWriter& body, auto&) { return TxnDel(rq, body); };
    handlers_["TxnVoidRq"] = [this](const XmlElement& rq, QbxmlWriter& body, auto&) {
        // Of the kinds QuickBooks voids, the stand-in keeps these sales
        // forms and the ledger's: a TxnID of another kind names nothing here (3120).
        const std::string type = rq.TextAt("TxnVoidType").value_or("");
        const std::string txnId = rq.TextAt("TxnID").value_or("");
        if (LedgerForm::Named(type)) {
            auto record = ledger_.FindByTxnId(txnId, true);
            if (!record || record->TxnType != type) throw StatusError(QbxmlStatus::NotFound(txnId));
            ledger_.Void(*record, NowSeconds());
        } else {
            auto form = invoices_.FindByTxnId(txnId, true);
            if (!form || form->TxnType != type) throw StatusError(QbxmlStatus::NotFound(txnId));
            invoices_.Void(*form, NowSeconds());
        }
        body.Element("TxnVoidType", type);
        body.Element("TxnID", txnId);
        return QbxmlStatus::Ok();
    };
}

void QbxmlEngine::AddListHandlers() {
    auto now = [this] { return NowSeconds(); };
    auto addQuery = [this](const std::string& name, ListMessages* messages) {
        handlers_[name] = [messages](const XmlElement& rq, QbxmlWriter& body, auto& extra) {
            return messages->Query(rq, body, extra);
        };
    };
    for (const ListKind* kind : ListKind::All()) {
        listMessages_.push_back(std::make_unique<ListMessages>(lists_.Of(*kind), kind));
        ListMessages* messages = listMessages_.back().get();
        // The terms of every kind are the standard terms here.
        if (kind == &ListKind::StandardTerms()) addQuery("TermsQueryRq", messages);
        handlers_[kind->Name + "AddRq"] = [messages, now](const XmlElement& rq, QbxmlWriter& body, auto&) {
            return messages->Add(rq, now(), body);
        };
        // The lists the message schema lets be modified.
        if (kind->Modifiable)
            handlers_[kind->Name + "ModRq"] = [messages, now](const XmlElement& rq, QbxmlWriter& body, auto&) {
                return messages->Mod(rq, now(), body);
            };
        addQuery(kind->Name + "QueryRq", messages);
    }
    listMessages_.push_back(std::make_unique<ListMessages>(lists_.Items(), nullptr));
    addQuery("ItemQueryRq", listMessages_.back().get());
    std::vector<ListStore*> entities;
    for (const ListKind* kind : ListKind::Entities()) entities.push_back(&lists_.Of(*kind));
    entityMessages_ = std::make_unique<EntityMessages>(entities);
    handlers_["EntityQueryRq"] = [this](const XmlElement& rq, QbxmlWriter& body, auto& extra) {
        return entityMessages_->Query(rq, body, extra);
    };
}

TableSchema QbxmlEngine::MessageSets() {
    return {"message_sets",
            {{"id", "INTEGER PRIMARY KEY", ""}, {"set_id", "TEXT NOT NULL UNIQUE", ""}, {"answer", "TEXT NOT NULL", ""}},
            {},
            ""};
}

std::string QbxmlEngine::KeptAnswer(const std::string& id) {
    SqliteStatement& select = file_.Statement("SELECT answer FROM message_sets WHERE set_id=?1");
    select.Bind(1, id);
    std::string answer = select.Step() ? select.Text(0) : std::string();
    select.Reset();
    return answer;
}

void QbxmlEngine::KeepAnswer(const std::string& id, const std::string& answer) {
    file_.Statement("INSERT OR REPLACE INTO message_sets(set_id, answer) VALUES(?1, ?2)").Bind(1, id).Bind(2, answer).Run();
    file_.Statement("DELETE FROM message_sets WHERE id <= (SELECT max(id) FROM message_sets) - ?1")
        .Bind(1, KeptMessageSets)
        .Run();
}

std::string QbxmlEngine::DataExtObject(const std::string& type, const XmlElement& element) {
    if (auto ref = element.Child("ListObjRef")) {
        for (const ListKind* kind : ListKind::All()) {
            if (kind->Name != type && kind->ObjectName != type) continue;
            std::string named;
            auto found = lists_.Of(*kind).Resolve(*ref, named);
            return found && (kind->ObjectName == type || found->Type == kind->Type) ? found->ListID : "";
        }
        return "";
    }
    const std::string txnId = element.TextAt("TxnID").value_or("");
    if (type == "ReceivePayment") return payments_.FindByTxnId(txnId) ? txnId : "";
    if (type == "Bill") return bills_.FindByTxnId(txnId, false) ? txnId : "";
    if (LedgerForm::Named(type)) {
        auto record = ledger_.FindByTxnId(txnId, false);
        return record && record->TxnType == type ? txnId : "";
    }
    auto form = invoices_.FindByTxnId(txnId, false);
    return form && form->TxnType == type ? txnId : "";
}

QbxmlStatus QbxmlEngine::ListDel(const XmlElement& rq, QbxmlWriter& body) {
    const std::string type = rq.TextAt("ListDelType").value_or("");
    const std::string listId = rq.TextAt("ListID").value_or("");
    const ListKind* kind = nullptr;
    for (const ListKind* candidate : ListKind::All())
        if (candidate->Name == type) kind = candidate;
    ListStore& store = lists_.Of(*kind);
    auto record = store.FindByListId(listId);
    if (!record || record->Type != kind->Type) throw StatusError(QbxmlStatus::NotFound(listId));
    bool inUse = lists_.Referred(kind->ObjectName, listId) || invoices_.KeepsReference(listId) ||
                 payments_.KeepsReference(listId);
    if (kind == &ListKind::Customer())
        inUse = inUse || invoices_.UsesCustomer(record->Id) || payments_.UsesCustomer(record->Id);
    if (kind == &ListKind::Vendor()) inUse = inUse || bills_.UsesVendor(record->Id);
    if (kind == &ListKind::Account() || kind == &ListKind::StandardTerms()) inUse = inUse || bills_.UsesList(listId);
    if (kind == &ListKind::Class()) inUse = inUse || invoices_.UsesClass(listId);
    if (kind->Table == "items") inUse = inUse || invoices_.UsesItem(record->Id) || bills_.UsesItem(record->Id);
    store.Delete(*record, inUse || ledger_.UsesList(listId));
    dataExts_.Forget(listId);
    body.Element("ListDelType", type);
    body.Element("ListID", listId);
    body.Element("TimeDeleted", QbText::DateTime(NowSeconds()));
    body.Element("FullName", record->FullName);
    return QbxmlStatus::Ok();
}

QbxmlStatus QbxmlEngine::TxnDel(const XmlElement& rq, QbxmlWriter& body) {
    const std::string type = rq.TextAt("TxnDelType").value_or("");
    const std::string txnId = rq.TextAt("TxnID").value_or("");
    std::string refNumber;
    if (type == "ReceivePayment") {
        auto payment = payments_.FindByTxnId(txnId);
        if (!payment) throw StatusError(QbxmlStatus::NotFound(txnId));
        refNumber = payment->RefNumber;
        if (ledger_.Deposits(txnId))
            throw StatusError(QbxmlStatus::TxnRefused("The ReceivePayment \"" + payment->RefNumber +
                                                      "\" is deposited: delete the deposit first."));
        payments_.Delete(*payment);
    } else if (type == "Bill") {
        auto bill = bills_.FindByTxnId(txnId, true);
        if (!bill) throw StatusError(QbxmlStatus::NotFound(txnId));
        refNumber = bill->RefNumber;
        bills_.Delete(*bill);
    } else if (type == "BillPaymentCheck") {
        auto payment = billPayments_.FindByTxnId(txnId);
        if (!payment) throw StatusError(QbxmlStatus::NotFound(txnId));
        refNumber = payment->RefNumber;
        billPayments_.Delete(*payment);
    } else if (LedgerForm::Named(type)) {
        auto record = ledger_.FindByTxnId(txnId, false);
        if (!record || record->TxnType != type) throw StatusError(QbxmlStatus::NotFound(txnId));
        refNumber = record->RefNumber;
        ledger_.Delete(*record);
  } else {
        auto form = invoices_.FindByTxnId(txnId, true);
        if (!form || form->TxnType != type) throw StatusError(QbxmlStatus::NotFound(txnId));
        refNumber = form->RefNumber;
        invoices_.Delete(*form);
    }
    dataExts_.Forget(txnId);
    body.Element("TxnDelType", type);
    body.Element("TxnID", txnId);
    body.Element("TimeDeleted", QbText::DateTime(NowSeconds()));
    body.Fields({{"RefNumber", refNumber}});
    return QbxmlStatus::Ok();
}

int64_t QbxmlEngine::NowSeconds() const {
    return std::chrono::duration_cast<std::chrono::seconds>(clock_.Now().time_since_epoch()).count();
}

MessageSetOutcome QbxmlEngine::CheckMessageSet(const std::string& id, bool declared) {
    // The answer of a set is kept in the transaction of its changes: no
    // answer kept, nothing done.
    std::string answer = KeptAnswer(id);
    if (answer.empty()) return {MessageSetOutcome::Known::NotDone, {}};
    if (!declared) QbText::ToWindows1252(answer);
    return {MessageSetOutcome::Known::Done, std::move(answer)};
}

MessageSetOutcome QbxmlEngine::OutcomeOf(const std::string& raw) {
    std::string request = raw;
    TakeDoctypeVersion(request);
    const bool declared = Windows1252::DeclaresEncoding(request);
    std::string newSet;
    try {
        const Document document = Parse(request, declared);
        const std::optional<XmlElement> messages = XmlElement(xmlDocGetRootElement(document.get())).Child("QBXMLMsgsRq");
        if (messages) newSet = messages->Attribute("newMessageSetID").value_or("");
    } catch (const ProcessorError&) {
        // Not well-formed: refused before any message ran, nothing was done.
        return {MessageSetOutcome::Known::NotDone, {}};
    }
    if (newSet.empty()) return {};
    return CheckMessageSet(newSet, declared);
}

std::string QbxmlEngine::Process(const std::string& raw) {
    std::string request = raw;
    const std::string doctypeVersion = TakeDoctypeVersion(request);
    const bool declared = Windows1252::DeclaresEncoding(request);
    Document document = Parse(request, declared);
    std::string version = QbxmlVersion(document.get());
    if (version.empty()) version = doctypeVersion;
    if (version.empty()) throw SdkError::Make(SdkError::ParseError);
    const auto& supported = settings_.SupportedVersions;
    if (std::find(supported.begin(), supported.end(), version) == supported.end())
        throw SdkError::Make(SdkError::VersionUnsupported);
    const std::vector<MessageEntry> entries = TakeNotCarried(document.get());
    defMacros_.clear();
    useMacros_.clear();
    macros_.clear();
    TakeMacros(xmlDocGetRootElement(document.get()));
    std::string reason;
    if (!QbxmlSchema::Validate(document.get(), reason) || HasLaterElement(xmlDocGetRootElement(document.get()), version))
        throw SdkError::Make(SdkError::ParseError);
    const XmlElement messages = *XmlElement(xmlDocGetRootElement(document.get())).Child("QBXMLMsgsRq");
    const std::string onError = messages.Attribute("onError").value_or("");
    if (onError == "rollbackOnError") throw SdkError::Make(SdkError::RollbackUnsupported);
    const std::string newSet = messages.Attribute("newMessageSetID").value_or("");
    const std::string oldSet = messages.Attribute("oldMessageSetID").value_or("");
    version_ = version;

    std::string text;
    try {
        file_.Begin();
        for (const std::string& id : {newSet, oldSet})
            if (text.empty() && !id.empty()) text = KeptAnswer(id);
        if (text.empty() && !oldSet.empty() && newSet.empty()) {
            // A status check of a set QuickBooks has no answer of: it was not
            // run, and this set (without a new ID) runs nothing either.
            QbxmlWriter reply;
            reply.Declaration();
            reply.Open("QBXML");
            reply.Open("QBXMLMsgsRs", {{"messageSetStatusCode", std::to_string(UnknownMessageSet)}});
            reply.Close("QBXMLMsgsRs");
            reply.Close("QBXML");
            text = reply.TakeText();
        } else if (text.empty()) {
            QbxmlWriter::Attributes recovery;
            if (!newSet.empty()) recovery.emplace_back("newMessageSetID", newSet);
            if (!newSet.empty() || !oldSet.empty()) recovery.emplace_back("messageSetStatusCode", "0");
            QbxmlWriter reply;
            reply.Declaration();
            reply.Open("QBXML");
            reply.Open("QBXMLMsgsRs", recovery);
            std::vector<XmlElement> carried = messages.Children();
            size_t next = 0;
            for (const MessageEntry& entry : entries) {
                const QbxmlStatus status =
                    entry.NotCarried.empty() ? AnswerMessage(carried.at(next++), reply) : AnswerNotCarried(entry, reply);
                if (onError == "stopOnError" && status.IsError()) break;
            }
            reply.Close("QBXMLMsgsRs");
            reply.Close("QBXML");
            text = reply.TakeText();
            if (!newSet.empty()) KeepAnswer(newSet, text);
        }
        file_.Commit();
    } catch (const StorageError& error) {
        file_.Rollback();
        throw SdkError::FromStorage(error);
    }
    if (!declared) QbText::ToWindows1252(text);
    return text;
}

std::vector<QbxmlEngine::MessageEntry> QbxmlEngine::TakeNotCarried(xmlDocPtr document) const {
    std::vector<MessageEntry> entries;
    xmlNodePtr root = xmlDocGetRootElement(document);
    xmlNodePtr messages = root ? root->children : nullptr;
    while (messages && (messages->type != XML_ELEMENT_NODE || XmlElement(messages).Name() != "QBXMLMsgsRq"))
        messages = messages->next;
    if (!messages) return entries;
    for (xmlNodePtr node = messages->children; node;) {
        xmlNodePtr next = node->next;
        if (node->type == XML_ELEMENT_NODE) {
            const XmlElement rq(node);
            MessageEntry entry;
            if (!handlers_.count(rq.Name()) && QbxmlRequestTypes::InQuickbooksSchema(rq.Name())) {
                entry.NotCarried = rq.Name();
                entry.RequestID = rq.Attribute("requestID");
                xmlUnlinkNode(node);
                xmlFreeNode(node);
            }
            entries.push_back(std::move(entry));
        }
        node = next;
    }
    return entries;
}

void QbxmlEngine::TakeMacros(xmlNodePtr node) {
    for (xmlNodePtr child = node->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        for (const char* name : {"defMacro", "useMacro"}) {
            xmlChar* value = xmlGetProp(child, reinterpret_cast<const xmlChar*>(name));
            if (!value) continue;
            (name[0] == 'd' ? defMacros_ : useMacros_)[child] = reinterpret_cast<const char*>(value);
            xmlFree(value);
            xmlUnsetProp(child, reinterpret_cast<const xmlChar*>(name));
        }
        TakeMacros(child);
    }
}

std::optional<QbxmlStatus> QbxmlEngine::UseMacros(xmlNodePtr node) {
    for (xmlNodePtr child = node->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        if (auto use = useMacros_.find(child); use != useMacros_.end()) {
            auto defined = macros_.find(use->second);
            if (defined == macros_.end()) return QbxmlStatus::MacroUnknown(use->second);
            xmlNodeSetContent(child, reinterpret_cast<const xmlChar*>(defined->second.c_str()));
        }
        if (auto status = UseMacros(child)) return status;
    }
    return std::nullopt;
}

std::optional<QbxmlStatus> QbxmlEngine::CheckDefMacro(xmlNodePtr rq, std::string& macro) const {
    for (xmlNodePtr child = rq->children; child; child = child->next) {
        auto def = defMacros_.find(child);
        if (def == defMacros_.end()) continue;
        macro = def->second;
        if (!macro.starts_with("TxnID:") && !macro.starts_with("ListID:")) return QbxmlStatus::MacroInvalid(macro);
        if (macros_.count(macro)) return QbxmlStatus::MacroDefined(macro);
    }
    return std::nullopt;
}

bool QbxmlEngine::HasLaterElement(xmlNodePtr node, const std::string& version) {
    for (xmlNodePtr child = node->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        // The metaData attribute of queries came with 4.0 (the SDK's
        // CustomerQuery_metadata.xml sample).
        if (QbxmlRequestTypes::VersionBelow(version, "4.0") && xmlHasProp(child, reinterpret_cast<const xmlChar*>("metaData")))
            return true;
        const std::string introduced = QbxmlRequestTypes::IntroducedIn(XmlElement(child).Name());
        if (!introduced.empty() && QbxmlRequestTypes::VersionBelow(version, introduced)) return true;
        if (HasLaterElement(child, version)) return true;
    }
    return false;
}

QbxmlStatus QbxmlEngine::AnswerNotCarried(const MessageEntry& entry, QbxmlWriter& out) {
    const QbxmlStatus status = QbxmlStatus::NotCarried();
    QbxmlWriter::Attributes attributes;
    if (entry.RequestID) attributes.emplace_back("requestID", *entry.RequestID);
    attributes.emplace_back("statusCode", std::to_string(status.Code));
    attributes.emplace_back("statusSeverity", status.Severity);
    attributes.emplace_back("statusMessage", status.Message);
    out.Empty(ResponseName(entry.NotCarried), attributes);
    return status;
}

QbxmlStatus QbxmlEngine::AnswerMessage(const XmlElement& rq, QbxmlWriter& out) {
    // The answer's body is written in place and its ...Rs put around it
    // once the status is known.
    const size_t body = out.Mark();
    QbxmlWriter::Attributes extra;
    QbxmlStatus status;
    std::string macro;
    if (auto refused = UseMacros(rq.Node()); refused) return Enclose(rq, *refused, {}, body, out);
    if (auto refused = CheckDefMacro(rq.Node(), macro); refused) return Enclose(rq, *refused, {}, body, out);
    file_.Savepoint();
    try {
        status = handlers_.at(rq.Name())(rq, out, extra);
        if (!macro.empty()) {
            // The macro names the identifier of the object the request made.
            const std::string key = macro.substr(0, macro.find(':'));
            const std::string text = out.Text().substr(body);
            const size_t open = text.find("<" + key + ">");
            if (open != std::string::npos) {
                const size_t from = open + key.size() + 2;
                macros_[macro] = text.substr(from, text.find('<', from) - from);
            }
        }
        std::vector<std::string> owners;
        for (const XmlElement& owner : rq.Children("OwnerID")) owners.push_back(owner.Text());
        if (!owners.empty())
            out.AppendToRets(body, [&](const std::string& id) { return dataExts_.RetsFor(owners, id); });
        std::set<std::string> include;
        for (const XmlElement& element : rq.Children("IncludeRetElement")) include.insert(element.Text());
        if (!include.empty()) out.KeepRetElements(body, include);
        // metaData: how many Rets there are (retCount), with them or alone;
        // responseData="includeNone": the status alone.
        const std::string metaData = rq.Attribute("metaData").value_or("NoMetaData");
        if (metaData != "NoMetaData") {
            extra.emplace_back("retCount", std::to_string(out.CountRets(body)));
            if (metaData == "MetaDataOnly") out.DropFrom(body);
        }
        if (rq.Attribute("responseData").value_or("") == "includeNone") out.DropFrom(body);
        file_.Release();
    } catch (const StatusError& error) {
        file_.RollbackToSavepoint();
        status = error.Status;
        out.DropFrom(body);
        extra.clear();
    }
    return Enclose(rq, status, extra, body, out);
}

QbxmlStatus QbxmlEngine::Enclose(const XmlElement& rq, const QbxmlStatus& status,
                                 const QbxmlWriter::Attributes& extra, size_t body, QbxmlWriter& out) {
    QbxmlWriter::Attributes attributes;
    if (auto requestId = rq.Attribute("requestID")) attributes.emplace_back("requestID", *requestId);
    attributes.emplace_back("statusCode", std::to_string(status.Code));
    attributes.emplace_back("statusSeverity", status.Severity);
    attributes.emplace_back("statusMessage", status.Message);
    attributes.insert(attributes.end(), extra.begin(), extra.end());
    out.EncloseFrom(body, ResponseName(rq.Name()), attributes);
    return status;
}

QbxmlStatus QbxmlEngine::HostQuery(QbxmlWriter& body) const {
    body.Open("HostRet");
    body.Element("ProductName", settings_.ProductName);
    body.Element("MajorVersion", std::to_string(settings_.MajorVersion));
    body.Element("MinorVersion", std::to_string(settings_.MinorVersion));
    body.Element("Country", settings_.Country);
    for (const std::string& version : settings_.SupportedVersions) body.Element("SupportedQBXMLVersion", version);
    // These two came with qbXML 3.0: an earlier message set does not get them.
    if (!QbxmlRequestTypes::VersionBelow(version_, "3.0")) {
        body.Element("IsAutomaticLogin", "false");
        body.Element("QBFileMode", fileMode_);
    }
    body.Close("HostRet");
    return QbxmlStatus::Ok();
}

QbxmlStatus QbxmlEngine::PreferencesQuery(QbxmlWriter& body) {
    // The preferences of a company as QuickBooks reports them, in its order
    // (a PreferencesRet recorded from QuickBooks in the Ruby qbwc gem's test
    // fixtures), for what the stand-in does: inventory, estimates and
    // payments applied automatically are on; no multiple currencies or
    // inventory sites.
    body.Fields({{"PreferencesRet/AccountingPreferences/IsUsingAccountNumbers", "false"},
                 {"PreferencesRet/AccountingPreferences/IsRequiringAccounts", "true"},
                 {"PreferencesRet/AccountingPreferences/IsUsingClassTracking", "true"},
                 {"PreferencesRet/AccountingPreferences/IsUsingAuditTrail", "true"},
                 {"PreferencesRet/AccountingPreferences/IsAssigningJournalEntryNumbers", "true"},
                 {"PreferencesRet/FinanceChargePreferences/AnnualInterestRate", "0.00"},
                 {"PreferencesRet/FinanceChargePreferences/MinFinanceCharge", "0.00"},
                 {"PreferencesRet/FinanceChargePreferences/GracePeriod", "0"},
                 {"PreferencesRet/FinanceChargePreferences/IsAssessingForOverdueCharges", "false"},
                 {"PreferencesRet/FinanceChargePreferences/CalculateChargesFrom", "DueDate"},
                 {"PreferencesRet/FinanceChargePreferences/IsMarkedToBePrinted", "false"},
                 {"PreferencesRet/JobsAndEstimatesPreferences/IsUsingEstimates", "true"},
                 {"PreferencesRet/JobsAndEstimatesPreferences/IsUsingProgressInvoicing", "false"},
                 {"PreferencesRet/JobsAndEstimatesPreferences/IsPrintingItemsWithZeroAmounts", "false"},
                 {"PreferencesRet/MultiCurrencyPreferences/IsMultiCurrencyOn", "false"},
                 {"PreferencesRet/MultiLocationInventoryPreferences/IsMultiLocationInventoryAvailable", "false"},
                 {"PreferencesRet/MultiLocationInventoryPreferences/IsMultiLocationInventoryEnabled", "false"},
                 {"PreferencesRet/PurchasesAndVendorsPreferences/IsUsingInventory", "true"},
                 {"PreferencesRet/PurchasesAndVendorsPreferences/DaysBillsAreDue", "10"},
                 {"PreferencesRet/PurchasesAndVendorsPreferences/IsAutomaticallyUsingDiscounts", "false"},
                 {"PreferencesRet/ReportsPreferences/AgingReportBasis", "AgeFromDueDate"},
                 {"PreferencesRet/ReportsPreferences/SummaryReportBasis", "Accrual"},
                 {"PreferencesRet/SalesAndCustomersPreferences/IsTrackingReimbursedExpensesAsIncome", "false"},
                 {"PreferencesRet/SalesAndCustomersPreferences/IsAutoApplyingPayments", "true"},
                 {"PreferencesRet/SalesAndCustomersPreferences/PriceLevels/IsUsingPriceLevels", "false"},
                 {"PreferencesRet/SalesAndCustomersPreferences/PriceLevels/IsRoundingSalesPriceUp", "false"},
                 {"PreferencesRet/TimeTrackingPreferences/FirstDayOfWeek", "Monday"},
                 {"PreferencesRet/CurrentAppAccessRights/IsAutomaticLoginAllowed", "false"},
                 {"PreferencesRet/CurrentAppAccessRights/IsPersonalDataAccessAllowed", "false"},
                 {"PreferencesRet/ItemsAndInventoryPreferences/EnhancedInventoryReceivingEnabled", "false"},
                 {"PreferencesRet/ItemsAndInventoryPreferences/IsTrackingSerialOrLotNumber", "None"},
                 {"PreferencesRet/ItemsAndInventoryPreferences/FIFOEnabled", "false"},
                 {"PreferencesRet/ItemsAndInventoryPreferences/IsRSBEnabled", "false"},
                 {"PreferencesRet/ItemsAndInventoryPreferences/IsBarcodeEnabled", "false"}});
    return QbxmlStatus::Ok();
}

QbxmlStatus QbxmlEngine::CompanyQuery(QbxmlWriter& body) {
    const std::string name = file_.Meta("CompanyName");
    body.Open("CompanyRet");
    body.Element("IsSampleCompany", QbText::Bool(file_.Meta("IsSampleCompany") == "1"));
    body.Element("CompanyName", name);
    body.Element("LegalCompanyName", name);
    body.Element("FirstMonthFiscalYear", "January");
    body.Element("FirstMonthIncomeTaxYear", "January");
    // The income tax form QuickBooks asks for at setup; none chosen.
    const std::string taxForm = file_.Meta("TaxForm");
    body.Element("TaxForm", taxForm.empty() ? "OtherOrNone" : taxForm);
    body.Close("CompanyRet");
    return QbxmlStatus::Ok();
}

}  // namespace tarn
