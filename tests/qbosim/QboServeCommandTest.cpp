// The qbo-serve command: the program as a gateway's tests start it.
#include "qbosim/QboServeCommand.h"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <regex>
#include <thread>

#include "HttpFetch.h"
#include "QboFixture.h"
#include "support/SpawnProgram.h"

namespace tarn::test {
namespace {

struct Served {
    pid_t Pid = -1;
    std::string Realm;
    std::string Base;
};

// Starts the built tarn-qbsim qbo-serve and waits (polling, at most a minute) for its first line.
Served StartServe(const ScratchFolder& folder, const std::vector<std::string>& more = {}) {
    std::vector<std::string> argv = {std::string(TARN_BINARY_DIR) + "/tarn-qbsim", "qbo-serve", "--company",
                                     folder / "Online.QBW", "--port", "0"};
    argv.insert(argv.end(), more.begin(), more.end());
    Served served;
    served.Pid = SpawnProgram(argv, {}, folder / "out.txt", folder / "err.txt");
    const std::regex line(R"(realm ([0-9]+) at (http://127\.0\.0\.1:[0-9]+) )");
    for (int i = 0; i < 600; ++i) {
        std::smatch match;
        const std::string out = folder.Read("out.txt");
        if (std::regex_search(out, match, line)) {
            served.Realm = match[1];
            served.Base = match[2];
            return served;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(served.Pid, SIGKILL);
    waitpid(served.Pid, nullptr, 0);
    throw std::runtime_error("qbo-serve did not start: " + folder.Read("err.txt"));
}

int Stop(const Served& served) {
    kill(served.Pid, SIGTERM);
    int status = 0;
    waitpid(served.Pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(QboServeCommandTest, ServesTheCompanyUntilTerminatedAndKeepsItsRealm) {
    ScratchFolder folder;
    std::ostringstream out, err;
    std::istringstream in;
    ASSERT_EQ(QbSimTool::Run({"create", "--sample", folder / "Online.QBW"}, in, out, err), 0);
    folder.Write("secret.txt", "s3cret\n");
    const std::vector<std::string> client = {"--client-id", "app", "--client-secret-file", folder / "secret.txt"};
    const Served first = StartServe(folder, client);
    const HttpAnswer issued = Fetch(first.Base + "/admin/token", "x");
    ASSERT_EQ(issued.Status, 200) << issued.Body;
    const std::string refresh = Json::parse(issued.Body)["refresh_token"];
    const HttpAnswer wrong = Fetch(first.Base + "/oauth2/v1/tokens/bearer", "grant_type=refresh_token&refresh_token=" + refresh,
                                   {}, "app:guess");
    EXPECT_EQ(wrong.Status, 401);
    const HttpAnswer tokens = Fetch(first.Base + "/oauth2/v1/tokens/bearer", "grant_type=refresh_token&refresh_token=" + refresh,
                                    {}, "app:s3cret");
    ASSERT_EQ(tokens.Status, 200) << tokens.Body;
    const std::string bearer = "Authorization: Bearer " + Json::parse(tokens.Body)["access_token"].get<std::string>();
    const HttpAnswer info = Fetch(first.Base + "/v3/company/" + first.Realm + "/companyinfo/" + first.Realm, "", {bearer});
    EXPECT_EQ(Json::parse(info.Body)["CompanyInfo"]["CompanyName"], "Tarn Sample Company");
    EXPECT_EQ(Stop(first), 0);

    const Served second = StartServe(folder, {"--throttle", "1", "--retry-after", "2"});
    EXPECT_EQ(second.Realm, first.Realm);
    const HttpAnswer throttled = Fetch(second.Base + "/v3/company/" + second.Realm + "/preferences", "", {bearer});
    EXPECT_EQ(throttled.Status, 429);
    EXPECT_NE(throttled.Headers.find("Retry-After: 2"), std::string::npos) << throttled.Headers;
    EXPECT_EQ(Fetch(second.Base + "/v3/company/" + second.Realm + "/preferences", "", {bearer}).Status, 200);
    EXPECT_EQ(Stop(second), 0);
}

TEST(QboServeCommandTest, WrongUseAndAMissingFileAreSaidPlainly) {
    std::ostringstream out, err;
    EXPECT_EQ(QboServeCommand::Run({"qbo-serve"}, out, err), 2);
    EXPECT_NE(err.str().find("--company FILE"), std::string::npos);
    EXPECT_EQ(QboServeCommand::Run({"qbo-serve", "--company", "x", "--client-id", "app"}, out, err), 2);
    std::ostringstream missing;
    EXPECT_EQ(QboServeCommand::Run({"qbo-serve", "--company", "/nonexistent/None.QBW"}, out, missing), 1);
    EXPECT_NE(missing.str().find("tarn-qbsim create --sample FILE"), std::string::npos) << missing.str();
    std::ostringstream badPort;
    EXPECT_EQ(QboServeCommand::Run({"qbo-serve", "--company", "x", "--port", "http"}, out, badPort), 1);
}

}  // namespace
}  // namespace tarn::test
