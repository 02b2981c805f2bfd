#pragma once
// Display texts and small display rules that several screens share, so that they word things
// alike: the calendar's per-day marks, the day summary, the countdown and projection lines, the
// lifestyle row texts and the fragments of the mailed notes report. Class operations only.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"
#include "views/DisplayTexts.h"

class MNNote2;
class MNExerciseNote;
class Period;

// The bits of one calendar day.
enum CalendarLegendFlags : std::int64_t {
    CalendarLegendNumberMask = 0x1FF,        // position in the run: period day n, or cycle day n
    CalendarLegendProjected = 0x400,         // the period's start is predicted, not recorded
    CalendarLegendPossiblePeriodDay = 0x800, // beyond the period's length, within its allowance
    CalendarLegendPeriodDay = 0x1000,
    CalendarLegendFertile = 0x2000,
    CalendarLegendOvulationEstimated = 0x4000, // from the default ovulation setting
    CalendarLegendCycleDay = 0x8000,           // numbered cycle day outside the period
    CalendarLegendOvulationRecorded = 0x10000,
    CalendarLegendOvulationTTC = 0x20000,
};

// Day text "MM.dd.yyyy" -> the day's CalendarLegendFlags. A day without an entry has no mark.
using LegendsDictionary = std::map<std::string, std::int64_t>;

class MNDataHelper {
public:
    MNDataHelper() = delete;

    // ---- Calendar marks (CalendarLegend.cpp) ----
    // The marks of the month that holds `date`; empty when no period start is recorded.
    static LegendsDictionary legendsDictionaryForDate(foundation::Date date);
    // The dictionary key of a day: "03.07.2021" for 7 March 2021.
    static std::string legendKey(int month, int day, int year);

    // ---- Day summary ----
    // One line per kind of entry, without a final line break. The note may be absent.
    static std::string summaryTextForNote(const MNNote2* note, foundation::Date date, bool includePeriodInfo,
                                          bool includeOvulation);

    // ---- Countdown ----
    static std::string daysLeftStringFor(std::int32_t days);
    static std::string daysLeftToBabyStringFor(std::int32_t days);
    // `periodDay` counts from 0.
    static std::string periodDayStringFor(std::int32_t periodDay);
    // 1 in pregnancy mode, 2 right after a pregnancy, else 0.
    static int countdownDisplayMode();
    static bool shouldShowFertilityFlowerImageWhenDaysLeft(std::int32_t days,
                                                           const foundation::OptionalDate& nextPeriodDate);
    // The image's file, by name; the screen loads it.
    static std::string fertilityFlowerImage();
    static double daysLeftRegionHeightFor(std::int32_t days, const foundation::OptionalDate& nextPeriodDate,
                                          bool showAsPeriodDay);
    static bool daysLeftSubtitleHiddenFor(std::int32_t days, const foundation::OptionalDate& nextPeriodDate,
                                          bool showAsPeriodDay);

    // ---- Projection lines ----
    static std::string projectedStartDateStringFor(const foundation::OptionalDate& date, const DisplayTimeZone& zone,
                                                   bool isLate);
    static std::string defaultProjectedStartDateString();
    static std::string projectedPregnancyDueDateStringFor(foundation::Date dueDate, bool isLate);
    static std::string projectionAfterPregnancyString();

    // ---- Lifestyle rows ----
    static std::string exercisesRowDescriptionForExercises(const std::vector<MNExerciseNote>& exercises);
    static std::string fertilityRowDescriptionForNote(const MNNote2& note, bool ovulatedToday);

    // E-mail backups are off and there has never been an online account.
    static bool shouldShowNoAccountAlert();

    // ---- Notes report fragments (ReportFragments.cpp); HTML ----
    static std::string emailReportDescriptionForPeriodWithStartDate(const foundation::OptionalDate& startDate,
                                                                    std::int32_t cycleLength);
    static std::string emailReportDescriptionForPregnancyDueDate(foundation::Date dueDate);
    // The days from the start day up to, not including, the end day; without an end, every day
    // from the start on.
    static std::string emailReportDescriptionForNotesFromStartDate(foundation::Date startDate,
                                                                  const foundation::OptionalDate& endDate);
    static std::string emailReportDescriptionForStaleNotesBeforeDate(foundation::Date date);
    // Both lists oldest first.
    static std::string emailReportDescriptionForNotes(const std::vector<MNNote2>& notes,
                                                     const std::vector<Period>& ovulations);
    // The same block written in pieces: the heading once a range has a note or an ovulation,
    // then the lines of each piece of its days in turn. Both lists in day order.
    static std::string emailReportNotesHeading();
    static std::string emailReportLinesForNotes(std::span<const MNNote2> notes, std::span<const Period> ovulations);

    // ---- Period entry (MNDataHelperPeriodEntry.cpp) ----
    // At least two starts after the latest pregnancy, a luteal length measured in TTC mode of at
    // least 1 day, and a default ovulation setting other than that length.
    static bool isDefaultOvulationDaysDifferentFromTTCBasedOvulationDays();

private:
    // Whether the partner's wording applies: companion mode with a partner's data restored.
    static bool usesPartnerWording();
};
