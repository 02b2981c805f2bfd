#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/KeyedArchive.h"
#include "platform/foundation/Date.h"

// One entry of the oldest notes archive ("notes.xml" in the documents folder), a keyed archive
// whose root is the list of notes. Decoding brings the older symptom codes to the later form;
// nothing is written back, so the conversion is done again at every decoding.
class Note {
public:
    // Note types: 1 a period start, 4 symptoms coded in the text (first form), 5 symptoms.
    enum : std::int32_t { PeriodStartType = 1, CodedSymptomsType = 4, SymptomsType = 5 };

    Note() = default;

    // Reads the five fields of an archived Note object and converts its symptoms.
    static Note initWithCoder(const ArchivedValue& coder);
    // Writes the five fields under their coder keys.
    void encodeWithCoder(keyed_archive::Encoder& coder) const;

    // The notes of an archive; none when the data is no keyed archive whose root is a list.
    // Items of the list that are not Note objects are passed over.
    static std::optional<std::vector<Note>> notesFromArchiveData(const std::string& data);
    static std::optional<std::vector<Note>> notesFromArchiveFile(const std::filesystem::path& path);
    // A keyed archive (binary property list) whose root is the list of these notes.
    static std::string archivedDataWithNotes(const std::vector<Note>& notes);

    // "Spotting" 1 or 0 (from groups 1), "Cramps", "Headaches", "Flow Notes" from a coded text
    // of eight digits; none when the text is shorter.
    static std::optional<std::map<std::string, std::int64_t>> symptomsFromCodedText(const std::string& text);

    const std::optional<foundation::Date>& date() const { return date_; }
    void setDate(std::optional<foundation::Date> date) { date_ = date; }
    const std::optional<std::string>& notes() const { return notes_; }
    void setNotes(std::optional<std::string> notes) { notes_ = std::move(notes); }
    std::int32_t type() const { return type_; }
    void setType(std::int32_t type) { type_ = type; }
    // Symptom name -> intensity (0 and 1 for "Spotting"); none when there are none.
    const std::optional<std::map<std::string, std::int64_t>>& symptoms() const { return symptoms_; }
    void setSymptoms(std::optional<std::map<std::string, std::int64_t>> symptoms) { symptoms_ = std::move(symptoms); }
    bool isSpotting() const { return isSpotting_; }
    void setIsSpotting(bool spotting) { isSpotting_ = spotting; }

    std::string description() const;

private:
    std::optional<foundation::Date> date_;
    std::optional<std::string> notes_;
    std::int32_t type_ = 0;
    std::optional<std::map<std::string, std::int64_t>> symptoms_;
    bool isSpotting_ = false;
};
