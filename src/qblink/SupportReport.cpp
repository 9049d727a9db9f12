#include "qblink/SupportReport.h"

#include "platform/ProgramVersion.h"

namespace tarn {

std::string SupportReport::GatewayAndProductLines(const ProductFacts& facts) {
    const std::string crlf = "\r\n";
    return "Tarn Server:" + crlf + std::string(41, '=') + crlf + "Version: " + ProgramVersion::Text() + crlf + crlf +
           "Quickbooks Year: " + std::to_string(facts.QuickbooksProductYear()) + crlf +
           "Quickbooks Prod Code: " + std::to_string(facts.QuickbooksProductCode()) + crlf +
           "Quickbooks Major: " + std::to_string(facts.QuickbooksMajor()) + crlf +
           "Quickbooks Minor: " + std::to_string(facts.QuickbooksMinor()) + crlf +
           "Quickbooks Desc: " + facts.QuickbookProductInfo() + crlf;
}

}  // namespace tarn
