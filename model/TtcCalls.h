#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <span>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "model/DateFunctions.h"

class Period;

// The script texts that call the TTC module, and the data document they carry. Every value
// goes into a text through ScriptJSON, never by pasting text together.
class TtcCalls {
public:
    // Note members the ovulation computation never needs; they keep the document small.
    static const std::vector<std::string>& excludedNoteAttributes();

    // Compact JSON that is safe inside a script text: UTF-8 (bytes that are not UTF-8 become
    // U+FFFD), U+2028 and U+2029 escaped, numbers written with "." whatever the C locale.
    static std::string ScriptJSON(const nlohmann::json& value);
    // Line and paragraph separators end a line in older script engines: a string holding one
    // would break the call. In JSON text they can only stand inside strings.
    static void escapeLineSeparators(std::string& text);
    // Appends `document` as ScriptJSON writes it (keys in order) with the notes' records, joined
    // by commas and written in pieces, put in place of its "notes" member; the pieces are escaped
    // in place.
    static void appendDocument(std::string& text, const nlohmann::json& document, std::span<std::string> notes);
    // A number with six decimals, as "%f" writes it in the C locale (36.6f gives "36.599998");
    // "0.000000" for a value that is no finite number.
    static std::string SixDecimals(double value);

    // The seven-member data document around the given note rows.
    static nlohmann::json dataDocument(nlohmann::json notes);
    // The document's members but its notes, each read on its own (a reader in turns reads one
    // a turn).
    struct DocumentMember {
        const char* name;
        nlohmann::json (*read)();
    };
    static const std::vector<DocumentMember>& documentMembers();
    // Note rows of one cycle: from its start up to the next start (all later notes when there
    // is none), in day order, without `excluded`.
    static nlohmann::json notesOfCycle(DayKey cycle, const std::vector<std::string>& excluded);

    // ---- Ovulations ----
    static std::string getOvulationsCall(const nlohmann::json& cycles, const nlohmann::json& document);
    // Every cycle, replacing every stored row.
    static std::string getAllOvulationsCall(const nlohmann::json& document);
    static std::string getOvulationWithCoverlineCall(const nlohmann::json& row, float coverline, std::int64_t day);

    // ---- Charts ----
    // The load call of a chart of `kind` (0 TTC, 1 weight, 2 symptoms, 3 temperature, 4 steps)
    // over the given period starts, starting on `startOn` (0 for none). `otherOptions` are
    // merged over the options for the symptoms chart only.
    static std::string loadChartCall(const std::vector<Period>& starts, unsigned kind, std::int64_t startOn,
                                     const std::optional<nlohmann::json>& otherOptions);
    static std::string getChartImagesCountCall();
    static std::string getChartImageCall(int index);

    static nlohmann::json platformOptions();
};
