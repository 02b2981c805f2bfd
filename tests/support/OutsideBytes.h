#pragma once
// Texts that are not UTF-8, as database files, settings files and folder names from elsewhere
// hold them: every door that reads a file or a peer takes each of them without ending the program.
#include <string>
#include <vector>

namespace testsupport {

struct OutsideBytes {
    const char* name;
    std::string text;
};

inline const std::vector<OutsideBytes>& outsideBytes() {
    static const std::vector<OutsideBytes> texts = {
        {"a name in Latin-1", "Tageb\xfc" "cher"},
        {"a UTF-16 byte order mark", "\xff\xfe"},
        {"a lone lead byte", "\xc3"},
        {"an overlong slash", "\xc0\xaf"},
        {"a surrogate", "x\xed\xa0\x80y"},
        {"past the last character", "\xf4\x90\x80\x80"},
        {"a lead byte before a quote", "\xe2\"\\\n"},
    };
    return texts;
}

// Texts that are not UTF-8 and what every road that makes a text valid gives for them: one
// U+FFFD a byte that is no part of a well-formed character, as the screens mark them.
struct BadUtf8 {
    const char* name;
    std::string text;
    std::string repaired;
};

inline const std::vector<BadUtf8>& badUtf8() {
    static const std::string r = "\xEF\xBF\xBD";
    static const std::vector<BadUtf8> texts = {
        {"a sequence cut short", "a\xE2\x82z", "a" + r + r + "z"},
        {"a four-byte sequence cut at the end", "x\xF0\x9F\x98", "x" + r + r + r},
        {"a lone continuation byte", "a\x80" "b", "a" + r + "b"},
        {"an overlong slash", "\xC0\xAF", r + r},
        {"an overlong three-byte form", "\xE0\x80\xAF.", r + r + r + "."},
        {"a surrogate", "x\xED\xA0\x80y", "x" + r + r + r + "y"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
        {"the lead byte F5", "\xF5\x80\x80\x80", r + r + r + r},
        {"the byte FF beside a character", "\xFF\xC3\xBC", r + "\xC3\xBC"},
        {"Latin-1", "Tageb\xFC" "cher", "Tageb" + r + "cher"},
        {"well-formed text", "Tageb\xC3\xBC" "cher \xE2\x82\xAC \xF0\x9F\x98\x80", "Tageb\xC3\xBC" "cher \xE2\x82\xAC \xF0\x9F\x98\x80"},
    };
    return texts;
}

} // namespace testsupport
