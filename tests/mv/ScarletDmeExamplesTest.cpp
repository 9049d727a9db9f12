// The guide's ScarletDME BASIC examples (docs/examples/scarletdme_*.bp), as
// a MultiValue shop runs them: compiled unchanged by ScarletDME's own BASIC
// command in an account of a real ScarletDME, and run against a gateway this
// test starts, over TCP and through the request folder. Requests are items
// of the directory file REQS, written as ScarletDME stores them (attributes
// ended by LF); each answer comes back into REQS as ITEM.ANS, which the
// examples write with WRITE, so its attributes end with LF too.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "ScarletDmeSystem.h"
#include "support/SampleGateway.h"

namespace tarn::test {
namespace {

const std::string kExamples = std::string(TARN_SOURCE_DIR) + "/docs/examples";

// The lines of an item as ScarletDME writes it: each attribute ended by LF.
std::string Item(const std::vector<std::string>& attributes) {
    std::string item;
    for (const std::string& attribute : attributes) item += attribute + "\n";
    return item;
}

// A qbXML request item: a name line, the declarations and `messages`.
std::string RequestItem(const std::string& name, const std::vector<std::string>& messages) {
    std::vector<std::string> lines{name, "<?xml version=\"1.0\"?>", "<?qbxml version=\"3.0\"?>", "<QBXML>",
                                   "<QBXMLMsgsRq onError=\"stopOnError\">"};
    lines.insert(lines.end(), messages.begin(), messages.end());
    lines.insert(lines.end(), {"</QBXMLMsgsRq>", "</QBXML>"});
    return Item(lines);
}

std::string CustomerQuery(int id, const std::string& fullName) {
    return "<CustomerQueryRq requestID=\"" + std::to_string(id) + "\"><FullName>" + fullName +
           "</FullName></CustomerQueryRq>";
}

size_t Count(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
    return count;
}

// One account with the two examples compiled, shared by every test.
class ScarletDmeExamplesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        system_ = new ScarletDmeSystem;
        if (const std::optional<std::string> reason = system_->Start()) {
            skipped_ = new std::string(*reason);
            return;
        }
        account_ = new ScratchFolder;
        const std::string folder = account_->Path().string();
        std::string failure;
        const auto step = [&](const ScarletDmeSystem::Result& result, const std::string& what) {
            if (failure.empty() && result.status != 0) failure = what + ": " + result.out;
        };
        step(system_->CreateAccount(folder), "CREATE.ACCOUNT");
        step(system_->Command(folder, "CREATE.FILE BP DIRECTORY"), "CREATE.FILE BP");
        step(system_->Command(folder, "CREATE.FILE REQS DIRECTORY"), "CREATE.FILE REQS");
        for (const auto& [example, program] : {std::pair{"scarletdme_socket.bp", "TARN.SOCKET"},
                                               std::pair{"scarletdme_folder.bp", "TARN.FOLDER"}}) {
            std::filesystem::copy_file(kExamples + "/" + example, folder + "/BP/" + program);
            const ScarletDmeSystem::Result compiled = system_->Command(folder, std::string("BASIC BP ") + program);
            step(compiled, std::string("BASIC BP ") + program);
            if (compiled.out.find("Compiled 1 program(s) with no errors") == std::string::npos ||
                compiled.out.find("WARNING") != std::string::npos)
                failure += std::string("BASIC BP ") + program + ": " + compiled.out;
        }
        compileFailure_ = new std::string(failure);
    }
    static void TearDownTestSuite() {
        delete account_;
        delete system_;
        delete skipped_;
        delete compileFailure_;
        account_ = nullptr, system_ = nullptr, skipped_ = nullptr, compileFailure_ = nullptr;
    }

    void SetUp() override {
        if (skipped_) GTEST_SKIP() << *skipped_;
        ASSERT_EQ(*compileFailure_, "");
    }

    // The gateway on the stand-in with the sample company, both transports
    // on, answering without a pause between requests.
    void StartGateway(const std::string& simulator = "") {
        ASSERT_EQ(sample.Start(simulator, "SocketInterval=0\r\n"), "");
        port = std::to_string(sample.port);
    }

    static std::string Account() { return account_->Path().string(); }
    static void PutItem(const std::string& name, const std::string& item) {
        ScratchFolder::WriteFile(Account() + "/REQS/" + name, item);
    }
    static std::string Answer(const std::string& name) {
        return ScratchFolder::ReadFile(Account() + "/REQS/" + name + ".ANS");
    }
    // RUN BP `program` with `words` after it, in the account.
    static ScarletDmeSystem::Result Run(const std::string& program, const std::string& words) {
        return system_->Command(Account(), "RUN BP " + program + " " + words);
    }
    ScarletDmeSystem::Result Socket(const std::string& items) {
        return Run("TARN.SOCKET", "127.0.0.1 " + port + (items.empty() ? "" : " REQS " + items));
    }
    ScarletDmeSystem::Result Folder(const std::string& items) {
        return Run("TARN.FOLDER", process + " " + response + (items.empty() ? "" : " REQS " + items));
    }

    static inline ScarletDmeSystem* system_ = nullptr;
    static inline ScratchFolder* account_ = nullptr;
    static inline std::string* skipped_ = nullptr;
    static inline std::string* compileFailure_ = nullptr;

    SampleGateway sample;
    const std::string &company = sample.company, &process = sample.process, &response = sample.response;
    std::string port;
};

TEST_F(ScarletDmeExamplesTest, EachExampleAsksForItsCustomerAndPrintsTheStatusLine) {
    StartGateway();
    const std::string status = "<CustomerQueryRs requestID=\"1\" statusCode=\"0\" statusSeverity=\"Info\" "
                               "statusMessage=\"Status OK\">";
    const ScarletDmeSystem::Result overSocket = Socket("");
    EXPECT_EQ(overSocket.status, 0);
    // PRINT ends its line with CR LF on a terminal or not.
    EXPECT_EQ(overSocket.out, status + "\r\n");
    // The folder's answer is laid out: line 4 is indented three levels.
    const ScarletDmeSystem::Result throughFolder = Folder("");
    EXPECT_EQ(throughFolder.status, 0);
    EXPECT_EQ(throughFolder.out, "         " + status + "\r\n");
    EXPECT_TRUE(std::filesystem::is_empty(process));
    EXPECT_TRUE(std::filesystem::is_empty(response));
}

TEST_F(ScarletDmeExamplesTest, AWindows1252NameGoesInOverTheSocketAndComesBackThroughTheFolder) {
    StartGateway();
    const std::string name = "Caf\xE9 M\xFCller \x80";  // é, ü and the euro sign of Windows-1252
    PutItem("W1252ADD", RequestItem("CUSTADD", {"<CustomerAddRq requestID=\"7\"><CustomerAdd><Name>" + name +
                                                    "</Name></CustomerAdd></CustomerAddRq>"}));
    PutItem("W1252QUERY", RequestItem("CUSTQUERY", {CustomerQuery(8, name)}));
    ASSERT_EQ(Socket("W1252ADD").out, "");
    const std::string added = Answer("W1252ADD");
    EXPECT_NE(added.find("\n<CustomerAddRs requestID=\"7\" statusCode=\"0\""), std::string::npos) << added;
    EXPECT_NE(added.find("\n<Name>" + name + "</Name>\n"), std::string::npos) << added;
    ASSERT_EQ(Folder("W1252QUERY").out, "");
    const std::string found = Answer("W1252QUERY");
    EXPECT_NE(found.find("<CustomerQueryRs requestID=\"8\" statusCode=\"0\""), std::string::npos) << found;
    EXPECT_NE(found.find("<FullName>" + name + "</FullName>\n"), std::string::npos) << found;
}

TEST_F(ScarletDmeExamplesTest, ARefusedItemWrittenWithLfLineEndsGetsTheParsersReport) {
    StartGateway();
    PutItem("BADADD", RequestItem("CUSTADD", {"<CustomerAddRq requestID=\"1\">",
                                             "<CustomerAdd><Nmae>Acme</Nmae></CustomerAdd>", "</CustomerAddRq>"}));
    ASSERT_EQ(Folder("BADADD").out, "");
    // As checked: the name line gone, the qbXML instruction taken out of
    // line 2; line 6 starts after 22 + 1 + 8 + 36 + 30 characters. The
    // report's CR LF line ends are attributes once ScarletDME has read it.
    EXPECT_EQ(Answer("BADADD"), Item({"ERROR 1024",
                                      "Reason: Element 'Nmae': This element is not expected. Expected is ( Name ).",
                                      "scrText: <CustomerAdd><Nmae>Acme</Nmae></CustomerAdd>", "LinePos: 19",
                                      "Line: 6", "FilePos: 116", "rAdd><Nmae>Acme</Nmae></CustomerAdd>",
                                      "Schema: the gateway's built-in qbXML schema (the QuickBooks stand-in's), as " +
                                          std::string(TARN_BINARY_DIR) + "/qbxmlops30.xsd is missing"}));
    // Over the socket the item's attributes arrive joined by field marks,
    // which become CR LF: the same line and column.
    ASSERT_EQ(Socket("BADADD").out, "");
    const std::string overSocket = Answer("BADADD");
    EXPECT_EQ(overSocket.rfind("ERROR: 1024\nReason: Element 'Nmae'", 0), 0u) << overSocket;
    EXPECT_NE(overSocket.find("\r\nLinePos: 19\r\nLine: 6\r\n"), std::string::npos) << overSocket;
}

TEST_F(ScarletDmeExamplesTest, AReplyOverThreeMegabytesComesBackOneAttributePerLine) {
    StartGateway();
    // Enough customers for a reply of more than 3 MB, added by one request.
    std::string adds;
    for (int n = 0; n < 5000; ++n) {
        const std::string name = "Customer " + std::to_string(100000 + n);
        adds += "<CustomerAddRq><CustomerAdd><Name>" + name + "</Name><CompanyName>" + name +
                " Supplies Incorporated</CompanyName><BillAddress><Addr1>" + std::to_string(n) +
                " Harbour Road</Addr1><City>Bayshore</City><State>CA</State><PostalCode>94107</PostalCode>"
                "</BillAddress><Phone>415-555-0100</Phone><Email>accounts@example.com</Email></CustomerAdd>"
                "</CustomerAddRq>\n";
    }
    PutItem("ADDMANY", RequestItem("ADDMANY", {adds}));
    ASSERT_EQ(Socket("ADDMANY").out, "");
    ASSERT_EQ(Count(Answer("ADDMANY"), "statusCode=\"0\""), 5000u);
    PutItem("ALL", RequestItem("ALL", {"<CustomerQueryRq requestID=\"2\"></CustomerQueryRq>"}));
    ASSERT_EQ(Socket("ALL").out, "");
    const std::string all = Answer("ALL");
    // Header, then every CR LF of the answer as one field mark, so one XML
    // element per line and no CR anywhere; the header counts the answer as
    // the gateway had it, its line ends as two characters.
    const size_t headerEnd = all.find('\n');
    ASSERT_NE(headerEnd, std::string::npos);
    const size_t header = std::stoul(all.substr(0, headerEnd));
    EXPECT_GT(header, 3u << 20);
    const std::string body = all.substr(headerEnd + 1);
    EXPECT_EQ(body.find('\r'), std::string::npos);
    EXPECT_EQ(header, body.size() - 1 + Count(body, "\n") - 1 + 2);
    static const std::regex element(R"(^\s*<.*>$)");
    size_t lines = 0;
    std::vector<std::string> notElements;
    for (size_t start = 0, end; (end = body.find('\n', start)) != std::string::npos; start = end + 1, ++lines)
        if (!std::regex_match(body.substr(start, end - start), element)) notElements.push_back(body.substr(start, end - start));
    // The answer's own last line end leaves an empty last attribute.
    EXPECT_EQ(notElements, std::vector<std::string>{""});
    EXPECT_TRUE(body.ends_with("</QBXML>\n\n"));
    EXPECT_EQ(Count(body, "<CustomerRet>\n"), 5000u + 5u);  // the sample company's own five too
    EXPECT_GT(lines, 5000u * 20u);
}

TEST_F(ScarletDmeExamplesTest, PipelinedRequestsAreAnsweredInTurnOnOneConnection) {
    StartGateway();
    const std::vector<std::string> names{"Abercrombie Hardware", "Baker Street Bakery", "Cole Home Builders"};
    // Built by appending: GCC 12 warns falsely on "Q" + std::to_string(n).
    const auto item = [](size_t i) { return std::string("Q").append(std::to_string(i + 1)); };
    for (size_t i = 0; i < names.size(); ++i)
        PutItem(item(i), RequestItem("Q", {CustomerQuery(static_cast<int>(i) + 11, names[i])}));
    PutItem("FILENAME", Item({"QBFILENAME: " + company + "  "}));
    ASSERT_EQ(Socket("Q1 FILENAME Q2 Q3").out, "");
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string answer = Answer(item(i));
        EXPECT_NE(answer.find("\n<CustomerQueryRs requestID=\"" + std::to_string(i + 11) + "\" statusCode=\"0\""),
                  std::string::npos)
            << answer;
        EXPECT_NE(answer.find("\n<FullName>" + names[i] + "</FullName>\n"), std::string::npos) << answer;
    }
    // The item's attribute ends its name, which loses the blanks before it.
    const std::string reply = "<QBXML><QBXMLMsgsRs><QBFileNameRs requestID=\"99\" statusCode=\"0\" "
                              "statusSeverity=\"Info\" statusMessage=\"Status OK\"><QBFileNameRet><QBFileName>" +
                              company + "</QBFileName></QBFileNameRet></QBFileNameRs></QBXMLMsgsRs></QBXML>";
    EXPECT_EQ(Answer("FILENAME"), std::to_string(reply.size() + 2) + "\n" + reply + "\n");
}

// A session start of six seconds: the notice goes out after five, before
// the answer (over the socket ERROR: 99, in the folder an ERROR 99 file).
TEST_F(ScarletDmeExamplesTest, BothExamplesWaitThroughTheLoadingNoticeForTheAnswer) {
    StartGateway("BeginSessionDelay=6\r\n");
    const ScarletDmeSystem::Result overSocket = Socket("");
    EXPECT_EQ(overSocket.status, 0);
    EXPECT_NE(overSocket.out.find("<CustomerQueryRs requestID=\"1\" statusCode=\"0\""), std::string::npos)
        << overSocket.out;
    // The session starts again, slowly, for the folder's request.
    PutItem("CLOSE", Item({"CLOSEQB:"}));
    ASSERT_EQ(Socket("CLOSE").out, "");
    const ScarletDmeSystem::Result throughFolder = Folder("");
    EXPECT_EQ(throughFolder.status, 0);
    EXPECT_NE(throughFolder.out.find("<CustomerQueryRs requestID=\"1\" statusCode=\"0\""), std::string::npos)
        << throughFolder.out;
}

}  // namespace
}  // namespace tarn::test
