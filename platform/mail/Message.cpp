#include "platform/mail/Message.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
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

std::optional<std::string> decodeQuotedPrintable(const std::string& text) {
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '=') {
            out += c;
            continue;
        }
        // A soft break: "=" at the end of a line (spaces may follow it).
        std::size_t j = i + 1;
        while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
        if (j == text.size()) break;
        if (text[j] == '\n' || (text[j] == '\r' && j + 1 < text.size() && text[j + 1] == '\n')) {
            i = text[j] == '\n' ? j : j + 1;
            continue;
        }
        if (i + 2 >= text.size() || value(text[i + 1]) < 0 || value(text[i + 2]) < 0) return std::nullopt;
        out += static_cast<char>(value(text[i + 1]) * 16 + value(text[i + 2]));
        i += 2;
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

// ---- Reading ----

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trim(const std::string& s) {
    auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

struct Part {
    std::vector<std::pair<std::string, std::string>> headers; // lower-case names
    std::string body;
    std::string header(const std::string& name) const {
        for (auto& [n, v] : headers)
            if (n == name) return v;
        return {};
    }
};

// Splits headers (unfolding continuation lines) from the body.
Part splitPart(const std::string& text) {
    Part part;
    std::size_t end = text.find("\r\n\r\n");
    std::size_t skip = 4;
    if (end == std::string::npos) {
        end = text.find("\n\n");
        skip = 2;
    }
    std::string head = end == std::string::npos ? text : text.substr(0, end);
    part.body = end == std::string::npos ? std::string() : text.substr(end + skip);
    std::string line, current;
    auto flush = [&] {
        if (current.empty()) return;
        auto colon = current.find(':');
        if (colon != std::string::npos)
            part.headers.emplace_back(lower(trim(current.substr(0, colon))), trim(current.substr(colon + 1)));
        current.clear();
    };
    std::size_t pos = 0;
    while (pos <= head.size()) {
        std::size_t nl = head.find('\n', pos);
        line = head.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) current += " " + trim(line);
        else {
            flush();
            current = line;
        }
        if (nl == std::string::npos) break;
        pos = nl + 1;
    }
    flush();
    return part;
}

// The value of a parameter (name="value" or name=value) of a header.
std::string parameter(const std::string& header, const std::string& name) {
    std::string l = lower(header);
    std::size_t pos = 0;
    while ((pos = l.find(name + "=", pos)) != std::string::npos) {
        if (pos == 0 || l[pos - 1] == ';' || l[pos - 1] == ' ' || l[pos - 1] == '\t') break;
        pos += name.size();
    }
    if (pos == std::string::npos) return {};
    pos += name.size() + 1;
    if (pos < header.size() && header[pos] == '"') {
        std::string out;
        for (++pos; pos < header.size() && header[pos] != '"'; ++pos) {
            if (header[pos] == '\\' && pos + 1 < header.size()) ++pos;
            out += header[pos];
        }
        return out;
    }
    auto end = header.find(';', pos);
    return trim(header.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
}

std::string decodeWords(const std::string& value) {
    const std::string prefix = "=?UTF-8?B?";
    if (value.rfind(prefix, 0) == 0 && value.size() > prefix.size() + 2 && value.substr(value.size() - 2) == "?=") {
        if (auto d = encoding::base64Decode(value.substr(prefix.size(), value.size() - prefix.size() - 2))) return *d;
    }
    return value;
}

std::vector<std::string> splitAddresses(const std::string& value) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos <= value.size()) {
        auto comma = value.find(',', pos);
        std::string a = trim(value.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
        if (!a.empty()) out.push_back(a);
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    return out;
}

std::optional<std::string> decodeBody(const Part& part) {
    std::string cte = lower(part.header("content-transfer-encoding"));
    if (cte == "base64") return encoding::base64Decode(part.body);
    std::string body = part.body;
    if (cte == "quoted-printable") {
        auto decoded = decodeQuotedPrintable(body);
        if (!decoded) return std::nullopt;
        body = std::move(*decoded);
    }
    // Lines end in CRLF on the wire; the text keeps plain line breaks.
    std::string out;
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '\r' && i + 1 < body.size() && body[i + 1] == '\n') continue;
        out += body[i];
    }
    return out;
}

// ---- Reading a message file a piece at a time ----

// A file read line by line, in pieces of at most kPiece bytes: a longer line comes in several.
class PieceReader {
public:
    explicit PieceReader(int fd) : fd_(fd), buffer_(kBuffer) {}

    // The next piece, its line break (LF or CRLF) left out; false at the end of the file.
    bool next(std::string_view& piece, bool& startsLine, bool& endsLine) {
        for (;;) {
            const char* from = buffer_.data() + begin_;
            const std::size_t available = end_ - begin_;
            const std::size_t look = std::min(available, kPiece);
            const char* newline = static_cast<const char*>(std::memchr(from, '\n', look));
            if (newline || available >= kPiece || (ended_ && available > 0)) {
                const std::size_t length = newline ? static_cast<std::size_t>(newline - from) : look;
                startsLine = atLineStart_;
                endsLine = newline || (ended_ && length == available);
                piece = std::string_view(from, length);
                begin_ += length + (newline ? 1 : 0);
                atLineStart_ = endsLine;
                if (endsLine && !piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
                return true;
            }
            if (ended_) return false;
            fill();
        }
    }
    // The file could not be read to its end.
    bool failed() const { return failed_; }

private:
    static constexpr std::size_t kBuffer = 64 * 1024;
    static constexpr std::size_t kPiece = 16 * 1024;

    void fill() {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
        for (;;) {
            const ssize_t n = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                failed_ = n < 0;
                ended_ = true;
            } else {
                end_ += static_cast<std::size_t>(n);
            }
            return;
        }
    }

    int fd_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0, end_ = 0;
    bool ended_ = false, failed_ = false, atLineStart_ = true;
};

// A block of header lines up to its empty line, unfolded; none when the file ends first or a
// line or the block is longer than any a message of this shape has.
std::optional<Part> readHeaderBlock(PieceReader& in) {
    constexpr std::size_t kLongestBlock = 64 * 1024;
    std::string block;
    std::string_view piece;
    bool starts = false, ends = false;
    while (in.next(piece, starts, ends)) {
        if (!starts || !ends) return std::nullopt;
        if (piece.empty()) return splitPart(block);
        block.append(piece);
        block += "\r\n";
        if (block.size() > kLongestBlock) return std::nullopt;
    }
    return std::nullopt;
}

enum class Delimiter { None, Next, Close };

// Whether a whole line is a delimiter of the parts (RFC 2046): "--" boundary, "--" after it
// on the closing one, and nothing but spaces after that.
Delimiter delimiterOf(std::string_view line, const std::string& delimiter) {
    if (line.substr(0, delimiter.size()) != delimiter) return Delimiter::None;
    std::string_view rest = line.substr(delimiter.size());
    const bool close = rest.substr(0, 2) == "--";
    if (close) rest.remove_prefix(2);
    if (rest.find_first_not_of(" \t") != std::string_view::npos) return Delimiter::None;
    return close ? Delimiter::Close : Delimiter::Next;
}

// Base64 handed in pieces, decoded into an open file a few thousand symbols at a time.
class Base64IntoFile {
public:
    explicit Base64IntoFile(int fd) : fd_(fd) { symbols_.reserve(kChunk); }

    bool feed(std::string_view text) {
        for (char c : text) {
            if (c == '\r' || c == '\n' || c == ' ' || c == '\t') continue;
            if (padded_) return false; // more after the padding
            symbols_ += c;
            if (symbols_.size() == kChunk && !decodeSymbols()) return false;
        }
        return true;
    }
    bool finish() { return decodeSymbols(); }
    const std::error_code& writeError() const { return writeError_; }

private:
    // A whole number of four-symbol groups: a chunk decodes on its own.
    static constexpr std::size_t kChunk = 64 * 1024;

    bool decodeSymbols() {
        if (symbols_.empty()) return true;
        // Refuses a symbol outside the alphabet and a length that does not work out.
        const auto bytes = encoding::base64Decode(symbols_);
        if (!bytes) return false;
        padded_ = symbols_.find('=') != std::string::npos;
        symbols_.clear();
        if (!foundation::writeAllToFile(fd_, bytes->data(), bytes->size())) {
            writeError_ = std::error_code(errno, std::generic_category());
            return false;
        }
        return true;
    }

    int fd_;
    std::string symbols_;
    bool padded_ = false;
    std::error_code writeError_;
};

} // namespace

namespace {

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

std::optional<Message> parseMessage(const std::string& text) {
    Part top = splitPart(text);
    if (top.headers.empty()) return std::nullopt;
    Message m;
    m.from = top.header("from");
    m.to = splitAddresses(top.header("to"));
    m.cc = splitAddresses(top.header("cc"));
    m.bcc = splitAddresses(top.header("bcc"));
    m.subject = decodeWords(top.header("subject"));
    std::string type = top.header("content-type");
    if (lower(type).rfind("multipart/", 0) != 0) {
        auto body = decodeBody(top);
        if (!body) return std::nullopt;
        m.body = *body;
        if (!m.body.empty() && m.body.back() == '\n') m.body.pop_back();
        m.bodyIsHTML = lower(type).rfind("text/html", 0) == 0;
        return m;
    }
    std::string boundary = parameter(type, "boundary");
    if (boundary.empty()) return std::nullopt;
    const std::string delimiter = "--" + boundary;
    std::size_t pos = top.body.find(delimiter);
    bool haveText = false;
    while (pos != std::string::npos) {
        pos += delimiter.size();
        if (top.body.compare(pos, 2, "--") == 0) break;
        std::size_t next = top.body.find(delimiter, pos);
        if (next == std::string::npos) return std::nullopt;
        std::string chunk = top.body.substr(pos, next - pos);
        if (chunk.rfind("\r\n", 0) == 0) chunk.erase(0, 2);
        if (chunk.size() >= 2 && chunk.compare(chunk.size() - 2, 2, "\r\n") == 0) chunk.resize(chunk.size() - 2);
        Part part = splitPart(chunk);
        auto data = decodeBody(part);
        if (!data) return std::nullopt;
        std::string partType = part.header("content-type");
        std::string disposition = part.header("content-disposition");
        std::string mime = lower(trim(partType.substr(0, partType.find(';'))));
        if (!haveText && lower(disposition).rfind("attachment", 0) != 0 && mime.rfind("text/", 0) == 0) {
            m.body = *data;
            if (!m.body.empty() && m.body.back() == '\n') m.body.pop_back();
            m.bodyIsHTML = mime == "text/html";
            haveText = true;
        } else {
            std::string name = parameter(disposition, "filename");
            if (name.empty()) name = parameter(partType, "name");
            m.attachments.push_back(Attachment{*data, mime, name});
        }
        pos = next;
    }
    return m;
}

namespace {

// Walks a message file's parts as they come: nested multiparts, forwarded messages, text and
// alternative parts are read through, and the one part `accept` takes is decoded into `into`.
class PartWalk {
public:
    PartWalk(PieceReader& in, int into, const std::function<bool(const Attachment&)>& accept)
        : in_(in), into_(into), accept_(accept) {}

    // Where an entity's body ended: at a delimiter of the multipart `level` levels up the
    // stack (0 the innermost), or the end of the file (level < 0).
    struct Stop {
        int level = -1;
        Delimiter kind = Delimiter::None;
    };

    // Reads the entity whose headers are `head` up to the delimiter that ends it.
    Stop entity(const Part& head) {
        if (bad_ || ++depth_ > kDeepest) return fail();
        const std::string type = head.header("content-type");
        const std::string mime = lower(trim(type.substr(0, type.find(';'))));
        const std::string encoding = lower(trim(head.header("content-transfer-encoding")));
        Stop stop;
        if (mime.rfind("multipart/", 0) == 0) stop = multipart(type);
        else if (mime == "message/rfc822" && encoding != "base64" && encoding != "quoted-printable") stop = forwarded();
        else stop = leaf(head, mime, encoding);
        --depth_;
        return stop;
    }

    bool bad() const { return bad_; }
    const std::optional<Attachment>& found() const { return found_; }
    const std::error_code& writeError() const { return writeError_; }

private:
    static constexpr int kDeepest = 16;

    Stop fail() {
        bad_ = true;
        return {};
    }

    // The next line that is a delimiter of an enclosing multipart; each piece before it goes to
    // `piece` (none: skipped).
    Stop toDelimiter(const std::function<bool(std::string_view)>& piece) {
        std::string_view text;
        bool starts = false, ends = false;
        while (in_.next(text, starts, ends)) {
            if (starts && ends) {
                for (std::size_t i = delimiters_.size(); i-- > 0;) {
                    const Delimiter kind = delimiterOf(text, delimiters_[i]);
                    if (kind != Delimiter::None) return {static_cast<int>(delimiters_.size() - 1 - i), kind};
                }
            }
            if (piece && !piece(text)) return fail();
        }
        if (in_.failed()) return fail();
        return {};
    }

    Stop multipart(const std::string& type) {
        const std::string boundary = parameter(type, "boundary");
        if (boundary.empty()) return fail();
        delimiters_.push_back("--" + boundary);
        Stop at = toDelimiter({}); // the preamble
        while (!bad_ && at.level == 0 && at.kind == Delimiter::Next) {
            const auto part = readHeaderBlock(in_);
            if (!part) return fail();
            at = entity(*part);
        }
        // Whole up to its own closing line.
        if (bad_ || at.level != 0 || at.kind != Delimiter::Close) return fail();
        delimiters_.pop_back();
        return toDelimiter({}); // the epilogue, up to the enclosing delimiter
    }

    Stop forwarded() {
        const auto inner = readHeaderBlock(in_);
        if (!inner) return fail();
        return entity(*inner);
    }

    Stop leaf(const Part& head, const std::string& mime, const std::string& encoding) {
        const std::string disposition = head.header("content-disposition");
        std::string name = parameter(disposition, "filename");
        if (name.empty()) name = parameter(head.header("content-type"), "name");
        const Attachment outline{{}, mime, name};
        if (!accept_ || !accept_(outline)) return toDelimiter({});
        // Bytes in any other encoding have had their line breaks changed on the way; two taken
        // parts leave which one was meant open.
        if (found_ || encoding != "base64") return fail();
        found_ = outline;
        Base64IntoFile decoder(into_);
        const Stop stop = toDelimiter([&](std::string_view piece) { return decoder.feed(piece); });
        if (bad_ || !decoder.finish()) {
            writeError_ = decoder.writeError();
            return fail();
        }
        return stop;
    }

    PieceReader& in_;
    int into_;
    const std::function<bool(const Attachment&)>& accept_;
    std::vector<std::string> delimiters_; // innermost last
    std::optional<Attachment> found_;
    std::error_code writeError_;
    int depth_ = 0;
    bool bad_ = false;
};

} // namespace

std::optional<Attachment> unpackOnlyAttachment(const std::filesystem::path& file, int into,
                                               const std::function<bool(const Attachment&)>& accept,
                                               std::error_code* writeError, bool* noneTaken) {
    if (writeError) writeError->clear();
    if (noneTaken) *noneTaken = false;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    PieceReader in(fd);

    const auto top = readHeaderBlock(in);
    if (!top || top->headers.empty()) return std::nullopt;
    // A message has a header of its own; a file of other lines is none.
    if (top->header("content-type").empty() && top->header("mime-version").empty() && top->header("subject").empty() &&
        top->header("from").empty() && top->header("to").empty() && top->header("date").empty())
        return std::nullopt;
    PartWalk walk(in, into, accept);
    walk.entity(*top);
    if (walk.bad()) {
        if (writeError) *writeError = walk.writeError();
        return std::nullopt;
    }
    if (!walk.found() && noneTaken) *noneTaken = true;
    return walk.found();
}

} // namespace mail
