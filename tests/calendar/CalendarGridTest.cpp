// The month grid's geometry and rows, the possible-period-day dashes and the day mark views.

#include <functional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "calendar/CalendarDayMarkViews.h"
#include "calendar/CalendarView.h"
#include "calendar/MNPossiblePeriodDayView.h"
#include "model/MNNote2.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "tests/calendar/CalendarTestFixture.h"

namespace {

using calendartest::CalendarTest;
using periodtest::Day;
using periodtest::Key;

class CalendarGridTest : public CalendarTest {};

// Columns are whole points wide, and the remainder of the division goes to the columns on the
// left. 320 / 7 is 45 with 5 over, so five columns get 46 and the last two 45, which puts the
// seventh at 275; 375 gives four columns of 54 and three of 53.
TEST_F(CalendarGridTest, ColumnsTileTheWidthAndTheHeightFollowsTheRows) {
    struct Case {
        double width;
        std::array<std::int32_t, 7> lefts;
    };
    const Case cases[] = {{320, {0, 46, 92, 138, 184, 230, 275}}, {375, {0, 54, 108, 162, 216, 269, 322}}};
    for (const Case& c : cases) {
        CalendarView grid({0, 0, c.width, 0});
        EXPECT_EQ(grid.columnLefts(), c.lefts) << c.width;
        EXPECT_EQ(grid.columnLefts()[6] + grid.columnWidths()[6], c.width);
    }
    // At scale 2 half a point is a whole pixel, so a height of 297.5 is 595 pixels. The scale is
    // set before the grid is built.
    ui::Screen::setScale(2);
    CalendarView grid({0, 0, 320, 0});
    EXPECT_EQ(grid.cellWidth(), 45);
    grid.setFirstWeekdayOverride(1);
    grid.setDate(Day(2018, 4, 2)); // April 2018: 5 rows with Sunday first
    grid.update();
    EXPECT_EQ(grid.getRowsNeeded(), 5);
    EXPECT_DOUBLE_EQ(grid.getHeight(), 297.5);
    EXPECT_DOUBLE_EQ(grid.frame().height, 297.5);
}

// Rows are the blank cells before the 1st plus the days of the month, divided by 7 and rounded up.
// January 2021 starts on a Friday, so with Sunday first 5 + 31 = 36 cells need 6 rows.
TEST_F(CalendarGridTest, RowsFollowTheFirstWeekdayAndTheGregorianMonthLength) {
    struct Case {
        int firstWeekday, month, year, rows, days;
    };
    // February 2021 starts on a Monday: one blank and 28 days take 5 rows with Sunday first (1),
    // but exactly 4 with Monday first (2). 2100 is divisible by 100 and not by 400, so its
    // February has 28 days; a 29th would need a fifth row.
    const Case cases[] = {{1, 2, 2015, 4, 28}, {1, 1, 2021, 6, 31}, {1, 8, 2020, 6, 31},
                          {1, 2, 2021, 5, 28}, {2, 2, 2021, 4, 28}, {2, 2, 2100, 4, 28}};
    for (const Case& c : cases) {
        CalendarView grid({0, 0, 320, 0});
        grid.setFirstWeekdayOverride(c.firstWeekday);
        grid.setDate(*DateFromMonthDayYear(c.month, 1, c.year));
        grid.update();
        EXPECT_EQ(grid.getRowsNeeded(), c.rows) << c.month << "/" << c.year;
        EXPECT_EQ(grid.maxDay(), c.days) << c.month << "/" << c.year;
        EXPECT_NE(grid.dayLabel(c.days), nullptr);
        EXPECT_EQ(grid.dayLabel(c.days + 1), nullptr);
    }
}

// The weekday initials over the columns are the device's language's, from its first weekday.
TEST_F(CalendarGridTest, WeekdayInitialsFollowTheDevicesLanguage) {
    struct Case {
        const char* locale;
        std::vector<std::string> initials;
    };
    const Case cases[] = {{"en_US", {"S", "M", "T", "W", "T", "F", "S"}}, {"de_DE", {"M", "D", "M", "D", "F", "S", "S"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        foundation::Locale::setCurrentIdentifier(c.locale);
        // The locale identifier and the list of preferred languages are separate settings, so both
        // change together. The language is the first two letters of the identifier: de_DE gives
        // de.
        foundation::UserDefaults::standard().setObject("AppleLanguages", nlohmann::json::array({std::string(c.locale).substr(0, 2)}));
        CalendarView grid({0, 0, 375, 0});
        grid.setDate(Day(2018, 4, 2));
        grid.update();
        std::vector<std::string> shown;
        // The initials are recognised by their place, the labels whose frame starts at y 54, and
        // are compared in the order of the subviews, so a wrong first weekday fails as well as a
        // wrong letter.
        for (const auto& v : grid.subviews())
            if (auto* label = dynamic_cast<ui::Label*>(v.get()); label && label->frame().y == 54) shown.push_back(label->text());
        EXPECT_EQ(shown, c.initials);
    }
    // The current locale is static state that later tests would inherit. The loop uses EXPECT, so
    // a failed case still reaches this line.
    foundation::Locale::setCurrentIdentifier("en_US");
}

// Dashes and gaps are a sixth of the width long, 36 / 6 = 6 and 48 / 6 = 8, so three dashes and
// three gaps fill the view; the line is as thick as the view is high.
TEST_F(CalendarGridTest, PossiblePeriodDashesFollowTheWidth) {
    MNPossiblePeriodDayView marker({0, 0, 36, 3.5});
    const auto& shape = marker.dottedBorder()->shape();
    EXPECT_EQ(shape.lineDashPattern, (std::vector<double>{6, 6}));
    EXPECT_EQ(shape.lineWidth, 3.5);
    // The path starts half a dash in, at 3, which leaves equal space at both ends: the dashes
    // cover 3 to 9, 15 to 21 and 27 to 33. Without the initial spacing the first dash starts at 0.
    EXPECT_EQ(shape.path.elements().front().point.x, 3);
    marker.setRemovedInitialSpacing(true);
    EXPECT_EQ(marker.dottedBorder()->shape().path.elements().front().point.x, 0);
    marker.setFrame({0, 0, 48, 4});
    EXPECT_EQ(marker.dottedBorder()->shape().lineDashPattern, (std::vector<double>{8, 8}));
    EXPECT_EQ(marker.dottedBorder()->shape().lineWidth, 4);
}

// The subviews of a day's mark view whose accessibility label or picture name is `what`.
std::vector<ui::View*> marks(const CalendarLegendViews& views, int month, int day, int year, const std::string& what) {
    // The pointers are borrowed from the views in the map, so the map has to outlive them.
    std::vector<ui::View*> out;
    // This map is keyed by plain numbers, as in 4/3/2018, unlike the legends dictionary with its
    // padded 04.03.2018.
    const auto it = views.find(std::to_string(month) + "/" + std::to_string(day) + "/" + std::to_string(year));
    if (it == views.end()) return out;
    for (const auto& v : it->second->subviews()) {
        // A later name replaces an earlier one: the picture's name wins over the accessibility
        // label, and a text label is called "label" and its text, so a number can be looked up as
        // "label 3".
        std::string name = v->accessibilityLabel();
        if (auto* image = dynamic_cast<ui::ImageView*>(v.get()); image && image->image()) name = image->image()->name();
        if (auto* label = dynamic_cast<ui::Label*>(v.get())) name = "label " + label->text();
        // A match at position 0 means a prefix. "period" therefore finds neither "projected
        // period" nor "possible period day", while "heart" still finds a picture name that goes on
        // with an extension.
        if (name.rfind(what, 0) == 0) out.push_back(v.get());
    }
    return out;
}

TEST_F(CalendarGridTest, MarkViewsPlaceEachMarkWhereTheCellShowsIt) {
    // A negative x and a width of 0 mean that the value is not compared, as both depend on the
    // width of the drawn number; no colour means that the colour is left unchecked.
    struct Case {
        std::int64_t flags;
        bool numbering;
        const char* mark;
        ui::Rect frame;
        std::optional<ui::Color> colour;
    };
    // The low bits of the flags hold the day number and the high bits the kind of mark: 0x1003 is
    // recorded period day 3, 0x1806 possible day 6 and 0x800C cycle day 12. With numbering off the
    // dashes of a possible day start at 0 and take all 53 points.
    const Case cases[] = {
        {0x1003, false, "label 3", {1, 1, 0, 16}, ui::Color::black()},
        {0x1003, false, "period", {-1, 8.5, 0, 3.5}, ui::Color::rgb(249, 129, 151)},
        {0x1403, false, "projected period", {-1, 8.5, 0, 3.5}, ui::Color::rgb(158, 155, 155)},
        {0x1806, false, "possible period day", {0, 8.5, 53, 3.5}, std::nullopt},
        {0x1806, true, "label 6", {1, 1, 0, 16}, ui::Color::rgb(169, 168, 168)},
        {0x800C, true, "label 12", {1, 1, 0, 16}, ui::Color::rgb(169, 168, 168)},
        {0x2000, false, "fertile", {53 - 12.5, 4, 8.5, 8.5}, ui::Color::rgb(132, 170, 65)},
    };
    for (const Case& c : cases) {
        defaults().setBool(enableCDNumberKey, c.numbering);
        LegendsDictionary legends{{MNDataHelper::legendKey(4, 10, 2018), c.flags}};
        const auto views = CalendarMarks::legendViewsForMonth(4, 2018, 53, 53, legends, {});
        EXPECT_EQ(views.size(), 30u);
        const auto found = marks(views, 4, 10, 2018, c.mark);
        ASSERT_EQ(found.size(), 1u) << c.mark << " " << std::hex << c.flags;
        const ui::Rect f = found.front()->frame();
        if (c.frame.x >= 0) {
            EXPECT_EQ(f.x, c.frame.x) << c.mark; // bars after a number are checked below
        }
        EXPECT_EQ(f.y, c.frame.y) << c.mark;
        if (c.frame.width > 0) {
            EXPECT_EQ(f.width, c.frame.width) << c.mark;
        }
        if (c.colour) {
            auto* label = dynamic_cast<ui::Label*>(found.front());
            EXPECT_EQ(label ? label->textColor() : found.front()->backgroundColor(), *c.colour) << c.mark;
        }
    }
    // A period bar starts where its number ends and runs to the cell's edge.
    defaults().setBool(enableCDNumberKey, false);
    const auto views = CalendarMarks::legendViewsForMonth(4, 2018, 53, 53, {{MNDataHelper::legendKey(4, 3, 2018), 0x1003}}, {});
    const ui::View* label = marks(views, 4, 3, 2018, "label 3").at(0);
    const ui::View* bar = marks(views, 4, 3, 2018, "period").at(0);
    EXPECT_EQ(bar->frame().x, label->frame().maxX());
    EXPECT_EQ(bar->frame().maxX(), 53);
    // Numbering off: a cycle day shows nothing; abstinence mode hides the fertile dot.
    EXPECT_TRUE(marks(CalendarMarks::legendViewsForMonth(4, 2018, 53, 53, {{MNDataHelper::legendKey(4, 3, 2018), 0x800C}}, {}),
                      4, 3, 2018, "label").empty());
    defaults().setBool(FertilityModeKey, true);
    EXPECT_TRUE(marks(CalendarMarks::legendViewsForMonth(4, 2018, 53, 53, {{MNDataHelper::legendKey(4, 3, 2018), 0x2000}}, {}),
                      4, 3, 2018, "fertile").empty());
}

// Marks read from the day's note and the period records, on 53 x 53 cells: a recorded period
// 3 to 7 April 2018 with its end, a recorded ovulation on the 17th.
TEST_F(CalendarGridTest, NoteMarksFollowTheNoteThePeriodsAndTheSettings) {
    start(2018, 4, 3);
    end(2018, 4, 7);
    ovulation(2018, 4, 17);
    const std::optional<Symptom> flow = Symptom::standardSymptomWithName("Flow Notes");
    ASSERT_TRUE(flow);
    // Changes the day's note if there is one, else a new one. A failed ASSERT leaves only the
    // lambda, so the test would go on.
    auto saveNote = [](int day, const std::function<void(MNNote2&)>& fill) {
        MNNote2 note = MNNote2::createNoteOrUseExistingOnDate(Day(2018, 4, day));
        fill(note);
        ASSERT_TRUE(note.save()) << day;
    };
    saveNote(3, [&](MNNote2& n) { n.addSymptom(flow, 2); });  // heavy, on a barred period day
    saveNote(5, [&](MNNote2& n) { n.addSymptom(flow, 0); });  // light, on a period day the flags leave bare
    saveNote(6, [&](MNNote2& n) { n.addSymptom(flow, 7); });  // no such level
    saveNote(20, [&](MNNote2& n) { n.addSymptom(flow, 1); }); // outside every period: spotting
    saveNote(22, [](MNNote2& n) { n.setIntimate(true); });
    const std::optional<Mood> mood = Mood::allStandardMoods().at(0);
    saveNote(24, [&](MNNote2& n) { n.addMood(mood); });
    saveNote(25, [&](MNNote2& n) { n.addMood(mood); });
    // The end day's note shows nothing of its own.
    ASSERT_TRUE(db().executeUpdate("INSERT INTO ptnotes2 (yyyymmdd, remark, symptoms, moods, pills, other_data) "
                                   "VALUES (?, '', '', '', '', '')",
                                   {Key(2018, 4, 7)}));
    // Guards the premise of a check below: the dot on the 7th has to come from the period's end
    // and not from this note.
    ASSERT_FALSE(MNNote2::noteOnYYYYMMDD(Key(2018, 4, 7))->hasVisibleEntries());

    // These flags are handed in apart from the stored records. The 5th gets none although it lies
    // in the recorded period, so a bar there can come only from its flow note; the 6th is a
    // possible day and gets dashes to be coloured.
    const LegendsDictionary legends{{MNDataHelper::legendKey(4, 3, 2018), 0x1001},
                                    {MNDataHelper::legendKey(4, 6, 2018), 0x1804}};
    // Settings and notes are read when the views are built, so each change of a setting below is
    // followed by a new build.
    auto build = [&](CalendarMarkSelection selection = {}) {
        return CalendarMarks::legendViewsForMonth(4, 2018, 53, 53, legends, selection);
    };
    auto one = [](const CalendarLegendViews& views, int day, const char* what) -> ui::View* {
        const auto found = marks(views, 4, day, 2018, what);
        EXPECT_EQ(found.size(), 1u) << what << " on " << day;
        return found.empty() ? nullptr : found.front();
    };
    const ui::Rect noteDotFrame{24, 41, 6, 6};

    auto views = build();
    ui::View* heavy = one(views, 3, "period");
    ASSERT_TRUE(heavy);
    EXPECT_EQ(heavy->backgroundColor(), ui::Color::rgb(213, 2, 36));
    ui::View* light = one(views, 5, "period");
    ASSERT_TRUE(light);
    EXPECT_EQ(light->frame(), (ui::Rect{0, 8.5, 53, 3.5})) << "a full-width bar where the flags have none";
    EXPECT_EQ(light->backgroundColor(), ui::Color::rgb(252, 203, 209));
    auto* dashes = dynamic_cast<MNPossiblePeriodDayView*>(one(views, 6, "possible period day"));
    ASSERT_TRUE(dashes);
    EXPECT_EQ(dashes->color(), ui::Color::clear()) << "an unknown level leaves the marker without colour";
    // The 20th lies outside the recorded 3rd to 7th, so the same symptom that colours a bar within
    // a period is drawn as a drop here.
    EXPECT_TRUE(marks(views, 4, 20, 2018, "period").empty());
    ui::View* drop = one(views, 20, "spotting");
    ASSERT_TRUE(drop);
    EXPECT_EQ(drop->frame(), (ui::Rect{40, 20, 10, 14}));
    EXPECT_TRUE(marks(views, 4, 3, 2018, "spotting").empty());
    // The end day's bare note, the recorded ovulation and each visible note show the dot.
    for (int day : {3, 7, 17, 20, 22, 24}) {
        ui::View* dot = one(views, day, "note");
        if (dot) {
            EXPECT_EQ(dot->frame(), noteDotFrame) << day;
        }
    }
    EXPECT_TRUE(marks(views, 4, 8, 2018, "note").empty());
    EXPECT_EQ(marks(views, 4, 17, 2018, "manovulation").size(), 1u);
    ui::View* heart = one(views, 22, "heart");
    ASSERT_TRUE(heart);
    EXPECT_EQ(heart->frame(), (ui::Rect{37, 39, 12, 12}));
    // No selection, no icon.
    EXPECT_TRUE(marks(views, 4, 24, 2018, mood->image_name().c_str()).empty());

    // A selected mood shows its icon on each day that holds it, over the note dot.
    CalendarMarkSelection selection;
    selection.mood = mood;
    views = build(selection);
    const std::string icon = mood->image_name() + "_icon";
    for (int day : {24, 25}) {
        const auto found = marks(views, 4, day, 2018, icon);
        ASSERT_EQ(found.size(), 1u) << day;
        EXPECT_EQ(found.front()->frame(), (ui::Rect{21, 39, 13, 12}));
        const auto& subviews = found.front()->superview()->subviews();
        EXPECT_EQ(subviews.back().get(), found.front()) << "on top";
    }
    EXPECT_TRUE(marks(views, 4, 22, 2018, icon).empty());

    // Intimacy hidden: no heart, and a note holding only intimacy shows no dot.
    defaults().setBool(IntimacyModeKey, true);
    views = build();
    EXPECT_TRUE(marks(views, 4, 22, 2018, "heart").empty());
    EXPECT_TRUE(marks(views, 4, 22, 2018, "note").empty());
    // Fertility hidden: the recorded ovulation shows neither its picture nor the dot.
    defaults().setBool(FertilityModeKey, true);
    views = build();
    EXPECT_TRUE(marks(views, 4, 17, 2018, "manovulation").empty());
    EXPECT_TRUE(marks(views, 4, 17, 2018, "note").empty());
    EXPECT_EQ(marks(views, 4, 7, 2018, "note").size(), 1u) << "the period end still counts";
}

TEST_F(CalendarGridTest, PictureNamesFromTheCatalogueStayInsideTheResources) {
    for (const char* bad : {"../secret", "a/b", "a\\b", ".hidden", ""}) EXPECT_FALSE(CalendarMarks::isSafePictureName(bad)) << bad;
    EXPECT_TRUE(CalendarMarks::isSafePictureName("symptom03-_icon"));
    // A name with a path in it gives null, while the plain name with the same frame and mode
    // loads, so it is the name that decides.
    EXPECT_EQ(CalendarMarks::picture("../images/heart", {0, 0, 12, 12}, ui::ContentMode::Center), nullptr);
    EXPECT_NE(CalendarMarks::picture("heart", {0, 0, 12, 12}, ui::ContentMode::Center), nullptr);
}

} // namespace
