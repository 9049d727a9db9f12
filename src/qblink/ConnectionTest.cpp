#include "qblink/ConnectionTest.h"

#include <chrono>

#include "qblink/SessionFields.h"
#include "platform/Clock.h"
#include "qblink/HostQuery.h"
#include "qblink/ProductFacts.h"
#include "qblink/QuickbooksTools.h"
#include "qblink/qbxml.h"
#include "util/StringUtil.h"
#include "ui/UiPorts.h"
#include "ui/frmError.h"

namespace tarn {
namespace {


std::string FieldMarksAsCrLf(const std::string& sText) {
    std::string out;
    for (char c : sText) {
        if (c == FieldMark) out += "\r\n";
        else out += c;
    }
    return out;
}

}  // namespace

ConnectionTest::ConnectionTest(SessionFields& fields, qbxml& session, HostQuery& hostQuery, QuickbooksTools& tools,
                               ProductFacts& facts, UiPorts& ports, frmError& report, Clock& clock)
    : fields_(fields), session_(session), hostQuery_(hostQuery), tools_(tools), facts_(facts), ports_(ports),
      report_(report), clock_(clock) {}

void ConnectionTest::mnuFileTest_Click() {
    passed_ = false;
    if (session_.IsBusy()) {
        // A request is waiting on QuickBooks; a second open or a close now
        // would cut the connection from under it.
        Message("Quickbooks is busy with a request.  Please run the test again in a moment.");
        return;
    }
    if (fields_.CompanyFile.empty()) {
        MsgAnswer answer = ports_.MessageBox("Do you want to set a Default Quickbooks Database?",
                                             MsgButtons::YesNoCancel, QuickbooksTools::AppTitle);
        if (answer == MsgAnswer::Cancel) return;
        if (answer == MsgAnswer::Yes) tools_.mnuToolsQBFile_Click();
    }
    if (!session_.IsConnected() && !Open()) return;

    if (fields_.DisconnectTimeout > 0) {
        fields_.DisconnectAt = clock_.Now() + std::chrono::seconds(fields_.DisconnectTimeout);
    }

    std::string info;
    if (hostQuery_.QueryHost(info, true)) {
        report_.Show("Quickbooks Connection Status:",
                     "Tarn is functioning correctly.\r\n\r\nQuickbooks " + facts_.QuickbookProductInfo());
        passed_ = true;
        return;
    }
    report_.Show("Quickbooks Validation Error:",
                 std::string("Unable to determane the Version of Quickbooks you are using.\r\n\r\n") +
                     SupportSentence + "\r\n\r\n" + FieldMarksAsCrLf(QuickbooksTools::WithCrLf(info)));
}

bool ConnectionTest::Open() {
    int32_t errorNo = 0;
    const int32_t result =
        session_.OpenConnectionAndBeginSession(qbxml::AppID, qbxml::AppName, fields_.CompanyFile, 0, errorNo);
    const std::string database = "\r\nQB Database: " + fields_.CompanyFile;
    switch (result) {
        case qbxml::ResultOk:
            return true;
        case qbxml::ResultNoProcessor:
            Message("Invalid or Corrupted Install.  Missing the Quickbooks SDK.");
            return false;
        case qbxml::ResultFileUnusable:
            Message("Company File open does not match the Company file we are trying to update." + database);
            break;
        case qbxml::ResultNoAccess:
            Message("This application does not have permission to access this QuickBooks company data file. The "
                    "QuickBooks administrator can grant access permission through the Integrated Application "
                    "preferences" +
                    database + "\r\n\r\nPlease Start Quickbooks manually, and then run the test again.");
            break;
        default:
            Message("Unknown Error: " + std::to_string(errorNo) + "\r\n" + session_.ErrorDescription(errorNo));
            break;
    }
    session_.EndSessionAndCloseConnection();
    return false;
}

void ConnectionTest::Message(const std::string& sText) {
    ports_.MessageBox(sText, MsgButtons::OK, QuickbooksTools::AppTitle);
}

}  // namespace tarn
