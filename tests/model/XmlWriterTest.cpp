#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/BackupReader.h"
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

// What a reader gets back from a text written in each place: element text, a CDATA section and
// an attribute value. None when the reader refuses the document.
struct ReadBack {
    std::optional<std::string> text, cdata, attribute;
};

ReadBack readBack(const std::string& in) {
    auto parsed = [](const std::string& document, bool attribute) -> std::optional<std::string> {
        auto doc = BackupXmlDocument::parseMemory(document);
        if (!doc) return std::nullopt;
        if (attribute) return BackupXmlDocument::firstAttributeValue(doc->root());
        return BackupXmlDocument::text(doc->root());
    };
    return {parsed("<r>" + XmlEscapedText(in) + "</r>", false), parsed("<r>" + XmlCDataText(in) + "</r>", false),
            parsed("<r a=\"" + XmlEscapedAttribute(in) + "\"/>", true)};
}

std::string withoutDisallowed(const std::string& in) {
    std::string out;
    for (char c : in)
        if (c != '\x01' && c != '\x02' && c != '\x1F') out += c;
    return out;
}

std::string visible(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Whatever a text holds, the reader gets back the text less the characters XML cannot carry,
// in every place: a dropped character never joins its neighbours into markup ("]]" and ">"
// around it would end a CDATA section early).
TEST(XmlWriterTest, EveryTextReadsBackLessTheCharactersXmlCannotCarry) {
    constexpr std::size_t kSection = 1u << 20; // where a long CDATA text goes over to a new section
    std::vector<std::string> texts = {
        "x]]\x01>y", "]]\x01\x02>", "]\x01]>", "]\x01]\x02>", "]]\r>", "]\r]>", "]]\x01\r>", "]]\r\x01>",
        "\r]]\x01>\r", "]]]\x01>>", "a]]>b]]\x01>c", "]]\x1F>]]\x01>", "&\x01" "amp;", "<\x01!--", "\"\x01>",
    };
    // Across the place where a long text goes over to the next section.
    for (std::size_t pad : {kSection - 3, kSection - 2, kSection - 1, kSection, kSection + 1}) {
        for (const char* tail : {"]]\x01>z", "]\x01]>z", "]]\r>z", "]]>z"}) texts.push_back(std::string(pad, 'a') + tail);
    }
    // Every short text of the characters that can make or break markup.
    const std::string alphabet = "]>\x01\r<&\"a";
    for (std::size_t length = 1; length <= 4; ++length) {
        std::vector<std::size_t> at(length, 0);
        while (true) {
            std::string text;
            for (std::size_t i : at) text += alphabet[i];
            texts.push_back(text);
            std::size_t k = 0;
            while (k < length && ++at[k] == alphabet.size()) at[k++] = 0;
            if (k == length) break;
        }
    }
    int failures = 0;
    for (const std::string& in : texts) {
        const std::string expected = withoutDisallowed(in);
        const ReadBack back = readBack(in);
        const std::string what = in.size() > 40 ? "(" + std::to_string(in.size()) + " bytes) ..." +
                                                      visible(in.substr(in.size() - 12))
                                                : visible(in);
        for (const auto& [place, got] : {std::pair{"text", back.text}, std::pair{"CDATA", back.cdata},
                                         std::pair{"attribute", back.attribute}}) {
            if (got == expected) continue;
            if (++failures > 20) continue;
            ADD_FAILURE() << place << " of \"" << what << "\" reads back as "
                          << (got ? "\"" + visible(got->size() > 40 ? got->substr(got->size() - 12) : *got) + "\""
                                  : std::string("a refused document"));
        }
    }
    EXPECT_EQ(failures, 0);
}

// A byte that is no part of well-formed UTF-8 reads back as U+FFFD in every place, as the
// screens show it, and never joins its neighbours into markup.
TEST(XmlWriterTest, BytesThatAreNoUtf8ReadBackAsTheScreensShowThem) {
    const std::string r = "\xEF\xBF\xBD";
    const std::pair<std::string, std::string> cases[] = {
        {"H\xE8llo", "H" + r + "llo"},
        {"\x85", r},
        {"\xE2\x82", r + r},
        {"\xE2\x82\xAC", "\xE2\x82\xAC"},
        {"\xC0\xAF", r + r},
        {"\xED\xA0\x80", r + r + r},
        {"\xF4\x90\x80\x80", r + r + r + r},
        {"]]\xE8>", "]]" + r + ">"},
        {"<\xFF&\x01", "<" + r + "&"},
    };
    for (const auto& [in, shown] : cases) {
        const ReadBack back = readBack(in);
        EXPECT_EQ(back.text, shown) << "text of " << visible(in);
        EXPECT_EQ(back.cdata, shown) << "CDATA of " << visible(in);
        EXPECT_EQ(back.attribute, shown) << "attribute of " << visible(in);
    }
}

} // namespace
