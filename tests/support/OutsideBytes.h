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

} // namespace testsupport
