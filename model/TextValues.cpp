/*
 * Reads numbers and switches from text that may be malformed, answering with 0 or false instead of
 * an error. The integer and decimal readers each scan the text by hand, so trailing characters are
 * ignored. The narrower readers build on the wider ones: the int reader clamps the 64-bit result,
 * and the float and typed-number readers go through the double reader.
 */
#include "model/TextValues.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <charconv>
#include <cstdlib>
#include <limits>

namespace {

// Returns the text's size when only blanks are left, so callers must check the index before
// reading. The cast matters because isspace is undefined for negative char values.
size_t skipBlanks(const std::string& text, size_t i) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    return i;
}

} // namespace

std::int64_t TextLongValue(const std::string& text) {
    size_t i = skipBlanks(text, 0);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Saturate instead of overflowing on absurdly long digit runs.
    std::uint64_t value = 0;
    const std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
        if (value > limit) {
            value = limit + (negative ? 1 : 0);
            while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
            break;
        }
    }
    // The magnitude 2^63 has no positive 64-bit counterpart, so the minimum is returned directly
    // instead of being reached by negation.
    if (negative) return value > limit ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(value);
    return static_cast<std::int64_t>(value);
}

int TextIntegerValue(const std::string& text) {
    std::int64_t v = TextLongValue(text);
    // A plain cast would wrap; the clamp makes "3000000000" give 2147483647.
    if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

double TypedDecimalValue(const std::string& text) {
    std::string plain = text;
    // Reading stops at a second point, so grouped digits such as "1,234.5" are read as 1.234.
    std::replace(plain.begin(), plain.end(), ',', '.');
    const double value = TextDoubleValue(plain);
    return std::isfinite(value) ? value : 0;
}

double TextDoubleValue(const std::string& text) {
    size_t i = skipBlanks(text, 0);
    // Only a plain decimal number: no hexadecimal, infinity or NaN spellings.
    size_t j = i;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    // One digit on either side of the point is enough: "5." and ".5" are numbers, while "." and
    // "-" give 0.
    bool digits = false;
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) { ++j; digits = true; }
    if (j < text.size() && text[j] == '.') {
        ++j;
        while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) { ++j; digits = true; }
    }
    if (!digits) return 0;
    // The exponent counts only when a digit follows it: "2e3" gives 2000, but "2em" stops after
    // the 2.
    if (j < text.size() && (text[j] == 'e' || text[j] == 'E')) {
        size_t k = j + 1;
        if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
        if (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k]))) {
            while (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k]))) ++k;
            j = k;
        }
    }
    // from_chars reads the same in every locale (strtod would take "," under a German one).
    if (text[i] == '+') ++i;
    // from_chars takes a leading minus but no plus, hence the skip above. For a number outside
    // double's range, such as "1e999", it leaves this 0 untouched.
    double value = 0;
    std::from_chars(text.data() + i, text.data() + j, value);
    return value;
}

float TextFloatValue(const std::string& text) { return static_cast<float>(TextDoubleValue(text)); }

bool TextBoolValue(const std::string& text) {
    size_t i = skipBlanks(text, 0);
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    while (i < text.size() && text[i] == '0') ++i;
    // Nothing left means the text was empty or held only blanks, a sign or zeros.
    if (i >= text.size()) return false;
    char c = text[i];
    // One character decides: "007" and "-1" are true, while "0.5" is false because a point follows
    // the zero.
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    // Besides being quick, this keeps b[i] in bounds in the loop, which counts by the size of a
    // alone.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}
