#pragma once
// The one reading of "is this UTF-8" for every floor: texts restored from a database file made
// elsewhere, a folder's name, a hand-edited file may hold bytes that are not.

#include <cstddef>
#include <string>
#include <string_view>

namespace foundation {

// The length of the well-formed UTF-8 sequence that starts at `at`, 0 where none does: a stray
// or cut-off byte, an overlong form, a surrogate, anything past U+10FFFF.
std::size_t utf8SequenceAt(std::string_view text, std::size_t at);

// Whether the whole text is well-formed UTF-8 (a NUL is a character like any other).
bool isUtf8(std::string_view text);

// The one repair of a text from outside: each byte that is no part of well-formed UTF-8 becomes
// U+FFFD, as the screens mark it (they draw and edit a text by its byte offsets, one mark a
// byte), so that a page, a peer, a notification and a backup get the text the person saw. A
// cut-off sequence is as many marks as it has bytes. Well-formed text comes back unchanged.
std::string utf8AsShown(std::string_view text);

} // namespace foundation
