/*
 * Builds the text of script calls to TTCModule; the functions return strings and run nothing
 * themselves. Periods, settings, catalogues and ovulations are read from the model into one JSON
 * document, which is serialised together with the cycles and options as call arguments. JSON
 * values go through ScriptJSON, which also escapes the line separators a script literal may not
 * hold. The chart call takes another path for its notes: they are written directly as text and
 * spliced into the document, since they can be very large.
 */
#include "model/TtcCalls.h"

#include <charconv>
#include <cmath>

#include "model/DBInfo.h"
#include "model/MNNote2.h"
#include "model/MNOvulation.h"
#include "model/MNPill.h"
#include "model/Mood.h"
#include "model/Period.h"
#include "model/Symptom.h"
#include "model/TextFunctions.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/Strings.h"

using nlohmann::json;

namespace {

// The numbers index the table in ChartKindName, so the order here and there must stay the same.
enum ChartKind : unsigned { ChartTTC = 0, ChartWeight = 1, ChartSymptoms = 2, ChartTemp = 3, ChartStep = 4 };

// The search resumes after the inserted text, so a replacement that contains `from` still ends.
// `from` must not be empty, as an empty text would be found again forever.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

} // namespace

const std::vector<std::string>& TtcCalls::excludedNoteAttributes() {
    // Built once and returned by reference. The chart call does not use this list: it leaves out
    // only the remark, since its charts also need weights and symptoms.
    static const std::vector<std::string> excluded = {"remark", "symptoms", "moods", "pills", "weight"};
    return excluded;
}

namespace {

std::string plainJSON(const json& value) { return foundation::jsonForReaders(value); }

} // namespace

void TtcCalls::escapeLineSeparators(std::string& text) {
    // These are the UTF-8 bytes of U+2028 and U+2029, which JSON allows raw in strings but older
    // JavaScript treats as line ends. In JSON text they can occur only inside strings, so
    // replacing them throughout the text keeps it valid.
    replaceAll(text, "\xE2\x80\xA8", "\\u2028");
    replaceAll(text, "\xE2\x80\xA9", "\\u2029");
}

// Writes the document as an object but takes the content of "notes" from the given pieces,
// ignoring what the document holds there. The pieces are escaped in place, so the caller's strings
// change. The document must be a JSON object, because keys are read from it.
void TtcCalls::appendDocument(std::string& text, const json& document, std::span<std::string> notes) {
    text += '{';
    for (auto it = document.begin(); it != document.end(); ++it) {
        if (it != document.begin()) text += ',';
        text += ScriptJSON(it.key());
        text += ':';
        // Found by name because the JSON object sorts its keys, which puts "notes" in the middle
        // and not where it was inserted.
        if (it.key() == "notes") {
            text += '[';
            // No comma is put between pieces: they must already join up into a valid list of
            // elements.
            for (std::string& piece : notes) {
                escapeLineSeparators(piece);
                text += piece;
            }
            text += ']';
        } else {
            text += ScriptJSON(it.value());
        }
    }
    text += '}';
}

std::string TtcCalls::ScriptJSON(const json& value) {
    // The serialiser writes numbers with its own shortest-form routine, not with printf, so the
    // C locale's decimal comma never reaches the text.
    std::string text = plainJSON(value);
    escapeLineSeparators(text);
    return text;
}

std::string TtcCalls::SixDecimals(double value) {
    // to_chars would write an infinity or NaN as a word, which is no number in the script.
    if (!std::isfinite(value)) value = 0;
    // The largest double has 309 digits before the point; with sign, point and six decimals that
    // makes 317 characters, so the buffer is large enough.
    char buffer[400];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    if (error != std::errc()) return "0.000000";
    return std::string(buffer, end);
}

json TtcCalls::platformOptions() { return {{"platform", "ios"}}; }

const std::vector<TtcCalls::DocumentMember>& TtcCalls::documentMembers() {
    // The list holds function pointers, not data: it is built once, while each document calls the
    // readers again and gets current values. An entry added here appears in every document.
    static const std::vector<DocumentMember> members = {{"periods", &Period::allDataForTTCJS},
                                                        {"settings", &DBInfo::allDataForTTCJS},
                                                        {"symptoms", &Symptom::allDataForTTCJS},
                                                        {"moods", &Mood::allDataForTTCJS},
                                                        {"pills", &MNPill::allDataForTTCJS},
                                                        {"ovulations", &MNOvulation::allDataForTTCJS}};
    return members;
}

json TtcCalls::dataDocument(json notes) {
    // Anything but an array, null included, becomes an empty list, so the script always finds a
    // "notes" array.
    json document = {{"notes", notes.is_array() ? std::move(notes) : json::array()}};
    for (const DocumentMember& member : documentMembers()) document[member.name] = member.read();
    return document;
}

json TtcCalls::notesOfCycle(DayKey cycle, const std::vector<std::string>& excluded) {
    auto next = Period::startPeriodAfterYYYYMMDD(cycle);
    // The notes run from the cycle's first day up to the next period start. The latest cycle has
    // no next start, and the end 0 leaves its range open.
    return MNNote2::allDataForTTCJSBetweenYYYYMMDD(cycle, next ? next->yyyymmdd() : 0, excluded);
}

std::string TtcCalls::getOvulationsCall(const json& cycles, const json& document) {
    return "TTCModule.get_ovulations(" + ScriptJSON(cycles) + ", " + ScriptJSON(document) + ", " +
           ScriptJSON(platformOptions()) + ")";
}

std::string TtcCalls::getAllOvulationsCall(const json& document) {
    // Asks for all ovulations through the "all" option, with an empty cycle list in place of named
    // cycles.
    return "TTCModule.get_ovulations([], " + ScriptJSON(document) + ", " +
           ScriptJSON({{"platform", "ios"}, {"all", 1}}) + ")";
}

std::string TtcCalls::getOvulationWithCoverlineCall(const json& row, float coverline, std::int64_t day) {
    // The coverline is written with six fixed decimals, so 36.5 appears as 36.500000, and the day
    // goes in as a bare integer.
    return "TTCModule.get_ovulation_with_coverline(" + ScriptJSON(row) + ", " +
           SixDecimals(static_cast<double>(coverline)) + ", " + std::to_string(day) + ", " +
           ScriptJSON(platformOptions()) + ")";
}

std::string TtcCalls::loadChartCall(const std::vector<Period>& starts, unsigned kind, std::int64_t startOn,
                                    const std::optional<json>& otherOptions) {
    static const std::vector<std::string> excluded = {"remark"};
    json cycles = json::array();
    // The notes go into the call as text written straight from the notes: building them as
    // objects first cost several times the reading of the notes for a chart of decades.
    std::string notes;
    // Only whether this is above 0 matters: it tells the next append that notes already stand in
    // the text, so that the elements stay separated by commas.
    std::size_t written = 0;
    if (starts.empty()) {
        // Without any cycle the chart gets the notes from 60 days ago onward with an open end, and
        // the cycle list stays empty.
        DayKey from = DayKeyFromDate(DateByAddingDaysKeepingLocalTime(foundation::Clock::now(), -60));
        written += MNNote2::appendDataForTTCJSBetweenYYYYMMDD(notes, from, 0, excluded, false);
    }
    std::vector<std::pair<DayKey, DayKey>> ranges; // each cycle's days, the end excluded (0: none)
    for (const Period& start : starts) {
        cycles.push_back(start.yyyymmdd());
        auto next = start.nextStartPeriod();
        ranges.emplace_back(start.yyyymmdd(), next ? next->yyyymmdd() : 0);
    }
    if (kind == ChartTTC) {
        // The TTC chart takes the last given cycle's notes first.
        for (auto it = ranges.rbegin(); it != ranges.rend(); ++it)
            written += MNNote2::appendDataForTTCJSBetweenYYYYMMDD(notes, it->first, it->second, excluded, written > 0);
    } else {
        // Cycles that follow one another are read with one query.
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            // Ranges (1, 29), (29, 57), (57, 0) merge into one read from 1 with no end. A gap, or
            // starts not in ascending order, ends the run and begins a new query; an open end
            // stops it too, as nothing can follow.
            const DayKey from = ranges[i].first;
            DayKey to = ranges[i].second;
            while (to != 0 && i + 1 < ranges.size() && ranges[i + 1].first == to) to = ranges[++i].second;
            written += MNNote2::appendDataForTTCJSBetweenYYYYMMDD(notes, from, to, excluded, written > 0);
        }
    }
    std::string documentText;
    // The empty array only reserves the "notes" key; appendDocument fills in the text gathered
    // above. The notes string must therefore be complete by now.
    appendDocument(documentText, dataDocument(json::array()), std::span<std::string>(&notes, 1));

    // Two starts are compared only on the TTC chart; any other number or kind is drawn as
    // continuous.
    json options = {{"platform", "ios"},
                    {"kind", ChartKindName(static_cast<int>(kind))},
                    {"mode", kind == ChartTTC && starts.size() == 2 ? "compare" : "continuous"},
                    {"start_chart_on", startOn},
                    {"fixed_height", kind != ChartTTC}};
    switch (kind) {
    case ChartWeight: {
        auto range = MNNote2::minMaxWeightValues();
        options["min_value"] = range["minimumWeight"];
        options["max_value"] = range["maximumWeight"];
        options["max_date_today"] = true;
        break;
    }
    case ChartSymptoms:
        options["y_labels_map"] = {{"0", foundation::Localized("None")},
                                   {"1", foundation::Localized("Light")},
                                   {"2", foundation::Localized("Med")},
                                   {"3", foundation::Localized("Heavy")}};
        options["max_date_today"] = true;
        // Merged last, so the caller's options replace defaults of the same name, including the
        // labels and the mode. Other chart kinds ignore them.
        if (otherOptions && otherOptions->is_object())
            for (auto it = otherOptions->begin(); it != otherOptions->end(); ++it) options[it.key()] = it.value();
        break;
    case ChartTemp: {
        auto range = MNNote2::minMaxTempValues();
        options["min_value"] = range["minimumTemp"];
        options["max_value"] = range["maximumTemp"];
        options["max_date_today"] = true;
        break;
    }
    case ChartStep: {
        const double maximum = MNNote2::minMaxTotalStepValues()["maximumTotalSteps"];
        const std::int64_t goal = DBInfo::stepsGoal();
        options["min_value"] = 0;
        // The axis ends at the goal or the highest recorded total, whichever is larger, so the
        // goal stays within it: with a goal of 10000, a maximum of 4000 gives 10000 and one of
        // 12000 gives 12000.
        if (maximum < static_cast<double>(goal)) options["max_value"] = goal;
        else options["max_value"] = maximum;
        options["goal"] = goal;
        options["max_date_today"] = true;
        break;
    }
    // The TTC chart needs no further options. An unknown number also lands here, with an empty
    // "kind".
    default:
        break;
    }
    // One buffer: the document may be megabytes long.
    const std::string cyclesText = ScriptJSON(cycles), optionsText = ScriptJSON(options);
    std::string call;
    // The fixed parts, from the function name to the closing bracket, take 26 characters, so 32
    // spares the large text from being copied again while the call grows.
    call.reserve(documentText.size() + cyclesText.size() + optionsText.size() + 32);
    call += "TTCModule.load_chart(";
    call += cyclesText;
    call += ", ";
    call += documentText;
    call += ", ";
    call += optionsText;
    call += ')';
    return call;
}

std::string TtcCalls::getChartImagesCountCall() {
    return "TTCModule.get_chart_images_count(" + ScriptJSON(platformOptions()) + ")";
}

std::string TtcCalls::getChartImageCall(int index) {
    // The index is written as given, without a range check here.
    return "TTCModule.get_chart_image(" + std::to_string(index) + ", " + ScriptJSON(platformOptions()) + ")";
}
