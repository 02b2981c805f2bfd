#pragma once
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

} // namespace encoding
