#pragma once
// What a mail program writes of an attachment, for the tests that read saved mail.

#include <cstddef>
#include <string>

namespace testsupport {

// Quoted-printable of any bytes, every one outside the printable letters written =XX, lines ended
// by `lineEnd` after a soft break: what a mail program that so encodes an attachment writes.
inline std::string quotedPrintableOf(const std::string& bytes, const std::string& lineEnd = "\r\n") {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    std::size_t column = 0;
    for (unsigned char c : bytes) {
        const std::string token = (c >= 33 && c <= 126 && c != '=') ? std::string(1, static_cast<char>(c))
                                                                     : std::string{'=', hex[c >> 4], hex[c & 15]};
        if (column + token.size() > 75) {
            out += "=" + lineEnd;
            column = 0;
        }
        out += token;
        column += token.size();
    }
    return out;
}

} // namespace testsupport
