// Mail text parts with lines past the 998-octet limit of mail are written quoted-printable and
// read back to exactly the text that was given.

#include <gtest/gtest.h>

#include <string>

#include "platform/mail/MessageWriter.h"
#include "tests/support/ReadMail.h"
#include "tests/support/TestEnvironment.h"

namespace {

// Splits at CRLF alone, so a bare newline stays inside its line and counts towards its length.
// Empty text gives one empty line.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The start may equal the size: after the CRLF of "a\r\n" it is 3, and one last empty line is
    // still added.
    while (start <= text.size()) {
        std::size_t end = text.find("\r\n", start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 2;
    }
    return lines;
}

std::string repeated(const std::string& piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

TEST(MailLongLinesTest, LongLinesAreQuotedPrintableAndReadBackExactly) {
    struct Case {
        const char* name;
        std::string body;
        bool html;
        const char* encoding;
    };
    // The encoding changes between 998 and 999 octets. In the last case 74 a's and an escaped "="
    // (=3D) make 77 characters, one over the 76 a quoted-printable line may have, so a soft break
    // must fall before the escape and not within it.
    const Case cases[] = {
        {"short lines stay as they are", "<p>a = b</p>\nsecond line ü", true, "8bit"},
        {"exactly 998 octets", std::string(998, 'x'), false, "8bit"},
        {"999 octets", std::string(999, 'x'), false, "quoted-printable"},
        {"one long HTML line", "<html><body>" + repeated("<b>Period Start:</b> Mar 1, 2015<br/>Notes – café = 1 <br/>", 400) +
                                   "</body></html>",
         true, "quoted-printable"},
        {"spaces before breaks, '=' at a soft break, a dot line",
         repeated("a", 74) + "=" + repeated(" ", 1200) + "\n.\nend \t\nlast=", false, "quoted-printable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mail::Message message;
        message.subject = "Menolia Notes";
        message.body = c.body;
        message.bodyIsHTML = c.html;
        // A fixed date keeps the message independent of the clock.
        const std::string text = mail::renderMessage(message, testsupport::LocalDate(2019, 3, 3, 10, 0));
        EXPECT_NE(text.find(std::string("Content-Transfer-Encoding: ") + c.encoding), std::string::npos);
        // Sizes are in bytes without the CRLF, as the limit counts them, and the headers are
        // measured along with the body.
        for (const std::string& line : linesOf(text)) EXPECT_LE(line.size(), 998u);
        auto back = testsupport::readMailText(text);
        ASSERT_TRUE(back);
        // Exact equality also covers the blanks before a line break and the missing newline at the
        // end.
        EXPECT_EQ(back->body, c.body);
        EXPECT_EQ(back->bodyIsHTML, c.html);
        EXPECT_EQ(back->subject, "Menolia Notes");

        // The same inside a message with an attachment.
        message.attachments.push_back({"data", "application/octet-stream", "a.bin"});
        // The body is now one part among others, so its encoding and its end have to hold inside
        // the multipart message too.
        auto mixed = testsupport::readMailText(mail::renderMessage(message, testsupport::LocalDate(2019, 3, 3, 10, 0)));
        ASSERT_TRUE(mixed);
        EXPECT_EQ(mixed->body, c.body);
        ASSERT_EQ(mixed->attachments.size(), 1u);
        EXPECT_EQ(mixed->attachments[0].data, "data");
    }
}

// G is no hexadecimal digit, so "=G1" can't be decoded. The reader has to give up on the message
// instead of passing the characters through, or the round trips above could hide a badly written
// escape.
TEST(MailLongLinesTest, MalformedQuotedPrintableIsRefused) {
    const std::string text = "Subject: x\r\nContent-Type: text/plain; charset=UTF-8\r\n"
                             "Content-Transfer-Encoding: quoted-printable\r\n\r\nabc=G1\r\n";
    EXPECT_FALSE(testsupport::readMailText(text));
}

} // namespace
