#include "qblink/SupportReport.h"

#include "TarnVersion.h"

namespace tarn {

std::string SupportReport::GatewayAndProductLines(const ProductFacts& facts) {
    const std::string crlf = "\r\n";
    return "Tarn Server:" + crlf + std::string(41, '=') + crlf + "Version: " + std::to_string(TARN_VERSION_MAJOR) +
           "." + std::to_string(TARN_VERSION_MINOR) + "." + std::to_string(TARN_VERSION_PATCH) + crlf + crlf +
           "Quickbooks Year: " + std::to_string(facts.QuickbooksProductYear()) + crlf +
           "Quickbooks Prod Code: " + std::to_string(facts.QuickbooksProductCode()) + crlf +
           "Quickbooks Major: " + std::to_string(facts.QuickbooksMajor()) + crlf +
           "Quickbooks Minor: " + std::to_string(facts.QuickbooksMinor()) + crlf +
           "Quickbooks Desc: " + facts.QuickbookProductInfo() + crlf;
}

}  // namespace tarn
