// The other_data column of a daily note in both directions, and the JSON value readers that the
// entry records share.

#include "model/NoteOtherData.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "model/MNNote2.h"
#include "model/OtherDataScan.h"
#include "model/TextValues.h"
#include "platform/foundation/JsonText.h"

namespace {

std::int64_t saturatedLong(double v) {
    if (std::isnan(v)) return 0;
    // 2^63 is exactly representable; anything at or above it saturates.
    if (v >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    if (v < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}

int clampToInt(std::int64_t v) {
    if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

} // namespace

std::int64_t JSONLongValue(const nlohmann::json& value) {
    switch (value.type()) {
    case nlohmann::json::value_t::number_integer: return value.get<std::int64_t>();
    case nlohmann::json::value_t::number_unsigned: {
        std::uint64_t u = value.get<std::uint64_t>();
        return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? std::numeric_limits<std::int64_t>::max()
                   : static_cast<std::int64_t>(u);
    }
    case nlohmann::json::value_t::number_float: return saturatedLong(value.get<double>());
    case nlohmann::json::value_t::boolean: return value.get<bool>() ? 1 : 0;
    case nlohmann::json::value_t::string: return TextLongValue(value.get_ref<const std::string&>());
    default: return 0;
    }
}

int JSONIntegerValue(const nlohmann::json& value) { return clampToInt(JSONLongValue(value)); }

std::uint64_t JSONUnsignedValue(const nlohmann::json& value) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    // A negative stored value wraps as an unsigned field would take it.
    return static_cast<std::uint64_t>(JSONLongValue(value));
}

double JSONDoubleValue(const nlohmann::json& value) {
    switch (value.type()) {
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float: return value.get<double>();
    case nlohmann::json::value_t::boolean: return value.get<bool>() ? 1 : 0;
    case nlohmann::json::value_t::string: return TextDoubleValue(value.get_ref<const std::string&>());
    default: return 0;
    }
}

float JSONFloatValue(const nlohmann::json& value) { return static_cast<float>(JSONDoubleValue(value)); }

std::optional<std::string> JSONTextValue(const nlohmann::json& value) {
    if (value.is_string()) return value.get<std::string>();
    // A number holds no text, but the one repair keeps every dump from throwing.
    if (value.is_number_integer()) return foundation::jsonForReaders(value);
    return std::nullopt;
}

nlohmann::json JSONNumberFromFloat(float value) {
    if (!std::isfinite(value)) return 0.0;
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc()) return static_cast<double>(value);
    double shortest = 0;
    std::from_chars(buffer, end, shortest);
    return shortest;
}

// ---- MNNote2: other_data ------------------------------------------------------------------

std::optional<nlohmann::json> MNNote2::dictionaryFromOtherDataColumnText(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    // A database file from elsewhere may hold texts that are not UTF-8: read as their bytes.
    nlohmann::json parsed = foundation::parseKeepingBytes(*text);
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    return parsed;
}

std::string MNNote2::otherDataToJSONText() const {
    // A text that could not be read is written back untouched until one of its fields is set.
    if (unreadOtherData_) return *unreadOtherData_;
    namespace k = other_data_keys;
    nlohmann::json data = nlohmann::json::object();
    data[k::TtcOpk] = ttcOpk_;
    data[k::TtcFm] = ttcFm_;
    data[k::TtcFerning] = ttcFern_;
    data[k::TtcOvw] = ttcOvw_;
    data[k::TtcArtiInsem] = ttcArtiInsem_;
    data[k::TtcIntraInsem] = ttcIntraInsem_;
    data[k::TtcVitro] = ttcVitro_;
    data[k::PregnancyTest] = pregnancyTest_;
    data[k::TempHHMMSS] = temphhmmss_;
    data[k::TempDisregarded] = tempDisregarded_;
    data[k::IntimateProtected] = intimateProtected_;
    data[k::IntimateOrgasm] = intimateOrgasm_;
    data[k::IntimatePosition] = intimatePosition_;
    if (pregnancyInfoNote_) data[k::PregnancyInfo] = pregnancyInfoNote_->asDictionary();

    // Entries without a stored form (an exercise or sleep of an unknown source) are left out.
    auto putList = [&data](const char* key, const auto& list) {
        if (list.empty()) return;
        nlohmann::json items = nlohmann::json::array();
        for (const auto& entry : list) {
            std::optional<nlohmann::json> item = entry.asDictionary();
            if (item) items.push_back(std::move(*item));
        }
        if (!items.empty()) data[key] = std::move(items);
    };
    putList(k::ExerciseInfos, exercises_);
    putList(k::NutritionInfos, nutritions_);
    putList(k::SleepInfos, sleeps_);
    putList(k::StepInfos, steps_);
    if (!waters_.empty()) {
        nlohmann::json items = nlohmann::json::array();
        for (const MNWaterNote& water : waters_) items.push_back(water.asDictionary());
        data[k::WaterInfos] = std::move(items);
    }
    return foundation::jsonKeepingBytes(data);
}

void MNNote2::setStepsFromOtherDataDict(const nlohmann::json& dict) {
    if (!dict.is_object()) return;
    auto found = dict.find(other_data_keys::StepInfos);
    if (found == dict.end()) return;
    std::vector<MNStepNote> steps;
    if (found->is_array()) {
        for (const nlohmann::json& item : *found) {
            if (item.is_object()) steps.push_back(MNStepNote::initWithDictionary(item));
        }
    }
    setSteps(std::move(steps));
}

namespace {

// The values of other_data as the parser's tree holds them.
struct TreeValues {
    const nlohmann::json& data;

    nlohmann::json::const_iterator find(const char* key) const { return data.find(key); }
    int integer(const char* key) const {
        auto found = find(key);
        return found == data.end() ? 0 : JSONIntegerValue(*found);
    }
    const nlohmann::json* object(const char* key) const {
        auto found = find(key);
        return found != data.end() && found->is_object() ? &*found : nullptr;
    }
    // Each item of the list under `key` that is an object; nothing when the key holds no list.
    template <typename Each>
    void eachObject(const char* key, Each each) const {
        auto found = find(key);
        if (found == data.end() || !found->is_array()) return;
        for (const nlohmann::json& item : *found)
            if (item.is_object()) each(item);
    }
};

// The same values as the one-pass scan read them: the scan takes no nested object, and every
// item of its lists is an object, handed on as the tree would hold it.
struct ScanValues {
    const OtherDataScan& scan;

    int integer(const char* key) const { return JSONIntegerValue(scan.value(key)); }
    const nlohmann::json* object(const char*) const { return nullptr; }
    template <typename Each>
    void eachObject(const char* key, Each each) const {
        const OtherDataScan::Member* list = scan.find(key);
        if (!list || !list->isList) return;
        for (std::uint32_t i = list->firstItem; i < list->firstItem + list->itemCount; ++i) {
            nlohmann::json item = nlohmann::json::object();
            for (auto* member = scan.itemMembersBegin(i); member != scan.itemMembersEnd(i); ++member)
                item[std::string(member->key)] = member->scalar.json();
            each(item);
        }
    }
};

} // namespace

void MNNote2::readOtherDataColumnText(std::optional<std::string_view> text) {
    namespace k = other_data_keys;
    unreadOtherData_.reset();
    auto readValues = [this](const auto& values) {
        ttcOpk_ = values.integer(k::TtcOpk);
        ttcFm_ = values.integer(k::TtcFm);
        ttcFern_ = values.integer(k::TtcFerning);
        ttcOvw_ = values.integer(k::TtcOvw);
        ttcArtiInsem_ = values.integer(k::TtcArtiInsem);
        ttcIntraInsem_ = values.integer(k::TtcIntraInsem);
        ttcVitro_ = values.integer(k::TtcVitro);
        pregnancyTest_ = values.integer(k::PregnancyTest);
        temphhmmss_ = values.integer(k::TempHHMMSS);
        tempDisregarded_ = values.integer(k::TempDisregarded);
        intimateProtected_ = values.integer(k::IntimateProtected);
        intimateOrgasm_ = values.integer(k::IntimateOrgasm);
        intimatePosition_ = values.integer(k::IntimatePosition);

        pregnancyInfoNote_.reset();
        if (const nlohmann::json* info = values.object(k::PregnancyInfo))
            pregnancyInfoNote_ = MNPregnancyInfoNote::initWithDictionary(*info);

        auto readList = [&values](const char* key, auto& list) {
            using Entry = typename std::decay_t<decltype(list)>::value_type;
            list.clear();
            values.eachObject(key,
                              [&list](const nlohmann::json& item) { list.push_back(Entry::initWithDictionary(item)); });
        };
        readList(k::ExerciseInfos, exercises_);
        readList(k::NutritionInfos, nutritions_);
        readList(k::SleepInfos, sleeps_);
        readList(k::StepInfos, steps_);
        readList(k::WaterInfos, waters_);
    };

    // Every note read goes through here, years of them at a time: the plain shape the
    // application writes is read in one pass, without a tree. Anything else, the tree reads (and
    // repairs); both read the same values. The scan's buffers serve the thread's next note.
    thread_local OtherDataScan scan;
    if (scan.read(text.value_or(std::string_view()))) {
        readValues(ScanValues{scan});
        return;
    }
    std::optional<nlohmann::json> parsed =
        dictionaryFromOtherDataColumnText(text ? std::optional<std::string>(std::string(*text)) : std::nullopt);
    if (!parsed) {
        // Keep what cannot be read rather than lose it at the next save. A blank text holds
        // nothing and is written fresh.
        if (text && text->find_first_not_of(" \t\r\n") != std::string_view::npos) unreadOtherData_ = std::string(*text);
        parsed = nlohmann::json::object();
    }
    readValues(TreeValues{*parsed});
}
