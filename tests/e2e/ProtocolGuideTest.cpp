// Every example of docs/PROTOCOL.md against the built gateway: the Python
// client run for real, the BASIC programs by the bytes they build and the
// reply they read, the gateway commands and error forms as the guide shows them.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/SampleGateway.h"

namespace tarn::test {
namespace {

constexpr char EM = '\x1f';
constexpr char FM = '\xfe';
const std::string kDocs = std::string(TARN_SOURCE_DIR) + "/docs";
const std::string kThorn = "\xC3\xBE";  // the field mark as the guide prints it

std::string ReadDoc(const std::string& name) { return ScratchFolder::ReadFile(kDocs + "/" + name); }

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
    return text;
}

// The request a BASIC example builds in REQ: its assignments of quoted text,
// with REQ<-1> appending an attribute (a field mark and the text).
std::string RequestBuiltBy(const std::string& program) {
    static const std::regex assignment(R"(^\s*REQ(<-1>)?\s*=\s*(REQ\s*:\s*)?'([^']*)'\s*$)");
    std::istringstream lines(program);
    std::string line, request;
    std::smatch match;
    while (std::getline(lines, line)) {
        if (!std::regex_match(line, match, assignment)) continue;
        if (match[1].matched) request += FM;
        else if (!match[2].matched) request.clear();
        request += match[3].str();
    }
    return request;
}

// The lines of `text` (split at LF).
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// The indented block of the guide that begins with `first`, its lines joined by `end`.
std::string GuideBlock(const std::string& guide, const std::string& first, const std::string& end) {
    const size_t at = guide.find("    " + first);
    if (at == std::string::npos) return "<no such block: " + first + ">";
    std::string block;
    std::istringstream in(guide.substr(at));
    for (std::string line; std::getline(in, line) && line.starts_with("    ");)
        block += (block.empty() ? "" : end) + line.substr(4);
    return Replaced(block, kThorn, std::string(1, FM));
}

class ProtocolGuideTest : public ::testing::Test {
protected:
    void SetUp() override { StartGateway(""); }

    void StartGateway(const std::string& simulator) { ASSERT_EQ(sample.Start(simulator), ""); }

    // Sends `request` and the end marker on a new connection; the replies
    // (each without its end marker) until `count` have come.
    std::vector<std::string> Exchange(const std::string& bytes, size_t count = 1) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        timeval limit{30, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        std::vector<std::string> replies;
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size())) {
            std::string pending;
            char buffer[65536];
            while (replies.size() < count) {
                const size_t end = pending.find(EM);
                if (end != std::string::npos) {
                    replies.push_back(pending.substr(0, end));
                    pending.erase(0, end + 1);
                    continue;
                }
                ssize_t got = recv(fd, buffer, sizeof buffer, 0);
                if (got <= 0) break;
                pending.append(buffer, static_cast<size_t>(got));
            }
        }
        close(fd);
        return replies;
    }
    std::string Ask(const std::string& request) {
        std::vector<std::string> replies = Exchange(request + EM);
        return replies.empty() ? "<no reply>" : replies.front();
    }

    // Drops `request` as `name` into the process folder and waits for the
    // answer file, which it takes out of the response folder.
    std::string AskFolder(const std::string& name, const std::string& request) {
        const std::string answer = response + "/" + name;
        ScratchFolder::WriteFile(process + "/." + name, request);
        std::filesystem::rename(process + "/." + name, process + "/" + name);
        if (!gateway->WaitFor([&] { return std::filesystem::exists(answer); })) return "<no answer>";
        std::string text = ScratchFolder::ReadFile(answer);
        std::filesystem::remove(answer);
        return text;
    }

    struct Run {
        int status;
        std::string out;
    };
    // The guide's Python client, run from the checkout as the guide shows.
    Run Python(const std::vector<std::string>& arguments) {
        std::string command = "cd '" + std::string(TARN_SOURCE_DIR) + "' && python3 docs/examples/tarn_client.py";
        for (const std::string& argument : arguments) command += " '" + argument + "'";
        command += " 2>" + env.scratch / "python.err";
        Run run{-1, ""};
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[4096];
            for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, got);
            const int status = pclose(pipe);
            run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return run;
    }

    SampleGateway sample;
    GatewayEnvironment& env = sample.env;
    std::unique_ptr<GatewayProcess>& gateway = sample.gateway;
    std::string &company = sample.company, &process = sample.process, &response = sample.response;
    int& port = sample.port;
};

TEST_F(ProtocolGuideTest, TheGuideShowsEachExampleFileAsItStands) {
    const std::string guide = ReadDoc("PROTOCOL.md");
    for (const char* example : {"d3_socket.bp", "universe_socket.bp", "d3_folder.bp", "universe_folder.bp",
                                "scarletdme_socket.bp", "scarletdme_folder.bp", "tarn_client.py"})
    {
        std::string shown = "\n";
        shown += ReadDoc(std::string("examples/") + example);
        shown += "```\n";
        EXPECT_NE(guide.find(shown), std::string::npos) << example;
    }
    EXPECT_NE(ReadDoc("../README.md").find("docs/PROTOCOL.md"), std::string::npos);
}

TEST_F(ProtocolGuideTest, ThePythonClientAnswersOverBothTransports) {
    const std::string portText = std::to_string(port);
    Run added = Python({"socket", "127.0.0.1", portText, "docs/examples/add.xml"});
    EXPECT_EQ(added.status, 0);
    EXPECT_NE(added.out.find("\n<CustomerAddRs requestID=\"1\" statusCode=\"0\""), std::string::npos) << added.out;
    EXPECT_EQ(added.out.find('\r'), std::string::npos);

    Run asked = Python({"folder", process, response, "docs/examples/query.xml"});
    EXPECT_EQ(asked.status, 0);
    EXPECT_NE(asked.out.find("\n         <CustomerQueryRs requestID=\"2\" statusCode=\"0\""), std::string::npos) << asked.out;
    // The guide's first try asks for a customer of the sample company.
    EXPECT_NE(asked.out.find("<FullName>Baker Street Bakery</FullName>\n"), std::string::npos) << asked.out;
    // The client takes its answer out of the response folder.
    EXPECT_TRUE(std::filesystem::is_empty(response));

    Run info = Python({"socket", "127.0.0.1", portText, "QUICKBOOKSINFO"});
    EXPECT_EQ(info.status, 0);
    EXPECT_NE(info.out.find("<QBFileName>" + company + "</QBFileName><ProductName>QuickBooks Enterprise Solutions 23.0</ProductName>"),
              std::string::npos)
        << info.out;

    // A one-line request not beginning with <?xml is all name line.
    const std::string bad = env.scratch.Write("bad.xml", "<QBXML><QBXMLMsgsRq onError=\"stopOnError\"></QBXMLMsgsRq></QBXML>");
    for (const char* transport : {"socket", "folder"}) {
        Run refused = std::string(transport) == "socket" ? Python({transport, "127.0.0.1", portText, bad})
                                                         : Python({transport, process, response, bad});
        EXPECT_EQ(refused.status, 1) << transport;
        EXPECT_EQ(refused.out.rfind("ERROR 1024\nReason: ", 0), 0u) << transport << ": " << refused.out;
    }
}

TEST_F(ProtocolGuideTest, BasicExamplesSendTheRequestTheyBuildAndReadItsAnswer) {
    const std::string query =
        "<CustomerQueryRq requestID=\"1\"><FullName>Baker Street Bakery</FullName></CustomerQueryRq>";
    const std::string socketRequest = "CUSTQUERY" + std::string(1, FM) + "<?xml version=\"1.0\"?>" + FM +
                                      "<?qbxml version=\"3.0\"?>" + FM + "<QBXML><QBXMLMsgsRq onError=\"stopOnError\">" +
                                      FM + query + FM + "</QBXMLMsgsRq></QBXML>";
    const struct {
        const char* example;
        bool socket;
        std::string request;
        const char* sends;  // the statement that sends or writes it
    } cases[] = {
        {"d3_socket.bp", true, socketRequest, "OUT = REQ : EM"},
        {"universe_socket.bp", true, socketRequest, "OUT = REQ : EM"},
        {"scarletdme_socket.bp", true, socketRequest, "OUT = REQ : EM"},
        {"d3_folder.bp", false, socketRequest, "write REQ on F.PROC, NAME"},
        {"universe_folder.bp", false, socketRequest, "WRITE REQ ON F.PROC, NAME"},
        {"scarletdme_folder.bp", false, socketRequest, "WRITE REQ ON F.PROC, NAME"},
    };
    for (const auto& c : cases) {
        const std::string program = ReadDoc(std::string("examples/") + c.example);
        EXPECT_EQ(RequestBuiltBy(program), c.request) << c.example;
        EXPECT_NE(program.find(c.sends), std::string::npos) << c.example;
        std::vector<std::string> lines;
        if (c.socket) {
            // HEAD = field(REPLY, FM, 1); BODY = the rest, one line per attribute.
            const std::string reply = Ask(c.request);
            const std::string head = reply.substr(0, reply.find(FM));
            EXPECT_EQ(head.find_first_not_of("0123456789"), std::string::npos) << c.example << ": " << reply;
            std::string body = reply.substr(std::min(reply.size(), head.size() + 1));
            lines = Lines(Replaced(body, std::string(1, FM), "\n"));
        } else {
            // WRITE to a directory file ends every attribute with LF;
            // convert char(13) to '' in ANS: its lines are the file's LF lines.
            const std::string item = Replaced(c.request, std::string(1, FM), "\n") + "\n";
            lines = Lines(Replaced(AskFolder(std::string("CQ1-") + c.example + ".trn", item), "\r", ""));
        }
        ASSERT_GE(lines.size(), 5u) << c.example;
        EXPECT_NE(lines[0].rfind("ERROR", 0), 0u) << c.example;
        EXPECT_NE(lines[3].find("<CustomerQueryRs requestID=\"1\" statusCode=\"0\""), std::string::npos)
            << c.example << ": " << lines[3];
        EXPECT_NE(Joined(lines).find("<Name>Baker Street Bakery</Name>\n"), std::string::npos) << c.example;
    }
}

TEST_F(ProtocolGuideTest, GatewayCommandsAndErrorsAnswerAsTheGuideShowsThem) {
    const std::string guide = ReadDoc("PROTOCOL.md");
    const std::string fileName = "<QBXML><QBXMLMsgsRs><QBFileNameRs requestID=\"99\" statusCode=\"0\" statusSeverity=\"Info\" "
                                 "statusMessage=\"Status OK\"><QBFileNameRet><QBFileName>`FILE`</QBFileName></QBFileNameRet>"
                                 "</QBFileNameRs></QBXMLMsgsRs></QBXML>";
    const std::string close = "<QBXML><QBXMLMsgsRs><CloseQBRs requestID=\"99\" statusCode=\"0\" statusSeverity=\"Info\" "
                              "statusMessage=\"Status OK\"><CloseQBRet>OK</CloseQBRet></CloseQBRs></QBXMLMsgsRs></QBXML>";
    EXPECT_NE(guide.find("`" + fileName + "`"), std::string::npos);
    EXPECT_NE(guide.find("`" + close + "`"), std::string::npos);
    auto withHeader = [](const std::string& text) { return std::to_string(text.size() + 2) + FM + text; };
    const std::string missing = env.scratch / "missing.QBW";
    EXPECT_EQ(Ask("QBFILENAME: " + missing + " "), withHeader(Replaced(fileName, "`FILE`", missing)));
    // The guide's error reply when the company file cannot be opened.
    EXPECT_EQ(Ask("<?xml version=\"1.0\"?><?qbxml version=\"3.0\"?><QBXML><QBXMLMsgsRq onError=\"stopOnError\">"
                  "<HostQueryRq/></QBXMLMsgsRq></QBXML>"),
              GuideBlock(guide, "ERROR: 1027", "\r\n"));
    EXPECT_EQ(Ask("QBFILENAME:default"), withHeader(Replaced(fileName, "`FILE`", company)));
    EXPECT_EQ(Ask("CLOSEQB:"), withHeader(close));
    // A command counts only at the start of a line.
    EXPECT_NE(guide.find("`HOSTINFO`" + kThorn + "`QUICKBOOKSINFO` is the host query"), std::string::npos);
    EXPECT_NE(Ask("HOSTINFO" + std::string(1, FM) + "QUICKBOOKSINFO").find("<HostQueryRs requestID=\"99\""),
              std::string::npos);
    EXPECT_NE(guide.find("`PLEASE CLOSEQB:` is no command"), std::string::npos);
    EXPECT_EQ(Ask("PLEASE CLOSEQB:").rfind("ERROR: 1024" + std::string(1, FM) + "Reason: ", 0), 0u);
    const std::string info = Ask("QUICKBOOKSINFO");
    EXPECT_EQ(info.find(std::string(1, FM) + "<?xml version=\"1.0\" ?>" + FM + "<QBXML>" + FM + "<QBXMLMsgsRs>" + FM +
                        "<HostQueryRs requestID=\"99\" statusCode=\"0\""),
              info.find(FM))
        << info;

    // The validation report of the guide's request, lines joined by field marks.
    const std::string request = GuideBlock(guide, "<?xml version=\"1.0\"?>", std::string(1, FM));
    ASSERT_EQ(request.rfind("<?xml version=\"1.0\"?>" + std::string(1, FM) + "<?qbxml version=\"3.0\"?>", 0), 0u) << request;
    EXPECT_EQ(Ask(request), Replaced(GuideBlock(guide, "ERROR: 1024" + kThorn + "Reason:", "\r\n"), "/opt/tarn",
                                      std::string(TARN_BINARY_DIR)));
}

TEST_F(ProtocolGuideTest, ARefusedItemWithLfLineEndsIsReportedAlikeOverBothTransports) {
    // Items that MultiValue programs write on Linux end every line with LF,
    // the last one too.
    const std::string head = "CUSTADD\n<?xml version=\"1.0\"?>\n<?qbxml version=\"3.0\"?>\n<QBXML>\n"
                             "<QBXMLMsgsRq onError=\"stopOnError\">\n<CustomerAddRq requestID=\"1\">\n";
    const struct {
        const char* name;
        std::string request;
        std::string report;
    } cases[] = {
        // As checked: the name line gone, the qbXML instruction taken out of
        // line 2; line 6 starts after 22 + 1 + 8 + 36 + 30 characters.
        {"an unknown element", head + "<CustomerAdd><Nmae>Acme</Nmae></CustomerAdd>\n</CustomerAddRq>\n</QBXMLMsgsRq>\n</QBXML>\n",
         "Reason: Element 'Nmae': This element is not expected. Expected is ( Name ).\r\n"
         "scrText: <CustomerAdd><Nmae>Acme</Nmae></CustomerAdd>\r\nLinePos: 19\r\nLine: 6\r\nFilePos: 116\r\n"
         "rAdd><Nmae>Acme</Nmae></CustomerAdd>\r\n"},
        // The parser stops at the end of the text, on the line after the last LF.
        {"a tag left open", head + "<CustomerAdd><Name>Acme</Name></CustomerAdd>\n</CustomerAddRq>\n</QBXMLMsgsRq>\n",
         "Reason: Premature end of data in tag QBXML line 3\r\nscrText: \r\nLinePos: 1\r\nLine: 9\r\nFilePos: 175\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string overSocket = Ask(c.request);
        ASSERT_EQ(overSocket.rfind("ERROR: 1024" + std::string(1, FM) + "Reason: ", 0), 0u) << overSocket;
        const std::string report = overSocket.substr(12);
        EXPECT_EQ(report.rfind(c.report, 0), 0u) << report;
        // The folder's failure form: "ERROR 1024", then the same report.
        EXPECT_EQ(AskFolder("lf.trn", c.request), "ERROR 1024\r\n" + report + "\r\n");
    }
}

TEST_F(ProtocolGuideTest, TheClientWaitsThroughTheLoadingNoticeForTheAnswer) {
    gateway.reset();
    StartGateway("BeginSessionDelay=6\r\n");
    Run slow = Python({"socket", "127.0.0.1", std::to_string(port), "docs/examples/query.xml"});
    EXPECT_EQ(slow.status, 0) << slow.out;
    EXPECT_NE(slow.out.find("<CustomerQueryRs requestID=\"2\""), std::string::npos) << slow.out;
    EXPECT_NE(env.scratch.Read("python.err").find("QuickBooks is loading"), std::string::npos);
}

}  // namespace
}  // namespace tarn::test
