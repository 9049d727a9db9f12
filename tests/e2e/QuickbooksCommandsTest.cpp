#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "qbsim/CompanyFile.h"
#include "support/GatewayProcess.h"

namespace tarn::test {
namespace {

// What a new user does from a shell: the gateway runs on its built-in
// stand-in, QuickBooks "runs" with a company file open, and the operator
// drives the QuickBooks commands through second starts.
class QuickbooksCommandsTest : public ::testing::Test {
protected:
    QuickbooksCommandsTest() {
        CompanyFile::Create(companyFile, "Acme Ltd", [](CompanyFile&) {});
        const std::string root = env.scratch.Path().string();
        settingsFile = env.scratch.Write(
            "trn.ini", "[General]\r\nHistory=0\r\nHistPath=" + root + "/History\r\nStatusPath=" + root +
                           "\r\nProcessPath=" + root + "/Process\r\nResponsePath=" + root +
                           "/Response\r\n[Quickbooks]\r\nFileName=\r\n[Communication]\r\nFolder=0\r\nSocket=0\r\n"
                           "[Simulator]\r\nCompanyFile=" + companyFile + "\r\n");
        gateway = std::make_unique<GatewayProcess>(env, std::vector<std::string>{"-ini", settingsFile, "-debug"});
        EXPECT_TRUE(gateway->WaitFor([&] { return env.InstanceListening(); })) << gateway->Err();
    }

    GatewayProcess::Result Menu(const std::vector<std::string>& arguments) {
        std::vector<std::string> all{"-menu"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        GatewayProcess::Result result = GatewayProcess::Run(env, all);
        EXPECT_EQ(result.status, 0) << result.err;
        return result;
    }

    GatewayEnvironment env;
    std::string companyFile = env.scratch / "Acme Ltd.QBW";
    std::string settingsFile;
    std::unique_ptr<GatewayProcess> gateway;
};

TEST_F(QuickbooksCommandsTest, ConnectionTestReportsTheProductAndCopyAddsTheStoredFacts) {
    auto test = Menu({"mnuFileTest", "-answer", "no"});
    EXPECT_NE(test.err.find("Do you want to set a Default Quickbooks Database?"), std::string::npos) << test.err;
    EXPECT_NE(test.out.find("Quickbooks Connection Status:"), std::string::npos) << test.out;
    EXPECT_NE(test.out.find("Tarn is functioning correctly."), std::string::npos) << test.out;
    EXPECT_NE(test.out.find("Quickbooks Enterprise 2023"), std::string::npos) << test.out;
    EXPECT_NE(env.scratch.Read("config/Tarn/settings.ini").find("ProductCode=3"), std::string::npos);

    auto copy = Menu({"cmdClipboard"});
    for (const char* line : {"Tarn is functioning correctly.", "Tarn Server:", "Quickbooks Year: 2023",
                             "Quickbooks Prod Code: 3", "Quickbooks Major: 33", "Quickbooks Desc: Enterprise 2023"}) {
        EXPECT_NE(copy.out.find(line), std::string::npos) << line << "\n" << copy.out;
    }
}

TEST_F(QuickbooksCommandsTest, TestRequestShowsTheHostInformationWithTheCompanyFile) {
    auto request = Menu({"mnuToolsTest"});
    EXPECT_NE(request.out.find("Test Request"), std::string::npos) << request.out;
    EXPECT_NE(request.out.find("<QBFileName>" + companyFile + "</QBFileName><ProductName>QuickBooks Enterprise Solutions 23.0"),
              std::string::npos)
        << request.out;
}

TEST_F(QuickbooksCommandsTest, TestRequestSendsTheGivenQbxmlAsTyped) {
    const std::string add =
        "<?xml version=\"1.0\"?>\n<?qbxml version=\"3.0\"?>\n<QBXML>\n<QBXMLMsgsRq onError=\"stopOnError\">\n"
        "<CustomerAddRq requestID=\"7\"><CustomerAdd><Name>Blue Sky Ltd</Name></CustomerAdd></CustomerAddRq>\n"
        "</QBXMLMsgsRq>\n</QBXML>";
    auto request = Menu({"mnuToolsTest", "-input", add});
    EXPECT_NE(request.out.find("<CustomerAddRs requestID=\"7\" statusCode=\"0\""), std::string::npos) << request.out;
    EXPECT_NE(request.out.find("<FullName>Blue Sky Ltd</FullName>"), std::string::npos) << request.out;
}

TEST_F(QuickbooksCommandsTest, ADefaultDatabaseNamedWithoutAFolderIsTheOneInTheOperatorsFolder) {
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(env.scratch.Path());
    GatewayProcess::Result chosen = GatewayProcess::Run(env, {"-menu", "mnuToolsQBFile", "-input", "Acme Ltd.QBW"});
    std::filesystem::current_path(previous);
    EXPECT_EQ(chosen.status, 0) << chosen.err;
    EXPECT_NE(env.scratch.Read("trn.ini").find("FileName=" + companyFile + "\r\n"), std::string::npos)
        << env.scratch.Read("trn.ini");
}

TEST_F(QuickbooksCommandsTest, DefaultDatabaseFromInputIsWrittenToTheSettingsFile) {
    Menu({"mnuToolsQBFile", "-input", companyFile});
    EXPECT_NE(env.scratch.Read("trn.ini").find("[Quickbooks]\r\nFileName=" + companyFile + "\r\n"), std::string::npos)
        << env.scratch.Read("trn.ini");
    auto test = Menu({"mnuFileTest"});
    EXPECT_EQ(test.err, "") << "no question once a default database is set";
    EXPECT_NE(test.out.find("Tarn is functioning correctly."), std::string::npos) << test.out;
}

}  // namespace
}  // namespace tarn::test
