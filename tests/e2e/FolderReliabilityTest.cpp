// The folder transport of the built gateway when things go wrong: killed with
// a request in hand, a full response disk, writers that take their time.
// Every request file gets exactly one answer file, and the company file holds
// each add at most once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/GatewayProcess.h"
#include "transport/FolderState.h"

namespace tarn::test {
namespace {

using Lines = std::vector<std::string>;

// A CustomerAdd, in a message set when `set` is given (the attribute as the
// stand-in's own cases in tests/qbsim/cases/MessageSets.txt use it).
std::string CustomerAdd(const std::string& name, const std::string& set = "") {
    const std::string attributes = set.empty() ? "" : " newMessageSetID=\"" + set + "\"";
    return "<?xml version=\"1.0\"?>\r\n<?qbxml version=\"3.0\"?>\r\n<QBXML><QBXMLMsgsRq onError=\"stopOnError\"" +
           attributes + "><CustomerAddRq requestID=\"1\"><CustomerAdd><Name>" + name +
           "</Name></CustomerAdd></CustomerAddRq></QBXMLMsgsRq></QBXML>\r\n";
}

size_t Count(const std::string& text, const std::string& needle) {
    size_t count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
    return count;
}

class FolderReliabilityTest : public ::testing::Test {
protected:
    std::string Root() const { return env.scratch.Path().string(); }
    std::string Company() const { return Root() + "/company.qbw"; }
    std::string Process() const { return Root() + "/Process"; }
    std::string Response() const { return Root() + "/Response"; }
    std::string State() const { return FolderState::FolderFor(Root() + "/State", Process()); }

    void SetUp() override {
        const std::string create = std::string(TARN_BINARY_DIR) + "/tarn-qbsim create '" + Company() + "' >/dev/null";
        ASSERT_EQ(std::system(create.c_str()), 0);
        std::filesystem::create_directories(Process());
        std::filesystem::create_directories(Response());
    }
    void Start(const std::string& simulator = "", const std::string& communication = "") {
        env.scratch.Write("trn.ini", "[General]\r\nProcessPath=" + Process() + "\r\nResponsePath=" + Response() +
                                         "\r\nHistPath=" + Root() + "/History\r\nStatusPath=" + Root() + "\r\nStatePath=" + Root() + "/State" +
                                         "\r\n[Quickbooks]\r\nFileName=" + Company() + "\r\n[Simulator]\r\nCompanyFile=" +
                                         Company() + "\r\n" + simulator + "[Communication]\r\nType=4\r\nSocketPort=0\r\n" +
                                         communication);
        gateway = std::make_unique<GatewayProcess>(env, Lines{"-debug", "-ini", env.scratch / "trn.ini"});
        ASSERT_TRUE(gateway->WaitFor([&] { return gateway->Out().find("Watching Folder: ") != std::string::npos; }))
            << gateway->Out() << gateway->Err();
    }
    void Kill() {
        gateway->Signal(SIGKILL);
        gateway->Wait();
    }
    // Stops the gateway in order, so that the stand-in lets go of the company file.
    void StopGateway() {
        gateway->Signal(SIGTERM);
        ASSERT_EQ(gateway->Wait(), 0);
    }
    // Writes a request where no watcher sees it, then moves it into the process folder.
    void Drop(const std::string& name, const std::string& text) {
        const std::string staged = env.scratch.Write("staging/" + name, text);
        std::filesystem::rename(staged, Process() + "/" + name);
    }
    bool Answered(const std::string& name) const { return env.scratch.Exists("Response/" + name); }
    std::string AwaitResponse(const std::string& name) {
        EXPECT_TRUE(gateway->WaitFor([&] { return Answered(name); }))
            << name << " not answered\n" << gateway->Out() << gateway->Err();
        return env.scratch.Read("Response/" + name);
    }
    // How many customers of that name the company file holds, asked once the gateway has stopped.
    int CustomersNamed(const std::string& name) const {
        const std::string query = env.scratch.Write(
            "query.xml", "<?xml version=\"1.0\"?>\r\n<?qbxml version=\"3.0\"?>\r\n<QBXML><QBXMLMsgsRq onError=\""
                         "stopOnError\"><CustomerQueryRq requestID=\"1\"><FullName>" +
                             name + "</FullName></CustomerQueryRq></QBXMLMsgsRq></QBXML>\r\n");
        const std::string command = std::string(TARN_BINARY_DIR) + "/tarn-qbsim request '" + Company() + "' '" + query +
                                    "' > '" + Root() + "/query.out'";
        if (std::system(command.c_str()) != 0) return -1;
        return static_cast<int>(Count(env.scratch.Read("query.out"), "<CustomerRet>"));
    }
    Lines Entries(const std::string& folder) const {
        Lines names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // The hidden file an ended process left unfinished in the Response Folder.
    std::string Leftover(const std::string& name) {
        const pid_t child = fork();
        if (child == 0) _exit(0);
        waitpid(child, nullptr, 0);
        return env.scratch.Write("Response/." + name + ".tmp-" + std::to_string(child) + "-0", "<QBXML>\r\n<Cust");
    }

    GatewayEnvironment env;
    std::unique_ptr<GatewayProcess> gateway;
};

TEST_F(FolderReliabilityTest, ARequestInHandWhenTheGatewayIsKilledIsAnsweredOnceAtTheNextStart) {
    struct Case {
        const char* name;
        std::string set;
        std::string answerHolds;
        int customers;
    };
    // Killed while the stand-in works on the add (before it commits).
    const Case cases[] = {
        {"InSet.trn", "set-k1", "<CustomerAddRs requestID=\"1\" statusCode=\"0\"", 1},
        {"NoSet.trn", "", "ERROR 98\r\nThe gateway stopped while this request was being processed", 0},
    };
    for (const Case& c : cases) {
        Start("RequestDelay=60000\r\n");
        Drop(c.name, CustomerAdd(c.name, c.set));
        ASSERT_TRUE(gateway->WaitFor([&] {
            return std::filesystem::exists(State() + "/InHand/" + c.name) &&
                   gateway->Out().find("Processing Request") != std::string::npos;
        })) << c.name << gateway->Out();
        Kill();
        const std::string leftover = Leftover(c.name);
        EXPECT_FALSE(Answered(c.name)) << c.name;
        Start();
        EXPECT_NE(AwaitResponse(c.name).find(c.answerHolds), std::string::npos) << c.name;
        EXPECT_FALSE(std::filesystem::exists(leftover)) << c.name << ": the unfinished file is removed at start";
        EXPECT_EQ(Entries(State() + "/InHand"), Lines{}) << c.name;
        StopGateway();
        EXPECT_EQ(Entries(Response()), Lines{c.name}) << "exactly one answer file";
        EXPECT_EQ(CustomersNamed(c.name), c.customers) << c.name;
        std::filesystem::remove(Response() + "/" + c.name);
    }
}

TEST_F(FolderReliabilityTest, ARequestDoneBeforeTheKillGetsItsRealAnswerAndIsNotRunAgain) {
    // The stand-in committed the set and kept its answer; the gateway was
    // killed before it wrote the answer file.
    const std::string request = env.scratch.Write("done.xml", CustomerAdd("Done Ltd", "set-d1"));
    const std::string run = std::string(TARN_BINARY_DIR) + "/tarn-qbsim request '" + Company() + "' '" + request +
                            "' > '" + Root() + "/first.out'";
    ASSERT_EQ(std::system(run.c_str()), 0);
    std::filesystem::create_directories(State() + "/InHand");
    ScratchFolder::WriteFile(State() + "/InHand/done.trn", CustomerAdd("Done Ltd", "set-d1"));
    Start();
    const std::string answer = AwaitResponse("done.trn");
    EXPECT_NE(answer.find("<CustomerAddRs requestID=\"1\" statusCode=\"0\""), std::string::npos) << answer;
    EXPECT_EQ(answer.find("3100"), std::string::npos) << "not run again (the name would be taken)";
    // The status line may reach the output a moment after the answer file.
    EXPECT_TRUE(gateway->WaitFor(
        [&] { return gateway->Out().find("Request in hand at the last stop was done") != std::string::npos; }))
        << gateway->Out();
    StopGateway();
    EXPECT_EQ(CustomersNamed("Done Ltd"), 1);
}

// A small file system of its own for the Response Folder, mounted while the
// test runs (root only; skipped elsewhere).
class SmallFileSystem {
public:
    explicit SmallFileSystem(const std::string& folder) : folder_(folder) {
        mounted_ = geteuid() == 0 && mount("tarn-test", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k") == 0;
    }
    ~SmallFileSystem() {
        if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return mounted_; }
    // Fills it to the last byte with one file; removing that file frees it.
    std::string Fill() const {
        const std::string filler = folder_ + "/.filler";
        const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const std::string block(4096, 'x');
        while (write(fd, block.data(), block.size()) > 0) {
        }
        while (write(fd, block.data(), 1) > 0) {
        }
        close(fd);
        return filler;
    }

private:
    std::string folder_;
    bool mounted_ = false;
};

TEST_F(FolderReliabilityTest, AFullResponseDiskStopsTheIntakeKeepsTheAnswerOnDiskAndWritesItOnceThereIsRoom) {
    SmallFileSystem disk(Response());
    if (!disk.Mounted()) GTEST_SKIP() << "no tmpfs can be mounted here (the test needs root)";
    const std::string filler = disk.Fill();
    Start("", "FolderQuietTime=200\r\n");
    for (const char* name : {"K1.trn", "K2.trn", "K3.trn"}) Drop(name, CustomerAdd(name));
    ASSERT_TRUE(gateway->WaitFor(
        [&] { return gateway->Out().find("Unable to write the response file " + Response() + "/K1.trn") != std::string::npos; }))
        << gateway->Out();
    EXPECT_NE(gateway->Out().find("(No space left on device): the answer is kept in " + State()), std::string::npos)
        << gateway->Out();
    EXPECT_EQ(Entries(State() + "/Kept"), Lines{"K1.trn"});
    const auto status = GatewayProcess::Run(env, {"-status"});
    EXPECT_NE(status.out.find("folder: the answer " + Response() + "/K1.trn waits for the Response Folder"),
              std::string::npos)
        << status.out;
    EXPECT_EQ(Entries(Process()), (Lines{"K2.trn", "K3.trn"})) << "no request taken meanwhile";
    EXPECT_EQ(Count(gateway->Out(), "Unable to write the response file"), 1u) << "said once";

    std::filesystem::remove(filler);
    for (const char* name : {"K1.trn", "K2.trn", "K3.trn"}) AwaitResponse(name);
    StopGateway();
    EXPECT_EQ(Entries(Response()), (Lines{"K1.trn", "K2.trn", "K3.trn"}));
    for (const char* name : {"K1.trn", "K2.trn", "K3.trn"}) {
        EXPECT_NE(env.scratch.Read(std::string("Response/") + name).find("statusCode=\"0\""), std::string::npos) << name;
        EXPECT_EQ(CustomersNamed(name), 1) << name;
    }
}

TEST_F(FolderReliabilityTest, AFileWrittenInTwoPiecesIsAnsweredWholeWhileOtherFilesComeAndGo) {
    Start();
    std::atomic<bool> writing{true};
    // Other clients keep the gateway passing over the folder meanwhile.
    std::thread others([&] {
        for (int n = 0; writing; ++n) {
            std::string name = std::to_string(n);  // built by appending: GCC 12 warns falsely on "n" + ...
            name += "-other.trn";
            Drop(name, "QBFILENAME:/srv/other.QBW");
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    });
    Lines names;
    for (int k = 0; k < 10; ++k) {
        std::string name = "SLOW";
        name += std::to_string(k);
        name += ".trn";
        names.push_back(name);
        const int fd = open((Process() + "/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, "QBFILENAME:/srv/slow/", 21), 21);
        std::this_thread::sleep_for(std::chrono::milliseconds(k == 0 ? 600 : 60));
        ASSERT_EQ(write(fd, "whole.QBW", 9), 9);
        close(fd);
    }
    writing = false;
    others.join();
    for (const std::string& name : names)
        EXPECT_NE(AwaitResponse(name).find("<QBFileName>/srv/slow/whole.QBW</QBFileName>"), std::string::npos) << name;
}

TEST_F(FolderReliabilityTest, FilesDroppedInOneBurstAreAnsweredInNameOrder) {
    Start("", "FolderQuietTime=100\r\n");
    auto command = GatewayProcess::Run(env, {"-menu", "mnuToolsCommLog"});
    ASSERT_EQ(command.status, 0) << command.out << command.err;
    // A client writing three requests, a few milliseconds apart (the burst
    // itself, not a wait for the gateway).
    Drop("C.trn", "QBFILENAME:/c/c.qbw");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Drop("A.trn", "QBFILENAME:/c/a.qbw");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Drop("B.trn", "QBFILENAME:/c/b.qbw");
    for (const char* name : {"A.trn", "B.trn", "C.trn"}) AwaitResponse(name);
    std::string log = env.scratch.Read("History/Comm.log");
    const size_t a = log.find("Read " + Process() + "/A.trn"), b = log.find("Read " + Process() + "/B.trn"),
                 c = log.find("Read " + Process() + "/C.trn");
    ASSERT_NE(c, std::string::npos) << log;
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
}

}  // namespace
}  // namespace tarn::test
