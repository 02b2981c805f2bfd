/*
 * Lays out one month as seven columns of day labels and handles selection and month changes.
 * update() is the full rebuild: it measures the cells, replaces all subviews, selects a day,
 * informs the delegate and then hangs the data source's mark views inside the labels. Touches and
 * month steps change the shared date and month fields and report the selection on a later turn of
 * the main loop. setDate alone changes only those fields, so update() must follow before the grid
 * shows them.
 */
#include "calendar/CalendarView.h"

#include <cmath>

#include "model/DateFunctions.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/Screen.h"

using foundation::Date;

namespace {

// Sunday first, and used only when the formatter does not return exactly seven names.
const char* const kWeekdayInitials[7] = {"S", "M", "T", "W", "T", "F", "S"};

std::shared_ptr<ui::Label> makeLabel(const ui::Rect& frame, const std::string& text, const ui::Font& font,
                                     const ui::Color& color) {
    auto label = std::make_shared<ui::Label>(frame, text);
    label->setFont(font);
    label->setTextColor(color);
    label->setTextAlignment(ui::TextAlignment::Center);
    // The clear background lets the grey view behind today's label show through.
    label->setBackgroundColor(ui::Color::clear());
    return label;
}

} // namespace

CalendarView::CalendarView(const ui::Rect& frame) : ui::View(frame) { setup(); }

// The weekday and date must be set before computeCellSize, whose height depends on the number of
// rows. It is called here because a setFrame made by the base constructor cannot reach this
// class's override.
void CalendarView::setup() {
    firstWeekday_ = firstWeekdayOverride_.value_or(foundation::DateFormatter().firstWeekday());
    setDate(foundation::Clock::now());
    setBackgroundColor(ui::Color::white(247.0 / 255.0));
    computeCellSize();
}

// Passing nothing keeps the present weekday until the next update() reads the region's again.
void CalendarView::setFirstWeekdayOverride(std::optional<int> weekday) {
    firstWeekdayOverride_ = weekday;
    if (weekday) firstWeekday_ = *weekday;
}

// The today fields hold the selected day, whatever the clock says. The real current day is in the
// actualToday fields, which readToday() fills.
void CalendarView::setDate(Date date) {
    date_ = date;
    int y = 0, m = 0, d = 0;
    DateGetYearMonthDay(date, &y, &m, &d);
    year_ = y;
    month_ = m;
    todayYear_ = y;
    todayMonth_ = m;
    todayDay_ = d;
    readToday();
}

void CalendarView::readToday() {
    int y = 0, m = 0, d = 0;
    DateGetYearMonthDay(foundation::Clock::now(), &y, &m, &d);
    actualTodayYear_ = y;
    actualTodayMonth_ = m;
    actualTodayDay_ = d;
}

// Only the width of the given frame lasts, since the height is recomputed. The flag stops
// computeCellSize from starting itself again through this method.
void CalendarView::setFrame(const ui::Rect& frame) {
    ui::View::setFrame(frame);
    // The height follows the width and the month; computeCellSize sets it again.
    if (!settingFrame_) computeCellSize();
}

// Shares the width out in whole points, giving the leftover to the leftmost columns. For 320 the
// base is 45 with 5 left over, so five columns are 46 wide and two are 45, with the last starting
// at 275. Cells are as high as the base width, so wider columns are not quite square.
void CalendarView::computeCellSize() {
    const int width = static_cast<int>(std::floor(frame().width));
    cellWidth_ = width / 7;
    cellHeight_ = cellWidth_;
    const int remainder = width - 7 * cellWidth_;
    maxCellWidth_ = remainder > 0 ? cellWidth_ + 1 : cellWidth_;
    maxCellHeight_ = cellHeight_;
    std::int32_t left = 0;
    for (int i = 0; i < 7; ++i) {
        columnWidths_[i] = cellWidth_ + (i < remainder ? 1 : 0);
        columnLefts_[i] = left;
        left += columnWidths_[i];
    }
    // The height can be taken only now, because getHeight() reads the new cellHeight_.
    ui::Rect f = frame();
    f.height = getHeight();
    settingFrame_ = true;
    ui::View::setFrame(f);
    settingFrame_ = false;
}

int CalendarView::maxDay() const { return DaysInMonth(static_cast<int>(month_), static_cast<int>(year_)); }

// The column of the month's 1st, counted from the first weekday.
int CalendarView::firstColumn() const {
    const foundation::OptionalDate first = DateFromMonthDayYear(static_cast<int>(month_), 1, static_cast<int>(year_));
    // Without a date for the 1st, the month starts in column 0.
    const int weekday = first ? WeekdayOfDate(*first) : firstWeekday_;
    // The extra + 7 keeps the result positive. With weeks starting on Monday (2) and the 1st on a
    // Sunday (1), -1 becomes column 6.
    return ((weekday - firstWeekday_) % 7 + 7) % 7;
}

// Rounds up to whole weeks: 30 days starting in column 6 need (6 + 30 + 6) / 7 = 6 rows, but
// starting in column 0 only 5.
int CalendarView::getRowsNeeded() const { return (firstColumn() + maxDay() + 6) / 7; }

double CalendarView::getHeight() const {
    // The extra device pixel leaves room for the bottom grid line. Six rows of 45 at scale 2 give
    // 0.5 + 270 + 72 = 342.5.
    return 1.0 / ui::Screen::scale() + static_cast<double>(cellHeight_) * getRowsNeeded() + kHeaderHeight;
}

// Returns null when no label carries that day's tag, as before the first update().
ui::Label* CalendarView::dayLabel(int day) const {
    for (const auto& v : subviews())
        if (v->tag() == kDayTagBase + day) return dynamic_cast<ui::Label*>(v.get());
    return nullptr;
}

void CalendarView::addDayLabels() {
    while (!subviews().empty()) subviews().back()->removeFromSuperview();
    // This raw pointer refers to a label that was just removed, so it must be cleared before
    // selectDayLabel can touch it again.
    selectedView_ = nullptr;
    todayView_.reset();
    const double width = frame().width;

    const foundation::OptionalDate first = DateFromMonthDayYear(static_cast<int>(month_), 1, static_cast<int>(year_));
    const std::string title = first ? foundation::Uppercased(foundation::DateFormatter("MMMM yyyy").stringFromDate(*first)) : "";
    titleLabel_ = makeLabel({30, 21, width - 60, 20}, title, ui::Font::systemFont(18), highlightColor_);
    addSubview(titleLabel_);
    // Covers the header between the two month buttons, which take 80 points at each side. At a
    // width of 320 it runs from 80 to 240.
    auto titleButton = std::make_shared<ui::Button>(ui::Rect{80, 0, width - 160, kHeaderHeight});
    titleButton->setAccessibilityLabel(title);
    titleButton->addTarget(this, &CalendarView::chooseMonthYear, ui::ControlEvent::TouchUpInside);
    addSubview(titleButton);

    // The initials of the device's language ("S M T", "M D M"), as the month name above them.
    const std::vector<std::string> initials = foundation::DateFormatter().weekdayNames(
        foundation::DateFormatter::Width::Narrow, foundation::DateFormatter::Context::Standalone);
    for (int i = 0; i < 7; ++i) {
        // Turns a column into an index that starts at Sunday. With Monday (2) first, column 0
        // gives 1 and column 6 gives 0.
        const int index = (firstWeekday_ + i - 1) % 7;
        const std::string initial =
            initials.size() == 7 ? initials[static_cast<size_t>(index)] : foundation::Localized(kWeekdayInitials[index]);
        addSubview(makeLabel({static_cast<double>(columnLefts_[i]), 54, static_cast<double>(columnWidths_[i]), 10}, initial,
                             ui::Font::systemFont(10), ui::Color::black()));
    }

    // Compares with the clock's month, so today stays marked whichever day is selected.
    const bool showsToday = year_ == actualTodayYear_ && month_ == actualTodayMonth_;
    const foundation::DateFormatter medium(foundation::DateFormatter::Style::Medium, foundation::DateFormatter::Style::None);
    int column = firstColumn();
    int row = 0;
    for (int day = 1; day <= maxDay(); ++day) {
        const ui::Rect cell{static_cast<double>(columnLefts_[column]), kHeaderHeight + row * cellHeight_,
                            static_cast<double>(columnWidths_[column]), static_cast<double>(cellHeight_)};
        if (showsToday && day == actualTodayDay_) {
            // Added before the day's label so that the number is drawn over it.
            todayView_ = std::make_shared<ui::View>(cell);
            todayView_->setBackgroundColor(ui::Color::white(205.0 / 255.0));
            addSubview(todayView_);
        }
        const auto date = DateFromMonthDayYear(static_cast<int>(month_), day, static_cast<int>(year_));
        // A day the zone skipped keeps its cell, struck through and pale: there is nothing to open.
        auto label = makeLabel(cell, std::to_string(day), ui::Font::boldSystemFont(18),
                               date ? ui::Color::black() : ui::Color::white(0.75));
        label->setClipsToBounds(true);
        // dayLabel, getLegends and touchesBegan all recover the day from this tag.
        label->setTag(kDayTagBase + day);
        // Tells days apart where cycle-day numbers show the same digits.
        if (date) {
            label->setAccessibilityLabel(medium.stringFromDate(*date));
        } else {
            ui::AttributedString struck(std::to_string(day));
            ui::TextAttributes through;
            through.strikethrough = true;
            through.color = ui::Color::white(0.75);
            struck.addAttributes({0, struck.text().size()}, through);
            label->setAttributedText(struck);
            label->setAccessibilityLabel(foundation::Localized("Skipped in this time zone"));
        }
        addSubview(label);
        if (++column == 7) {
            column = 0;
            ++row;
        }
    }
}

// Adds the arrows and their buttons hidden and deaf to touches; enablePrevNextButtons wakes them
// after the delay. Each button is far larger than its arrow and covers the full header height.
void CalendarView::addPrevNextButtons() {
    const double width = frame().width;
    // 24 points wide around the centres of (20, 21, 12, 18) and (width - 32, 21, 12, 18): the
    // drawn face needs more than 12 points for an arrow of 22.
    prevLabel_ = makeLabel({14, 21, 24, 18}, "<", ui::Font::systemFont(22), highlightColor_);
    nextLabel_ = makeLabel({width - 38, 21, 24, 18}, ">", ui::Font::systemFont(22), highlightColor_);
    prevButton_ = std::make_shared<ui::Button>(ui::Rect{0, 0, 80, kHeaderHeight});
    nextButton_ = std::make_shared<ui::Button>(ui::Rect{width - 80, 0, 80, kHeaderHeight});
    prevButton_->setAccessibilityLabel("<");
    nextButton_->setAccessibilityLabel(">");
    prevButton_->addTarget(this, &CalendarView::prevMonth, ui::ControlEvent::TouchUpInside);
    nextButton_->addTarget(this, &CalendarView::nextMonth, ui::ControlEvent::TouchUpInside);
    for (auto* b : {prevButton_.get(), nextButton_.get()}) {
        b->setShowsTouchWhenHighlighted(true);
        b->setHidden(true);
        b->setUserInteractionEnabled(false);
    }
    prevLabel_->setHidden(true);
    nextLabel_->setHidden(true);
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{prevLabel_, nextLabel_, prevButton_, nextButton_})
        addSubview(v);
}

void CalendarView::enablePrevNextButtons() {
    for (auto* v : std::initializer_list<ui::View*>{prevLabel_.get(), nextLabel_.get(), prevButton_.get(), nextButton_.get()})
        if (v) v->setHidden(false);
    if (prevButton_) prevButton_->setUserInteractionEnabled(true);
    if (nextButton_) nextButton_->setUserInteractionEnabled(true);
}

// Clears the previous highlight before setting the new one. Null just removes the selection.
void CalendarView::selectDayLabel(ui::Label* label) {
    if (selectedView_ && selectedView_ != label) selectedView_->setBackgroundColor(ui::Color::clear());
    selectedView_ = label;
    if (label) label->setBackgroundColor(selectedCellColor_);
}

// The order matters: the labels need the first weekday and column widths, and the selection and
// marks need the labels.
void CalendarView::update() {
    // Makes any delayed step from an earlier update() out of date.
    ++generation_;
    // The screen may have stayed open past midnight.
    readToday();
    firstWeekday_ = firstWeekdayOverride_.value_or(foundation::DateFormatter().firstWeekday());
    computeCellSize();
    addDayLabels();
    addPrevNextButtons();

    int day = 1;
    // The selected day is kept while its own month is shown. After stepping from 20 April to May
    // the months differ, so 1 May is selected.
    if (month_ == todayMonth_ && year_ == todayYear_) day = static_cast<int>(todayDay_);
    if (day > maxDay()) day = 1;
    // Midnight of that day, or 01:00 where midnight is skipped.
    if (const auto selected = DateFromMonthDayYear(static_cast<int>(month_), day, static_cast<int>(year_))) {
        // setDate also overwrites the shown month and year. Putting them back keeps them equal to
        // those the cells were laid out for.
        const std::int64_t shownYear = year_, shownMonth = month_;
        setDate(*selected);
        year_ = shownYear;
        month_ = shownMonth;
    }
    selectDayLabel(dayLabel(day));

    if (auto* d = delegate_.get()) d->calendarViewDidUpdate(*this);
    getLegends();
    setNeedsDisplay();

    ui::Weak<CalendarView> self(this);
    const std::uint64_t generation = generation_;
    // The view may be gone by then, hence the weak reference. If two updates follow within the
    // delay, only the later one enables its buttons.
    foundation::dispatchAfter(kButtonDelay, [self, generation] {
        if (CalendarView* v = self.get(); v && v->generation_ == generation) v->enablePrevNextButtons();
    });
}

// Replaces the marks in every day label and leaves the labels themselves alone. Without a data
// source the map stays empty, so old marks are simply removed.
void CalendarView::getLegends() {
    CalendarLegendViews views;
    if (auto* source = dataSource_.get())
        views = source->calendarViewLegendViewForMonth(*this, static_cast<int>(month_), static_cast<int>(year_));
    for (const auto& v : subviews()) {
        if (v->tag() < kDayTagBase) continue;
        while (!v->subviews().empty()) v->subviews().back()->removeFromSuperview();
        // A tag of 1005 means day 5.
        const int day = static_cast<int>(v->tag() - kDayTagBase);
        // Must match the key format of the data source, such as "4/5/2018" for 5 April. Days that
        // are missing or null stay bare.
        auto it = views.find(std::to_string(month_) + "/" + std::to_string(day) + "/" + std::to_string(year_));
        if (it != views.end() && it->second) v->addSubview(it->second);
    }
    setNeedsDisplay();
}

void CalendarView::updateLegendsOnly() {
    ui::Weak<CalendarView> self(this);
    foundation::dispatchMain([self] {
        if (CalendarView* v = self.get()) v->getLegends();
    });
}

// From January this goes to December of the year before. Only the shown month moves here; date_
// follows in update().
void CalendarView::prevMonth() {
    if (month_ <= 1) {
        month_ = 12;
        --year_;
    } else {
        --month_;
    }
    changeMonth();
}

void CalendarView::nextMonth() {
    if (month_ >= 12) {
        month_ = 1;
        ++year_;
    } else {
        ++month_;
    }
    changeMonth();
}

// Both month buttons end here. The rebuild waits for the next turn because update() removes the
// very button whose touch is being handled.
void CalendarView::changeMonth() {
    // No second step until this one is drawn.
    if (prevButton_) prevButton_->setUserInteractionEnabled(false);
    if (nextButton_) nextButton_->setUserInteractionEnabled(false);
    ui::Weak<CalendarView> self(this);
    foundation::dispatchMain([self] {
        CalendarView* v = self.get();
        if (!v) return;
        v->update();
        // Must come after update(), which sets the date_ that is reported.
        v->tellSelection();
    });
}

void CalendarView::tellSelection() {
    ui::Weak<CalendarView> self(this);
    // Copied now, so the delegate hears of this selection even if date_ changes before the block
    // runs.
    const Date date = date_;
    foundation::dispatchMain([self, date] {
        CalendarView* v = self.get();
        if (!v) return;
        if (auto* d = v->delegate_.get()) d->calendarViewDidSelectForDate(*v, date);
    });
}

void CalendarView::chooseMonthYear() {
    if (auto* d = delegate_.get()) d->calendarViewDidSelectMonthYear(*this);
}

// Selects the day under the first touch. Touches in the header or on an empty cell match no day
// label and do nothing, and a skipped day keeps the old selection.
void CalendarView::touchesBegan(const std::vector<ui::Touch>& touches) {
    if (touches.empty()) return;
    const ui::Point p = touches.front().locationIn(*this);
    for (const auto& v : subviews()) {
        if (v->tag() < kDayTagBase || !v->frame().contains(p)) continue;
        auto* label = dynamic_cast<ui::Label*>(v.get());
        if (!label) return;
        const int day = static_cast<int>(v->tag() - kDayTagBase);
        const auto date = DateFromMonthDayYear(static_cast<int>(month_), day, static_cast<int>(year_));
        if (!date) return;
        selectDayLabel(label);
        // As in update(), the shown month must survive setDate.
        const std::int64_t shownYear = year_, shownMonth = month_;
        setDate(*date);
        year_ = shownYear;
        month_ = shownMonth;
        // Reads date_, so it has to follow setDate.
        tellSelection();
        return;
    }
}

// Draws a box for every cell of every row, including those without a day. The half-pixel shift
// centres each line on a device pixel, and neighbouring boxes share an edge because each is as
// wide as its column.
void CalendarView::draw(ui::DrawingContext& ctx, const ui::Rect&) {
    const double p = 1.0 / ui::Screen::scale();
    ctx.setLineWidth(p);
    ctx.setStrokeColor(ui::Color::white(0.8));
    const int rows = getRowsNeeded();
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < 7; ++column) {
            double w = columnWidths_[column];
            // Keeps the right edge inside the view. At a width of 320 and scale 2 the last box
            // runs from 275.25 to 320 instead of 320.25.
            if (column == 6) w -= p / 2;
            ctx.strokeRect({columnLefts_[column] + p / 2, kHeaderHeight + row * cellHeight_ + p / 2, w,
                            static_cast<double>(cellHeight_)});
        }
    }
}
