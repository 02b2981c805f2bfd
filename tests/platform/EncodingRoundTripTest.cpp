// The encoding folder reads back what it writes: hexadecimal and percent-encoded texts decode to
// the bytes they were made of, and a text no encoder writes is refused (or, for the percent
// decoder that keeps them, its stray "%" stays).

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/encoding/Hex.h"
#include "platform/encoding/Percent.h"

namespace {

// Every byte value once, and texts a path, a name or a key may hold.
std::vector<std::string> samples() {
    std::string every;
    for (int i = 0; i < 256; ++i) every += static_cast<char>(i);
    return {"", "a", every, std::string("a\0b", 3), "/home/me/My Files/100%.txt", "Zo\xC3\xAB \xF0\x9F\x98\x80",
            "\xFF" "a\xC3", "%41", "a%", "%%", "x=y&z"};
}

TEST(EncodingRoundTripTest, WhatIsEncodedDecodesToTheSameBytes) {
    for (const std::string& bytes : samples()) {
        SCOPED_TRACE(encoding::hexEncode(bytes));
        EXPECT_EQ(encoding::hexDecode(encoding::hexEncode(bytes)), bytes);
        EXPECT_EQ(encoding::percentDecode(encoding::percentEncode(bytes)), bytes);
        EXPECT_EQ(encoding::percentDecode(encoding::percentEncode(bytes, "/,@")), bytes);
        EXPECT_EQ(encoding::percentDecode(encoding::percentEncodeKeepingAlphanumerics(bytes)), bytes);
        EXPECT_EQ(encoding::percentDecodeKeepingStrays(encoding::percentEncode(bytes)), bytes);
    }
}

TEST(EncodingRoundTripTest, HexTextReadsDigitsOfEitherCaseAndNothingElse) {
    const struct {
        const char* text;
        std::optional<std::string> bytes;
    } cases[] = {
        {"", ""},
        {"00ff7f", std::string("\x00\xff\x7f", 3)},
        {"00FF7F", std::string("\x00\xff\x7f", 3)},
        {"aB", "\xab"},
        {"0", std::nullopt},    // half a byte
        {"abc", std::nullopt},
        {"0g", std::nullopt},
        {"0 ", std::nullopt},
        {" 0a", std::nullopt},
        {"+a", std::nullopt},
        {"0x", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(encoding::hexDecode(c.text), c.bytes);
    }
    EXPECT_EQ(encoding::hexEncode("\x01\xab"), "01ab");
    for (char c : std::string("0123456789abcdefABCDEF")) EXPECT_GE(encoding::hexDigitValue(c), 0) << c;
    for (char c : std::string("gG/:@`x -\0\xff", 12)) EXPECT_EQ(encoding::hexDigitValue(c), -1) << c;
}

// A stray "%" (one that starts no "%XX") refuses the text where a wrong guess would lead
// elsewhere, and stays where a writer may have left it unescaped.
TEST(EncodingRoundTripTest, AStrayPercentIsRefusedOrKept) {
    const struct {
        const char* text;
        std::optional<std::string> refusing; // percentDecode
        std::string keeping;                 // percentDecodeKeepingStrays
    } cases[] = {
        {"a%20b", "a b", "a b"},
        {"%e2%82%AC", "\xe2\x82\xac", "\xe2\x82\xac"},
        {"%2541", "%41", "%41"}, // decoded once, never twice
        {"100%", std::nullopt, "100%"},
        {"100%.txt", std::nullopt, "100%.txt"},
        {"%4", std::nullopt, "%4"},
        {"%4g", std::nullopt, "%4g"},
        {"%%41", std::nullopt, "%A"},
        {"a%", std::nullopt, "a%"},
        {"%00", std::string(1, '\0'), std::string(1, '\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(encoding::percentDecode(c.text), c.refusing);
        EXPECT_EQ(encoding::percentDecodeKeepingStrays(c.text), c.keeping);
    }
}

} // namespace
