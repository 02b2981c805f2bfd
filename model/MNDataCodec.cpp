// Writing the backup document. The decoder is in MNDataCodecDecode.cpp.

#include "model/MNDataCodec.h"

#include <algorithm>
#include <cctype>
#include <future>
#include <string_view>

#include "fertility/MNTtcService.h"
#include "health/MNExerciseNote.h"
#include "health/MNNutritionNote.h"
#include "health/MNSleepNote.h"
#include "health/MNStepNote.h"
#include "model/MNNote2.h"
#include "model/MNPill.h"
#include "model/MNWaterNote.h"
#include "model/Mood.h"
#include "model/NoteOtherData.h"
#include "model/Period.h"
#include "model/SettingKeys.h"
#include "model/Symptom.h"
#include "model/TextValues.h"
#include "model/XmlWriter.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "shell/RegisteredDefaults.h"

namespace {

using Fields = MNDataCodec::Fields;
using IDNameMap = MNDataCodec::IDNameMap;

// How far back a partner copy's notes reach.
constexpr int kPartnerWindowDays = 124;
constexpr const char* kNull = MNDataCodec::MissingText;

// ---- Pieces ------------------------------------------------------------------------------------

void appendSectionStart(std::string& out, std::string_view name) {
    out += "\t<";
    out += name;
    out += ">\n";
}

void appendSectionEnd(std::string& out, std::string_view name) {
    out += "\t</";
    out += name;
    out += ">\n";
}

void appendField(std::string& out, std::string_view indent, std::string_view name, std::string_view value) {
    out += indent;
    out += '<';
    out += name;
    out += '>';
    out += value;
    out += "</";
    out += name;
    out += ">\n";
}

void appendEntry(std::string& out, std::string_view name, const Fields& fields) {
    out += "\t\t<";
    out += name;
    out += ">\n";
    for (const auto& [field, value] : fields) appendField(out, "\t\t\t", field, value);
    out += "\t\t</";
    out += name;
    out += ">\n";
}

void appendSubEntry(std::string& out, std::string_view name, const Fields& fields) {
    out += "\t\t\t\t<";
    out += name;
    out += ">\n";
    for (const auto& [field, value] : fields) appendField(out, "\t\t\t\t\t", field, value);
    out += "\t\t\t\t</";
    out += name;
    out += ">\n";
}

std::string cdataOrNull(const std::optional<std::string>& text) { return XmlCDataText(text ? *text : kNull); }
std::string textOrNull(const std::optional<std::string>& text) { return text ? XmlEscapedText(*text) : kNull; }
std::string integer(std::int64_t value) { return XmlIntegerText(value); }
std::string int32(std::int64_t value) { return XmlIntegerText(static_cast<std::int32_t>(value)); }
std::string decimal(double value) { return XmlDecimalText(value); }
std::string flag(bool value) { return value ? "1" : "0"; }

std::optional<std::string> nameFor(const IDNameMap& names, const std::string& id) {
    auto it = names.find(id);
    if (it == names.end()) return std::nullopt;
    return it->second;
}

// Pieces of a list column: "a,b" split at every separator, so "" is one empty piece.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        std::size_t at = text.find(separator, start);
        pieces.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) break;
        start = at + 1;
    }
    return pieces;
}

// ---- Per-table entries ---------------------------------------------------------------------------

void appendDBInfoEntries(std::string& out, ResultSet& rs) {
    const auto& ovulationMap = OvulationMap();
    while (rs.next()) {
        auto key = rs.optionalStringForColumn("key");
        auto value = rs.optionalStringForColumn("value");
        if (!key || !value) continue;
        std::string written;
        if (EqualsIgnoringCase(*key, PeriodDaysKey) || EqualsIgnoringCase(*key, DefaultCycleKey)) {
            // Stored as days minus one; the document carries days.
            written = int32(static_cast<std::int64_t>(TextIntegerValue(*value)) + 1);
        } else if (EqualsIgnoringCase(*key, DefaultOvulationKey)) {
            std::int64_t index = TextIntegerValue(*value);
            if (index < 0 || static_cast<std::size_t>(index) >= ovulationMap.size()) index = 1;
            written = int32(TextIntegerValue(ovulationMap[static_cast<std::size_t>(index)]));
        } else {
            written = XmlEscapedText(*value);
        }
        appendEntry(out, "db_info", {{"key", XmlEscapedText(*key)}, {"value", std::move(written)}});
    }
}

void appendPeriodEntries(std::string& out, ResultSet& rs) {
    const int yyyymmddColumn = rs.columnIndex("yyyymmdd"), typeColumn = rs.columnIndex("type");
    while (rs.next()) {
        appendEntry(out, "period",
                    {{"yyyymmdd", int32(rs.longForColumnIndex(yyyymmddColumn))},
                     {"type", int32(rs.longForColumnIndex(typeColumn))}});
    }
}

void appendSymptomEntries(std::string& out, ResultSet& rs) {
    while (rs.next()) {
        appendEntry(out, "symptom",
                    {{"name", cdataOrNull(rs.optionalStringForColumn("name"))},
                     {"value_map", textOrNull(rs.optionalStringForColumn("value_map"))},
                     {"image_name", textOrNull(rs.optionalStringForColumn("image_name"))},
                     {"hidden", flag(rs.boolForColumn("hidden"))},
                     {"custom", flag(rs.boolForColumn("custom"))}});
    }
}

void appendMoodEntries(std::string& out, ResultSet& rs) {
    while (rs.next()) {
        appendEntry(out, "mood",
                    {{"name", cdataOrNull(rs.optionalStringForColumn("name"))},
                     {"image_name", textOrNull(rs.optionalStringForColumn("image_name"))},
                     {"hidden", flag(rs.boolForColumn("hidden"))},
                     {"custom", flag(rs.boolForColumn("custom"))}});
    }
}

void appendPillEntries(std::string& out, ResultSet& rs) {
    while (rs.next()) {
        appendEntry(out, "pill",
                    {{"name", cdataOrNull(rs.optionalStringForColumn("name"))},
                     {"image_name", cdataOrNull(rs.optionalStringForColumn("image_name"))},
                     {"hidden", flag(rs.boolForColumn("hidden"))}});
    }
}

void appendFitbitExerciseEntries(std::string& out, ResultSet& rs) {
    while (rs.next()) {
        appendEntry(out, "fitbit_exercise",
                    {{"name", cdataOrNull(rs.optionalStringForColumn("name"))},
                     {"act_id", textOrNull(rs.optionalStringForColumn("act_id"))}});
    }
}

void appendOvulationEntries(std::string& out, ResultSet& rs) {
    static const char* const kIntegerColumns[] = {"cycle",          "ov_master", "ov_manual", "ov_temp",
                                                  "ov_temp_type",   "ov_temp_manual", "ov_opk", "ov_fm",
                                                  "ov_ferning",     "ov_watch"};
    while (rs.next()) {
        Fields fields;
        for (const char* column : kIntegerColumns) fields.emplace_back(column, int32(rs.longForColumn(column)));
        fields.emplace_back("ov_temp_coverline", decimal(rs.doubleForColumn("ov_temp_coverline")));
        fields.emplace_back("ov_temp_manual_coverline", decimal(rs.doubleForColumn("ov_temp_manual_coverline")));
        appendEntry(out, "ovulation", fields);
    }
}

// ---- Notes ----------------------------------------------------------------------------------------

struct NoteFlags {
    bool excludeFertility, excludeSymptomsAndMoods, excludePills, excludeIntimacy, excludeAdvancedIntimacy,
        excludeWeight, excludeTextNotes, excludeLifestyle;
};

// The value of a compound field: a line feed, then its items.
std::string compoundValue() { return std::string("\n"); }

std::string pregnancyInfoValue(const nlohmann::json& info, bool excludeTextNotes) {
    auto value = [&](const char* key) -> const nlohmann::json& {
        static const nlohmann::json none;
        auto it = info.find(key);
        return it == info.end() ? none : *it;
    };
    Fields fields;
    fields.emplace_back("delivery_status", int32(JSONIntegerValue(value("delivery_status"))));
    if (!excludeTextNotes) {
        fields.emplace_back("baby_name", cdataOrNull(JSONTextValue(value("baby_name"))));
        fields.emplace_back("baby_gender", int32(JSONIntegerValue(value("baby_gender"))));
        fields.emplace_back("baby_weight", decimal(JSONDoubleValue(value("baby_weight"))));
        fields.emplace_back("baby_height", decimal(JSONDoubleValue(value("baby_height"))));
        fields.emplace_back("baby_note", cdataOrNull(JSONTextValue(value("baby_note"))));
    }
    return MNDataCodec::subsectionWithAttributes(fields);
}

std::string symptomsValue(std::string_view column, const IDNameMap& names) {
    std::string value = compoundValue();
    for (std::string_view piece : split(column, ',')) {
        auto parts = split(piece, ':');
        if (parts.size() != 2) continue;
        appendSubEntry(value, "symptom",
                       {{"name", cdataOrNull(nameFor(names, std::string(parts[0])))},
                        {"value", integer(TextLongValue(std::string(parts[1])))}});
    }
    return value;
}

std::string itemsValue(std::string_view column, const IDNameMap& names, std::string_view item) {
    std::string value = compoundValue();
    for (std::string_view id : split(column, ',')) {
        appendField(value, "\t\t\t", item, cdataOrNull(nameFor(names, std::string(id))));
    }
    return value;
}

std::string exercisesValue(const nlohmann::json& list) {
    std::string value = compoundValue();
    for (const auto& item : list) {
        MNExerciseNote note = MNExerciseNote::initWithDictionary(item);
        Fields fields{{"minutes", decimal(note.minutes())},
                      {"calories", decimal(note.calories())},
                      {"type", int32(static_cast<std::int64_t>(note.type()))}};
        switch (note.type()) {
        case MNLifestyleSourceStandard:
            fields.emplace_back("std_id", integer(note.stdID()));
            fields.emplace_back("compute_mode", int32(static_cast<std::int64_t>(note.computationMode())));
            break;
        case MNLifestyleSourceHealthKit:
            fields.emplace_back("hk_type", integer(static_cast<std::int64_t>(note.hkType())));
            break;
        case MNLifestyleSourceFitbit:
            if (note.fbLogID()) fields.emplace_back("fb_log_id", XmlEscapedText(*note.fbLogID()));
            if (note.fbActID()) fields.emplace_back("fb_act_id", XmlEscapedText(*note.fbActID()));
            break;
        default: continue; // no stored form for any other source
        }
        appendSubEntry(value, "exercise_info", fields);
    }
    return value;
}

std::string nutritionsValue(const nlohmann::json& list) {
    std::string value = compoundValue();
    for (const auto& item : list) {
        MNNutritionNote note = MNNutritionNote::initWithDictionary(item);
        appendSubEntry(value, "nutrition_info",
                       {{"calories", decimal(note.calories())}, {"type", int32(static_cast<std::int64_t>(note.type()))}});
    }
    return value;
}

std::string sleepsValue(const nlohmann::json& list) {
    std::string value = compoundValue();
    for (const auto& item : list) {
        MNSleepNote note = MNSleepNote::initWithDictionary(item);
        Fields fields{{"start_yyyymmdd", integer(note.startYYYYMMDD())},
                      {"start_hhmmss", integer(note.startHHMMSS())},
                      {"end_yyyymmdd", integer(note.endYYYYMMDD())},
                      {"end_hhmmss", integer(note.endHHMMSS())},
                      {"type", int32(static_cast<std::int64_t>(note.type()))}};
        if (note.type() == MNLifestyleSourceFitbit) {
            if (note.fbLogID()) fields.emplace_back("fb_log_id", XmlEscapedText(*note.fbLogID()));
            fields.emplace_back("fb_duration", integer(note.fbDuration()));
        }
        appendSubEntry(value, "sleep_info", fields);
    }
    return value;
}

std::string stepsValue(const nlohmann::json& list) {
    std::string value = compoundValue();
    for (const auto& item : list) {
        MNStepNote note = MNStepNote::initWithDictionary(item);
        appendSubEntry(value, "step_info",
                       {{"count", integer(note.count())},
                        {"distance", decimal(note.distance())},
                        {"type", int32(static_cast<std::int64_t>(note.type()))}});
    }
    return value;
}

std::string watersValue(const nlohmann::json& list) {
    std::string value = compoundValue();
    for (const auto& item : list) {
        appendSubEntry(value, "water_info", {{"amount", integer(MNWaterNote::initWithDictionary(item).amount())}});
    }
    return value;
}

void appendNoteEntries(std::string& out, ResultSet& rs, const IDNameMap& symptomNames, const IDNameMap& moodNames,
                       const IDNameMap& pillNames, const NoteFlags& f) {
    static const char* const kFertilityKeys[] = {"ttc_opk",       "ttc_fm",         "ttc_ferning",    "ttc_ovw",
                                                 "ttc_artiinsem", "ttc_intrainsem", "ttc_vitro",      "pregnancy_test",
                                                 "temp_hhmmss",   "temp_disregarded"};
    static const char* const kIntimacyKeys[] = {"intimate_protected", "intimate_orgasm", "intimate_position"};
    static const nlohmann::json kNone;

    // Columns by index, looked up once for the whole query.
    const int yyyymmddColumn = rs.columnIndex("yyyymmdd"), intimateColumn = rs.columnIndex("intimate"),
              weightColumn = rs.columnIndex("weight"), tempColumn = rs.columnIndex("temp"),
              pillColumn = rs.columnIndex("pill"), otherColumn = rs.columnIndex("other_data"),
              remarkColumn = rs.columnIndex("remark"), symptomsColumn = rs.columnIndex("symptoms"),
              moodsColumn = rs.columnIndex("moods"), pillsColumn = rs.columnIndex("pills");
    static const char* const kCervixColumns[] = {"cm", "co_position", "co_texture", "co_opening"};
    int cervixColumns[4];
    for (int i = 0; i < 4; ++i) cervixColumns[i] = rs.columnIndex(kCervixColumns[i]);
    auto optionalText = [&rs](int column) -> std::optional<std::string> {
        if (rs.columnIndexIsNull(column)) return std::nullopt;
        return rs.stringForColumnIndex(column);
    };

    Fields fields;
    while (rs.next()) {
        fields.clear();
        fields.emplace_back("yyyymmdd", int32(rs.longForColumnIndex(yyyymmddColumn)));
        if (!f.excludeIntimacy) fields.emplace_back("intimate", flag(rs.longForColumnIndex(intimateColumn) != 0));
        if (!f.excludeFertility) {
            for (int i = 0; i < 4; ++i) fields.emplace_back(kCervixColumns[i], int32(rs.longForColumnIndex(cervixColumns[i])));
        }
        // Weight and temperature are single-precision values of the note.
        if (!f.excludeWeight) fields.emplace_back("weight", decimal(static_cast<float>(rs.doubleForColumnIndex(weightColumn))));
        if (!f.excludeFertility) fields.emplace_back("temp", decimal(static_cast<float>(rs.doubleForColumnIndex(tempColumn))));
        if (!f.excludePills) fields.emplace_back("pill", flag(rs.longForColumnIndex(pillColumn) != 0));

        nlohmann::json other =
            MNNote2::dictionaryFromOtherDataColumnText(optionalText(otherColumn)).value_or(nlohmann::json::object());
        if (!other.is_object()) other = nlohmann::json::object();
        auto value = [&](const char* key) -> const nlohmann::json& {
            auto it = other.find(key);
            return it == other.end() ? kNone : *it;
        };
        if (!f.excludeFertility) {
            for (const char* key : kFertilityKeys) fields.emplace_back(key, int32(JSONIntegerValue(value(key))));
        }
        if (!f.excludeAdvancedIntimacy) {
            for (const char* key : kIntimacyKeys) fields.emplace_back(key, int32(JSONIntegerValue(value(key))));
        }

        if (!f.excludeTextNotes) {
            auto remark = optionalText(remarkColumn);
            if (remark && !remark->empty()) fields.emplace_back("remark", XmlCDataText(*remark));
        }
        if (const nlohmann::json& info = value(other_data_keys::PregnancyInfo); info.is_object()) {
            fields.emplace_back("pregnancy_info", pregnancyInfoValue(info, f.excludeTextNotes));
        }
        if (!f.excludeSymptomsAndMoods) {
            std::string symptoms = rs.stringForColumnIndex(symptomsColumn);
            if (!symptoms.empty()) fields.emplace_back("symptoms", symptomsValue(symptoms, symptomNames));
            std::string moods = rs.stringForColumnIndex(moodsColumn);
            if (!moods.empty()) fields.emplace_back("moods", itemsValue(moods, moodNames, "mood"));
        }
        if (!f.excludePills) {
            std::string pills = rs.stringForColumnIndex(pillsColumn);
            if (!pills.empty()) fields.emplace_back("pills", itemsValue(pills, pillNames, "pill"));
        }
        if (!f.excludeLifestyle) {
            auto list = [&](const char* key) -> const nlohmann::json* {
                const nlohmann::json& items = value(key);
                return items.is_array() && !items.empty() ? &items : nullptr;
            };
            if (auto* items = list(other_data_keys::ExerciseInfos)) fields.emplace_back("exercise_infos", exercisesValue(*items));
            if (auto* items = list(other_data_keys::NutritionInfos)) fields.emplace_back("nutrition_infos", nutritionsValue(*items));
            if (auto* items = list(other_data_keys::SleepInfos)) fields.emplace_back("sleep_infos", sleepsValue(*items));
            if (auto* items = list(other_data_keys::StepInfos)) fields.emplace_back("step_infos", stepsValue(*items));
            if (auto* items = list(other_data_keys::WaterInfos)) fields.emplace_back("water_infos", watersValue(*items));
        }
        appendEntry(out, "note", fields);
    }
}

template <typename Append>
std::string collect(ResultSet& rs, Append append) {
    std::string out;
    append(out, rs);
    return out;
}

} // namespace

bool MNDataCodec::optionIsSet(const nlohmann::json& options, const char* key) {
    if (!options.is_object()) return false;
    auto it = options.find(key);
    if (it == options.end()) return false;
    if (it->is_boolean()) return it->get<bool>();
    if (it->is_number_unsigned()) return it->get<std::uint64_t>() != 0;
    if (it->is_number_integer()) return it->get<std::int64_t>() != 0;
    if (it->is_number_float()) return it->get<double>() != 0;
    return false;
}

// ---- Live values ------------------------------------------------------------------------------------

MNDataCodec::LiveValues MNDataCodec::liveValues() {
    LiveValues live;
    live.symptomNames = Symptom::allSymptomsIDNameDictionary();
    live.moodNames = Mood::allMoodsIDNameDictionary();
    live.pillNames = MNPill::allPillsIDNameDictionary();
    if (auto earliest = Period::earliestStartPeriodAffectingComputation()) {
        live.earliestStartAffectingComputation = earliest->yyyymmdd();
    }
    MNTtcService& ttc = MNTtcService::sharedService();
    live.ttcMode = ttc.enabledTTCMode();
    live.ttcPredictUsingLuteal = ttc.ttcPredictPeriodsUsingLutealLengthEnabledSettingValue();
    return live;
}

// ---- Pieces -------------------------------------------------------------------------------------------

std::string MNDataCodec::entryWithName(const std::string& section, const std::string& content) {
    std::string out;
    appendSectionStart(out, section);
    out += content;
    appendSectionEnd(out, section);
    return out;
}

std::string MNDataCodec::sectionEntryWithName(const std::string& name, const Fields& attributes) {
    std::string out;
    appendEntry(out, name, attributes);
    return out;
}

std::string MNDataCodec::subsectionWithName(const std::string& name, const Fields& attributes) {
    std::string out;
    appendSubEntry(out, name, attributes);
    return out;
}

std::string MNDataCodec::subsectionWithAttributes(const Fields& attributes) {
    std::string out = "\n";
    for (const auto& [field, value] : attributes) appendField(out, "\t\t\t\t", field, value);
    return out;
}

// ---- Per-table operations ---------------------------------------------------------------------------

std::string MNDataCodec::xmlFromDBInfoResultSet(ResultSet& rs) { return collect(rs, appendDBInfoEntries); }
std::string MNDataCodec::xmlFromPeriodResultSet(ResultSet& rs) { return collect(rs, appendPeriodEntries); }
std::string MNDataCodec::xmlFromSymptomResultSet(ResultSet& rs) { return collect(rs, appendSymptomEntries); }
std::string MNDataCodec::xmlFromMoodResultSet(ResultSet& rs) { return collect(rs, appendMoodEntries); }
std::string MNDataCodec::xmlFromPillResultSet(ResultSet& rs) { return collect(rs, appendPillEntries); }
std::string MNDataCodec::xmlFromFitbitExerciseResultSet(ResultSet& rs) { return collect(rs, appendFitbitExerciseEntries); }
std::string MNDataCodec::xmlFromOvulationResultSet(ResultSet& rs) { return collect(rs, appendOvulationEntries); }

std::string MNDataCodec::xmlFromNoteResultSet(ResultSet& rs, const IDNameMap& symptomDict, const IDNameMap& moodDict,
                                              const IDNameMap& pillDict, bool excludeFertility,
                                              bool excludeSymptomsAndMoods, bool excludePills, bool excludeIntimacy,
                                              bool excludeAdvancedIntimacy, bool excludeWeight, bool excludeTextNotes,
                                              bool excludeLifestyle) {
    std::string out;
    appendNoteEntries(out, rs, symptomDict, moodDict, pillDict,
                      {excludeFertility, excludeSymptomsAndMoods, excludePills, excludeIntimacy,
                       excludeAdvancedIntimacy, excludeWeight, excludeTextNotes, excludeLifestyle});
    return out;
}

// ---- The document -------------------------------------------------------------------------------------

std::string MNDataCodec::xmlEncodedDataOfDatabase(const DatabaseHandle& db, const nlohmann::json& options) {
    if (foundation::RunLoop::main().isMainThread()) return xmlEncodedDataOfDatabase(db, options, liveValues());
    // The record classes and their caches belong to the main thread: read them there.
    auto promise = std::make_shared<std::promise<LiveValues>>();
    std::future<LiveValues> future = promise->get_future();
    foundation::dispatchMain([promise] { promise->set_value(liveValues()); });
    return xmlEncodedDataOfDatabase(db, options, future.get());
}

std::string MNDataCodec::xmlEncodedDataOfDatabase(const DatabaseHandle& db, const nlohmann::json& options,
                                                  const LiveValues& live) {
    namespace o = backup_options;
    const bool excludePeriods = optionIsSet(options, o::ExcludePeriods);
    const bool excludeFertility = optionIsSet(options, o::ExcludeFertility);
    const bool excludeIntimacy = optionIsSet(options, o::ExcludeIntimacy);
    const bool excludeSymptomsAndMoods = optionIsSet(options, o::ExcludeSymptomsAndMoods);
    const bool excludeWeight = optionIsSet(options, o::ExcludeWeight);
    const bool excludePills = optionIsSet(options, o::ExcludePills);
    const bool excludeLifestyle = optionIsSet(options, o::ExcludeLifestyle);
    const bool excludeTextNotes = optionIsSet(options, o::ExcludeTextNotes);
    const bool companion = optionIsSet(options, o::CompanionDataOnly);

    // The partner window: notes from day K, period events from day S, which reaches back far
    // enough to hold every period the predictions rest on.
    DayKey windowStart = 0;
    DayKey periodStart = 0;
    if (companion) {
        windowStart = DayKeyFromDate(DateByAddingDaysKeepingLocalTime(foundation::Clock::now(), -kPartnerWindowDays));
        periodStart = windowStart;
        if (live.earliestStartAffectingComputation && *live.earliestStartAffectingComputation < windowStart) {
            periodStart = *live.earliestStartAffectingComputation;
        }
    }
    const std::string root = companion ? "companion_data" : "backup";

    auto query = [&](const std::string& sql, const SqlArgs& args = {}) {
        return db ? db->executeQuery(sql, args) : ResultSet();
    };

    // The buffer is reserved once, from the row counts and a generous size per entry, so that
    // the text of twenty years is not copied over and over as it grows.
    auto count = [&](const char* sql) -> std::size_t {
        ResultSet rs = query(sql);
        return rs.next() ? static_cast<std::size_t>(std::max<std::int64_t>(0, rs.longForColumnIndex(0))) : 0;
    };
    std::string out;
    out.reserve(64 * 1024 + count("SELECT count(*) FROM ptnotes2") * 1600 + count("SELECT count(*) FROM periods") * 96);
    out += "<?xml version=\"1.0\"?>\n<";
    out += root;
    out += " version=\"1.0\">\n";

    appendSectionStart(out, "db_infos");
    {
        ResultSet rs = query("SELECT * FROM db_info");
        appendDBInfoEntries(out, rs);
    }
    if (companion) {
        appendEntry(out, "db_info",
                    {{"key", CompanionTTCPredictUsingLutealKey}, {"value", flag(live.ttcPredictUsingLuteal)}});
        appendEntry(out, "db_info", {{"key", CompanionTTCModeKey}, {"value", flag(live.ttcMode)}});
    }
    appendSectionEnd(out, "db_infos");

    appendSectionStart(out, "periods");
    if (!(excludePeriods && excludeFertility)) {
        ResultSet rs;
        if (excludePeriods) {
            rs = companion ? query("SELECT * FROM periods WHERE yyyymmdd >= ? and type = 4 ORDER BY yyyymmdd",
                                   {windowStart})
                           : query("SELECT * FROM periods WHERE type = 4 ORDER BY yyyymmdd DESC");
        } else if (companion) {
            rs = excludeFertility
                     ? query("SELECT * FROM periods WHERE yyyymmdd >= ? and type != 4 ORDER BY yyyymmdd", {periodStart})
                     : query("SELECT * FROM periods WHERE yyyymmdd >= ? ORDER BY yyyymmdd", {periodStart});
        } else {
            rs = excludeFertility ? query("SELECT * FROM periods WHERE type != 4 ORDER BY yyyymmdd DESC")
                                  : query("SELECT * FROM periods ORDER BY yyyymmdd DESC");
        }
        appendPeriodEntries(out, rs);
    }
    appendSectionEnd(out, "periods");

    appendSectionStart(out, "symptoms");
    if (!excludeSymptomsAndMoods) {
        ResultSet rs = query("SELECT * FROM symptoms ORDER BY pk");
        appendSymptomEntries(out, rs);
    }
    appendSectionEnd(out, "symptoms");

    appendSectionStart(out, "moods");
    if (!excludeSymptomsAndMoods) {
        ResultSet rs = query("SELECT * FROM moods ORDER BY pk");
        appendMoodEntries(out, rs);
    }
    appendSectionEnd(out, "moods");

    appendSectionStart(out, "pills");
    if (!excludePills) {
        ResultSet rs = query("SELECT * FROM pills ORDER BY pk");
        appendPillEntries(out, rs);
    }
    appendSectionEnd(out, "pills");

    if (!excludeLifestyle) {
        appendSectionStart(out, "fitbit_exercises");
        ResultSet rs = query("SELECT * FROM fitbit_exercises ORDER BY pk");
        appendFitbitExerciseEntries(out, rs);
        appendSectionEnd(out, "fitbit_exercises");
    }

    if (companion) {
        appendSectionStart(out, "ovulations");
        if (!excludeFertility && live.ttcMode) {
            ResultSet rs = query("SELECT * FROM ovulations WHERE cycle >= ? ORDER BY cycle", {periodStart});
            appendOvulationEntries(out, rs);
        }
        appendSectionEnd(out, "ovulations");
    }

    appendSectionStart(out, "notes");
    {
        ResultSet rs = companion ? query("SELECT * FROM ptnotes2 WHERE yyyymmdd >= ? ORDER BY yyyymmdd", {windowStart})
                                 : query("SELECT * FROM ptnotes2 ORDER BY yyyymmdd");
        appendNoteEntries(out, rs, live.symptomNames, live.moodNames, live.pillNames,
                          {excludeFertility, excludeSymptomsAndMoods, excludePills, excludeIntimacy, companion,
                           excludeWeight, excludeTextNotes, excludeLifestyle});
    }
    appendSectionEnd(out, "notes");

    out += "</";
    out += root;
    out += ">";
    return out;
}
