// Batches and requestid replays.
#include "QboFixture.h"

namespace tarn::test {
namespace {

class QboBatchTest : public QboFixture {
protected:
    QboBatchTest() { Connect(); }
};

TEST_F(QboBatchTest, ARequestIdAnsweredBeforeGetsTheSameAnswerAndWritesNothing) {
    const Json body = {{"DisplayName", "Once Only Ltd"}};
    const Json first = Post("customer", body, {{"requestid", "4957"}, {"minorversion", "75"}});
    const std::string firstBody = last.Body;
    nowMillis += 5000;
    Post("customer", body, {{"requestid", "4957"}, {"minorversion", "75"}});
    EXPECT_EQ(last.Status, 200);
    EXPECT_EQ(last.Body, firstBody);
    EXPECT_EQ(Query("select count(*) from Customer where DisplayName = 'Once Only Ltd'")["totalCount"], 1);
    // Without a requestid the second one is a new request, refused for its name.
    EXPECT_EQ(FaultCode(Post("customer", body)), "6240");
    // A refused request is refused again, even when it could run now.
    Post("customer", {{"DisplayName", "Once Only Ltd"}}, {{"requestid", "4958"}});
    const std::string refused = last.Body;
    Post("customer", {{"DisplayName", "Another Ltd"}}, {{"requestid", "4958"}});
    EXPECT_EQ(last.Body, refused);
    EXPECT_EQ(Query("select count(*) from Customer where DisplayName = 'Another Ltd'")["totalCount"], 0);
    // Replays outlive a restart: they are kept in the company file.
    Start({});
    Post("customer", body, {{"requestid", "4957"}});
    EXPECT_EQ(last.Body, firstBody);
    EXPECT_EQ(first["Customer"]["DisplayName"], "Once Only Ltd");
}

TEST_F(QboBatchTest, ABatchAnswersEachItemByItsBatchId) {
    const Json made = CreateCustomer("Batch Stale");
    Post("customer", {{"Id", made["Id"]}, {"SyncToken", "0"}, {"sparse", true}, {"Notes", "moved on"}});
    const Json request = {
        {"BatchItemRequest",
         {{{"bId", "bid1"}, {"operation", "create"}, {"Vendor", {{"DisplayName", "Smith Family Store"}}}},
          {{"bId", "bid2"}, {"operation", "create"}, {"Customer", {{"DisplayName", "Batch Stale"}}}},
          {{"bId", "bid3"}, {"operation", "update"},
           {"Customer", {{"Id", made["Id"]}, {"SyncToken", "0"}, {"sparse", true}, {"Notes", "late"}}}},
          {{"bId", "bid4"}, {"operation", "delete"}, {"Invoice", {{"Id", "129"}, {"SyncToken", "0"}}}},
          {{"bId", "bid5"}, {"Query", "select * from Vendor where DisplayName = 'Smith Family Store'"}}}}};
    const Json answer = Post("batch", request, {{"requestid", "batch-1"}});
    const std::string answered = last.Body;
    ASSERT_EQ(answer["BatchItemResponse"].size(), 5u) << last.Body;
    const Json& items = answer["BatchItemResponse"];
    EXPECT_EQ(items[0]["bId"], "bid1");
    EXPECT_EQ(items[0]["Vendor"]["DisplayName"], "Smith Family Store");
    EXPECT_EQ(items[1]["Fault"]["Error"][0]["code"], "6240");
    EXPECT_EQ(items[2]["Fault"]["Error"][0]["code"], "5010");
    EXPECT_EQ(items[3]["Fault"]["Error"][0]["code"], "610");
    EXPECT_EQ(items[4]["bId"], "bid5");
    EXPECT_EQ(items[4]["QueryResponse"]["Vendor"][0]["Id"], items[0]["Vendor"]["Id"]);
    EXPECT_TRUE(answer["time"].is_string());
    // The refused items changed nothing; the batch comes back the same when repeated.
    EXPECT_EQ(Get("customer/" + made["Id"].get<std::string>())["Customer"]["Notes"], "moved on");
    Post("batch", request, {{"requestid", "batch-1"}});
    EXPECT_EQ(last.Body, answered);
    EXPECT_EQ(Query("select count(*) from Vendor where DisplayName = 'Smith Family Store'")["totalCount"], 1);
}

TEST_F(QboBatchTest, ABatchHasAtMostThirtyItemsEachWithItsId) {
    Json items = Json::array();
    for (int i = 0; i < 31; ++i) items.push_back({{"bId", std::to_string(i)}, {"Query", "select * from Term"}});
    EXPECT_EQ(FaultCode(Post("batch", {{"BatchItemRequest", items}})), "2010");
    const Json answer = Post("batch", {{"BatchItemRequest", {{{"Query", "select * from Term"}}}}});
    EXPECT_EQ(answer["BatchItemResponse"][0]["Fault"]["Error"][0]["code"], "2020");
    last = Call("POST", Api("batch"), {}, "{not json", Bearer());
    EXPECT_EQ(last.Status, 400);
}

}  // namespace
}  // namespace tarn::test
