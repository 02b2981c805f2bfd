/*
 * Decodes the oldest notes archive into notes and encodes notes back into the same format. Each
 * archived object passes through initWithCoder, which reads the fields and then brings older
 * symptom forms to type 5. The order there matters: type 4 is converted first and then runs
 * through the type 5 steps as well. Encoding writes the converted fields under the same keys that
 * decoding looks up.
 */
#include "model/Note.h"

#include <limits>

#include "model/DateFunctions.h"
#include "model/TextValues.h"

namespace {

// These keys are part of the archive format: a renamed key would leave that field of existing
// archives unread.
constexpr const char* kDateKey = "dateKey";
constexpr const char* kNoteKey = "noteKey";
constexpr const char* kTypeKey = "typeKey";
constexpr const char* kSymptomsKey = "symptomsKey";
constexpr const char* kSpottingKey = "spottingKey";
// Marks a text whose codes have already been moved into the symptoms.
constexpr const char* kCheckedPrefix = "checked:";

// Clamps instead of cutting off high bits, which could turn a large number into a valid note type:
// 4294967297 becomes 2147483647, not 1.
std::int32_t int32Of(std::int64_t value) {
    if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

} // namespace

std::optional<std::map<std::string, std::int64_t>> Note::symptomsFromCodedText(const std::string& text) {
    // Older versions always wrote eight digits; a shorter text cannot be read.
    if (text.size() < 8) return std::nullopt;
    // Each group is two digits, so group 3 is characters 6 and 7.
    auto group = [&text](std::size_t index) { return TextIntegerValue(text.substr(index * 2, 2)); };
    bool spotting = group(0) > 0;
    int flow = group(3);
    // Codes are one higher than the intensities, so code 0 becomes -1, meaning nothing recorded.
    // "01020003" gives Spotting 1, Cramps 1, Headaches -1 and Flow Notes 2. With spotting and flow
    // code 0, the flow is 0 instead of -1, so that the spotting day keeps a flow entry.
    return std::map<std::string, std::int64_t>{
        {"Spotting", spotting ? 1 : 0},
        {"Cramps", group(1) - 1},
        {"Headaches", group(2) - 1},
        {"Flow Notes", spotting && flow == 0 ? 0 : flow - 1},
    };
}

Note Note::initWithCoder(const ArchivedValue& coder) {
    Note note;
    const ArchivedValue& date = coder[kDateKey];
    // A field of another kind is passed over and keeps its default, here no date.
    if (date.kind == ArchivedValue::Kind::Date) note.date_ = date.date;
    const ArchivedValue& text = coder[kNoteKey];
    if (text.kind == ArchivedValue::Kind::String) note.notes_ = text.text;
    note.type_ = int32Of(coder[kTypeKey].longValue());
    const ArchivedValue& symptoms = coder[kSymptomsKey];
    if (symptoms.kind == ArchivedValue::Kind::Dictionary) {
        std::map<std::string, std::int64_t> map;
        // Keys and values are parallel lists, so values must be at least as long as keys. For a
        // repeated name the last value stays.
        for (std::size_t i = 0; i < symptoms.keys.size(); ++i) map[symptoms.keys[i]] = symptoms.values[i].longValue();
        note.symptoms_ = std::move(map);
    }
    note.isSpotting_ = coder[kSpottingKey].longValue() != 0;

    // The type changes even when the text is too short to decode; such a note keeps the symptoms
    // read from the dictionary.
    if (note.type_ == CodedSymptomsType) {
        note.type_ = SymptomsType;
        if (note.notes_) {
            if (auto coded = symptomsFromCodedText(*note.notes_)) note.symptoms_ = std::move(coded);
        }
    }
    if (note.type_ == SymptomsType) {
        // The prefix keeps a note that was encoded again from being converted twice, which would
        // replace its stored symptoms with values read from the prefixed text.
        if (note.notes_ && note.notes_->rfind(kCheckedPrefix, 0) != 0) {
            // A text too short to hold the codes leaves the symptoms as read.
            if (auto coded = symptomsFromCodedText(*note.notes_)) {
                note.symptoms_ = std::move(coded);
                note.notes_ = kCheckedPrefix + *note.notes_;
            }
        }
        // These two entries go before the check below, so that a note holding nothing else ends up
        // without symptoms.
        if (note.symptoms_) {
            note.symptoms_->erase("moods");
            note.symptoms_->erase("Intimate Today");
        }
        bool anyRecorded = false;
        if (note.symptoms_) {
            // Only -1 counts as not recorded; a 0 keeps the whole map, including its -1 entries.
            for (const auto& [name, value] : *note.symptoms_) anyRecorded = anyRecorded || value != -1;
        }
        if (!anyRecorded) note.symptoms_.reset();
    }
    return note;
}

void Note::encodeWithCoder(keyed_archive::Encoder& coder) const {
    coder.encodeObject(kDateKey, date_);
    coder.encodeObject(kNoteKey, notes_);
    coder.encodeInt32(kTypeKey, type_);
    std::optional<std::vector<std::pair<std::string, std::int64_t>>> symptoms;
    // The map is ordered by name, so equal symptoms are written in the same order.
    if (symptoms_) symptoms.emplace(symptoms_->begin(), symptoms_->end());
    coder.encodeObject(kSymptomsKey, symptoms);
    coder.encodeBool(kSpottingKey, isSpotting_);
}

namespace {

// A root that is no list gives none, while a list without Note objects gives an empty vector, so
// callers can tell the two apart.
std::optional<std::vector<Note>> notesFromRoot(const std::optional<ArchivedValue>& root) {
    if (!root || root->kind != ArchivedValue::Kind::Array) return std::nullopt;
    std::vector<Note> notes;
    for (const ArchivedValue& item : root->values) {
        if (item.kind == ArchivedValue::Kind::Object && item.className == "Note") {
            notes.push_back(Note::initWithCoder(item));
        }
    }
    return notes;
}

} // namespace

std::optional<std::vector<Note>> Note::notesFromArchiveData(const std::string& data) {
    return notesFromRoot(keyed_archive::decodeRootObject(data));
}

std::optional<std::vector<Note>> Note::notesFromArchiveFile(const std::filesystem::path& path) {
    return notesFromRoot(keyed_archive::decodeRootFile(path));
}

std::string Note::archivedDataWithNotes(const std::vector<Note>& notes) {
    keyed_archive::Encoder coder;
    std::vector<std::uint64_t> objects;
    for (const Note& note : notes) {
        // The class name must stay the one notesFromRoot looks for. Each note is closed before the
        // next begins, and the collected ids keep the order of the notes in the root list.
        coder.beginObject("Note");
        note.encodeWithCoder(coder);
        objects.push_back(coder.endObject());
    }
    return coder.finishWithRootArray(objects);
}

std::string Note::description() const {
    std::string symptoms = "(null)";
    if (symptoms_) {
        symptoms = "{";
        for (const auto& [name, value] : *symptoms_) {
            // A size above 1 means that an entry already follows the brace, as in "{Cramps = 1,
            // Spotting = 0}".
            if (symptoms.size() > 1) symptoms += ", ";
            symptoms += name + " = " + std::to_string(value);
        }
        symptoms += "}";
    }
    return "Note {type = " + std::to_string(type_) + ", symptoms - " + symptoms +
           ", date - " + (date_ ? ISO8601StringFromDate(date_) : std::string("(null)")) +
           ", spotting - " + (isSpotting_ ? "1" : "0") + ", notes - " + notes_.value_or("(null)") + "}";
}
