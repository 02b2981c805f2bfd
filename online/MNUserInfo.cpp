/*
 * Turns loosely typed JSON of the account service into a user record and derives display values
 * from it. initWithDictionary hands each key to setValueForKey, which looks it up in one table of
 * setters shared by all records. A setter tests the type of the value and leaves the field as it
 * was when the value does not fit. The helpers in mnjson make the number tests and give an empty
 * result instead of throwing. The other methods read the filled fields.
 */
#include "online/MNUserInfo.h"

#include <cmath>
#include <functional>
#include <limits>
#include <unordered_map>

#include "model/DateFunctions.h"

using nlohmann::json;

namespace mnjson {

std::optional<std::int64_t> integer(const json& value) {
    if (value.is_number_integer()) {
        // is_number_integer() is true for unsigned values too. One above 9223372036854775807 would
        // come out negative from the conversion below, so it counts as none.
        if (value.is_number_unsigned() &&
            value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // A floating-point number counts only without a fraction: 3.0 gives 3, 3.5 gives none. The
        // bound lies just below 2 to the power of 53, up to which a double holds whole numbers
        // exactly, and it also keeps the cast within range.
        if (std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 9e15)
            return static_cast<std::int64_t>(number);
    }
    return std::nullopt;
}

std::optional<std::int64_t> wholeNumber(const json& value) {
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        // Eighteen digits always fit into 64 bits, so stoll can neither overflow nor throw. Signs,
        // spaces and points are refused, while leading zeros pass: "007" gives 7.
        if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        return std::stoll(text);
    }
    const auto number = integer(value);
    if (!number || *number < 0) return std::nullopt;
    return number;
}

// Since null is no object, lookups can be chained without a test between them: a missing step
// makes every later one null. A member that is found is returned by reference into `object`, so it
// must not outlive it.
const json& member(const json& object, const std::string& key) {
    // One null for all calls, so that the reference to it stays valid after the return.
    static const json none;
    if (!object.is_object()) return none;
    const auto it = object.find(key);
    return it == object.end() ? none : *it;
}

// Empty parts are kept and spaces are not trimmed: "0,,2" gives "0", "" and "2", and an empty text
// gives one empty part. After a comma at the very end, start equals the size, for which substr
// still gives an empty text.
std::vector<std::string> splitCommas(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const auto comma = text.find(',', start);
        parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return parts;
}

} // namespace mnjson

namespace {

using Setter = std::function<void(MNUserInfo&, const json&)>;

// A number is not turned into text; the field then keeps its value.
Setter text(std::string MNUserInfo::*field) {
    return [field](MNUserInfo& user, const json& value) {
        if (value.is_string()) user.*field = value.get<std::string>();
    };
}

// A number outside the 32-bit range is dropped rather than cut down: 3000000000 leaves the field
// as it was.
Setter int32(std::int32_t MNUserInfo::*field) {
    return [field](MNUserInfo& user, const json& value) {
        const auto number = mnjson::integer(value);
        if (number && *number >= std::numeric_limits<std::int32_t>::min() &&
            *number <= std::numeric_limits<std::int32_t>::max())
            user.*field = static_cast<std::int32_t>(*number);
    };
}

// Takes true and false, or a whole number of which only 0 means false. A text such as "1" is
// ignored.
Setter flag(bool MNUserInfo::*field) {
    return [field](MNUserInfo& user, const json& value) {
        if (value.is_boolean()) user.*field = value.get<bool>();
        else if (const auto number = mnjson::integer(value)) user.*field = *number != 0;
    };
}

// Eight digits YYYYMMDD of a day that exists; anything else is no date.
foundation::OptionalDate birthDateFrom(const json& value) {
    std::optional<std::int64_t> key;
    if (value.is_string()) {
        const auto& digits = value.get_ref<const std::string&>();
        // The length is tested here because wholeNumber alone would take any text of up to 18
        // digits.
        if (digits.size() == 8) key = mnjson::wholeNumber(value);
    } else if (const auto number = mnjson::integer(value); number && *number >= 10000000 && *number <= 99999999) {
        key = number;
    }
    if (!key) return std::nullopt;
    // 20240229 divided by 10000 gives the year 2024; divided by 100 it gives 202402, whose last
    // two digits are the month 2; its own last two are the day 29.
    const int year = static_cast<int>(*key / 10000), month = static_cast<int>(*key / 100 % 100),
              day = static_cast<int>(*key % 100);
    // The month is tested before DaysInMonth is called, so that it only gets 1 to 12. The test of
    // the year matters for texts: "00010101" has eight digits, but its year is 1.
    if (year < 1000 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(month, year)) return std::nullopt;
    return DateFromDayKey(*key);
}

// Server key and field name, both mapping to one setter.
const std::unordered_map<std::string, Setter>& setters() {
    // Built at the first use and shared afterwards. The setters hold no record, only which field
    // to fill, so one table serves all.
    static const std::unordered_map<std::string, Setter> table = [] {
        std::unordered_map<std::string, Setter> t;
        // The first assignment copies the setter because the second one moves it away. Where both
        // names are the same, as for "email", the second simply replaces the first.
        auto both = [&t](const char* property, const char* key, Setter setter) {
            t[property] = setter;
            if (key) t[key] = std::move(setter);
        };
        // Stored as the text of the number, so 42, "42" and "0042" all give "42". A value that is
        // not a whole number leaves the id unchanged.
        both("uniqueID", "id", [](MNUserInfo& user, const json& value) {
            if (const auto id = mnjson::wholeNumber(value)) user.uniqueID = std::to_string(*id);
        });
        both("email", "email", text(&MNUserInfo::email));
        // Needs a setter of its own because hasFirstName has to change together with the text,
        // also when that text is empty.
        both("firstName", "first_name", [](MNUserInfo& user, const json& value) {
            if (!value.is_string()) return;
            user.firstName = value.get<std::string>();
            user.hasFirstName = true;
        });
        both("lastName", "last_name", text(&MNUserInfo::lastName));
        both("gender", "gender", int32(&MNUserInfo::gender));
        both("city", "city", text(&MNUserInfo::city));
        both("country", "country", text(&MNUserInfo::country));
        both("state", "state", text(&MNUserInfo::state));
        both("biography", "biography", text(&MNUserInfo::biography));
        both("birthDate", "birth_date", [](MNUserInfo& user, const json& value) {
            if (auto date = birthDateFrom(value)) user.birthDate = date;
        });
        both("age", "age", int32(&MNUserInfo::age));
        both("birthMonth", "birth_month", int32(&MNUserInfo::birthMonth));
        both("birthDay", "birth_day", int32(&MNUserInfo::birthDay));
        both("showAge", "show_age", flag(&MNUserInfo::showAge));
        // An empty text is passed over, because splitting it would give a filter with one nameless
        // band.
        both("ageFilter", "age_filter", [](MNUserInfo& user, const json& value) {
            if (value.is_string() && !value.get_ref<const std::string&>().empty())
                user.ageFilter = mnjson::splitCommas(value.get<std::string>());
        });
        both("photoURLString", "profile_thumbnail_url", text(&MNUserInfo::photoURLString));
        both("photo196URLString", "profile_196_image_url", text(&MNUserInfo::photo196URLString));
        both("photo640URLString", "profile_640_image_url", text(&MNUserInfo::photo640URLString));
        both("followingCount", "followings_count", int32(&MNUserInfo::followingCount));
        both("followersCount", "followers_count", int32(&MNUserInfo::followersCount));
        both("postsCount", "public_posts_count", int32(&MNUserInfo::postsCount));
        both("repliesCount", "conversations_count", int32(&MNUserInfo::repliesCount));
        both("twitter", "twitter_username", text(&MNUserInfo::twitter));
        both("pinterest", "pinterest_username", text(&MNUserInfo::pinterest));
        both("instagram", "instagram_username", text(&MNUserInfo::instagram));
        both("tumblr", "tumblr_username", text(&MNUserInfo::tumblr));
        both("blog", "blog_url", text(&MNUserInfo::blog));
        // Has no separate server key, so only the field's own name reaches it.
        both("isModerator", nullptr, flag(&MNUserInfo::isModerator));
        both("qualityScore", "quality_score", int32(&MNUserInfo::qualityScore));
        both("language", "language", text(&MNUserInfo::language));
        // A negative number would become a huge one in the unsigned field, so it is dropped.
        both("companionStatus", "companion_status", [](MNUserInfo& user, const json& value) {
            if (const auto number = mnjson::integer(value); number && *number >= 0)
                user.companionStatus = static_cast<std::uint64_t>(*number);
        });
        both("sharedDataTypes", "shared_data_types", [](MNUserInfo& user, const json& value) {
            if (value.is_string()) user.setSharedDataTypesString(value.get<std::string>());
        });
        both("requirePasswordChange", "require_password_change", flag(&MNUserInfo::requirePasswordChange));
        // Stored as it came; the entries are tested only when remoteDeviceIDWithToken reads them.
        both("remoteDevices", "remote_devices", [](MNUserInfo& user, const json& value) {
            if (value.is_array()) user.remoteDevices = value;
        });
        both("companionPhotoURLString", "companion_profile_thumbnail_url", text(&MNUserInfo::companionPhotoURLString));
        both("companionPhoto196URLString", "companion_profile_196_image_url",
             text(&MNUserInfo::companionPhoto196URLString));
        both("companionPhoto640URLString", "companion_profile_640_image_url",
             text(&MNUserInfo::companionPhoto640URLString));
        both("companionName", "companion_name", text(&MNUserInfo::companionName));
        both("backupsCount", "backups_count", int32(&MNUserInfo::backupsCount));
        both("companionDisabled", "companion_disabled", flag(&MNUserInfo::companionDisabled));
        return t;
    }();
    return table;
}

bool nonEmpty(const std::string& text) { return !text.empty(); }

} // namespace

// If an object has both names of a field, the one visited later wins, provided its value fits. The
// library's default object type sorts its keys, so "first_name" comes after "firstName".
MNUserInfo MNUserInfo::initWithDictionary(const json& dictionary) {
    MNUserInfo user;
    if (!dictionary.is_object()) return user;
    for (const auto& [key, value] : dictionary.items()) user.setValueForKey(key, value);
    return user;
}

void MNUserInfo::setValueForKey(const std::string& key, const json& value) {
    // Handled before the lookup, so no setter is ever given a null. A key that is absent
    // altogether does not get here and leaves showAge at false.
    if (value.is_null()) {
        // A hidden age is stated explicitly; no value means it shows.
        if (key == "show_age" || key == "showAge") showAge = true;
        return;
    }
    const auto& table = setters();
    const auto it = table.find(key);
    if (it != table.end()) it->second(*this, value);
}

// Replaces the whole list; an empty text gives a list with one empty entry.
void MNUserInfo::setSharedDataTypesString(const std::string& text) { sharedDataTypes = mnjson::splitCommas(text); }

std::string MNUserInfo::displayName() const {
    if (firstName.empty() && lastName.empty()) return {};
    // The space is kept when one part is empty: "Ann" without a last name gives "Ann ".
    return firstName + " " + lastName;
}

std::string MNUserInfo::companionDisplayName() const { return companionName.empty() ? email : companionName; }

// Repeated types fall together into one key. Only true is ever stored, so a type that is not
// enabled is absent rather than false.
std::map<std::string, bool> MNUserInfo::enabledSharedDataTypes() const {
    std::map<std::string, bool> types;
    for (const auto& type : sharedDataTypes) types[type] = true;
    return types;
}

std::optional<std::string> MNUserInfo::remoteDeviceIDWithToken(const std::string& token,
                                                               const std::string& appId) const {
    // The setter stores arrays only, but the field is public and may have been given something
    // else.
    if (!remoteDevices.is_array()) return std::nullopt;
    for (const auto& entry : remoteDevices) {
        // An entry without this member makes all the lookups below null, fails the comparison and
        // is skipped.
        const json& device = mnjson::member(entry, "remote_device");
        const json& system = mnjson::member(device, "operating_system");
        const json& app = mnjson::member(device, "app_id");
        const json& deviceToken = mnjson::member(device, "token");
        // The is_string() tests must come before get_ref, which throws for a value of another
        // type.
        if (system != "ios" || !app.is_string() || app.get_ref<const std::string&>() != appId ||
            !deviceToken.is_string() || deviceToken.get_ref<const std::string&>() != token)
            continue;
        // The first matching entry decides: if its id is not a whole number, the answer is none
        // and later entries are not tried.
        const auto id = mnjson::wholeNumber(mnjson::member(device, "id"));
        return id ? std::optional<std::string>(std::to_string(*id)) : std::nullopt;
    }
    return std::nullopt;
}

std::string MNUserInfo::description() const {
    return "MNUserInfo {First Name: " + firstName + ", Last Name: " + lastName + ", Twitter: " + twitter + "}";
}

// Counted from the entries themselves, so the two always agree.
std::size_t MNUserInfo::socialNetworksCount() const { return socialNetworkEntries().size(); }

std::vector<std::string> MNUserInfo::socialNetworkTitles() const {
    std::vector<std::string> titles;
    // Uses the same order and the same test as socialNetworkEntries, so titles and entries match
    // by position: with only twitter and blog filled, the titles are "Twitter" and "Blog url" and
    // the entries their two values. A network added here has to be added there at the same place.
    const std::pair<const char*, const std::string*> networks[] = {
        {"Twitter", &twitter}, {"Pinterest", &pinterest}, {"Instagram", &instagram}, {"Tumblr", &tumblr}, {"Blog url", &blog}};
    for (const auto& [title, value] : networks)
        if (nonEmpty(*value)) titles.emplace_back(title);
    return titles;
}

std::vector<std::string> MNUserInfo::socialNetworkEntries() const {
    std::vector<std::string> entries;
    for (const auto* value : {&twitter, &pinterest, &instagram, &tumblr, &blog})
        if (nonEmpty(*value)) entries.push_back(*value);
    return entries;
}

std::string MNUserInfo::ageFilterString() const {
    // Four entries count as the full set without a look at what they are; no filter at all reads
    // the same.
    if (!ageFilter || ageFilter->size() == 4) return "All";
    static const std::map<std::string, std::string> bands = {{"0", "13-17"}, {"1", "18-24"}, {"2", "25-34"}, {"3", "35+"}};
    std::string joined;
    for (const auto& entry : *ageFilter) {
        const auto band = bands.find(entry);
        // An unknown entry is left out, and the separator goes in only when something stands
        // before it: "0", "9" and "2" give "13-17, 25-34". With no known entry the result is
        // empty.
        if (band == bands.end()) continue;
        if (!joined.empty()) joined += ", ";
        joined += band->second;
    }
    return joined;
}
