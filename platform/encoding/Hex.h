#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace encoding {

// The value of a hexadecimal digit of either case; -1 for any other character.
int hexDigitValue(char c);

// Each byte as two lower-case hexadecimal digits.
std::string hexEncode(std::string_view bytes);
// The bytes that pairs of hexadecimal digits (either case) write; none for an odd length or any
// other character.
std::optional<std::string> hexDecode(std::string_view text);

} // namespace encoding
