#include "qbo/QboMessageSet.h"

#include <cstdio>

#include "qbo/QboEntity.h"
#include "qbo/QboLink.h"
#include "qbo/QboStatusError.h"
#include "qblink/SdkFailure.h"
#include "util/Windows1252.h"

namespace tarn {

namespace {

// What QuickBooks Online has no counterpart for, by request.
const std::pair<const char*, const char*> kNotCarried[] = {
    {"SalesOrder", "QuickBooks Online has no sales orders"},
    {"ItemOtherCharge", "QuickBooks Online has no other-charge items (use ItemService)"},
    {"ItemDiscount", "QuickBooks Online has no discount items (a discount is a line of the sales form)"},
    {"ItemSubtotal", "QuickBooks Online has no subtotal items (a subtotal is a line of the sales form)"},
    {"DataExtDef", "QuickBooks Online's custom fields are not reached through the gateway"},
    {"DataExt", "QuickBooks Online's custom fields are not reached through the gateway"},
};

const QboField kCompanyFields[] = {
    {"CompanyName", "CompanyName"},
    {"LegalCompanyName", "LegalName"},
    {"Address", "CompanyAddr", FieldKind::Address},
    {"LegalAddress", "LegalAddr", FieldKind::Address},
    {"Phone", "PrimaryPhone.FreeFormNumber"},
    {"Email", "Email.Address"},
    {"CompanyWebSite", "WebAddr.URI"},
    {"FirstMonthFiscalYear", "FiscalYearStartMonth"},
    {"EIN", "EmployerId"},
};

std::string NameValue(const nlohmann::json& company, const std::string& name) {
    if (!company.contains("NameValue") || !company["NameValue"].is_array()) return {};
    for (const nlohmann::json& pair : company["NameValue"])
        if (pair.value("Name", "") == name) return pair.value("Value", "");
    return {};
}

}  // namespace

QboMessageSet::QboMessageSet(QboApi& api, const QboSettings& settings, QboWrites::RequestIds requestIds)
    : api_(api), settings_(settings), refs_(api), queries_(api, refs_), writes_(api, refs_, [this] { return NextRequestId(); }),
      fresh_(std::move(requestIds)) {}

std::string QboMessageSet::NextRequestId() {
    if (setId_.empty()) return fresh_();
    // FNV-1a over the ID and the write's place, twice, as a UUID's digits.
    const std::string key = setId_ + "\n" + std::to_string(writesInSet_++);
    uint64_t high = 0xcbf29ce484222325ULL;
    uint64_t low = 0x84222325cbf29ce4ULL;
    for (unsigned char c : key) {
        high = (high ^ c) * 0x100000001b3ULL;
        low = (low ^ c) * 0x100000001b3ULL;
        low ^= high >> 29;
    }
    char text[40];
    std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(high >> 32),
                  static_cast<unsigned>((high >> 16) & 0xFFFF), static_cast<unsigned>(high & 0xFFFF),
                  static_cast<unsigned>(low >> 48), static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFULL));
    return text;
}

void QboMessageSet::Reset() {
    refs_.Clear();
    queries_.Clear();
}

QboStatus QboMessageSet::Host(QbxmlReply& out) {
    const QboAnswer answer = api_.CompanyInfo();
    if (answer.IsFault) return QboStatus::FromFault(answer, "Host", "", "");
    const nlohmann::json company = answer.Body.value("CompanyInfo", nlohmann::json::object());
    const std::string sku = NameValue(company, "OfferingSku");
    out.Open("HostRet");
    out.Element("ProductName", sku.empty() ? "QuickBooks Online" : sku);
    // There is no release of QuickBooks Online to name: 19 is the major
    // version by which the connection test knows the Online product (as the
    // qbXML host answer of QuickBooks Online Edition named it).
    out.Element("MajorVersion", "19");
    out.Element("MinorVersion", "0");
    out.Element("Country", company.value("Country", "US"));
    for (const char* version : {"1.0", "1.1", "2.0", "2.1", "3.0", "4.0", "4.1", "5.0", "6.0", "7.0", "8.0", "10.0",
                                "11.0", "12.0", "13.0"})
        out.Element("SupportedQBXMLVersion", version);
    out.Element("IsAutomaticLogin", "true");
    out.Element("QBFileMode", "MultiUser");
    out.Close("HostRet");
    return QboStatus::Ok();
}

QboStatus QboMessageSet::Company(QbxmlReply& out) {
    const QboAnswer answer = api_.CompanyInfo();
    if (answer.IsFault) return QboStatus::FromFault(answer, "Company", "", "");
    const nlohmann::json company = answer.Body.value("CompanyInfo", nlohmann::json::object());
    out.Open("CompanyRet");
    out.Element("IsSampleCompany", "false");
    QboFieldMap::ToQbxml(company, std::vector<QboField>(std::begin(kCompanyFields), std::end(kCompanyFields)), out);
    out.Close("CompanyRet");
    return QboStatus::Ok();
}

QboStatus QboMessageSet::AnswerOne(const QbxmlNode& rq, const std::string& type, QbxmlReply& out,
                                   QbxmlReply::Attributes& extra) {
    if (type == "HostQuery") return Host(out);
    if (type == "CompanyQuery") return Company(out);
    if (type == "ListDel") return writes_.ListDel(rq, out);
    if (type == "TxnDel") return writes_.TxnDel(rq, out);
    if (type == "ItemQuery") return queries_.Answer(rq, QboEntity::Items(), out, extra);
    for (const char* verb : {"Add", "Mod", "Query"}) {
        const std::string suffix = verb;
        if (!type.ends_with(suffix)) continue;
        const std::string object = type.substr(0, type.size() - suffix.size());
        for (auto [kind, why] : kNotCarried)
            if (object == kind) return QboStatus::NotSupported(std::string(why) + "; " + type + "Rq was not sent");
        std::string lookup = object == "StandardTerms" || object == "Terms" ? "StandardTerms" : object;
        const QboEntity* entity = QboEntity::Find(lookup);
        if (entity == nullptr) break;
        if (suffix == "Query") return queries_.Answer(rq, {entity}, out, extra);
        if (suffix == "Add") return writes_.Add(rq, *entity, out);
        if (entity->Update == QboUpdate::None) break;
        return writes_.Mod(rq, *entity, out);
    }
    return QboStatus::NotSupported("QuickBooks Online cannot answer " + type + "Rq through the gateway; it was not sent");
}

const QboEntity* QboMessageSet::Adds(const QbxmlNode& rq) {
    if (!rq.Name.ends_with("AddRq")) return nullptr;
    const std::string object = rq.Name.substr(0, rq.Name.size() - 5);
    for (auto [kind, why] : kNotCarried)
        if (object == kind) return nullptr;
    return QboEntity::Find(object);
}

std::string QboMessageSet::Answer(const std::string& request) {
    std::string version;
    const std::unique_ptr<QbxmlNode> root = QbxmlNode::Parse(request, version);
    const QbxmlNode* messages = root ? root->Child("QBXMLMsgsRq") : nullptr;
    if (messages == nullptr || version.empty())
        throw SdkFailure::Make(SdkFailure::ParseError, QboLink::ErrorSource);
    const std::string onError = messages->Attribute("onError");
    const std::string newSet = messages->Attribute("newMessageSetID");
    const std::string oldSet = messages->Attribute("oldMessageSetID");
    setId_ = !newSet.empty() ? newSet : oldSet;
    writesInSet_ = 0;
    std::vector<const QbxmlNode*> requests;
    for (const QbxmlNode& rq : messages->Children)
        if (rq.Name.ends_with("Rq")) requests.push_back(&rq);
    QbxmlReply reply;
    reply.Declaration();
    reply.Open("QBXML");
    QbxmlReply::Attributes recovery;
    if (!newSet.empty()) recovery.emplace_back("newMessageSetID", newSet);
    if (!setId_.empty()) recovery.emplace_back("messageSetStatusCode", "0");
    reply.Open("QBXMLMsgsRs", recovery);
    // Adds that follow each other in a continueOnError set go in batches.
    std::vector<QboStatus> batchStatus;
    std::vector<QbxmlReply> batchBody;
    size_t batchFrom = 0;
    for (size_t at = 0; at < requests.size(); ++at) {
        const QbxmlNode& rq = *requests[at];
        const std::string type = rq.Name.substr(0, rq.Name.size() - 2);
        if (onError == "continueOnError" && at >= batchFrom + batchStatus.size() && Adds(rq)) {
            std::vector<QboWrites::Adding> adds;
            for (size_t next = at; next < requests.size() && adds.size() < QboWrites::MostInBatch; ++next) {
                const QboEntity* entity = Adds(*requests[next]);
                if (entity == nullptr) break;
                adds.emplace_back(requests[next], entity);
            }
            batchFrom = at;
            batchStatus.clear();
            batchBody.clear();
            if (adds.size() > 1) batchStatus = writes_.AddAll(adds, batchBody);
        }
        QbxmlReply body;
        QbxmlReply::Attributes extra;
        QboStatus status;
        if (at >= batchFrom && at < batchFrom + batchStatus.size()) {
            status = batchStatus[at - batchFrom];
            body = std::move(batchBody[at - batchFrom]);
        } else {
            try {
                status = AnswerOne(rq, type, body, extra);
            } catch (const QboStatusError& error) {
                status = error.Status;
                body = QbxmlReply();
                extra.clear();
            }
        }
        QbxmlReply::Attributes attributes;
        if (rq.Attributes.count("requestID")) attributes.emplace_back("requestID", rq.Attribute("requestID"));
        attributes.emplace_back("statusCode", std::to_string(status.Code));
        attributes.emplace_back("statusSeverity", status.Severity);
        attributes.emplace_back("statusMessage", status.Message);
        for (auto& attribute : extra) attributes.push_back(attribute);
        const std::string rs = type + "Rs";
        if (body.Text().empty()) {
            reply.Empty(rs, attributes);
        } else {
            reply.Open(rs, attributes);
            reply.Append(body.Text());
            reply.Close(rs);
        }
        if (onError == "stopOnError" && status.IsError()) break;
    }
    reply.Close("QBXMLMsgsRs");
    reply.Close("QBXML");
    setId_.clear();
    std::string text = reply.Take();
    if (!Windows1252::DeclaresEncoding(request)) text = Windows1252::FromUtf8(text);
    return text;
}

}  // namespace tarn
