#include "qbsim/QbxmlEngine.h"

#include <libxml/parser.h>

#include <algorithm>
#include <limits>
#include <memory>

#include "qbsim/QbText.h"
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
// element; "" when there is none.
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

std::string ResponseName(const std::string& rqName) { return rqName.substr(0, rqName.size() - 2) + "Rs"; }

}  // namespace

QbxmlEngine::QbxmlEngine(CompanyFile& file, Clock& clock, SimulatorSettings settings, std::string fileMode)
    : file_(file),
      clock_(clock),
      settings_(std::move(settings)),
      fileMode_(std::move(fileMode)),
      customers_(file, ListKind::Customer()),
      items_(file, ListKind::ItemService()),
      invoices_(file, customers_, items_),
      customerMessages_(customers_),
      itemMessages_(items_),
      invoiceMessages_(invoices_, customers_) {
    auto now = [this] { return NowSeconds(); };
    handlers_["HostQueryRq"] = [this](const XmlElement&, QbxmlWriter& body, auto&) { return HostQuery(body); };
    handlers_["CompanyQueryRq"] = [this](const XmlElement&, QbxmlWriter& body, auto&) { return CompanyQuery(body); };
    handlers_["CustomerAddRq"] = [this, now](const XmlElement& rq, QbxmlWriter& body, auto&) {
        return customerMessages_.Add(rq, now(), body);
    };
    handlers_["CustomerModRq"] = [this, now](const XmlElement& rq, QbxmlWriter& body, auto&) {
        return customerMessages_.Mod(rq, now(), body);
    };
    handlers_["CustomerQueryRq"] = [this](const XmlElement& rq, QbxmlWriter& body, auto& extra) {
        return customerMessages_.Query(rq, body, extra);
    };
    handlers_["ItemServiceAddRq"] = [this, now](const XmlElement& rq, QbxmlWriter& body, auto&) {
        return itemMessages_.Add(rq, now(), body);
    };
    handlers_["ItemQueryRq"] = [this](const XmlElement& rq, QbxmlWriter& body, auto& extra) {
        return itemMessages_.Query(rq, body, extra);
    };
    handlers_["InvoiceAddRq"] = [this, now](const XmlElement& rq, QbxmlWriter& body, auto&) {
        return invoiceMessages_.Add(rq, now(), body);
    };
    handlers_["InvoiceQueryRq"] = [this](const XmlElement& rq, QbxmlWriter& body, auto& extra) {
        return invoiceMessages_.Query(rq, body, extra);
    };
}

int64_t QbxmlEngine::NowSeconds() const {
    return std::chrono::duration_cast<std::chrono::seconds>(clock_.Now().time_since_epoch()).count();
}

std::string QbxmlEngine::Process(const std::string& request) {
    const bool declared = Windows1252::DeclaresEncoding(request);
    Document document = Parse(request, declared);
    const std::string version = QbxmlVersion(document.get());
    if (version.empty()) throw SdkError::Make(SdkError::ParseError);
    const auto& supported = settings_.SupportedVersions;
    if (std::find(supported.begin(), supported.end(), version) == supported.end())
        throw SdkError::Make(SdkError::VersionUnsupported);
    std::string reason;
    if (!QbxmlSchema::Validate(document.get(), reason)) throw SdkError::Make(SdkError::ParseError);
    const XmlElement messages = *XmlElement(xmlDocGetRootElement(document.get())).Child("QBXMLMsgsRq");
    const std::string onError = messages.Attribute("onError").value_or("");
    if (onError == "rollbackOnError") throw SdkError::Make(SdkError::RollbackUnsupported);

    QbxmlWriter out;
    try {
        file_.Begin();
        for (const XmlElement& rq : messages.Children()) {
            const QbxmlStatus status = AnswerMessage(rq, out);
            if (onError == "stopOnError" && status.IsError()) break;
        }
        file_.Commit();
    } catch (const StorageError& error) {
        file_.Rollback();
        throw SdkError::FromStorage(error);
    }
    QbxmlWriter whole;
    whole.Open("QBXML");
    whole.Open("QBXMLMsgsRs");
    whole.Append(out);
    whole.Close("QBXMLMsgsRs");
    whole.Close("QBXML");
    const std::string text = "<?xml version=\"1.0\" ?>\r\n" + whole.Text();
    return declared ? text : Windows1252::FromUtf8(text);
}

QbxmlStatus QbxmlEngine::AnswerMessage(const XmlElement& rq, QbxmlWriter& out) {
    QbxmlWriter body;
    QbxmlWriter::Attributes extra;
    QbxmlStatus status;
    file_.Execute("SAVEPOINT message;");
    try {
        status = handlers_.at(rq.Name())(rq, body, extra);
        file_.Execute("RELEASE message;");
    } catch (const StatusError& error) {
        file_.Execute("ROLLBACK TO message; RELEASE message;");
        status = error.Status;
        body = QbxmlWriter();
        extra.clear();
    }
    QbxmlWriter::Attributes attributes;
    if (auto requestId = rq.Attribute("requestID")) attributes.emplace_back("requestID", *requestId);
    attributes.emplace_back("statusCode", std::to_string(status.Code));
    attributes.emplace_back("statusSeverity", status.Severity);
    attributes.emplace_back("statusMessage", status.Message);
    attributes.insert(attributes.end(), extra.begin(), extra.end());
    const std::string name = ResponseName(rq.Name());
    if (body.IsEmpty()) {
        out.Empty(name, attributes);
        return status;
    }
    out.Open(name, attributes);
    out.Append(body);
    out.Close(name);
    return status;
}

QbxmlStatus QbxmlEngine::HostQuery(QbxmlWriter& body) const {
    body.Open("HostRet");
    body.Element("ProductName", settings_.ProductName);
    body.Element("MajorVersion", std::to_string(settings_.MajorVersion));
    body.Element("MinorVersion", std::to_string(settings_.MinorVersion));
    body.Element("Country", settings_.Country);
    for (const std::string& version : settings_.SupportedVersions) body.Element("SupportedQBXMLVersion", version);
    body.Element("IsAutomaticLogin", "false");
    body.Element("QBFileMode", fileMode_);
    body.Close("HostRet");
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
    body.Close("CompanyRet");
    return QbxmlStatus::Ok();
}

}  // namespace tarn
