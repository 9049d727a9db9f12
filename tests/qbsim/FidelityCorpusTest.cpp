// The fidelity corpus of tests/qbsim/corpus: real-world qbXML requests, each
// with its source and the shape of the answer QuickBooks gives, run one file
// at a time on a new sample company file. A file holds:
//
//   source: where the request comes from and where the answer's shape was checked
//   --- request
//   <?xml version="1.0"?> ... the whole request, prolog and all ...
//   --- answer
//   error 0x80040400               (the request processor refuses the text), or
//   CustomerAddRs 0                (each ...Rs in order: its name and statusCode,
//   CustomerAddRs 0 retCount=3      and attributes it must carry)
//   CustomerRet: ListID TimeCreated ... (the child elements of the ...Rs's
//                                   first CustomerRet, in order; "Name+" for
//                                   several in a row)
//   InvoiceRet/InvoiceLineRet[2]: ...  (a deeper element; [n] the n-th)
//   -CustomerRet                   (the ...Rs holds none)
#include <libxml/parser.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "SimFixture.h"
#include "qbsim/SampleCompany.h"

namespace tarn::test {
namespace {

struct CorpusEntry {
    std::string source;
    std::string request;
    std::vector<std::string> answer;
};

CorpusEntry ReadEntry(const std::string& path) {
    std::ifstream in(path);
    CorpusEntry entry;
    std::string line, section;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("--- ", 0) == 0) {
            section = line.substr(4);
            continue;
        }
        if (section.empty() && line.rfind("source: ", 0) == 0) entry.source = line.substr(8);
        if (section == "request") entry.request += line + "\r\n";
        if (section == "answer" && !line.empty()) entry.answer.push_back(line);
    }
    return entry;
}

std::vector<xmlNodePtr> Elements(xmlNodePtr parent, const std::string& name = "") {
    std::vector<xmlNodePtr> found;
    for (xmlNodePtr child = parent ? parent->children : nullptr; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE && (name.empty() || name == reinterpret_cast<const char*>(child->name)))
            found.push_back(child);
    return found;
}

// The child element names of `node`, a run of one name as "Name+".
std::string ChildNames(xmlNodePtr node) {
    std::string names;
    std::string last;
    for (xmlNodePtr child : Elements(node)) {
        const std::string name = reinterpret_cast<const char*>(child->name);
        if (name == last) {
            if (names.back() != '+') names += '+';
            continue;
        }
        names += (names.empty() ? "" : " ") + name;
        last = name;
    }
    return names;
}

// The element at `path` ("InvoiceRet/InvoiceLineRet[2]") below `from`, or null.
xmlNodePtr At(xmlNodePtr from, const std::string& path) {
    std::istringstream parts(path);
    std::string part;
    xmlNodePtr node = from;
    while (node && std::getline(parts, part, '/')) {
        size_t index = 1;
        if (const size_t bracket = part.find('['); bracket != std::string::npos) {
            index = std::stoul(part.substr(bracket + 1));
            part.resize(bracket);
        }
        const auto found = Elements(node, part);
        node = found.size() >= index ? found[index - 1] : nullptr;
    }
    return node;
}

std::string Attribute(xmlNodePtr node, const char* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    std::string text = value ? reinterpret_cast<const char*>(value) : "<none>";
    xmlFree(value);
    return text;
}

std::vector<std::string> CorpusFiles() {
    std::vector<std::string> files;
    for (const auto& file : std::filesystem::directory_iterator(std::string(TARN_SOURCE_DIR) + "/tests/qbsim/corpus"))
        if (file.path().extension() == ".txt") files.push_back(file.path().filename().string());
    std::sort(files.begin(), files.end());
    return files;
}

class FidelityCorpusTest : public SimFixture, public ::testing::WithParamInterface<std::string> {};

TEST_P(FidelityCorpusTest, AnswersAsQuickbooksDoes) {
    const std::string path = std::string(TARN_SOURCE_DIR) + "/tests/qbsim/corpus/" + GetParam();
    const CorpusEntry entry = ReadEntry(path);
    ASSERT_FALSE(entry.source.empty()) << path << ": every entry names its source";
    ASSERT_FALSE(entry.answer.empty()) << path;
    clock.SetNow(std::chrono::system_clock::from_time_t(1197303312));
    SimRequestProcessor processor(loop, settingsPath);
    const std::string ticket = OpenSession(processor);
    const std::string sample = processor.ProcessRequest(ticket, SampleCompany::Request());
    ASSERT_EQ(sample.find("statusSeverity=\"Error\""), std::string::npos) << sample;

    std::string answer;
    try {
        answer = processor.ProcessRequest(ticket, entry.request);
    } catch (const ProcessorError& error) {
        char number[24];
        std::snprintf(number, sizeof number, "error 0x%08X", static_cast<unsigned>(error.Number));
        EXPECT_EQ(entry.answer.front(), number);
        return;
    }
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> document(
        xmlReadMemory(answer.data(), static_cast<int>(answer.size()), nullptr, nullptr, XML_PARSE_NONET), &xmlFreeDoc);
    ASSERT_TRUE(document) << answer;
    const auto messages = Elements(At(xmlDocGetRootElement(document.get()), "QBXMLMsgsRs"));
    size_t next = 0;
    xmlNodePtr rs = nullptr;
    for (const std::string& line : entry.answer) {
        SCOPED_TRACE(line);
        if (line.rfind("error ", 0) == 0) {
            ADD_FAILURE() << "answered instead:\n" << answer;
            return;
        }
        const size_t colon = line.find(": ");
        if (line[0] == '-') {
            EXPECT_EQ(At(rs, line.substr(1)), nullptr) << answer;
        } else if (colon != std::string::npos) {
            xmlNodePtr node = At(rs, line.substr(0, colon));
            ASSERT_NE(node, nullptr) << answer;
            EXPECT_EQ(ChildNames(node), line.substr(colon + 2)) << answer;
        } else {
            std::istringstream words(line);
            std::string name, status, attribute;
            words >> name >> status;
            ASSERT_LT(next, messages.size()) << answer;
            rs = messages[next++];
            EXPECT_EQ(reinterpret_cast<const char*>(rs->name), name) << answer;
            EXPECT_EQ(Attribute(rs, "statusCode"), status) << answer;
            while (words >> attribute) {
                const size_t equals = attribute.find('=');
                EXPECT_EQ(Attribute(rs, attribute.substr(0, equals).c_str()), attribute.substr(equals + 1)) << answer;
            }
        }
    }
    EXPECT_EQ(next, messages.size()) << "more answers than the entry lists:\n" << answer;
}

INSTANTIATE_TEST_SUITE_P(Corpus, FidelityCorpusTest, ::testing::ValuesIn(CorpusFiles()),
                         [](const auto& info) {
                             std::string name = info.param.substr(0, info.param.find('.'));
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
}  // namespace tarn::test
