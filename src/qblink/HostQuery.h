#pragma once
#include <string>
#include <string_view>

namespace tarn {

class ProductFacts;
class QuickbooksTools;
class DiagnosticLog;
class XmlLayout;
class qbxml;

// The host query: asks QuickBooks which product and version it is, derives the
// product type and year, and stores them for later display. The steps and
// their outcome go into a diagnostic record for the history file.
class HostQuery {
public:
    // The request, six lines joined by CR LF.
    static constexpr std::string_view Request =
        "<?xml version=\"1.0\"?><?qbxml version=\"3.0\" ?>\r\n"
        "<QBXML>\r\n"
        "<QBXMLMsgsRq onError=\"continueOnError\">\r\n"
        "<HostQueryRq requestID=\"99\" />\r\n"
        "</QBXMLMsgsRq>\r\n"
        "</QBXML>";

    HostQuery(qbxml& session, ProductFacts& facts, QuickbooksTools& tools, DiagnosticLog& log, XmlLayout& layout);

    // True when type and year were found and stored; the connection then
    // stays open and sInfo is left as passed. Otherwise the connection is
    // closed, sInfo holds the error text or QuickBooks' raw answer, and the
    // status file receives it. With bLogging the record goes to the history.
    bool QueryHost(std::string& sInfo, bool bLogging);

private:
    qbxml& session_;
    ProductFacts& facts_;
    QuickbooksTools& tools_;
    DiagnosticLog& log_;
    XmlLayout& layout_;
};

}  // namespace tarn
