#include <gtest/gtest.h>

#include "platform/foundation/Utf16.h"

using foundation::utf16FromUtf8;
using foundation::utf8FromUtf16;

// Well-formed text goes over and back whole, whatever the width of its characters; text that is
// not well formed gives nothing rather than a guess.
TEST(Utf16Test, ConvertsWellFormedTextBothWaysAndRefusesTheRest) {
    using namespace std::string_literals;
    struct Case {
        std::string utf8;
        std::optional<std::u16string> utf16;
    } cases[] = {
        {"", u""},
        {"Cycle day 5", u"Cycle day 5"},
        {"a\0b"s, u"a\0b"s},                           // a zero byte is a character, not the end
        {"straße °F", u"straße °F"},                    // two bytes
        {"€ 月経", u"€ 月経"},                          // three bytes
        {"😀🌸", u"\xD83D\xDE00\xD83C\xDF38"},           // four bytes: surrogate pairs
        {std::string(300, 'x') + "😀", std::u16string(300, u'x') + u"\xD83D\xDE00"},
        {"\x80", std::nullopt},                         // a continuation byte alone
        {"ab\xE2\x82", std::nullopt},                   // cut off at the end
        {"\xC0\xAF", std::nullopt},                     // overlong
        {"\xED\xA0\x80", std::nullopt},                 // a surrogate written as UTF-8
        {"\xF4\x90\x80\x80", std::nullopt},             // past U+10FFFF
        {"ok \xFF", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf16FromUtf8(c.utf8), c.utf16) << c.utf8;
        if (c.utf16) {
            EXPECT_EQ(utf8FromUtf16(*c.utf16), c.utf8) << c.utf8;
        }
    }
}

TEST(Utf16Test, ALoneSurrogateGivesNoUtf8) {
    using namespace std::string_literals;
    for (std::u16string text : {u"\xD83D"s, u"a\xDE00"s, u"\xDE00\xD83D"s})
        EXPECT_EQ(utf8FromUtf16(text), std::nullopt);
}
