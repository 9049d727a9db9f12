#include <filesystem>
#include <sstream>

#include "TarnVersion.h"
#include "qbsim/QbSimTool.h"
#include "SimFixture.h"

namespace tarn::test {
namespace {

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

ToolRun RunTool(const std::vector<std::string>& args, const std::string& input = "") {
    std::istringstream in(input);
    std::ostringstream out, err;
    const int status = QbSimTool::Run(args, in, out, err);
    return {status, out.str(), err.str()};
}

TEST(QbSimToolTest, VersionIsPrintedAloneAndTakesNoMoreWords) {
    const std::string version = std::to_string(TARN_VERSION_MAJOR) + "." + std::to_string(TARN_VERSION_MINOR) + "." +
                                std::to_string(TARN_VERSION_PATCH);
    for (const char* spelling : {"-version", "--version"}) {
        ToolRun run = RunTool({spelling});
        EXPECT_EQ(run.status, 0) << spelling;
        EXPECT_EQ(run.out, "tarn-qbsim " + version + "\n") << spelling;
    }
    ToolRun extra = RunTool({"-version", "Sample.QBW"});
    EXPECT_EQ(extra.status, 2);
    EXPECT_NE(extra.err.find("tarn-qbsim -version"), std::string::npos);
}

TEST(QbSimToolTest, SampleFileAnswersAsANewUserExpects) {
    ScratchFolder folder;
    const std::string path = folder / "Sample.QBW";
    ToolRun created = RunTool({"create", "--sample", path});
    ASSERT_EQ(created.status, 0) << created.err;
    EXPECT_EQ(created.out, "Created company file " + path + " (Tarn Sample Company, sample data)\n");

    ToolRun added = RunTool({"request", path}, Qbxml(CustomerAdd("Acme Ltd")));
    ASSERT_EQ(added.status, 0) << added.err;
    EXPECT_EQ(AttributeOf(added.out, "CustomerAddRs", "statusCode"), "0");
    const std::string request = folder.Write("query.xml", Qbxml("<CustomerQueryRq requestID=\"2\"><FullName>Acme Ltd</FullName></CustomerQueryRq>"));
    ToolRun queried = RunTool({"request", path, request});
    ASSERT_EQ(queried.status, 0) << queried.err;
    EXPECT_EQ(ValueOf(queried.out, "ListID"), ValueOf(added.out, "ListID"));

    ToolRun listed = RunTool({"list", path});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("Company: Tarn Sample Company"), std::string::npos);
    EXPECT_NE(listed.out.find("Customers (6):"), std::string::npos);
    EXPECT_NE(listed.out.find("Acme Ltd  balance 0.00"), std::string::npos);
    EXPECT_NE(listed.out.find("Service items (3):"), std::string::npos);
    EXPECT_NE(listed.out.find("Consulting  price 125.00"), std::string::npos);
    // Every message of the sample was taken: each list shows what it added.
    for (const char* line : {"Vendors (4):", "Employees (2):", "Other names (1):", "Accounts (9):",
                             "Undeposited Funds  OtherCurrentAsset  balance 0.00", "Non-inventory items (1):",
                             "Other charge items (1):", "Inventory items (1):", "Cedar Planter  price 45.00  on hand 40",
                             "Discount items (1):", "Loyalty Discount  rate 10%", "Subtotal items (1):",
                             "Sales tax items (1):", "Bayshore County  rate 8.25", "Classes (2):", "Terms (3):",
                             "Sales tax codes (2):", "Sales reps (2):", "Payment methods (6):", "Ship methods (4):",
                             "Customer types (2):", "Vendor types (2):"})
        EXPECT_NE(listed.out.find(line), std::string::npos) << line;
}

TEST(QbSimToolTest, FailuresAreReportedAndChangeNothing) {
    ScratchFolder folder;
    const std::string existing = folder.Write("Existing.QBW", "someone's file");
    struct Case {
        const char* situation;
        std::vector<std::string> args;
        std::string input;
        int status;
        std::string error;
    };
    const Case cases[] = {
        {"create over an existing file", {"create", existing}, "", 1, "File exists"},
        {"request to a file that is not ours", {"request", existing}, Qbxml("<HostQueryRq />"), 1,
         "0x80040406 Could not determine the version"},
        {"request to a missing file", {"request", folder / "Missing.QBW"}, Qbxml("<HostQueryRq />"), 1,
         "0x80040403 Could not open the specified QuickBooks company data file."},
        {"list of a file that is not ours", {"list", existing}, "", 1, "0x80040406"},
        {"no command", {}, "", 2, "usage: tarn-qbsim"},
        {"unknown option", {"create", "--colour", "x", folder / "x.QBW"}, "", 2, "usage: tarn-qbsim"},
        {"request with a missing settings file", {"request", "--settings", folder / "missing.ini", folder / "x.QBW"},
         Qbxml("<HostQueryRq />"), 1, "tarn-qbsim: cannot read " + folder / "missing.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        ToolRun run = RunTool(c.args, c.input);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    }
    EXPECT_EQ(folder.Read("Existing.QBW"), "someone's file");
    EXPECT_FALSE(folder.Exists("Missing.QBW"));
    EXPECT_FALSE(folder.Exists("x.QBW"));
}

TEST(QbSimToolTest, SettingsNamedWithoutAFolderComeFromTheWorkingFolder) {
    ScratchFolder folder;
    const std::string path = folder / "Empty.QBW";
    ASSERT_EQ(RunTool({"create", path}).status, 0);
    folder.Write("sim.ini", "[Simulator]\r\nFailOperation=ProcessRequest\r\nFailNumber=0x8004040D\r\n");
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
    ToolRun run = RunTool({"request", "--settings", "sim.ini", path}, Qbxml("<HostQueryRq />"));
    std::filesystem::current_path(previous);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tarn-qbsim: 0x8004040D The ticket parameter is invalid.\n");
}

TEST(QbSimToolTest, UnparsableRequestGivesTheParseError) {
    ScratchFolder folder;
    const std::string path = folder / "Empty.QBW";
    ASSERT_EQ(RunTool({"create", path}).status, 0);
    ToolRun run = RunTool({"request", path}, "<QBXML>");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tarn-qbsim: 0x80040400 QuickBooks found an error when parsing the provided XML text stream.\n");
    EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace tarn::test
