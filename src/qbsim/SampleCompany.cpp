#include "qbsim/SampleCompany.h"

namespace tarn {

namespace {

struct SampleCustomer {
    const char* name;
    const char* first;
    const char* last;
    const char* city;
    const char* state;
    const char* postalCode;
    const char* phone;
};

constexpr SampleCustomer kCustomers[] = {
    {"Abercrombie Hardware", "Kristy", "Abercrombie", "Bayshore", "CA", "94326", "415-555-6579"},
    {"Baker Street Bakery", "Martin", "Hudson", "Middlefield", "CA", "94482", "650-555-1212"},
    {"Cole Home Builders", "Nadia", "Cole", "Bayshore", "CA", "94326", "415-555-4040"},
    {"Delta Marine Supply", "Oscar", "Ferreira", "Sandy Bay", "WA", "98101", "206-555-7310"},
    {"Evergreen Landscaping", "Priya", "Raman", "Portland", "OR", "97201", "503-555-8822"},
};

struct SampleItem {
    const char* name;
    const char* desc;
    const char* price;
};

constexpr SampleItem kItems[] = {
    {"Consulting", "Consulting services, per hour", "125.00"},
    {"Installation", "Installation labor, per hour", "85.00"},
    {"Support Plan", "Monthly support plan", "49.95"},
};

// The chart of accounts, terms, tax codes and classes, added before the
// customers and items that refer to them.
constexpr const char* kLists =
    "<AccountAddRq><AccountAdd><Name>Checking</Name><AccountType>Bank</AccountType><AccountNumber>1000</AccountNumber>"
    "</AccountAdd></AccountAddRq>\r\n"
    "<AccountAddRq><AccountAdd><Name>Inventory Asset</Name><AccountType>OtherCurrentAsset</AccountType>"
    "<AccountNumber>1120</AccountNumber></AccountAdd></AccountAddRq>\r\n"
    "<AccountAddRq><AccountAdd><Name>Accounts Receivable</Name><AccountType>AccountsReceivable</AccountType>"
    "<AccountNumber>1200</AccountNumber></AccountAdd></AccountAddRq>\r\n"
    "<AccountAddRq><AccountAdd><Name>Undeposited Funds</Name><AccountType>OtherCurrentAsset</AccountType>"
    "<AccountNumber>1499</AccountNumber></AccountAdd></AccountAddRq>\r\n"
    "<AccountAddRq><AccountAdd><Name>Accounts Payable</Name><AccountType>AccountsPayable</AccountType>"
    "<AccountNumber>2000</AccountNumber></AccountAdd></AccountAddRq>\r\n"
    "<AccountAddRq><AccountAdd><Name>Sales</Name><AccountType>Income</AccountType><AccountNumber>4000</AccountNumber>"
    "</AccountAdd></AccountAddRq>\r\n"
    "<AccountAddRq><AccountAdd><Name>Services</Name><AccountType>Income</AccountType><AccountNumber>4100</AccountNumber>"
    "</AccountAdd></AccountAddRq>\r\n"
    "<AccountAddRq><AccountAdd><Name>Cost of Goods Sold</Name><AccountType>CostOfGoodsSold</AccountType>"
    "<AccountNumber>5000</AccountNumber></AccountAdd></AccountAddRq>\r\n"
    "<AccountAddRq><AccountAdd><Name>Office Supplies</Name><AccountType>Expense</AccountType>"
    "<AccountNumber>6400</AccountNumber></AccountAdd></AccountAddRq>\r\n"
    "<StandardTermsAddRq><StandardTermsAdd><Name>Net 30</Name><StdDueDays>30</StdDueDays></StandardTermsAdd>"
    "</StandardTermsAddRq>\r\n"
    "<StandardTermsAddRq><StandardTermsAdd><Name>Due on receipt</Name><StdDueDays>0</StdDueDays></StandardTermsAdd>"
    "</StandardTermsAddRq>\r\n"
    "<StandardTermsAddRq><StandardTermsAdd><Name>1% 10 Net 30</Name><StdDueDays>30</StdDueDays>"
    "<StdDiscountDays>10</StdDiscountDays><DiscountPct>1</DiscountPct></StandardTermsAdd></StandardTermsAddRq>\r\n"
    "<SalesTaxCodeAddRq><SalesTaxCodeAdd><Name>Tax</Name><IsTaxable>true</IsTaxable><Desc>Taxable Sales</Desc>"
    "</SalesTaxCodeAdd></SalesTaxCodeAddRq>\r\n"
    "<SalesTaxCodeAddRq><SalesTaxCodeAdd><Name>Non</Name><IsTaxable>false</IsTaxable><Desc>Non-Taxable Sales</Desc>"
    "</SalesTaxCodeAdd></SalesTaxCodeAddRq>\r\n"
    "<ClassAddRq><ClassAdd><Name>Retail</Name></ClassAdd></ClassAddRq>\r\n"
    "<ClassAddRq><ClassAdd><Name>Wholesale</Name></ClassAdd></ClassAddRq>\r\n";

// Vendors and the items of the other types, after the customers and
// service items.
constexpr const char* kMoreLists =
    "<VendorAddRq><VendorAdd><Name>Pacific Supply Co</Name><CompanyName>Pacific Supply Co</CompanyName>"
    "<VendorAddress><City>Oakland</City><State>CA</State></VendorAddress><Phone>510-555-2200</Phone>"
    "<TermsRef><FullName>Net 30</FullName></TermsRef></VendorAdd></VendorAddRq>\r\n"
    "<VendorAddRq><VendorAdd><Name>Bayshore Office Products</Name><Phone>415-555-3300</Phone></VendorAdd>"
    "</VendorAddRq>\r\n"
    "<VendorAddRq><VendorAdd><Name>Northwind Freight</Name><Phone>206-555-4400</Phone></VendorAdd></VendorAddRq>\r\n"
    "<ItemNonInventoryAddRq><ItemNonInventoryAdd><Name>Brochures</Name><SalesOrPurchase><Desc>Printed brochures, "
    "per pack</Desc><Price>2.50</Price><AccountRef><FullName>Sales</FullName></AccountRef></SalesOrPurchase>"
    "</ItemNonInventoryAdd></ItemNonInventoryAddRq>\r\n"
    "<ItemOtherChargeAddRq><ItemOtherChargeAdd><Name>Delivery Fee</Name><SalesOrPurchase><Desc>Delivery</Desc>"
    "<Price>15.00</Price><AccountRef><FullName>Sales</FullName></AccountRef></SalesOrPurchase></ItemOtherChargeAdd>"
    "</ItemOtherChargeAddRq>\r\n"
    "<ItemInventoryAddRq><ItemInventoryAdd><Name>Cedar Planter</Name><SalesTaxCodeRef><FullName>Tax</FullName>"
    "</SalesTaxCodeRef><SalesDesc>Cedar planter box</SalesDesc><SalesPrice>45.00</SalesPrice><IncomeAccountRef>"
    "<FullName>Sales</FullName></IncomeAccountRef><PurchaseDesc>Cedar planter box</PurchaseDesc>"
    "<PurchaseCost>22.50</PurchaseCost><COGSAccountRef><FullName>Cost of Goods Sold</FullName></COGSAccountRef>"
    "<PrefVendorRef><FullName>Pacific Supply Co</FullName></PrefVendorRef><AssetAccountRef><FullName>Inventory "
    "Asset</FullName></AssetAccountRef><ReorderPoint>10</ReorderPoint><QuantityOnHand>40</QuantityOnHand>"
    "</ItemInventoryAdd></ItemInventoryAddRq>\r\n"
    "<ItemDiscountAddRq><ItemDiscountAdd><Name>Loyalty Discount</Name><ItemDesc>Loyalty discount</ItemDesc>"
    "<DiscountRatePercent>10</DiscountRatePercent><AccountRef><FullName>Sales</FullName></AccountRef>"
    "</ItemDiscountAdd></ItemDiscountAddRq>\r\n"
    "<ItemSubtotalAddRq><ItemSubtotalAdd><Name>Subtotal</Name><ItemDesc>Subtotal</ItemDesc></ItemSubtotalAdd>"
    "</ItemSubtotalAddRq>\r\n";

// The people, the sales tax and the short lists sales forms refer to
// (sales reps, payment and ship methods, customer and vendor types), after
// everything above.
constexpr const char* kPeopleAndShortLists =
    "<VendorAddRq><VendorAdd><Name>State Board of Equalization</Name><CompanyName>State Board of Equalization"
    "</CompanyName></VendorAdd></VendorAddRq>\r\n"
    "<ItemSalesTaxAddRq><ItemSalesTaxAdd><Name>Bayshore County</Name><ItemDesc>Bayshore County sales tax</ItemDesc>"
    "<TaxRate>8.25</TaxRate><TaxVendorRef><FullName>State Board of Equalization</FullName></TaxVendorRef>"
    "</ItemSalesTaxAdd></ItemSalesTaxAddRq>\r\n"
    "<EmployeeAddRq><EmployeeAdd><FirstName>Frank</FirstName><LastName>Brown</LastName><Phone>415-555-0140</Phone>"
    "<EmployeeType>Regular</EmployeeType></EmployeeAdd></EmployeeAddRq>\r\n"
    "<EmployeeAddRq><EmployeeAdd><FirstName>Gina</FirstName><MiddleName>M.</MiddleName><LastName>Lopez</LastName>"
    "<EmployeeType>Regular</EmployeeType></EmployeeAdd></EmployeeAddRq>\r\n"
    "<OtherNameAddRq><OtherNameAdd><Name>Bayshore Permits Office</Name></OtherNameAdd></OtherNameAddRq>\r\n"
    "<SalesRepAddRq><SalesRepAdd><Initial>FB</Initial><SalesRepEntityRef><FullName>Frank Brown</FullName>"
    "</SalesRepEntityRef></SalesRepAdd></SalesRepAddRq>\r\n"
    "<SalesRepAddRq><SalesRepAdd><Initial>GML</Initial><SalesRepEntityRef><FullName>Gina M. Lopez</FullName>"
    "</SalesRepEntityRef></SalesRepAdd></SalesRepAddRq>\r\n";

// A new QuickBooks company's payment methods and ship methods.
constexpr const char* kPaymentMethods[][2] = {{"Cash", "Cash"},         {"Check", "Check"},
                                              {"American Express", "AmericanExpress"}, {"Discover", "Discover"},
                                              {"MasterCard", "MasterCard"}, {"Visa", "Visa"}};
constexpr const char* kShipMethods[] = {"DHL", "Federal Express", "UPS", "US Mail"};
constexpr const char* kCustomerTypes[] = {"Commercial", "Residential"};
constexpr const char* kVendorTypes[] = {"Service Providers", "Suppliers"};

}  // namespace

std::string SampleCompany::Request() {
    std::string request =
        "<?xml version=\"1.0\"?>\r\n<?qbxml version=\"3.0\"?>\r\n<QBXML>\r\n"
        "<QBXMLMsgsRq onError=\"stopOnError\">\r\n";
    request += kLists;
    for (const SampleCustomer& c : kCustomers) {
        request += std::string("<CustomerAddRq><CustomerAdd><Name>") + c.name + "</Name><CompanyName>" + c.name +
                   "</CompanyName><FirstName>" + c.first + "</FirstName><LastName>" + c.last +
                   "</LastName><BillAddress><Addr1>" + c.name + "</Addr1><City>" + c.city + "</City><State>" +
                   c.state + "</State><PostalCode>" + c.postalCode + "</PostalCode></BillAddress><Phone>" + c.phone +
                   "</Phone></CustomerAdd></CustomerAddRq>\r\n";
    }
    for (const SampleItem& i : kItems) {
        request += std::string("<ItemServiceAddRq><ItemServiceAdd><Name>") + i.name +
                   "</Name><SalesOrPurchase><Desc>" + i.desc + "</Desc><Price>" + i.price +
                   "</Price><AccountRef><FullName>Services</FullName></AccountRef></SalesOrPurchase>"
                   "</ItemServiceAdd></ItemServiceAddRq>\r\n";
    }
    request += kMoreLists;
    request += kPeopleAndShortLists;
    for (const auto& [name, type] : kPaymentMethods)
        request += std::string("<PaymentMethodAddRq><PaymentMethodAdd><Name>") + name +
                   "</Name><PaymentMethodType>" + type + "</PaymentMethodType></PaymentMethodAdd></PaymentMethodAddRq>\r\n";
    for (const char* name : kShipMethods)
        request += std::string("<ShipMethodAddRq><ShipMethodAdd><Name>") + name + "</Name></ShipMethodAdd></ShipMethodAddRq>\r\n";
    for (const char* name : kCustomerTypes)
        request += std::string("<CustomerTypeAddRq><CustomerTypeAdd><Name>") + name +
                   "</Name></CustomerTypeAdd></CustomerTypeAddRq>\r\n";
    for (const char* name : kVendorTypes)
        request += std::string("<VendorTypeAddRq><VendorTypeAdd><Name>") + name + "</Name></VendorTypeAdd></VendorTypeAddRq>\r\n";
    request += "</QBXMLMsgsRq>\r\n</QBXML>\r\n";
    return request;
}

}  // namespace tarn
