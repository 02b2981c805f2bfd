#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Numbers and switches read from stored texts (settings rows, list columns, documents): the
// leading number after optional blanks and sign, 0 when there is none; reading stops at the
// first character that does not belong to it.
std::int64_t TextLongValue(const std::string& text);   // "1.0" gives 1, "x" gives 0
int TextIntegerValue(const std::string& text);         // the same, cut to 32 bits
double TextDoubleValue(const std::string& text);       // "2000.000000" gives 2000
float TextFloatValue(const std::string& text);
// A number as a person types it, with either decimal separator ("5,5" and "5.5" alike, as a
// keyboard of either kind writes it); 0 for none.
double TypedDecimalValue(const std::string& text);
// True when the first character after blanks, sign and leading zeros is Y, y, T, t or 1 to 9.
bool TextBoolValue(const std::string& text);

// Whether two texts are equal but for the letter case of ASCII letters (setting keys).
bool EqualsIgnoringCase(std::string_view a, std::string_view b);
