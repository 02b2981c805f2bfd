/*
 * Converts loosely typed JSON values into the types that record fields hold. The conversions test
 * the JSON type before reading, because a mismatched get would throw and recordFromDictionary
 * would then skip the field. Whole numbers share one path: integer32 and most of flag build on
 * integer, which uses leadingInteger for texts and truncated for floats. Numbers out of range stop
 * at the nearest limit instead of wrapping.
 */
#include "community/service/MNCommunityValues.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/foundation/JsonText.h"
#include "model/DateFunctions.h"
#include "platform/foundation/DateFormatter.h"

using nlohmann::json;

namespace mncommunity {

namespace {

// The leading whole number of a text, as the service's loose texts are read: spaces, a sign,
// digits; nothing readable gives 0.
std::int64_t leadingInteger(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    // Either sign is stepped over, but only a minus is remembered; a second sign ends the number,
    // so "--5" gives 0.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t number = 0;
    constexpr auto limit = std::numeric_limits<std::int64_t>::max();
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        const int digit = text[i] - '0';
        // Checked before multiplying, since signed overflow is undefined. With 922337203685477580
        // read so far, a next digit of 7 still fits, while 8 returns the limit.
        if (number > (limit - digit) / 10) return negative ? std::numeric_limits<std::int64_t>::min() : limit;
        number = number * 10 + digit;
    }
    return negative ? -number : number;
}

// NaN and values out of range must be caught before the cast, which is undefined for them. The
// bounds sit a little inside the true limit of about 9.223e18, so 9.21e18 already gives the
// maximum.
std::int64_t truncated(double number) {
    if (std::isnan(number)) return 0;
    if (number >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    if (number <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(number);
}

} // namespace

std::optional<std::string> id(const json& value) {
    if (value.is_string()) return value.get<std::string>();
    // Tested before the signed case because is_number_integer is also true for unsigned values,
    // and one above the signed maximum would come out negative.
    if (value.is_number_unsigned()) return std::to_string(value.get<std::uint64_t>());
    if (value.is_number_integer()) return std::to_string(value.get<std::int64_t>());
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // A whole float drops its fraction, so 12.0 gives "12", the same id as the integer 12.
        // Below 9e15 a double holds each whole number exactly; larger, fractional and non-finite
        // values take the fallback.
        if (std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 9e15)
            return std::to_string(static_cast<std::int64_t>(number));
        return foundation::jsonForReaders(value);
    }
    return std::nullopt;
}

std::optional<std::string> text(const json& value) {
    if (value.is_string()) return value.get<std::string>();
    return std::nullopt;
}

bool flag(const json& value) {
    if (value.is_boolean()) return value.get<bool>();
    // Floats are compared directly, as integer would truncate 0.5 to 0 and make it false.
    if (value.is_number_float()) return value.get<double>() != 0;
    if (value.is_number()) return integer(value) != 0;
    if (!value.is_string()) return false;
    // As texts are read as booleans: a leading "Y", "T" or non-zero digit after spaces, a sign
    // and leading zeros.
    const auto& s = value.get_ref<const std::string&>();
    std::size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    while (i < s.size() && s[i] == '0') ++i;
    // "0", "-00" and blank texts end here as false; "007" goes on to its 7 and is true.
    if (i >= s.size()) return false;
    const char c = s[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

std::int64_t integer(const json& value) {
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        return number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? std::numeric_limits<std::int64_t>::max()
                   : static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) return truncated(value.get<double>());
    if (value.is_string()) return leadingInteger(value.get_ref<const std::string&>());
    return 0;
}

std::int32_t integer32(const json& value) {
    // Reads the full 64-bit value first so the clamp sees its real size: 3000000000 gives
    // 2147483647.
    const std::int64_t number = integer(value);
    if (number > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (number < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(number);
}

float floating(const json& value) {
    if (value.is_boolean()) return value.get<bool>() ? 1.0f : 0.0f;
    if (value.is_number()) return static_cast<float>(value.get<double>());
    // Takes the number a text starts with, so "4.5 points" gives 4.5, and a text without one gives
    // 0.
    if (value.is_string()) return std::strtof(value.get_ref<const std::string&>().c_str(), nullptr);
    return 0;
}

foundation::OptionalDate date(const json& value) {
    if (!value.is_string()) return std::nullopt;
    std::string text = value.get<std::string>();
    // Rewrites "2014-05-12T18:23:45Z" as "2014-05-12T18:23:45 GMT", so that the zone is spelled
    // out for the pattern's zzzz. Texts with another ending pass unchanged.
    if (!text.empty() && text.back() == 'Z') {
        std::string replaced;
        for (char c : text) {
            if (c == 'Z') replaced += " GMT";
            else replaced += c;
        }
        text = std::move(replaced);
    }
    // The formatter keeps its ICU reader per thread, so a list of records makes it once.
    static const foundation::DateFormatter reader = [] {
        // Set up once, on the first text to be read. The fixed locale and zone keep the device's
        // settings from changing how the service's dates are read.
        foundation::DateFormatter formatter("yyyy-MM-dd'T'HH:mm:sszzzz");
        formatter.setLocaleIdentifier("en_US_POSIX");
        formatter.setTimeZoneName("UTC");
        return formatter;
    }();
    return reader.dateFromString(text);
}

std::optional<json> links(const json& value) {
    if (!value.is_string()) return std::nullopt;
    // With exceptions turned off, a broken text parses to a discarded value, which is not an
    // object and so gives nullopt.
    json parsed = json::parse(value.get_ref<const std::string&>(), nullptr, false);
    if (!parsed.is_object()) return std::nullopt;
    return parsed;
}

std::optional<json> dictionary(const json& value) {
    if (!value.is_object()) return std::nullopt;
    return value;
}

std::optional<MNUserInfo> author(const json& value) {
    // Null gives a record that is present but blank, while a text, number or array gives no
    // record, so a caller can tell the two apart.
    if (value.is_null()) return MNUserInfo();
    if (!value.is_object()) return std::nullopt;
    return MNUserInfo::initWithDictionary(value);
}

MediaAddresses media(const json& value) {
    MediaAddresses addresses;
    addresses.large = text(mnjson::member(value, "large_url"));
    addresses.medium = text(mnjson::member(value, "medium_url"));
    addresses.small = text(mnjson::member(value, "small_url"));
    return addresses;
}

std::string described(const std::optional<std::string>& value) { return value ? *value : "(null)"; }
std::string described(const std::optional<json>& value) { return value ? value->dump() : "(null)"; }
std::string described(const foundation::OptionalDate& value) {
    return value ? ISO8601StringFromDate(value) : "(null)";
}

} // namespace mncommunity
