#pragma once
// UTF-8 and UTF-16 text, for the locale library's functions, which take UTF-16.

#include <optional>
#include <string>
#include <string_view>

namespace foundation {

// Nothing where the text is not well formed (a stray or cut-off byte, a lone surrogate): no
// character is guessed in its place, and each caller decides what such text gives.
std::optional<std::u16string> utf16FromUtf8(std::string_view text);
std::optional<std::string> utf8FromUtf16(std::u16string_view text);

} // namespace foundation
