#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/frmMain.h"
#include "qbsim/StandInBackend.h"
#include "net/CSocketServer.h"
#include "platform/EventLoop.h"
#include "platform/InstanceMarker.h"
#include "support/LoopbackClient.h"
#include "support/RecordingPorts.h"
#include "support/ScratchFolder.h"
#include "transport/SocketTransport.h"

namespace tarn::test {
namespace {

constexpr char EM = '\x1f';
constexpr char FM = '\xfe';
constexpr int kConnections = 200;
constexpr int kRequests = 25;

// The sockets this process holds open.
int OpenSockets() {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error).string().starts_with("socket:")) ++count;
    }
    return count;
}

std::string Request(int connection, int request) {
    return "<?xml version=\"1.0\"?>\r\n<?qbxml version=\"3.0\"?>\r\n<QBXML>\r\n<QBXMLMsgsRq onError=\"stopOnError\">"
           "\r\n<CustomerQueryRq requestID=\"c" +
           std::to_string(connection) + "r" + std::to_string(request) +
           "\">\r\n<MaxReturned>1</MaxReturned>\r\n</CustomerQueryRq>\r\n</QBXMLMsgsRq>\r\n</QBXML>" + EM;
}

// How a client hands its requests over.
enum class Style { OneAtATime, Pipelined, ByteByByte, SplitInTwo };

// One client of the load: it sends its requests in its style and checks
// each whole reply as it comes.
class LoadClient {
public:
    LoadClient(EventLoop& loop, int port, int number, Style style)
        : connection_(std::make_unique<LoopbackClient>(loop, port)), number_(number), style_(style) {
        connection_->SetNoDelay();
        if (style_ == Style::Pipelined) {
            std::string all;
            for (int i = 0; i < kRequests; ++i) all += Request(number_, i);
            connection_->Send(all);
            sent_ = kRequests;
        } else if (style_ == Style::ByteByByte) {
            for (int i = 0; i < kRequests; ++i) drip_ += Request(number_, i);
            sent_ = kRequests;
        } else {
            SendNext();
        }
    }

    // One step of the client: one more byte of a dripping client, the next
    // request of a waiting one once its reply is in.
    void Step() {
        if (dripped_ < drip_.size()) connection_->Send(drip_.substr(dripped_++, 1));
        CheckReplies();
        if ((style_ == Style::OneAtATime || style_ == Style::SplitInTwo) && checked_ == sent_ && sent_ < kRequests)
            SendNext();
    }
    bool Done() const { return checked_ == kRequests; }
    void Close() { connection_->Close(); }
    const std::vector<std::string>& Faults() const { return faults_; }

private:
    void SendNext() {
        const std::string request = Request(number_, sent_++);
        if (style_ == Style::SplitInTwo) {
            const size_t cut = static_cast<size_t>(number_ * 7 + sent_) % request.size();
            connection_->Send(request.substr(0, cut));
            pendingHalf_ = request.substr(cut);
        } else {
            connection_->Send(request);
        }
    }
    void CheckReplies() {
        if (!pendingHalf_.empty()) {
            connection_->Send(pendingHalf_);
            pendingHalf_.clear();
        }
        const std::string& in = connection_->Received();
        for (size_t end; (end = in.find(EM, from_)) != std::string::npos; from_ = end + 1)
            Check(in.substr(from_, end - from_), checked_++);
    }
    // A reply: the length header, a field mark, the response with field marks for line ends.
    void Check(const std::string& reply, int request) {
        const std::string id = "requestID=\"c" + std::to_string(number_) + "r" + std::to_string(request) + "\"";
        const size_t mark = reply.find(FM);
        const std::string body = mark == std::string::npos ? "" : reply.substr(mark + 1);
        const size_t lineEnds = static_cast<size_t>(std::count(body.begin(), body.end(), FM));
        if (mark == std::string::npos || std::to_string(body.size() + lineEnds + 2) != reply.substr(0, mark) ||
            body.find(id) == std::string::npos || body.find("CustomerQueryRs") == std::string::npos)
            faults_.push_back("client " + std::to_string(number_) + " reply " + std::to_string(request) + ": " +
                              reply.substr(0, 200));
    }

    std::unique_ptr<LoopbackClient> connection_;
    int number_;
    Style style_;
    int sent_ = 0;
    int checked_ = 0;
    size_t from_ = 0;
    std::string drip_;
    size_t dripped_ = 0;
    std::string pendingHalf_;
    std::vector<std::string> faults_;
};

// The whole gateway in this process on the built-in QuickBooks stand-in,
// serving its socket on loopback.
class SocketGatewayTest : public ::testing::Test {
protected:
    // Starts the gateway on a loop with `clock`; `communication`, `simulator`
    // and `general` are further lines of those sections.
    frmMain& Start(Clock& clock, const std::string& communication, const std::string& simulator = "",
                   const std::string& general = "ValidateXML=0\r\n") {
        const std::string root = scratch.Path().string();
        const std::string company = root + "/company.qbw";
        const std::string create = std::string(TARN_BINARY_DIR) + "/tarn-qbsim create '" + company + "' >/dev/null";
        if (!std::filesystem::exists(company)) {
            EXPECT_EQ(std::system(create.c_str()), 0);
        }
        std::filesystem::create_directories(root + "/History");
        scratch.Write("trn.ini", "[General]\r\nProcessPath=" + root + "/Process\r\nResponsePath=" + root +
                                     "/Response\r\nHistPath=" + root + "/History\r\nStatusPath=" + root +
                                     "\r\nHistory=0\r\n" + general + "[Quickbooks]\r\nFileName=" + company +
                                     "\r\n[Simulator]\r\nCompanyFile=" + company + "\r\n" + simulator +
                                     "[Communication]\r\nType=0\r\nFolder=0\r\nSocket=1\r\nSocketPort=0\r\n"
                                     "SocketAddress=127.0.0.1\r\n" +
                                     communication);
        EXPECT_TRUE(marker.IsFirstInstance());
        loop = std::make_unique<EventLoop>(clock);
        StandInBackend::Register(backends);
        form = std::make_unique<frmMain>(*loop, ports, marker, std::vector<std::string>{"-ini", scratch / "trn.ini"},
                                         backends);
        EXPECT_TRUE(form->Form_Load());
        EXPECT_TRUE(form->oSocketServer && form->oSocketServer->ServerStarted());
        return *form;
    }
    void TearDown() override {
        if (form) form->Unload(UnloadMode::FormCode);
    }

    ScratchFolder scratch;
    ManualClock manualClock;
    RecordingPorts ports;
    InstanceMarker marker{scratch / "run"};
    RequestProcessorFactory backends;
    std::unique_ptr<EventLoop> loop;
    std::unique_ptr<frmMain> form;
};

TEST_F(SocketGatewayTest, TwoHundredConnectionsOfTwentyFiveRequestsEachGetEveryReplyAndLeaveNothingBehind) {
    Start(SystemClock::Instance(), "SocketInterval=0\r\n");
    EventLoop& loop = *this->loop;
    EXPECT_EQ(form->oSocketServer->ServerIP(), "127.0.0.1");
    const int port = form->oSocketServer->ServerPort();
    loop.RunFor(std::chrono::milliseconds(10));
    const int socketsBefore = OpenSockets();

    std::vector<std::unique_ptr<LoadClient>> clients;
    const Style styles[] = {Style::OneAtATime, Style::Pipelined, Style::SplitInTwo, Style::OneAtATime,
                            Style::Pipelined, Style::SplitInTwo, Style::OneAtATime, Style::Pipelined,
                            Style::SplitInTwo, Style::ByteByByte};
    for (int number = 0; number < kConnections; ++number) {
        clients.push_back(std::make_unique<LoadClient>(loop, port, number, styles[number % 10]));
        if (number % 20 == 19) loop.ProcessPendingEvents();
    }
    const auto allDone = [&] {
        return std::all_of(clients.begin(), clients.end(), [](const auto& client) { return client->Done(); });
    };
    // Generous: a sanitizer build on two busy cores takes well over half a minute.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    while (!allDone() && std::chrono::steady_clock::now() < deadline) {
        for (auto& client : clients) client->Step();
        loop.RunUntil([] { return true; });
        loop.ProcessPendingEvents();
    }
    ASSERT_TRUE(allDone());
    for (const auto& client : clients)
        for (const std::string& fault : client->Faults()) ADD_FAILURE() << fault;

    for (auto& client : clients) client->Close();
    const SocketSlots& slots = form->SocketProtocol()->Slots();
    ASSERT_TRUE(RunLoopUntil(loop, [&] { return OpenSockets() == socketsBefore; }))
        << OpenSockets() << " sockets open, " << socketsBefore << " before the load";
    EXPECT_EQ(slots.FreeCount(), slots.StorageSize());
    EXPECT_EQ(slots.PendingCount(), 0);
    EXPECT_EQ(slots.AnsweredCount(), 0);
    EXPECT_EQ(slots.QueuedCount(), 0);
    // Slots go back once their reply is out: at the peak each connection held
    // one receiving slot and, when it sends ahead, its queued requests.
    const int sendingAhead = kConnections * 4 / 10;
    EXPECT_LE(slots.StorageSize(), kConnections + sendingAhead * kRequests);
}

TEST_F(SocketGatewayTest, AClientWaitingForQuickbooksToLoadIsToldSoBeforeItsAnswer) {
    Start(manualClock, "SocketInterval=250\r\n", "BeginSessionDelay=6\r\n");
    EXPECT_EQ(form->tmrSocketProcess.Interval(), 250);
    LoopbackClient client(*loop, form->oSocketServer->ServerPort());
    client.Send(Request(1, 1));
    ASSERT_TRUE(RunLoopUntil(*loop, [&] {
        return std::count(client.Received().begin(), client.Received().end(), EM) == 2;
    }));
    const std::string notice = std::string("ERROR: 99") + EM;
    ASSERT_EQ(client.Received().substr(0, notice.size()), notice);
    EXPECT_NE(client.Received().find("requestID=\"c1r1\"", notice.size()), std::string::npos);
    EXPECT_EQ(form->Fields.CurrentSocket, 0);
}

TEST_F(SocketGatewayTest, ARequestQuickbooksCannotParseIsAnsweredInTheErrorForm) {
    for (bool validate : {false, true}) {
        SCOPED_TRACE(validate);
        Start(manualClock, "SocketInterval=0\r\n", "", validate ? "ValidateXML=1\r\n" : "ValidateXML=0\r\n");
        LoopbackClient client(*loop, form->oSocketServer->ServerPort());
        client.Send(std::string("<?xml version=\"1.0\"?>\r\n<?qbxml version=\"3.0\"?>\r\n<QBXML><Bogus/></QBXML>") + EM);
        ASSERT_TRUE(RunLoopUntil(*loop, [&] { return client.Received().find(EM) != std::string::npos; }));
        const std::string head = std::string("ERROR: 1024") + FM;
        ASSERT_EQ(client.Received().substr(0, head.size()), head);
        // The message is the validation report as it stands, or nothing.
        const std::string message = client.Received().substr(head.size(), client.Received().size() - head.size() - 1);
        EXPECT_EQ(message.empty(), !validate) << message;
        EXPECT_EQ(message.find(FM), std::string::npos);
        EXPECT_EQ(client.Received().back(), EM);
        form->Unload(UnloadMode::FormCode);
        form.reset();
    }
}

}  // namespace
}  // namespace tarn::test
