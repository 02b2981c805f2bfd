// Percent-encoding that keeps Unicode letters, marks and numbers.
#include <gtest/gtest.h>

#include "platform/encoding/Percent.h"

namespace {

TEST(PercentAlphanumericTest, KeepsLettersMarksAndNumbersAndEncodesEveryOtherByte) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"x.y@z.com", "x%2Ey%40z%2Ecom"},
        {"Zo\xC3\xAB", "Zo\xC3\xAB"},                        // a precomposed accented letter
        {"Zoe\xCC\x88", "Zoe\xCC\x88"},                      // a combining mark (M)
        {"\xE5\xB1\xB1\xE7\x94\xB0 \xD9\xA3", "\xE5\xB1\xB1\xE7\x94\xB0%20\xD9\xA3"}, // CJK, an Arabic-Indic digit
        {"Mary Ann", "Mary%20Ann"},
        {"O'Neil-Smith_", "O%27Neil%2DSmith%5F"},
        {"a\\b\nc\r\"", "a%5Cb%0Ac%0D%22"},
        {"\xE2\x80\xA8", "%E2%80%A8"},                       // a line separator: every byte
        {"\xF0\x9F\x98\x80", "%F0%9F%98%80"},                // an emoji (So)
        {std::string("a\0b", 3), "a%00b"},
        {"\xFF" "a\xC3", "%FFa%C3"},                         // invalid UTF-8 bytes one by one
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(encoding::percentEncodeKeepingAlphanumerics(c.in), c.out);
    }
}

} // namespace
