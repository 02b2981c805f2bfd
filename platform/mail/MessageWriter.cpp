#include "platform/mail/MessageWriter.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <random>
#include <string_view>

#include "platform/encoding/Base64.h"
#include "platform/foundation/Folders.h"

namespace mail {
namespace {

// A header value on one line: line breaks become spaces.
std::string oneLine(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    return out;
}

bool isASCII(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x80; });
}

// RFC 2047 encoded word for texts beyond ASCII.
std::string headerText(const std::string& text) {
    std::string line = oneLine(text);
    if (isASCII(line)) return line;
    return "=?UTF-8?B?" + encoding::base64Encode(line) + "?=";
}

// A quoted parameter value: quotes and backslashes cannot end it early.
std::string quotedParameter(const std::string& text) {
    std::string out;
    for (char c : oneLine(text)) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return "\"" + out + "\"";
}

std::string crlf(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

// RFC 5322 caps a line at 998 octets before its CRLF.
constexpr std::size_t kLongestLine = 998;
// Quoted-printable lines stay within 76 characters, the soft break's "=" included.
constexpr std::size_t kQuotedPrintableLine = 76;

bool hasLongLine(const std::string& crlfText) {
    std::size_t start = 0;
    while (start <= crlfText.size()) {
        std::size_t end = crlfText.find("\r\n", start);
        const std::size_t length = (end == std::string::npos ? crlfText.size() : end) - start;
        if (length > kLongestLine) return true;
        if (end == std::string::npos) break;
        start = end + 2;
    }
    return false;
}

// Quoted-printable (RFC 2045) of a text whose line breaks are CRLF: the breaks stay hard
// breaks, long lines get soft breaks, "=", bytes beyond ASCII, control bytes and a space or tab
// before a break are written as =XX.
std::string quotedPrintable(const std::string& crlfText) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(crlfText.size() + crlfText.size() / 8);
    std::size_t column = 0;
    auto put = [&](const std::string& piece) {
        if (column + piece.size() > kQuotedPrintableLine - 1) {
            out += "=\r\n";
            column = 0;
        }
        out += piece;
        column += piece.size();
    };
    for (std::size_t i = 0; i < crlfText.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(crlfText[i]);
        if (c == '\r' && i + 1 < crlfText.size() && crlfText[i + 1] == '\n') {
            out += "\r\n";
            column = 0;
            ++i;
            continue;
        }
        const bool beforeBreak = i + 1 == crlfText.size() || crlfText[i + 1] == '\r';
        const bool plain = (c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !beforeBreak);
        if (plain) put(std::string(1, static_cast<char>(c)));
        else put(std::string{'=', hex[c >> 4], hex[c & 15]});
    }
    return out;
}

std::string joinAddresses(const std::vector<std::string>& list) {
    std::string out;
    for (const auto& a : list) {
        if (!out.empty()) out += ", ";
        out += oneLine(a);
    }
    return out;
}

std::string rfc2822Date(foundation::Date date) {
    std::time_t t = static_cast<std::time_t>(date.timeIntervalSince1970());
    std::tm tm{};
    localtime_r(&t, &tm);
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    long offset = tm.tm_gmtoff / 60;
    char sign = offset < 0 ? '-' : '+';
    offset = offset < 0 ? -offset : offset;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", days[tm.tm_wday], tm.tm_mday,
                  months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec, sign, offset / 60,
                  offset % 60);
    return buf;
}

std::string newBoundary() {
    std::random_device rd;
    std::mt19937_64 rng(rd());
    static const char hex[] = "0123456789abcdef";
    std::string out = "=_menolia_";
    for (int i = 0; i < 24; ++i) out += hex[rng() % 16];
    return out;
}

// The message's text handed to `put` a piece at a time: an attachment is encoded a few
// thousand lines at a time, never held whole as text. Stops at the first piece `put` refuses.
bool renderPieces(const Message& m, foundation::Date date, const std::function<bool(std::string_view)>& put) {
    std::string out;
    out += "Date: " + rfc2822Date(date) + "\r\n";
    // A draft may lack a sender (the mail program's account fills it in), but an empty sender
    // line is no valid header.
    if (m.from.find_first_not_of(" \t\r\n") != std::string::npos) out += "From: " + oneLine(m.from) + "\r\n";
    // A mail program opens a message file so marked as a draft of its own.
    out += "X-Unsent: 1\r\n";
    if (!m.to.empty()) out += "To: " + joinAddresses(m.to) + "\r\n";
    if (!m.cc.empty()) out += "Cc: " + joinAddresses(m.cc) + "\r\n";
    if (!m.bcc.empty()) out += "Bcc: " + joinAddresses(m.bcc) + "\r\n";
    out += "Subject: " + headerText(m.subject) + "\r\n";
    out += "MIME-Version: 1.0\r\n";
    const std::string textType = m.bodyIsHTML ? "text/html" : "text/plain";
    auto textPart = [&] {
        // Written as it is unless a line is too long for mail; then quoted-printable.
        const std::string body = crlf(m.body);
        const bool quoted = hasLongLine(body);
        return "Content-Type: " + textType + "; charset=UTF-8\r\nContent-Transfer-Encoding: " +
               (quoted ? "quoted-printable" : "8bit") + "\r\n\r\n" + (quoted ? quotedPrintable(body) : body) + "\r\n";
    };
    if (m.attachments.empty()) {
        out += textPart();
        return put(out);
    }
    const std::string boundary = newBoundary();
    out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    out += "--" + boundary + "\r\n" + textPart();
    if (!put(out)) return false;
    // Whole lines of 76 symbols a piece: 57 bytes each.
    constexpr std::size_t kPieceBytes = 57 * 1024;
    for (const Attachment& a : m.attachments) {
        std::string type = oneLine(a.mimeType.empty() ? "application/octet-stream" : a.mimeType);
        out = "--" + boundary + "\r\n";
        out += "Content-Type: " + type + "; name=" + quotedParameter(a.fileName) + "\r\n";
        out += "Content-Disposition: attachment; filename=" + quotedParameter(a.fileName) + "\r\n";
        out += "Content-Transfer-Encoding: base64\r\n\r\n";
        if (!put(out)) return false;
        for (std::size_t at = 0; at < a.data.size(); at += kPieceBytes) {
            if (!put(encoding::base64Encode(a.data.substr(at, kPieceBytes), 76) + "\r\n")) return false;
        }
        if (a.data.empty() && !put("\r\n")) return false;
    }
    return put("--" + boundary + "--\r\n");
}

} // namespace

std::string renderMessage(const Message& m, foundation::Date date) {
    std::string out;
    renderPieces(m, date, [&](std::string_view piece) {
        out.append(piece);
        return true;
    });
    return out;
}

bool writeMessage(const Message& m, foundation::Date date, int fd) {
    std::string buffer;
    constexpr std::size_t kFlushAt = 1 << 20;
    const bool written = renderPieces(m, date, [&](std::string_view piece) {
        buffer.append(piece);
        if (buffer.size() < kFlushAt) return true;
        const bool done = foundation::writeAllToFile(fd, buffer.data(), buffer.size());
        buffer.clear();
        return done;
    });
    return written && foundation::writeAllToFile(fd, buffer.data(), buffer.size());
}

std::uintmax_t base64Size(std::uintmax_t bytes) {
    const std::uintmax_t symbols = (bytes + 2) / 3 * 4;
    // A CRLF after every line of 76 and after the last; an empty part is one empty line.
    return bytes == 0 ? 2 : symbols + 2 * ((symbols + 75) / 76);
}

} // namespace mail
