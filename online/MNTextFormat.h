#pragma once
#include <initializer_list>
#include <string>

// Fills the "%@" marks of a (localised) format with the values in turn; a value is never read
// as a format itself, and marks beyond the values stay as they are.
inline std::string FillFormat(std::string format, std::initializer_list<std::string> values) {
    std::size_t from = 0;
    for (const auto& value : values) {
        const auto at = format.find("%@", from);
        if (at == std::string::npos) break;
        format.replace(at, 2, value);
        from = at + value.size();
    }
    return format;
}
