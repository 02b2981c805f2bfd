// The home screen's TTC tip of the day.
#include <initializer_list>

#include "fertility/MNTtcService.h"
#include "model/CyclePredictions.h"
#include "model/DateFunctions.h"
#include "model/MNNote2.h"
#include "model/MNOvulation.h"
#include "model/Period.h"
#include "model/TextFunctions.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Strings.h"

using foundation::Localized;

namespace {

// One argument of a tip: a number for "%d", a word for "%@".
struct Argument {
    std::string text;
    Argument(long number) : text(std::to_string(number)) {} // NOLINT: either form reads naturally
    Argument(std::string word) : text(std::move(word)) {}  // NOLINT
};

// The format with its "%d" and "%@" filled in order.
std::string fill(const std::string& format, std::initializer_list<Argument> arguments) {
    std::string out;
    auto next = arguments.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        // Once the arguments run out, further placeholders are copied as they stand; surplus
        // arguments are ignored.
        if (format[i] == '%' && i + 1 < format.size() && (format[i + 1] == 'd' || format[i + 1] == '@') &&
            next != arguments.end()) {
            out += (next++)->text;
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

std::string days(long count) { return PluralizeUnlessOne(count, "day"); }

} // namespace

// The first rule that fits wins, so the order of the checks is their priority: today's note, then
// the pregnancy test, then a known ovulation, and the fertile window last.
std::optional<std::string> MNTtcService::messageOfTheDay() const {
    if (!enabledTTCHomePageTips()) return std::nullopt;
    const long cd = Period::currentCycleDay();
    if (cd < 1) return std::nullopt;

    int year = 0, month = 0, day = 0;
    DateGetYearMonthDay(foundation::Clock::now(), &year, &month, &day);
    if (auto note = MNNote2::noteOnMonth(month, day, year); note && note->cm() == 5)
        return Localized("You are very fertile. Have sex today.");
    // A test on the start's own day belongs to the cycle before.
    if (const auto start = Period::currentCycleDate()) {
        const DayKey dayAfter = DayKeyFromDate(DateByAddingDaysKeepingLocalTime(*start, 1));
        if (MNNote2::pregnancyTestNoteFromYYYYMMDD(dayAfter) == 2)
            return Localized("Congratulations on your pregnancy! Turn on Pregnancy Mode from your app Settings.");
    }

    const long ov = MNOvulation::ovulationCDForCurrentCycle();
    const long daysLeft = Period::daysLeftUntilNextPeriod();
    const FertileRange range = Period::nextFertileCDRange();
    // The window's numbers only when it was placed: a range that was not found carries markers,
    // not days.
    const bool windowFound = range.found();
    // Signed, so that loc - cd and the comparisons with cd stay in signed arithmetic.
    const long loc = windowFound ? static_cast<long>(range.location) : 0;
    const long len = windowFound ? static_cast<long>(range.length) : 0;

    const auto pastOvulation = [](long past) {
        return fill("You are %d %@ past ovulation. Take a pregnancy test.", {past, days(past)});
    };
    // With loc 10 and len 6, cycle day 7 counts down 3 days, days 10 to 15 are in the window, and
    // day 16 gets no tip from here.
    const auto windowRules = [&]() -> std::optional<std::string> {
        if (!windowFound) return std::nullopt;
        if (cd < loc)
            return fill(Localized("You are on Cycle Day %d. In %d %@, take your BBT or OPK."), {cd, loc - cd, days(loc - cd)});
        if (cd <= loc + len - 1)
            return Localized("You are in your fertile window. Take your BBT or OPK today to see when you will ovulate. "
                             "Just in case, have sex every day or every other day during your fertile window.");
        return std::nullopt;
    };

    // Once an ovulation day is known, this branch returns in every case, so the
    // uncertain-ovulation tips below are never reached.
    if (ov >= 1) {
        if (cd == ov - 1) return Localized("You will ovulate tomorrow. Have sex today.");
        if (cd == ov) return Localized("You ovulated today. Have sex today.");
        if (cd == ov + 1) return Localized("You ovulated yesterday. Have sex today.");
        if (cd >= ov + 2) {
            // With ov 14 and cd 17 the tip says 3 days past; the countdown is added only while the
            // period is at least a day away.
            if (daysLeft >= 1)
                return fill("You are %d %@ past ovulation. In %d %@, if you have not started your period, take a "
                            "pregnancy test.",
                            {cd - ov, days(cd - ov), daysLeft, days(daysLeft)});
            return pastOvulation(cd - ov);
        }
        // Before a known ovulation with the period already due: nothing fits, so no tip.
        if (daysLeft < 1) return std::nullopt;
        return windowRules();
    }

    if (!windowFound) return std::nullopt;
    // The first day after the window: loc 10 and len 6 give 16. Days 16 to 20 get the uncertain
    // tip even when the period is due; from day 21 the pregnancy test countdown applies.
    const long end = loc + len;
    if (cd >= end && cd <= end + 4)
        return Localized("Take your BBT or OPK today. Have sex just in case since your ovulation is uncertain based "
                         "on your TTC notes.");
    if (daysLeft >= 1 && cd >= end + 5)
        return fill("In %d %@, if you have not started your period, take a pregnancy test.", {daysLeft, days(daysLeft)});
    // Only days before end get this far with days left, so one of the two window rules fits.
    if (daysLeft >= 1) return windowRules();
    // The period is due and no ovulation is known, so the count runs from the sixth day of the
    // window: with loc 10, cycle day 30 is 15 days past day 15.
    return pastOvulation(cd - (loc + 5));
}
