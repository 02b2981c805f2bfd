#pragma once
#include <optional>
#include <string>

namespace encoding {

// Standard base64 (RFC 4648) with padding. `lineLength` > 0 breaks the output into lines of
// that many characters with CRLF, as mail bodies want.
std::string base64Encode(const std::string& bytes, std::size_t lineLength = 0);
// Ignores line breaks and spaces; nullopt for any other character outside the alphabet or a
// length that does not work out.
std::optional<std::string> base64Decode(const std::string& text);

} // namespace encoding
