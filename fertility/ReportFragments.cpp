// The HTML fragments of the mailed notes report: the lines of a period, of a pregnancy, and the
// notes block of a range of days with the recorded ovulations in it.
//
// Day summaries carry what the user typed (remarks, names of custom catalogue entries), so they
// are escaped before their line breaks become "<br/>".

#include <algorithm>
#include <cstddef>

#include "fertility/MNDataHelper.h"
#include "model/DateFunctions.h"
#include "model/MNNote2.h"
#include "model/Period.h"
#include "platform/foundation/Strings.h"

using foundation::Date;
using foundation::Localized;
using foundation::OptionalDate;

namespace {

constexpr const char* kReportDateFormat = "MMM dd, yyyy";
constexpr const char* kReportDayFormat = "MMM dd";

std::string labelLine(const std::string& label, const std::string& value) {
    return FormatText("<b>%@:</b> %@<br/>", {Localized(label), value});
}

// One day of the notes block; the empty text when the day's summary is empty.
std::string dayLine(const MNNote2* note, Date day) {
    const std::string summary = MNDataHelper::summaryTextForNote(note, day, false, true);
    if (summary.empty()) return {};
    return FormatText("%@ - %@<br/>",
                      {FormatDate(day, kReportDayFormat), ReplacingNewlines(HTMLEscaped(summary), "<br/>")});
}

std::vector<MNNote2> listOrEmpty(std::optional<std::vector<MNNote2>> notes) {
    return notes ? std::move(*notes) : std::vector<MNNote2>();
}

} // namespace

std::string MNDataHelper::emailReportDescriptionForPeriodWithStartDate(const OptionalDate& startDate,
                                                                       std::int32_t cycleLength) {
    const std::string none = Localized("n/a");
    std::string text = labelLine("Period Start", startDate ? FormatDate(*startDate, kReportDateFormat) : none);
    const OptionalDate end = startDate ? Period::endDateForPeriodStartDate(startDate) : std::nullopt;
    text += labelLine("Period End", end ? FormatDate(*end, kReportDateFormat) : none);
    text += labelLine("Cycle Length",
                      startDate ? FormatText("%d", {static_cast<std::int64_t>(cycleLength)}) : none);
    return text;
}

std::string MNDataHelper::emailReportDescriptionForPregnancyDueDate(Date dueDate) {
    return FormatText("<b>*%@*</b>(Due: %@)<br/>", {Localized("Pregnant"), FormatDate(dueDate, kReportDateFormat)});
}

std::string MNDataHelper::emailReportDescriptionForNotesFromStartDate(Date startDate, const OptionalDate& endDate) {
    const DayKey from = DayKeyFromDate(startDate);
    if (endDate) {
        return emailReportDescriptionForNotes(listOrEmpty(MNNote2::notesFromDate(startDate, *endDate)),
                                              Period::ovulationPeriodsFromYYYYMMDD(from, DayKeyFromDate(endDate)));
    }
    std::vector<MNNote2> notes = listOrEmpty(MNNote2::notesFromDate(startDate));
    std::reverse(notes.begin(), notes.end()); // they come newest first
    return emailReportDescriptionForNotes(notes, Period::ovulationPeriodsFromYYYYMMDD(from));
}

std::string MNDataHelper::emailReportDescriptionForStaleNotesBeforeDate(Date date) {
    return emailReportDescriptionForNotes(listOrEmpty(MNNote2::notesBeforeDate(date)),
                                          Period::ovulationPeriodsBeforeYYYYMMDD(DayKeyFromDate(date)));
}

std::string MNDataHelper::emailReportDescriptionForNotes(const std::vector<MNNote2>& notesGiven,
                                                        const std::vector<Period>& ovulationsGiven) {
    if (notesGiven.empty() && ovulationsGiven.empty()) return {};
    // The walk below relies on day order; a list given in another order would lose or repeat
    // ovulation days.
    std::vector<MNNote2> notes = notesGiven;
    std::vector<Period> ovulations = ovulationsGiven;
    std::stable_sort(notes.begin(), notes.end(), [](const MNNote2& a, const MNNote2& b) { return a.yyyymmdd() < b.yyyymmdd(); });
    std::stable_sort(ovulations.begin(), ovulations.end(),
                     [](const Period& a, const Period& b) { return a.yyyymmdd() < b.yyyymmdd(); });
    return emailReportNotesHeading() + emailReportLinesForNotes(notes, ovulations);
}

std::string MNDataHelper::emailReportNotesHeading() { return FormatText("<b>%@:</b><br/>", {Localized("Notes")}); }

std::string MNDataHelper::emailReportLinesForNotes(std::span<const MNNote2> notes, std::span<const Period> ovulations) {
    std::string text;
    // Each ovulation day is listed once: on its own line, or within the note of its day.
    std::size_t next = 0;
    auto ovulationLine = [&](const Period& ovulation) {
        if (auto day = ovulation.date()) text += dayLine(nullptr, *day);
    };
    for (const MNNote2& note : notes) {
        while (next < ovulations.size() && ovulations[next].yyyymmdd() < note.yyyymmdd()) ovulationLine(ovulations[next++]);
        while (next < ovulations.size() && ovulations[next].yyyymmdd() == note.yyyymmdd()) ++next;
        if (auto day = note.date()) text += dayLine(&note, *day);
    }
    while (next < ovulations.size()) ovulationLine(ovulations[next++]);
    return text;
}
