#include <gtest/gtest.h>

#include <string>

#include "qblink/QuickbooksProduct.h"

namespace tarn {
namespace {

std::string HostAnswer(const std::string& sName, int iMajor, int iMinor = 0) {
    return "<?xml version=\"1.0\" ?>\r\n<QBXML>\r\n<QBXMLMsgsRs>\r\n"
           "<HostQueryRs requestID=\"99\" statusCode=\"0\" statusSeverity=\"Info\" statusMessage=\"Status OK\">\r\n"
           "<HostRet>\r\n<ProductName>" + sName + "</ProductName>\r\n<MajorVersion>" + std::to_string(iMajor) +
           "</MajorVersion>\r\n<MinorVersion>" + std::to_string(iMinor) +
           "</MinorVersion>\r\n</HostRet>\r\n</HostQueryRs>\r\n</QBXMLMsgsRs>\r\n</QBXML>";
}

struct ProductCase {
    const char* Name;
    int Major;
    int Type;
    int Year;
    const char* Description;
};

class ProductTableTest : public ::testing::TestWithParam<ProductCase> {};

TEST_P(ProductTableTest, TypeYearAndDescription) {
    const ProductCase& c = GetParam();
    QuickbooksProduct product = QuickbooksProduct::FromHostAnswer(HostAnswer(c.Name, c.Major, 3));
    EXPECT_EQ(product.Name, c.Name);
    EXPECT_EQ(product.Major, c.Major);
    EXPECT_EQ(product.Minor, 3);
    EXPECT_EQ(product.Type, c.Type);
    EXPECT_EQ(product.Year, c.Year);
    EXPECT_EQ(QuickbooksProduct::Description(product.Type, product.Year), c.Description);
    EXPECT_EQ(product.IsKnown(), c.Type != 0 && c.Year != 0);
}

INSTANTIATE_TEST_SUITE_P(
    HostAnswers, ProductTableTest,
    ::testing::Values(
        ProductCase{"QuickBooks Pro 2008", 18, 1, 2008, "Pro 2008"},
        ProductCase{"QuickBooks Premier Edition 2009", 19, 2, 2009, "Premier 2009"},
        ProductCase{"QuickBooks Enterprise Solutions 9.0", 9, 3, 2009, "Enterprise 2009"},
        ProductCase{"QuickBooks Online Edition", 19, 4, 2009, "Online 2009"},
        ProductCase{"QuickBooks Enterprise Solutions: Wholesale Edition 2007", 17, 5, 2007,
                    "Enterprise: Wholesale 2007"},
        // Major version 15 wins over the name; "Pro" is tested before "Premier".
        ProductCase{"QuickBooks Premier Pro 2003", 15, 1, 2005, "Pro 2005"},
        ProductCase{"QuickBooks pro 2007", 19, 1, 2009, "Pro 2009"},
        ProductCase{"QuickBooks Enterprise Solutions 5.0", 5, 3, 2005, "Enterprise 2005"},
        // Later products name no year: the major version gives it.
        ProductCase{"QuickBooks Enterprise Solutions 23.0", 33, 3, 2023, "Enterprise 2023"},
        ProductCase{"QuickBooks Desktop Pro 2024", 34, 1, 2024, "Pro 2024"},
        // No type word: type and year 0; a type word without a year: year 0.
        ProductCase{"QuickBooks Simple Start 2008", 18, 0, 0, "Unknown - Product Code: 0  Year: 0"},
        ProductCase{"QuickBooks Premier", 17, 2, 0, "Premier 0"}));

TEST(QuickbooksProductTest, MissingTagsGiveUnknownNameAndZeroVersions) {
    QuickbooksProduct product = QuickbooksProduct::FromHostAnswer("<QBXML><HostRet></HostRet></QBXML>");
    EXPECT_EQ(product.Name, "Unknown");
    EXPECT_EQ(product.Major, 0);
    EXPECT_EQ(product.Minor, 0);
    EXPECT_EQ(product.Type, 0);
    EXPECT_EQ(product.Year, 0);
}

TEST(QuickbooksProductTest, FirstOccurrenceCountsAndTagsAreCaseSensitive) {
    QuickbooksProduct product = QuickbooksProduct::FromHostAnswer(
        "<majorversion>15</majorversion><MajorVersion>18</MajorVersion><MajorVersion>19</MajorVersion>"
        "<ProductName>QuickBooks Pro 2008</ProductName><ProductName>Other</ProductName>");
    EXPECT_EQ(product.Major, 18);
    EXPECT_EQ(product.Name, "QuickBooks Pro 2008");
}

TEST(QuickbooksProductTest, VersionThatIsNotANumberOrNotClosedReadsAsItsDigits) {
    EXPECT_EQ(QuickbooksProduct::FromHostAnswer("<MajorVersion>abc</MajorVersion>").Major, 0);
    EXPECT_EQ(QuickbooksProduct::FromHostAnswer("<MajorVersion>99999</MajorVersion>").Major, 0);
    EXPECT_EQ(QuickbooksProduct::FromHostAnswer("<MajorVersion> 17").Major, 17);
}

TEST(QuickbooksProductTest, UnknownCodeDescribesCodeAndYear) {
    EXPECT_EQ(QuickbooksProduct::Description(7, 2008), "Unknown - Product Code: 7  Year: 2008");
}

}  // namespace
}  // namespace tarn
