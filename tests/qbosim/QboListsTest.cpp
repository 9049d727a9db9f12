// Name lists: customers and jobs, vendors, items, and the company's own objects.
#include "QboFixture.h"

namespace tarn::test {
namespace {

class QboListsTest : public QboFixture {
protected:
    QboListsTest() { Connect(); }
};

TEST_F(QboListsTest, TheCompanyIsTheSampleCompanyOfTheFile) {
    const Json info = Get("companyinfo/" + realm)["CompanyInfo"];
    EXPECT_EQ(info["CompanyName"], "Tarn Sample Company");
    EXPECT_EQ(info["Id"], "1");
    EXPECT_EQ(info["Country"], "US");
    EXPECT_EQ(Query("select * from CompanyInfo")["CompanyInfo"][0]["LegalName"], "Tarn Sample Company");
    const Json preferences = Get("preferences")["Preferences"];
    EXPECT_EQ(preferences["SalesFormsPrefs"]["CustomTxnNumbers"], false);
    // The qbXML stand-in's lists, by the names its requests use.
    EXPECT_EQ(Query("select * from Customer where DisplayName = 'Abercrombie Hardware'")["Customer"][0]["BillAddr"]["City"],
              "Bayshore");
    const Json planter = Query("select * from Item where Name = 'Cedar Planter'")["Item"][0];
    EXPECT_EQ(planter["Type"], "Inventory");
    EXPECT_EQ(planter["QtyOnHand"], 40.0);
    EXPECT_EQ(planter["AssetAccountRef"]["name"], "Inventory Asset");
    EXPECT_EQ(Query("select * from Item where Name = 'Delivery Fee'")["Item"][0]["Type"], "NonInventory");
    EXPECT_EQ(Query("select count(*) from Item where Name = 'Loyalty Discount'")["totalCount"], 0);
    EXPECT_EQ(Query("select * from Term where Name = 'Net 30'")["Term"][0]["DueDays"], 30);
    EXPECT_EQ(Query("select * from TaxCode where Id = 'TAX'")["TaxCode"][0]["Taxable"], true);
    EXPECT_EQ(Query("select * from PaymentMethod where Name = 'Check'")["PaymentMethod"].size(), 1u);
    EXPECT_EQ(Query("select * from Vendor where DisplayName = 'Northwind Freight'")["Vendor"].size(), 1u);
}

TEST_F(QboListsTest, ACustomerIsMadeReadAndChangedSparsely) {
    const Json made = CreateCustomer("Acme Ltd", {{"CompanyName", "Acme Ltd"}, {"PrimaryPhone", {{"FreeFormNumber", "415-555-0100"}}},
                                                  {"Balance", 99}});
    EXPECT_EQ(made["SyncToken"], "0");
    EXPECT_EQ(made["FullyQualifiedName"], "Acme Ltd");
    EXPECT_EQ(made["Balance"], 0.0);  // not the client's to set
    EXPECT_EQ(made["Active"], true);
    EXPECT_EQ(made["domain"], "QBO");
    EXPECT_EQ(made["MetaData"]["CreateTime"], made["MetaData"]["LastUpdatedTime"]);
    EXPECT_EQ(Get("customer/" + made["Id"].get<std::string>())["Customer"], made);

    nowMillis += 60000;
    const Json changed = Post("customer", {{"Id", made["Id"]}, {"SyncToken", "0"}, {"sparse", true},
                                           {"Notes", "Ask for Ann"}})["Customer"];
    EXPECT_EQ(changed["SyncToken"], "1");
    EXPECT_EQ(changed["Notes"], "Ask for Ann");
    EXPECT_EQ(changed["PrimaryPhone"]["FreeFormNumber"], "415-555-0100");
    EXPECT_NE(changed["MetaData"]["LastUpdatedTime"], made["MetaData"]["LastUpdatedTime"]);
    EXPECT_EQ(changed["MetaData"]["CreateTime"], made["MetaData"]["CreateTime"]);

    // A full update keeps only what it names.
    const Json full = Post("customer", {{"Id", made["Id"]}, {"SyncToken", "1"}, {"DisplayName", "Acme Ltd"}})["Customer"];
    EXPECT_FALSE(full.contains("PrimaryPhone"));
    EXPECT_EQ(full["SyncToken"], "2");
}

TEST_F(QboListsTest, AStaleSyncTokenIsRefusedAndChangesNothing) {
    const Json made = CreateCustomer("Stale Co");
    Post("customer", {{"Id", made["Id"]}, {"SyncToken", "0"}, {"sparse", true}, {"Notes", "first"}});
    const Json stale = Post("customer", {{"Id", made["Id"]}, {"SyncToken", "0"}, {"sparse", true}, {"Notes", "second"}});
    EXPECT_EQ(last.Status, 400);
    EXPECT_EQ(stale["Fault"]["type"], "ValidationFault");
    EXPECT_EQ(stale["Fault"]["Error"][0]["code"], "5010");
    EXPECT_EQ(stale["Fault"]["Error"][0]["Message"], "Stale Object Error");
    EXPECT_EQ(Get("customer/" + made["Id"].get<std::string>())["Customer"]["Notes"], "first");
    EXPECT_EQ(FaultCode(Post("customer", {{"Id", "9999"}, {"SyncToken", "0"}, {"sparse", true}})), "610");
    EXPECT_EQ(FaultCode(Post("customer", {{"Id", made["Id"]}, {"sparse", true}})), "2020");
}

TEST_F(QboListsTest, NamesAreUniqueAmongCustomersVendorsAndEmployees) {
    CreateCustomer("Same Name");
    const Json duplicate = Post("customer", {{"DisplayName", "same name"}});
    EXPECT_EQ(FaultCode(duplicate), "6240");
    EXPECT_EQ(duplicate["Fault"]["Error"][0]["Message"], "Duplicate Name Exists Error");
    EXPECT_EQ(FaultCode(Post("vendor", {{"DisplayName", "SAME NAME"}})), "6240");
    EXPECT_EQ(FaultCode(Post("employee", {{"DisplayName", "Same Name"}})), "6240");
    EXPECT_EQ(Post("item", {{"Name", "Same Name"}, {"Type", "Service"}, {"IncomeAccountRef", {{"value", IdOf("Account", "Sales")}}}})["Item"]["Name"],
              "Same Name");  // items have names of their own
    EXPECT_EQ(FaultCode(Post("customer", {{"CompanyName", ""}})), "2020");
}

TEST_F(QboListsTest, AJobIsACustomerBelowItsParent) {
    const Json parent = CreateCustomer("Cole Builders");
    const Json job = CreateCustomer("Kitchen", {{"ParentRef", {{"value", parent["Id"]}}}, {"Job", false}});
    EXPECT_EQ(job["Job"], true);
    EXPECT_EQ(job["FullyQualifiedName"], "Cole Builders:Kitchen");
    EXPECT_EQ(job["Level"], 1);
    EXPECT_EQ(job["ParentRef"]["name"], "Cole Builders");
    const Json renamed = Post("customer", {{"Id", parent["Id"]}, {"SyncToken", parent["SyncToken"]}, {"sparse", true},
                                           {"DisplayName", "Cole Home"}})["Customer"];
    EXPECT_EQ(renamed["FullyQualifiedName"], "Cole Home");
    EXPECT_EQ(Get("customer/" + job["Id"].get<std::string>())["Customer"]["FullyQualifiedName"], "Cole Home:Kitchen");
    EXPECT_EQ(FaultCode(Post("customer", {{"DisplayName", "Orphan"}, {"ParentRef", {{"value", "4242"}}}})), "2500");
}

TEST_F(QboListsTest, AnInactiveElementGivesItsNameBackAndCannotBeUsed) {
    const Json gone = CreateCustomer("Gone Ltd");
    const Json inactive = Post("customer", {{"Id", gone["Id"]}, {"SyncToken", "0"}, {"sparse", true}, {"Active", false}})["Customer"];
    EXPECT_EQ(inactive["DisplayName"], "Gone Ltd (deleted)");
    EXPECT_EQ(CreateCustomer("Gone Ltd")["DisplayName"], "Gone Ltd");
    const Json refused = Post("invoice", {{"CustomerRef", {{"value", gone["Id"]}}},
                                          {"Line", {{{"Amount", 10}, {"DetailType", "SalesItemLineDetail"},
                                                     {"SalesItemLineDetail", {{"ItemRef", {{"value", IdOf("Item", "Consulting")}}}}}}}}});
    EXPECT_EQ(FaultCode(refused), "610");
    EXPECT_EQ(FaultCode(Post("customer", {{"Id", gone["Id"]}}, {{"operation", "delete"}})), "500");  // lists are kept
}

TEST_F(QboListsTest, ItemsNeedTheirAccountsAndAKnownType) {
    EXPECT_EQ(FaultCode(Post("item", {{"Name", "Widget"}, {"Type", "Service"}})), "2020");
    EXPECT_EQ(FaultCode(Post("item", {{"Name", "Widget"}, {"Type", "Other Charge"}, {"IncomeAccountRef", {{"value", IdOf("Account", "Sales")}}}})),
              "2010");
    const Json refused = Post("item", {{"Name", "Widget"}, {"Type", "Service"}, {"IncomeAccountRef", {{"value", "999"}}}});
    EXPECT_EQ(refused["Fault"]["Error"][0]["Detail"], "Invalid Reference Id : Accounts element id 999 not found");
    const Json widget = Post("item", {{"Name", "Widget"}, {"Type", "Service"}, {"UnitPrice", 12.5},
                                      {"IncomeAccountRef", {{"value", IdOf("Account", "Sales")}}}})["Item"];
    EXPECT_EQ(widget["FullyQualifiedName"], "Widget");
    EXPECT_EQ(widget["IncomeAccountRef"]["name"], "Sales");
    EXPECT_EQ(widget["TrackQtyOnHand"], false);
    const Json account = Post("account", {{"Name", "Petty Cash"}, {"AccountType", "Bank"}})["Account"];
    EXPECT_EQ(account["Classification"], "Asset");
    EXPECT_EQ(FaultCode(Post("account", {{"Name", "Petty Cash"}, {"AccountType", "Bank"}})), "6240");
}

}  // namespace
}  // namespace tarn::test
