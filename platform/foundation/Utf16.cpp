#include "platform/foundation/Utf16.h"

#include <unicode/ustring.h>

namespace foundation {

// Through the locale library's C functions: it is loaded on first use, and its classes would put
// the addresses of their data into the program, which then could not start without it.

std::optional<std::u16string> utf16FromUtf8(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
    std::u16string out(static_cast<std::size_t>(length), u'\0');
    status = U_ZERO_ERROR;
    u_strFromUTF8(out.data(), length, nullptr, text.data(), static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status)) return std::nullopt;
    return out;
}

std::optional<std::string> utf8FromUtf16(std::u16string_view text) {
    // A unit takes at most three bytes; a surrogate pair, two units, takes four.
    std::string out(text.size() * 3, '\0');
    int32_t bytes = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &bytes, text.data(), static_cast<int32_t>(text.size()),
                &status);
    if (U_FAILURE(status)) return std::nullopt;
    out.resize(static_cast<std::size_t>(bytes));
    return out;
}

} // namespace foundation
