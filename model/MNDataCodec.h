#pragma once
// The backup document: the whole data set (or a partner's share of it) as one XML text, and
// the way back from such a text to a database file.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "model/Database.h"
#include "model/DateFunctions.h"

// Option keys; each holds a boolean (or a number, non-zero meaning yes). An absent key, or no
// options at all, means no.
namespace backup_options {
inline constexpr const char* ExcludePeriods = "excludePeriods";
inline constexpr const char* ExcludeFertility = "excludeFertility";
inline constexpr const char* ExcludeIntimacy = "excludeIntimacy";
inline constexpr const char* ExcludeSymptomsAndMoods = "excludeSymptomsAndMoods";
inline constexpr const char* ExcludeWeight = "excludeWeight";
inline constexpr const char* ExcludePills = "excludePills";
inline constexpr const char* ExcludeLifestyle = "excludeLifestyle";
inline constexpr const char* ExcludeTextNotes = "excludeTextNotes";
inline constexpr const char* CompanionDataOnly = "companionDataOnly";
} // namespace backup_options

class MNDataCodec {
public:
    MNDataCodec() = delete;

    // What the document holds for a missing text (a NULL column, an absent value, an id that
    // the catalogue lacks).
    static constexpr const char* MissingText = "(null)";

    // Whether an option is on: a true boolean or a non-zero number.
    static bool optionIsSet(const nlohmann::json& options, const char* key);

    // Field name -> value text as it goes into the document (already escaped or wrapped), in
    // the order the fields are written.
    using Fields = std::vector<std::pair<std::string, std::string>>;
    // "%d" of a catalogue primary key -> name.
    using IDNameMap = std::map<std::string, std::string>;

    // What the document takes from the live store and settings rather than from the database
    // being written, as liveValues() reads them.
    struct LiveValues {
        IDNameMap symptomNames;
        IDNameMap moodNames;
        IDNameMap pillNames;
        // Day key of the oldest period start that the predictions use; none without one.
        std::optional<DayKey> earliestStartAffectingComputation;
        bool ttcMode = false;
        bool ttcPredictUsingLuteal = false;
    };
    // Main thread only: a call from another thread aborts before anything is read.
    static LiveValues liveValues();

    // ---- Writing ----
    // The document of `db` (a copy of the store's file) as UTF-8 bytes, from any thread. The live
    // values are read on the main thread: directly when called there, otherwise through the main
    // loop, which must then be running (the caller waits for it).
    // Every row on a record day is written; rows on no day at all (0, or no calendar day) are
    // left out. A row on a real calendar day beyond the record days cannot be carried: then there
    // is no document (the empty text), and *dayBeyondRecordDays (when given) names the first
    // such day, so that the caller fails rather than hands on a document without it.
    static std::string xmlEncodedDataOfDatabase(const DatabaseHandle& db, const nlohmann::json& options,
                                                DayKey* dayBeyondRecordDays = nullptr);
    static std::string xmlEncodedDataOfDatabase(const DatabaseHandle& db, const nlohmann::json& options,
                                                const LiveValues& live, DayKey* dayBeyondRecordDays = nullptr);

    static std::string xmlFromDBInfoResultSet(ResultSet& rs);
    static std::string xmlFromPeriodResultSet(ResultSet& rs);
    static std::string xmlFromSymptomResultSet(ResultSet& rs);
    static std::string xmlFromMoodResultSet(ResultSet& rs);
    static std::string xmlFromPillResultSet(ResultSet& rs);
    static std::string xmlFromFitbitExerciseResultSet(ResultSet& rs);
    static std::string xmlFromOvulationResultSet(ResultSet& rs);
    static std::string xmlFromNoteResultSet(ResultSet& rs, const IDNameMap& symptomDict, const IDNameMap& moodDict,
                                            const IDNameMap& pillDict, bool excludeFertility,
                                            bool excludeSymptomsAndMoods, bool excludePills, bool excludeIntimacy,
                                            bool excludeAdvancedIntimacy, bool excludeWeight, bool excludeTextNotes,
                                            bool excludeLifestyle);

    // Tests: whether the writer reads every note's other_data as a JSON tree, as it does for the
    // texts its one-pass reading refuses, so that both ways can be compared.
    static void setReadsOtherDataAsTreeForTesting(bool tree);

    // The section piece around already written entries.
    static std::string entryWithName(const std::string& section, const std::string& content);
    static std::string sectionEntryWithName(const std::string& name, const Fields& attributes);
    static std::string subsectionWithName(const std::string& name, const Fields& attributes);
    // A line feed and one pregnancy field per entry (the value of pregnancy_info).
    static std::string subsectionWithAttributes(const Fields& attributes);

    // ---- Reading ----
    // Settings of a partner copy that act on this installation rather than travel in db_info.
    // The decoder only reports them; the restore applies them once the new data is in place.
    struct CompanionSettings {
        std::optional<bool> ttcPredictUsingLuteal;
        std::optional<bool> ttcMode;
    };

    // Builds "restore.sqlite" in the temporary folder from the document at `path`; its path, or
    // none when the document is refused or the database cannot be written. Only
    // companionDataOnly is read from the options; with it the companion settings found are
    // reported in *companionSettings (when given). When a write failed, *writeError (when given)
    // says so: no_space_on_device for a full device, io_error otherwise; it stays clear when
    // the document itself was refused.
    static std::optional<std::filesystem::path> decodedDatabasePathFromXMLDataAtPath(
        const std::filesystem::path& path, const nlohmann::json& options,
        CompanionSettings* companionSettings = nullptr, std::error_code* writeError = nullptr);
    // The same into the database file `file`, which is made afresh (whatever had that name goes,
    // with its side files) and removed again when the decoding fails. Its writes are committed
    // in one synced transaction. True when decoded.
    static bool decodeXMLDataAtPathIntoFile(const std::filesystem::path& path, const std::filesystem::path& file,
                                            const nlohmann::json& options,
                                            CompanionSettings* companionSettings = nullptr,
                                            std::error_code* writeError = nullptr);

    // The same decoding from the document's bytes into `db`, an empty database (":memory:" will
    // do), for a caller that holds the bytes and for fuzzing. False when the document is refused
    // or a write fails; nothing of it is then left in `db`. Options and companion settings as
    // above.
    static bool decodeXMLDataIntoDatabase(std::string_view bytes, Database& db, const nlohmann::json& options,
                                          CompanionSettings* companionSettings = nullptr);

    // The file name of the decoded database in the temporary folder.
    static constexpr const char* RestoreFileName = "restore.sqlite";
};
