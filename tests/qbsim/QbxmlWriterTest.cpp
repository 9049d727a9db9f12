#include <gtest/gtest.h>

#include <string>

#include "qbsim/QbxmlWriter.h"

namespace tarn::test {
namespace {

// Every metacharacter is escaped wherever it stands, alone, first, last or
// next to another; the text around it is kept as it is.
TEST(QbxmlWriterEscaping, EscapesTheFiveMetacharactersAnywhereInAValue) {
    const struct {
        std::string value;
        std::string escaped;
    } cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"&", "&amp;"},
        {"A&B", "A&amp;B"},
        {"<x>", "&lt;x&gt;"},
        {"\"quoted\"", "&quot;quoted&quot;"},
        {"O'Brien", "O&apos;Brien"},
        {"&&<<", "&amp;&amp;&lt;&lt;"},
        {"caf\xc3\xa9 & bar", "caf\xc3\xa9 &amp; bar"},
    };
    for (const auto& c : cases) {
        QbxmlWriter writer;
        writer.Element("Name", c.value);
        EXPECT_EQ(writer.Text(), "<Name>" + c.escaped + "</Name>\r\n") << c.value;
        EXPECT_EQ(QbxmlWriter::Escape(c.value), c.escaped) << c.value;
    }
}

}  // namespace
}  // namespace tarn::test
