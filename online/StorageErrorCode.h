#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The error code of an object-storage reply: the text of <Code> in an XML error body
// ("<Error><Code>SignatureDoesNotMatch</Code>...</Error>", or the same wrapped in
// <ErrorResponse>). None for a body that is not such a document, declares a document type, or is
// longer than kStorageErrorBodyLimit.
inline constexpr std::size_t kStorageErrorBodyLimit = 64 * 1024;
std::optional<std::string> storageErrorCode(std::string_view body);
