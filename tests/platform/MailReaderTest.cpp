// Quoted-printable parts as the program's reader decodes them (RFC 2045): white space a line ends
// in was added on the way, a line's own break is CRLF, "=XX" is the byte itself and "=" at a
// line's end joins the lines.

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "tests/support/ReadMail.h"

namespace {

// A message whose one attachment is `encoded` as quoted-printable, lines ended by `lineEnd`.
std::string messageWith(const std::string& encoded, const std::string& lineEnd) {
    std::string text = "Subject: part\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b\"\n\n"
                       "--b\nContent-Type: application/octet-stream; name=\"a.bin\"\n"
                       "Content-Transfer-Encoding: quoted-printable\n\n" +
                       encoded + "\n--b--\n";
    std::string out;
    for (char c : text) out += c == '\n' ? lineEnd : std::string(1, c);
    return out;
}

// Bytes as C escapes, a long run cut short.
std::string shown(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes.substr(0, 40)) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, c >= 32 && c < 127 ? "%c" : "\\x%02x", c);
        out += escaped;
    }
    return bytes.size() > 40 ? out + "... (" + std::to_string(bytes.size()) + " bytes)" : out;
}

TEST(MailReaderTest, QuotedPrintableBodiesDecodeAsTheirEncodingSays) {
    const std::string longLine(20000, 'a'); // past the piece the reader takes at a time
    struct Case {
        const char* what;
        std::string encoded; // lines ended by "\n", written with the file's line end
        std::optional<std::string> bytes; // none: refused
    };
    const Case cases[] = {
        {"spaces before a break are dropped", "ab  \ncd", "ab\r\ncd"},
        {"a space and a tab before a break", "ab \t\ncd", "ab\r\ncd"},
        {"an encoded space before a break stays", "ab=20\ncd", "ab \r\ncd"},
        {"escaped CR LF are bytes", "a=0D=0Ab", "a\r\nb"},
        {"an escaped LF alone", "a=0Ab=0D", "a\nb\r"},
        {"lower-case digits", "=3d=ff", "=\xff"},
        {"a soft break joins", "ab=\ncd", "abcd"},
        {"spaces before a soft break stay", "ab  =\ncd", "ab  cd"},
        {"spaces after a soft break's = are padding", "ab= \t\ncd", "abcd"},
        {"a soft break on the last line", "ab=", "ab"},
        {"an empty line", "ab\n\ncd", "ab\r\n\r\ncd"},
        {"a line of spaces", "ab\n   \ncd", "ab\r\n\r\ncd"},
        {"an escape across the reader's pieces", longLine.substr(0, 16383) + "=41b", longLine.substr(0, 16383) + "Ab"},
        {"spaces across the reader's pieces", longLine.substr(0, 16382) + "    \ncd", longLine.substr(0, 16382) + "\r\ncd"},
        {"a long line", longLine, longLine},
        {"no hex digits", "abc=G1", std::nullopt},
        {"an escape cut short at a line's end", "ab=4\ncd", std::nullopt},
    };
    for (const char* lineEnd : {"\r\n", "\n"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (lineEnd[1] ? ", CRLF lines" : ", LF lines"));
            const auto message = testsupport::readMailText(messageWith(c.encoded, lineEnd));
            ASSERT_EQ(message.has_value(), c.bytes.has_value());
            if (!message) continue;
            ASSERT_EQ(message->attachments.size(), 1u);
            EXPECT_TRUE(message->attachments[0].data == *c.bytes) << shown(message->attachments[0].data);
        }
    }
}

} // namespace
