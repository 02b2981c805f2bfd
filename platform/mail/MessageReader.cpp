#include "platform/mail/MessageReader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string_view>
#include <utility>

#include "platform/encoding/Base64.h"
#include "platform/encoding/Hex.h"
#include "platform/encoding/Percent.h"
#include "platform/foundation/Folders.h"

namespace mail {
namespace {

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

// A header block's fields.
struct Part {
    std::vector<std::pair<std::string, std::string>> headers; // lower-case names
    std::string header(const std::string& name) const {
        for (auto& [n, v] : headers)
            if (n == name) return v;
        return {};
    }
};

// The fields of a block of header lines, continuation lines unfolded.
Part headerFields(const std::string& head) {
    Part part;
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

// Bytes of a charset as UTF-8: Latin-1 is widened, the others (UTF-8, ASCII) kept as they are.
std::string asUTF8(const std::string& charset, const std::string& bytes) {
    const std::string name = lower(charset);
    if (name != "iso-8859-1" && name != "latin1" && name != "iso_8859-1" && name != "us-ascii" && name != "ascii")
        return bytes;
    std::string out;
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}


struct HeaderParameter {
    std::string name; // lower case
    std::string value; // unquoted
};

// The parameters after a header's value ("attachment; filename=\"a b\"; size=3").
std::vector<HeaderParameter> parametersOf(const std::string& header) {
    std::vector<HeaderParameter> out;
    std::size_t pos = header.find(';');
    while (pos != std::string::npos && pos < header.size()) {
        ++pos;
        const std::size_t equals = header.find('=', pos);
        const std::size_t semicolon = header.find(';', pos);
        if (equals == std::string::npos || (semicolon != std::string::npos && semicolon < equals)) {
            pos = semicolon;
            continue;
        }
        HeaderParameter parameter{lower(trim(header.substr(pos, equals - pos))), {}};
        pos = header.find_first_not_of(" \t", equals + 1);
        if (pos != std::string::npos && header[pos] == '"') {
            for (++pos; pos < header.size() && header[pos] != '"'; ++pos) {
                if (header[pos] == '\\' && pos + 1 < header.size()) ++pos;
                parameter.value += header[pos];
            }
            pos = header.find(';', pos);
        } else if (pos != std::string::npos) {
            const std::size_t end = header.find(';', pos);
            parameter.value = trim(header.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
            pos = end;
        }
        out.push_back(std::move(parameter));
    }
    return out;
}

// The value of a parameter of a header: name="value" or name=value, or as RFC 2231 writes it,
// name*=charset'language'percent-encoded, or in sections name*0, name*1* and so on.
std::string parameter(const std::string& header, const std::string& name) {
    std::optional<std::string> plain, extended;
    std::map<int, std::pair<std::string, bool>> sections; // value, percent-encoded
    for (auto& p : parametersOf(header)) {
        if (p.name == name) {
            if (!plain) plain = p.value;
            continue;
        }
        if (p.name.size() <= name.size() || p.name.compare(0, name.size() + 1, name + "*") != 0) continue;
        std::string rest = p.name.substr(name.size() + 1);
        if (rest.empty()) {
            if (!extended) extended = p.value;
            continue;
        }
        const bool encoded = rest.back() == '*';
        if (encoded) rest.pop_back();
        if (rest.empty() || rest.size() > 3 || rest.find_first_not_of("0123456789") != std::string::npos ||
            (rest.size() > 1 && rest[0] == '0'))
            continue;
        sections.emplace(std::stoi(rest), std::pair{p.value, encoded});
    }
    // charset'language'text: the charset names the text's bytes.
    const auto decodeExtended = [](std::string_view value, std::string& charset) {
        const std::size_t first = value.find('\''), second = first == std::string_view::npos ? first : value.find('\'', first + 1);
        if (second != std::string_view::npos) {
            charset = std::string(value.substr(0, first));
            value.remove_prefix(second + 1);
        }
        return encoding::percentDecodeKeepingStrays(value);
    };
    if (extended) {
        std::string charset;
        const std::string bytes = decodeExtended(*extended, charset);
        return asUTF8(charset, bytes);
    }
    if (sections.count(0)) {
        std::string charset, bytes;
        for (int k = 0; sections.count(k); ++k) {
            const auto& [value, encoded] = sections[k];
            if (!encoded) bytes += value;
            else if (k == 0) bytes += decodeExtended(value, charset);
            else bytes += encoding::percentDecodeKeepingStrays(value);
        }
        return asUTF8(charset, bytes);
    }
    return plain.value_or(std::string());
}

// One RFC 2047 encoded word at `at` ("=?charset?B?text?=" or "?Q?"): its text and where it
// ends; none where no such word begins.
std::optional<std::pair<std::string, std::size_t>> encodedWord(const std::string& value, std::size_t at) {
    if (value.compare(at, 2, "=?") != 0) return std::nullopt;
    const std::size_t charsetEnd = value.find('?', at + 2);
    if (charsetEnd == std::string::npos || charsetEnd + 2 >= value.size() || value[charsetEnd + 2] != '?')
        return std::nullopt;
    const char kind = static_cast<char>(std::toupper(static_cast<unsigned char>(value[charsetEnd + 1])));
    const std::size_t textStart = charsetEnd + 3;
    const std::size_t end = value.find("?=", textStart);
    if (end == std::string::npos || (kind != 'B' && kind != 'Q')) return std::nullopt;
    std::string charset = value.substr(at + 2, charsetEnd - at - 2);
    charset = charset.substr(0, charset.find('*')); // RFC 2231's language
    const std::string text = value.substr(textStart, end - textStart);
    std::string bytes;
    if (kind == 'B') {
        auto decoded = encoding::base64Decode(text);
        if (!decoded) return std::nullopt;
        bytes = std::move(*decoded);
    } else {
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '_') bytes += ' ';
            else if (text[i] == '=' && i + 2 < text.size() && encoding::hexDigitValue(text[i + 1]) >= 0 &&
                     encoding::hexDigitValue(text[i + 2]) >= 0) {
                bytes += static_cast<char>(encoding::hexDigitValue(text[i + 1]) * 16 + encoding::hexDigitValue(text[i + 2]));
                i += 2;
            } else {
                bytes += text[i];
            }
        }
    }
    return std::pair{asUTF8(charset, bytes), end + 2};
}

} // namespace

std::string decodedWords(const std::string& value) {
    std::string out;
    std::size_t pos = 0;
    bool afterWord = false;
    while (pos < value.size()) {
        const std::size_t start = value.find("=?", pos);
        const auto word = start == std::string::npos ? std::nullopt : encodedWord(value, start);
        if (!word) {
            const std::size_t to = start == std::string::npos ? value.size() : start + 2;
            out += value.substr(pos, to - pos);
            pos = to;
            afterWord = false;
            continue;
        }
        const std::string between = value.substr(pos, start - pos);
        if (!afterWord || between.find_first_not_of(" \t\r\n") != std::string::npos) out += between;
        out += word->first;
        pos = word->second;
        afterWord = true;
    }
    return out;
}

namespace {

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
                lineBreak_ = newline ? "\n" : "";
                if (endsLine && !piece.empty() && piece.back() == '\r') {
                    piece.remove_suffix(1);
                    lineBreak_ = newline ? "\r\n" : "\r";
                }
                return true;
            }
            if (ended_) return false;
            fill();
        }
    }
    // The break that ended the last piece, as the file has it: "\r\n", "\n", or none.
    std::string_view lineBreak() const { return lineBreak_; }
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
    std::string_view lineBreak_;
    bool ended_ = false, failed_ = false, atLineStart_ = true;
};

bool beginsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

// The messages of a file, each read as if it were the whole file: one message, or several in the
// mailbox format, where a line "From ..." begins each (and a body's own such line was written
// ">From ...", which reads back as it was).
class MessageStream {
public:
    explicit MessageStream(PieceReader& in) : in_(in) {}

    // The next piece of the current message; false at its end.
    bool next(std::string_view& piece, bool& startsLine, bool& endsLine) {
        if (separated_) return false;
        while (in_.next(piece, startsLine, endsLine)) {
            if (first_) {
                first_ = false;
                if (startsLine && beginsWith(piece, "From ")) {
                    mailbox_ = true;
                    restOfLine(endsLine);
                    continue;
                }
            }
            if (mailbox_ && startsLine) {
                if (beginsWith(piece, "From ")) {
                    separated_ = true;
                    restOfLine(endsLine);
                    return false;
                }
                const std::size_t quotes = piece.find_first_not_of('>');
                if (quotes != std::string_view::npos && quotes > 0 && beginsWith(piece.substr(quotes), "From "))
                    piece.remove_prefix(1);
            }
            return true;
        }
        return false;
    }
    std::string_view lineBreak() const { return in_.lineBreak(); }
    bool failed() const { return in_.failed(); }
    bool mailbox() const { return mailbox_; }

    // On to the next message, past what is left of this one; false at the end of the file.
    bool nextMessage() {
        std::string_view piece;
        bool starts = false, ends = false;
        while (next(piece, starts, ends)) {
        }
        if (!separated_) return false;
        separated_ = false;
        return true;
    }

private:
    void restOfLine(bool ended) {
        std::string_view piece;
        bool starts = false;
        while (!ended && in_.next(piece, starts, ended)) {
        }
    }

    PieceReader& in_;
    bool first_ = true, mailbox_ = false, separated_ = false;
};

// A block of header lines up to its empty line, unfolded; none when the message ends first or a
// line or the block is longer than any a message of this shape has.
std::optional<Part> readHeaderBlock(MessageStream& in) {
    constexpr std::size_t kLongestBlock = 64 * 1024;
    std::string block;
    std::string_view piece;
    bool starts = false, ends = false;
    while (in.next(piece, starts, ends)) {
        if (!starts || !ends) return std::nullopt;
        if (piece.empty()) return headerFields(block);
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

// The decoded bytes of a taken part, to an open file a buffer at a time; without a file (a look
// at the message) they go nowhere.
class Output {
public:
    explicit Output(int fd) : fd_(fd) {}

    bool put(std::string_view bytes) {
        if (head_.size() < kHead) head_.append(bytes.substr(0, kHead - head_.size()));
        if (fd_ < 0) return true;
        buffer_.append(bytes);
        return buffer_.size() < kFlushAt || flush();
    }
    bool flush() {
        if (fd_ < 0 || buffer_.empty()) return !error_;
        written_ = true;
        const bool done = foundation::writeAllToFile(fd_, buffer_.data(), buffer_.size());
        if (!done && !error_) error_ = std::error_code(errno ? errno : EIO, std::generic_category());
        buffer_.clear();
        return done;
    }
    // Begins the file again, empty: another part takes the place of what was written.
    bool restart() {
        buffer_.clear();
        head_.clear();
        ++generation_;
        if (fd_ < 0 || !written_) return true;
        written_ = false;
        if (::ftruncate(fd_, 0) == 0 && ::lseek(fd_, 0, SEEK_SET) == 0) return true;
        error_ = std::error_code(errno, std::generic_category());
        return false;
    }
    // Counts the restarts: which part the file holds.
    unsigned generation() const { return generation_; }
    const std::error_code& error() const { return error_; }
    // The first bytes since the last restart.
    const std::string& head() const { return head_; }

private:
    static constexpr std::size_t kFlushAt = 256 * 1024;
    static constexpr std::size_t kHead = 64;
    int fd_;
    std::string buffer_, head_;
    std::error_code error_;
    unsigned generation_ = 0;
    bool written_ = false;
};

// A part's body handed in pieces, decoded as its transfer encoding says.
class BodyDecoder {
public:
    explicit BodyDecoder(Output& out) : out_(out) {}
    virtual ~BodyDecoder() = default;
    // A piece of the body; `lineBreak` is the break that ended it ("" within a line).
    virtual bool feed(std::string_view piece, std::string_view lineBreak) = 0;
    // The body is over: the break before the delimiter is the delimiter's (RFC 2046).
    virtual bool finish() { return true; }

protected:
    Output& out_;
};

class Base64Decoder : public BodyDecoder {
public:
    using BodyDecoder::BodyDecoder;

    bool feed(std::string_view text, std::string_view) override {
        for (char c : text) {
            if (c == '\r' || c == '\n' || c == ' ' || c == '\t') continue;
            if (padded_) return false; // more after the padding
            symbols_ += c;
            if (symbols_.size() == kChunk && !decodeSymbols()) return false;
        }
        return true;
    }
    bool finish() override { return decodeSymbols(); }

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
        return out_.put(*bytes);
    }

    std::string symbols_;
    bool padded_ = false;
};

// 7bit, 8bit and binary: the bytes as they are, their line breaks as the file has them.
class PlainDecoder : public BodyDecoder {
public:
    using BodyDecoder::BodyDecoder;

    bool feed(std::string_view piece, std::string_view lineBreak) override {
        if (!out_.put(pendingBreak_) || !out_.put(piece)) return false;
        pendingBreak_ = lineBreak;
        return true;
    }

private:
    std::string pendingBreak_;
};

// Quoted-printable (RFC 2045): "=XX" is a byte, "=" at a line's end joins it to the next, and
// white space before a line's own break was added on the way.
class QuotedPrintableDecoder : public BodyDecoder {
public:
    using BodyDecoder::BodyDecoder;

    bool feed(std::string_view piece, std::string_view lineBreak) override {
        const bool endsLine = !lineBreak.empty();
        std::string text = std::exchange(carry_, std::string());
        text.append(piece);
        std::string bytes = std::exchange(pendingBreak_, std::string());
        bool soft = false;
        for (std::size_t i = 0; i < text.size();) {
            const char c = text[i];
            if (c == ' ' || c == '\t') {
                spaces_ += c;
                ++i;
                continue;
            }
            if (c != '=') {
                bytes += std::exchange(spaces_, std::string());
                bytes += c;
                ++i;
                continue;
            }
            if (text.find_first_not_of(" \t", i + 1) == std::string::npos) {
                // "=" and at most white space to the end of what came: a soft break, or an
                // escape the next piece of the line completes.
                if (endsLine) soft = true;
                else carry_ = text.substr(i);
                break;
            }
            if (i + 2 >= text.size()) {
                if (endsLine) return false; // "=X" at a line's end
                carry_ = text.substr(i);
                break;
            }
            const int high = encoding::hexDigitValue(text[i + 1]), low = encoding::hexDigitValue(text[i + 2]);
            if (high < 0 || low < 0) return false;
            bytes += std::exchange(spaces_, std::string());
            bytes += static_cast<char>(high * 16 + low);
            i += 3;
        }
        if (endsLine) {
            // A line's own break is CRLF, however the file keeps its lines.
            if (soft) bytes += spaces_;
            else pendingBreak_ = "\r\n";
            spaces_.clear();
        }
        return out_.put(bytes);
    }
    bool finish() override { return carry_.empty(); }

private:
    std::string carry_, spaces_, pendingBreak_;
};

std::unique_ptr<BodyDecoder> decoderFor(const std::string& encoding, Output& out) {
    if (encoding == "base64") return std::make_unique<Base64Decoder>(out);
    if (encoding == "quoted-printable") return std::make_unique<QuotedPrintableDecoder>(out);
    if (encoding.empty() || encoding == "7bit" || encoding == "8bit" || encoding == "binary")
        return std::make_unique<PlainDecoder>(out);
    return nullptr;
}

} // namespace

namespace {

// Walks a message's parts as they come: nested multiparts, forwarded messages, text and
// alternative parts are read through, and the one part `accept` takes is decoded into `out`.
class PartWalk {
public:
    PartWalk(MessageStream& in, Output& out, const std::function<bool(const Attachment&)>& accept)
        : in_(in), out_(out), accept_(accept) {}

    // Where an entity's body ended: at a delimiter of the multipart `level` levels up the
    // stack (0 the innermost), or the end of the message (level < 0).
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
        // A mail program may name the file in the disposition or the type, plainly, in encoded
        // words, or in RFC 2231's sections and charset.
        std::string name = parameter(head.header("content-disposition"), "filename");
        if (name.empty()) name = parameter(head.header("content-type"), "name");
        const Attachment outline{{}, mime, decodedWords(name)};
        if (!accept_ || !accept_(outline)) return toDelimiter({});
        // Two taken parts leave which one was meant open.
        if (found_) return fail();
        found_ = outline;
        auto decoder = decoderFor(encoding, out_);
        if (!decoder || !out_.restart()) return fail();
        const Stop stop = toDelimiter([&](std::string_view piece) { return decoder->feed(piece, in_.lineBreak()); });
        if (bad_ || !decoder->finish() || !out_.flush()) return fail();
        return stop;
    }

    MessageStream& in_;
    Output& out_;
    const std::function<bool(const Attachment&)>& accept_;
    std::vector<std::string> delimiters_; // innermost last
    std::optional<Attachment> found_;
    int depth_ = 0;
    bool bad_ = false;
};

// A message has a header of its own; a block of other lines is none.
bool isMessageHead(const Part& head) {
    for (const char* name : {"content-type", "mime-version", "subject", "from", "to", "date"})
        if (!head.header(name).empty()) return true;
    return false;
}

} // namespace

std::optional<foundation::Date> messageDate(const std::string& header) {
    static const char* months[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    static const std::pair<const char*, int> zones[] = {{"ut", 0},      {"gmt", 0},     {"utc", 0},     {"z", 0},
                                                        {"est", -300},  {"edt", -240},  {"cst", -360},  {"cdt", -300},
                                                        {"mst", -420},  {"mdt", -360},  {"pst", -480},  {"pdt", -420}};
    // Comments in parentheses say nothing of the time.
    std::string text;
    int depth = 0;
    for (char c : header) {
        if (c == '(') ++depth;
        else if (c == ')' && depth > 0) --depth;
        else if (depth == 0) text += c == ',' ? ' ' : c;
    }
    std::tm tm{};
    int day = 0, month = 0, year = -1, offsetMinutes = 0;
    bool haveTime = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = text.find_first_not_of(" \t\r\n", pos);
        if (start == std::string::npos) break;
        const std::size_t end = std::min(text.find_first_of(" \t\r\n", start), text.size());
        const std::string token = lower(text.substr(start, end - start));
        pos = end;
        const bool digits = token.find_first_not_of("0123456789") == std::string::npos;
        if (token.find(':') != std::string::npos) {
            int h = -1, m = -1, sec = 0;
            if (std::sscanf(token.c_str(), "%d:%d:%d", &h, &m, &sec) < 2 || h < 0 || h > 23 || m < 0 || m > 59 || sec < 0 ||
                sec > 60)
                return std::nullopt;
            tm.tm_hour = h;
            tm.tm_min = m;
            tm.tm_sec = sec;
            haveTime = true;
        } else if ((token[0] == '+' || token[0] == '-') && token.size() == 5 &&
                   token.find_first_not_of("0123456789", 1) == std::string::npos) {
            const int value = std::stoi(token.substr(1));
            offsetMinutes = (value / 100 * 60 + value % 100) * (token[0] == '-' ? -1 : 1);
        } else if (digits && token.size() <= 2 && day == 0) {
            day = std::stoi(token);
        } else if (digits && token.size() <= 4 && year < 0) {
            year = std::stoi(token);
            // Two digits: 1950 to 2049; three: counted from 1900 (RFC 5322's obsolete forms).
            if (token.size() == 2) year += year < 50 ? 2000 : 1900;
            else if (token.size() == 3) year += 1900;
        } else if (!digits) {
            for (int i = 0; i < 12; ++i)
                if (token.rfind(months[i], 0) == 0 && month == 0) month = i + 1;
            for (const auto& [zone, minutes] : zones)
                if (token == zone) offsetMinutes = minutes;
        }
    }
    if (day < 1 || day > 31 || month == 0 || year < 1900 || !haveTime) return std::nullopt;
    tm.tm_mday = day;
    tm.tm_mon = month - 1;
    tm.tm_year = year - 1900;
    const std::time_t utc = timegm(&tm);
    return foundation::Date(static_cast<double>(utc) - offsetMinutes * 60.0);
}

Unpacked unpackNewestAttachment(const std::filesystem::path& file, int into,
                                const std::function<bool(const Attachment&)>& accept,
                                const std::vector<std::size_t>& passOver) {
    Unpacked result;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return result;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    Output output(into), look(-1);

    // The message whose part `into` is to hold: the newest by its Date, a message without one
    // older than any with one, of two alike the later in the file.
    struct Chosen {
        std::size_t index;
        std::optional<foundation::Date> date;
        Attachment part;
        std::vector<std::pair<std::string, std::string>> header;
        unsigned generation; // of the output while it holds this part
    };
    std::optional<Chosen> chosen;
    const auto newerThanChosen = [&](const std::optional<foundation::Date>& date) {
        if (!chosen) return true;
        if (!date || !chosen->date) return !chosen->date;
        return *date >= *chosen->date;
    };
    bool sawMessage = false, damaged = false;
    {
        PieceReader in(fd);
        MessageStream messages(in);
        for (std::size_t index = 0;; ++index) {
            const auto head = readHeaderBlock(messages);
            if (head && isMessageHead(*head)) {
                sawMessage = true;
                const auto date = messageDate(head->header("date"));
                // A message older than the one chosen is only looked through.
                const bool newer = std::find(passOver.begin(), passOver.end(), index) == passOver.end() &&
                                   newerThanChosen(date);
                PartWalk walk(messages, newer ? output : look, accept);
                walk.entity(*head);
                if (output.error()) {
                    result.outcome = Unpacked::Outcome::WriteFailed;
                    result.writeError = output.error();
                    return result;
                }
                if (!walk.bad() && walk.found()) {
                    ++result.messages;
                    if (newer) chosen = Chosen{index, date, *walk.found(), head->headers, output.generation()};
                } else if (walk.bad()) {
                    damaged = true;
                }
            } else if (!messages.mailbox()) {
                break;
            }
            if (!messages.nextMessage()) break;
        }
    }
    if (!chosen) {
        result.outcome = damaged       ? Unpacked::Outcome::Unreadable
                         : sawMessage ? Unpacked::Outcome::NoneTaken
                                      : Unpacked::Outcome::NotAMessage;
        return result;
    }
    if (output.generation() != chosen->generation) {
        // A newer message's part was begun and found wanting: the chosen one is read again.
        if (::lseek(fd, 0, SEEK_SET) != 0) {
            result.outcome = Unpacked::Outcome::Unreadable;
            return result;
        }
        PieceReader in(fd);
        MessageStream messages(in);
        bool there = true;
        for (std::size_t skipped = 0; there && skipped < chosen->index; ++skipped) there = messages.nextMessage();
        const auto head = there ? readHeaderBlock(messages) : std::nullopt;
        std::optional<Attachment> found;
        if (head) {
            PartWalk walk(messages, output, accept);
            walk.entity(*head);
            if (!walk.bad()) found = walk.found();
        }
        if (output.error()) {
            result.outcome = Unpacked::Outcome::WriteFailed;
            result.writeError = output.error();
            return result;
        }
        if (!found) {
            result.outcome = Unpacked::Outcome::Unreadable;
            return result;
        }
    }
    result.outcome = Unpacked::Outcome::Taken;
    result.head = output.head();
    result.part = chosen->part;
    result.date = chosen->date;
    result.index = chosen->index;
    result.header = std::move(chosen->header);
    return result;
}

} // namespace mail

