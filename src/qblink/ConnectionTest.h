#pragma once
#include <string>

namespace tarn {

class Clock;
class HostQuery;
class ProductFacts;
class QuickbooksTools;
class UiPorts;
class frmError;
class qbxml;
struct SessionFields;

// File > Test Quickbooks Connection: opens the connection and session on the
// configured company file, runs the host query and reports the outcome in the
// text window, or names the fault in a message box.
class ConnectionTest {
public:
    ConnectionTest(SessionFields& fields, qbxml& session, HostQuery& hostQuery, QuickbooksTools& tools,
                   ProductFacts& facts, UiPorts& ports, frmError& report, Clock& clock);

    void mnuFileTest_Click();
    // Whether the latest test found QuickBooks working (it ended in the
    // "functioning correctly" report, not in a message box or a validation
    // error).
    bool Passed() const { return passed_; }

    // The sentence that asks the operator to pass the report on to support.
    static constexpr const char* SupportSentence =
        "Please send the information below to your Tarn Server support contact by e-mail, so that they can "
        "help you get the gateway working with your version of Quickbooks.";

private:
    // Opens connection and session; false (after its message box) when the
    // test cannot go on.
    bool Open();
    void Message(const std::string& sText);

    SessionFields& fields_;
    qbxml& session_;
    HostQuery& hostQuery_;
    QuickbooksTools& tools_;
    ProductFacts& facts_;
    UiPorts& ports_;
    frmError& report_;
    Clock& clock_;
    bool passed_ = false;
};

}  // namespace tarn
