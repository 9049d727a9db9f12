#include <gtest/gtest.h>

#include "TarnVersion.h"
#include "platform/UserSettingsStore.h"
#include "qblink/ProductFacts.h"
#include "qblink/SupportReport.h"
#include "support/ScratchFolder.h"

namespace tarn {
namespace {

class ProductFactsTest : public ::testing::Test {
protected:
    test::ScratchFolder folder;
    UserSettingsStore store{folder / "Tarn/settings.ini"};
    ProductFacts facts{store};
};

TEST_F(ProductFactsTest, NothingStoredReadsAsZeroAndUnknown) {
    EXPECT_EQ(facts.QuickbooksProductCode(), 0);
    EXPECT_EQ(facts.QuickbooksProductYear(), 0);
    EXPECT_EQ(facts.QuickbooksMajor(), 0);
    EXPECT_EQ(facts.QuickbooksMinor(), 0);
    EXPECT_EQ(facts.QuickbookProductInfo(), "Unknown - Product Code: 0  Year: 0");
}

TEST_F(ProductFactsTest, StoredFactsReadBackAsDecimalTextUnderQuickbooks) {
    QuickbooksProduct product;
    product.Type = 1;
    product.Year = 2008;
    product.Major = 18;
    product.Minor = 2;
    facts.Store(product);
    EXPECT_EQ(facts.QuickbooksProductCode(), 1);
    EXPECT_EQ(facts.QuickbooksProductYear(), 2008);
    EXPECT_EQ(facts.QuickbooksMajor(), 18);
    EXPECT_EQ(facts.QuickbooksMinor(), 2);
    EXPECT_EQ(facts.QuickbookProductInfo(), "Pro 2008");
    EXPECT_EQ(folder.Read("Tarn/settings.ini"),
              "[Quickbooks]\r\nProductCode=1\r\nProductYear=2008\r\nMajorVersion=18\r\nMinorVersion=2\r\n");
}

TEST_F(ProductFactsTest, UnknownStoredCodeAndTextThatIsNoNumber) {
    store.SaveSetting("Quickbooks", "ProductCode", "7");
    store.SaveSetting("Quickbooks", "ProductYear", "2008");
    store.SaveSetting("Quickbooks", "MajorVersion", "eighteen");
    EXPECT_EQ(facts.QuickbookProductInfo(), "Unknown - Product Code: 7  Year: 2008");
    EXPECT_EQ(facts.QuickbooksMajor(), 0);
}

TEST_F(ProductFactsTest, SupportReportListsVersionAndTheFiveProductLines) {
    store.SaveSetting("Quickbooks", "ProductCode", "2");
    store.SaveSetting("Quickbooks", "ProductYear", "2009");
    store.SaveSetting("Quickbooks", "MajorVersion", "19");
    const std::string version = std::to_string(TARN_VERSION_MAJOR) + "." + std::to_string(TARN_VERSION_MINOR) + "." +
                                std::to_string(TARN_VERSION_PATCH);
    EXPECT_EQ(SupportReport::GatewayAndProductLines(facts),
              "Tarn Server:\r\n" + std::string(41, '=') + "\r\nVersion: " + version +
                  "\r\n\r\nQuickbooks Year: 2009\r\nQuickbooks Prod Code: 2\r\nQuickbooks Major: 19\r\n"
                  "Quickbooks Minor: 0\r\nQuickbooks Desc: Premier 2009\r\n");
}

}  // namespace
}  // namespace tarn
