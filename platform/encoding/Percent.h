#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace encoding {

// RFC 3986 percent-encoding: every byte but the unreserved letters, digits, "-", ".", "_" and
// "~" (and those in `alsoKeep`) as "%XX" with upper-case digits.
std::string percentEncode(std::string_view text, std::string_view alsoKeep = {});

// Keeps every Unicode letter, mark and number (general categories L, M and N) as it is and
// writes every other character as "%XX" per byte of its UTF-8 form; a byte that is not valid
// UTF-8 is written as "%XX" too. No apostrophe, backslash or line break survives.
std::string percentEncodeKeepingAlphanumerics(std::string_view text);

// Reads back what the two above write: each "%XX" (digits of either case) is its byte. A "%"
// that starts no such escape refuses the whole text.
std::optional<std::string> percentDecode(std::string_view text);
// The same, but a "%" that starts no escape stays as it is: for texts whose writers may have
// left one unescaped.
std::string percentDecodeKeepingStrays(std::string_view text);

} // namespace encoding
