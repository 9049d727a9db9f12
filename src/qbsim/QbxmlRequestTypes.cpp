#include "qbsim/QbxmlRequestTypes.h"

#include <charconv>
#include <map>
#include <set>
#include <utility>

namespace tarn {

namespace {

// The objects of QuickBooks' US qbXML schema (16.0) by the requests they
// have: Add, Mod and Query. Checked against Intuit's On-Screen Reference
// (the request list of the qbXML SDK 16.0).
const std::set<std::string>& SchemaRequests() {
    static const std::set<std::string> names = [] {
        std::set<std::string> all;
        const auto with = [&all](std::initializer_list<const char*> objects, std::initializer_list<const char*> verbs) {
            for (const char* object : objects)
                for (const char* verb : verbs) all.insert(std::string(object) + verb + "Rq");
        };
        // Lists with Add, Mod and Query.
        with({"Account", "BillingRate", "Class", "Customer", "Employee", "InventorySite", "ItemDiscount",
              "ItemFixedAsset", "ItemGroup", "ItemInventory", "ItemInventoryAssembly", "ItemNonInventory",
              "ItemOtherCharge", "ItemPayment", "ItemSalesTax", "ItemSalesTaxGroup", "ItemService", "ItemSubtotal",
              "Lead", "OtherName", "PriceLevel", "SalesRep", "SalesTaxCode", "UnitOfMeasureSet", "Vendor",
              "Currency", "JobType", "PaymentMethod", "ShipMethod", "CustomerMsg", "CustomerType", "VendorType",
              "StandardTerms", "DateDrivenTerms", "Vehicle", "ToDo", "PayrollItemWage", "WorkersCompCode"},
             {"Add", "Mod", "Query"});
        // Transactions with Add, Mod and Query.
        with({"Bill", "BillPaymentCheck", "BillPaymentCreditCard", "BuildAssembly", "Charge", "Check",
              "CreditCardCharge", "CreditCardCredit", "CreditMemo", "Deposit", "Estimate", "InventoryAdjustment",
              "Invoice", "ItemReceipt", "JournalEntry", "PurchaseOrder", "ReceivePayment", "SalesOrder",
              "SalesReceipt", "TimeTracking", "Transfer", "VendorCredit", "VehicleMileage", "TransferInventory",
              "ARRefundCreditCard", "SalesTaxPaymentCheck"},
             {"Add", "Mod", "Query"});
        // Queries only.
        with({"Host", "Company", "CompanyActivity", "Preferences", "Template", "Terms", "Entity", "Transaction",
              "Item", "ItemSites", "ItemAssembliesCanBuild", "BillToPay", "ReceivePaymentToDeposit",
              "SalesTaxPayable", "ListDeleted", "TxnDeleted", "PayrollItemNonWage", "Budget", "SpecialAccount",
              "Form1099CategoryAccountMapping", "ItemSalesTaxGroup", "AgingReport", "BudgetSummaryReport",
              "CustomDetailReport", "CustomSummaryReport", "GeneralDetailReport", "GeneralSummaryReport",
              "JobReport", "PayrollDetailReport", "PayrollSummaryReport", "TimeReport", "PayrollLastPeriod",
              "SalesTaxReturn", "SalesTaxReturnLine", "DataExtDef", "Barcode", "CurrencyRates"},
             {"Query"});
        for (const char* other :
             {"ListDelRq", "TxnDelRq", "TxnVoidRq", "DataExtAddRq", "DataExtModRq", "DataExtDelRq", "DataExtDefAddRq",
              "DataExtDefModRq", "DataExtDefDelRq", "ListDisplayAddRq", "ListDisplayModRq", "TxnDisplayAddRq",
              "TxnDisplayModRq", "ClearedStatusModRq", "ListMergeRq", "SpecialAccountAddRq", "SpecialItemAddRq",
              "BudgetAddRq", "ItemSitesModRq", "Form1099CategoryAccountMappingModRq", "SalesTaxPayableQueryRq",
              "UIEventSubscriptionAddRq", "UIEventSubscriptionDelRq", "UIEventSubscriptionQueryRq",
              "UIExtensionSubscriptionAddRq", "UIExtensionSubscriptionDelRq", "UIExtensionSubscriptionQueryRq",
              "DataEventSubscriptionAddRq", "DataEventSubscriptionDelRq", "DataEventSubscriptionQueryRq",
              "DataEventRecoveryInfoQueryRq", "DataEventRecoveryInfoDelRq", "CurrencyRatesModRq",
              "InventoryAdjustmentModRq"})
            all.insert(other);
        return all;
    }();
    return names;
}

std::pair<int, int> VersionKey(const std::string& version) {
    int major = 0, minor = 0;
    const size_t dot = version.find('.');
    std::from_chars(version.data(), version.data() + (dot == std::string::npos ? version.size() : dot), major);
    if (dot != std::string::npos) std::from_chars(version.data() + dot + 1, version.data() + version.size(), minor);
    return {major, minor};
}

}  // namespace

bool QbxmlRequestTypes::InQuickbooksSchema(const std::string& rqName) { return SchemaRequests().count(rqName) != 0; }

std::string QbxmlRequestTypes::IntroducedIn(const std::string& name) {
    // From Intuit's On-Screen Reference, which marks each element with the
    // version that brought it.
    static const std::map<std::string, std::string> introduced = {
        // TransactionQuery came with 4.0 (its On-Screen Reference page);
        // item receipts with 4.0, deposits with 2.0, and the modifications of
        // purchase orders with 2.1, of journal entries with 6.0 and of
        // deposits with 7.0 (the qbxmlops130 sample of the SDK).
        {"TransactionQueryRq", "4.0"},
        {"ItemReceiptAddRq", "4.0"},
        {"ItemReceiptModRq", "4.0"},
        {"ItemReceiptQueryRq", "4.0"},
        {"DepositAddRq", "2.0"},
        {"DepositQueryRq", "2.0"},
        {"PurchaseOrderModRq", "2.1"},
        {"JournalEntryModRq", "6.0"},
        {"DepositModRq", "7.0"},
        {"BarCode", "12.0"},  // item adds and mods
        // The SDK's samples: ReceivePaymentAddRq.xml "requires at least a 1.1
        // version", the AddInvoice sample sends Addr4 from 2.0 on.
        {"ReceivePaymentAddRq", "1.1"},
        {"Addr4", "2.0"},
        // The SDK's TemplateQuery.xml sample is a 3.0 message, "SDK 3.0
        // version messages" being what the query needs.
        {"TemplateQueryRq", "3.0"},
    };
    auto found = introduced.find(name);
    return found == introduced.end() ? std::string() : found->second;
}

bool QbxmlRequestTypes::VersionBelow(const std::string& a, const std::string& b) { return VersionKey(a) < VersionKey(b); }

}  // namespace tarn
