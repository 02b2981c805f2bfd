/*
 * Escapes text as "%XX" and reads it back. One encoder decides byte by byte, the other by whole
 * Unicode characters, but both write the same escapes, so a single scanner, decoded(), serves both
 * decoders. These differ only in what a stray "%" does: end the decoding or stay in the text.
 */
#include "platform/encoding/Percent.h"

#include "platform/encoding/Hex.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace encoding {
namespace {

// The byte of the escape at `at`; -1 when none begins there.
int escapeAt(std::string_view text, std::size_t at) {
    // Both digits must lie inside the text: in "%4" the second would be at index 2, which equals
    // the size.
    if (text[at] != '%' || at + 2 >= text.size()) return -1;
    const int high = hexDigitValue(text[at + 1]), low = hexDigitValue(text[at + 2]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

std::optional<std::string> decoded(std::string_view text, bool keepStrays) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        const int byte = escapeAt(text, i);
        if (byte >= 0) {
            out += static_cast<char>(byte);
            // With the loop's own step this passes the whole escape. The byte written is not
            // scanned again, so "%2541" gives "%41", not "A".
            i += 2;
        } else if (keepStrays) {
            out += '%';
        } else {
            return std::nullopt;
        }
    }
    return out;
}

} // namespace

std::optional<std::string> percentDecode(std::string_view text) { return decoded(text, false); }

// decoded() has no path to nullopt when strays are kept, so the result can be dereferenced
// unchecked.
std::string percentDecodeKeepingStrays(std::string_view text) { return *decoded(text, true); }

std::string percentEncode(std::string_view text, std::string_view alsoKeep) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved || (c != 0 && alsoKeep.find(static_cast<char>(c)) != std::string_view::npos)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

std::string percentEncodeKeepingAlphanumerics(std::string_view text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 2);
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        const int32_t start = i;
        UChar32 c;
        // Moves `i` past one character, or past malformed bytes with `c` negative; start..i is
        // then what to copy or escape.
        U8_NEXT(bytes, i, length, c);
        const bool kept = c >= 0 && (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
        if (kept) {
            out.append(text.data() + start, static_cast<std::size_t>(i - start));
            continue;
        }
        // One escape per byte: the euro sign becomes "%E2%82%AC".
        for (int32_t b = start; b < i; ++b) {
            out += '%';
            out += digits[bytes[b] >> 4];
            out += digits[bytes[b] & 15];
        }
    }
    return out;
}

} // namespace encoding
