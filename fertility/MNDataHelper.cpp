// The day summary, the countdown and projection lines, the lifestyle row texts and the
// no-account rule.

#include "fertility/MNDataHelper.h"

#include <string>
#include <vector>

#include "fertility/MNTtcService.h"
#include "model/Environment.h"
#include "model/MNApplicationConfiguration.h"
#include "model/MNExerciseNote.h"
#include "model/MNNote2.h"
#include "model/Period.h"
#include "model/SettingKeys.h"
#include "model/TextFunctions.h"
#include "online/MNAccountService.h"
#include "online/MNDataShareService.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"

#include "platform/ui/Screen.h"

using foundation::Date;
using foundation::Localized;
using foundation::OptionalDate;

namespace {

constexpr const char* kProjectionDateFormat = "MMM d";
// This height also serves as the mark of a visible subtitle, since daysLeftSubtitleHiddenFor
// compares against it. The two heights must therefore stay different.
constexpr double kDaysLeftHeightWithSubtitle = 90;
constexpr double kDaysLeftHeight = 64;

foundation::UserDefaults& defaults() { return foundation::UserDefaults::standard(); }

double mainScreenScale() {
    return ui::Screen::scale();
}

// Zero stands for "not recorded" in all four values, and one recorded value is enough.
bool hasCervixObservation(const MNNote2& note) {
    return note.cm() != 0 || note.coPosition() != 0 || note.coTexture() != 0 || note.coOpening() != 0;
}

} // namespace

// Companion mode alone is not enough: until shared data has been restored at least once, the texts
// keep addressing the user.
bool MNDataHelper::usesPartnerWording() {
    return MNApplicationConfiguration::isCompanionMode() && MNDataShareService::sharedService().hasEverRestoredSharedData();
}

// ---- Day summary --------------------------------------------------------------------------------

std::string MNDataHelper::summaryTextForNote(const MNNote2* note, Date date, bool includePeriodInfo,
                                             bool includeOvulation) {
    // TTC mode overrides two other choices below: ovulation is included even when the caller did
    // not ask for it, and the setting that hides fertility is ignored.
    const bool ttc = MNTtcService::sharedService().enabledTTCMode();
    const bool started = includePeriodInfo && Period::containsPeriodStartDate(date);
    const bool ended = includePeriodInfo && Period::containsPeriodEndDate(date);
    const bool ovulated = (includeOvulation || ttc) && Period::containsOvulationDate(date);
    const bool hideIntimacy = defaults().boolForKey(IntimacyModeKey);
    const bool hideFertility = !ttc && defaults().boolForKey(FertilityModeKey);

    std::string text;
    // Every part ends with a line break, and the last one is taken off at the end of the method. A
    // part added another way must keep to this.
    auto line = [&](const std::string& part) { text += part + "\n"; };

    if (note) {
        if (!note->remarks().empty()) line(note->descriptionForRemark());
        if (!note->symptoms().empty()) {
            // Symptoms are described as spotting when the date lies outside the period days,
            // allowance included.
            const bool spotting = !Period::isDatePeriodDayAtAnytimeWithAllowance(date);
            line(note->descriptionForSymptomsWithAttributes({{"isSpotting", spotting}}));
        }
        if (!note->moods().empty()) line(note->descriptionForMoods());
        // A pill list with nothing visible in it must not leave a line of its own.
        if (!note->pills().empty() && HasVisibleItem(note->pills())) line(note->descriptionForPills());
        const bool hasWeight = note->weight() > 0;
        const bool hasTemperature = note->temperature() != 0;
        // Weight and temperature share one line when both are recorded, and each stands alone
        // otherwise.
        if (hasWeight && hasTemperature)
            line(note->descriptionForWeight() + ", " + note->descriptionForTemperature());
        else if (hasWeight)
            line(note->descriptionForWeight());
        else if (hasTemperature)
            line(note->descriptionForTemperature());
        const std::string lifestyle = note->descriptionForLifestyle();
        if (!lifestyle.empty()) line(lifestyle);
        // This condition and the one for descriptionForTTC further down exclude each other, so
        // cervix observations cannot bring up both lines. Outside TTC mode, with fertility hidden
        // and no other TTC entries, they add no line.
        if (!ttc && !note->hasTTCEntriesExceptCMCO() && !hideFertility && hasCervixObservation(*note))
            line(note->descriptionForCMCO());
    }

    const bool intimacy = !hideIntimacy && note && note->intimate();
    // The test repeats the conditions of the four additions inside, so "Notes: " is not written
    // with nothing after it. A new kind of entry has to be added in both places.
    if ((ovulated && !hideFertility) || started || ended || intimacy) {
        std::string notes = Localized("Notes") + ": ";
        if (started) notes += Localized("Period Started") + ", ";
        if (ended) notes += Localized("Period Ended") + ", ";
        if (intimacy) notes += note->descriptionForIntimate() + ", ";
        if (ovulated && !hideFertility) notes += Localized("Ovulated") + ", ";
        // Each entry brings its own ", ", so a start and an end on the same day give "Notes:
        // Period Started, Period Ended, " before the last two characters are cut.
        if (notes.ends_with(", ")) notes.resize(notes.size() - 2);
        line(notes);
    }

    if (note) {
        if (note->hasTTCEntriesExceptCMCO() || (ttc && hasCervixObservation(*note))) line(note->descriptionForTTC());
        if (note->pregnancyInfoNote()) line(note->descriptionForPregnancyInfoNote());
    }

    // The check is needed because pop_back on an empty string is undefined; a day with nothing to
    // tell returns the empty text.
    if (!text.empty()) text.pop_back();
    return text;
}

// ---- Countdown ----------------------------------------------------------------------------------

std::string MNDataHelper::daysLeftStringFor(std::int32_t days) {
    if (days == -1) return LocalizedFormat("%d Day Late", {std::int64_t{1}});
    // The value is widened before its sign is changed, since the smallest 32-bit number has no
    // positive counterpart. For example, -3 gives "3 Days Late".
    if (days < 0) return LocalizedFormat("%d Days Late", {-static_cast<std::int64_t>(days)});
    if (days == 1) return LocalizedFormat("%d Day Left", {std::int64_t{1}});
    // Zero also ends up here and reads "0 Days Left".
    return LocalizedFormat("%d Days Left", {static_cast<std::int64_t>(days)});
}

std::string MNDataHelper::daysLeftToBabyStringFor(std::int32_t days) {
    // Once the date has passed, the wording is the same as for a late period.
    if (days < 0) return daysLeftStringFor(days);
    if (days == 1) return LocalizedFormat("%d %@", {std::int64_t{1}, Localized("Day to Baby")});
    return LocalizedFormat("%d %@", {static_cast<std::int64_t>(days), Localized("Days to Baby")});
}

std::string MNDataHelper::periodDayStringFor(std::int32_t periodDay) {
    // The day is counted from zero, so 0 shows as "Period Day 1". Widening before the addition
    // keeps the largest value from overflowing.
    return LocalizedFormat("Period Day %d", {static_cast<std::int64_t>(periodDay) + 1});
}

int MNDataHelper::countdownDisplayMode() {
    // Pregnancy mode is tested first and wins over a recently ended pregnancy; 0 is the answer
    // when neither applies.
    if (defaults().boolForKey(PregnancyModeEnabledKey)) return 1;
    if (Period::freshFromPregnancy()) return 2;
    return 0;
}

bool MNDataHelper::shouldShowFertilityFlowerImageWhenDaysLeft(std::int32_t days, const OptionalDate& nextPeriodDate) {
    if (days < 0 || !nextPeriodDate || defaults().boolForKey(FertilityModeKey)) return false;
    const auto ovulation = Period::ovulationDaysAndTypeForPeriodDate(nextPeriodDate);
    if (!ovulation) return false;
    const std::int64_t g = ovulation->days;
    // With ovulation 14 days before the next period, the flower shows from 19 days left down to
    // 13: the five days before ovulation, the day itself at 14, and the day after. These are the
    // same seven days that the calendar's fertile window marks, so the two ranges must be changed
    // together.
    return g - 1 <= days && days <= g + 5;
}

std::string MNDataHelper::fertilityFlowerImage() {
    const std::string skinFolder = ResourceDirectoryPath() + "/Skins/" + defaults().stringForKey(Skin_type_key);
    // Only a scale of exactly 2 asks for the "@2x" file; other scales use the plain name.
    return FormatText("%@/ovulation%@.png", {skinFolder, std::string(mainScreenScale() == 2.0 ? "@2x" : "")});
}

double MNDataHelper::daysLeftRegionHeightFor(std::int32_t days, const OptionalDate& nextPeriodDate,
                                             bool showAsPeriodDay) {
    // The subtitle needs a countdown that is not late, a known next period, a display that is not
    // counting period days, and partner wording.
    const bool subtitle = days >= 0 && nextPeriodDate && !showAsPeriodDay && usesPartnerWording();
    return subtitle ? kDaysLeftHeightWithSubtitle : kDaysLeftHeight;
}

bool MNDataHelper::daysLeftSubtitleHiddenFor(std::int32_t days, const OptionalDate& nextPeriodDate,
                                             bool showAsPeriodDay) {
    // Visibility is derived from the height, so the space reserved and the label shown cannot
    // disagree. The exact comparison works because the constant is returned unchanged.
    return daysLeftRegionHeightFor(days, nextPeriodDate, showAsPeriodDay) != kDaysLeftHeightWithSubtitle;
}

// ---- Projection lines ---------------------------------------------------------------------------

std::string MNDataHelper::defaultProjectedStartDateString() {
    return Localized(usesPartnerWording() ? "your partner's projected period start date is none"
                                          : "projected start date is none");
}

std::string MNDataHelper::projectedStartDateStringFor(const OptionalDate& date, const DisplayTimeZone& zone,
                                                      bool isLate) {
    // Without a date there is nothing to format, and neither the zone nor the late flag matters.
    if (!date) return defaultProjectedStartDateString();
    const char* format = nullptr;
    if (usesPartnerWording())
        format = isLate ? "your partner's projected period start date was %@"
                        : "your partner's projected period start date is %@";
    else
        format = isLate ? "projected start date was %@" : "projected start date is %@";
    // The whole sentence is the lookup key, with the day inserted as "%@", so a translation can
    // place the day where its grammar wants it.
    return LocalizedFormat(format, {FormatDate(*date, kProjectionDateFormat, zone)});
}

std::string MNDataHelper::projectedPregnancyDueDateStringFor(Date dueDate, bool isLate) {
    const bool partner = usesPartnerWording();
    const std::string day = FormatDate(dueDate, kProjectionDateFormat);
    if (isLate) return LocalizedFormat(partner ? "your partner's due date was %@" : "your due date was %@", {day});
    // Here only the phrase before the day is looked up, and the day follows it after a space; the
    // late form above carries its own "%@". A translation of each key has to match its form.
    return FormatText("%@ %@", {Localized(partner ? "your partner's due date is" : "your due date is"), day});
}

std::string MNDataHelper::projectionAfterPregnancyString() {
    return Localized(usesPartnerWording()
                         ? "Your partner's period projection will resume after she enters her first post-pregnancy period."
                         : "Projection will resume after you enter your first period after pregnancy ended.");
}

// ---- Lifestyle rows -----------------------------------------------------------------------------

std::string MNDataHelper::exercisesRowDescriptionForExercises(const std::vector<MNExerciseNote>& exercises) {
    std::string text;
    for (const MNExerciseNote& exercise : exercises) {
        // An entry whose exercise is gone from its catalogue has no name to show.
        const std::optional<std::string> name = exercise.name();
        if (!name) continue;
        // The separator depends on text already written, not on the position in the list, so a
        // skipped entry leaves no stray comma at the start or between names.
        if (!text.empty()) text += ", ";
        text += *name;
    }
    return text;
}

// Ovulation and mucus each end in a comma, ready for the next part, while the cervix text does
// not. The last branch removes the comma when no cervix text follows: ovulation with "Dry" builds
// "Ovulated, Dry," and returns "Ovulated, Dry".
std::string MNDataHelper::fertilityRowDescriptionForNote(const MNNote2& note, bool ovulatedToday) {
    std::string text;
    if (ovulatedToday) text = Localized("Ovulated") + ",";
    if (note.cm() >= 1) {
        // The mucus name without its fertility remark: "Dry (Not Fertile)" shows as "Dry".
        std::string name = CervicalMucusName(note.cm());
        if (name.find('(') != std::string::npos) {
            // The cut is made before the space where there is one, so no blank is left at the end;
            // a bracket without a space before it is cut at the bracket itself. The shortened name
            // is then looked up as a key of its own.
            const std::size_t cut = name.find(" (");
            name = Localized(name.substr(0, cut == std::string::npos ? name.find('(') : cut));
        }
        text += " " + name + ",";
    }
    if (auto cervix = CervixObservationTriple(note.coPosition(), note.coTexture(), note.coOpening())) {
        text += " " + *cervix;
    } else if (!text.empty()) {
        // The check for empty text in this branch keeps pop_back from running when nothing was
        // recorded.
        text.pop_back();
    }
    return text;
}

// ---- Account ------------------------------------------------------------------------------------

bool MNDataHelper::shouldShowNoAccountAlert() {
    // Both conditions must hold: being logged out raises no alert under another schedule value,
    // and neither does this schedule value while the last account status is a different one.
    return defaults().integerForKey(backupScheduleKey) == 2 &&
           MNAccountService::sharedService().lastAccountStatus() == MNAccountStatusLoggedOut;
}
