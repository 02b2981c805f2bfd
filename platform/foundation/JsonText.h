#pragma once
// JSON texts whose strings may hold bytes that are not UTF-8: names and notes restored from a
// database file, a data folder's name, a hand-edited settings file. The library's writer throws
// on such a string and its reader refuses the whole document.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/foundation/Utf8.h"

namespace foundation {

// The document as JSON text for a file of our own. A string or key that is not UTF-8 is written
// with its bytes as they are, so that parseKeepingBytes gives back the same value.
std::string jsonKeepingBytes(const nlohmann::json& value, int indent = -1, char indentChar = ' ');

// The document of a JSON text whose strings may hold bytes that are not UTF-8, each string with
// its bytes as they are in the text; discarded when the text is no JSON. `check`, when given,
// reads the text's structure first and refuses it by answering false.
nlohmann::json parseKeepingBytes(std::string_view text, nlohmann::json_sax<nlohmann::json>* check = nullptr);

// The document as JSON text for a reader that takes UTF-8 only (a peer, a page, a log): its
// strings and keys repaired by utf8AsShown, each byte that is not UTF-8 a U+FFFD.
std::string jsonForReaders(const nlohmann::json& value, int indent = -1, char indentChar = ' ');
// The same for a document whose keys keep their order.
std::string orderedJsonForReaders(const nlohmann::ordered_json& value, int indent = -1, char indentChar = ' ');

} // namespace foundation
