// The request-and-answer cases of tests/qbsim/cases: one file per message
// type, each run in order on a new sample company file, so that a case may
// use what the cases before it added. A file holds cases of this form:
//
//   === what the case shows
//   --- clock 1197303312          (optional: seconds since 1970 from now on)
//   --- request newMessageSetID="x"   (the attributes of QBXMLMsgsRq, optional)
//   <CustomerAddRq>...</CustomerAddRq>
//   --- status 0                  (statusCode of the first ...Rs, or the request
//                                  processor's error number: 0x80040400;
//                                  "none": no message is answered)
//   <Name>Acme</Name>             (lines the answer must hold, in order;
//   !<ParentRef>                   "!" a line it must not hold)
//   --- keep CUSTOMER ListID      (the text of the first <ListID> as ${CUSTOMER})
//
// Lines of the answer end in LF here; "${NAME}" is replaced everywhere.
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "SimFixture.h"
#include "qbsim/QbxmlEngine.h"
#include "qbsim/SampleCompany.h"

namespace tarn::test {
namespace {

struct MessageCase {
    std::string title;
    int64_t clock = 0;
    std::string attributes;
    std::string request;
    std::string status;
    std::vector<std::string> expected;
    std::vector<std::pair<std::string, std::string>> keep;  // name, tag
    int line = 0;
};

std::vector<MessageCase> ReadCases(const std::string& path) {
    std::ifstream in(path);
    std::vector<MessageCase> cases;
    std::string line, section;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.rfind("=== ", 0) == 0) {
            cases.push_back({});
            cases.back().title = line.substr(4);
            cases.back().line = number;
            section.clear();
            continue;
        }
        if (cases.empty() || (line.empty() && section != "request")) continue;
        MessageCase& c = cases.back();
        if (line.rfind("--- ", 0) == 0) {
            std::istringstream words(line.substr(4));
            words >> section;
            std::string rest;
            std::getline(words, rest);
            if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
            if (section == "clock") c.clock = std::stoll(rest);
            if (section == "request") c.attributes = rest;
            if (section == "status") c.status = rest;
            if (section == "keep") {
                const size_t space = rest.find(' ');
                c.keep.emplace_back(rest.substr(0, space), rest.substr(space + 1));
            }
            continue;
        }
        if (section == "request") c.request += line + "\r\n";
        if (section == "status") c.expected.push_back(line);
    }
    return cases;
}

std::string Substituted(std::string text, const std::map<std::string, std::string>& kept) {
    for (const auto& [name, value] : kept)
        for (size_t at = text.find("${" + name + "}"); at != std::string::npos; at = text.find("${" + name + "}", at))
            text.replace(at, name.size() + 3, value);
    return text;
}

class MessageCasesTest : public SimFixture, public ::testing::WithParamInterface<const char*> {};

// The purchase and banking transactions and TransactionQuery.
INSTANTIATE_TEST_SUITE_P(Ledger, MessageCasesTest,
                         ::testing::Values("PurchaseOrder", "Check", "JournalEntry", "Deposit", "Transaction"));

TEST_P(MessageCasesTest, AnswersAsQuickbooksDoes) {
    const std::string path = std::string(TARN_SOURCE_DIR) + "/tests/qbsim/cases/" + GetParam() + ".txt";
    const auto cases = ReadCases(path);
    ASSERT_FALSE(cases.empty()) << path;
    clock.SetNow(std::chrono::system_clock::from_time_t(1197303312));
    SimRequestProcessor processor(loop, settingsPath);
    const std::string ticket = OpenSession(processor);
    const std::string sample = processor.ProcessRequest(ticket, SampleCompany::Request());
    ASSERT_EQ(sample.find("statusSeverity=\"Error\""), std::string::npos) << sample;
    std::map<std::string, std::string> kept;
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(path + ":" + std::to_string(c.line) + ": " + c.title);
        if (c.clock) clock.SetNow(std::chrono::system_clock::from_time_t(c.clock));
        const std::string request = "<?xml version=\"1.0\"?>\r\n<?qbxml version=\"7.0\"?>\r\n<QBXML>\r\n"
                                    "<QBXMLMsgsRq onError=\"stopOnError\" " +
                                    Substituted(c.attributes, kept) + ">\r\n" + Substituted(c.request, kept) +
                                    "</QBXMLMsgsRq>\r\n</QBXML>\r\n";
        std::string answer;
        try {
            answer = processor.ProcessRequest(ticket, request);
        } catch (const ProcessorError& error) {
            char number[16];
            std::snprintf(number, sizeof number, "0x%08X", static_cast<unsigned>(error.Number));
            EXPECT_EQ(number, c.status);
            continue;
        }
        for (size_t at = answer.find("\r\n"); at != std::string::npos; at = answer.find("\r\n", at)) answer.erase(at, 1);
        const size_t status = answer.find("statusCode=\"", answer.find("<QBXMLMsgsRs"));
        if (c.status == "none") {
            EXPECT_EQ(status, std::string::npos) << "no message may be answered\n" << answer;
        } else {
            ASSERT_NE(status, std::string::npos) << answer;
            const size_t value = status + std::string("statusCode=\"").size();
            EXPECT_EQ(answer.substr(value, answer.find('"', value) - value), c.status) << answer;
        }
        size_t from = 0;
        for (const std::string& raw : c.expected) {
            const bool absent = !raw.empty() && raw[0] == '!';
            const std::string line = Substituted(absent ? raw.substr(1) : raw, kept);
            const size_t at = answer.find(line, absent ? 0 : from);
            if (absent) {
                EXPECT_EQ(at, std::string::npos) << "must not hold: " << line << "\n" << answer;
            } else {
                EXPECT_NE(at, std::string::npos) << "must hold, after what came before: " << line << "\n" << answer;
                if (at != std::string::npos) from = at + line.size();
            }
        }
        for (const auto& [name, tag] : c.keep) kept[name] = ValueOf(answer, tag);
    }
}

INSTANTIATE_TEST_SUITE_P(Messages, MessageCasesTest,
                         ::testing::Values("Customer", "Vendor", "Account", "OtherLists", "Items", "ListDel",
                                           "PeopleAndShortLists", "MoreItems",
                                           "Invoice", "SalesReceipt", "CreditMemo", "ReceivePayment", "TxnDel",
                                           "Bill", "SyncQueries", "FieldRules", "MessageSets", "DataExt", "SalesOrder"));

}  // namespace
}  // namespace tarn::test
