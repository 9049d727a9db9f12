#include "qblink/HostQuery.h"

#include "platform/XmlLayout.h"
#include "qblink/DiagnosticLog.h"
#include "qblink/ProductFacts.h"
#include "qblink/QuickbooksProduct.h"
#include "qblink/QuickbooksTools.h"
#include "qblink/qbxml.h"
#include "util/StringUtil.h"

namespace tarn {
namespace {

const std::string kRule(39, '=');

void AddItem(std::string& sRecord, const std::string& sItem) {
    sRecord += sItem;
    sRecord += FieldMark;
}

}  // namespace

HostQuery::HostQuery(qbxml& session, ProductFacts& facts, QuickbooksTools& tools, DiagnosticLog& log, XmlLayout& layout)
    : session_(session), facts_(facts), tools_(tools), log_(log), layout_(layout) {}

bool HostQuery::QueryHost(std::string& sInfo, bool bLogging) {
    const std::string request(Request);
    std::string answer;
    const int32_t result = session_.ProcessRequest(request, answer);

    std::string record;
    std::string laidOut = request;
    layout_.FormatXML(laidOut);
    AddItem(record, laidOut);
    AddItem(record, kRule);
    laidOut = answer;
    layout_.FormatXML(laidOut);
    AddItem(record, laidOut);
    AddItem(record, kRule);

    if (result != 0) {
        sInfo = session_.ErrorDescription(result);
        tools_.mnuFileCloseConnection_Click();
        if (bLogging) {
            AddItem(record, "Error: " + sInfo);
            log_.WriteHistoryFile(record);
        }
        log_.WriteStatusFile(sInfo);
        return false;
    }

    const QuickbooksProduct product = QuickbooksProduct::FromHostAnswer(answer);
    AddItem(record, "<MajorVersion>: " + std::to_string(product.Major));
    AddItem(record, "<MinorVersion>: " + std::to_string(product.Minor));
    AddItem(record, "QBVersion <ProductName>: " + product.Name);

    if (product.IsKnown()) {
        facts_.Store(product);
        if (bLogging) log_.WriteHistoryFile(record);
        return true;
    }

    sInfo = answer;
    tools_.mnuFileCloseConnection_Click();
    if (bLogging) {
        AddItem(record, "Missing Product Year (" + std::to_string(product.Year) + ") and Product Type (" +
                            std::to_string(product.Type) + ")");
        log_.WriteHistoryFile(record);
    }
    log_.WriteStatusFile(sInfo);
    return false;
}

}  // namespace tarn
