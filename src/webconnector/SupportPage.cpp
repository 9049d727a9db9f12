#include "webconnector/SupportPage.h"

#include <utility>
#include <vector>

#include "platform/ProgramVersion.h"
#include "webconnector/SoapCodec.h"

namespace tarn {

namespace {

// One SOAP method: its parameters (name, XML Schema type) and result type.
struct Method {
    const char* Name;
    std::vector<std::pair<const char*, const char*>> Params;
    const char* Result;  // "s:string", "s:int" or "tns:ArrayOfString"
};

const std::vector<Method>& Methods() {
    static const std::vector<Method> methods = {
        {"serverVersion", {}, "s:string"},
        {"clientVersion", {{"strVersion", "s:string"}}, "s:string"},
        {"authenticate", {{"strUserName", "s:string"}, {"strPassword", "s:string"}}, "tns:ArrayOfString"},
        {"sendRequestXML",
         {{"ticket", "s:string"},
          {"strHCPResponse", "s:string"},
          {"strCompanyFileName", "s:string"},
          {"qbXMLCountry", "s:string"},
          {"qbXMLMajorVers", "s:int"},
          {"qbXMLMinorVers", "s:int"}},
         "s:string"},
        {"receiveResponseXML",
         {{"ticket", "s:string"}, {"response", "s:string"}, {"hresult", "s:string"}, {"message", "s:string"}},
         "s:int"},
        {"connectionError", {{"ticket", "s:string"}, {"hresult", "s:string"}, {"message", "s:string"}}, "s:string"},
        {"getLastError", {{"ticket", "s:string"}}, "s:string"},
        {"closeConnection", {{"ticket", "s:string"}}, "s:string"},
    };
    return methods;
}

std::string Element(const std::string& name, const std::string& type) {
    const bool text = type != "s:int";
    return "<s:element minOccurs=\"" + std::string(text ? "0" : "1") + "\" maxOccurs=\"1\" name=\"" + name +
           "\" type=\"" + type + "\"/>";
}

}  // namespace

const char* SupportPage::DocumentationAddress() { return TARN_DOCUMENTATION_URL; }

std::string SupportPage::Html(bool quickBooksConnected) {
    // Without an address set at build time, the documents every package
    // installs on the gateway's machine (a file:// link would point at the
    // Web Connector's PC instead).
    const std::string address = SoapCodec::Escape(DocumentationAddress());
    const std::string docs = address.empty()
                                 ? std::string("<code>man tarn-server</code> and "
                                               "<code>/usr/share/doc/tarn-server/README.md</code> on the gateway's machine")
                                 : "<a href=\"" + address + "\">" + address + "</a>";
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head><meta charset=\"utf-8\"><title>Tarn Server</title></head>\n<body>\n"
           "<h1>Tarn Server</h1>\n"
           "<p>This is the QuickBooks Web Connector service of Tarn Server, the gateway that lets MultiValue "
           "databases update QuickBooks. The Web Connector on the QuickBooks PC calls it with SOAP messages "
           "(POST); this page is its support address.</p>\n"
           "<p>Version: " + SoapCodec::Escape(ProgramVersion::Text()) + "</p>\n"
           "<p>QuickBooks: " + std::string(quickBooksConnected ? "connected now" : "not connected now") + "</p>\n"
           "<p>Documentation for the operator: " + docs + "</p>\n"
           "</body>\n</html>\n";
}

std::string SupportPage::Wsdl(const std::string& appUrl) {
    const std::string ns = SoapCodec::Namespace;
    std::string types, messages, operations, bindings;
    for (const Method& method : Methods()) {
        const std::string name = method.Name;
        std::string params;
        for (const auto& [param, type] : method.Params) params += Element(param, type);
        types += "<s:element name=\"" + name + "\"><s:complexType><s:sequence>" + params +
                 "</s:sequence></s:complexType></s:element>"
                 "<s:element name=\"" + name + "Response\"><s:complexType><s:sequence>" +
                 Element(name + "Result", method.Result) + "</s:sequence></s:complexType></s:element>";
        messages += "<wsdl:message name=\"" + name + "SoapIn\"><wsdl:part name=\"parameters\" element=\"tns:" + name +
                    "\"/></wsdl:message><wsdl:message name=\"" + name +
                    "SoapOut\"><wsdl:part name=\"parameters\" element=\"tns:" + name + "Response\"/></wsdl:message>";
        operations += "<wsdl:operation name=\"" + name + "\"><wsdl:input message=\"tns:" + name +
                      "SoapIn\"/><wsdl:output message=\"tns:" + name + "SoapOut\"/></wsdl:operation>";
        bindings += "<wsdl:operation name=\"" + name + "\"><soap:operation soapAction=\"" + ns + name +
                    "\" style=\"document\"/><wsdl:input><soap:body use=\"literal\"/></wsdl:input>"
                    "<wsdl:output><soap:body use=\"literal\"/></wsdl:output></wsdl:operation>";
    }
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<wsdl:definitions xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\" "
           "xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\" xmlns:s=\"http://www.w3.org/2001/XMLSchema\" "
           "xmlns:tns=\"" + ns + "\" targetNamespace=\"" + ns + "\">"
           "<wsdl:types><s:schema elementFormDefault=\"qualified\" targetNamespace=\"" + ns + "\">" + types +
           "<s:complexType name=\"ArrayOfString\"><s:sequence><s:element minOccurs=\"0\" maxOccurs=\"unbounded\" "
           "name=\"string\" nillable=\"true\" type=\"s:string\"/></s:sequence></s:complexType>"
           "</s:schema></wsdl:types>" + messages +
           "<wsdl:portType name=\"QBWebConnectorSvcSoap\">" + operations + "</wsdl:portType>"
           "<wsdl:binding name=\"QBWebConnectorSvcSoap\" type=\"tns:QBWebConnectorSvcSoap\">"
           "<soap:binding transport=\"http://schemas.xmlsoap.org/soap/http\"/>" + bindings + "</wsdl:binding>"
           "<wsdl:service name=\"QBWebConnectorSvc\"><wsdl:port name=\"QBWebConnectorSvcSoap\" "
           "binding=\"tns:QBWebConnectorSvcSoap\"><soap:address location=\"" + SoapCodec::Escape(appUrl) +
           "\"/></wsdl:port></wsdl:service></wsdl:definitions>\n";
}

}  // namespace tarn
