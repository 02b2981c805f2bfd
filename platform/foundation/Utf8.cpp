/*
 * Checks text against the byte ranges of well-formed UTF-8, one sequence at a time. The check and
 * the repair both walk the text by the lengths the same sequence reader returns, so they agree on
 * what is well formed.
 */
#include "platform/foundation/Utf8.h"

namespace foundation {

std::size_t utf8SequenceAt(std::string_view text, std::size_t at) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned lead = byte(at);
    if (lead < 0x80) return 1;
    std::size_t length;
    unsigned low = 0x80, high = 0xBF; // the second byte's range; narrower where overlongs and surrogates lie
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead == 0xE0) length = 3, low = 0xA0;
    else if (lead == 0xED) length = 3, high = 0x9F;
    else if (lead >= 0xE1 && lead <= 0xEF) length = 3;
    else if (lead == 0xF0) length = 4, low = 0x90;
    else if (lead == 0xF4) length = 4, high = 0x8F;
    else if (lead >= 0xF1 && lead <= 0xF3) length = 4;
    else return 0;
    // The length is tested first, so no byte past the end is read: E2 82 at the end of a text
    // wants three bytes and gives 0.
    if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
    return length;
}

bool isUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8SequenceAt(text, at);
        if (!length) return false;
        at += length;
    }
    return true;
}

std::string utf8AsShown(std::string_view text) {
    if (isUtf8(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    for (std::size_t at = 0; at < text.size();) {
        if (const std::size_t length = utf8SequenceAt(text, at)) {
            out.append(text.substr(at, length));
            at += length;
        } else {
            out += "\xEF\xBF\xBD";
            // Only one byte is skipped, so a good character right after a broken lead byte
            // survives.
            ++at;
        }
    }
    return out;
}

} // namespace foundation
