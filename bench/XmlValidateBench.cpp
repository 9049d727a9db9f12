// Request validation: a validator that keeps its parsed schema between calls
// against one that parses the schema for every call, over schemas of growing
// size (the qbXML operations schema has some hundreds of request types).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "qblink/XmlRequestValidator.h"

namespace {

namespace fs = std::filesystem;

// A schema with `requestTypes` request elements of ten fields each, written
// to a folder of its own; returns the folder.
std::string WriteSchema(int requestTypes) {
    const fs::path folder = fs::temp_directory_path() / ("tarn-bench-schema-" + std::to_string(requestTypes));
    fs::create_directories(folder);
    std::ofstream out(folder / tarn::XmlRequestValidator::SchemaFileName);
    out << "<?xml version=\"1.0\"?>\n<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">\n"
           "<xs:element name=\"QBXML\"><xs:complexType><xs:sequence>\n"
           "<xs:element name=\"QBXMLMsgsRq\"><xs:complexType><xs:choice maxOccurs=\"unbounded\">\n";
    for (int i = 0; i < requestTypes; ++i) {
        out << "<xs:element name=\"Thing" << i << "AddRq\" type=\"Thing" << i << "Add\"/>\n";
    }
    out << "</xs:choice><xs:attribute name=\"onError\" type=\"xs:string\"/></xs:complexType></xs:element>\n"
           "</xs:sequence></xs:complexType></xs:element>\n";
    for (int i = 0; i < requestTypes; ++i) {
        out << "<xs:complexType name=\"Thing" << i << "Add\"><xs:sequence>\n";
        for (int field = 0; field < 10; ++field) {
            out << "<xs:element name=\"Field" << field << "\" type=\"xs:string\" minOccurs=\"0\"/>\n";
        }
        out << "</xs:sequence><xs:attribute name=\"requestID\" type=\"xs:string\"/></xs:complexType>\n";
    }
    out << "</xs:schema>\n";
    return folder.string();
}

std::string Request(bool valid) {
    std::string request = "<?qbxml version=\"3.0\"?>\r\n<QBXML>\r\n<QBXMLMsgsRq onError=\"stopOnError\">\r\n";
    for (int i = 0; i < 20; ++i) {
        request += "<Thing" + std::to_string(i) + "AddRq requestID=\"" + std::to_string(i) + "\">\r\n";
        request += "<Field0>Acme Ltd</Field0>\r\n<Field3>" + std::string(valid ? "3" : "<Field9/>") + "</Field3>\r\n";
        request += "</Thing" + std::to_string(i) + "AddRq>\r\n";
    }
    return request + "</QBXMLMsgsRq>\r\n</QBXML>\r\n";
}

void BM_ValidateSchemaKept(benchmark::State& state) {
    tarn::XmlRequestValidator validator(WriteSchema(static_cast<int>(state.range(0))));
    const std::string request = Request(state.range(1) != 0);
    std::string results;
    for (auto _ : state) {
        benchmark::DoNotOptimize(validator.Validate(request, results));
    }
}

void BM_ValidateSchemaParsedEachCall(benchmark::State& state) {
    const std::string folder = WriteSchema(static_cast<int>(state.range(0)));
    const std::string request = Request(state.range(1) != 0);
    std::string results;
    for (auto _ : state) {
        tarn::XmlRequestValidator validator(folder);
        benchmark::DoNotOptimize(validator.Validate(request, results));
    }
}

// Arguments: request types in the schema, and whether the request is valid.
BENCHMARK(BM_ValidateSchemaKept)->ArgsProduct({{20, 200, 1000}, {1, 0}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ValidateSchemaParsedEachCall)->ArgsProduct({{20, 200, 1000}, {1, 0}})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
