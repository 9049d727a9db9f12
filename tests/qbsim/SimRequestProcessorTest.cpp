#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "platform/Timer.h"
#include "qbsim/SdkError.h"
#include "SimFixture.h"

namespace tarn::test {
namespace {

using Processor = SimRequestProcessor;

const std::string kHostQuery = Qbxml("<HostQueryRq requestID=\"99\" />", "continueOnError");

// Runs `call` and returns the number it failed with (0 when it did not fail),
// checking that the failure carries the SDK's text for that number.
uint32_t FailureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const ProcessorError& error) {
        EXPECT_EQ(error.Source, SdkError::Source);
        EXPECT_EQ(error.Description, SdkError::Text(error.Number));
        return error.Number;
    }
    return 0;
}

class SimRequestProcessorTest : public SimFixture {};

TEST_F(SimRequestProcessorTest, SdkBehaviourTable) {
    struct Case {
        const char* situation;
        std::function<void(SimRequestProcessorTest&, Processor&)> act;
        uint32_t expected;
    };
    const Case cases[] = {
        {"OpenConnection while a connection is open",
         [](auto&, Processor& p) {
             p.OpenConnection("tarn", "Tarn");
             p.OpenConnection("tarn", "Tarn");
         },
         0x80040412},
        {"OpenConnection without an application name", [](auto&, Processor& p) { p.OpenConnection("tarn", ""); },
         0x80040415},
        {"BeginSession before OpenConnection", [](auto& t, Processor& p) { p.BeginSession(t.companyPath, 2); },
         0x8004040F},
        {"BeginSession while a session is begun",
         [](auto& t, Processor& p) {
             t.OpenSession(p);
             p.BeginSession(t.companyPath, 2);
         },
         0x80040411},
        {"BeginSession with an empty name while no company file is open",
         [](auto&, Processor& p) {
             p.OpenConnection("tarn", "Tarn");
             p.BeginSession("", 2);
         },
         0x80040416},
        {"BeginSession on another file than the one open",
         [](auto& t, Processor& p) {
             t.CreateCompanyFile(t.folder / "Other.QBW");
             p.StartQuickBooks(t.companyPath);
             p.OpenConnection("tarn", "Tarn");
             p.BeginSession(t.folder / "Other.QBW", 2);
         },
         0x8004040A},
        {"BeginSession on a missing file", [](auto& t, Processor& p) { t.OpenSession(p, t.folder / "Missing.QBW"); },
         0x80040403},
        {"BeginSession on a folder",
         [](auto& t, Processor& p) {
             std::filesystem::create_directory(t.folder / "Folder.QBW");
             t.OpenSession(p, t.folder / "Folder.QBW");
         },
         0x80040403},
        {"BeginSession on a named pipe",
         [](auto& t, Processor& p) {
             const std::string path = t.folder / "Pipe.QBW";
             mkfifo(path.c_str(), 0600);
             t.OpenSession(p, path);
         },
         0x80040403},
        {"BeginSession on a text file",
         [](auto& t, Processor& p) { t.OpenSession(p, t.folder.Write("Notes.QBW", "just some notes\n")); },
         0x80040406},
        {"BeginSession on an empty file",
         [](auto& t, Processor& p) { t.OpenSession(p, t.folder.Write("Empty.QBW", "")); }, 0x80040406},
        {"BeginSession on a SQLite database that is not ours",
         [](auto& t, Processor& p) {
             const std::string path = t.folder / "Foreign.db";
             sqlite3* db = nullptr;
             sqlite3_open(path.c_str(), &db);
             sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES(1);", nullptr, nullptr, nullptr);
             sqlite3_close(db);
             t.OpenSession(p, path);
         },
         0x80040406},
        {"BeginSession on a company file of a newer format",
         [](auto& t, Processor& p) {
             std::string bytes = t.folder.Read("Company.QBW");
             bytes[63] = static_cast<char>(CompanyFile::FormatVersion + 1);
             t.OpenSession(p, t.folder.Write("Newer.QBW", bytes));
         },
         0x80040406},
        {"BeginSession on a file another gateway holds",
         [](auto& t, Processor& p) {
             Processor holder(t.loop, t.settingsPath);
             t.OpenSession(holder);
             t.OpenSession(p);
         },
         0x8004041B},
        {"ProcessRequest with no session", [](auto&, Processor& p) { p.ProcessRequest("", kHostQuery); }, 0x8004040C},
        {"GetCurrentCompanyFileName with no session",
         [](auto&, Processor& p) {
             p.OpenConnection("tarn", "Tarn");
             p.GetCurrentCompanyFileName("");
         },
         0x8004040C},
        {"EndSession with no session", [](auto&, Processor& p) { p.EndSession("{ticket}"); }, 0x8004040C},
        {"a ticket that is not the session's",
         [](auto& t, Processor& p) {
             t.OpenSession(p);
             p.ProcessRequest("{not-the-ticket}", kHostQuery);
         },
         0x8004040D},
        {"an old ticket after a new session",
         [](auto& t, Processor& p) {
             const std::string old = t.OpenSession(p);
             p.EndSession(old);
             p.BeginSession(t.companyPath, 2);
             p.GetCurrentCompanyFileName(old);
         },
         0x8004040D},
        {"CloseConnection with no connection", [](auto&, Processor& p) { p.CloseConnection(); }, 0x8004040F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        auto processor = MakeProcessor();
        EXPECT_EQ(FailureOf([&] { c.act(*this, *processor); }), c.expected);
    }
}

TEST_F(SimRequestProcessorTest, ProcessRequestRefusals) {
    struct Case {
        const char* situation;
        std::string request;
        uint32_t expected;
    };
    const std::string customer = "<CustomerAdd><Name>A</Name></CustomerAdd>";
    const Case cases[] = {
        {"not well-formed", "<?qbxml version=\"3.0\"?><QBXML><QBXMLMsgsRq onError=\"stopOnError\">", 0x80040400},
        {"empty text", "", 0x80040400},
        {"no qbxml instruction",
         "<?xml version=\"1.0\"?><QBXML><QBXMLMsgsRq onError=\"stopOnError\"><HostQueryRq/></QBXMLMsgsRq></QBXML>",
         0x80040400},
        {"element out of order",
         Qbxml("<CustomerAddRq><CustomerAdd><IsActive>true</IsActive><Name>A</Name></CustomerAdd></CustomerAddRq>"),
         0x80040400},
        {"element qbXML does not allow there",
         Qbxml("<CustomerAddRq><CustomerAdd><Name>A</Name><Colour>red</Colour></CustomerAdd></CustomerAddRq>"),
         0x80040400},
        {"message QuickBooks does not know",
         Qbxml("<EmployeeFireRq><EmployeeFire><Name>A</Name></EmployeeFire></EmployeeFireRq>"), 0x80040400},
        {"element of a later version (BarCode: 12.0)",
         Qbxml("<ItemServiceAddRq><ItemServiceAdd><Name>A</Name><BarCode><BarCodeValue>1</BarCodeValue></BarCode>"
               "<SalesOrPurchase><Price>1.00</Price></SalesOrPurchase></ItemServiceAdd></ItemServiceAddRq>",
               "stopOnError", "11.0"),
         0x80040400},
        {"value of the wrong type",
         Qbxml("<CustomerAddRq><CustomerAdd><Name>A</Name><IsActive>yes</IsActive></CustomerAdd></CustomerAddRq>"),
         0x80040400},
        {"missing onError", "<?qbxml version=\"3.0\"?><QBXML><QBXMLMsgsRq><HostQueryRq/></QBXMLMsgsRq></QBXML>",
         0x80040400},
        {"unknown qbXML version", Qbxml("<HostQueryRq/>", "stopOnError", "99.0"), 0x80040423},
        {"rollbackOnError", Qbxml("<CustomerAddRq>" + customer + "</CustomerAddRq>", "rollbackOnError"), 0x80040413},
    };
    auto processor = MakeProcessor();
    const std::string ticket = OpenSession(*processor);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        EXPECT_EQ(FailureOf([&] { processor->ProcessRequest(ticket, c.request); }), c.expected);
    }
    // Nothing of the refused requests was written.
    const std::string all = processor->ProcessRequest(ticket, Qbxml("<CustomerQueryRq><ActiveStatus>All</ActiveStatus></CustomerQueryRq>"));
    EXPECT_EQ(AttributeOf(all, "CustomerQueryRs", "statusCode"), "1");
}

TEST_F(SimRequestProcessorTest, VersionMustBeOneTheProductSupports) {
    WriteSettings("SupportedQBXMLVersions=1.0, 2.0\r\n");
    auto processor = MakeProcessor();
    const std::string ticket = OpenSession(*processor);
    EXPECT_EQ(FailureOf([&] { processor->ProcessRequest(ticket, Qbxml("<HostQueryRq/>", "stopOnError", "3.0")); }),
              0x80040423u);
    const std::string host = processor->ProcessRequest(ticket, Qbxml("<HostQueryRq/>", "stopOnError", "2.0"));
    EXPECT_EQ(Count(host, "<SupportedQBXMLVersion>"), 2u);
    // IsAutomaticLogin and QBFileMode came with 3.0 (Intuit's On-Screen Reference, HostRet).
    EXPECT_NE(host.find("<SupportedQBXMLVersion>2.0</SupportedQBXMLVersion>\r\n</HostRet>"), std::string::npos) << host;
}

TEST_F(SimRequestProcessorTest, RefusedFilesAreNeitherCreatedNorChanged) {
    const std::string text = folder.Write("Notes.QBW", "not a company file");
    struct stat before {};
    stat(text.c_str(), &before);
    auto processor = MakeProcessor();
    processor->OpenConnection("tarn", "Tarn");
    EXPECT_EQ(FailureOf([&] { processor->BeginSession(text, 2); }), 0x80040406u);
    EXPECT_EQ(FailureOf([&] { processor->BeginSession(folder / "New.QBW", 2); }), 0x80040403u);
    struct stat after {};
    stat(text.c_str(), &after);
    EXPECT_EQ(folder.Read("Notes.QBW"), "not a company file");
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
    EXPECT_FALSE(folder.Exists("New.QBW"));
    EXPECT_FALSE(folder.Exists("Notes.QBW-journal"));
    EXPECT_FALSE(folder.Exists("Notes.QBW-wal"));
}

TEST_F(SimRequestProcessorTest, AFileHeldByAnotherProgramIsLockedNotForeign) {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(companyPath.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE; SELECT * FROM meta;", nullptr, nullptr, nullptr), SQLITE_OK);
    auto processor = MakeProcessor();
    processor->OpenConnection("tarn", "Tarn");
    EXPECT_EQ(FailureOf([&] { processor->BeginSession(companyPath, 2); }), 0x8004041Bu);
    sqlite3_exec(other, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_NO_THROW(processor->BeginSession(companyPath, 2));
}

TEST_F(SimRequestProcessorTest, AFileCutShortUnderASessionIsReportedWithTheDatabasesAccount) {
    auto processor = MakeProcessor();
    const std::string ticket = OpenSession(*processor);
    ASSERT_EQ(truncate(companyPath.c_str(), 4096), 0);
    try {
        processor->ProcessRequest(ticket, Qbxml(CustomerAdd("Acme")));
        FAIL() << "a request on a cut-short file was answered";
    } catch (const ProcessorError& error) {
        EXPECT_EQ(error.Number, 0x80040402u);
        EXPECT_EQ(error.Description.rfind("The company file could not be read or written: ", 0), 0u)
            << error.Description;
        EXPECT_GT(error.Description.size(), 48u);
    }
}

TEST_F(SimRequestProcessorTest, SessionReportsTheFullPathOfItsFile) {
    auto processor = MakeProcessor();
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
    processor->OpenConnection("tarn", "Tarn");
    const std::string ticket = processor->BeginSession("Company.QBW", 0);
    std::filesystem::current_path(previous);
    EXPECT_EQ(processor->GetCurrentCompanyFileName(ticket), companyPath);
    EXPECT_NE(processor->ProcessRequest(ticket, kHostQuery).find("<QBFileMode>SingleUser</QBFileMode>"),
              std::string::npos);
}

TEST_F(SimRequestProcessorTest, FileOpenedBySessionClosesWithTheConnection) {
    auto first = MakeProcessor();
    first->EndSession(OpenSession(*first));
    EXPECT_EQ(first->OpenCompanyFile(), companyPath);
    first->EndSession(first->BeginSession("", 2));  // still the file QuickBooks has open
    EXPECT_EQ(FailureOf([&] { MakeProcessor()->StartQuickBooks(companyPath); }), 0x8004041Bu);
    first->CloseConnection();
    EXPECT_EQ(first->OpenCompanyFile(), "");
    EXPECT_FALSE(first->HasSession());
    auto second = MakeProcessor();  // the file is free again
    EXPECT_NO_THROW(OpenSession(*second));
}

TEST_F(SimRequestProcessorTest, StartQuickBooksKeepsTheFileOpenAcrossConnections) {
    auto processor = MakeProcessor();
    processor->StartQuickBooks(companyPath);
    for (int round = 0; round < 2; ++round) {
        processor->OpenConnection("tarn", "Tarn");
        const std::string ticket = processor->BeginSession("", 2);
        EXPECT_EQ(processor->GetCurrentCompanyFileName(ticket), companyPath);
        processor->EndSession(ticket);
        processor->CloseConnection();
        EXPECT_EQ(processor->OpenCompanyFile(), companyPath);
    }
    EXPECT_EQ(FailureOf([&] { MakeProcessor()->StartQuickBooks(companyPath); }), 0x8004041Bu);
}

TEST_F(SimRequestProcessorTest, SettingsNameTheFileOpenAtStart) {
    WriteSettings("CompanyFile=" + companyPath + "\r\n");
    auto processor = MakeProcessor();
    processor->OpenConnection("tarn", "Tarn");
    EXPECT_EQ(processor->GetCurrentCompanyFileName(processor->BeginSession("", 2)), companyPath);
}

TEST_F(SimRequestProcessorTest, SettingsAreReadWhenAConnectionOpens) {
    auto processor = MakeProcessor();
    std::string ticket = OpenSession(*processor);
    EXPECT_EQ(ValueOf(processor->ProcessRequest(ticket, kHostQuery), "ProductName"), "QuickBooks Enterprise Solutions 23.0");
    WriteSettings("ProductName=QuickBooks Premier Edition 2009\r\nMajorVersion=19\r\nCountry=CA\r\n");
    EXPECT_EQ(ValueOf(processor->ProcessRequest(ticket, kHostQuery), "ProductName"), "QuickBooks Enterprise Solutions 23.0");
    processor->CloseConnection();
    ticket = OpenSession(*processor);
    const std::string answer = processor->ProcessRequest(ticket, kHostQuery);
    EXPECT_EQ(ValueOf(answer, "ProductName"), "QuickBooks Premier Edition 2009");
    EXPECT_EQ(ValueOf(answer, "MajorVersion"), "19");
    EXPECT_EQ(ValueOf(answer, "Country"), "CA");
}

TEST_F(SimRequestProcessorTest, BeginSessionDelayKeepsTheLoopRunning) {
    WriteSettings("BeginSessionDelay=7\r\n");
    auto processor = MakeProcessor();
    processor->OpenConnection("tarn", "Tarn");
    int watchdogTicks = 0;
    Timer watchdog(loop, 5000, true, [&] {
        ++watchdogTicks;
        EXPECT_GT(loop.Depth(), 0);
    });
    const MonoTime start = clock.Monotonic();
    const std::string ticket = processor->BeginSession(companyPath, 2);
    EXPECT_FALSE(ticket.empty());
    EXPECT_EQ(clock.Monotonic() - start, std::chrono::seconds(7));
    EXPECT_EQ(watchdogTicks, 1);
}

TEST_F(SimRequestProcessorTest, ConnectionClosedDuringTheSessionStartIsReported) {
    WriteSettings("BeginSessionDelay=3\r\n");
    auto processor = MakeProcessor();
    processor->OpenConnection("tarn", "Tarn");
    Timer closer(loop, 1000, true, [&] {
        closer.SetEnabled(false);
        processor->CloseConnection();
    });
    EXPECT_EQ(FailureOf([&] { processor->BeginSession(companyPath, 2); }), 0x8004040Fu);
    EXPECT_EQ(processor->OpenCompanyFile(), "");
}

TEST_F(SimRequestProcessorTest, RequestDelayTakesItsMilliseconds) {
    WriteSettings("RequestDelay=250\r\n");
    auto processor = MakeProcessor();
    const std::string ticket = OpenSession(*processor);
    const MonoTime start = clock.Monotonic();
    processor->ProcessRequest(ticket, kHostQuery);
    EXPECT_EQ(clock.Monotonic() - start, std::chrono::milliseconds(250));
}

TEST_F(SimRequestProcessorTest, AnyOperationFailsOnceOrAlwaysAsConfigured) {
    using Call = std::function<void(SimRequestProcessorTest&, Processor&, std::string& ticket)>;
    struct Operation {
        const char* name;
        Call arrange;  // brings the processor to where the operation can succeed
        Call call;
    };
    const Call nothing = [](auto&, Processor&, std::string&) {};
    const Call connect = [](auto&, Processor& p, std::string&) { p.OpenConnection("tarn", "Tarn"); };
    const Call session = [](auto& t, Processor& p, std::string& ticket) { ticket = t.OpenSession(p); };
    const Operation operations[] = {
        {"OpenConnection", nothing, connect},
        {"BeginSession", connect, [](auto& t, Processor& p, std::string& ticket) { ticket = p.BeginSession(t.companyPath, 2); }},
        {"ProcessRequest", session, [](auto&, Processor& p, std::string& ticket) { p.ProcessRequest(ticket, kHostQuery); }},
        {"GetCurrentCompanyFileName", session,
         [](auto&, Processor& p, std::string& ticket) { p.GetCurrentCompanyFileName(ticket); }},
        {"EndSession", session, [](auto&, Processor& p, std::string& ticket) { p.EndSession(ticket); }},
        {"CloseConnection", connect, [](auto&, Processor& p, std::string&) { p.CloseConnection(); }},
    };
    for (const char* mode : {"Once", "Always"}) {
        for (const Operation& operation : operations) {
            SCOPED_TRACE(std::string(operation.name) + " " + mode);
            WriteSettings(std::string("FailOperation=") + operation.name + "\r\nFailNumber=0x8004041A\r\nFailMode=" +
                          mode + "\r\n");
            auto processor = MakeProcessor();
            std::string ticket;
            if (std::string(operation.name) == "OpenConnection") {
                EXPECT_EQ(FailureOf([&] { operation.call(*this, *processor, ticket); }), 0x8004041Au);
                EXPECT_EQ(FailureOf([&] { operation.call(*this, *processor, ticket); }),
                          std::string(mode) == "Once" ? 0u : 0x8004041Au);
                continue;
            }
            operation.arrange(*this, *processor, ticket);
            EXPECT_EQ(FailureOf([&] { operation.call(*this, *processor, ticket); }), 0x8004041Au);
            EXPECT_EQ(FailureOf([&] { operation.call(*this, *processor, ticket); }),
                      std::string(mode) == "Once" ? 0u : 0x8004041Au);
        }
    }
}

TEST_F(SimRequestProcessorTest, DataPersistsAcrossCloseAndReopen) {
    std::string listId;
    {
        auto processor = MakeProcessor();
        const std::string ticket = OpenSession(*processor);
        listId = ValueOf(processor->ProcessRequest(ticket, Qbxml(CustomerAdd("Kept Customer"))), "ListID");
        processor->EndSession(ticket);
        processor->CloseConnection();
    }
    auto processor = MakeProcessor();
    const std::string ticket = OpenSession(*processor);
    const std::string answer = processor->ProcessRequest(
        ticket, Qbxml("<CustomerQueryRq><FullName>kept customer</FullName></CustomerQueryRq>"));
    EXPECT_EQ(ValueOf(answer, "ListID"), listId);
    EXPECT_EQ(ValueOf(answer, "Name"), "Kept Customer");
    // The counters persist too: the next element gets the next number.
    const std::string next = ValueOf(processor->ProcessRequest(ticket, Qbxml(CustomerAdd("Second"))), "ListID");
    EXPECT_EQ(next.substr(0, 8), "80000002");
}

TEST_F(SimRequestProcessorTest, NamesAreLookedUpThroughAnIndex) {
    auto file = CompanyFile::Open(companyPath);
    for (const char* table : {"customers", "items"}) {
        SCOPED_TRACE(table);
        SqliteStatement& plan =
            file->Statement(std::string("EXPLAIN QUERY PLAN SELECT * FROM ") + table + " WHERE name_key=?1");
        plan.Bind(1, "acme ltd");
        ASSERT_TRUE(plan.Step());
        EXPECT_NE(plan.Text(3).find("USING INDEX"), std::string::npos) << plan.Text(3);
    }
}

}  // namespace
}  // namespace tarn::test

namespace tarn::test {
namespace {

// What became of a request before an abrupt stop, as the gateway asks at its
// next start: the message set's kept answer tells (the sets themselves are
// tried in cases/MessageSets.txt).
TEST_F(SimRequestProcessorTest, OutcomeOfARequestIsToldByItsMessageSet) {
    using Known = MessageSetOutcome::Known;
    auto processor = MakeProcessor();
    const std::string ticket = OpenSession(*processor);
    const auto withSet = [](const std::string& set, const std::string& name) {
        std::string request = Qbxml(CustomerAdd(name));
        const std::string rq = "<QBXMLMsgsRq ";
        request.insert(request.find(rq) + rq.size(), "newMessageSetID=\"" + set + "\" ");
        return request;
    };
    const std::string done = withSet("set-done", "Done Ltd");
    const std::string answer = processor->ProcessRequest(ticket, done);

    const MessageSetOutcome ran = processor->OutcomeOf(ticket, done);
    EXPECT_EQ(ran.State, Known::Done);
    EXPECT_EQ(ran.Answer, answer) << "the answer it gave";
    EXPECT_EQ(processor->OutcomeOf(ticket, withSet("set-new", "New Ltd")).State, Known::NotDone);
    EXPECT_EQ(processor->OutcomeOf(ticket, Qbxml(CustomerAdd("Plain Ltd"))).State, Known::Unknown);
    EXPECT_EQ(processor->OutcomeOf(ticket, "<QBXML><half").State, Known::NotDone) << "refused: nothing was done";
    EXPECT_EQ(processor->CheckMessageSet(ticket, "set-done", "3.0").Answer, answer) << "asked by its ID";
    EXPECT_EQ(processor->CheckMessageSet(ticket, "set-new", "3.0").State, Known::NotDone);
    // Asking runs nothing: the customer of the set not yet run is not there.
    const std::string query = processor->ProcessRequest(
        ticket, Qbxml("<CustomerQueryRq requestID=\"2\"><FullName>New Ltd</FullName></CustomerQueryRq>"));
    EXPECT_EQ(AttributeOf(query, "CustomerQueryRs", "statusCode"), "500");
    EXPECT_EQ(FailureOf([&] { processor->OutcomeOf("{no-such-ticket}", done); }), SdkError::BadTicket);
}

}  // namespace
}  // namespace tarn::test
