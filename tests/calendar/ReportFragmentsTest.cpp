/*
 * Checks, string for string, the HTML fragments that MNDataHelper builds for the mailed report.
 * The tests put periods, notes and ovulations into the store through the calendar fixture, then
 * ask for a fragment by date range. Two tests also hand lists straight to the formatter that takes
 * notes and ovulations. Expected text is put together from one heading and one line per day, so a
 * changed separator or a changed day order fails the comparison.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "fertility/MNDataHelper.h"
#include "model/MNNote2.h"
#include "model/Mood.h"
#include "tests/calendar/CalendarTestFixture.h"
#include "tests/support/DayNotes.h"

namespace {

using calendartest::CalendarTest;
using calendartest::Day;
using calendartest::Key;

class ReportFragmentsTest : public CalendarTest {
protected:
    // A failed save is reported here, but the test carries on, so a later mismatch in the text may
    // only be its consequence.
    static MNNote2 saveNote(int y, int m, int d, const std::string& remark) {
        MNNote2 note = testsupport::dayNote(Key(y, m, d), [&](MNNote2& n) { n.setRemark(remark); });
        EXPECT_TRUE(note.save());
        return note;
    }
    static std::string line(const std::string& day, const std::string& summary) {
        return day + " - " + summary + "<br/>";
    }
    static constexpr const char* Heading = "<b>Notes:</b><br/>";
};

TEST_F(ReportFragmentsTest, PeriodAndPregnancyLines) {
    start(2018, 1, 10);
    end(2018, 1, 14);
    start(2018, 2, 8);

    // The cycle length is handed in and printed as given; 29 is also the distance from Jan 10 to
    // the next start on Feb 8.
    EXPECT_EQ(MNDataHelper::emailReportDescriptionForPeriodWithStartDate(Day(2018, 1, 10), 29),
              "<b>Period Start:</b> Jan 10, 2018<br/><b>Period End:</b> Jan 14, 2018<br/>"
              "<b>Cycle Length:</b> 29<br/>");
    EXPECT_EQ(MNDataHelper::emailReportDescriptionForPeriodWithStartDate(Day(2018, 2, 8), 28),
              "<b>Period Start:</b> Feb 08, 2018<br/><b>Period End:</b> n/a<br/><b>Cycle Length:</b> 28<br/>")
        << "no recorded end";
    // Without a start date the length reads n/a too, although 28 is passed.
    EXPECT_EQ(MNDataHelper::emailReportDescriptionForPeriodWithStartDate(std::nullopt, 28),
              "<b>Period Start:</b> n/a<br/><b>Period End:</b> n/a<br/><b>Cycle Length:</b> n/a<br/>");
    EXPECT_EQ(MNDataHelper::emailReportDescriptionForPregnancyDueDate(Day(2018, 11, 3)),
              "<b>*Pregnant*</b>(Due: Nov 03, 2018)<br/>");
}

TEST_F(ReportFragmentsTest, EveryOvulationDayIsListedOnceInDayOrder) {
    saveNote(2018, 3, 5, "first");
    saveNote(2018, 3, 20, "second");
    // Mar 5 has both a note and an ovulation and must give one line, remark first; the other three
    // days have no note.
    for (int day : {1, 5, 10, 25}) ovulation(2018, 3, day);
    ovulation(2018, 4, 1); // outside the range

    // The end day is excluded: the ovulation on Apr 1 stays out of a range that ends on Apr 1.
    const std::string block = MNDataHelper::emailReportDescriptionForNotesFromStartDate(Day(2018, 3, 1), Day(2018, 4, 1));
    EXPECT_EQ(block, std::string(Heading) + line("Mar 01", "Notes: Ovulated") +
                         line("Mar 05", "first<br/>Notes: Ovulated") + line("Mar 10", "Notes: Ovulated") +
                         line("Mar 20", "second") + line("Mar 25", "Notes: Ovulated"));

    // Without an end: every day from the start on, oldest first like every other range.
    EXPECT_EQ(MNDataHelper::emailReportDescriptionForNotesFromStartDate(Day(2018, 3, 15), std::nullopt),
              std::string(Heading) + line("Mar 20", "second") + line("Mar 25", "Notes: Ovulated") +
                  line("Apr 01", "Notes: Ovulated"));
    EXPECT_EQ(MNDataHelper::emailReportDescriptionForStaleNotesBeforeDate(Day(2018, 3, 6)),
              std::string(Heading) + line("Mar 01", "Notes: Ovulated") + line("Mar 05", "first<br/>Notes: Ovulated"));

    // Lists handed over newest first come out the same.
    std::vector<MNNote2> notes = *MNNote2::notesFromDate(Day(2018, 3, 1)); // newest first
    std::vector<Period> ovulations = Period::ovulationPeriodsFromYYYYMMDD(Key(2018, 3, 1), Key(2018, 4, 1));
    // The ovulations are turned round to match the newest-first notes; the formatter has to
    // restore day order by itself.
    std::reverse(ovulations.begin(), ovulations.end());
    EXPECT_EQ(MNDataHelper::emailReportDescriptionForNotes(notes, ovulations), block);
}

TEST_F(ReportFragmentsTest, RangesWithoutEntriesAndHiddenOvulations) {
    saveNote(2018, 3, 5, "first");
    ovulation(2018, 3, 10);

    // An empty range gives an empty string, without even the heading.
    EXPECT_EQ(MNDataHelper::emailReportDescriptionForNotesFromStartDate(Day(2018, 3, 11), Day(2018, 3, 31)), "");
    EXPECT_EQ(MNDataHelper::emailReportDescriptionForStaleNotesBeforeDate(Day(2018, 3, 1)), "");
    EXPECT_EQ(MNDataHelper::emailReportDescriptionForNotes({}, {}), "");

    // An ovulation day whose summary is empty gives no line; the heading stays.
    defaults().setBool(FertilityModeKey, true);
    // The range starts after the note of Mar 5, so the hidden ovulation is its one entry.
    EXPECT_EQ(MNDataHelper::emailReportDescriptionForNotesFromStartDate(Day(2018, 3, 6), Day(2018, 3, 31)), Heading);
    useTTC(true, false);
    EXPECT_EQ(MNDataHelper::emailReportDescriptionForNotesFromStartDate(Day(2018, 3, 6), Day(2018, 3, 31)),
              std::string(Heading) + line("Mar 10", "Notes: Ovulated"));
}

// What the user typed reaches the mail as text, not as markup.
TEST_F(ReportFragmentsTest, RemarksAndCatalogueNamesAreEscaped) {
    // This note is never saved; it goes straight to the formatter.
    MNNote2 note;
    note.setYyyymmdd(Key(2018, 3, 5));
    note.setRemark("<b>&\nsaid \"hi\" & 'bye'");
    Mood mood;
    mood.setName("<i>grumpy</i>");
    note.setMoods({mood});

    // The newline becomes a real <br/> while the typed markup is escaped, so escaping must not
    // touch the inserted breaks.
    EXPECT_EQ(MNDataHelper::emailReportDescriptionForNotes({note}, {}),
              std::string(Heading) +
                  line("Mar 05", "&lt;b&gt;&amp;<br/>said &quot;hi&quot; &amp; &#39;bye&#39;<br/>"
                                 "Moods:  &lt;i&gt;grumpy&lt;/i&gt;"));
}

} // namespace
