// Writing the backup document. The decoder is in MNDataCodecDecode.cpp.

#include "model/MNDataCodec.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <future>
#include <string_view>
#include <unordered_map>

#include "model/MNExerciseNote.h"
#include "model/MNNote2.h"
#include "model/MNNutritionNote.h"
#include "model/MNPill.h"
#include "model/MNSleepNote.h"
#include "model/MNStepNote.h"
#include "model/MNWaterNote.h"
#include "model/Mood.h"
#include "model/NoteOtherData.h"
#include "model/OtherDataScan.h"
#include "model/Period.h"
#include "model/RegisteredDefaults.h"
#include "model/SettingKeys.h"
#include "model/Symptom.h"
#include "model/TextValues.h"
#include "model/TTCSettings.h"
#include "model/XmlWriter.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/LargePages.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSeams.h"

namespace {

using Fields = MNDataCodec::Fields;
using IDNameMap = MNDataCodec::IDNameMap;

// How far back a partner copy's notes reach.
constexpr int kPartnerWindowDays = 124;
// Written in place of an absent text, so that a field keeps its element even when its column is
// NULL.
constexpr const char* kNull = MNDataCodec::MissingText;

// ---- Pieces ------------------------------------------------------------------------------------

void appendSectionStart(std::string& out, std::string_view name) {
    // Sections stand one tab deep, directly under the root element. Their entries follow at two
    // tabs and the entries' fields at three.
    out += "\t<";
    out += name;
    out += ">\n";
}

void appendSectionEnd(std::string& out, std::string_view name) {
    out += "\t</";
    out += name;
    out += ">\n";
}

// The value goes out exactly as given, so the caller must have escaped it or wrapped it in CDATA
// already. pregnancy_info depends on this: its value is a run of finished elements.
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

// Fields come out in the order the caller lists them, and each value must already be finished XML,
// since appendField escapes nothing.
void appendEntry(std::string& out, std::string_view name, const Fields& fields) {
    out += "\t\t<";
    out += name;
    out += ">\n";
    for (const auto& [field, value] : fields) appendField(out, "\t\t\t", field, value);
    out += "\t\t</";
    out += name;
    out += ">\n";
}

// Like appendEntry but two levels deeper, with the tags at four tabs and the fields at five. That
// is the depth at which ItemTag and kItemIndent place the items of a note's lists.
void appendSubEntry(std::string& out, std::string_view name, const Fields& fields) {
    out += "\t\t\t\t<";
    out += name;
    out += ">\n";
    for (const auto& [field, value] : fields) appendField(out, "\t\t\t\t\t", field, value);
    out += "\t\t\t\t</";
    out += name;
    out += ">\n";
}

// Presence decides here, not content: a text that is there but empty is written as it is, and only
// an absent one turns into kNull.
std::string cdataOrNull(const std::optional<std::string>& text) { return XmlCDataText(text ? *text : kNull); }
std::string textOrNull(const std::optional<std::string>& text) { return text ? XmlEscapedText(*text) : kNull; }
// Keeps the low 32 bits of the value, so that 4294967297 would be written as 1. Fields that need
// the whole 64 bits go through integerField instead.
std::string int32(std::int64_t value) { return XmlIntegerText(static_cast<std::int32_t>(value)); }
std::string decimal(double value) { return XmlDecimalText(value); }
std::string flag(bool value) { return value ? "1" : "0"; }

// ---- Days ----------------------------------------------------------------------------------------

// The days of the rows written. A row on no day (NULL, 0 or less: an old schema's row never
// dated) stays out. A row on a day the document cannot carry, one beyond the days records keep or
// one that does not exist (a key like 20180230 or a text that is no key, which damage or another
// program left), is still one the person may have: the first such row is kept and the whole
// document given up, so that the caller fails and names it rather than says it has everything.
class WrittenDays {
public:
    // Whether the row's day in `column` goes into the document.
    bool takesRow(const ResultSet& rs, int column, const char* table, int typeColumn = -1) {
        // The number decides first: a recordable day returns at once, and the text form of the
        // column is looked at only for the rows that fail.
        const DayKey day = rs.longForColumnIndex(column);
        if (DayKeyIsRecordable(day)) return true;
        // Read as a number, a text like "2023-12-01" is its first digits, and "abc" is 0.
        const bool text = rs.columnIndexIsText(column) && !rs.textForColumnIndex(column).empty();
        // A NULL or a 0 gives day 0 and no text, so the row is skipped without a record. 20180230
        // is above 0 and is recorded. "abc" reads as 0 but is recorded because it is a text. Once
        // a record is held, later rows are still left out but change nothing.
        if ((day > 0 || text) && !uncarried_) {
            UncarriedRecord record;
            record.table = table;
            // Looking the column up by name costs little here, since this branch runs at most once
            // for each WrittenDays.
            record.row = rs.longForColumn("pk");
            // A table without a type column leaves typeColumn at -1, and its record then carries
            // type 0.
            record.type = typeColumn >= 0 ? static_cast<int>(rs.longForColumnIndex(typeColumn)) : 0;
            // For a text the number would mislead, 2023 for "2023-12-01", so the day is 0 and the
            // text itself goes into written.
            record.day = text ? 0 : day;
            record.written = text ? std::string(rs.textForColumnIndex(column)) : UncarriedRecord::writtenKey(day);
            uncarried_ = std::move(record);
        }
        return false;
    }
    // A day within a row that may be none (a result, a tracker's night): the day, or 0 when it
    // is none. A value that is no day says there is none; a real day beyond the record days is
    // one the document cannot carry, as a row's.
    DayKey orNone(DayKey day) {
        // The order of the two tests matters. 0 and 20180230 are no calendar days and end here
        // quietly as none; only a real day that is not recordable gets as far as the record below.
        if (!DayKeyIsCalendarDay(day)) return 0;
        if (DayKeyIsRecordable(day)) return day;
        // Only the day is known here, not the row it came from, so table, row and type keep their
        // defaults. A record taken earlier is left in place.
        if (!uncarried_) {
            UncarriedRecord record;
            record.day = day;
            record.written = UncarriedRecord::writtenKey(day);
            uncarried_ = std::move(record);
        }
        // The caller can write this 0 and go on. The day is not lost by it, because the record
        // makes xmlEncodedDataOfDatabase drop the finished text.
        return 0;
    }
    // Empty as long as no day had to be given up. The document writer asks once, after the last
    // section.
    const std::optional<UncarriedRecord>& uncarried() const { return uncarried_; }

private:
    // Set at most once: both places that assign it test first that it is still empty, which keeps
    // the earliest find.
    std::optional<UncarriedRecord> uncarried_;
};

// ---- Per-table entries ---------------------------------------------------------------------------

void appendDBInfoEntries(std::string& out, ResultSet& rs) {
    // Maps the stored index of the default ovulation setting to the number the document carries;
    // used only for that key below.
    const auto& ovulationMap = OvulationMap();
    while (rs.next()) {
        auto key = rs.optionalStringForColumn("key");
        auto value = rs.optionalStringForColumn("value");
        // A setting lacking its key or its value is left out whole, where the catalogue tables
        // write kNull for an absent text.
        if (!key || !value) continue;
        std::string written;
        // A stored 27 is written as 28. The widening cast comes before the addition, so adding 1
        // to the largest int cannot overflow.
        if (EqualsIgnoringCase(*key, PeriodDaysKey) || EqualsIgnoringCase(*key, DefaultCycleKey)) {
            // Stored as days minus one; the document carries days.
            written = int32(static_cast<std::int64_t>(TextIntegerValue(*value)) + 1);
        } else if (EqualsIgnoringCase(*key, DefaultOvulationKey)) {
            // The stored value is an index into the map, not the number itself. One that is
            // negative or past the end falls back to entry 1, so the map must hold at least two
            // entries.
            std::int64_t index = TextIntegerValue(*value);
            if (index < 0 || static_cast<std::size_t>(index) >= ovulationMap.size()) index = 1;
            written = int32(TextIntegerValue(ovulationMap[static_cast<std::size_t>(index)]));
        } else {
            // Other settings pass through unchanged apart from escaping.
            written = XmlEscapedText(*value);
        }
        // The key keeps the spelling it has in the table, although the comparisons above ignore
        // case.
        appendEntry(out, "db_info", {{"key", XmlEscapedText(*key)}, {"value", std::move(written)}});
    }
}

void appendPeriodEntries(std::string& out, ResultSet& rs, WrittenDays& days) {
    // Looked up once before the loop. The type index is also handed to takesRow, so that a refused
    // row can be named with its type.
    const int yyyymmddColumn = rs.columnIndex("yyyymmdd"), typeColumn = rs.columnIndex("type");
    while (rs.next()) {
        // A row on a day that is none (an old version's leftover) would make the reader refuse
        // the whole document.
        if (!days.takesRow(rs, yyyymmddColumn, "periods", typeColumn)) continue;
        appendEntry(out, "period",
                    {{"yyyymmdd", int32(rs.longForColumnIndex(yyyymmddColumn))},
                     {"type", int32(rs.longForColumnIndex(typeColumn))}});
    }
}

void appendSymptomEntries(std::string& out, ResultSet& rs) {
    while (rs.next()) {
        // Hidden symptoms are written too, with their flag set. No pk goes out, because a note in
        // the document names its symptoms by name instead of by id; see appendSymptoms.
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
        // The name may be any text a person typed, so it goes out as CDATA, while the image name
        // is escaped text. Notes refer to moods by this name, as they do to symptoms.
        appendEntry(out, "mood",
                    {{"name", cdataOrNull(rs.optionalStringForColumn("name"))},
                     {"image_name", textOrNull(rs.optionalStringForColumn("image_name"))},
                     {"hidden", flag(rs.boolForColumn("hidden"))},
                     {"custom", flag(rs.boolForColumn("custom"))}});
    }
}

void appendPillEntries(std::string& out, ResultSet& rs) {
    while (rs.next()) {
        // Here image_name is CDATA like the name, unlike for symptoms and moods, and there is no
        // custom flag. A reader has to accept both forms.
        appendEntry(out, "pill",
                    {{"name", cdataOrNull(rs.optionalStringForColumn("name"))},
                     {"image_name", cdataOrNull(rs.optionalStringForColumn("image_name"))},
                     {"hidden", flag(rs.boolForColumn("hidden"))}});
    }
}

void appendFitbitExerciseEntries(std::string& out, ResultSet& rs) {
    while (rs.next()) {
        // act_id is written as text, with kNull for a NULL column, and the table's own pk is left
        // out.
        appendEntry(out, "fitbit_exercise",
                    {{"name", cdataOrNull(rs.optionalStringForColumn("name"))},
                     {"act_id", textOrNull(rs.optionalStringForColumn("act_id"))}});
    }
}

void appendOvulationEntries(std::string& out, ResultSet& rs, WrittenDays& days) {
    static const char* const kResultDayColumns[] = {"ov_master", "ov_manual", "ov_temp", "ov_temp_manual",
                                                    "ov_opk",    "ov_fm",     "ov_ferning", "ov_watch"};
    while (rs.next()) {
        // The row is dated by its cycle day. No type column is passed, so a refused row is
        // recorded with type 0.
        if (!days.takesRow(rs, rs.columnIndex("cycle"), "ovulations")) continue; // as for periods
        Fields fields;
        // Narrowing to 32 bits loses nothing here, because takesRow has let through only a
        // recordable day.
        fields.emplace_back("cycle", int32(rs.longForColumn("cycle")));
        fields.emplace_back("ov_temp_type", int32(rs.longForColumn("ov_temp_type")));
        // A result on a day that is none is no result (0), which the reader takes.
        for (const char* column : kResultDayColumns) {
            // orNone also records a real day beyond the recordable range, so the 0 written here
            // can still lead to the whole document being given up.
            fields.emplace_back(column, int32(days.orNone(rs.longForColumn(column))));
        }
        fields.emplace_back("ov_temp_coverline", decimal(rs.doubleForColumn("ov_temp_coverline")));
        fields.emplace_back("ov_temp_manual_coverline", decimal(rs.doubleForColumn("ov_temp_manual_coverline")));
        appendEntry(out, "ovulation", fields);
    }
}

// ---- Notes ----------------------------------------------------------------------------------------

struct NoteFlags {
    // Both callers of appendNoteEntries fill this by position. A member inserted or moved here
    // must be inserted or moved in both brace lists as well, because eight bools in a row give the
    // compiler no way to notice a swap.
    bool excludeFertility, excludeSymptomsAndMoods, excludePills, excludeIntimacy, excludeAdvancedIntimacy,
        excludeWeight, excludeTextNotes, excludeLifestyle;
};

// Test switch: while it is true, each note's other_data takes the tree path even where the scan
// could read it. Atomic, since a document may be written on another thread than the one that sets
// it.
std::atomic<bool> readsOtherDataAsTree{false};

// The notes are most of the document: their tags are put together once and values are written
// straight into it, without a text per value.
constexpr std::string_view kNoteIndent = "\t\t\t";
// The fields of a list item, one level below the item's own tags, which ItemTag puts at four tabs.
constexpr std::string_view kItemIndent = "\t\t\t\t\t";

// The opening and closing tag of an element at one depth. A list's opening tag ends its line.
struct Tag {
    // For "temp" at three tabs, open is the indented opening tag and close is the closing tag with
    // a line end. The closing tag has no indent because it follows the value on the same line; a
    // list's closing tag comes out without one too, at the start of its line.
    std::string open, close;
    Tag(std::string_view indent, std::string_view name, bool list = false)
        : open(std::string(indent) + '<' + std::string(name) + (list ? ">\n" : ">")),
          close("</" + std::string(name) + ">\n") {}
};

// An item of a list field: its tags on lines of their own.
struct ItemTag {
    // Both tags carry indent and line end, so the caller writes only the fields between them. An
    // opened item must be closed on each path that leaves the caller.
    std::string open, close;
    explicit ItemTag(std::string_view name)
        : open("\t\t\t\t<" + std::string(name) + ">\n"), close("\t\t\t\t</" + std::string(name) + ">\n") {}
};

// The counterpart of int32() for notes, with the same narrowing but written straight into the
// document.
void int32Field(std::string& out, const Tag& tag, std::int64_t value) {
    out += tag.open;
    XmlAppendInteger(out, static_cast<std::int32_t>(value));
    out += tag.close;
}

// Writes the full 64 bits, for ids, counts, durations and values read from a note's lists.
void integerField(std::string& out, const Tag& tag, std::int64_t value) {
    out += tag.open;
    XmlAppendInteger(out, value);
    out += tag.close;
}

void decimalField(std::string& out, const Tag& tag, double value) {
    out += tag.open;
    XmlAppendDecimal(out, value);
    out += tag.close;
}

void flagField(std::string& out, const Tag& tag, bool value) {
    out += tag.open;
    out += value ? '1' : '0';
    out += tag.close;
}

void textField(std::string& out, const Tag& tag, std::string_view value) {
    out += tag.open;
    XmlAppendText(out, value);
    out += tag.close;
}

// Null means the text is not known and is written as kNull. NameLookup returns null for an id that
// is not in the catalogue, so a note that refers to a deleted symptom still gets an element.
void cdataField(std::string& out, const Tag& tag, const std::string* value) {
    out += tag.open;
    XmlAppendCData(out, value ? std::string_view(*value) : std::string_view(kNull));
    out += tag.close;
}

std::string pregnancyInfoValue(const nlohmann::json& info, bool excludeTextNotes) {
    auto value = [&](const char* key) -> const nlohmann::json& {
        // One static null answers for each absent key, which lets the lambda return a reference
        // that stays valid after the call.
        static const nlohmann::json none;
        auto it = info.find(key);
        return it == info.end() ? none : *it;
    };
    Fields fields;
    fields.emplace_back("delivery_status", int32(JSONIntegerValue(value("delivery_status"))));
    // Leaving out text notes takes all the baby fields with it, the numbers as well as the name
    // and note. Only delivery_status remains, and a new personal field belongs inside this
    // condition.
    if (!excludeTextNotes) {
        fields.emplace_back("baby_name", cdataOrNull(JSONTextValue(value("baby_name"))));
        fields.emplace_back("baby_gender", int32(JSONIntegerValue(value("baby_gender"))));
        fields.emplace_back("baby_weight", decimal(JSONDoubleValue(value("baby_weight"))));
        fields.emplace_back("baby_height", decimal(JSONDoubleValue(value("baby_height"))));
        fields.emplace_back("baby_note", cdataOrNull(JSONTextValue(value("baby_note"))));
    }
    // The result is finished XML that begins with a line break, ready for appendField to put
    // between the pregnancy_info tags.
    return MNDataCodec::subsectionWithAttributes(fields);
}

// A catalogue's names by the id text of a list column, looked up without copying the piece.
class NameLookup {
public:
    explicit NameLookup(const IDNameMap& names) {
        // The index holds a view of each id and a pointer to each name instead of copies. The map
        // must therefore outlive the lookup and stay unchanged, and the loop has to bind by
        // reference: a copied pair would leave pointers to a dead variable. If an id came twice,
        // emplace would keep the first.
        for (const auto& [id, name] : names) byID_.emplace(id, &name);
    }
    const std::string* operator()(std::string_view id) const {
        // Ids match by their exact text: with "3" in the catalogue, neither "03" nor " 3" finds
        // it, and null is returned.
        auto it = byID_.find(id);
        return it == byID_.end() ? nullptr : it->second;
    }

private:
    std::unordered_map<std::string_view, const std::string*> byID_;
};

// Calls `each` with every piece of a list column: "a,b" split at every separator, so "" is one
// empty piece.
template <typename Each>
void forEachPiece(std::string_view text, char separator, Each each) {
    // "a,b" gives "a" with the separator at 1, then start becomes 2, no further separator is
    // found, and "b" ends the loop. "a," gives "a" and then an empty piece: start equals the
    // length by then, where substr is still valid and returns an empty view.
    std::size_t start = 0;
    for (;;) {
        std::size_t at = text.find(separator, start);
        each(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) break;
        start = at + 1;
    }
}

// "id:value" pieces; a piece without exactly one colon is skipped.
void appendSymptoms(std::string& out, std::string_view column, const NameLookup& names, std::string& scratch) {
    // Static, so the tags are put together on the first call only. The language guarantees that
    // this happens once even when two threads arrive together.
    static const Tag list(kNoteIndent, "symptoms", true), name(kItemIndent, "name"), value(kItemIndent, "value");
    static const ItemTag symptom("symptom");
    out += list.open;
    forEachPiece(column, ',', [&](std::string_view piece) {
        std::size_t colon = piece.find(':');
        // This return leaves only the lambda, so the pieces after a malformed one are still
        // written. "12:2" passes, while "12" and "12:2:1" are skipped before any tag is opened.
        if (colon == std::string_view::npos || piece.find(':', colon + 1) != std::string_view::npos) return;
        out += symptom.open;
        cdataField(out, name, names(piece.substr(0, colon)));
        // For "12:2" the name is looked up under "12" and the value read from "2". The string
        // belongs to the caller and is reused for each piece and row, which spares an allocation
        // per value.
        scratch.assign(piece.substr(colon + 1));
        integerField(out, value, TextLongValue(scratch));
        out += symptom.close;
    });
    out += list.close;
}

// Ids, one element each at the depth of the note's fields.
void appendItems(std::string& out, const Tag& list, const Tag& item, std::string_view column, const NameLookup& names) {
    out += list.open;
    // An id without a catalogue name still writes its element, holding kNull. An empty column
    // would do the same for its one empty piece, which is why the callers check for an empty text
    // first.
    forEachPiece(column, ',', [&](std::string_view id) { cdataField(out, item, names(id)); });
    out += list.close;
}

// The unused WrittenDays keeps the signature equal to that of appendSleep, since all five writers
// are passed as the same kind of template argument to appendFromTree and appendFromScan.
void appendExercise(std::string& out, const MNExerciseNote& note, WrittenDays&) {
    static const Tag minutes(kItemIndent, "minutes"), calories(kItemIndent, "calories"), type(kItemIndent, "type"),
        stdID(kItemIndent, "std_id"), computeMode(kItemIndent, "compute_mode"), hkType(kItemIndent, "hk_type"),
        fbLogID(kItemIndent, "fb_log_id"), fbActID(kItemIndent, "fb_act_id");
    static const ItemTag entry("exercise_info");
    const auto source = note.type();
    // No stored form for any other source.
    if (source != MNLifestyleSourceStandard && source != MNLifestyleSourceHealthKit && source != MNLifestyleSourceFitbit) {
        // Leaves before the opening tag is written, so no half element results. The list element
        // around the items is written by the caller and stays even if none of its items had a
        // form.
        return;
    }
    out += entry.open;
    decimalField(out, minutes, note.minutes());
    decimalField(out, calories, note.calories());
    int32Field(out, type, static_cast<std::int64_t>(source));
    // Minutes, calories and type are common to all sources; what follows identifies the exercise
    // in the terms of its source, so the reader needs the type to know which fields to expect.
    if (source == MNLifestyleSourceStandard) {
        integerField(out, stdID, note.stdID());
        int32Field(out, computeMode, static_cast<std::int64_t>(note.computationMode()));
    } else if (source == MNLifestyleSourceHealthKit) {
        integerField(out, hkType, static_cast<std::int64_t>(note.hkType()));
    } else {
        // An absent Fitbit id leaves its element out altogether, unlike the catalogue fields,
        // which write kNull.
        if (note.fbLogID()) textField(out, fbLogID, *note.fbLogID());
        if (note.fbActID()) textField(out, fbActID, *note.fbActID());
    }
    out += entry.close;
}

void appendNutrition(std::string& out, const MNNutritionNote& note, WrittenDays&) {
    static const Tag calories(kItemIndent, "calories"), type(kItemIndent, "type");
    static const ItemTag entry("nutrition_info");
    out += entry.open;
    decimalField(out, calories, note.calories());
    int32Field(out, type, static_cast<std::int64_t>(note.type()));
    out += entry.close;
}

void appendSleep(std::string& out, const MNSleepNote& note, WrittenDays& days) {
    static const Tag startDay(kItemIndent, "start_yyyymmdd"), startTime(kItemIndent, "start_hhmmss"),
        endDay(kItemIndent, "end_yyyymmdd"), endTime(kItemIndent, "end_hhmmss"), type(kItemIndent, "type"),
        fbLogID(kItemIndent, "fb_log_id"), fbDuration(kItemIndent, "fb_duration");
    static const ItemTag entry("sleep_info");
    out += entry.open;
    // A day that is none (a tracker's night may have none) or no real day is left out: the
    // reader refuses the whole document for such a day, takes a tracker's night without it and
    // drops any other night that lacks one.
    if (days.orNone(note.startYYYYMMDD()) != 0) integerField(out, startDay, note.startYYYYMMDD());
    // The time is written even if its day was left out, so a night can have a start_hhmmss without
    // a start_yyyymmdd.
    integerField(out, startTime, note.startHHMMSS());
    // orNone is called for its record as much as for its answer: a real end day beyond the
    // recordable range is left out here and also noted in days, which gives up the document.
    if (days.orNone(note.endYYYYMMDD()) != 0) integerField(out, endDay, note.endYYYYMMDD());
    integerField(out, endTime, note.endHHMMSS());
    int32Field(out, type, static_cast<std::int64_t>(note.type()));
    // Only a Fitbit night has a log id and a duration. A night of another source that happens to
    // hold them is written without.
    if (note.type() == MNLifestyleSourceFitbit) {
        if (note.fbLogID()) textField(out, fbLogID, *note.fbLogID());
        integerField(out, fbDuration, note.fbDuration());
    }
    out += entry.close;
}

void appendStep(std::string& out, const MNStepNote& note, WrittenDays&) {
    static const Tag count(kItemIndent, "count"), distance(kItemIndent, "distance"), type(kItemIndent, "type");
    static const ItemTag entry("step_info");
    out += entry.open;
    // The count is a whole number and the distance a decimal, matching the readers in
    // setStepValue.
    integerField(out, count, note.count());
    decimalField(out, distance, note.distance());
    int32Field(out, type, static_cast<std::int64_t>(note.type()));
    out += entry.close;
}

void appendWater(std::string& out, const MNWaterNote& note, WrittenDays&) {
    static const Tag amount(kItemIndent, "amount");
    static const ItemTag entry("water_info");
    // A water entry consists of its amount alone; it has no source type, unlike the other four
    // lists.
    out += entry.open;
    integerField(out, amount, note.amount());
    out += entry.close;
}

// One value of a scanned list item into its note, as each note's initWithDictionary reads it
// from a tree (null values are passed over before). The writer's tests hold both readings to
// the same document.
void setExerciseValue(MNExerciseNote& note, std::string_view key, const nlohmann::json& value) {
    // A key that matches no branch is ignored. A key added to the note's initWithDictionary needs
    // a branch here as well, or the scan and the tree would give different documents for the same
    // row.
    if (key == "std_id") note.setStdID(JSONLongValue(value));
    else if (key == "compute_mode") note.setComputationMode(JSONUnsignedValue(value));
    else if (key == "hk_type") note.setHkType(JSONUnsignedValue(value));
    else if (key == "fb_act_id") note.setFbActID(JSONTextValue(value));
    else if (key == "fb_log_id") note.setFbLogID(JSONTextValue(value));
    else if (key == "minutes") note.setMinutes(JSONFloatValue(value));
    else if (key == "calories") note.setCalories(JSONFloatValue(value));
    else if (key == "type") note.setType(JSONUnsignedValue(value));
}

// As for exercises, the type is taken over unchecked at this point; appendNutrition writes
// whatever it holds.
void setNutritionValue(MNNutritionNote& note, std::string_view key, const nlohmann::json& value) {
    if (key == "type") note.setType(JSONUnsignedValue(value));
    else if (key == "calories") note.setCalories(JSONFloatValue(value));
}

// Each branch sets one field without looking at the others, so the members may come in any order.
// Which of them count for the night's source is decided later, in appendSleep.
void setSleepValue(MNSleepNote& note, std::string_view key, const nlohmann::json& value) {
    if (key == "type") note.setType(JSONUnsignedValue(value));
    else if (key == "fb_log_id") note.setFbLogID(JSONTextValue(value));
    else if (key == "start_yyyymmdd") note.setStartYYYYMMDD(JSONLongValue(value));
    else if (key == "start_hhmmss") note.setStartHHMMSS(JSONLongValue(value));
    else if (key == "end_yyyymmdd") note.setEndYYYYMMDD(JSONLongValue(value));
    else if (key == "end_hhmmss") note.setEndHHMMSS(JSONLongValue(value));
    else if (key == "fb_duration") note.setFbDuration(JSONLongValue(value));
}

void setStepValue(MNStepNote& note, std::string_view key, const nlohmann::json& value) {
    if (key == "type") note.setType(JSONUnsignedValue(value));
    else if (key == "count") note.setCount(JSONLongValue(value));
    else if (key == "distance") note.setDistance(JSONFloatValue(value));
}

void setWaterValue(MNWaterNote& note, std::string_view key, const nlohmann::json& value) {
    if (key == "amount") note.setAmount(JSONLongValue(value));
}

template <typename Note, void (*Append)(std::string&, const Note&, WrittenDays&)>
void appendFromTree(std::string& out, const nlohmann::json& item, WrittenDays& days) {
    // The note made from the item lives until the end of this statement, which covers the whole
    // call that reads it.
    Append(out, Note::initWithDictionary(item), days);
}

template <typename Note, void (*Append)(std::string&, const Note&, WrittenDays&),
          void (*Set)(Note&, std::string_view, const nlohmann::json&)>
void appendFromScan(std::string& out, const OtherDataScan& scan, std::uint32_t item, WrittenDays& days) {
    // Starts from the note's own defaults, so a member that is absent or null leaves its field at
    // the default.
    Note note;
    for (auto* member = scan.itemMembersBegin(item); member != scan.itemMembersEnd(item); ++member) {
        if (member->scalar.kind != OtherDataScan::Scalar::Kind::Null) Set(note, member->key, member->scalar.json());
    }
    Append(out, note, days);
}

// The tags of a note's own fields.
struct NoteTags {
    // These names serve both as keys in other_data and as element names. The fertility tags are
    // built from the same array in the same order, so index i means the same field in both.
    static constexpr const char* kFertilityKeys[] = {"ttc_opk",       "ttc_fm",         "ttc_ferning",    "ttc_ovw",
                                                     "ttc_artiinsem", "ttc_intrainsem", "ttc_vitro",      "pregnancy_test",
                                                     "temp_hhmmss",   "temp_disregarded"};
    static constexpr const char* kIntimacyKeys[] = {"intimate_protected", "intimate_orgasm", "intimate_position"};
    // Columns of the notes table that also name their elements. appendNoteEntries counts four of
    // them in an array and two loops, so a change in number has to be made there too.
    static constexpr const char* kCervixColumns[] = {"cm", "co_position", "co_texture", "co_opening"};
    struct Lifestyle {
        // Only a view of the key given to add(), so that text must live as long as the shared tags
        // do.
        std::string_view key;
        Tag tag;
        // Two ways to the same text: one writes an item from a parsed tree, the other from the
        // scan. appendNoteEntries chooses between them once per row.
        void (*fromTree)(std::string&, const nlohmann::json&, WrittenDays&);
        void (*fromScan)(std::string&, const OtherDataScan&, std::uint32_t, WrittenDays&);
    };

    // pill and pillItem produce the same tags but mean different things: the first is the note's
    // yes or no flag, the second one item inside the pills list.
    Tag yyyymmdd{kNoteIndent, "yyyymmdd"}, intimate{kNoteIndent, "intimate"}, weight{kNoteIndent, "weight"},
        temp{kNoteIndent, "temp"}, pill{kNoteIndent, "pill"}, remark{kNoteIndent, "remark"},
        moods{kNoteIndent, "moods", true}, mood{kNoteIndent, "mood"}, pills{kNoteIndent, "pills", true},
        pillItem{kNoteIndent, "pill"};
    std::vector<Tag> cervix, fertility, intimacy;
    std::vector<Lifestyle> lifestyle;

    NoteTags() {
        for (const char* name : kCervixColumns) cervix.emplace_back(kNoteIndent, name);
        for (const char* key : kFertilityKeys) fertility.emplace_back(kNoteIndent, key);
        for (const char* key : kIntimacyKeys) intimacy.emplace_back(kNoteIndent, key);
        // The order of the add() calls below is the order in which the lists appear in each note.
        auto add = [this](const char* key, auto fromTree, auto fromScan) {
            lifestyle.push_back({key, Tag(kNoteIndent, key, true), fromTree, fromScan});
        };
        add(other_data_keys::ExerciseInfos, appendFromTree<MNExerciseNote, appendExercise>,
            appendFromScan<MNExerciseNote, appendExercise, setExerciseValue>);
        add(other_data_keys::NutritionInfos, appendFromTree<MNNutritionNote, appendNutrition>,
            appendFromScan<MNNutritionNote, appendNutrition, setNutritionValue>);
        add(other_data_keys::SleepInfos, appendFromTree<MNSleepNote, appendSleep>,
            appendFromScan<MNSleepNote, appendSleep, setSleepValue>);
        add(other_data_keys::StepInfos, appendFromTree<MNStepNote, appendStep>,
            appendFromScan<MNStepNote, appendStep, setStepValue>);
        add(other_data_keys::WaterInfos, appendFromTree<MNWaterNote, appendWater>,
            appendFromScan<MNWaterNote, appendWater, setWaterValue>);
    }
    // Built on first use and only read afterwards, so several documents can be written from it at
    // the same time.
    static const NoteTags& shared() {
        static const NoteTags tags;
        return tags;
    }
};

void appendNoteEntries(std::string& out, ResultSet& rs, const IDNameMap& symptomNames, const IDNameMap& moodNames,
                       const IDNameMap& pillNames, const NoteFlags& f, WrittenDays& days) {
    using namespace std::string_view_literals;
    static const nlohmann::json kNone;
    const NoteTags& tags = NoteTags::shared();
    // Each lookup points into the map it was given, so the three maps must stay unchanged until
    // the last row is written.
    const NameLookup symptomLookup(symptomNames), moodLookup(moodNames), pillLookup(pillNames);

    // Columns by index, looked up once for the whole query.
    const int yyyymmddColumn = rs.columnIndex("yyyymmdd"), intimateColumn = rs.columnIndex("intimate"),
              weightColumn = rs.columnIndex("weight"), tempColumn = rs.columnIndex("temp"),
              pillColumn = rs.columnIndex("pill"), otherColumn = rs.columnIndex("other_data"),
              remarkColumn = rs.columnIndex("remark"), symptomsColumn = rs.columnIndex("symptoms"),
              moodsColumn = rs.columnIndex("moods"), pillsColumn = rs.columnIndex("pills");
    int cervixColumns[4];
    for (int i = 0; i < 4; ++i) cervixColumns[i] = rs.columnIndex(NoteTags::kCervixColumns[i]);

    // other_data is read in one pass where it has the plain shape the application writes, and
    // as a tree otherwise; both read the same values.
    OtherDataScan scan;
    // Filled only for rows the scan did not take, and not cleared in between. After a scanned row
    // it may still hold the values of an earlier note, so it must be read only while scanned is
    // false.
    nlohmann::json tree;
    std::string scratch;
    while (rs.next()) {
        if (!days.takesRow(rs, yyyymmddColumn, "ptnotes2")) continue; // as for periods
        out += "\t\t<note>\n"sv;
        int32Field(out, tags.yyyymmdd, rs.longForColumnIndex(yyyymmddColumn));
        // Any stored value other than 0 counts as yes and is written as 1.
        if (!f.excludeIntimacy) flagField(out, tags.intimate, rs.longForColumnIndex(intimateColumn) != 0);
        if (!f.excludeFertility) {
            for (int i = 0; i < 4; ++i) int32Field(out, tags.cervix[i], rs.longForColumnIndex(cervixColumns[i]));
        }
        // Weight and temperature are single-precision values of the note.
        if (!f.excludeWeight) decimalField(out, tags.weight, static_cast<float>(rs.doubleForColumnIndex(weightColumn)));
        // Temperature goes with the fertility data and not with the weight, so excludeFertility is
        // the flag that removes it.
        if (!f.excludeFertility) decimalField(out, tags.temp, static_cast<float>(rs.doubleForColumnIndex(tempColumn)));
        if (!f.excludePills) flagField(out, tags.pill, rs.longForColumnIndex(pillColumn) != 0);

        const std::string_view otherText = rs.textForColumnIndex(otherColumn);
        // With the test switch on, the scan is not even tried. Relaxed order is enough because the
        // flag guards no other data. When read() refuses a text, the row falls through to the
        // tree.
        const bool scanned = !readsOtherDataAsTree.load(std::memory_order_relaxed) && scan.read(otherText);
        if (!scanned) {
            // An empty or NULL column is passed as no text, and a text that yields no dictionary
            // becomes an empty object, so that each key then reads as absent and the note is still
            // written.
            tree = MNNote2::dictionaryFromOtherDataColumnText(
                       otherText.empty() ? std::nullopt : std::optional<std::string>(std::string(otherText)))
                       .value_or(nlohmann::json::object());
            // A top level that is an array or a single value counts as a dictionary without keys.
            if (!tree.is_object()) tree = nlohmann::json::object();
        }
        // Returns a reference into tree, or the shared null for an absent key. It holds only for
        // the current row, as the next unscanned row assigns tree anew.
        auto treeValue = [&](std::string_view key) -> const nlohmann::json& {
            auto it = tree.find(key);
            return it == tree.end() ? kNone : *it;
        };
        auto integerOf = [&](std::string_view key) {
            return scanned ? JSONIntegerValue(scan.value(key)) : JSONIntegerValue(treeValue(key));
        };
        if (!f.excludeFertility) {
            // An element is written for each key, whether other_data has it or not, so notes
            // differ in the values of these fields and not in their number.
            for (std::size_t i = 0; i < tags.fertility.size(); ++i) {
                int32Field(out, tags.fertility[i], integerOf(NoteTags::kFertilityKeys[i]));
            }
        }
        // Tested apart from excludeIntimacy: the plain yes or no above can be in the document
        // while these details are not.
        if (!f.excludeAdvancedIntimacy) {
            for (std::size_t i = 0; i < tags.intimacy.size(); ++i) {
                int32Field(out, tags.intimacy[i], integerOf(NoteTags::kIntimacyKeys[i]));
            }
        }

        if (!f.excludeTextNotes) {
            const std::string_view remark = rs.textForColumnIndex(remarkColumn);
            // An empty or NULL remark gets no element at all, rather than one with kNull in it.
            if (!remark.empty()) {
                out += tags.remark.open;
                XmlAppendCData(out, remark);
                out += tags.remark.close;
            }
        }
        // The scan refuses nested objects, so a delivery record is always read from the tree.
        if (!scanned) {
            // An absent key gives the shared null, which is no object, so nothing is written.
            // excludeTextNotes does not remove the element; it only reduces it to the delivery
            // status.
            if (const nlohmann::json& info = treeValue(other_data_keys::PregnancyInfo); info.is_object()) {
                appendField(out, kNoteIndent, "pregnancy_info", pregnancyInfoValue(info, f.excludeTextNotes));
            }
        }
        if (!f.excludeSymptomsAndMoods) {
            const std::string_view symptoms = rs.textForColumnIndex(symptomsColumn);
            if (!symptoms.empty()) appendSymptoms(out, symptoms, symptomLookup, scratch);
            const std::string_view moods = rs.textForColumnIndex(moodsColumn);
            // Without the check for an empty text, a note with no moods would get a list holding
            // one mood named kNull, from the single empty piece that forEachPiece makes of "".
            if (!moods.empty()) appendItems(out, tags.moods, tags.mood, moods, moodLookup);
        }
        if (!f.excludePills) {
            const std::string_view pills = rs.textForColumnIndex(pillsColumn);
            if (!pills.empty()) appendItems(out, tags.pills, tags.pillItem, pills, pillLookup);
        }
        if (!f.excludeLifestyle) {
            // The two branches must agree on when a list is written and in what order, since which
            // of them runs depends only on the shape of the row's text.
            for (const NoteTags::Lifestyle& list : tags.lifestyle) {
                if (scanned) {
                    const OtherDataScan::Member* member = scan.find(list.key);
                    // A list that is absent, is something other than a list, or has no items
                    // leaves out its element too, just as the tree branch does.
                    if (!member || !member->isList || member->itemCount == 0) continue;
                    out += list.tag.open;
                    // The items of a list lie one after another in the scan. With firstItem 4 and
                    // itemCount 2, items 4 and 5 are written.
                    for (std::uint32_t i = 0; i < member->itemCount; ++i) list.fromScan(out, scan, member->firstItem + i, days);
                    out += list.tag.close;
                } else {
                    const nlohmann::json& items = treeValue(list.key);
                    if (!items.is_array() || items.empty()) continue;
                    out += list.tag.open;
                    for (const auto& item : items) list.fromTree(out, item, days);
                    out += list.tag.close;
                }
            }
        }
        out += "\t\t</note>\n"sv;
    }
}

template <typename Append>
std::string collect(ResultSet& rs, Append append) {
    // Gives the writers, which append to a buffer, the form of a function that returns its text.
    std::string out;
    append(out, rs);
    return out;
}

template <void (*Append)(std::string&, ResultSet&, WrittenDays&)>
void withDays(std::string& out, ResultSet& rs) {
    // Lives for one call, so an operation on a single table leaves out the rows it cannot carry
    // without naming them; only the whole document reports one.
    WrittenDays days;
    Append(out, rs, days);
}

} // namespace

bool MNDataCodec::optionIsSet(const nlohmann::json& options, const char* key) {
    // Options that are no object, such as a null, count as having nothing set.
    if (!options.is_object()) return false;
    auto it = options.find(key);
    if (it == options.end()) return false;
    if (it->is_boolean()) return it->get<bool>();
    // is_number_integer() is true for unsigned numbers as well, so these are picked out first and
    // read in their own type.
    if (it->is_number_unsigned()) return it->get<std::uint64_t>() != 0;
    if (it->is_number_integer()) return it->get<std::int64_t>() != 0;
    if (it->is_number_float()) return it->get<double>() != 0;
    // A text, a null, a list or an object does not set an option, not even the text "1" or "true".
    return false;
}

void MNDataCodec::setReadsOtherDataAsTreeForTesting(bool tree) {
    readsOtherDataAsTree = tree;
    // Makes the switch known to the test seams, since it stays in force until it is set again.
    foundation::testseams::note("MNDataCodec::setReadsOtherDataAsTreeForTesting", tree);
}

// ---- Live values ------------------------------------------------------------------------------------

MNDataCodec::LiveValues MNDataCodec::liveValues() {
    // Checked before the catalogues are read: their queries use the store's handle too.
    MENOLIA_ASSERT_MAIN_THREAD();
    // Everything the document needs from the record classes is gathered here, so that the writing
    // itself can run on another thread with nothing but the database handle and these copies.
    LiveValues live;
    live.symptomNames = Symptom::allSymptomsIDNameDictionary();
    live.moodNames = Mood::allMoodsIDNameDictionary();
    live.pillNames = MNPill::allPillsIDNameDictionary();
    // Stays empty when there is no such period; a partner copy then takes periods from the same
    // day as notes.
    if (auto earliest = Period::earliestStartPeriodAffectingComputation()) {
        live.earliestStartAffectingComputation = earliest->yyyymmdd();
    }
    live.ttcMode = TTCSettings::enabledTTCMode();
    live.ttcPredictUsingLuteal = TTCSettings::predictPeriodsUsingLutealLengthSettingValue();
    return live;
}

// ---- Pieces -------------------------------------------------------------------------------------------

std::string MNDataCodec::entryWithName(const std::string& section, const std::string& content) {
    // The content is placed between the tags as it is and has to consist of finished lines of XML.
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
    // The leading line break puts the first field on a line of its own after the opening tag. Four
    // tabs are one more than a note's field has, so the result fits as the value of such a field.
    std::string out = "\n";
    for (const auto& [field, value] : attributes) appendField(out, "\t\t\t\t", field, value);
    return out;
}

// ---- Per-table operations ---------------------------------------------------------------------------

std::string MNDataCodec::xmlFromDBInfoResultSet(ResultSet& rs) { return collect(rs, appendDBInfoEntries); }
// withDays supplies the WrittenDays that the period writer needs, which gives it the two
// parameters that collect() calls with.
std::string MNDataCodec::xmlFromPeriodResultSet(ResultSet& rs) { return collect(rs, withDays<appendPeriodEntries>); }
std::string MNDataCodec::xmlFromSymptomResultSet(ResultSet& rs) { return collect(rs, appendSymptomEntries); }
std::string MNDataCodec::xmlFromMoodResultSet(ResultSet& rs) { return collect(rs, appendMoodEntries); }
std::string MNDataCodec::xmlFromPillResultSet(ResultSet& rs) { return collect(rs, appendPillEntries); }
std::string MNDataCodec::xmlFromFitbitExerciseResultSet(ResultSet& rs) { return collect(rs, appendFitbitExerciseEntries); }
std::string MNDataCodec::xmlFromOvulationResultSet(ResultSet& rs) { return collect(rs, withDays<appendOvulationEntries>); }

std::string MNDataCodec::xmlFromNoteResultSet(ResultSet& rs, const IDNameMap& symptomDict, const IDNameMap& moodDict,
                                              const IDNameMap& pillDict, bool excludeFertility,
                                              bool excludeSymptomsAndMoods, bool excludePills, bool excludeIntimacy,
                                              bool excludeAdvancedIntimacy, bool excludeWeight, bool excludeTextNotes,
                                              bool excludeLifestyle) {
    std::string out;
    WrittenDays days;
    // The flags are matched to NoteFlags by position, so their order here must stay that of the
    // struct.
    appendNoteEntries(out, rs, symptomDict, moodDict, pillDict,
                      {excludeFertility, excludeSymptomsAndMoods, excludePills, excludeIntimacy,
                       excludeAdvancedIntimacy, excludeWeight, excludeTextNotes, excludeLifestyle},
                      days);
    return out;
}

// ---- The document -------------------------------------------------------------------------------------

std::string MNDataCodec::xmlEncodedDataOfDatabase(const DatabaseHandle& db, const nlohmann::json& options,
                                                  UncarriedRecord* uncarried) {
    // On the main thread the values are read in place. Waiting below for a task that this same
    // thread has to run would block it for good.
    if (foundation::RunLoop::main().isMainThread())
        return xmlEncodedDataOfDatabase(db, options, liveValues(), uncarried);
    // The record classes and their caches belong to the main thread: read them there.
    auto promise = std::make_shared<std::promise<LiveValues>>();
    std::future<LiveValues> future = promise->get_future();
    // The task holds its own share of the promise, which therefore lives until set_value has
    // returned, even if the waiting thread has already woken and left this function.
    foundation::dispatchMain([promise] { promise->set_value(liveValues()); });
    // get() blocks until the main thread has run the task. The caller must not hold anything the
    // main thread may be waiting for at that moment. The queries that follow run on the calling
    // thread.
    return xmlEncodedDataOfDatabase(db, options, future.get(), uncarried);
}

std::string MNDataCodec::xmlEncodedDataOfDatabase(const DatabaseHandle& db, const nlohmann::json& options,
                                                  const LiveValues& live, UncarriedRecord* uncarried) {
    namespace o = backup_options;
    // An option that is not given counts as off, so empty options produce the complete backup.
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
        // On 4 May 2024, 124 days back is 1 January, so windowStart is 20240101 and the notes of
        // that day are still included.
        windowStart = DayKeyFromDate(DateByAddingDaysKeepingLocalTime(foundation::Clock::now(), -kPartnerWindowDays));
        periodStart = windowStart;
        // This can only move the start back. With windowStart 20240101 and an earliest start of
        // 20231220, period events reach back to 20231220 while notes still begin at 20240101. A
        // later start, or none, leaves both the same.
        if (live.earliestStartAffectingComputation && *live.earliestStartAffectingComputation < windowStart) {
            periodStart = *live.earliestStartAffectingComputation;
        }
    }
    const std::string root = companion ? "companion_data" : "backup";
    // Shared by all sections, so the record it keeps is the first in the order of the document,
    // whether from periods, ovulations or notes.
    WrittenDays days;

    auto query = [&](const std::string& sql, const SqlArgs& args = {}) {
        // Without a handle a section gets an empty ResultSet instead of a call through a null
        // pointer.
        return db ? db->executeQuery(sql, args) : ResultSet();
    };

    // The buffer is reserved once, from the counts of the rows written and a generous size per
    // entry, so that the text of twenty years is not copied over and over as it grows.
    auto count = [&](const std::string& sql, const SqlArgs& args = {}) -> std::size_t {
        ResultSet rs = query(sql, args);
        // The count is held at 0 or above before the cast, because a negative number would turn
        // into a huge size_t and spoil the reservation.
        return rs.next() ? static_cast<std::size_t>(std::max<std::int64_t>(0, rs.longForColumnIndex(0))) : 0;
    };
    const std::size_t notes = companion ? count("SELECT count(*) FROM ptnotes2 WHERE yyyymmdd >= ?", {windowStart})
                                        : count("SELECT count(*) FROM ptnotes2");
    // An upper estimate: rows that a type filter leaves out later are counted too. The number only
    // sizes the buffer and does not limit what is written.
    const std::size_t periods = companion ? count("SELECT count(*) FROM periods WHERE yyyymmdd >= ?", {periodStart})
                                          : count("SELECT count(*) FROM periods");
    std::string out;
    // 7000 notes and 1500 periods reserve 65536 + 11200000 + 144000 = 11409536 bytes. If the
    // entries turn out longer, the string grows as usual.
    out.reserve(64 * 1024 + notes * 1600 + periods * 96);
    // Tens of megabytes of fresh memory, filled once: a fault per 4 KB page cost more than the
    // writing, and below a large page's size (two years of notes) every page was one.
    foundation::takeForFilling(out.data(), out.capacity());
    out += "<?xml version=\"1.0\"?>\n<";
    out += root;
    out += " version=\"1.0\">\n";

    appendSectionStart(out, "db_infos");
    {
        ResultSet rs = query("SELECT * FROM db_info");
        appendDBInfoEntries(out, rs);
    }
    // These two settings come from the live values and follow the table's own rows inside the same
    // section. A full backup does not get them.
    if (companion) {
        appendEntry(out, "db_info",
                    {{"key", CompanionTTCPredictUsingLutealKey}, {"value", flag(live.ttcPredictUsingLuteal)}});
        appendEntry(out, "db_info", {{"key", CompanionTTCModeKey}, {"value", flag(live.ttcMode)}});
    }
    appendSectionEnd(out, "db_infos");

    appendSectionStart(out, "periods");
    // Rows of type 4 go with the fertility data and all other types with the periods, so the query
    // is skipped only when both are excluded. The section tags are written regardless, which
    // leaves an empty section.
    if (!(excludePeriods && excludeFertility)) {
        ResultSet rs;
        // With periods excluded only the type 4 rows remain. They start at windowStart, since the
        // longer reach back to periodStart serves the predictions made from periods.
        if (excludePeriods) {
            rs = companion ? query("SELECT * FROM periods WHERE yyyymmdd >= ? and type = 4 ORDER BY yyyymmdd",
                                   {windowStart})
                           : query("SELECT * FROM periods WHERE type = 4 ORDER BY yyyymmdd DESC");
        } else if (companion) {
            rs = excludeFertility
                     ? query("SELECT * FROM periods WHERE yyyymmdd >= ? and type != 4 ORDER BY yyyymmdd", {periodStart})
                     : query("SELECT * FROM periods WHERE yyyymmdd >= ? ORDER BY yyyymmdd", {periodStart});
        } else {
            // A full backup lists its period rows from the newest to the oldest, while a partner
            // copy lists them from the oldest on.
            rs = excludeFertility ? query("SELECT * FROM periods WHERE type != 4 ORDER BY yyyymmdd DESC")
                                  : query("SELECT * FROM periods ORDER BY yyyymmdd DESC");
        }
        appendPeriodEntries(out, rs, days);
    }
    appendSectionEnd(out, "periods");

    appendSectionStart(out, "symptoms");
    if (!excludeSymptomsAndMoods) {
        // Ordered by pk, so the same rows come out in the same order each time.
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
    // Removes only the catalogue. The pill flag and pill lists of each note are removed by the
    // same option inside appendNoteEntries.
    if (!excludePills) {
        ResultSet rs = query("SELECT * FROM pills ORDER BY pk");
        appendPillEntries(out, rs);
    }
    appendSectionEnd(out, "pills");

    // When lifestyle data is excluded the whole section is absent, tags included, unlike the
    // sections above, which stay as empty elements.
    if (!excludeLifestyle) {
        appendSectionStart(out, "fitbit_exercises");
        ResultSet rs = query("SELECT * FROM fitbit_exercises ORDER BY pk");
        appendFitbitExerciseEntries(out, rs);
        appendSectionEnd(out, "fitbit_exercises");
    }

    if (companion) {
        appendSectionStart(out, "ovulations");
        // In a partner copy the section is always present but stays empty unless fertility data is
        // included and the TTC mode is on.
        if (!excludeFertility && live.ttcMode) {
            // The limit is periodStart and not windowStart, so the cycles reach back as far as the
            // period rows written above.
            ResultSet rs = query("SELECT * FROM ovulations WHERE cycle >= ? ORDER BY cycle", {periodStart});
            appendOvulationEntries(out, rs, days);
        }
        appendSectionEnd(out, "ovulations");
    }

    appendSectionStart(out, "notes");
    {
        ResultSet rs = companion ? query("SELECT * FROM ptnotes2 WHERE yyyymmdd >= ? ORDER BY yyyymmdd", {windowStart})
                                 : query("SELECT * FROM ptnotes2 ORDER BY yyyymmdd");
        // The fifth flag, excludeAdvancedIntimacy, is companion itself: no option controls it, so
        // a partner copy leaves those details out and a full backup has them.
        appendNoteEntries(out, rs, live.symptomNames, live.moodNames, live.pillNames,
                          {excludeFertility, excludeSymptomsAndMoods, excludePills, excludeIntimacy, companion,
                           excludeWeight, excludeTextNotes, excludeLifestyle},
                          days);
    }
    appendSectionEnd(out, "notes");

    // Checked only after the last section, because any dated section may have met such a day. The
    // empty result is the sign of failure, as a finished document has at least its root element.
    // The record is copied out only if the caller passed a place for it, and that place is left
    // untouched on success.
    if (days.uncarried()) {
        if (uncarried) *uncarried = *days.uncarried();
        return {};
    }
    // The root's closing tag ends the text, with no line break after it.
    out += "</";
    out += root;
    out += ">";
    return out;
}
