#include <regex>

#include "SimFixture.h"
#include "qbsim/QbxmlWriter.h"

namespace tarn::test {
namespace {

// A session on the fixture's company file; Send answers one request.
class QbxmlMessagesTest : public SimFixture {
public:
    QbxmlMessagesTest() : processor(loop, settingsPath) { ticket = OpenSession(processor); }

    std::string Send(const std::string& messages, const std::string& onError = "stopOnError") {
        return processor.ProcessRequest(ticket, Qbxml(messages, onError));
    }
    std::string Status(const std::string& answer, const std::string& rs) {
        return AttributeOf(answer, rs, "statusCode");
    }
    void AddCustomers(const std::vector<std::string>& names) {
        std::string messages;
        for (const auto& name : names) messages += CustomerAdd(name);
        Send(messages);
    }
    std::string Names(const std::string& answer) {
        std::string names;
        for (size_t at = answer.find("<Name>"); at != std::string::npos; at = answer.find("<Name>", at + 1)) {
            if (!names.empty()) names += ',';
            names += ValueOf(answer, "Name", at);
        }
        return names;
    }

    SimRequestProcessor processor;
    std::string ticket;
};

TEST_F(QbxmlMessagesTest, CustomerAddAnswersWithTheNewCustomer) {
    clock.SetNow(std::chrono::system_clock::from_time_t(1197303312));
    const std::string answer = Send(
        "<CustomerAddRq requestID=\"7\"><CustomerAdd><Name>Acme &amp; Sons</Name><CompanyName>Acme</CompanyName>"
        "<BillAddress><City>Bayshore</City></BillAddress><Phone>555-1234</Phone><AccountNumber>A-1</AccountNumber><Notes>Net 30</Notes></CustomerAdd></CustomerAddRq>");
    EXPECT_EQ(answer.substr(0, 24), "<?xml version=\"1.0\" ?>\r\n");
    EXPECT_NE(answer.find("<CustomerAddRs requestID=\"7\" statusCode=\"0\" statusSeverity=\"Info\" "
                          "statusMessage=\"Status OK\">\r\n<CustomerRet>\r\n"),
              std::string::npos);
    EXPECT_EQ(ValueOf(answer, "ListID"), "80000001-1197303312");
    EXPECT_TRUE(std::regex_match(ValueOf(answer, "TimeCreated"),
                                 std::regex(R"(2007-12-\d\dT\d\d:\d\d:12[+-]\d\d:\d\d)")));
    EXPECT_EQ(ValueOf(answer, "EditSequence"), "1197303312");
    EXPECT_EQ(ValueOf(answer, "Name"), "Acme &amp; Sons");
    EXPECT_EQ(ValueOf(answer, "FullName"), "Acme &amp; Sons");
    EXPECT_EQ(ValueOf(answer, "IsActive"), "true");
    EXPECT_NE(answer.find("<BillAddress>\r\n<City>Bayshore</City>\r\n</BillAddress>\r\n<BillAddressBlock>\r\n<Addr1>Bayshore</Addr1>\r\n"
                          "</BillAddressBlock>\r\n<Phone>555-1234</Phone>"),
              std::string::npos);
    EXPECT_EQ(ValueOf(answer, "Balance"), "0.00");
    EXPECT_EQ(ValueOf(answer, "TotalBalance"), "0.00");
    EXPECT_NE(answer.find("<Phone>555-1234</Phone>\r\n<Balance>0.00</Balance>\r\n<TotalBalance>0.00</TotalBalance>\r\n"
                          "<AccountNumber>A-1</AccountNumber>\r\n<JobStatus>None</JobStatus>\r\n<Notes>Net 30</Notes>\r\n"
                          "</CustomerRet>"),
              std::string::npos);
}

TEST_F(QbxmlMessagesTest, NamesAreUniqueWithoutRegardToCase) {
    AddCustomers({"Acme Ltd"});
    const std::string answer = Send(CustomerAdd("ACME LTD"));
    EXPECT_EQ(Status(answer, "CustomerAddRs"), "3100");
    EXPECT_EQ(AttributeOf(answer, "CustomerAddRs", "statusSeverity"), "Error");
    EXPECT_EQ(AttributeOf(answer, "CustomerAddRs", "statusMessage"),
              "The name &quot;ACME LTD&quot; of the list element is already in use.");
    EXPECT_EQ(answer.find("<CustomerRet>"), std::string::npos);
}

TEST_F(QbxmlMessagesTest, CustomerModChecksTheEditSequence) {
    const std::string added = Send(CustomerAdd("Old Name") + CustomerAdd("Taken"));
    const std::string listId = ValueOf(added, "ListID");
    const std::string sequence = ValueOf(added, "EditSequence");
    auto mod = [&](const std::string& id, const std::string& seq, const std::string& name) {
        return Send("<CustomerModRq><CustomerMod><ListID>" + id + "</ListID><EditSequence>" + seq +
                    "</EditSequence><Name>" + name + "</Name><Phone>555-0000</Phone></CustomerMod></CustomerModRq>");
    };
    const std::string renamed = mod(listId, sequence, "New Name");
    EXPECT_EQ(Status(renamed, "CustomerModRs"), "0");
    EXPECT_EQ(ValueOf(renamed, "Name"), "New Name");
    EXPECT_EQ(ValueOf(renamed, "Phone"), "555-0000");
    EXPECT_NE(ValueOf(renamed, "EditSequence"), sequence);

    struct Case {
        const char* situation;
        std::string id, sequence, name, code, message;
    };
    const Case cases[] = {
        {"out-of-date edit sequence", listId, sequence, "Other", "3200",
         "The provided edit sequence &quot;" + sequence + "&quot; is out-of-date."},
        {"unknown ListID", "80000099-1197303312", ValueOf(renamed, "EditSequence"), "Other", "3120",
         "Object &quot;80000099-1197303312&quot; specified in the request cannot be found."},
        {"name in use", listId, ValueOf(renamed, "EditSequence"), "taken", "3100",
         "The name &quot;taken&quot; of the list element is already in use."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        const std::string answer = mod(c.id, c.sequence, c.name);
        EXPECT_EQ(Status(answer, "CustomerModRs"), c.code);
        EXPECT_EQ(AttributeOf(answer, "CustomerModRs", "statusMessage"), c.message);
    }
}

TEST_F(QbxmlMessagesTest, CustomerQueryFilters) {
    AddCustomers({"Alpha Supply", "Beta Alpha", "Gamma", "alphabet soup"});
    const std::string deactivate = Send("<CustomerQueryRq><FullName>Gamma</FullName></CustomerQueryRq>");
    Send("<CustomerModRq><CustomerMod><ListID>" + ValueOf(deactivate, "ListID") + "</ListID><EditSequence>" +
         ValueOf(deactivate, "EditSequence") + "</EditSequence><IsActive>false</IsActive></CustomerMod></CustomerModRq>");
    struct Case {
        const char* query;
        const char* code;
        const char* names;
    };
    const Case cases[] = {
        {"", "0", "Alpha Supply,alphabet soup,Beta Alpha"},
        {"<ActiveStatus>All</ActiveStatus>", "0", "Alpha Supply,alphabet soup,Beta Alpha,Gamma"},
        {"<ActiveStatus>InactiveOnly</ActiveStatus>", "0", "Gamma"},
        {"<MaxReturned>2</MaxReturned>", "0", "Alpha Supply,alphabet soup"},
        {"<NameFilter><MatchCriterion>StartsWith</MatchCriterion><Name>ALPHA</Name></NameFilter>", "0",
         "Alpha Supply,alphabet soup"},
        {"<NameFilter><MatchCriterion>Contains</MatchCriterion><Name>alpha</Name></NameFilter>", "0",
         "Alpha Supply,alphabet soup,Beta Alpha"},
        {"<NameFilter><MatchCriterion>EndsWith</MatchCriterion><Name>Alpha</Name></NameFilter>", "0", "Beta Alpha"},
        {"<NameFilter><MatchCriterion>StartsWith</MatchCriterion><Name>Zed</Name></NameFilter>", "1", ""},
        {"<FullName>beta alpha</FullName><FullName>Gamma</FullName>", "0", "Beta Alpha,Gamma"},
        {"<FullName>Nobody</FullName>", "500", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const std::string answer = Send(std::string("<CustomerQueryRq>") + c.query + "</CustomerQueryRq>");
        EXPECT_EQ(Status(answer, "CustomerQueryRs"), c.code);
        EXPECT_EQ(Names(answer), c.names);
    }
    const std::string byId = Send("<CustomerQueryRq><ListID>" + ValueOf(deactivate, "ListID") + "</ListID></CustomerQueryRq>");
    EXPECT_EQ(Names(byId), "Gamma");
    EXPECT_EQ(AttributeOf(Send("<CustomerQueryRq><FullName>Nobody</FullName></CustomerQueryRq>"), "CustomerQueryRs",
                          "statusMessage"),
              "The query request has not been fully completed. There was a required element (&quot;Nobody&quot;) "
              "that could not be found in QuickBooks.");
}

TEST_F(QbxmlMessagesTest, IteratorsGiveThreePages) {
    AddCustomers({"C1", "C2", "C3", "C4", "C5", "C6", "C7"});
    const std::string first =
        Send("<CustomerQueryRq requestID=\"1\" iterator=\"Start\"><MaxReturned>3</MaxReturned></CustomerQueryRq>");
    const std::string id = AttributeOf(first, "CustomerQueryRs", "iteratorID");
    EXPECT_TRUE(std::regex_match(id, std::regex(R"(\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\})")));
    EXPECT_EQ(Names(first), "C1,C2,C3");
    EXPECT_EQ(AttributeOf(first, "CustomerQueryRs", "iteratorRemainingCount"), "4");
    auto next = [&] {
        return Send("<CustomerQueryRq requestID=\"2\" iterator=\"Continue\" iteratorID=\"" + id +
                    "\"><MaxReturned>3</MaxReturned></CustomerQueryRq>");
    };
    const std::string second = next();
    EXPECT_EQ(Names(second), "C4,C5,C6");
    EXPECT_EQ(AttributeOf(second, "CustomerQueryRs", "iteratorRemainingCount"), "1");
    EXPECT_EQ(AttributeOf(second, "CustomerQueryRs", "iteratorID"), id);
    const std::string third = next();
    EXPECT_EQ(Names(third), "C7");
    EXPECT_EQ(AttributeOf(third, "CustomerQueryRs", "iteratorRemainingCount"), "0");
    const std::string finished = next();
    EXPECT_EQ(Status(finished, "CustomerQueryRs"), "3391");
    EXPECT_EQ(AttributeOf(finished, "CustomerQueryRs", "statusSeverity"), "Error");
    const std::string unknown =
        Send("<CustomerQueryRq iterator=\"Continue\" iteratorID=\"{00000000-0000-0000-0000-000000000000}\" />");
    EXPECT_EQ(Status(unknown, "CustomerQueryRs"), "3391");
}

TEST_F(QbxmlMessagesTest, IteratorsEndWithTheSession) {
    AddCustomers({"C1", "C2"});
    const std::string id = AttributeOf(
        Send("<CustomerQueryRq iterator=\"Start\"><MaxReturned>1</MaxReturned></CustomerQueryRq>"), "CustomerQueryRs",
        "iteratorID");
    processor.EndSession(ticket);
    ticket = processor.BeginSession(companyPath, 2);
    EXPECT_EQ(Status(Send("<CustomerQueryRq iterator=\"Continue\" iteratorID=\"" + id + "\" />"), "CustomerQueryRs"),
              "3391");
}

TEST_F(QbxmlMessagesTest, StopOnErrorSkipsWhatFollowsAFailureAndContinueOnErrorDoesNot) {
    for (const char* onError : {"stopOnError", "continueOnError"}) {
        SCOPED_TRACE(onError);
        const std::string prefix = onError;
        AddCustomers({prefix + " Taken"});
        const std::string answer = Send(CustomerAdd(prefix + " First", "1") + CustomerAdd(prefix + " Taken", "2") +
                                            CustomerAdd(prefix + " Third", "3"),
                                        onError);
        const bool stops = prefix == "stopOnError";
        EXPECT_EQ(AttributeOf(answer, "CustomerAddRs", "requestID"), "1");
        EXPECT_NE(answer.find("<CustomerAddRs requestID=\"2\" statusCode=\"3100\" statusSeverity=\"Error\""),
                  std::string::npos);
        EXPECT_EQ(answer.find("requestID=\"3\"") != std::string::npos, !stops);
        const std::string third = Send("<CustomerQueryRq><FullName>" + prefix + " Third</FullName></CustomerQueryRq>");
        EXPECT_EQ(Status(third, "CustomerQueryRs"), stops ? "500" : "0");
        const std::string first = Send("<CustomerQueryRq><FullName>" + prefix + " First</FullName></CustomerQueryRq>");
        EXPECT_EQ(Status(first, "CustomerQueryRs"), "0");  // answered, so kept
    }
}

TEST_F(QbxmlMessagesTest, ServiceItems) {
    const std::string account = Send(
        "<AccountAddRq><AccountAdd><Name>Services</Name><AccountType>Income</AccountType></AccountAdd></AccountAddRq>");
    const std::string added = Send(
        "<ItemServiceAddRq requestID=\"4\"><ItemServiceAdd><Name>Consulting</Name><SalesOrPurchase>"
        "<Desc>Hourly consulting</Desc><Price>125</Price><AccountRef><FullName>Services</FullName></AccountRef>"
        "</SalesOrPurchase></ItemServiceAdd></ItemServiceAddRq>");
    EXPECT_EQ(Status(added, "ItemServiceAddRs"), "0");
    EXPECT_NE(added.find("<ItemServiceRet>"), std::string::npos);
    EXPECT_NE(added.find("<SalesOrPurchase>\r\n<Desc>Hourly consulting</Desc>\r\n<Price>125.00</Price>\r\n"
                         "<AccountRef>\r\n<ListID>" + ValueOf(account, "ListID") +
                         "</ListID>\r\n<FullName>Services</FullName>\r\n</AccountRef>\r\n</SalesOrPurchase>"),
              std::string::npos);
    EXPECT_EQ(Status(Send("<ItemServiceAddRq><ItemServiceAdd><Name>consulting</Name><SalesOrPurchase/></ItemServiceAdd></ItemServiceAddRq>"),
                     "ItemServiceAddRs"),
              "3100");
    const std::string queried = Send("<ItemQueryRq><FullName>Consulting</FullName></ItemQueryRq>");
    EXPECT_EQ(ValueOf(queried, "ListID"), ValueOf(added, "ListID"));
    EXPECT_EQ(Status(Send("<ItemQueryRq><NameFilter><MatchCriterion>Contains</MatchCriterion><Name>zzz</Name>"
                          "</NameFilter></ItemQueryRq>"),
                     "ItemQueryRs"),
              "1");
}

TEST_F(QbxmlMessagesTest, InvoicesRaiseTheCustomerBalance) {
    const std::string customer = Send(CustomerAdd("Acme Ltd"));
    const std::string item = Send(
        "<ItemServiceAddRq><ItemServiceAdd><Name>Consulting</Name><SalesOrPurchase><Desc>Hourly</Desc>"
        "<Price>125.00</Price></SalesOrPurchase></ItemServiceAdd></ItemServiceAddRq>");
    const std::string invoice = Send(
        "<InvoiceAddRq requestID=\"5\"><InvoiceAdd><CustomerRef><FullName>acme ltd</FullName></CustomerRef>"
        "<TxnDate>2007-12-10</TxnDate><RefNumber>1001</RefNumber>"
        "<InvoiceLineAdd><ItemRef><FullName>Consulting</FullName></ItemRef><Quantity>2</Quantity></InvoiceLineAdd>"
        "<InvoiceLineAdd><ItemRef><ListID>" + ValueOf(item, "ListID") + "</ListID></ItemRef><Desc>Rush</Desc>"
        "<Quantity>1.5</Quantity><Rate>40.005</Rate></InvoiceLineAdd>"
        "<InvoiceLineAdd><Desc>Travel</Desc><Amount>19.99</Amount></InvoiceLineAdd>"
        "</InvoiceAdd></InvoiceAddRq>");
    EXPECT_EQ(Status(invoice, "InvoiceAddRs"), "0");
    EXPECT_TRUE(std::regex_match(ValueOf(invoice, "TxnID"), std::regex(R"([0-9A-F]+-\d+)")));
    EXPECT_EQ(ValueOf(invoice, "TxnNumber"), "1");
    EXPECT_EQ(ValueOf(invoice, "RefNumber"), "1001");
    EXPECT_EQ(ValueOf(invoice, "ListID", invoice.find("<CustomerRef>")), ValueOf(customer, "ListID"));
    EXPECT_EQ(ValueOf(invoice, "Subtotal"), "330.00");  // 2 x 125 + 1.5 x 40.005 (60.01) + 19.99
    EXPECT_EQ(ValueOf(invoice, "BalanceRemaining"), "330.00");
    const size_t secondLine = invoice.find("<InvoiceLineRet>", invoice.find("<InvoiceLineRet>") + 1);
    EXPECT_EQ(ValueOf(invoice, "Rate", secondLine), "40.005");
    EXPECT_EQ(ValueOf(invoice, "Amount", secondLine), "60.01");
    EXPECT_EQ(ValueOf(invoice, "IsPaid"), "false");
    EXPECT_EQ(Count(invoice, "<InvoiceLineRet>"), 3u);
    const size_t firstLine = invoice.find("<InvoiceLineRet>");
    EXPECT_EQ(ValueOf(invoice, "Desc", firstLine), "Hourly");
    EXPECT_EQ(ValueOf(invoice, "Rate", firstLine), "125.00");
    EXPECT_EQ(ValueOf(invoice, "Amount", firstLine), "250.00");

    const std::string balance = Send("<CustomerQueryRq><FullName>Acme Ltd</FullName></CustomerQueryRq>");
    EXPECT_EQ(ValueOf(balance, "Balance"), "330.00");
    EXPECT_EQ(ValueOf(balance, "TotalBalance"), "330.00");

    const std::string byTxn = Send("<InvoiceQueryRq><TxnID>" + ValueOf(invoice, "TxnID") +
                                   "</TxnID><IncludeLineItems>true</IncludeLineItems></InvoiceQueryRq>");
    EXPECT_EQ(Count(byTxn, "<InvoiceLineRet>"), 3u);
    const std::string byCustomer = Send("<InvoiceQueryRq><EntityFilter><FullName>Acme Ltd</FullName></EntityFilter></InvoiceQueryRq>");
    EXPECT_EQ(ValueOf(byCustomer, "RefNumber"), "1001");
    EXPECT_EQ(Count(byCustomer, "<InvoiceLineRet>"), 0u);
    EXPECT_EQ(Status(Send("<InvoiceQueryRq><TxnID>FFFF-1</TxnID></InvoiceQueryRq>"), "InvoiceQueryRs"), "500");
    EXPECT_EQ(Status(Send("<InvoiceQueryRq><RefNumber>nope</RefNumber></InvoiceQueryRq>"), "InvoiceQueryRs"), "1");
}

TEST_F(QbxmlMessagesTest, InvoiceReferencesMustResolve) {
    AddCustomers({"Acme Ltd"});
    struct Case {
        const char* situation;
        std::string add;
        std::string message;
    };
    const Case cases[] = {
        {"unknown customer", "<CustomerRef><FullName>Nobody</FullName></CustomerRef>",
         "There is an invalid reference to QuickBooks Customer &quot;Nobody&quot; in the Invoice."},
        {"unknown item",
         "<CustomerRef><FullName>Acme Ltd</FullName></CustomerRef><InvoiceLineAdd><ItemRef><FullName>Widget"
         "</FullName></ItemRef></InvoiceLineAdd>",
         "There is an invalid reference to QuickBooks Item &quot;Widget&quot; in the Invoice line."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        const std::string answer = Send("<InvoiceAddRq><InvoiceAdd>" + c.add + "</InvoiceAdd></InvoiceAddRq>");
        EXPECT_EQ(Status(answer, "InvoiceAddRs"), "3140");
        EXPECT_EQ(AttributeOf(answer, "InvoiceAddRs", "statusMessage"), c.message);
    }
    // The refused invoices left nothing behind: no invoice, no balance, no number used.
    EXPECT_EQ(Status(Send("<InvoiceQueryRq />"), "InvoiceQueryRs"), "1");
    EXPECT_EQ(ValueOf(Send("<CustomerQueryRq><FullName>Acme Ltd</FullName></CustomerQueryRq>"), "Balance"), "0.00");
    const std::string next = Send(
        "<InvoiceAddRq><InvoiceAdd><CustomerRef><FullName>Acme Ltd</FullName></CustomerRef></InvoiceAdd></InvoiceAddRq>");
    EXPECT_EQ(ValueOf(next, "TxnNumber"), "1");
    EXPECT_EQ(ValueOf(next, "RefNumber"), "1");
}

TEST_F(QbxmlMessagesTest, InvoiceAmountsBeyondWhatQuickbooksKeepsAreRefused) {
    AddCustomers({"Acme Ltd"});
    const std::string maxLine = "<InvoiceLineAdd><Amount>9999999999999.99</Amount></InvoiceLineAdd>";
    struct Case {
        const char* situation;
        std::string lines;
        std::string message;
    };
    const Case cases[] = {
        {"quantity times rate", "<InvoiceLineAdd><Quantity>1000000000</Quantity><Rate>1000000000</Rate></InvoiceLineAdd>",
         "There was an error when converting the amount &quot;1000000000000000000&quot; in the field &quot;Amount&quot;."},
        {"lines adding up", maxLine + maxLine,
         "There was an error when converting the amount &quot;19999999999999.98&quot; in the field &quot;Subtotal&quot;."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        const std::string answer = Send("<InvoiceAddRq><InvoiceAdd><CustomerRef><FullName>Acme Ltd</FullName></CustomerRef>" +
                                        c.lines + "</InvoiceAdd></InvoiceAddRq>");
        EXPECT_EQ(Status(answer, "InvoiceAddRs"), "3020");
        EXPECT_EQ(AttributeOf(answer, "InvoiceAddRs", "statusMessage"), c.message);
    }
    EXPECT_EQ(Status(Send("<InvoiceQueryRq />"), "InvoiceQueryRs"), "1");
    EXPECT_EQ(ValueOf(Send("<CustomerQueryRq><FullName>Acme Ltd</FullName></CustomerQueryRq>"), "Balance"), "0.00");
    const std::string largest = Send("<InvoiceAddRq><InvoiceAdd><CustomerRef><FullName>Acme Ltd</FullName></CustomerRef>" +
                                     maxLine + "</InvoiceAdd></InvoiceAddRq>");
    EXPECT_EQ(ValueOf(largest, "Subtotal"), "9999999999999.99");
}

TEST_F(QbxmlMessagesTest, HostAndCompanyQueries) {
    const std::string answer = Send("<HostQueryRq requestID=\"99\" /><CompanyQueryRq requestID=\"100\" />");
    EXPECT_NE(answer.find("<HostQueryRs requestID=\"99\" statusCode=\"0\" statusSeverity=\"Info\" statusMessage=\"Status OK\">\r\n<HostRet>\r\n"
                          "<ProductName>QuickBooks Enterprise Solutions 23.0</ProductName>\r\n<MajorVersion>33</MajorVersion>\r\n"
                          "<MinorVersion>0</MinorVersion>\r\n<Country>US</Country>\r\n"),
              std::string::npos);
    EXPECT_EQ(Count(answer, "<SupportedQBXMLVersion>"), 19u);
    EXPECT_NE(answer.find("<SupportedQBXMLVersion>16.0</SupportedQBXMLVersion>\r\n<IsAutomaticLogin>"), std::string::npos);
    EXPECT_EQ(ValueOf(answer, "IsAutomaticLogin"), "false");
    EXPECT_EQ(ValueOf(answer, "QBFileMode"), "SingleUser");
    EXPECT_EQ(ValueOf(answer, "CompanyName"), "Test Company");
    EXPECT_LT(answer.find("<HostQueryRs"), answer.find("<CompanyQueryRs"));

    // The gateway's own host query text, blank before "?>" included.
    const std::string gateway = processor.ProcessRequest(
        ticket,
        "<?xml version=\"1.0\"?><?qbxml version=\"3.0\" ?>\r\n<QBXML>\r\n<QBXMLMsgsRq onError=\"continueOnError\">\r\n"
        "<HostQueryRq requestID=\"99\" />\r\n</QBXMLMsgsRq>\r\n</QBXML>");
    EXPECT_EQ(AttributeOf(gateway, "HostQueryRs", "statusCode"), "0");
    EXPECT_EQ(ValueOf(gateway, "MajorVersion"), "33");
}

TEST_F(QbxmlMessagesTest, AnsiClientsGetTheirBytesBack) {
    // 0x81 and 0x8D are bytes the code page leaves undefined: kept, not refused.
    const std::string answer = Send(CustomerAdd("Caf\xE9 M\xFCller \x80 \x81\x8D"));
    EXPECT_EQ(ValueOf(answer, "Name"), "Caf\xE9 M\xFCller \x80 \x81\x8D");
    const std::string declared = processor.ProcessRequest(
        ticket, "<?xml version=\"1.0\" encoding=\"utf-8\"?><?qbxml version=\"3.0\"?><QBXML><QBXMLMsgsRq "
                "onError=\"stopOnError\"><CustomerQueryRq><FullName>Caf\xC3\xA9 M\xC3\xBCller \xE2\x82\xAC \xC2\x81\xC2\x8D</FullName>"
                "</CustomerQueryRq></QBXMLMsgsRq></QBXML>");
    EXPECT_EQ(ValueOf(declared, "Name"), "Caf\xC3\xA9 M\xC3\xBCller \xE2\x82\xAC \xC2\x81\xC2\x8D");
}

TEST_F(QbxmlMessagesTest, NameSearchesFindExactlyTheNamesThatMatch) {
    AddCustomers({"Ab", "Abc", "abd \"quoted\"", "Abz%_x", "Zab", "xx100%", "Caf\xE9 Cr\xE8me", "No Match"});
    struct Case {
        const char* match;
        const char* pattern;
        const char* names;
    };
    const Case cases[] = {
        {"StartsWith", "ab", "Ab,Abc,abd &quot;quoted&quot;,Abz%_x"},
        {"StartsWith", "abc", "Abc"},
        {"StartsWith", "abz%_", "Abz%_x"},
        {"Contains", "ab", "Ab,Abc,abd &quot;quoted&quot;,Abz%_x,Zab"},  // shorter than three characters
        {"Contains", "\"quo", "abd &quot;quoted&quot;"},                  // a quote inside the pattern
        {"Contains", "%_x", "Abz%_x"},                                    // no wildcards
        {"Contains", "0%", "xx100%"},
        {"Contains", "\xE9 cr", "Caf\xE9 Cr\xE8me"},
        {"Contains", "zzz", ""},
        {"EndsWith", "ab", "Ab,Zab"},
        {"EndsWith", "_X", "Abz%_x"},
        {"EndsWith", "ted\"", "abd &quot;quoted&quot;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.match) + " " + c.pattern);
        const std::string answer = Send(std::string("<CustomerQueryRq><NameFilter><MatchCriterion>") + c.match +
                                        "</MatchCriterion><Name>" + QbxmlWriter::Escape(c.pattern) +
                                        "</Name></NameFilter></CustomerQueryRq>");
        EXPECT_EQ(Names(answer), c.names);
    }
}

TEST_F(QbxmlMessagesTest, FilteredIteratorsCountWhatRemainsAndPageInOrder) {
    AddCustomers({"B1", "A1", "B3", "C1", "B2", "B4", "B5"});
    const std::string first = Send(
        "<CustomerQueryRq iterator=\"Start\"><MaxReturned>2</MaxReturned><NameFilter><MatchCriterion>StartsWith"
        "</MatchCriterion><Name>b</Name></NameFilter></CustomerQueryRq>");
    EXPECT_EQ(Names(first), "B1,B2");
    EXPECT_EQ(AttributeOf(first, "CustomerQueryRs", "iteratorRemainingCount"), "3");
    const std::string id = AttributeOf(first, "CustomerQueryRs", "iteratorID");
    const std::string second = Send("<CustomerQueryRq iterator=\"Continue\" iteratorID=\"" + id + "\" />");
    EXPECT_EQ(Names(second), "B3,B4");
    EXPECT_EQ(AttributeOf(second, "CustomerQueryRs", "iteratorRemainingCount"), "1");
    const std::string third = Send("<CustomerQueryRq iterator=\"Continue\" iteratorID=\"" + id + "\" />");
    EXPECT_EQ(Names(third), "B5");
    EXPECT_EQ(AttributeOf(third, "CustomerQueryRs", "iteratorRemainingCount"), "0");

    // Counted without a name filter, inactive customers apart.
    const std::string all = Send("<CustomerQueryRq><FullName>C1</FullName></CustomerQueryRq>");
    Send("<CustomerModRq><CustomerMod><ListID>" + ValueOf(all, "ListID") + "</ListID><EditSequence>" +
         ValueOf(all, "EditSequence") + "</EditSequence><IsActive>false</IsActive></CustomerMod></CustomerModRq>");
    for (const auto& [status, remaining] : std::vector<std::pair<std::string, std::string>>{
             {"", "5"}, {"<ActiveStatus>All</ActiveStatus>", "6"}, {"<ActiveStatus>InactiveOnly</ActiveStatus>", "0"}}) {
        SCOPED_TRACE(status);
        const std::string page = Send("<CustomerQueryRq iterator=\"Start\"><MaxReturned>1</MaxReturned>" + status +
                                      "</CustomerQueryRq>");
        EXPECT_EQ(AttributeOf(page, "CustomerQueryRs", "iteratorRemainingCount"), remaining);
    }
}

TEST_F(QbxmlMessagesTest, OpenIteratorsAreBoundedAndTheLeastRecentlyUsedIsDropped) {
    AddCustomers({"C1", "C2", "C3"});
    auto start = [&] {
        return AttributeOf(Send("<CustomerQueryRq iterator=\"Start\"><MaxReturned>1</MaxReturned></CustomerQueryRq>"),
                           "CustomerQueryRs", "iteratorID");
    };
    auto next = [&](const std::string& id) {
        return Status(Send("<CustomerQueryRq iterator=\"Continue\" iteratorID=\"" + id + "\" />"), "CustomerQueryRs");
    };
    const std::string oldest = start();
    const std::string used = start();
    for (int i = 2; i < 100; ++i) start();
    EXPECT_EQ(next(used), "0");  // now the most recently used
    start();                     // the 101st
    EXPECT_EQ(next(oldest), "3391");
    EXPECT_EQ(next(used), "0");
}

}  // namespace
}  // namespace tarn::test
