// Reading a backup document back into a database file of the current schema.

#include <sqlite3.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "model/BackupReader.h"
#include "model/MNDataCodec.h"
#include "model/NoteOtherData.h"
#include "model/RegisteredDefaults.h"
#include "model/Schema.h"
#include "model/SettingKeys.h"
#include "model/TextValues.h"
#include "model/XmlWriter.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/JsonText.h"

namespace fs = std::filesystem;

namespace {

using Node = BackupXmlDocument::Node;
using Names = std::unordered_map<std::string, std::int64_t>;

// The stored forms of the registered defaults of the settings whose range is checked.
int registeredDefault(const char* key) { return RegisteredDefaultSettings().at(key).get<int>(); }

void removeDatabaseFile(const fs::path& file) {
    std::error_code ignored;
    fs::remove(file, ignored);
    for (const char* suffix : {"-journal", "-wal", "-shm"}) fs::remove(fs::path(file.string() + suffix), ignored);
}

// Calls `visit` for every child element of `section` (none when the section is absent).
template <typename Visit>
void forEachEntry(Node section, Visit visit) {
    for (Node entry = BackupXmlDocument::firstChildElement(section); entry;
         entry = BackupXmlDocument::nextSiblingElement(entry)) {
        visit(entry);
    }
}

std::string field(Node entry, const char* name) { return BackupXmlDocument::fieldText(entry, name); }
int integerField(Node entry, const char* name) { return TextIntegerValue(field(entry, name)); }
std::int64_t longField(Node entry, const char* name) { return TextLongValue(field(entry, name)); }
bool boolField(Node entry, const char* name) { return TextBoolValue(field(entry, name)); }
// Decimals are kept as the writer gives them back (six decimals), so that a backup of the
// restored store restores the same values again.
double doubleField(Node entry, const char* name) {
    return TextDoubleValue(XmlDecimalText(TextDoubleValue(field(entry, name))));
}
// A value that a single-precision field cannot hold reads as 0, as one that is no number does.
float floatField(Node entry, const char* name) {
    const double value = TextDoubleValue(field(entry, name));
    if (!(std::fabs(value) <= std::numeric_limits<float>::max())) return 0;
    return TextFloatValue(XmlDecimalText(static_cast<float>(value)));
}
bool hasField(Node entry, const char* name) { return BackupXmlDocument::firstChildNamed(entry, name) != nullptr; }
// A text that the writer puts as MissingText when it has none: a catalogue text or a delivery
// record's text. A user's own "(null)" there cannot be told apart and is read as none too.
std::optional<std::string> optionalTextField(Node entry, const char* name) {
    std::string text = field(entry, name);
    if (text == MNDataCodec::MissingText) return std::nullopt;
    return text;
}

// The first write into the restore database that failed, by its SQLite result code; 0 while
// none has.
struct WriteFailure {
    int code = 0;
    // Passes `done` on, noting the handle's failure when it is the first.
    bool check(Database& db, bool done) {
        if (!done && code == 0) code = db.lastErrorCode() != 0 ? db.lastErrorCode() : SQLITE_ERROR;
        return done;
    }
};

// The day fields read so far: a single day that is no real calendar day within the bounds
// records keep refuses the whole document.
class DayFields {
public:
    // A day the entry must have.
    DayKey required(Node entry, const char* name) {
        DayKey day = longField(entry, name);
        if (!DayKeyIsRecordable(day)) sound_ = false;
        return day;
    }
    // A day that may be absent, read as 0; where it is given it must be a real one.
    DayKey ifGiven(Node entry, const char* name) { return hasField(entry, name) ? required(entry, name) : 0; }
    // A day that may be none (a result, a tracker's night): 0 or no field; any other value
    // must be a real day.
    DayKey orNone(Node entry, const char* name) {
        DayKey day = longField(entry, name);
        if (day != 0 && !DayKeyIsRecordable(day)) sound_ = false;
        return day;
    }
    bool sound() const { return sound_; }

private:
    bool sound_ = true;
};

std::int64_t idFor(const Names& names, const std::string& name) {
    auto it = names.find(name);
    return it == names.end() ? 0 : it->second;
}

// ---- db_info ---------------------------------------------------------------------------------

struct SettingRow {
    std::string key;
    std::string value;
};

// The settings rows of the document as they are to be stored. Lengths travel as days and are
// stored as days minus one, the ovulation setting travels as days and is stored as its index
// in the ovulation table. A value that the application cannot work with (a cycle or period of
// less than a day, a shortest cycle above the longest) is replaced by its registered default.
std::vector<SettingRow> settingRows(BackupXmlStream& section, bool companion, MNDataCodec::CompanionSettings* found) {
    std::vector<SettingRow> rows;
    while (Node entry = section.nextEntry()) {
        std::string key = field(entry, "key");
        std::string value = field(entry, "value");
        // The restored database keeps its own version row; a second one, in any spelling,
        // would make the next opening read the document's version instead.
        if (EqualsIgnoringCase(key, "version")) continue;
        if (EqualsIgnoringCase(key, PeriodDaysKey) || EqualsIgnoringCase(key, DefaultCycleKey)) {
            std::int64_t days = TextIntegerValue(value);
            int fallback = EqualsIgnoringCase(key, PeriodDaysKey) ? registeredDefault(PeriodDaysKey) : registeredDefault(DefaultCycleKey);
            rows.push_back({key, std::to_string(days >= 1 ? days - 1 : fallback)});
        } else if (EqualsIgnoringCase(key, DefaultOvulationKey)) {
            const auto& map = OvulationMap();
            auto it = std::find(map.begin(), map.end(), std::to_string(TextIntegerValue(value)));
            rows.push_back({key, std::to_string(it == map.end() ? 1 : it - map.begin())});
        } else if (EqualsIgnoringCase(key, CompanionTTCPredictUsingLutealKey)) {
            if (companion && found) found->ttcPredictUsingLuteal = TextBoolValue(value);
        } else if (EqualsIgnoringCase(key, CompanionTTCModeKey)) {
            if (companion && found) found->ttcMode = TextBoolValue(value);
        } else {
            rows.push_back({key, value});
        }
    }

    SettingRow* minRow = nullptr;
    SettingRow* maxRow = nullptr;
    for (SettingRow& row : rows) {
        if (EqualsIgnoringCase(row.key, DefaultMinCycleKey)) minRow = &row;
        if (EqualsIgnoringCase(row.key, DefaultMaxCycleKey)) maxRow = &row;
    }
    if (minRow && TextIntegerValue(minRow->value) < 1) minRow->value = std::to_string(registeredDefault(DefaultMinCycleKey));
    if (maxRow && TextIntegerValue(maxRow->value) < 1) maxRow->value = std::to_string(registeredDefault(DefaultMaxCycleKey));
    // A setting the document lacks takes its registered default in the restored store.
    int shortest = minRow ? TextIntegerValue(minRow->value) : registeredDefault(DefaultMinCycleKey);
    int longest = maxRow ? TextIntegerValue(maxRow->value) : registeredDefault(DefaultMaxCycleKey);
    if (shortest > longest) {
        if (minRow) minRow->value = std::to_string(registeredDefault(DefaultMinCycleKey));
        if (maxRow) maxRow->value = std::to_string(registeredDefault(DefaultMaxCycleKey));
    }
    return rows;
}

// ---- Notes -----------------------------------------------------------------------------------

nlohmann::json floatNumber(float value) { return JSONNumberFromFloat(value); }

nlohmann::json exerciseItems(Node list, DayFields&) {
    nlohmann::json items = nlohmann::json::array();
    forEachEntry(list, [&](Node item) {
        auto type = static_cast<std::uint64_t>(longField(item, "type"));
        nlohmann::json out = nlohmann::json::object();
        switch (type) {
        case 0:
            out["std_id"] = longField(item, "std_id");
            out["compute_mode"] = integerField(item, "compute_mode"); // written as 32 bits
            break;
        case 2: out["hk_type"] = longField(item, "hk_type"); break;
        case 3:
            out["fb_log_id"] = field(item, "fb_log_id");
            out["fb_act_id"] = field(item, "fb_act_id");
            break;
        default: return;
        }
        out["minutes"] = floatNumber(floatField(item, "minutes"));
        out["calories"] = floatNumber(floatField(item, "calories"));
        out["type"] = type;
        items.push_back(std::move(out));
    });
    return items;
}

nlohmann::json nutritionItems(Node list, DayFields&) {
    nlohmann::json items = nlohmann::json::array();
    forEachEntry(list, [&](Node item) {
        auto type = static_cast<std::uint64_t>(longField(item, "type"));
        if (type > 3) return;
        items.push_back({{"calories", floatNumber(floatField(item, "calories"))}, {"type", type}});
    });
    return items;
}

nlohmann::json sleepItems(Node list, DayFields& days) {
    nlohmann::json items = nlohmann::json::array();
    forEachEntry(list, [&](Node item) {
        auto type = static_cast<std::uint64_t>(longField(item, "type"));
        if (type > 3) return;
        // A tracker's night may come without its days: no field, or 0 as earlier versions wrote
        // it. Both are kept as 0, which the writer leaves out. Any other night needs both days.
        const bool tracker = type == 3;
        auto day = [&](const char* name) { return tracker ? days.orNone(item, name) : days.ifGiven(item, name); };
        nlohmann::json out = {{"start_yyyymmdd", day("start_yyyymmdd")},
                              {"start_hhmmss", longField(item, "start_hhmmss")},
                              {"end_yyyymmdd", day("end_yyyymmdd")},
                              {"end_hhmmss", longField(item, "end_hhmmss")},
                              {"type", type}};
        if (tracker) {
            out["fb_log_id"] = field(item, "fb_log_id");
            out["fb_duration"] = longField(item, "fb_duration");
        } else if (!hasField(item, "start_yyyymmdd") || !hasField(item, "end_yyyymmdd")) {
            return;
        }
        items.push_back(std::move(out));
    });
    return items;
}

nlohmann::json stepItems(Node list, DayFields&) {
    nlohmann::json items = nlohmann::json::array();
    forEachEntry(list, [&](Node item) {
        auto type = static_cast<std::uint64_t>(longField(item, "type"));
        if (type > 3) return;
        items.push_back({{"count", longField(item, "count")},
                         {"distance", floatNumber(floatField(item, "distance"))},
                         {"type", type}});
    });
    return items;
}

nlohmann::json waterItems(Node list, DayFields&) {
    nlohmann::json items = nlohmann::json::array();
    forEachEntry(list, [&](Node item) { items.push_back({{"amount", longField(item, "amount")}}); });
    return items;
}

std::string otherDataText(Node note, DayFields& days) {
    static const char* const kIntegerKeys[] = {
        "ttc_opk",     "ttc_fm",           "ttc_ferning",        "ttc_ovw",         "ttc_artiinsem",
        "ttc_intrainsem", "ttc_vitro",     "pregnancy_test",     "temp_hhmmss",     "temp_disregarded",
        "intimate_protected", "intimate_orgasm", "intimate_position"};
    nlohmann::json other = nlohmann::json::object();
    for (const char* key : kIntegerKeys) other[key] = integerField(note, key);

    if (Node info = BackupXmlDocument::firstChildNamed(note, "pregnancy_info")) {
        other[other_data_keys::PregnancyInfo] = {
            {"baby_name", optionalTextField(info, "baby_name").value_or("")},
            {"baby_note", optionalTextField(info, "baby_note").value_or("")},
            {"delivery_status", integerField(info, "delivery_status")},
            {"baby_gender", integerField(info, "baby_gender")},
            {"baby_weight", doubleField(info, "baby_weight")}, {"baby_height", doubleField(info, "baby_height")}};
    }
    struct List {
        const char* key;
        nlohmann::json (*read)(Node, DayFields&);
    };
    static const List kLists[] = {{other_data_keys::ExerciseInfos, exerciseItems},
                                  {other_data_keys::NutritionInfos, nutritionItems},
                                  {other_data_keys::SleepInfos, sleepItems},
                                  {other_data_keys::StepInfos, stepItems},
                                  {other_data_keys::WaterInfos, waterItems}};
    for (const List& list : kLists) {
        // A list without items is none: the writer leaves it out.
        if (Node node = BackupXmlDocument::firstChildNamed(note, list.key)) {
            nlohmann::json items = list.read(node, days);
            if (!items.empty()) other[list.key] = std::move(items);
        }
    }
    return foundation::jsonForReaders(other);
}

// "id:value" or "id" pieces joined by ","; empty without the field or its children.
std::string symptomsText(Node note, const Names& names) {
    std::string text;
    forEachEntry(BackupXmlDocument::firstChildNamed(note, "symptoms"), [&](Node item) {
        if (!text.empty()) text += ',';
        text += std::to_string(idFor(names, field(item, "name")));
        text += ':';
        text += std::to_string(integerField(item, "value"));
    });
    return text;
}

std::string idsText(Node note, const char* list, const Names& names) {
    std::string text;
    forEachEntry(BackupXmlDocument::firstChildNamed(note, list), [&](Node item) {
        if (!text.empty()) text += ',';
        text += std::to_string(idFor(names, BackupXmlDocument::text(item)));
    });
    return text;
}

// ---- The whole document ------------------------------------------------------------------------

// A section is found by its name among the root's children, the first of that name counting.
enum class Section { DBInfos, Periods, Symptoms, Moods, Pills, FitbitExercises, Ovulations, Notes, Count };

std::optional<Section> sectionNamed(const std::string& name) {
    static const std::pair<const char*, Section> kSections[] = {
        {"db_infos", Section::DBInfos},   {"periods", Section::Periods},
        {"symptoms", Section::Symptoms},  {"moods", Section::Moods},
        {"pills", Section::Pills},        {"fitbit_exercises", Section::FitbitExercises},
        {"ovulations", Section::Ovulations}, {"notes", Section::Notes}};
    for (const auto& [text, section] : kSections) {
        if (name == text) return section;
    }
    return std::nullopt;
}

// Calls `visit` for every entry of the stream's current section.
template <typename Visit>
void forEachStreamEntry(BackupXmlStream& stream, Visit visit) {
    while (Node entry = stream.nextEntry()) visit(entry);
}

// The rows of one document, written as its entries are read.
class Decoder {
public:
    Decoder(Database& db, bool companion, MNDataCodec::CompanionSettings* found, WriteFailure& failure)
        : db_(db), companion_(companion), found_(found), failure_(failure) {}

    void section(Section which, BackupXmlStream& stream) {
        switch (which) {
        case Section::DBInfos: {
            for (const SettingRow& row : settingRows(stream, companion_, found_)) {
                insert("INSERT INTO db_info (key, value) values (?, ?)", {row.key, row.value});
            }
            break;
        }
        case Section::Periods: forEachStreamEntry(stream, [&](Node entry) { period(entry); }); break;
        case Section::Symptoms: forEachStreamEntry(stream, [&](Node entry) { symptom(entry); }); break;
        case Section::Moods: forEachStreamEntry(stream, [&](Node entry) { mood(entry); }); break;
        case Section::Pills: forEachStreamEntry(stream, [&](Node entry) { pill(entry); }); break;
        case Section::FitbitExercises: forEachStreamEntry(stream, [&](Node entry) { exercise(entry); }); break;
        case Section::Ovulations: forEachStreamEntry(stream, [&](Node entry) { ovulation(entry); }); break;
        case Section::Notes: forEachStreamEntry(stream, [&](Node entry) { note(entry); }); break;
        case Section::Count: break;
        }
    }

    // False once a day field held no real day.
    bool daysSound() const { return days_.sound(); }

private:
    bool insert(const std::string& sql, const SqlArgs& args) { return failure_.check(db_, db_.executeUpdate(sql, args)); }

    void period(Node entry) {
        insert("INSERT INTO periods (yyyymmdd, type, date) values (?,?,?)",
               {days_.required(entry, "yyyymmdd"), integerField(entry, "type"), 0.0});
    }

    // Catalogue ids are renumbered; notes find their entries again by name (the later of two
    // entries with one name wins). A nameless entry is written into notes with the empty name,
    // as the record classes read it.
    void symptom(Node entry) {
        std::optional<std::string> name = optionalTextField(entry, "name");
        if (insert("INSERT INTO symptoms (name, hidden, value_map, image_name, custom) values (?, ?, ?, ?, ?)",
                   {name, boolField(entry, "hidden"), optionalTextField(entry, "value_map"),
                    optionalTextField(entry, "image_name"), boolField(entry, "custom")})) {
            symptoms_[name.value_or("")] = db_.lastInsertRowId();
        }
    }
    void mood(Node entry) {
        std::optional<std::string> name = optionalTextField(entry, "name");
        if (insert("INSERT INTO moods (name, hidden, image_name, custom) values (?, ?, ?, ?)",
                   {name, boolField(entry, "hidden"), optionalTextField(entry, "image_name"),
                    boolField(entry, "custom")})) {
            moods_[name.value_or("")] = db_.lastInsertRowId();
        }
    }
    void pill(Node entry) {
        std::optional<std::string> name = optionalTextField(entry, "name");
        if (insert("INSERT INTO pills (name, image_name, hidden) values (?, ?, ?)",
                   {name, optionalTextField(entry, "image_name"), boolField(entry, "hidden")})) {
            pills_[name.value_or("")] = db_.lastInsertRowId();
        }
    }
    void exercise(Node entry) {
        insert("INSERT INTO fitbit_exercises (name,act_id) values (?,?)",
               {optionalTextField(entry, "name"), optionalTextField(entry, "act_id")});
    }
    void ovulation(Node entry) {
        insert(
            "INSERT INTO ovulations (cycle, ov_master, ov_manual, ov_temp, ov_temp_type, ov_temp_manual, ov_opk, "
            "ov_fm, ov_ferning, ov_watch, ov_temp_coverline, ov_temp_manual_coverline) values "
            "(?,?,?,?,?,?,?,?,?,?,?,?)",
            {days_.required(entry, "cycle"), days_.orNone(entry, "ov_master"), days_.orNone(entry, "ov_manual"),
             days_.orNone(entry, "ov_temp"), integerField(entry, "ov_temp_type"),
             days_.orNone(entry, "ov_temp_manual"), days_.orNone(entry, "ov_opk"), days_.orNone(entry, "ov_fm"),
             days_.orNone(entry, "ov_ferning"), days_.orNone(entry, "ov_watch"),
             doubleField(entry, "ov_temp_coverline"), doubleField(entry, "ov_temp_manual_coverline")});
    }
    void note(Node entry) {
        insert(
            "INSERT INTO ptnotes2 (yyyymmdd, intimate, remark, weight, temp, symptoms, moods, cm, co_position, "
            "co_texture, co_opening, pill, pills, other_data) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {days_.required(entry, "yyyymmdd"), integerField(entry, "intimate") != 0, field(entry, "remark"),
             floatField(entry, "weight"), floatField(entry, "temp"), symptomsText(entry, symptoms_),
             idsText(entry, "moods", moods_), integerField(entry, "cm"), integerField(entry, "co_position"),
             integerField(entry, "co_texture"), integerField(entry, "co_opening"), integerField(entry, "pill") != 0,
             idsText(entry, "pills", pills_), otherDataText(entry, days_)});
    }

    Database& db_;
    bool companion_;
    MNDataCodec::CompanionSettings* found_;
    WriteFailure& failure_;
    Names symptoms_, moods_, pills_;
    DayFields days_;
};

// Reads the document's sections in document order. Notes refer to the catalogues by name, so a
// notes section that comes before a catalogue section is read in a second pass once the whole
// document is known to be sound. False when the document breaks off, is malformed or breaks a
// limit anywhere, when a day field holds no real day, or when a write fails; the caller then
// drops everything written.
bool decodeSections(Database& db, std::string_view bytes, BackupXmlStream& stream, bool companion,
                    MNDataCodec::CompanionSettings* found, WriteFailure& failure) {
    const std::uint64_t failuresBefore = db.failureCount();
    if (!failure.check(db, Schema::createCurrentTables(db))) return false;
    // The store's indexes grow with the rows: made when the store opens the restored file, each
    // would be one more pass over the notes and one more synced commit while the user waits.
    for (const char* statement : Schema::indexStatements()) {
        if (!failure.check(db, db.executeUpdate(statement, {}))) return false;
    }
    failure.check(db, db.executeUpdate("INSERT INTO db_info (key, value) values (?, ?)",
                                       {"version", std::to_string(Schema::CurrentVersion)}));

    Decoder decoder(db, companion, found, failure);
    bool seen[static_cast<int>(Section::Count)] = {};
    auto wasSeen = [&](Section s) { return seen[static_cast<int>(s)]; };
    bool notesLater = false;
    while (Node node = stream.nextSection()) {
        std::optional<Section> which = sectionNamed(BackupXmlDocument::name(node));
        if (!which || wasSeen(*which)) continue;
        seen[static_cast<int>(*which)] = true;
        if (*which == Section::Notes && !(wasSeen(Section::Symptoms) && wasSeen(Section::Moods) && wasSeen(Section::Pills))) {
            notesLater = true;
            continue;
        }
        decoder.section(*which, stream);
        if (!decoder.daysSound() || failure.code != 0) return false;
    }
    if (!stream.finish()) return false;

    if (notesLater) {
        auto again = BackupXmlStream::open(bytes);
        if (!again || !again->root()) return false;
        while (Node node = again->nextSection()) {
            if (BackupXmlDocument::name(node) == "notes") {
                decoder.section(Section::Notes, *again);
                if (!decoder.daysSound() || failure.code != 0) return false;
                break;
            }
        }
    }
    // Any statement that failed (a full disk, say) makes the whole file worthless.
    return db.failureCount() == failuresBefore;
}

} // namespace

namespace {

// The document's data is read only under a root whose first attribute gives version 1.
bool acceptedVersion(BackupXmlStream* stream) {
    if (!stream) return false;
    Node root = stream->root();
    if (!root) return false;
    auto version = BackupXmlDocument::firstAttributeValue(root);
    return version && TextIntegerValue(*version) == 1;
}

// The whole decoding into `db` as one transaction: on any failure nothing of it stays. A write
// that failed is noted in `failure`.
bool decodeInto(Database& db, std::string_view bytes, BackupXmlStream& stream, bool companion,
                MNDataCodec::CompanionSettings* found, WriteFailure& failure) {
    Database::Transaction unit(db);
    if (!failure.check(db, unit.active()) || !decodeSections(db, bytes, stream, companion, found, failure)) return false;
    return failure.check(db, unit.commit());
}

} // namespace

bool MNDataCodec::decodeXMLDataIntoDatabase(std::string_view bytes, Database& db, const nlohmann::json& options,
                                            CompanionSettings* companionSettings) {
    auto stream = BackupXmlStream::open(bytes);
    if (!acceptedVersion(stream.get())) return false;
    CompanionSettings found;
    WriteFailure failure;
    if (!decodeInto(db, bytes, *stream, optionIsSet(options, backup_options::CompanionDataOnly), &found, failure))
        return false;
    if (companionSettings) *companionSettings = found;
    return true;
}

std::optional<fs::path> MNDataCodec::decodedDatabasePathFromXMLDataAtPath(const fs::path& path,
                                                                        const nlohmann::json& options,
                                                                        CompanionSettings* companionSettings,
                                                                        std::error_code* writeError) {
    const fs::path file = foundation::Folders::temporary() / RestoreFileName;
    if (!decodeXMLDataAtPathIntoFile(path, file, options, companionSettings, writeError)) return std::nullopt;
    return file;
}

bool MNDataCodec::decodeXMLDataAtPathIntoFile(const fs::path& path, const fs::path& file, const nlohmann::json& options,
                                              CompanionSettings* companionSettings, std::error_code* writeError) {
    if (writeError) writeError->clear();
    // A journal left beside an earlier file of that name would be played back into the new one.
    removeDatabaseFile(file);

    const BackupXmlDocument::Limits limits;
    std::optional<BackupXmlDocument::FileBytes> document = BackupXmlDocument::fileBytes(path, limits);
    if (!document) return false;
    const std::string_view bytes = document->view();
    auto stream = BackupXmlStream::open(bytes, limits);
    if (!acceptedVersion(stream.get())) return false;

    CompanionSettings found;
    WriteFailure failure;
    bool decoded = false;
    {
        DatabaseHandle db = Database::open(file, Database::OpenMode::ReadWriteCreate);
        // The rows go to the file in order, each page written once: a cache of SQLite's default
        // size only held megabytes of them beside the document until the end.
        if (db && !db->executeUpdate("PRAGMA cache_size = -256")) {
            // The default cache then: more memory for the same rows.
        }
        if (db) {
            decoded = decodeInto(*db, bytes, *stream, optionIsSet(options, backup_options::CompanionDataOnly), &found,
                                 failure);
        }
    } // closes the file
    if (!decoded && failure.code != 0 && writeError) {
        *writeError = std::make_error_code((failure.code & 0xff) == SQLITE_FULL ? std::errc::no_space_on_device
                                                                                 : std::errc::io_error);
    }
    if (!decoded) {
        // Half a restore is no restore; nothing of it is kept.
        removeDatabaseFile(file);
        return false;
    }
    if (companionSettings) *companionSettings = found;
    return true;
}
