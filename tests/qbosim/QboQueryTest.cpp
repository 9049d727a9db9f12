// The query language: its statements, and the pages and counts it answers.
#include "qbosim/QboQuery.h"

#include "QboFixture.h"
#include "qbosim/QboFault.h"

namespace tarn::test {
namespace {

TEST(QboQueryParseTest, StatementsOfTheLanguage) {
    const QboQuery query = QboQuery::Parse(
        "select * from Customer where DisplayName LIKE 'A%' AND Id IN ('1', '2') and Balance >= 10.5 "
        "ORDERBY DisplayName DESC STARTPOSITION 101 MAXRESULTS 100");
    EXPECT_EQ(query.Entity(), "Customer");
    ASSERT_EQ(query.Where().size(), 3u);
    EXPECT_EQ(query.Where()[0].Op, "LIKE");
    EXPECT_EQ(query.Where()[1].Values.size(), 2u);
    EXPECT_EQ(query.Where()[2].Values[0], 10.5);
    EXPECT_EQ(query.StartPosition(), 101);
    EXPECT_EQ(query.MaxResults(), 100);
    EXPECT_TRUE(QboQuery::Parse("SELECT COUNT(*) FROM Invoice").Count());
    EXPECT_EQ(QboQuery::Parse("SELECT * FROM Item MAXRESULTS 5000").MaxResults(), QboQuery::MostResults);
    EXPECT_EQ(QboQuery::Parse("SELECT * FROM Customer WHERE DisplayName = 'O\\'Brien'").Where()[0].Values[0],
              "O'Brien");
}

TEST(QboQueryParseTest, WhatIsNotAStatementIsAParseFault) {
    for (const char* text : {"", "SELECT", "SELECT * Customer", "SELECT * FROM Customer WHERE",
                             "SELECT * FROM Customer WHERE DisplayName = 'open", "SELECT * FROM Customer; DROP",
                             "SELECT * FROM Customer WHERE Name LIKE", "SELECT * FROM Customer MAXRESULTS x",
                             "SELECT * FROM Customer WHERE Id IN ()", "DELETE FROM Customer",
                             "SELECT * FROM Customer WHERE Balance > 99999999999999999999999",
                             "SELECT * FROM Customer STARTPOSITION 1.5", "SELECT * FROM Customer MAXRESULTS 99999999999999999999"}) {
        try {
            QboQuery::Parse(text);
            ADD_FAILURE() << "parsed: " << text;
        } catch (const QboFault& fault) {
            EXPECT_EQ(fault.Code(), "4000") << text;
            EXPECT_EQ(fault.Body()["Fault"]["Error"][0]["Message"], "Error parsing query");
        }
    }
}

TEST(QboQueryMatchTest, ConditionsCompareAsTheApiDoes) {
    const Json customer = Json::parse(R"({"Id":"58","DisplayName":"Bill's Windsurf Shop","Balance":85.0,
        "Active":true,"ParentRef":{"value":"2","name":"Amy"},"MetaData":{"LastUpdatedTime":"2014-09-18T12:56:01-07:00"}})");
    struct Case {
        const char* where;
        bool matches;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"DisplayName = 'BILL\\'S WINDSURF SHOP'", true},
             {"DisplayName LIKE '%windsurf%'", true},
             {"DisplayName LIKE 'Bill%'", true},
             {"DisplayName LIKE '%Shop'", true},
             {"DisplayName LIKE '%Surf'", false},
             {"Id IN ('1', '58')", true},
             {"Id IN ('1', '5')", false},
             {"Balance > '80'", true},
             {"Balance < 80", false},
             {"Active = true", true},
             {"Active IN (true, false)", true},
             {"ParentRef = '2'", true},
             {"MetaData.LastUpdatedTime > '2014-09-18T19:00:00Z'", true},
             {"MetaData.LastUpdatedTime >= '2014-09-19'", false},
             {"DisplayName LIKE 'B%' AND Balance = 85", true},
             {"DisplayName LIKE 'B%' AND Balance = 84", false},
             {"CompanyName = 'x'", false},
         }) {
        EXPECT_EQ(QboQuery::Parse(std::string("SELECT * FROM Customer WHERE ") + c.where).Matches(customer), c.matches)
            << c.where;
    }
}

using QboQueryTest = QboFixture;

TEST_F(QboQueryTest, PagesOfAQueryAndItsCount) {
    Connect();
    for (int i = 0; i < 250; ++i) CreateCustomer("Page Customer " + std::to_string(1000 + i));
    const std::string where = "FROM Customer WHERE DisplayName LIKE 'Page%'";
    EXPECT_EQ(Query("SELECT COUNT(*) " + where)["totalCount"], 250);
    std::vector<std::string> names;
    for (int start = 1; start <= 251; start += 100) {
        const Json page = Query("SELECT * " + where + " ORDERBY DisplayName STARTPOSITION " + std::to_string(start) +
                                " MAXRESULTS 100");
        if (start == 201) {
            EXPECT_EQ(page["maxResults"], 50);
            EXPECT_EQ(page["startPosition"], 201);
        }
        if (start > 250) {
            EXPECT_EQ(page, Json::object());  // past the end: no entity, no positions
            continue;
        }
        for (const Json& customer : page["Customer"]) names.push_back(customer["DisplayName"]);
    }
    ASSERT_EQ(names.size(), 250u);
    EXPECT_EQ(names.front(), "Page Customer 1000");
    EXPECT_EQ(names.back(), "Page Customer 1249");
    EXPECT_EQ(Query("SELECT * " + where + " ORDERBY DisplayName DESC MAXRESULTS 1")["Customer"][0]["DisplayName"],
              "Page Customer 1249");
}

TEST_F(QboQueryTest, IdsAndUniqueNamesAreLookedUpAsEveryOtherCondition) {
    Connect();
    const std::string cole = IdOf("Customer", "Cole Home Builders");
    const Json two = Query("select * from Customer where DisplayName IN ('cole home builders', 'Baker Street Bakery', 'Nobody') "
                           "and Id != '" + cole + "'");
    ASSERT_EQ(two["Customer"].size(), 1u);
    EXPECT_EQ(two["Customer"][0]["DisplayName"], "Baker Street Bakery");
    EXPECT_EQ(Query("select count(*) from Customer where Id IN ('" + cole + "', '" + cole + "')")["totalCount"], 1);
    EXPECT_EQ(Query("select * from Vendor where DisplayName = 'Cole Home Builders'"), Json::object());
    EXPECT_EQ(Query("select count(*) from Account where FullyQualifiedName = 'checking'")["totalCount"], 1);
    const Json job = CreateCustomer("Baking Job", {{"ParentRef", {{"value", cole}}}});
    const Json starts = Query("select * from Customer where DisplayName LIKE 'bak%' ORDERBY DisplayName");
    ASSERT_EQ(starts["Customer"].size(), 2u);
    EXPECT_EQ(starts["Customer"][0]["DisplayName"], "Baker Street Bakery");
    EXPECT_EQ(starts["Customer"][1]["FullyQualifiedName"], "Cole Home Builders:Baking Job");
    EXPECT_EQ(Query("select count(*) from Customer where DisplayName LIKE 'ba%y'")["totalCount"], 1);
    EXPECT_EQ(Query("select count(*) from Vendor where DisplayName LIKE 'Bak%'")["totalCount"], 0);
    // The same elements in the same order whichever way they are found.
    const Json byPrefix = Query("select * from Customer where DisplayName LIKE 'B%'");
    ASSERT_EQ(byPrefix["Customer"].size(), 2u);
    EXPECT_EQ(Query("select * from Customer where Id IN ('" + job["Id"].get<std::string>() +
                    "', '1', '2', '3') and DisplayName LIKE 'B%'"),
              byPrefix);
    EXPECT_EQ(Query("select * from Customer where DisplayName LIKE 'B%%'"), byPrefix);  // not a range: every customer read
    EXPECT_EQ(job["Level"], 1);
}

TEST_F(QboQueryTest, NameListsAnswerActiveElementsUnlessAskedForOthers) {
    Connect();
    Json gone = CreateCustomer("Gone Ltd");
    Post("customer", {{"Id", gone["Id"]}, {"SyncToken", gone["SyncToken"]}, {"sparse", true}, {"Active", false}});
    EXPECT_EQ(Query("SELECT * FROM Customer WHERE DisplayName LIKE 'Gone%'"), Json::object());
    const Json all = Query("SELECT * FROM Customer WHERE DisplayName LIKE 'Gone%' AND Active IN (true, false)");
    ASSERT_EQ(all["Customer"].size(), 1u);
    EXPECT_EQ(all["Customer"][0]["DisplayName"], "Gone Ltd (deleted)");
}

TEST_F(QboQueryTest, AStatementMayComeAsAPostBodyAndNameFields) {
    Connect();
    last = Call("POST", Api("query"), {}, "select Id, DisplayName from Customer where DisplayName = 'Cole Home Builders'",
                {{"authorization", "Bearer " + accessToken}, {"content-type", "application/text"}});
    const Json answer = Json::parse(last.Body)["QueryResponse"]["Customer"][0];
    EXPECT_EQ(answer["DisplayName"], "Cole Home Builders");
    EXPECT_FALSE(answer.contains("Balance"));
    EXPECT_EQ(answer["sparse"], true);
    EXPECT_EQ(FaultCode(Get("query", {{"query", "SELECT * FROM Nothing"}})), "4000");
    EXPECT_EQ(last.Status, 400);
}

}  // namespace
}  // namespace tarn::test
