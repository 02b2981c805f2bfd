#include <gtest/gtest.h>

#include <string>

#include "model/XmlWriter.h"

namespace {

// Text and attribute values as they are written: markup escaped, characters XML does not allow
// left out, and in attribute values quotes, tabs and line breaks kept as references.
TEST(XmlWriterTest, TextAndAttributeValuesAreEscapedForTheirPlace) {
    struct Case {
        std::string in, text, attribute;
    };
    const Case cases[] = {
        {"plain", "plain", "plain"},
        {"a<b>&c", "a&lt;b&gt;&amp;c", "a&lt;b&gt;&amp;c"},
        {"say \"hi\"", "say \"hi\"", "say &quot;hi&quot;"},
        {"1\t2\n3\r", "1\t2\n3&#13;", "1&#9;2&#10;3&#13;"},
        {std::string("bell\x07") + "end", "bellend", "bellend"},
        {"caf\xC3\xA9", "caf\xC3\xA9", "caf\xC3\xA9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(XmlEscapedText(c.in), c.text) << c.in;
        EXPECT_EQ(XmlEscapedAttribute(c.in), c.attribute) << c.in;
    }
}

} // namespace
