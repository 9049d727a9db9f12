#include "wcclient/WebConnectorClient.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/EventLoop.h"
#include "qbsim/SimRequestProcessor.h"
#include "util/Windows1252.h"
#include "wcclient/SoapHttpClient.h"

namespace tarn {

namespace {

constexpr const char* kVersion = "2.3.0.215";
// What the Web Connector asks QuickBooks before the run's first call.
constexpr const char* kHostFactsRequest =
    "<?xml version=\"1.0\"?><?qbxml version=\"3.0\"?><QBXML><QBXMLMsgsRq onError=\"continueOnError\">"
    "<HostQueryRq requestID=\"1\"/><CompanyQueryRq requestID=\"2\"/></QBXMLMsgsRq></QBXML>";

std::string Hex(uint32_t number) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(number));
    return text;
}

std::string First(const std::vector<std::string>& values) { return values.empty() ? std::string() : values.front(); }

// The newest qbXML version a host query answer lists, as "major" and
// "minor": what the Web Connector tells the web service QuickBooks takes.
std::pair<std::string, std::string> NewestVersion(const std::string& hostFacts) {
    const std::string open = "<SupportedQBXMLVersion>";
    const size_t at = hostFacts.rfind(open);
    if (at == std::string::npos) return {"1", "0"};
    const size_t start = at + open.size();
    const std::string version = hostFacts.substr(start, hostFacts.find('<', start) - start);
    const size_t dot = version.find('.');
    return {version.substr(0, dot), dot == std::string::npos ? "0" : version.substr(dot + 1)};
}

}  // namespace

WebConnectorClient::Result WebConnectorClient::RunOnce(std::ostream& out, std::ostream& err) {
    // Progress shows as it happens, also when it goes to a file.
    out << std::unitbuf;
    try {
        SoapHttpClient http(options_.Url, options_.CaFile, options_.TimeoutSeconds);
        auto call = [&http](const std::string& method, std::vector<std::pair<std::string, std::string>> params = {}) {
            return http.Call(SoapCall{method, std::move(params)});
        };
        out << "Server: " << First(call("serverVersion")) << "\n";
        const std::string verdict = First(call("clientVersion", {{"strVersion", kVersion}}));
        if (verdict.starts_with("E:")) {
            err << "tarn-qbsim: the gateway refuses this Web Connector: " << verdict.substr(2) << "\n";
            return Refused;
        }
        const std::vector<std::string> login =
            call("authenticate", {{"strUserName", options_.UserName}, {"strPassword", options_.Password}});
        const std::string ticket = First(login);
        const std::string answer = login.size() > 1 ? login[1] : std::string();
        if (answer == "nvu") {
            err << "tarn-qbsim: the gateway refused the user name or password\n";
            return Refused;
        }
        if (answer == "none") {
            out << "The gateway has nothing to do now\n";
            return Done;
        }
        const std::string companyFile = answer.empty() ? options_.CompanyFile : answer;

        EventLoop loop;
        SimRequestProcessor quickbooks(loop, "");
        std::string session;
        std::string hostFacts;
        std::string openFile;
        try {
            quickbooks.OpenConnection("tarn-qbsim", "Tarn Web Connector");
            session = quickbooks.BeginSession(companyFile, 2);
            hostFacts = Windows1252::ToUtf8(quickbooks.ProcessRequest(session, kHostFactsRequest));
            openFile = quickbooks.GetCurrentCompanyFileName(session);
        } catch (const ProcessorError& error) {
            err << "tarn-qbsim: QuickBooks cannot open \"" << companyFile << "\": " << error.Description << "\n";
            out << "connectionError: "
                << First(call("connectionError",
                              {{"ticket", ticket}, {"hresult", Hex(error.Number)}, {"message", error.Description}}))
                << "\n";
            call("closeConnection", {{"ticket", ticket}});
            return Failed;
        }
        out << "Run began with " << openFile << "\n";
        const auto [major, minor] = NewestVersion(hostFacts);

        int received = 0;
        bool first = true;
        std::string closing;
        while (true) {
            const std::string request = First(call("sendRequestXML", {{"ticket", ticket},
                                                                      {"strHCPResponse", first ? hostFacts : ""},
                                                                      {"strCompanyFileName", openFile},
                                                                      {"qbXMLCountry", "US"},
                                                                      {"qbXMLMajorVers", major},
                                                                      {"qbXMLMinorVers", minor}}));
            first = false;
            if (request.empty()) {
                const std::string last = First(call("getLastError", {{"ticket", ticket}}));
                if (last == "NoOp") {
                    std::this_thread::sleep_for(std::chrono::seconds(options_.PauseSeconds));
                    continue;
                }
                closing = last;
                break;
            }
            if (++received == options_.LeaveAfter) {
                out << "Leaving without answering request " << received << "\n";
                return Left;
            }
            std::string response, hresult, message;
            try {
                response = Windows1252::ToUtf8(quickbooks.ProcessRequest(session, Windows1252::FromUtf8(request)));
            } catch (const ProcessorError& error) {
                hresult = Hex(error.Number);
                message = error.Description;
            }
            if (received == options_.LeaveAfterRun) {
                out << "Leaving after QuickBooks ran request " << received << ", without answering it\n";
                return Left;
            }
            const std::string progress = First(call("receiveResponseXML", {{"ticket", ticket},
                                                                           {"response", response},
                                                                           {"hresult", hresult},
                                                                           {"message", message}}));
            out << "Request " << received << " answered" << (hresult.empty() ? "" : " with " + hresult) << "\n";
            const int percent = std::atoi(progress.c_str());
            if (percent < 0) {
                closing = First(call("getLastError", {{"ticket", ticket}}));
                break;
            }
            if (percent >= 100) break;
        }
        if (!closing.empty()) out << "Gateway: " << closing << "\n";
        out << "closeConnection: " << First(call("closeConnection", {{"ticket", ticket}})) << "\n";
        quickbooks.EndSession(session);
        quickbooks.CloseConnection();
        return Done;
    } catch (const SoapFault& fault) {
        err << "tarn-qbsim: the gateway answered with a fault: " << fault.what() << "\n";
    } catch (const std::exception& error) {
        err << "tarn-qbsim: " << error.what() << "\n";
    }
    return Failed;
}

}  // namespace tarn
