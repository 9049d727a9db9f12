// Transactions: their lines and totals, and what they do to balances.
#include "QboFixture.h"

namespace tarn::test {
namespace {

class QboTransactionsTest : public QboFixture {
protected:
    QboTransactionsTest() {
        Connect();
        customer = CreateCustomer("Acme Ltd");
        customerId = customer["Id"];
        consulting = IdOf("Item", "Consulting");
        installation = IdOf("Item", "Installation");
        planter = IdOf("Item", "Cedar Planter");
    }

    static Json SalesLine(const std::string& item, double qty, Json more = Json::object()) {
        Json detail = {{"ItemRef", {{"value", item}}}, {"Qty", qty}};
        for (auto& [key, value] : more.items()) detail[key] = value;
        return {{"DetailType", "SalesItemLineDetail"}, {"SalesItemLineDetail", detail}};
    }
    // Three lines and a 10% discount: 2 x 125 + 1 x 85 + 3 x 45 = 470, less 47.
    Json ThreeLineInvoice() {
        return Post("invoice", {{"CustomerRef", {{"value", customerId}}},
                                {"TxnDate", "2027-01-01"},
                                {"SalesTermRef", {{"value", IdOf("Term", "Net 30")}}},
                                {"Line", {SalesLine(consulting, 2, {{"UnitPrice", 125}}), SalesLine(installation, 1),
                                          SalesLine(planter, 3),
                                          {{"DetailType", "DiscountLineDetail"},
                                           {"DiscountLineDetail", {{"PercentBased", true}, {"DiscountPercent", 10}}}}}}})["Invoice"];
    }
    Json Pay(const std::string& invoiceId, double amount, double total) {
        return Post("payment", {{"CustomerRef", {{"value", customerId}}},
                                {"TotalAmt", total},
                                {"Line", {{{"Amount", amount},
                                           {"LinkedTxn", {{{"TxnId", invoiceId}, {"TxnType", "Invoice"}}}}}}}});
    }
    double CustomerBalance() { return Get("customer/" + customerId)["Customer"]["Balance"]; }

    Json customer;
    std::string customerId, consulting, installation, planter;
};

TEST_F(QboTransactionsTest, AnInvoiceHasItsLinesASubtotalADiscountAndATotal) {
    const Json invoice = ThreeLineInvoice();
    ASSERT_TRUE(invoice.contains("Line")) << last.Body;
    const Json& lines = invoice["Line"];
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0]["Id"], "1");
    EXPECT_EQ(lines[0]["LineNum"], 1);
    EXPECT_EQ(lines[0]["Amount"], 250.0);
    EXPECT_EQ(lines[0]["SalesItemLineDetail"]["ItemRef"]["name"], "Consulting");
    EXPECT_EQ(lines[1]["SalesItemLineDetail"]["UnitPrice"], 85.0);  // the item's price
    EXPECT_EQ(lines[2]["Amount"], 135.0);
    EXPECT_EQ(lines[3]["DetailType"], "SubTotalLineDetail");
    EXPECT_EQ(lines[3]["Amount"], 470.0);
    EXPECT_EQ(lines[4]["DetailType"], "DiscountLineDetail");
    EXPECT_EQ(lines[4]["Amount"], 47.0);
    EXPECT_EQ(invoice["TotalAmt"], 423.0);
    EXPECT_EQ(invoice["Balance"], 423.0);
    EXPECT_EQ(invoice["DocNumber"], "1001");
    EXPECT_EQ(invoice["DueDate"], "2027-01-31");
    EXPECT_EQ(invoice["CustomerRef"]["name"], "Acme Ltd");
    EXPECT_EQ(CustomerBalance(), 423.0);
    EXPECT_EQ(Get("item/" + planter)["Item"]["QtyOnHand"], 37);
    const Json found = Query("select * from Invoice where CustomerRef = '" + customerId + "'");
    EXPECT_EQ(found["Invoice"][0]["Id"], invoice["Id"]);
}

TEST_F(QboTransactionsTest, WhatAnInvoiceMayNotBe) {
    const Json line = SalesLine(consulting, 1);
    EXPECT_EQ(FaultCode(Post("invoice", {{"Line", {line}}})), "2020");
    EXPECT_EQ(FaultCode(Post("invoice", {{"CustomerRef", {{"value", customerId}}}})), "2020");
    const Json unknownItem = Post("invoice", {{"CustomerRef", {{"value", customerId}}}, {"Line", {SalesLine("777", 1)}}});
    EXPECT_EQ(FaultCode(unknownItem), "2500");
    EXPECT_EQ(unknownItem["Fault"]["Error"][0]["element"], "Line.SalesItemLineDetail.ItemRef");
    EXPECT_EQ(FaultCode(Post("invoice", {{"CustomerRef", {{"value", "777"}}}, {"Line", {line}}})), "2500");
    EXPECT_EQ(FaultCode(Post("invoice", {{"CustomerRef", {{"value", customerId}}},
                                         {"Line", {{{"DetailType", "SalesItemLineDetail"},
                                                    {"SalesItemLineDetail", {{"ItemRef", {{"value", "1"}}}}}}}}})),
              "");  // an item's price stands in for a missing amount
    EXPECT_EQ(CustomerBalance(), 2.5);
}

TEST_F(QboTransactionsTest, MembersOfTheWrongTypeAreTheRequestsFaultAndWriteNothing) {
    for (const char* body : {R"({"CustomerRef":{"value":"%"},"Line":"x"})",
                             R"({"CustomerRef":{"value":"%"},"Line":[{"DetailType":"SalesItemLineDetail","SalesItemLineDetail":"x"}]})",
                             R"({"CustomerRef":{"value":"%"},"Line":[{"DetailType":"SalesItemLineDetail","SalesItemLineDetail":{"ItemRef":"3"}}]})",
                             R"({"CustomerRef":{"value":"%"},"Line":[{"DetailType":"SalesItemLineDetail","SalesItemLineDetail":{"Qty":"two","UnitPrice":5}}]})",
                             R"({"CustomerRef":["%"],"Line":[]})", R"([1,2])", R"("text")"}) {
        std::string text = body;
        if (const size_t at = text.find('%'); at != std::string::npos) text.replace(at, 1, customerId);
        last = Call("POST", Api("invoice"), {{"requestid", "wrong-" + std::to_string(text.size())}}, text, Bearer());
        EXPECT_EQ(last.Status, 400) << text << " " << last.Body;
    }
    EXPECT_EQ(Query("select count(*) from Invoice")["totalCount"], 0);
    EXPECT_EQ(CustomerBalance(), 0.0);
    const Json batch = Post("batch", {{"BatchItemRequest", {{{"bId", "1"}, {"operation", "create"}, {"Invoice", {{"CustomerRef", {{"value", customerId}}}, {"Line", {{{"DetailType", "SalesItemLineDetail"}, {"SalesItemLineDetail", "x"}}}}}}},
                                                            {{"bId", "2"}, {"operation", "create"}, {"Customer", {{"DisplayName", "After The Fault"}}}}}}});
    EXPECT_EQ(batch["BatchItemResponse"][0]["Fault"]["Error"][0]["code"], "2010") << last.Body;
    EXPECT_EQ(batch["BatchItemResponse"][1]["Customer"]["DisplayName"], "After The Fault");
}

TEST_F(QboTransactionsTest, APaymentAppliesToItsInvoice) {
    const Json invoice = ThreeLineInvoice();
    const std::string invoiceId = invoice["Id"];
    const Json payment = Pay(invoiceId, 400, 450)["Payment"];
    EXPECT_EQ(payment["UnappliedAmt"], 50.0);
    EXPECT_EQ(payment["Line"][0]["LinkedTxn"][0]["TxnType"], "Invoice");
    const Json paid = Get("invoice/" + invoiceId)["Invoice"];
    EXPECT_EQ(paid["Balance"], 23.0);
    EXPECT_EQ(paid["SyncToken"], "1");
    EXPECT_EQ(paid["LinkedTxn"][0], (Json{{"TxnId", payment["Id"]}, {"TxnType", "Payment"}}));
    EXPECT_EQ(CustomerBalance(), -27.0);  // the unapplied 50 is the customer's credit

    EXPECT_EQ(FaultCode(Pay(invoiceId, 30, 30)), "6000");  // more than the open balance
    EXPECT_EQ(FaultCode(Pay("999", 1, 1)), "2500");
    const Json other = CreateCustomer("Other Ltd");
    EXPECT_EQ(FaultCode(Post("payment", {{"CustomerRef", {{"value", other["Id"]}}}, {"TotalAmt", 5},
                                         {"Line", {{{"Amount", 5}, {"LinkedTxn", {{{"TxnId", invoiceId}, {"TxnType", "Invoice"}}}}}}}})),
              "6000");

    // Deleting the payment gives the invoice its balance back; then the invoice may go.
    EXPECT_EQ(FaultCode(Post("invoice", {{"Id", invoiceId}, {"SyncToken", "1"}}, {{"operation", "delete"}})), "6000");
    const Json deleted = Post("payment", {{"Id", payment["Id"]}, {"SyncToken", "0"}}, {{"operation", "delete"}});
    EXPECT_EQ(deleted["Payment"], (Json{{"status", "Deleted"}, {"domain", "QBO"}, {"Id", payment["Id"]}}));
    EXPECT_EQ(Get("invoice/" + invoiceId)["Invoice"]["Balance"], 423.0);
    EXPECT_EQ(FaultCode(Post("invoice", {{"Id", invoiceId}, {"SyncToken", "1"}}, {{"operation", "delete"}})), "5010");
    Post("invoice", {{"Id", invoiceId}, {"SyncToken", "2"}}, {{"operation", "delete"}});
    EXPECT_EQ(last.Status, 200) << last.Body;
    EXPECT_EQ(CustomerBalance(), 0.0);
    EXPECT_EQ(Get("item/" + planter)["Item"]["QtyOnHand"], 40);
    EXPECT_EQ(FaultCode(Get("invoice/" + invoiceId)), "610");
}

TEST_F(QboTransactionsTest, AnUpdatedInvoiceMovesTheBalanceButNotBelowWhatIsPaid) {
    const Json invoice = ThreeLineInvoice();
    Pay(invoice["Id"], 100, 100);
    const Json smaller = Post("invoice", {{"Id", invoice["Id"]}, {"SyncToken", "1"}, {"sparse", true},
                                          {"Line", {SalesLine(consulting, 1)}}})["Invoice"];
    EXPECT_EQ(smaller["TotalAmt"], 125.0);
    EXPECT_EQ(smaller["Balance"], 25.0);
    EXPECT_EQ(smaller["DocNumber"], "1001");
    EXPECT_EQ(CustomerBalance(), 25.0);
    EXPECT_EQ(FaultCode(Post("invoice", {{"Id", invoice["Id"]}, {"SyncToken", "2"}, {"sparse", true},
                                         {"Line", {SalesLine(consulting, 0.5)}}})),
              "6000");
    EXPECT_EQ(CustomerBalance(), 25.0);  // the refused update changed nothing
}

TEST_F(QboTransactionsTest, SalesReceiptsCreditMemosAndEstimates) {
    const Json receipt = Post("salesreceipt", {{"CustomerRef", {{"value", customerId}}},
                                               {"Line", {SalesLine(consulting, 1)}}})["SalesReceipt"];
    EXPECT_EQ(receipt["TotalAmt"], 125.0);
    EXPECT_EQ(receipt["Balance"], 0);
    const Json credit = Post("creditmemo", {{"CustomerRef", {{"value", customerId}}},
                                            {"Line", {SalesLine(installation, 1)}}})["CreditMemo"];
    EXPECT_EQ(credit["RemainingCredit"], 85.0);
    EXPECT_EQ(CustomerBalance(), -85.0);
    const Json estimate = Post("estimate", {{"CustomerRef", {{"value", customerId}}},
                                            {"Line", {SalesLine(consulting, 4)}}})["Estimate"];
    EXPECT_EQ(estimate["TxnStatus"], "Pending");
    EXPECT_EQ(estimate["TotalAmt"], 500.0);
    EXPECT_EQ(CustomerBalance(), -85.0);
}

TEST_F(QboTransactionsTest, APaymentMayUseACreditMemosCredit) {
    const Json invoice = ThreeLineInvoice();  // 423
    const Json credit = Post("creditmemo", {{"CustomerRef", {{"value", customerId}}},
                                            {"Line", {SalesLine(installation, 1)}}})["CreditMemo"];  // 85
    const Json payment = Post("payment", {{"CustomerRef", {{"value", customerId}}}, {"TotalAmt", 338},
                                          {"Line", {{{"Amount", 423}, {"LinkedTxn", {{{"TxnId", invoice["Id"]}, {"TxnType", "Invoice"}}}}},
                                                    {{"Amount", 85}, {"LinkedTxn", {{{"TxnId", credit["Id"]}, {"TxnType", "CreditMemo"}}}}}}}});
    EXPECT_EQ(payment["Payment"]["UnappliedAmt"], 0.0) << last.Body;
    EXPECT_EQ(Get("invoice/" + invoice["Id"].get<std::string>())["Invoice"]["Balance"], 0.0);
    EXPECT_EQ(Get("creditmemo/" + credit["Id"].get<std::string>())["CreditMemo"]["RemainingCredit"], 0.0);
    EXPECT_EQ(CustomerBalance(), 0.0);
    EXPECT_EQ(FaultCode(Post("creditmemo", {{"Id", credit["Id"]}, {"SyncToken", "1"}}, {{"operation", "delete"}})), "6000");
}

TEST_F(QboTransactionsTest, BillsAndBillPaymentsMoveTheVendorsBalance) {
    const std::string vendor = IdOf("Vendor", "Pacific Supply Co");
    const Json bill = Post("bill", {{"VendorRef", {{"value", vendor}}},
                                    {"Line", {{{"Amount", 200}, {"DetailType", "AccountBasedExpenseLineDetail"},
                                               {"AccountBasedExpenseLineDetail", {{"AccountRef", {{"value", IdOf("Account", "Office Supplies")}}}}}},
                                              {{"DetailType", "ItemBasedExpenseLineDetail"},
                                               {"ItemBasedExpenseLineDetail", {{"ItemRef", {{"value", planter}}}, {"Qty", 2}, {"UnitPrice", 20}}}}}}})["Bill"];
    EXPECT_EQ(bill["TotalAmt"], 240.0);
    EXPECT_EQ(bill["Balance"], 240.0);
    EXPECT_EQ(Get("item/" + planter)["Item"]["QtyOnHand"], 42);
    EXPECT_EQ(Get("vendor/" + vendor)["Vendor"]["Balance"], 240.0);
    const Json check = Post("billpayment", {{"VendorRef", {{"value", vendor}}}, {"PayType", "Check"}, {"TotalAmt", 240},
                                            {"CheckPayment", {{"BankAccountRef", {{"value", IdOf("Account", "Checking")}}}}},
                                            {"Line", {{{"Amount", 240}, {"LinkedTxn", {{{"TxnId", bill["Id"]}, {"TxnType", "Bill"}}}}}}}});
    EXPECT_EQ(check["BillPayment"]["CheckPayment"]["BankAccountRef"]["name"], "Checking") << last.Body;
    EXPECT_EQ(Get("bill/" + bill["Id"].get<std::string>())["Bill"]["Balance"], 0.0);
    EXPECT_EQ(Get("vendor/" + vendor)["Vendor"]["Balance"], 0.0);
    EXPECT_EQ(FaultCode(Post("billpayment", {{"VendorRef", {{"value", vendor}}}, {"TotalAmt", 1}})), "2020");
    const Json order = Post("purchaseorder", {{"VendorRef", {{"value", vendor}}},
                                              {"Line", {{{"DetailType", "ItemBasedExpenseLineDetail"},
                                                         {"ItemBasedExpenseLineDetail", {{"ItemRef", {{"value", planter}}}, {"Qty", 5}, {"UnitPrice", 20}}}}}}})["PurchaseOrder"];
    EXPECT_EQ(order["POStatus"], "Open");
    EXPECT_EQ(Get("item/" + planter)["Item"]["QtyOnHand"], 42);  // ordered, not received
}

// A check is a Purchase with PaymentType Check paid from AccountRef, its
// payee an EntityRef with its type (the shapes of Intuit's Purchase
// reference, purchase.md of the mirror named in tests/qbo/fixtures/SOURCES.md).
TEST_F(QboTransactionsTest, APurchaseIsPaidFromItsAccountAndReceivesItsItems) {
    const std::string vendor = IdOf("Vendor", "Pacific Supply Co");
    const std::string checking = IdOf("Account", "Checking");
    const Json check = Post("purchase", {{"PaymentType", "Check"}, {"AccountRef", {{"value", checking}}},
                                         {"EntityRef", {{"value", vendor}, {"type", "Vendor"}}},
                                         {"Line", {{{"Amount", 60}, {"DetailType", "AccountBasedExpenseLineDetail"},
                                                    {"AccountBasedExpenseLineDetail", {{"AccountRef", {{"value", IdOf("Account", "Office Supplies")}}}}}},
                                                   {{"DetailType", "ItemBasedExpenseLineDetail"},
                                                    {"ItemBasedExpenseLineDetail", {{"ItemRef", {{"value", planter}}}, {"Qty", 2}, {"UnitPrice", 20}}}}}}})["Purchase"];
    EXPECT_EQ(check["TotalAmt"], 100.0) << last.Body;
    EXPECT_EQ(check["AccountRef"]["name"], "Checking");
    EXPECT_EQ(check["Line"][1]["Amount"], 40.0);
    EXPECT_EQ(Get("item/" + planter)["Item"]["QtyOnHand"], 42);
    EXPECT_EQ(Get("vendor/" + vendor)["Vendor"]["Balance"], 0.0) << "a check paid at once owes nothing";
    const Json line = {{"Amount", 5}, {"DetailType", "AccountBasedExpenseLineDetail"},
                       {"AccountBasedExpenseLineDetail", {{"AccountRef", {{"value", checking}}}}}};
    EXPECT_EQ(FaultCode(Post("purchase", {{"AccountRef", {{"value", checking}}}, {"Line", {line}}})), "2020");
    EXPECT_EQ(FaultCode(Post("purchase", {{"PaymentType", "Check"}, {"Line", {line}}})), "2020");
    EXPECT_EQ(FaultCode(Post("purchase", {{"PaymentType", "Barter"}, {"AccountRef", {{"value", checking}}}, {"Line", {line}}})),
              "2010");
}

// Debit and credit lines as in Intuit's JournalEntry reference
// (journalentry.md of the mirror in tests/qbo/fixtures/SOURCES.md).
TEST_F(QboTransactionsTest, AJournalEntryMustBalance) {
    const auto line = [](const char* posting, const std::string& account, double amount) {
        return Json{{"DetailType", "JournalEntryLineDetail"}, {"Amount", amount},
                    {"JournalEntryLineDetail", {{"PostingType", posting}, {"AccountRef", {{"value", account}}}}}};
    };
    const std::string checking = IdOf("Account", "Checking");
    const std::string supplies = IdOf("Account", "Office Supplies");
    const Json entry = Post("journalentry", {{"Line", {line("Debit", supplies, 25.54), line("Credit", checking, 25.54)}}})["JournalEntry"];
    EXPECT_EQ(entry["Line"][0]["Id"], "0") << last.Body;
    EXPECT_EQ(entry["Line"][1]["JournalEntryLineDetail"]["AccountRef"]["name"], "Checking");
    EXPECT_EQ(entry["TotalAmt"], 0);
    EXPECT_EQ(FaultCode(Post("journalentry", {{"Line", {line("Debit", supplies, 25.54), line("Credit", checking, 25.00)}}})), "6000");
    EXPECT_EQ(FaultCode(Post("journalentry", {{"Line", {line("Debit", supplies, 1), line("Sideways", checking, 1)}}})), "2010");
    EXPECT_EQ(FaultCode(Post("journalentry", {{"Line", {line("Debit", supplies, 1)}}})), "2020");
}

TEST_F(QboTransactionsTest, AJobsBalanceAddsToItsParents) {
    const Json job = CreateCustomer("Kitchen", {{"ParentRef", {{"value", customerId}}}});
    Post("invoice", {{"CustomerRef", {{"value", job["Id"]}}}, {"Line", {SalesLine(consulting, 1)}}});
    EXPECT_EQ(Get("customer/" + job["Id"].get<std::string>())["Customer"]["Balance"], 125.0);
    const Json parent = Get("customer/" + customerId)["Customer"];
    EXPECT_EQ(parent["Balance"], 0.0);
    EXPECT_EQ(parent["BalanceWithJobs"], 125.0);
}

}  // namespace
}  // namespace tarn::test
