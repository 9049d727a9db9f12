#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/HistoryFiles.h"
#include "support/GatewayProcess.h"

namespace tarn::test {
namespace {

using Lines = std::vector<std::string>;

// The gateway on its stand-in back end, answering request files dropped into
// <scratch>/Process with response files in <scratch>/Response.
class FolderTransportTest : public ::testing::Test {
protected:
    std::string Root() const { return env.scratch.Path().string(); }
    std::string Process() const { return Root() + "/Process"; }
    std::string Response() const { return Root() + "/Response"; }

    void WriteSettings(int type, const std::string& responsePath, const std::string& general) {
        env.scratch.Write("trn.ini", "[General]\r\nProcessPath=" + Process() + "\r\nResponsePath=" + responsePath +
                                         "\r\nHistPath=" + Root() + "/History\r\nStatusPath=" + Root() +
                                         "\r\nValidateXML=0\r\n" + general + "[Quickbooks]\r\nFileName=" + Root() +
                                         "/company.qbw\r\n[Simulator]\r\nCompanyFile=" + Root() +
                                         "/company.qbw\r\n[Communication]\r\nType=" + std::to_string(type) +
                                         "\r\nSocketPort=0\r\n");
    }
    // Starts the gateway and waits until its first transport runs.
    void Start(int type = 4, const std::string& general = "History=0\r\n", const std::string& responsePath = "") {
        WriteSettings(type, responsePath.empty() ? Response() : responsePath, general);
        std::filesystem::create_directories(Root() + "/History");  // where Comm.log goes
        gateway = std::make_unique<GatewayProcess>(env, Lines{"-debug", "-ini", env.scratch / "trn.ini"});
        const char* ready = type == 4 ? "Watching Folder: " : "Listenning on Socket ";
        ASSERT_TRUE(gateway->WaitFor([&] { return gateway->Out().find(ready) != std::string::npos; }))
            << gateway->Out() << gateway->Err();
    }
    // Turns on Tools > Log Communication in the running gateway.
    void LogCommunication() {
        auto command = GatewayProcess::Run(env, {"-menu", "mnuToolsCommLog"});
        ASSERT_EQ(command.status, 0) << command.out << command.err;
    }
    // The folder transport's lines of Comm.log, without their date and time.
    Lines FolderLog() const {
        std::istringstream log(env.scratch.Read("History/Comm.log"));
        Lines lines;
        for (std::string line; std::getline(log, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            size_t at = line.find("\tFolder Watched\t");
            if (at != std::string::npos) lines.push_back(line.substr(at + 16));
        }
        return lines;
    }
    bool Logged(const std::string& line) const {
        Lines lines = FolderLog();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    // Writes a request where no watcher sees it, then moves it into the process folder.
    void Drop(const std::string& name, const std::string& text) {
        std::string staged = env.scratch.Write("staging/" + name, text);
        std::filesystem::create_directories(Process());
        std::filesystem::rename(staged, Process() + "/" + name);
    }
    std::string AwaitResponse(const std::string& name) {
        EXPECT_TRUE(gateway->WaitFor([&] { return env.scratch.Exists("Response/" + name); }))
            << name << " not answered\n" << gateway->Out() << gateway->Err();
        return env.scratch.Read("Response/" + name);
    }
    static std::string FileNameCommand(const std::string& company) { return "QBFILENAME:" + company; }
    static bool NamesCompany(const std::string& response, const std::string& company) {
        return response.find("<QBFileName>" + company + "</QBFileName>") != std::string::npos;
    }
    // The company file the settings name, made by the stand-in's own tool.
    void CreateCompanyFile() const {
        std::string command = std::string(TARN_BINARY_DIR) + "/tarn-qbsim create '" + Root() + "/company.qbw' >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    // The text the dispatcher received, as its history record shows it.
    bool HistoryHoldsRawRequest(const std::string& raw) const {
        const std::string wanted = "Raw Data:\r\n" + raw + "\r\n" + HistoryFiles::Separator;
        for (const auto& entry : std::filesystem::directory_iterator(Root() + "/History"))
            if (env.scratch.Read("History/" + entry.path().filename().string()).find(wanted) != std::string::npos)
                return true;
        return false;
    }

    GatewayEnvironment env;
    std::unique_ptr<GatewayProcess> gateway;
};

TEST_F(FolderTransportTest, FilesWaitingBeforeTheStartAreAnsweredByTheInitialScan) {
    env.scratch.Write("Process/w1.trn", FileNameCommand("/c/w1.qbw"));
    env.scratch.Write("Process/w2.trn", FileNameCommand("/c/w2.qbw"));
    Start();
    EXPECT_TRUE(NamesCompany(AwaitResponse("w1.trn"), "/c/w1.qbw"));
    EXPECT_TRUE(NamesCompany(AwaitResponse("w2.trn"), "/c/w2.qbw"));
    EXPECT_FALSE(env.scratch.Exists("Process/w1.trn"));
    EXPECT_FALSE(env.scratch.Exists("Process/w2.trn"));
}

TEST_F(FolderTransportTest, ThreeFilesDroppedAtOnceAreAnsweredInNameOrderInOnePass) {
    Start();
    LogCommunication();
    ASSERT_TRUE(gateway->Stop());  // all three are there before the gateway looks
    Drop("c.trn", FileNameCommand("/c/c.qbw"));
    Drop("A.trn", FileNameCommand("/c/a.qbw"));
    Drop("b.trn", FileNameCommand("/c/b.qbw"));
    gateway->Signal(SIGCONT);
    ASSERT_TRUE(gateway->WaitFor([&] { return Logged("No *.trn files found"); })) << gateway->Err();
    const std::string changed = "Changed " + Process();
    Lines expected{changed,
                   "Read " + Process() + "/A.trn",  "Write " + Response() + "/A.trn",
                   "Read " + Process() + "/b.trn",  "Write " + Response() + "/b.trn",
                   "Read " + Process() + "/c.trn",  "Write " + Response() + "/c.trn",
                   changed,
                   "No *.trn files found"};
    EXPECT_EQ(FolderLog(), expected);
}

TEST_F(FolderTransportTest, AFileThatIsNoRequestIsNeverRead) {
    Start();
    Drop("a.txt", FileNameCommand("/c/never.qbw"));
    Drop("q.trn", FileNameCommand("/c/q.qbw"));
    EXPECT_TRUE(NamesCompany(AwaitResponse("q.trn"), "/c/q.qbw"));
    EXPECT_TRUE(env.scratch.Exists("Process/a.txt"));
    EXPECT_FALSE(env.scratch.Exists("Response/a.txt"));
}

TEST_F(FolderTransportTest, AResponseReplacesAnOlderOneOfTheSameName) {
    env.scratch.Write("Response/Q1.trn", "old answer");
    Start();
    Drop("Q1.trn", FileNameCommand("/c/new.qbw"));
    ASSERT_TRUE(gateway->WaitFor([&] { return env.scratch.Read("Response/Q1.trn") != "old answer"; }));
    EXPECT_TRUE(NamesCompany(env.scratch.Read("Response/Q1.trn"), "/c/new.qbw"));
    Lines names;
    for (const auto& entry : std::filesystem::directory_iterator(Response()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, (Lines{"Q1.trn"})) << "no temporary file is left";
}

TEST_F(FolderTransportTest, LineEndsReachTheDispatcherAsTheFileHasThem) {
    const std::string query = "<QBXML><QBXMLMsgsRq onError=\"stopOnError\"><HostQueryRq requestID=\"1\"/>"
                              "</QBXMLMsgsRq></QBXML>";
    struct Case {
        const char* name;
        std::string file;
        std::string raw;
    };
    const Case cases[] = {
        {"nobreak.trn", "<?xml version=\"1.0\"?>\r\n<?qbxml version=\"3.0\"?>\r\n" + query,
         "<?xml version=\"1.0\"?>\r\n<?qbxml version=\"3.0\"?>\r\n" + query + "\r\n"},
        {"lf.trn", "<?xml version=\"1.0\"?>\n<?qbxml version=\"3.0\"?>\n" + query + "\n",
         "<?xml version=\"1.0\"?>\n<?qbxml version=\"3.0\"?>\n" + query + "\n"},
        // LF ends the name line as CR LF does.
        {"lfname.trn", "HOSTQUERY\n<?xml version=\"1.0\"?>\n<?qbxml version=\"3.0\"?>\n" + query + "\n",
         "HOSTQUERY\n<?xml version=\"1.0\"?>\n<?qbxml version=\"3.0\"?>\n" + query + "\n"},
        {"crlfname.trn", "HOSTQUERY\r\n<?qbxml version=\"3.0\"?>\r\n" + query,
         "HOSTQUERY\r\n<?qbxml version=\"3.0\"?>\r\n" + query + "\r\n"},
    };
    CreateCompanyFile();
    Start(4, "History=1\r\n");
    for (const Case& c : cases) {
        Drop(c.name, c.file);
        EXPECT_NE(AwaitResponse(c.name).find("<HostQueryRs"), std::string::npos) << c.name;
        EXPECT_TRUE(HistoryHoldsRawRequest(c.raw)) << c.name;
    }
}

TEST_F(FolderTransportTest, ARequestQuickBooksCannotParseAnswersError1024WithAnEmptySecondLine) {
    CreateCompanyFile();
    Start();
    Drop("bad.trn", "<?xml version=\"1.0\"?>\r\n<?qbxml version=\"3.0\"?>\r\n<QBXML>\r\n<QBXMLMsgsRq onError="
                    "\"stopOnError\">\r\n<NoSuchRq/>\r\n</QBXMLMsgsRq>\r\n</QBXML>\r\n");
    EXPECT_EQ(AwaitResponse("bad.trn"), "ERROR 1024\r\n\r\n");
}

TEST_F(FolderTransportTest, AFileWrittenSlowlyIsAnsweredOnceAndWhole) {
    Start();
    LogCommunication();
    const std::string path = Process() + "/slow.trn";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "QBFILENAME:", 11), 11);
    Drop("nudge.txt", "");  // a pass runs while the writer still writes
    ASSERT_TRUE(gateway->WaitFor([&] { return Logged("Wait for the writer to close " + path); }));
    ASSERT_EQ(write(fd, "/c/slow", 7), 7);
    ASSERT_EQ(write(fd, ".qbw", 4), 4);
    close(fd);
    EXPECT_TRUE(NamesCompany(AwaitResponse("slow.trn"), "/c/slow.qbw"));
    Lines reads = FolderLog();
    EXPECT_EQ(std::count(reads.begin(), reads.end(), "Read " + path), 1);
}

TEST_F(FolderTransportTest, AResponseFolderThatIsTheProcessFolderIsRefused) {
    WriteSettings(4, Process() + "/", "History=0\r\n");
    gateway = std::make_unique<GatewayProcess>(env, Lines{"-ini", env.scratch / "trn.ini"});
    ASSERT_TRUE(gateway->WaitFor([&] { return gateway->Err().find("it is also the Response Folder") != std::string::npos; }))
        << gateway->Err();
    EXPECT_TRUE(gateway->WaitFor(
        [&] { return gateway->Out().find("the Response Folder is the Process Folder") != std::string::npos; }));
    EXPECT_EQ(gateway->Out().find("Watching Folder: "), std::string::npos);
    // Headless, a transport asked for that cannot start ends the start.
    EXPECT_EQ(gateway->Wait(), 1);
}

TEST_F(FolderTransportTest, TheCustomTypeWithBothSwitchesRunsBothTransports) {
    Start(0);
    ASSERT_TRUE(gateway->WaitFor([&] { return gateway->Out().find("Watching Folder: " + Process()) != std::string::npos; }));
    EXPECT_NE(gateway->Out().find("Listenning on Socket 0"), std::string::npos);
    Drop("both.trn", FileNameCommand("/c/both.qbw"));
    EXPECT_TRUE(NamesCompany(AwaitResponse("both.trn"), "/c/both.qbw"));
}

TEST_F(FolderTransportTest, SwitchingBetweenD3NTAndOpenInsightSwapsTheTransportsInOneCommand) {
    Start(2);
    auto toFolder = GatewayProcess::Run(env, {"-menu", "mnuCommunicationsOI"});
    ASSERT_EQ(toFolder.status, 0) << toFolder.err;
    ASSERT_TRUE(gateway->WaitFor([&] { return gateway->Out().find("Watching Folder: ") != std::string::npos; }));
    std::string out = gateway->Out();
    EXPECT_LT(out.find("Stop Listenning on Socket 0"), out.find("Watching Folder: " + Process()));
    EXPECT_NE(env.scratch.Read("trn.ini").find("Type=4"), std::string::npos);
    Drop("oi.trn", FileNameCommand("/c/oi.qbw"));
    EXPECT_TRUE(NamesCompany(AwaitResponse("oi.trn"), "/c/oi.qbw"));

    auto toSocket = GatewayProcess::Run(env, {"-menu", "mnuCommunicationsD3NT"});
    ASSERT_EQ(toSocket.status, 0) << toSocket.err;
    out = gateway->Out();
    size_t stopped = out.find("Stop Watching Folder: " + Process());
    ASSERT_NE(stopped, std::string::npos) << out;
    EXPECT_NE(out.find("Listenning on Socket 0", out.find("Stop Listenning")), std::string::npos);
    EXPECT_NE(env.scratch.Read("trn.ini").find("Type=2"), std::string::npos);
    Drop("late.trn", FileNameCommand("/c/late.qbw"));
    // A command round trip: the gateway has seen the drop by the time it answers.
    EXPECT_EQ(GatewayProcess::Run(env, {"-menu", "mnuFileHide"}).status, 0);
    EXPECT_TRUE(env.scratch.Exists("Process/late.trn"));
}

}  // namespace
}  // namespace tarn::test
