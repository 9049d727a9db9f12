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

}  // namespace

std::string SampleCompany::Request() {
    std::string request =
        "<?xml version=\"1.0\"?>\r\n<?qbxml version=\"3.0\"?>\r\n<QBXML>\r\n"
        "<QBXMLMsgsRq onError=\"stopOnError\">\r\n";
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
    request += "</QBXMLMsgsRq>\r\n</QBXML>\r\n";
    return request;
}

}  // namespace tarn
