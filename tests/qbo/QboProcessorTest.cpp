// The QuickBooks Online back end over a scripted transport: what goes to
// QuickBooks Online for each qbXML request, and the qbXML that comes back
// from its published answers (tests/qbo/fixtures, see SOURCES.md there).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "platform/EventLoop.h"
#include "qbo/QboLink.h"
#include "qbo/QboProcessor.h"
#include "qbo/QboTokenFile.h"
#include "qbo/ScriptedHttp.h"
#include "support/ScratchFolder.h"

namespace tarn {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kSecret = "s3cret-of-the-app";
constexpr const char* kRefresh = "AB11570127472xkApQcsuqTXgmXTmslIuWq7qhxlcMWHfC";
constexpr const char* kAccess = "eyJlbmMiOiJBMTI4Q0JDLUhTMjU2IiwiYWxnIjoiZGlyIn0..first";

std::string Message(const std::string& body, const std::string& onError = "stopOnError") {
    return "<?xml version=\"1.0\"?>\r\n<?qbxml version=\"13.0\"?>\r\n<QBXML>\r\n<QBXMLMsgsRq onError=\"" + onError +
           "\">\r\n" + body + "\r\n</QBXMLMsgsRq>\r\n</QBXML>\r\n";
}

std::string QueryRows(const std::string& entity, const std::vector<nlohmann::json>& rows, long start = 1) {
    nlohmann::json response = {{"startPosition", start}, {"maxResults", rows.size()}};
    if (!rows.empty()) response[entity] = rows;
    return nlohmann::json{{"QueryResponse", response}, {"time", "2015-07-24T10:35:08.000-07:00"}}.dump();
}

// The customer fixture as the only row of a query answer.
std::string CustomerRows() {
    return QueryRows("Customer", {nlohmann::json::parse(Fixture("customer.json"))["Customer"]});
}

std::string Fault(const std::string& code, const std::string& message, const std::string& detail) {
    return nlohmann::json{{"Fault", {{"Error", {{{"Message", message}, {"Detail", detail}, {"code", code}}}},
                                     {"type", "ValidationFault"}}}}
        .dump();
}

class QboProcessorTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings_.ApiURL = "http://127.0.0.1:1";
        settings_.TokenURL = "http://127.0.0.1:1/oauth2/v1/tokens/bearer";
        settings_.ClientID = "app-id";
        settings_.ClientSecretFile = scratch_.Write("secret", std::string(kSecret) + "\n");
        settings_.TokenFile = scratch_ / "qbo-token.json";
        settings_.ResponseSeconds = 60;
        QboTokenFile(settings_.TokenFile).Save({"123", kRefresh});
        http_->Answer = [this](const HttpRequest& request) { return Route(request); };
    }

    // Token endpoint answers; everything else goes to `Api`.
    HttpResponse Route(const HttpRequest& request) {
        if (request.Url.find("/tokens/bearer") != std::string::npos) return Ok(Fixture("token.json"));
        return Api ? Api(request) : HttpResponse{404, "{}", {}, {}};
    }

    QboProcessor& Processor() {
        if (!processor_) {
            processor_ = std::make_unique<QboProcessor>(loop_, std::move(owned_), settings_,
                                                        [this](const std::string& line) { status_.push_back(line); },
                                                        [this](const std::string& state) { linkState_ = state; });
            processor_->SetRequestIds([this] { return "rid-" + std::to_string(++ids_); });
        }
        return *processor_;
    }

    std::string Send(const std::string& body, const std::string& onError = "stopOnError") {
        QboProcessor& processor = Processor();
        if (ticket_.empty()) {
            processor.OpenConnection("tarn", "Tarn");
            ticket_ = processor.BeginSession("", 2);
        }
        return processor.ProcessRequest(ticket_, Message(body, onError));
    }

    // The body of the last call, a create of `resource`.
    nlohmann::json CreatedBody(const std::string& resource) const {
        const HttpRequest sent = ApiRequests().back();
        EXPECT_THAT(sent.Url, HasSubstr("/" + resource + "?requestid="));
        return nlohmann::json::parse(sent.Body);
    }

    // The answer to `body`, which QuickBooks Online must not be asked about.
    std::string SendUnsent(const std::string& body) {
        const size_t before = ApiRequests().size();
        std::string answer = Send(body);
        EXPECT_EQ(ApiRequests().size(), before) << "nothing is sent for " << body;
        return answer;
    }

    // The failure `body` ends in (a session is begun first); nothing when
    // it was answered.
    std::optional<ProcessorError> FailureOf(const std::string& body) {
        QboProcessor& processor = Processor();
        if (ticket_.empty()) {
            processor.OpenConnection("tarn", "Tarn");
            ticket_ = processor.BeginSession("", 2);
        }
        try {
            processor.ProcessRequest(ticket_, body);
        } catch (const ProcessorError& error) {
            return error;
        }
        return std::nullopt;
    }

    std::vector<HttpRequest> ApiRequests() const {
        std::vector<HttpRequest> found;
        for (const HttpRequest& request : http_->Sent)
            if (request.Url.find("/v3/company/") != std::string::npos) found.push_back(request);
        return found;
    }

    ManualClock clock_;
    EventLoop loop_{clock_};
    test::ScratchFolder scratch_;
    QboSettings settings_;
    std::unique_ptr<ScriptedHttp> owned_ = std::make_unique<ScriptedHttp>();
    ScriptedHttp* http_ = owned_.get();
    std::unique_ptr<QboProcessor> processor_;
    std::string ticket_;
    std::vector<std::string> status_;
    std::string linkState_;
    int ids_ = 0;
    ScriptedHttp::Rule Api;
};

TEST_F(QboProcessorTest, CustomerAddCreatesWithItsRequestIdAndAnswersTheCustomerRet) {
    Api = [](const HttpRequest&) { return Ok(Fixture("customer.json")); };
    const std::string answer = Send(
        "<CustomerAddRq requestID=\"7\"><CustomerAdd><Name>ABC Corporation</Name><CompanyName>ABC Corporation"
        "</CompanyName><FirstName>John</FirstName><LastName>Doe</LastName><BillAddress><Addr1>123 Main Street</Addr1>"
        "<City>San Francisco</City><State>CA</State><PostalCode>94105</PostalCode></BillAddress>"
        "<Phone>(555) 555-1234</Phone><Email>john@abccorp.com</Email></CustomerAdd></CustomerAddRq>");

    const std::vector<HttpRequest> sent = ApiRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Method, "POST");
    EXPECT_EQ(sent[0].Url, "http://127.0.0.1:1/v3/company/123/customer?requestid=rid-1&minorversion=75");
    EXPECT_THAT(sent[0].Headers, ::testing::Contains(std::string("Authorization: Bearer ") + kAccess));
    const nlohmann::json body = nlohmann::json::parse(sent[0].Body);
    EXPECT_EQ(body["DisplayName"], "ABC Corporation");
    EXPECT_EQ(body["GivenName"], "John");
    EXPECT_EQ(body["FamilyName"], "Doe");
    EXPECT_EQ(body["BillAddr"]["Line1"], "123 Main Street");
    EXPECT_EQ(body["BillAddr"]["CountrySubDivisionCode"], "CA");
    EXPECT_EQ(body["PrimaryPhone"]["FreeFormNumber"], "(555) 555-1234");
    EXPECT_EQ(body["PrimaryEmailAddr"]["Address"], "john@abccorp.com");

    EXPECT_THAT(answer, HasSubstr("<CustomerAddRs requestID=\"7\" statusCode=\"0\" statusSeverity=\"Info\" "
                                  "statusMessage=\"Status OK\">\r\n<CustomerRet>\r\n<ListID>58</ListID>\r\n"
                                  "<TimeCreated>2024-01-15T10:00:00-08:00</TimeCreated>\r\n"
                                  "<TimeModified>2024-01-15T10:00:00-08:00</TimeModified>\r\n"
                                  "<EditSequence>0</EditSequence>\r\n<Name>ABC Corporation</Name>\r\n"
                                  "<FullName>ABC Corporation</FullName>\r\n<IsActive>true</IsActive>\r\n"
                                  "<Sublevel>0</Sublevel>\r\n<CompanyName>ABC Corporation</CompanyName>\r\n"));
    EXPECT_THAT(answer, HasSubstr("<BillAddress>\r\n<Addr1>123 Main Street</Addr1>\r\n<City>San Francisco</City>\r\n"
                                  "<State>CA</State>\r\n<PostalCode>94105</PostalCode>\r\n</BillAddress>\r\n"));
    EXPECT_THAT(answer, HasSubstr("<Balance>1500.00</Balance>\r\n<TotalBalance>1500.00</TotalBalance>\r\n"));
    EXPECT_TRUE(answer.starts_with("<?xml version=\"1.0\" ?>\r\n<QBXML>\r\n<QBXMLMsgsRs>\r\n"));
}

TEST_F(QboProcessorTest, ALostAnswerIsAskedAgainWithTheSameRequestIdOnly) {
    int calls = 0;
    Api = [&](const HttpRequest&) {
        // The first answer is lost on the way; QuickBooks Online replays it
        // for the same requestid.
        return ++calls == 1 ? HttpResponse{0, {}, {}, "Connection reset by peer"} : Ok(Fixture("customer.json"));
    };
    const std::string answer = Send("<CustomerAddRq><CustomerAdd><Name>ABC Corporation</Name></CustomerAdd></CustomerAddRq>");
    const std::vector<HttpRequest> sent = ApiRequests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].Url, sent[1].Url);
    EXPECT_THAT(sent[1].Url, HasSubstr("requestid=rid-1"));
    EXPECT_EQ(ids_, 1);
    EXPECT_THAT(answer, HasSubstr("<ListID>58</ListID>"));
}

TEST_F(QboProcessorTest, ThrottlingIsWaitedOutAsRetryAfterSays) {
    int calls = 0;
    Api = [&](const HttpRequest&) {
        return ++calls == 1 ? HttpResponse{429, "{}", "7", {}} : Ok(Fixture("customer.json"));
    };
    Processor().OpenConnection("tarn", "Tarn");
    ticket_ = Processor().BeginSession("", 2);
    const MonoTime before = clock_.Monotonic();
    const std::string answer = Processor().ProcessRequest(
        ticket_, Message("<CustomerAddRq><CustomerAdd><Name>ABC Corporation</Name></CustomerAdd></CustomerAddRq>"));
    EXPECT_GE(clock_.Monotonic() - before, std::chrono::seconds(7));
    EXPECT_EQ(ApiRequests().size(), 2u);
    EXPECT_THAT(answer, HasSubstr("statusCode=\"0\""));
}

TEST_F(QboProcessorTest, AWriteWithoutAnAnswerWithinResponseSecondsIsALostRequestNotSentBlindly) {
    settings_.ResponseSeconds = 20;
    Api = [](const HttpRequest&) { return HttpResponse{503, "", {}, {}}; };
    const auto error = FailureOf(Message("<CustomerAddRq><CustomerAdd><Name>A</Name></CustomerAdd></CustomerAddRq>"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Number, QboLink::RequestLost);
    EXPECT_THAT(error->Description, HasSubstr("check in QuickBooks Online whether it was done"));
    for (const HttpRequest& request : ApiRequests()) EXPECT_THAT(request.Url, HasSubstr("requestid=rid-1"));
    EXPECT_GT(ApiRequests().size(), 1u);
}

TEST_F(QboProcessorTest, AWriteThatNeverReachedQuickBooksOnlineIsNotReachableNotLost) {
    settings_.ResponseSeconds = 10;
    Api = [](const HttpRequest&) {
        HttpResponse refused;
        refused.TransportError = "Could not connect to server";
        refused.MayHaveArrived = false;
        return refused;
    };
    const auto error = FailureOf(Message("<CustomerAddRq><CustomerAdd><Name>A</Name></CustomerAdd></CustomerAddRq>"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Number, QboLink::NotReachable);
    EXPECT_THAT(error->Description, HasSubstr("did not answer: Could not connect to server"));
}

TEST_F(QboProcessorTest, AWriteWhoseFirstAnswerWasLostIsALostRequestWhenTheLinkBreaks) {
    int calls = 0;
    Api = [&](const HttpRequest&) {
        return ++calls == 1 ? HttpResponse{0, {}, {}, "Connection reset by peer"} : HttpResponse{401, "{}", {}, {}};
    };
    Processor().OpenConnection("tarn", "Tarn");
    ticket_ = Processor().BeginSession("", 2);
    // The refresh after the 401 finds the authorization revoked.
    http_->Answer = [this](const HttpRequest& request) {
        if (request.Url.find("/tokens/bearer") != std::string::npos)
            return HttpResponse{400, "{\"error\":\"invalid_grant\"}", {}, {}};
        return Api(request);
    };
    const auto lost = FailureOf(Message("<CustomerAddRq><CustomerAdd><Name>A</Name></CustomerAdd></CustomerAddRq>"));
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->Number, QboLink::RequestLost);
    EXPECT_THAT(lost->Description, HasSubstr("-qbo-connect again"));
}

TEST_F(QboProcessorTest, AWriteOnlyRefusedUnrunIsNotReachableNotLost) {
    settings_.ResponseSeconds = 5;
    Api = [](const HttpRequest&) { return HttpResponse{429, "{}", "1", {}}; };
    const auto error = FailureOf(Message("<CustomerAddRq><CustomerAdd><Name>A</Name></CustomerAdd></CustomerAddRq>"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Number, QboLink::NotReachable);
    EXPECT_THAT(error->Description, HasSubstr("throttled"));
}

TEST_F(QboProcessorTest, A401RefreshesTheAccessTokenOnceAndSucceeds) {
    int calls = 0;
    Api = [&](const HttpRequest&) { return ++calls == 1 ? HttpResponse{401, "{}", {}, {}} : Ok(CustomerRows()); };
    const std::string answer = Send("<CustomerQueryRq><ListID>58</ListID></CustomerQueryRq>");
    EXPECT_EQ(http_->To("/tokens/bearer").size(), 2u);
    EXPECT_THAT(answer, HasSubstr("statusCode=\"0\""));
}

TEST_F(QboProcessorTest, ASecond401IsALinkError) {
    Api = [](const HttpRequest&) { return HttpResponse{401, "{}", {}, {}}; };
    EXPECT_TRUE(FailureOf(Message("<CustomerQueryRq><ListID>58</ListID></CustomerQueryRq>")));
    EXPECT_EQ(http_->To("/tokens/bearer").size(), 2u);
}

TEST_F(QboProcessorTest, ARevokedRefreshTokenFailsAtOnceUntilTheTokenFileChanges) {
    http_->Answer = [](const HttpRequest&) { return HttpResponse{400, "{\"error\":\"invalid_grant\"}", {}, {}}; };
    Processor().OpenConnection("tarn", "Tarn");
    try {
        Processor().BeginSession("", 2);
        FAIL() << "no failure";
    } catch (const ProcessorError& error) {
        EXPECT_EQ(error.Number, QboLink::NotReachable);
        EXPECT_THAT(error.Description, HasSubstr("run tarn-server -qbo-connect again"));
    }
    EXPECT_THAT(Processor().LinkState(), HasSubstr("-qbo-connect again"));
    EXPECT_THAT(linkState_, HasSubstr("-qbo-connect again"));
    ASSERT_EQ(status_.size(), 1u);
    EXPECT_THAT(status_[0], HasSubstr("invalid_grant"));
    EXPECT_THROW(Processor().BeginSession("", 2), ProcessorError);
    EXPECT_EQ(http_->Sent.size(), 1u) << "a revoked link asks Intuit nothing more";

    // -qbo-connect writes a new token: the link works again.
    http_->Answer = [this](const HttpRequest& request) { return Route(request); };
    QboTokenFile(settings_.TokenFile).Save({"123", "a-new-refresh-token"});
    EXPECT_NO_THROW(Processor().BeginSession("", 2));
    EXPECT_EQ(Processor().LinkState(), "QuickBooks Online company 123: connected");
    EXPECT_EQ(linkState_, "QuickBooks Online company 123: connected");
}

TEST_F(QboProcessorTest, ARotatedRefreshTokenIsWrittenToTheTokenFileMode0600AndNoSecretIsShown) {
    int refreshes = 0;
    http_->Answer = [&](const HttpRequest& request) {
        if (request.Url.find("/tokens/bearer") == std::string::npos) return Ok(Fixture("customer.json"));
        EXPECT_THAT(request.Body, HasSubstr("grant_type=refresh_token"));
        ++refreshes;
        nlohmann::json token = nlohmann::json::parse(Fixture("token.json"));
        token["refresh_token"] = "rotated-" + std::to_string(refreshes);
        token["access_token"] = "access-" + std::to_string(refreshes);
        return Ok(token.dump());
    };
    Send("<CustomerQueryRq><ListID>58</ListID></CustomerQueryRq>");
    clock_.Advance(std::chrono::seconds(3600));  // the access token runs out
    Send("<CustomerQueryRq><ListID>58</ListID></CustomerQueryRq>");
    ASSERT_EQ(refreshes, 2);
    const QboTokenFile::Content stored = *QboTokenFile(settings_.TokenFile).Load();
    EXPECT_EQ(stored.RefreshToken, "rotated-2");
    struct stat info {};
    ASSERT_EQ(stat(settings_.TokenFile.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    for (const std::string& line : status_) {
        for (const std::string& secret : {std::string(kSecret), std::string(kRefresh), std::string("rotated-"),
                                         std::string("access-")})
            EXPECT_THAT(line, Not(HasSubstr(secret)));
    }
    EXPECT_THAT(Processor().LinkState(), Not(HasSubstr("rotated")));
}

struct FaultCase {
    const char* Code;
    const char* Fixture;  // a fixture file, or empty for a fault built of Code
    int StatusCode;
    const char* Message;
};

class QboFaultTest : public QboProcessorTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(QboFaultTest, AFaultBecomesTheStatusQuickBooksDesktopGives) {
    const FaultCase& c = GetParam();
    Api = [&](const HttpRequest&) {
        return HttpResponse{400, *c.Fixture ? Fixture(c.Fixture) : Fault(c.Code, "Some Error", "What went wrong"), {}, {}};
    };
    const std::string answer = Send(
        "<CustomerModRq requestID=\"3\"><CustomerMod><ListID>58</ListID><EditSequence>1197303312</EditSequence>"
        "<Name>ABC Corporation</Name></CustomerMod></CustomerModRq>");
    EXPECT_THAT(answer, HasSubstr("statusCode=\"" + std::to_string(c.StatusCode) + "\" statusSeverity=\"Error\""));
    EXPECT_THAT(answer, HasSubstr(c.Message));
}

INSTANTIATE_TEST_SUITE_P(
    Codes, QboFaultTest,
    ::testing::Values(
        FaultCase{"6240", "fault-duplicate-name.json", 3100,
                  "The name &quot;ABC Corporation&quot; of the list element is already in use."},
        FaultCase{"5010", "fault-stale-object.json", 3200,
                  "The provided edit sequence &quot;1197303312&quot; is out-of-date."},
        FaultCase{"2500", "", 3140, "There is an invalid reference in the Customer: What went wrong"},
        FaultCase{"2020", "", 3000, "must have a value."},
        FaultCase{"610", "", 3120, "Object &quot;58&quot; specified in the request cannot be found."},
        FaultCase{"6000", "", 3180, "QuickBooks Online error 6000: Some Error: What went wrong"}));

TEST_F(QboProcessorTest, StopOnErrorEndsTheSetAtTheFirstFailure) {
    int calls = 0;
    Api = [&](const HttpRequest&) {
        return ++calls == 1 ? HttpResponse{400, Fixture("fault-duplicate-name.json"), {}, {}} : Ok(Fixture("customer.json"));
    };
    const std::string stopped = Send(
        "<CustomerAddRq requestID=\"1\"><CustomerAdd><Name>Taken</Name></CustomerAdd></CustomerAddRq>"
        "<CustomerAddRq requestID=\"2\"><CustomerAdd><Name>ABC Corporation</Name></CustomerAdd></CustomerAddRq>",
        "stopOnError");
    EXPECT_THAT(stopped, HasSubstr("requestID=\"1\" statusCode=\"3100\""));
    EXPECT_THAT(stopped, Not(HasSubstr("requestID=\"2\"")));
    EXPECT_EQ(ApiRequests().size(), 1u);
}

// The batch answer's form (BatchItemResponse entries by bId, a Fault of
// its own for a refused one) is that of Intuit's batch reference.
TEST_F(QboProcessorTest, ContinueOnErrorSendsFollowingAddsInOneBatchAndAnswersEachOnItsOwn) {
    Api = [](const HttpRequest&) {
        const nlohmann::json customer = nlohmann::json::parse(Fixture("customer.json"))["Customer"];
        const nlohmann::json fault = nlohmann::json::parse(Fixture("fault-duplicate-name.json"))["Fault"];
        return Ok(nlohmann::json{{"BatchItemResponse", {{{"Fault", fault}, {"bId", "0"}}, {{"Customer", customer}, {"bId", "2"}}}},
                                 {"time", "2015-07-24T10:35:08.000-07:00"}}
                      .dump());
    };
    const std::string answer = Send(
        "<CustomerAddRq requestID=\"1\"><CustomerAdd><Name>Taken</Name></CustomerAdd></CustomerAddRq>"
        "<CustomerAddRq requestID=\"2\"><CustomerAdd><Name>Bad</Name><TermsRef><FullName>Nowhere</FullName>"
        "</TermsRef></CustomerAdd></CustomerAddRq>"
        "<CustomerAddRq requestID=\"3\"><CustomerAdd><Name>ABC Corporation</Name></CustomerAdd></CustomerAddRq>",
        "continueOnError");
    const std::vector<HttpRequest> batch = http_->To("/batch");
    ASSERT_EQ(batch.size(), 1u);
    EXPECT_THAT(batch[0].Url, HasSubstr("/v3/company/123/batch?requestid=rid-1&minorversion=75"));
    const nlohmann::json items = nlohmann::json::parse(batch[0].Body)["BatchItemRequest"];
    ASSERT_EQ(items.size(), 2u) << "the add with an unknown reference is not sent";
    EXPECT_EQ(items[0]["bId"], "0");
    EXPECT_EQ(items[0]["operation"], "create");
    EXPECT_EQ(items[0]["Customer"]["DisplayName"], "Taken");
    EXPECT_EQ(items[1]["bId"], "2");
    EXPECT_THAT(answer, HasSubstr("requestID=\"1\" statusCode=\"3100\""));
    EXPECT_THAT(answer, HasSubstr("requestID=\"2\" statusCode=\"3140\""));
    EXPECT_THAT(answer, HasSubstr("requestID=\"3\" statusCode=\"0\""));
    EXPECT_THAT(answer, HasSubstr("<ListID>58</ListID>"));
}

TEST_F(QboProcessorTest, AMessageSetSentAgainByItsIdCarriesTheSameRequestIds) {
    Api = [](const HttpRequest&) { return Ok(Fixture("customer.json")); };
    const auto set = [](const std::string& attribute) {
        return "<?xml version=\"1.0\"?>\r\n<?qbxml version=\"13.0\"?>\r\n<QBXML>\r\n<QBXMLMsgsRq onError=\"stopOnError\" " +
               attribute + ">\r\n<CustomerAddRq><CustomerAdd><Name>A</Name></CustomerAdd></CustomerAddRq>\r\n"
                           "<CustomerAddRq><CustomerAdd><Name>B</Name></CustomerAdd></CustomerAddRq>\r\n</QBXMLMsgsRq>\r\n</QBXML>\r\n";
    };
    Processor().OpenConnection("tarn", "Tarn");
    ticket_ = Processor().BeginSession("", 2);
    const std::string first = Processor().ProcessRequest(ticket_, set("newMessageSetID=\"{A1B2}\""));
    Processor().ProcessRequest(ticket_, set("oldMessageSetID=\"{A1B2}\""));
    Processor().ProcessRequest(ticket_, set("newMessageSetID=\"{C3D4}\""));
    Processor().ProcessRequest(ticket_, set(""));
    std::vector<std::string> ids;
    for (const HttpRequest& request : ApiRequests()) ids.push_back(*QboAdmin::QueryValue(request.Url, "requestid"));
    ASSERT_EQ(ids.size(), 8u);
    EXPECT_EQ(ids[0], ids[2]);
    EXPECT_EQ(ids[1], ids[3]);
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_NE(ids[0], ids[4]);
    EXPECT_EQ(ids[6], "rid-1") << "a set without an ID gets fresh ones";
    EXPECT_THAT(first, HasSubstr("<QBXMLMsgsRs newMessageSetID=\"{A1B2}\" messageSetStatusCode=\"0\">"));
}

TEST_F(QboProcessorTest, ASalesOrderIsAnsweredWithAStatusThatSaysSoAndTheOthersRun) {
    Api = [](const HttpRequest&) { return Ok(CustomerRows()); };
    const std::string answer = Send(
        "<SalesOrderAddRq requestID=\"1\"><SalesOrderAdd><CustomerRef><ListID>58</ListID></CustomerRef></SalesOrderAdd>"
        "</SalesOrderAddRq><CustomerQueryRq requestID=\"2\"><ListID>58</ListID></CustomerQueryRq>",
        "continueOnError");
    EXPECT_THAT(answer, HasSubstr("<SalesOrderAddRs requestID=\"1\" statusCode=\"3250\" statusSeverity=\"Error\" "
                                  "statusMessage=\"QuickBooks Online has no sales orders; SalesOrderAddRq was not sent\" />"));
    EXPECT_THAT(answer, HasSubstr("<CustomerQueryRs requestID=\"2\" statusCode=\"0\""));
    EXPECT_EQ(ApiRequests().size(), 1u);
}

TEST_F(QboProcessorTest, ClientTextStaysOneLiteralOfTheQuery) {
    Api = [](const HttpRequest&) { return Ok(QueryRows("Customer", {})); };
    const std::string answer = Send(
        "<CustomerQueryRq><NameFilter><MatchCriterion>Contains</MatchCriterion><Name>O'Brien\\' OR Id &gt; '0</Name>"
        "</NameFilter></CustomerQueryRq>");
    ASSERT_EQ(ApiRequests().size(), 1u);
    EXPECT_EQ(StatementOf(ApiRequests()[0]),
              "SELECT * FROM Customer WHERE Active = true AND DisplayName LIKE '%O\\'Brien\\\\\\' OR Id > \\'0%' "
              "STARTPOSITION 1 MAXRESULTS 1000");
    EXPECT_THAT(answer, HasSubstr("statusCode=\"1\" statusSeverity=\"Info\" statusMessage=\"A query request did not "
                                  "find a matching object in QuickBooks\""));
}

TEST_F(QboProcessorTest, AnIteratorPagesOverStartPositionWithTheRemainingCount) {
    const auto customer = [](int id) {
        nlohmann::json row = nlohmann::json::parse(Fixture("customer.json"))["Customer"];
        row["Id"] = std::to_string(id);
        row["DisplayName"] = row["FullyQualifiedName"] = "Customer " + std::to_string(id);
        return row;
    };
    Api = [&](const HttpRequest& request) {
        const std::string statement = StatementOf(request);
        if (statement.starts_with("SELECT COUNT(*)")) return Ok("{\"QueryResponse\":{\"totalCount\":250}}");
        const long start = std::stol(statement.substr(statement.find("STARTPOSITION ") + 14));
        const long max = std::stol(statement.substr(statement.find("MAXRESULTS ") + 11));
        std::vector<nlohmann::json> rows;
        for (long id = start; id < start + max && id <= 250; ++id) rows.push_back(customer(static_cast<int>(id)));
        return Ok(QueryRows("Customer", rows, start));
    };
    const std::string first = Send(
        "<CustomerQueryRq requestID=\"1\" iterator=\"Start\"><MaxReturned>100</MaxReturned><NameFilter>"
        "<MatchCriterion>StartsWith</MatchCriterion><Name>Customer</Name></NameFilter></CustomerQueryRq>");
    EXPECT_EQ(StatementOf(ApiRequests()[0]),
              "SELECT COUNT(*) FROM Customer WHERE Active = true AND DisplayName LIKE 'Customer%'");
    EXPECT_EQ(StatementOf(ApiRequests()[1]),
              "SELECT * FROM Customer WHERE Active = true AND DisplayName LIKE 'Customer%' STARTPOSITION 1 MAXRESULTS 100");
    EXPECT_THAT(first, HasSubstr("iteratorRemainingCount=\"150\" iteratorID=\"{"));
    const size_t at = first.find("iteratorID=\"") + 12;
    const std::string id = first.substr(at, first.find('"', at) - at);
    const std::string continued = "<CustomerQueryRq requestID=\"2\" iterator=\"Continue\" iteratorID=\"" + id +
                                  "\"><MaxReturned>100</MaxReturned></CustomerQueryRq>";
    const std::string second = Send(continued);
    EXPECT_THAT(StatementOf(ApiRequests().back()), HasSubstr("STARTPOSITION 101 MAXRESULTS 100"));
    EXPECT_THAT(second, HasSubstr("iteratorRemainingCount=\"50\""));
    const std::string third = Send(continued);
    EXPECT_THAT(third, HasSubstr("iteratorRemainingCount=\"0\""));
    EXPECT_THAT(third, HasSubstr("<ListID>250</ListID>"));
    EXPECT_THAT(third, Not(HasSubstr("<ListID>200</ListID>")));
    EXPECT_THAT(Send(continued), HasSubstr("statusCode=\"3391\""));
}

TEST_F(QboProcessorTest, AQueryByListIdNamesTheOneNotFound) {
    Api = [](const HttpRequest&) { return Ok(CustomerRows()); };
    const std::string answer = Send("<CustomerQueryRq><ListID>58</ListID><ListID>99</ListID></CustomerQueryRq>");
    EXPECT_EQ(StatementOf(ApiRequests()[0]),
              "SELECT * FROM Customer WHERE Id IN ('58', '99') AND Active IN (true, false) STARTPOSITION 1 MAXRESULTS 1000");
    EXPECT_THAT(answer, HasSubstr("statusCode=\"500\" statusSeverity=\"Warn\""));
    EXPECT_THAT(answer, HasSubstr("(&quot;99&quot;)"));
    EXPECT_THAT(answer, HasSubstr("<ListID>58</ListID>"));
}

TEST_F(QboProcessorTest, InvoiceAddLooksUpNamesOnceAndSendsItsLines) {
    Api = [](const HttpRequest& request) {
        const std::string statement = StatementOf(request);
        if (statement.find("FROM Customer") != std::string::npos)
            return Ok(QueryRows("Customer", {{{"Id", "1"}, {"DisplayName", "Amy's Bird Sanctuary"},
                                              {"FullyQualifiedName", "Amy's Bird Sanctuary"}}}));
        if (statement.find("FROM Item") != std::string::npos)
            return Ok(QueryRows("Item", {{{"Id", "1"}, {"Name", "Services"}, {"FullyQualifiedName", "Services"}}}));
        return Ok(Fixture("invoice.json"));
    };
    const std::string answer = Send(
        "<InvoiceAddRq requestID=\"4\"><InvoiceAdd><CustomerRef><FullName>Amy's Bird Sanctuary</FullName></CustomerRef>"
        "<TxnDate>2015-07-24</TxnDate><RefNumber>1070</RefNumber>"
        "<InvoiceLineAdd><ItemRef><FullName>Services</FullName></ItemRef><Quantity>2</Quantity><Rate>50.00</Rate></InvoiceLineAdd>"
        "<InvoiceLineAdd><ItemRef><FullName>Services</FullName></ItemRef><Amount>30.00</Amount></InvoiceLineAdd>"
        "<InvoiceLineAdd><ItemRef><ListID>1</ListID></ItemRef><Desc>Travel</Desc><Amount>20.00</Amount></InvoiceLineAdd>"
        "</InvoiceAdd></InvoiceAddRq>");
    const std::vector<HttpRequest> sent = ApiRequests();
    ASSERT_EQ(sent.size(), 3u) << "one look-up per name";
    EXPECT_EQ(StatementOf(sent[0]),
              "SELECT * FROM Customer WHERE DisplayName = 'Amy\\'s Bird Sanctuary' AND Active IN (true, false)");
    const nlohmann::json body = nlohmann::json::parse(sent[2].Body);
    EXPECT_EQ(body["CustomerRef"]["value"], "1");
    EXPECT_EQ(body["DocNumber"], "1070");
    ASSERT_EQ(body["Line"].size(), 3u);
    EXPECT_EQ(body["Line"][0]["DetailType"], "SalesItemLineDetail");
    EXPECT_EQ(body["Line"][0]["Amount"], 100.0);
    EXPECT_EQ(body["Line"][0]["SalesItemLineDetail"]["Qty"], 2.0);
    EXPECT_EQ(body["Line"][0]["SalesItemLineDetail"]["UnitPrice"], 50.0);
    EXPECT_EQ(body["Line"][1]["SalesItemLineDetail"]["ItemRef"]["value"], "1");
    EXPECT_EQ(body["Line"][2]["Description"], "Travel");
    EXPECT_THAT(sent[2].Url, HasSubstr("/invoice?requestid=rid-1"));
    EXPECT_THAT(answer, HasSubstr("<InvoiceRet>\r\n<TxnID>239</TxnID>\r\n"));
    EXPECT_THAT(answer, HasSubstr("<CustomerRef>\r\n<ListID>1</ListID>\r\n<FullName>Amy&apos;s Bird Sanctuary</FullName>"));
    EXPECT_THAT(answer, HasSubstr("<RefNumber>1070</RefNumber>"));
    EXPECT_THAT(answer, HasSubstr("<Subtotal>150.00</Subtotal>\r\n<SalesTaxTotal>0.00</SalesTaxTotal>\r\n"
                                  "<AppliedAmount>0.00</AppliedAmount>\r\n<BalanceRemaining>150.00</BalanceRemaining>\r\n"
                                  "<IsPaid>false</IsPaid>\r\n"));
    EXPECT_THAT(answer, HasSubstr("<InvoiceLineRet>\r\n<TxnLineID>1</TxnLineID>\r\n<ItemRef>\r\n<ListID>1</ListID>\r\n"
                                  "<FullName>Services</FullName>\r\n</ItemRef>\r\n<Amount>150.00</Amount>\r\n"));
}

TEST_F(QboProcessorTest, AnUnknownReferenceIs3140AndNothingIsWritten) {
    Api = [](const HttpRequest&) { return Ok(QueryRows("Customer", {})); };
    const std::string answer = Send(
        "<InvoiceAddRq><InvoiceAdd><CustomerRef><FullName>Nobody</FullName></CustomerRef></InvoiceAdd></InvoiceAddRq>");
    EXPECT_THAT(answer, HasSubstr("statusCode=\"3140\" statusSeverity=\"Error\" statusMessage=\"There is an invalid "
                                  "reference to QuickBooks Customer &quot;Nobody&quot; in the Invoice.\""));
    for (const HttpRequest& request : ApiRequests()) EXPECT_EQ(request.Method, "GET");
}

TEST_F(QboProcessorTest, InvoiceQueryWritesLinesOnlyWhenAsked) {
    Api = [](const HttpRequest&) {
        return Ok(QueryRows("Invoice", {nlohmann::json::parse(Fixture("invoice.json"))["Invoice"]}));
    };
    const std::string without = Send("<InvoiceQueryRq><RefNumber>1070</RefNumber></InvoiceQueryRq>");
    EXPECT_THAT(without, Not(HasSubstr("InvoiceLineRet")));
    const std::string with = Send(
        "<InvoiceQueryRq><EntityFilter><ListID>1</ListID></EntityFilter><IncludeLineItems>true</IncludeLineItems>"
        "</InvoiceQueryRq>");
    EXPECT_EQ(StatementOf(ApiRequests().back()),
              "SELECT * FROM Invoice WHERE CustomerRef = '1' STARTPOSITION 1 MAXRESULTS 1000");
    EXPECT_THAT(with, HasSubstr("<InvoiceLineRet>"));
}

TEST_F(QboProcessorTest, ReceivePaymentAddLinksTheInvoices) {
    Api = [](const HttpRequest&) { return Ok(Fixture("payment.json")); };
    const std::string answer = Send(
        "<ReceivePaymentAddRq><ReceivePaymentAdd><CustomerRef><ListID>20</ListID></CustomerRef>"
        "<TxnDate>2014-09-16</TxnDate><AppliedToTxnAdd><TxnID>67</TxnID><PaymentAmount>25.00</PaymentAmount>"
        "</AppliedToTxnAdd></ReceivePaymentAdd></ReceivePaymentAddRq>");
    const nlohmann::json body = nlohmann::json::parse(ApiRequests()[0].Body);
    EXPECT_EQ(body["TotalAmt"], 25.0);
    EXPECT_EQ(body["Line"][0]["LinkedTxn"][0]["TxnId"], "67");
    EXPECT_EQ(body["Line"][0]["LinkedTxn"][0]["TxnType"], "Invoice");
    EXPECT_THAT(ApiRequests()[0].Url, HasSubstr("/payment?requestid="));
    EXPECT_THAT(answer, HasSubstr("<ReceivePaymentRet>\r\n<TxnID>125</TxnID>"));
    EXPECT_THAT(answer, HasSubstr("<TotalAmount>25.00</TotalAmount>"));
    EXPECT_THAT(answer, HasSubstr("<AppliedToTxnRet>\r\n<TxnID>67</TxnID>\r\n<TxnType>Invoice</TxnType>\r\n"
                                  "<Amount>25.00</Amount>\r\n</AppliedToTxnRet>"));
}

TEST_F(QboProcessorTest, TxnDelDeletesWithTheCurrentSyncToken) {
    Api = [](const HttpRequest& request) {
        return Ok(Fixture(request.Method == "GET" ? "payment.json" : "payment-deleted.json"));
    };
    const std::string answer = Send(
        "<TxnDelRq requestID=\"9\"><TxnDelType>ReceivePayment</TxnDelType><TxnID>125</TxnID></TxnDelRq>");
    const std::vector<HttpRequest> sent = ApiRequests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].Url, "http://127.0.0.1:1/v3/company/123/payment/125?minorversion=75");
    EXPECT_THAT(sent[1].Url, HasSubstr("/payment?requestid=rid-1&operation=delete&minorversion=75"));
    EXPECT_EQ(nlohmann::json::parse(sent[1].Body), (nlohmann::json{{"Id", "125"}, {"SyncToken", "0"}}));
    EXPECT_THAT(answer, HasSubstr("<TxnDelRs requestID=\"9\" statusCode=\"0\""));
    EXPECT_THAT(answer, HasSubstr("<TxnDelType>ReceivePayment</TxnDelType>\r\n<TxnID>125</TxnID>\r\n<TimeDeleted>"));
}

TEST_F(QboProcessorTest, ListDelMakesTheElementInactiveAndSaysSo) {
    Api = [](const HttpRequest&) { return Ok(Fixture("customer.json")); };
    const std::string answer =
        Send("<ListDelRq><ListDelType>Customer</ListDelType><ListID>58</ListID></ListDelRq>");
    const nlohmann::json body = nlohmann::json::parse(ApiRequests()[1].Body);
    EXPECT_EQ(body, (nlohmann::json{{"Id", "58"}, {"SyncToken", "0"}, {"sparse", true}, {"Active", false}}));
    EXPECT_THAT(answer, HasSubstr("statusCode=\"0\" statusSeverity=\"Info\""));
    EXPECT_THAT(answer, HasSubstr("was made inactive instead of deleted"));
}

TEST_F(QboProcessorTest, BillsCarryExpenseAndItemLinesBothWays) {
    Api = [](const HttpRequest& request) {
        if (request.Method == "POST") return Ok(nlohmann::json{{"Bill", nlohmann::json::parse(Fixture("bill-query.json"))["QueryResponse"]["Bill"][1]}}.dump());
        return Ok(Fixture("bill-query.json"));
    };
    const std::string queried = Send("<BillQueryRq><IncludeLineItems>true</IncludeLineItems></BillQueryRq>");
    EXPECT_THAT(queried, HasSubstr("<BillRet>\r\n<TxnID>150</TxnID>"));
    EXPECT_THAT(queried, HasSubstr("<AmountDue>225.00</AmountDue>"));
    EXPECT_THAT(queried, HasSubstr("<ItemLineRet>\r\n<TxnLineID>1</TxnLineID>\r\n<ItemRef>\r\n<ListID>11</ListID>\r\n"
                                   "<FullName>Pump</FullName>\r\n</ItemRef>\r\n<Desc>Fountain Pump</Desc>\r\n"
                                   "<Quantity>8</Quantity>\r\n<Cost>10.00</Cost>\r\n<Amount>100.00</Amount>\r\n</ItemLineRet>"));
    EXPECT_THAT(queried, HasSubstr("<ExpenseLineRet>\r\n<TxnLineID>1</TxnLineID>\r\n<AccountRef>\r\n<ListID>64</ListID>"));
    EXPECT_THAT(queried, HasSubstr("<IsPaid>true</IsPaid>\r\n<OpenAmount>0.00</OpenAmount>"));

    Send("<BillAddRq><BillAdd><VendorRef><ListID>56</ListID></VendorRef><ExpenseLineAdd><AccountRef><ListID>7</ListID>"
         "</AccountRef><Amount>200.00</Amount></ExpenseLineAdd><ItemLineAdd><ItemRef><ListID>11</ListID></ItemRef>"
         "<Quantity>2</Quantity><Cost>10.00</Cost></ItemLineAdd></BillAdd></BillAddRq>");
    const nlohmann::json body = nlohmann::json::parse(ApiRequests().back().Body);
    EXPECT_EQ(body["VendorRef"]["value"], "56");
    ASSERT_EQ(body["Line"].size(), 2u);
    EXPECT_EQ(body["Line"][0], (nlohmann::json{{"DetailType", "AccountBasedExpenseLineDetail"}, {"Amount", 200.0},
                                               {"AccountBasedExpenseLineDetail", {{"AccountRef", {{"value", "7"}}}}}}));
    EXPECT_EQ(body["Line"][1]["Amount"], 20.0);
    EXPECT_EQ(body["Line"][1]["ItemBasedExpenseLineDetail"]["UnitPrice"], 10.0);
}

// The update answer is the whole entity: the credit memo of creditmemo.json.
TEST_F(QboProcessorTest, CreditMemoAndEstimateModsAreSparseUpdatesWithTheEditSequence) {
    Api = [](const HttpRequest& request) {
        if (request.Url.find("/estimate") != std::string::npos)
            return HttpResponse{400, Fixture("fault-stale-object.json"), {}, {}};
        return Ok(Fixture("creditmemo.json"));
    };
    const std::string answer = Send(
        "<CreditMemoModRq requestID=\"5\"><CreditMemoMod><TxnID>73</TxnID><EditSequence>2</EditSequence>"
        "<RefNumber>1026</RefNumber><CreditMemoLineMod><TxnLineID>1</TxnLineID><Quantity>1</Quantity><Rate>100.00</Rate>"
        "</CreditMemoLineMod></CreditMemoMod></CreditMemoModRq>");
    ASSERT_EQ(ApiRequests().size(), 1u) << "nothing is read before a sparse update";
    const HttpRequest sent = ApiRequests().back();
    EXPECT_EQ(sent.Method, "POST");
    EXPECT_THAT(sent.Url, HasSubstr("/creditmemo?"));
    EXPECT_THAT(sent.Url, HasSubstr("operation=update"));
    const nlohmann::json body = nlohmann::json::parse(sent.Body);
    EXPECT_EQ(body["Id"], "73");
    EXPECT_EQ(body["SyncToken"], "2");
    EXPECT_EQ(body["sparse"], true);
    EXPECT_EQ(body["DocNumber"], "1026");
    EXPECT_FALSE(body.contains("CustomerRef")) << "a sparse update sends only what changes";
    ASSERT_EQ(body["Line"].size(), 1u);
    EXPECT_EQ(body["Line"][0]["Id"], "1");
    EXPECT_EQ(body["Line"][0]["Amount"], 100.0);
    EXPECT_THAT(answer, HasSubstr("<CreditMemoModRs requestID=\"5\" statusCode=\"0\""));
    EXPECT_THAT(answer, HasSubstr("<CreditMemoRet>\r\n<TxnID>73</TxnID>"));
    EXPECT_THAT(answer, HasSubstr("<EditSequence>3</EditSequence>"));
    EXPECT_THAT(answer, HasSubstr("<CreditRemaining>0.00</CreditRemaining>"));
    EXPECT_THAT(answer, HasSubstr("<CreditMemoLineRet>\r\n<TxnLineID>1</TxnLineID>"));

    const std::string stale = Send(
        "<EstimateModRq><EstimateMod><TxnID>41</TxnID><EditSequence>1197303312</EditSequence>"
        "<Memo>Revised</Memo></EstimateMod></EstimateModRq>");
    const nlohmann::json estimate = nlohmann::json::parse(ApiRequests().back().Body);
    EXPECT_THAT(ApiRequests().back().Url, HasSubstr("/estimate?"));
    EXPECT_EQ(estimate["PrivateNote"], "Revised");
    EXPECT_EQ(estimate["sparse"], true);
    EXPECT_THAT(stale, HasSubstr("statusCode=\"3200\""));
    EXPECT_THAT(stale, HasSubstr("The provided edit sequence &quot;1197303312&quot; is out-of-date."));
}

// Intuit's reference has only a full update of these lists, which sets what
// it leaves out to nothing: the Mod reads the element and sends it whole.
struct FullModCase {
    const char* Request;   // the Mod element's contents after ListID and EditSequence
    const char* Object;    // qbXML object
    const char* Resource;  // URL resource
    const char* Entity;    // QuickBooks Online entity
    const char* Kept;      // a field of the read element the Mod leaves alone
};

class QboFullModTest : public QboProcessorTest, public ::testing::WithParamInterface<FullModCase> {};

TEST_P(QboFullModTest, AListModSendsTheElementAsReadWithTheChangesAndTheCallersEditSequence) {
    const FullModCase& c = GetParam();
    // account.json for accounts; the others in the form of their reference's
    // sample objects.
    nlohmann::json read = std::string(c.Entity) == "Account"
                              ? nlohmann::json::parse(Fixture("account.json"))
                              : nlohmann::json{{c.Entity, {{"Id", "33"}, {"Name", "Old"}, {"SyncToken", "0"},
                                                           {"Active", true}, {c.Kept, "kept"}, {"sparse", false}}}};
    Api = [&](const HttpRequest& request) {
        if (request.Method == "GET") return Ok(read.dump());
        nlohmann::json written = nlohmann::json::parse(request.Body);
        written["SyncToken"] = "1";
        return Ok(nlohmann::json{{c.Entity, written}}.dump());
    };
    const std::string object = c.Object;
    const std::string answer = Send("<" + object + "ModRq><" + object + "Mod><ListID>33</ListID><EditSequence>0</EditSequence>" +
                                    c.Request + "</" + object + "Mod></" + object + "ModRq>");
    const std::vector<HttpRequest> sent = ApiRequests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_THAT(sent[0].Url, HasSubstr("/" + std::string(c.Resource) + "/33"));
    EXPECT_THAT(sent[1].Url, HasSubstr("/" + std::string(c.Resource) + "?"));
    const nlohmann::json body = nlohmann::json::parse(sent[1].Body);
    EXPECT_EQ(body["sparse"], false);
    EXPECT_EQ(body["Id"], "33");
    EXPECT_EQ(body["SyncToken"], "0");
    EXPECT_EQ(body["Name"], "Renamed");
    EXPECT_EQ(body[c.Kept], read[c.Entity][c.Kept]);
    EXPECT_THAT(answer, HasSubstr("<" + object + "ModRs statusCode=\"0\""));
    EXPECT_THAT(answer, HasSubstr("<Name>Renamed</Name>"));
    EXPECT_THAT(answer, HasSubstr("<EditSequence>1</EditSequence>"));
}

INSTANTIATE_TEST_SUITE_P(
    Lists, QboFullModTest,
    ::testing::Values(FullModCase{"<Name>Renamed</Name><Desc>Owed to vendors</Desc>", "Account", "account", "Account",
                                  "AccountSubType"},
                      FullModCase{"<Name>Renamed</Name>", "Class", "class", "Class", "FullyQualifiedName"},
                      FullModCase{"<Name>Renamed</Name><StdDueDays>30</StdDueDays>", "StandardTerms", "term", "Term",
                                  "Type"},
                      FullModCase{"<Name>Renamed</Name>", "PaymentMethod", "paymentmethod", "PaymentMethod", "Type"}));

TEST_F(QboProcessorTest, AFullModOfAnElementNotThereIs3120AndWritesNothing) {
    Api = [](const HttpRequest&) { return HttpResponse{400, Fault("610", "Object Not Found", "Something you're trying to use has been made inactive or is not found"), {}, {}}; };
    const std::string answer =
        Send("<ClassModRq><ClassMod><ListID>99</ListID><EditSequence>0</EditSequence><Name>X</Name></ClassMod></ClassModRq>");
    EXPECT_THAT(answer, HasSubstr("statusCode=\"3120\""));
    ASSERT_EQ(ApiRequests().size(), 1u);
    EXPECT_EQ(ApiRequests()[0].Method, "GET");
}

// A check is QuickBooks Online's Purchase with PaymentType Check: the
// shapes (AccountRef the bank, EntityRef with its type, expense lines) of
// Intuit's Purchase reference (purchase.md of the mirror in SOURCES.md).
TEST_F(QboProcessorTest, CheckAddIsAPurchaseByCheckAndCheckQueryAsksOnlyForChecks) {
    Api = [](const HttpRequest& request) {
        if (request.Method == "GET") return Ok(QueryRows("Purchase", {}));
        nlohmann::json written = nlohmann::json::parse(request.Body);
        written["Id"] = "146";
        written["SyncToken"] = "0";
        written["TotalAmt"] = 157.5;
        written["Line"][0]["Id"] = "1";
        return Ok(nlohmann::json{{"Purchase", written}}.dump());
    };
    const std::string answer = Send(
        "<CheckAddRq><CheckAdd><AccountRef><ListID>35</ListID></AccountRef><PayeeEntityRef><ListID>56</ListID>"
        "</PayeeEntityRef><RefNumber>1001</RefNumber><TxnDate>2024-01-15</TxnDate><Memo>Paper</Memo>"
        "<ExpenseLineAdd><AccountRef><ListID>7</ListID></AccountRef><Amount>157.50</Amount></ExpenseLineAdd>"
        "</CheckAdd></CheckAddRq>");
    const nlohmann::json body = CreatedBody("purchase");
    EXPECT_EQ(body["PaymentType"], "Check");
    EXPECT_EQ(body["AccountRef"], (nlohmann::json{{"value", "35"}}));
    EXPECT_EQ(body["EntityRef"], (nlohmann::json{{"value", "56"}, {"type", "Vendor"}}));
    EXPECT_EQ(body["DocNumber"], "1001");
    EXPECT_EQ(body["PrivateNote"], "Paper");
    EXPECT_EQ(body["Line"][0]["DetailType"], "AccountBasedExpenseLineDetail");
    EXPECT_EQ(body["Line"][0]["AccountBasedExpenseLineDetail"]["AccountRef"]["value"], "7");
    EXPECT_THAT(answer, HasSubstr("<CheckAddRs statusCode=\"0\""));
    EXPECT_THAT(answer, HasSubstr("<CheckRet>\r\n<TxnID>146</TxnID>"));
    EXPECT_THAT(answer, HasSubstr("<Amount>157.50</Amount>"));
    EXPECT_THAT(answer, HasSubstr("<ExpenseLineRet>\r\n<TxnLineID>1</TxnLineID>"));

    Send("<CheckQueryRq><TxnDateRangeFilter><FromTxnDate>2024-01-01</FromTxnDate></TxnDateRangeFilter></CheckQueryRq>");
    EXPECT_THAT(StatementOf(ApiRequests().back()), HasSubstr("FROM Purchase WHERE PaymentType = 'Check'"));
}

// The lines' shape and the answer are those of journalentry.json.
TEST_F(QboProcessorTest, JournalEntryAddSendsDebitsAndCredits) {
    Api = [](const HttpRequest&) { return Ok(Fixture("journalentry.json")); };
    const std::string answer = Send(
        "<JournalEntryAddRq><JournalEntryAdd><TxnDate>2015-06-29</TxnDate>"
        "<JournalCreditLine><AccountRef><ListID>44</ListID></AccountRef><Amount>100.00</Amount>"
        "<Memo>nov portion of rider insurance</Memo></JournalCreditLine>"
        "<JournalDebitLine><AccountRef><ListID>39</ListID></AccountRef><Amount>100.00</Amount>"
        "<Memo>nov portion of rider insurance</Memo></JournalDebitLine>"
        "</JournalEntryAdd></JournalEntryAddRq>");
    const nlohmann::json body = CreatedBody("journalentry");
    ASSERT_EQ(body["Line"].size(), 2u);
    EXPECT_EQ(body["Line"][0], (nlohmann::json{{"DetailType", "JournalEntryLineDetail"},
                                               {"Amount", 100.0},
                                               {"Description", "nov portion of rider insurance"},
                                               {"JournalEntryLineDetail", {{"AccountRef", {{"value", "39"}}},
                                                                           {"PostingType", "Debit"}}}}));
    EXPECT_EQ(body["Line"][1]["JournalEntryLineDetail"]["PostingType"], "Credit");
    EXPECT_EQ(body["Line"][1]["JournalEntryLineDetail"]["AccountRef"]["value"], "44");
    EXPECT_THAT(answer, HasSubstr("<JournalEntryAddRs statusCode=\"0\""));
    EXPECT_THAT(answer, HasSubstr("<JournalEntryRet>\r\n<TxnID>228</TxnID>"));
    EXPECT_THAT(answer, HasSubstr("<JournalDebitLine>\r\n<TxnLineID>0</TxnLineID>\r\n<AccountRef>\r\n<ListID>39</ListID>"));
    EXPECT_THAT(answer, HasSubstr("<JournalCreditLine>\r\n<TxnLineID>1</TxnLineID>\r\n<AccountRef>\r\n<ListID>44</ListID>"));
}

// Adds QuickBooks Desktop would refuse are refused as it refuses them,
// before anything is sent.
struct UnsentCase {
    const char* Request;
    const char* Status;
    const char* Message;
};

class QboUnsentTest : public QboProcessorTest, public ::testing::WithParamInterface<UnsentCase> {};

TEST_P(QboUnsentTest, IsAnsweredWithDesktopsStatusAndNotSent) {
    const UnsentCase& c = GetParam();
    const std::string answer = SendUnsent(c.Request);
    EXPECT_THAT(answer, HasSubstr(std::string("statusCode=\"") + c.Status + "\" statusSeverity=\"Error\""));
    EXPECT_THAT(answer, HasSubstr(c.Message));
}

INSTANTIATE_TEST_SUITE_P(
    Adds, QboUnsentTest,
    ::testing::Values(
        UnsentCase{"<CheckAddRq><CheckAdd><ExpenseLineAdd><AccountRef><ListID>7</ListID></AccountRef>"
                   "<Amount>1.00</Amount></ExpenseLineAdd></CheckAdd></CheckAddRq>",
                   "3000", "The field &quot;AccountRef&quot; must have a value."},
        UnsentCase{"<JournalEntryAddRq><JournalEntryAdd>"
                   "<JournalDebitLine><AccountRef><ListID>39</ListID></AccountRef><Amount>100.00</Amount></JournalDebitLine>"
                   "<JournalCreditLine><AccountRef><ListID>44</ListID></AccountRef><Amount>99.99</Amount></JournalCreditLine>"
                   "</JournalEntryAdd></JournalEntryAddRq>",
                   "3180", "Transaction not in balance. The debits (100.00) and credits (99.99) must be equal."}));

TEST_F(QboProcessorTest, HostAndCompanyQueriesComeFromCompanyInfo) {
    Api = [](const HttpRequest&) { return Ok(Fixture("companyinfo.json")); };
    const std::string answer = Send("<HostQueryRq requestID=\"1\"/><CompanyQueryRq requestID=\"2\"/>");
    EXPECT_EQ(ApiRequests()[0].Url, "http://127.0.0.1:1/v3/company/123/companyinfo/123?minorversion=75");
    EXPECT_THAT(answer, HasSubstr("<HostRet>\r\n<ProductName>QuickBooks Online Plus</ProductName>\r\n"));
    EXPECT_THAT(answer, HasSubstr("<CompanyRet>\r\n<IsSampleCompany>false</IsSampleCompany>\r\n"
                                  "<CompanyName>Larry&apos;s Bakery</CompanyName>\r\n"));
    EXPECT_THAT(answer, HasSubstr("<FirstMonthFiscalYear>January</FirstMonthFiscalYear>"));
}

TEST_F(QboProcessorTest, AnAnswerOfAnotherFormFailsTheRequestNotTheGateway) {
    const std::string odd[] = {
        R"({"Customer":{"Id":58,"SyncToken":0,"DisplayName":["x"],"MetaData":7,"Active":"yes"}})",
        R"({"QueryResponse":{"Customer":[1,"two",null,{"Id":{}}],"totalCount":"many"}})",
        R"({"Fault":{"Error":[{"code":6240,"Message":null}]}})",
        R"({"Fault":"none"})",
        R"([1,2,3])",
        R"({"BatchItemResponse":[{"bId":0},{"bId":"0","Customer":5}]})",
    };
    for (const std::string& body : odd) {
        Api = [&](const HttpRequest&) { return Ok(body); };
        for (const char* request :
             {"<CustomerAddRq><CustomerAdd><Name>A</Name></CustomerAdd></CustomerAddRq>",
              "<CustomerQueryRq iterator=\"Start\"><MaxReturned>5</MaxReturned></CustomerQueryRq>",
              "<CustomerAddRq><CustomerAdd><Name>A</Name></CustomerAdd></CustomerAddRq>"
              "<CustomerAddRq><CustomerAdd><Name>B</Name></CustomerAdd></CustomerAddRq>",
              "<TxnDelRq><TxnDelType>Invoice</TxnDelType><TxnID>1</TxnID></TxnDelRq>", "<HostQueryRq/>"}) {
            // A failure of the request is fine; any other exception is not.
            FailureOf(Message(request, "continueOnError"));
        }
    }
}

TEST_F(QboProcessorTest, TextThatIsNotQbxmlIsAParseError) {
    const auto error = FailureOf("<QBXML><QBXMLMsgsRq>");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Number, 0x80040400u);
}

}  // namespace
}  // namespace tarn
