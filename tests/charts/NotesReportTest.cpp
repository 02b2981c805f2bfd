// The mailed notes report: its body against the per-range fragments it is made of, the message
// that reaches the outbox, and the cases that open no composer.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "charts/ReportsViewController.h"
#include "fertility/MNDataHelper.h"
#include "model/Symptom.h"
#include "platform/analytics/Analytics.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/FramesDrawn.h"
#include "platform/mail/ComposeViewController.h"
#include "platform/ui/ReadyAhead.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableView.h"
#include "tests/charts/ChartsFixture.h"
#include "tests/support/ReadMail.h"

namespace {

using chartstest::Day;
using chartstest::Key;

// Compares reports built by the controller with text put together here, and drives the screen from
// the tap to the file in the outbox. Tests that call didSelectRow directly can look at the screen
// before the report is finished, since the work goes on in later turns of the main loop.
class NotesReportTest : public chartstest::ChartsTest {
protected:
    // The records the tests add are all dated before this day.
    NotesReportTest() { launchAt(2015, 4, 10); }

    // Keeps the controller in reports_ as well as in the navigation, so that a test can ask it for
    // its composer and, where needed, hold it alive or let it go.
    ReportsViewController& openReports() {
        reports_ = std::make_shared<ReportsViewController>(ui::TableViewStyle::Grouped);
        return showInNavigation(reports_);
    }
    static std::vector<std::filesystem::path> outbox() {
        return mail::ComposeViewController::messagesIn(mail::ComposeViewController::outboxFolder());
    }
    // Binary mode keeps the CRLF line ends as they are in the file, which the line length check
    // needs.
    static std::string read(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The Part's frame written out with the fragments that read the store range by range.
    static std::string expectedBody() {
        // The entries come oldest first and are walked from the end, as the report begins with the
        // newest. There has to be at least one, because front() is used below without a check.
        const auto entries = Period::allPeriodStartAndPregnancyEndDates();
        std::string body = "<html><body>";
        for (std::size_t i = entries.size(); i-- > 0;) {
            const foundation::Date d = *entries[i].date();
            const bool newest = i + 1 == entries.size();
            // The newest entry has no successor, so its notes run on without an end date and its
            // length is the average. Older entries end where the next one starts.
            const foundation::OptionalDate next = newest ? std::nullopt : entries[i + 1].date();
            // Rounded rather than cut, because a change of daylight saving time makes the span an
            // hour shorter or longer. An hour less than 28 days is 27.96 and still counts as 28.
            const int cycle = newest ? Period::averageCycleLength()
                                     : static_cast<int>(std::lround(next->timeIntervalSince(d) / 86400));
            body += entries[i].type() == Period::PeriodStart
                        ? MNDataHelper::emailReportDescriptionForPeriodWithStartDate(d, cycle)
                        : MNDataHelper::emailReportDescriptionForPregnancyDueDate(d);
            body += MNDataHelper::emailReportDescriptionForNotesFromStartDate(d, next);
            body += "<br/>";
        }
        // Notes older than the first entry get a heading of their own, with no date and a length
        // of 0, which prints as "n/a". Without such notes the heading is left out too.
        const std::string stale = MNDataHelper::emailReportDescriptionForStaleNotesBeforeDate(*entries.front().date());
        if (!stale.empty()) body += MNDataHelper::emailReportDescriptionForPeriodWithStartDate(std::nullopt, 0) + stale;
        return body + "</body></html>";
    }

    std::shared_ptr<ReportsViewController> reports_;
};

// Checks each body in three ways: against the text built from the fragments, against itself when
// read in small portions, and by the order of a few pieces. The last would also catch an error
// that the first two share.
TEST_F(NotesReportTest, TheBodyIsEachCycleNewestFirstWithItsNotes) {
    struct Case {
        const char* name;
        std::function<void()> records;
        std::vector<std::string> inOrder; // pieces that must appear in this order
    };
    const Case cases[] = {
        {"one start, no notes", [] { start(2015, 3, 1); }, {"Mar 01, 2015", "<b>Cycle Length:</b> 28<br/>"}},
        {"two starts with notes and an ovulation", [] {
             // 1 to 29 March is 28 days, the length expected for the older cycle. The note of 29
             // March falls on the start itself and belongs to the new cycle.
             start(2015, 3, 1);
             start(2015, 3, 29);
             note(2015, 3, 5, "early");
             note(2015, 3, 29, "new cycle");
             note(2015, 4, 2, "latest");
             add(Period::Ovulation, 2015, 3, 15);
         },
         {"Mar 29, 2015", "latest", "Mar 01, 2015", "<b>Cycle Length:</b> 28<br/>", "early", "Mar 15"}},
        {"notes before the first start come last", [] {
             note(2015, 1, 20, "stale one");
             start(2015, 3, 1);
             note(2015, 3, 2, "in cycle");
         },
         {"in cycle", "<b>Period Start:</b> n/a", "stale one"}},
        {"a pregnancy and the notes up to the next entry", [] {
             // The pregnancy entry ends the cycle before it: 1 January to 1 October 2014 is 273
             // days. The note of 3 October belongs to the pregnancy entry, as it comes before the
             // start in February.
             start(2014, 1, 1);
             add(Period::Pregnancy, 2014, 10, 1);
             note(2014, 10, 3, "after birth");
             start(2015, 2, 1);
         },
         {"Feb 01, 2015", "*Pregnant*", "Oct 01, 2014", "after birth", "Jan 01, 2014", "<b>Cycle Length:</b> 273<br/>"}},
        {"days of several notes, read across cycles and before the first", [] {
             start(2015, 3, 1);
             start(2015, 3, 29);
             // The rows are inserted directly so that one day can have several: three on 28 March
             // and two on 29 March. Reads of one or two notes can then stop in the middle of a
             // day, and neither lose nor repeat a row.
             for (DayKey day : {Key(2015, 2, 27), Key(2015, 3, 28), Key(2015, 3, 28), Key(2015, 3, 28), Key(2015, 3, 29),
                                Key(2015, 3, 29), Key(2015, 4, 2)})
                 ASSERT_TRUE(MNNote2::database()->executeUpdate(
                     "INSERT INTO ptnotes2 (yyyymmdd, symptoms, moods, remark) VALUES (?, '', '', ?)",
                     {day, "row on " + std::to_string(day)}));
             add(Period::Ovulation, 2015, 3, 28);
             // An ovulation before the first start belongs with the old notes. It has no note on
             // its day and still has to appear there.
             add(Period::Ovulation, 2015, 2, 20);
         },
         {"Mar 29, 2015", "row on 20150402", "Mar 01, 2015", "row on 20150328", "<b>Period Start:</b> n/a", "Feb 20",
          "row on 20150227"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Period::removeAll());
        ASSERT_TRUE(MNNote2::removeAll());
        // Both tables are emptied first, so the body holds this case's records alone.
        c.records();
        const std::string body = ReportsViewController::notesReportBody();
        EXPECT_EQ(body, expectedBody());
        // However few notes a read takes, or all in one.
        for (std::size_t notesARead : {std::size_t{1}, std::size_t{2}, std::size_t{3}, SIZE_MAX})
            EXPECT_EQ(ReportsViewController::notesReportBody(notesARead), body) << notesARead;
        // Each search begins behind the piece found before, so a piece that appears only earlier
        // in the body counts as missing. After a miss the position stays, and the remaining pieces
        // are still checked.
        std::size_t at = 0;
        for (const std::string& piece : c.inOrder) {
            const std::size_t found = body.find(piece, at);
            EXPECT_NE(found, std::string::npos) << piece;
            if (found != std::string::npos) at = found + piece.size();
        }
    }
    // The simplest report written out whole.
    ASSERT_TRUE(Period::removeAll());
    ASSERT_TRUE(MNNote2::removeAll());
    start(2015, 3, 1);
    // The frame and the length of 28, the average with a single start, are written by hand here,
    // so this check does not lean on expectedBody.
    EXPECT_EQ(ReportsViewController::notesReportBody(),
              "<html><body>" + MNDataHelper::emailReportDescriptionForPeriodWithStartDate(Day(2015, 3, 1), 28) +
                  MNDataHelper::emailReportDescriptionForNotesFromStartDate(Day(2015, 3, 1), std::nullopt) +
                  "<br/></body></html>");
}

// The report is put together in portions on the main loop. This test holds that the tap itself
// returns before the work is finished, and that a second tap during the work does not start a
// second composer.
TEST_F(NotesReportTest, TheWindowAnswersWhileTheReportIsPutTogether) {
    // Half a year of cycles with notes in each, and a note before the first.
    for (int m = 1; m <= 7; ++m) start(2014, m, 1);
    // Days 2, 15 and 28 of seven months give 21 notes, three in each cycle.
    for (int m = 1; m <= 7; ++m)
        for (int d = 2; d <= 28; d += 13) note(2014, m, d, "day " + std::to_string(d) + " of month " + std::to_string(m));
    note(2013, 12, 20, "before the first start");
    // Built in one call before the screen opens, as the text the portions have to add up to.
    const std::string whole = ReportsViewController::notesReportBody();
    openReports();

    // The tap's turn of the loop ends before the report is whole: the window answers meanwhile.
    ui::TableView& table = *reports_->tableView();
    reports_->didSelectRow(table, {0, 0});
    // Without a composer at this point the report is still in progress, which the second tap below
    // needs in order to test anything.
    EXPECT_EQ(reports_->composer(), nullptr);
    // A second tap meanwhile asks for the same report: one composer opens, with the whole report.
    reports_->didSelectRow(table, {0, 0});
    driver.settle();
    ASSERT_NE(reports_->composer(), nullptr);
    EXPECT_EQ(reports_->composer()->message().body, whole);
    ASSERT_NE(nav_->presentedViewController(), nullptr);
    // A second composer would be presented on top of the first, so nothing may be presented there.
    EXPECT_EQ(nav_->presentedViewController()->presentedViewController(), nullptr);
}

// Years of daily notes behind one start and before the first: every turn of the main loop that
// puts the report together, from the tap until the composer's page is given the report, does at
// most a frame's work, however long a cycle is. The work is the turn's processor time, which a
// busy machine does not stretch as it does the clock. (The turns that hand the report to the
// composer's page and show it are the composer's.)
TEST_F(NotesReportTest, EveryTurnOfTheReportIsWithinAFrame) {
    DatabaseHandle db = MNNote2::database();
    ASSERT_TRUE(db);
    {
        // One transaction around all 5040 inserts, so they are committed once and not row by row.
        Database::Transaction unit(*db);
        for (int y = 2000; y < 2015; ++y)
            for (int m = 1; m <= 12; ++m)
                for (int d = 1; d <= 28; ++d)
                    ASSERT_TRUE(db->executeUpdate("INSERT INTO ptnotes2 (yyyymmdd, symptoms, moods, remark) VALUES (?, '', '', ?)",
                                                  {Key(y, m, d), "a remark of some length on day " + std::to_string(d)}));
        ASSERT_TRUE(unit.commit());
    }
    // The first two starts enclose ten years, a cycle of 3360 notes, and leave 1680 notes before
    // the first start. The four starts of 2015 add short cycles, so long and short ones are both
    // measured.
    start(2005, 1, 1);
    start(2015, 1, 1);
    for (int m = 2; m <= 4; ++m) start(2015, m, 1);
    for (int m = 1; m <= 4; ++m) note(2015, m, 3, "short cycle");
    add(Period::Ovulation, 2010, 6, 15);
    const std::string whole = ReportsViewController::notesReportBody();
    // In a window, as the person reads the screen before the tap, its composer's page is readied.
    struct Frames {
        // The earlier setting is read before the constructor body changes it. The destructor puts
        // it back at the end of the test, also when an ASSERT leaves early.
        const bool before = gfx::framesWillBeDrawn();
        Frames() { gfx::setFramesWillBeDrawn(true); }
        ~Frames() { gfx::setFramesWillBeDrawn(before); }
    } drawn;
    openReports();
    // Goes just past the quiet time after input, so the work waiting for it can run now. The check
    // that nothing is waiting keeps that work out of the turns measured below.
    advance(ui::ReadyAhead::kQuietAfterInput + 0.1);
    driver.settle();
    EXPECT_EQ(ui::ReadyAhead::waiting(), 0u);

    // Counts the calling thread only; work done on another thread would not show up here.
    auto cpuSeconds = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
    };
    reports_->didSelectRow(*reports_->tableView(), {0, 0});
    std::vector<double> work; // of each turn until the composer shows
    // The limit ends the loop when no composer ever appears, and the check after it then fails
    // instead of the test hanging.
    while (!reports_->composer() && work.size() < 100000) {
        const double before = cpuSeconds();
        foundation::RunLoop::main().runUntilIdle();
        work.push_back(cpuSeconds() - before);
    }
    ASSERT_NE(reports_->composer(), nullptr);
    // The last two turns give the composer its body and show it: the page's turns.
    ASSERT_GT(work.size(), 2u);
    // The check above guarantees that something is left after the last two are taken off;
    // max_element over an empty list would be dereferenced at its end.
    work.resize(work.size() - 2);
    // One sixtieth of a second is about 16.7 milliseconds. The longest single turn counts, not the
    // average.
    EXPECT_LT(*std::max_element(work.begin(), work.end()), 1.0 / 60) << "over " << work.size() << " turns";
    driver.settle();
    ASSERT_NE(reports_->composer(), nullptr);
    EXPECT_EQ(reports_->composer()->message().body, whole);
}

// A report in progress must not keep its screen alive, nor open a composer once the screen has
// gone.
TEST_F(NotesReportTest, AReportLeftUnfinishedByTheScreenOpensNothing) {
    for (int m = 1; m <= 7; ++m) start(2014, m, 1);
    for (int m = 1; m <= 7; ++m) note(2014, m, 2, "a note");
    openReports();
    reports_->didSelectRow(*reports_->tableView(), {0, 0});
    EXPECT_EQ(reports_->composer(), nullptr);
    // The screen goes before its report is whole; the parts left are dropped with it.
    const std::weak_ptr<ReportsViewController> screen = reports_;
    // The window, the navigation and the test's own pointer each hold the screen, so all three let
    // go. The weak pointer then shows whether the work still waiting holds on to it.
    window_->setRootViewController(nullptr);
    nav_.reset();
    reports_.reset();
    driver.settle();
    EXPECT_TRUE(screen.expired());
    EXPECT_EQ(window_->rootViewController(), nullptr);
}

// Here the screen stays alive through reports_, so its being gone cannot be what stops the report.
// It has to notice that it is no longer the screen shown.
TEST_F(NotesReportTest, AReportWhoseScreenWasLeftOpensNoComposerElsewhere) {
    for (int m = 1; m <= 7; ++m) start(2014, m, 1);
    for (int m = 1; m <= 7; ++m) note(2014, m, 2, "a note");
    const std::string whole = ReportsViewController::notesReportBody();
    struct Case {
        const char* name;
        // Leaves the screen, which stays alive, before its report is whole; then comes back.
        std::function<void(ui::TabBarController&, ui::NavigationController&)> leave, comeBack;
    };
    const Case cases[] = {
        {"another tab chosen",
         [](ui::TabBarController& tabs, ui::NavigationController&) { tabs.setSelectedIndex(1); },
         [](ui::TabBarController& tabs, ui::NavigationController&) { tabs.setSelectedIndex(0); }},
        {"back to the screen below",
         [](ui::TabBarController&, ui::NavigationController& nav) { nav.popViewController(false); },
         [this](ui::TabBarController&, ui::NavigationController& nav) { nav.pushViewController(reports_, false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports_ = std::make_shared<ReportsViewController>(ui::TableViewStyle::Grouped);
        // A plain controller lies below the report screen, so that popping has somewhere to go.
        auto nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        nav->pushViewController(reports_, false);
        auto tabs = std::make_shared<ui::TabBarController>();
        tabs->setViewControllers({nav, std::make_shared<ui::ViewController>()});
        auto window = show(tabs);
        driver.settle();
        reports_->didSelectRow(*reports_->tableView(), {0, 0});
        // The report has to be unfinished at this point; otherwise leaving would come too late to
        // test anything.
        ASSERT_EQ(reports_->composer(), nullptr);
        c.leave(*tabs, *nav);
        driver.settle();
        EXPECT_EQ(reports_->composer(), nullptr);
        EXPECT_EQ(tabs->presentedViewController(), nullptr) << "a composer over the screen the user went to";
        // Back on the screen, a tap builds the report anew and opens it.
        c.comeBack(*tabs, *nav);
        driver.settle();
        reports_->didSelectRow(*reports_->tableView(), {0, 0});
        driver.settle();
        ASSERT_NE(reports_->composer(), nullptr);
        EXPECT_EQ(reports_->composer()->message().body, whole);
        // The composer is presented by the tab controller that holds the screen, which is why the
        // check after leaving also looks there.
        EXPECT_EQ(tabs->presentedViewController(), reports_->composer());
        // Takes the composer away so that the next case begins with nothing presented.
        tabs->dismissViewController(false);
        driver.settle();
    }
}

// A symptom's name and a note's remark are both typed by the user and reach the HTML separately,
// so each carries its own markup characters.
TEST_F(NotesReportTest, TypedTextsComeOutEscaped) {
    start(2015, 3, 1);
    Symptom custom;
    custom.setName("<i>x</i>");
    custom.setCustom(true);
    ASSERT_TRUE(custom.save());
    MNNote2 n = MNNote2::createNoteOrUseExistingOnDate(Day(2015, 3, 3));
    n.setRemark("<b>&\"");
    n.addSymptom(custom, 1);
    ASSERT_TRUE(n.save());
    const std::string body = ReportsViewController::notesReportBody();
    EXPECT_NE(body.find("&lt;b&gt;&amp;&quot;"), std::string::npos) << body;
    EXPECT_NE(body.find("&lt;i&gt;x&lt;/i&gt;"), std::string::npos) << body;
    // This works because the report uses no italics of its own. It does use bold, so the next
    // check looks for the typed tag together with the ampersand after it.
    EXPECT_EQ(body.find("<i>"), std::string::npos);
    EXPECT_EQ(body.find("<b>&"), std::string::npos);
}

// Follows one report through the whole way: the look of the row, the tap, the composer's message,
// the file in the outbox, and the text read back from that file.
TEST_F(NotesReportTest, SendingWritesOneValidMessageAndSaysSo) {
    start(2015, 1, 4);
    start(2015, 2, 1);
    start(2015, 3, 1);
    // Enough notes for a body far past one mail line.
    for (int d = 1; d <= 28; ++d) note(2015, 2, d, "a remark of some length for day " + std::to_string(d) + " <ok> & fine");
    openReports();
    // The settings look: a white row with its arrow on the grey grouped background.
    const char* dir = std::getenv("MENOLIA_SNAPSHOT_DIR");
    // An unset or empty variable puts the picture in the test's own folder.
    const std::filesystem::path folder = dir && *dir ? std::filesystem::path(dir) : folder_.path();
    ASSERT_TRUE(driver.snapshot(folder / "reports.png"));
    auto picture = gfx::renderScreen(1);
    auto cell = reports_->tableView()->cellForRow({0, 0});
    ASSERT_NE(cell, nullptr);
    // Converted to window coordinates. The picture has one pixel a point, so they serve directly
    // as pixel positions.
    const ui::Rect row = cell->convert(cell->bounds(), nullptr);
    // 60 points in from the right edge and 3 below the top keep clear of the arrow and the text,
    // so the plain row colour is read. White gives a sum of 3.
    const ui::Color inside = picture->pixelAt(static_cast<int>(row.maxX()) - 60, static_cast<int>(row.y + 3));
    const ui::Color below = picture->pixelAt(20, static_cast<int>(row.maxY()) + 30);
    EXPECT_NEAR(inside.red + inside.green + inside.blue, 3.0, 0.02);
    EXPECT_NEAR(below.blue, 244 / 255.0, 0.01);
    EXPECT_NEAR(below.red, 239 / 255.0, 0.01);
    EXPECT_TRUE(reports_->tableView()->alwaysBounceVertical());
    // Earlier events are cleared so that the lists compared below hold only what the tap sends.
    analytics::AnalyticsClient::first().reset();
    analytics::AnalyticsClient::second().reset();
    EXPECT_TRUE(driver.shows("Export Notes To Email"));
    ASSERT_TRUE(driver.tap("Export Notes To Email"));
    EXPECT_EQ(analytics::AnalyticsClient::first().events(), std::vector<std::string>{"view_settings_exportnotes"});
    EXPECT_EQ(analytics::AnalyticsClient::second().events(), std::vector<std::string>{"view_settings_exportnotes"});
    // No settling is needed here: after the driver's tap the report is already finished and its
    // composer there, unlike after a direct didSelectRow.
    auto* composer = reports_->composer();
    ASSERT_NE(composer, nullptr);
    EXPECT_EQ(composer->message().subject, "Menolia Notes");
    EXPECT_TRUE(composer->message().bodyIsHTML);
    EXPECT_TRUE(composer->message().to.empty());
    EXPECT_TRUE(composer->message().attachments.empty());
    const std::string built = ReportsViewController::notesReportBody();
    EXPECT_EQ(composer->message().body, built);
    EXPECT_GT(built.size(), 2000u);

    ASSERT_TRUE(driver.tap("Send"));
    EXPECT_EQ(alertTitle(), "Email Successful");
    const auto files = outbox();
    ASSERT_EQ(files.size(), 1u);
    const std::string eml = read(files[0]);
    // From here on this variable hides the start() that adds records, so any further records have
    // to be added above.
    std::size_t start = 0, longest = 0;
    while (start < eml.size()) {
        std::size_t end = eml.find("\r\n", start);
        // A last line without CRLF ends with the text. The next position then lies beyond the size
        // and ends the loop.
        if (end == std::string::npos) end = eml.size();
        longest = std::max(longest, end - start);
        start = end + 2;
    }
    // The mail standard allows 998 characters a line without the CRLF. The body is over 2000, so
    // it has to be broken or encoded on the way.
    EXPECT_LE(longest, 998u);
    auto message = testsupport::readMailText(eml);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->subject, "Menolia Notes");
    EXPECT_TRUE(message->bodyIsHTML);
    EXPECT_TRUE(message->attachments.empty());
    // Read back from the file, the body has to match exactly, so the breaking into lines may not
    // change a character.
    EXPECT_EQ(message->body, built);

    // The body is well-formed HTML.
    const std::filesystem::path html = foundation::Folders::temporary() / "report.html";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // command reads it.
    std::ofstream(html) << built;
    const std::string command = "xmllint --html --noout '" + html.string() + "' 2>&1";
    // Needs xmllint on the path; a missing program gives a status other than 0 and fails here as
    // well.
    EXPECT_EQ(std::system(command.c_str()), 0);
}

// A note is present in both cases, so notes without a period entry are not enough for a report.
// The tap is still counted in the analytics, and the row does not stay selected.
TEST_F(NotesReportTest, NothingToReportOrNoAccountOpensNoComposer) {
    struct Case {
        const char* name;
        bool entry;
        bool account;
    };
    for (const Case c : {Case{"no entry", false, true}, Case{"no mail account", true, false}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Period::removeAll());
        if (c.entry) start(2015, 3, 1);
        note(2015, 3, 2, "a note");
        mail::ComposeViewController::setCanSendMail(c.account);
        openReports();
        analytics::AnalyticsClient::first().reset();
        ASSERT_TRUE(driver.tap("Export Notes To Email"));
        EXPECT_EQ(analytics::AnalyticsClient::first().events(), std::vector<std::string>{"view_settings_exportnotes"});
        EXPECT_EQ(reports_->composer(), nullptr);
        EXPECT_EQ(nav_->presentedViewController(), nullptr);
        EXPECT_TRUE(outbox().empty());
        EXPECT_FALSE(reports_->tableView()->indexPathForSelectedRow());
    }
    // The setting belongs to the class and not to one composer, so it is put back for the tests
    // that follow.
    mail::ComposeViewController::setCanSendMail(true);
}

} // namespace
