#pragma once
#include <string>
#include <string_view>

namespace encoding {

// RFC 3986 percent-encoding: every byte but the unreserved letters, digits, "-", ".", "_" and
// "~" (and those in `alsoKeep`) as "%XX" with upper-case digits.
std::string percentEncode(std::string_view text, std::string_view alsoKeep = {});

} // namespace encoding
