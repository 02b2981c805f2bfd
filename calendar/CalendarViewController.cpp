/*
 * Builds the calendar screen's views at load and then keeps three parts in step: the month grid,
 * the day summary under it and the list of a month's notes. Grid and summary follow the grid's
 * date, while the list has a month of its own in selectedMonth_ and selectedYear_; toggleCalList
 * carries the month across when the user switches. Notifications and viewWillAppear make the grid
 * update, and calendarViewDidUpdate then refills legendsDict_ and lays out what depends on the
 * grid's height. viewDidLoad must run before the appearance and button methods, which use the
 * views it makes, and isCompanion_ must be set before it, because it decides which views exist.
 */
#include "calendar/CalendarViewController.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "calendar/LegendsViewController.h"
#include "calendar/TabbedNotesViewController.h"
#include "health/MNWatchAppConnection.h"
#include "model/DateFunctions.h"
#include "model/MNApplicationConfiguration.h"
#include "model/MNModelNotifications.h"
#include "model/MNNote2.h"
#include "model/SettingKeys.h"
#include "model/TextFunctions.h"
#include "online/MNDataShareService.h"
#include "platform/analytics/Analytics.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/TimeChange.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Animation.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "views/AboutViewController.h"
#include "views/AppServices.h"
#include "views/DisplayTexts.h"
#include "views/Skin.h"
#include "views/MNDatePickerView.h"

using foundation::Localized;

namespace {

void logToBoth(const std::string& event) {
    analytics::AnalyticsClient::first().logEvent(event);
    analytics::AnalyticsClient::second().logEvent(event);
}

// The background is clear so that whatever lies behind the text, such as the legend strip or the
// panel's grey bar, shows through.
std::shared_ptr<ui::Label> makeLabel(const ui::Rect& frame, const std::string& text, double size, const ui::Color& colour) {
    auto label = std::make_shared<ui::Label>(frame, text);
    label->setFont(gfx::Font::systemFont(size));
    label->setTextColor(colour);
    label->setBackgroundColor(ui::Color::clear());
    return label;
}

// One entry of the legend strip: a sample mark and its label.
std::shared_ptr<ui::View> legendEntry(double width, const std::shared_ptr<ui::View>& sample,
                                      const std::shared_ptr<ui::Label>& label) {
    // Height 20 at y 6 centres the entry in the 32-point strip: 6 above, 20, 6 below.
    auto entry = std::make_shared<ui::View>(ui::Rect{0, 6, width, 20});
    entry->setBackgroundColor(ui::Color::clear());
    // Touches must fall through to the strip, which is itself the button that opens the legend
    // screen; an entry that took them would leave dead spots in it.
    entry->setUserInteractionEnabled(false);
    entry->addSubview(sample);
    // The frame is set here, so callers may make the label with an empty one. The text starts at
    // 16, clear of the samples, which end at 13 or less.
    label->setFrame({16, 0, width - 16, 20});
    entry->addSubview(label);
    return entry;
}

} // namespace

CalendarViewController::CalendarViewController(std::string interfaceFile) : interfaceFile_(std::move(interfaceFile)) {
    auto& center = foundation::NotificationCenter::defaultCenter();
    // The observers hold a weak handle, so a notification that arrives once the screen is gone
    // does nothing instead of reaching a destroyed object.
    ui::Weak<CalendarViewController> weak(this);
    auto redraw = [weak](const foundation::Notification&) {
        if (auto* self = weak.get()) self->updateGridIfLoaded();
    };
    restoredObserver_ = center.addObserver(MNCompanionRestoredDataNotification, redraw);
    periodObserver_ = center.addObserver(MNWatchAppInitiatedPeriodUpdateNotification, redraw);
    noteObserver_ = center.addObserver(MNWatchAppInitiatedNoteUpdateNotification, redraw);
    // The TTC service's answers, stored after the screen drew its marks.
    ovulationsObserver_ = center.addObserver(MNOvulationsChangedNotification, redraw);
    // A new day, or a clock set: today's mark and the marks counted from today move.
    clockObserver_ = center.addObserver(foundation::SignificantTimeChangeNotification, redraw);
}

CalendarViewController::~CalendarViewController() {
    // A pull that can no longer report to this screen must not keep every later one out.
    if (pulling_)
        if (GContactsSyncHolder* app = GContactsSyncHolder::current())
            if (auto& manager = app->contactManager()) manager->setSyncing(false);
}

void CalendarViewController::updateGridIfLoaded() {
    // A screen not loaded yet rebuilds everything when it appears.
    if (isViewLoaded() && calendarView_) calendarView_->update();
}

// Builds every view once. The notes list and the date panel are made here but not yet shown:
// toggleCalList puts the list in, and hidePeriodStartEndView attaches the panel if it is not in
// the list by then.
void CalendarViewController::viewDidLoad() {
    // Two separate flags steer the screen: companionMode_ is the application's mode, read here,
    // while isCompanion_ is this screen's form, chosen by whoever creates it. Either one alone
    // keeps the Calendar/Notes switch out of the bar.
    companionMode_ = MNApplicationConfiguration::isCompanionMode();
    const double W = view()->bounds().width;
    const ui::Color skin = MNSkin::currentNavBarColor();

    contentSubview_ = std::make_shared<ui::View>(view()->bounds());
    contentSubview_->setBackgroundColor(ui::Color::clear());
    view()->addSubview(contentSubview_);

    // The list is opaque white and later fills the whole content view as its topmost child, so it
    // hides grid, summary and legend strip without any of them being removed.
    notesListView_ = std::make_shared<ui::View>(view()->bounds());
    notesListView_->setBackgroundColor(ui::Color::whiteColor());
    // The top 52 points are left for the month header made in buildNotesListHeader.
    notesTableView_ = std::make_shared<ui::TableView>(ui::Rect{0, 52, W, view()->bounds().height - 52});
    notesTableView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    notesTableView_->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    notesTableView_->setAlwaysBounceVertical(true);
    notesListView_->addSubview(notesTableView_);

    if (!isCompanion_) {
        // The companion form is the first screen of its mode: there is nothing to go back to.
        navigationItem().setLeftBarButtonItem(
            ui::BarButtonItem::make(Localized("Home"), ui::BarButtonItemStyle::Bordered, this, &CalendarViewController::done));
        if (!companionMode_) {
            plusItem_ = ui::BarButtonItem::make(ui::BarButtonSystemItem::Add, this, &CalendarViewController::plusButtonTapped);
            navigationItem().setRightBarButtonItem(plusItem_);
        }
    } else {
        loadCompanionBar();
    }
    // This creates toolBar_, so it has to come before the tint is set on it.
    buildLegendStrip(W);
    toolBar_->setTintColor(skin);
    // The switch is made even when it is not put in the bar, because dateMonthYearPickerView reads
    // its selected segment in every mode.
    calToggleSeg_ = std::make_shared<ui::SegmentedControl>(ui::Rect{0, 0, 180, 30},
                                                           std::vector<std::string>{Localized("Calendar"), Localized("Notes")});
    calToggleSeg_->setSelectedSegmentIndex(0);
    // A white plate with the chosen segment in a darker shade of the skin, so that it stands
    // out from the skin-coloured bar behind it.
    calToggleSeg_->setTintColor(ui::Color{skin.red * 0.6, skin.green * 0.6, skin.blue * 0.6, 1});
    calToggleSeg_->setBackgroundColor(ui::Color::whiteColor());
    calToggleSeg_->setCornerRadius(5);
    calToggleSeg_->setAccessibilityLabel("Calendar mode");
    calToggleSeg_->addTarget(this, &CalendarViewController::toggleCalList, ui::ControlEvent::ValueChanged);
    if (!companionMode_ && !isCompanion_)
        navigationItem().setTitleView(calToggleSeg_);
    else
        setTitle(Localized("Calendar"));

    const foundation::Date now = foundation::Clock::now();
    int y = 0, m = 0, d = 0;
    DateGetYearMonthDay(now, &y, &m, &d);
    selectedMonth_ = m;
    selectedYear_ = y;

    buildNotesListHeader(W);
    buildDatePanel(W);

    // The companion form has no day summary, so notesSummaryView_ stays null there and its users
    // test for that.
    if (!isCompanion_) {
        notesSummaryView_ = std::make_shared<MNNotesSummaryView>(contentSubview_->bounds());
        // One icon for each full 50 points of width: 375 / 50 = 7.5 is cut to 7.
        notesSummaryView_->setTotalButtonIconsPerRow(static_cast<int>(W / 50));
        notesSummaryView_->setDelegate(this);
        contentSubview_->addSubview(notesSummaryView_);
    }

    calendarView_ = std::make_shared<CalendarView>(ui::Rect{0, 0, W, 0});
    calendarView_->setDate(now);
    calendarView_->setDelegate(this);
    calendarView_->setDataSource(this);
    calendarView_->setHighlightColor(skin);
    // The green skin's own colour is too dark behind a black day number.
    if (std::fabs(skin.red - 0.29) < 0.001 && std::fabs(skin.green - 0.5) < 0.001 && std::fabs(skin.blue - 0.0039) < 0.001)
        calendarView_->setSelectedCellColor(ui::Color::rgb(122, 158, 54));
    else
        calendarView_->setSelectedCellColor(skin);
    // The grid's starting day counts as already selected, so the first touch reported on it opens
    // the editor at once instead of only selecting it.
    activeDateSelected_ = calendarView_->date();
    contentSubview_->addSubview(calendarView_);
    if (auto* nav = navigationController()) nav->navigationBar().setTranslucent(false);
    // The content view is clear and later shrinks to the safe area; giving the screen the grid's
    // colour keeps the margins above and below from standing out.
    view()->setBackgroundColor(calendarView_->backgroundColor());
    if (isCompanion_) {
        buildInfoView(W);
        if (foundation::UserDefaults::standard().boolForKey(SyncOptionKey)) sync();
    }
}

// Makes the strip as one large button with the four samples laid on it, so a touch anywhere but on
// the info button opens the legends. Its final place at the bottom is set in
// viewWillLayoutSubviews.
void CalendarViewController::buildLegendStrip(double W) {
    toolBar_ = std::make_shared<ui::Button>(ui::Rect{0, 0, W, kLegendStripHeight});
    // toolBar_ is declared as a plain view; the cast holds because the line above has just made it
    // a button.
    auto strip = std::static_pointer_cast<ui::Button>(toolBar_);
    strip->setBackgroundColor(ui::Color::white(0.97));
    strip->setAccessibilityLabel(Localized("Legend"));
    strip->addTarget(this, &CalendarViewController::loadLegends, ui::ControlEvent::TouchUpInside);

    const ui::Color grey = ui::Color::white(0.3);
    periodDaysLabel_ = makeLabel({}, Localized("Period"), 12, grey);
    fertileDaysLabel_ = makeLabel({}, Localized("Fertile"), 12, grey);
    ovulationLabel_ = makeLabel({}, Localized("Ovulation"), 12, grey);
    intimateLabel_ = makeLabel({}, Localized("Intimate"), 12, grey);

    auto periodSample = CalendarMarks::bar({0, 6, 12, 8}, CalendarMarks::periodColor(), "");
    fertileIconView_ = std::make_shared<ui::View>(ui::Rect{2, 6, 8.5, 8.5});
    fertileIconView_->setBackgroundColor(CalendarMarks::fertileColor());
    // Half of the 8.5 side, which turns the square into a round dot.
    fertileIconView_->setCornerRadius(4.25);
    auto ovulationSample = std::make_shared<ui::ImageView>(ui::Rect{0, 3, 13, 13});
    ovulationSample->setImage(gfx::Image::named("page1_icon"));
    ovulationSample->setContentMode(ui::ContentMode::AspectFit);
    auto heartSample = std::make_shared<ui::ImageView>(ui::Rect{0, 4, 12, 12});
    heartSample->setImage(gfx::Image::named("heart"));
    heartSample->setContentMode(ui::ContentMode::AspectFit);

    periodLegendView_ = legendEntry(62, periodSample, periodDaysLabel_);
    fertileLegendView_ = legendEntry(62, fertileIconView_, fertileDaysLabel_);
    ovulationLegendView_ = legendEntry(80, ovulationSample, ovulationLabel_);
    intimateLegendView_ = legendEntry(70, heartSample, intimateLabel_);
    const double sum = periodLegendView_->frame().width + fertileLegendView_->frame().width +
                       ovulationLegendView_->frame().width + intimateLegendView_->frame().width;
    // The width left after the 20-point info button and the entries is split into five gaps:
    // before, between and after the four. With W = 375 and a sum of 274, 81 / 5 = 16.2 rounds to
    // 16, so the entries start at 16, 94, 172 and 268 and end at 338, before the info button at
    // 355.
    const double gap = std::round((W - 20 - sum) / 5);
    double x = gap;
    for (const auto& v : {periodLegendView_, fertileLegendView_, ovulationLegendView_, intimateLegendView_}) {
        ui::Rect f = v->frame();
        f.x = x;
        v->setFrame(f);
        x += f.width + gap;
        toolBar_->addSubview(v);
    }
    auto info = std::make_shared<ui::Button>(ui::Rect{W - 20, 6, 20, 20}, ui::ButtonType::InfoDark);
    info->setAccessibilityLabel(Localized("About"));
    info->addTarget(this, &CalendarViewController::loadAbout, ui::ControlEvent::TouchUpInside);
    toolBar_->addSubview(info);
    contentSubview_->addSubview(toolBar_);
}

// The arrows are only labels; the touches are taken by three clear buttons that share the header's
// width without overlapping: 0 to 80, 80 to W - 80, and W - 80 to W. Each button is added after
// the labels it covers, so it lies on top and gets the touch.
void CalendarViewController::buildNotesListHeader(double W) {
    const ui::Color skin = MNSkin::currentNavBarColor();
    headerLabel_ = makeLabel({30, 21, W - 60, 20}, "", 18, skin);
    headerLabel_->setTextAlignment(ui::TextAlignment::Center);
    notesListView_->addSubview(headerLabel_);
    headerButton_ = std::make_shared<ui::Button>(ui::Rect{80, 0, W - 160, 52});
    headerButton_->setAccessibilityLabel(Localized("Choose month"));
    headerButton_->addTarget(this, &CalendarViewController::chooseMonthYear, ui::ControlEvent::TouchUpInside);
    notesListView_->addSubview(headerButton_);
    // At 22 points the arrows need a little more room than 12 by 18 to show whole (22 by 26).
    notesListView_->addSubview(makeLabel({W - 37, 17, 22, 26}, ">", 22, skin));
    notesListView_->addSubview(makeLabel({15, 17, 22, 26}, "<", 22, skin));
    nextButton_ = std::make_shared<ui::Button>(ui::Rect{W - 80, 0, 80, 52});
    nextButton_->setShowsTouchWhenHighlighted(true);
    nextButton_->setAccessibilityLabel(Localized("Next month"));
    nextButton_->addTarget(this, &CalendarViewController::nextMonth, ui::ControlEvent::TouchUpInside);
    notesListView_->addSubview(nextButton_);
    prevButton_ = std::make_shared<ui::Button>(ui::Rect{0, 0, 80, 52});
    prevButton_->setShowsTouchWhenHighlighted(true);
    prevButton_->setAccessibilityLabel(Localized("Previous month"));
    prevButton_->addTarget(this, &CalendarViewController::prevMonth, ui::ControlEvent::TouchUpInside);
    notesListView_->addSubview(prevButton_);
}

// Builds the panel for moving a note to another day: a 44-point bar with Cancel, prompt and Save,
// and the date picker in the remaining 216 of its 260 points. The prompt stays empty until
// toggleCalList first sets up the notes manager.
void CalendarViewController::buildDatePanel(double W) {
    dateView_ = std::make_shared<ui::View>(ui::Rect{0, 0, W, kDatePanelHeight});
    dateView_->setBackgroundColor(ui::Color::whiteColor());
    auto bar = std::make_shared<ui::View>(ui::Rect{0, 0, W, 44});
    bar->setBackgroundColor(ui::Color::white(0.9));
    dateView_->addSubview(bar);
    cancelButton_ = std::make_shared<ui::Button>(ui::Rect{0, 0, 70, 44}, ui::ButtonType::System);
    cancelButton_->setTitle(Localized("Cancel"));
    cancelButton_->addTarget(this, &CalendarViewController::cancelDatePicker, ui::ControlEvent::TouchUpInside);
    bar->addSubview(cancelButton_);
    saveButton_ = std::make_shared<ui::Button>(ui::Rect{W - 70, 0, 70, 44}, ui::ButtonType::System);
    saveButton_->setTitle(Localized("Save"));
    saveButton_->addTarget(this, &CalendarViewController::saveDatePicker, ui::ControlEvent::TouchUpInside);
    bar->addSubview(saveButton_);
    changeDateLabel_ = makeLabel({70, 0, W - 140, 44}, "", 13, ui::Color::black());
    changeDateLabel_->setTextAlignment(ui::TextAlignment::Center);
    changeDateLabel_->setNumberOfLines(2);
    bar->addSubview(changeDateLabel_);
    dateTodayPicker_ = std::make_shared<ui::DatePicker>(ui::Rect{0, 44, W, kDatePanelHeight - 44});
    dateTodayPicker_->setDatePickerMode(ui::DatePickerMode::Date);
    LimitToRecordDays(*dateTodayPicker_);
    dateView_->addSubview(dateTodayPicker_);
}

void CalendarViewController::viewWillLayoutSubviews() {
    // Layout can be asked for before viewDidLoad has made the content view; there is nothing to
    // place then.
    if (!contentSubview_) return;
    const ui::EdgeInsets insets = view()->safeAreaInsets();
    const ui::Rect b = view()->bounds();
    // The content keeps clear of the safe-area insets. With a height of 800 and insets of 47 and
    // 34 it is 719 high, which puts the legend strip at 719 - 32 = 687.
    const ui::Rect content{0, insets.top, b.width, b.height - insets.top - insets.bottom};
    viewBottomInset_ = insets.bottom;
    // This must be read before the new frame is set; afterwards the two widths would always agree
    // and the grid would keep its old width after a rotation.
    const bool widthChanged = contentSubview_->frame().width != content.width;
    contentSubview_->setFrame(content);
    toolBar_->setFrame({0, content.height - kLegendStripHeight, content.width, kLegendStripHeight});
    if (widthChanged && calendarView_) {
        calendarView_->setFrame({0, 0, content.width, calendarView_->frame().height});
        calendarView_->update();
    }
    // A list that is not showing needs no care here: toggleCalList and viewWillAppear size it
    // themselves.
    if (notesListView_->superview()) notesListView_->setFrame(contentSubview_->bounds());
    layoutNotesSummary();
}

// Gives the summary what remains between the grid and the legend strip. Content of 600 and a grid
// of 300 leave 268; a grid of 590 would give -22, which is held at 0 so that the frame never gets
// a negative height.
void CalendarViewController::layoutNotesSummary() {
    if (!notesSummaryView_ || !calendarView_) return;
    const ui::Rect c = contentSubview_->bounds();
    const double gridHeight = calendarView_->getHeight();
    notesSummaryView_->setFrame({0, gridHeight, c.width, std::max(0.0, c.height - gridHeight - kLegendStripHeight)});
}

void CalendarViewController::viewWillAppear(bool animated) {
    notesListView_->setFrame(contentSubview_->bounds());
    if (isCompanion_) {
        // Its bar holds the screen's only buttons; the home screen pushed over it by the
        // disable switch hides the bar and leaves it so.
        if (auto* nav = navigationController()) nav->setNavigationBarHidden(false, animated);
        updatePeriodInfoForDate(foundation::Clock::now());
    }
    // Changes made in the editor show at once.
    calendarView_->update();
    if (isCompanion_) updateCompanionLine();
    // The manager exists only once the notes list has been opened; before that there is no list to
    // refresh.
    if (notesMgr_) updateNotesList();
    // The first icon is picked on the first appearance only, so coming back from the editor or the
    // legends keeps the user's own choice.
    if (!hasSelectedFirstIconButton_) {
        if (notesSummaryView_) notesSummaryView_->selectFirstButtonIcon();
        hasSelectedFirstIconButton_ = true;
    }
}

void CalendarViewController::viewDidAppear(bool) {
    AppServices::current()->setCurrentNavController(navigationController());
}

void CalendarViewController::done() { dismissViewController(true); }

void CalendarViewController::plusButtonTapped() {
    logToBoth("view_note_fromtopcalendar");
    loadNotes();
}

// Takes the day from the grid and not from activeDateSelected_. The editor gets a navigation
// controller of its own because it is presented, not pushed.
void CalendarViewController::loadNotes() {
    auto editor = std::make_shared<TabbedNotesViewController>("TopTabViewController");
    editor->setDate(calendarView_->date());
    presentViewController(std::make_shared<ui::NavigationController>(editor), true);
}

void CalendarViewController::loadLegends() {
    if (auto* nav = navigationController()) nav->pushViewController(std::make_shared<LegendsViewController>(), true);
}

void CalendarViewController::loadAbout() {
    // The About screen is made on first use and kept, but each showing wraps it in a fresh
    // navigation controller.
    if (!about_) about_ = std::make_shared<AboutViewController>("AboutViewController");
    presentViewController(std::make_shared<ui::NavigationController>(about_), true);
}

// Without a summary the default selection is returned, so the grid can ask for marks in the
// companion form too.
CalendarMarkSelection CalendarViewController::markSelection() const {
    return notesSummaryView_ ? notesSummaryView_->selection() : CalendarMarkSelection{};
}

// The grid asks here for a month's marks. They are built from legendsDict_, which
// calendarViewDidUpdate refills, and from the icon now picked in the summary.
CalendarLegendViews CalendarViewController::calendarViewLegendViewForMonth(CalendarView& view, int month, int year) {
    return CalendarMarks::legendViewsForMonth(month, year, view.maxCellWidth(), view.maxCellHeight(), legendsDict_,
                                              markSelection());
}

// The grid's height may have changed with the month shown, so whatever sits under it is placed
// again before its contents are renewed.
void CalendarViewController::calendarViewDidUpdate(CalendarView& view) {
    if (isCompanion_) layoutInfoView();
    layoutNotesSummary();
    if (notesSummaryView_) notesSummaryView_->setDate(view.date());
    legendsDict_ = MNDataHelper::legendsDictionaryForDate(view.date());
    if (isCompanion_) updateCompanionLine();
}

void CalendarViewController::calendarViewDidSelectForDate(CalendarView&, foundation::Date date) {
    // The comparison must come before activeDateSelected_ is overwritten, or every touch would
    // look like a second one. Touching the 5th and then the 9th only selects; touching the 9th
    // again opens the editor. Comparing the starts of the days leaves the time of day out of it.
    if (!companionMode_ && DateStartOfDay(date) == DateStartOfDay(activeDateSelected_)) loadNotes();
    activeDateSelected_ = date;
    if (notesSummaryView_) notesSummaryView_->setDate(date);
}

void CalendarViewController::calendarViewDidSelectMonthYear(CalendarView&) { loadDateMonthYearPickerView(); }

void CalendarViewController::notesSummaryViewDidSelectIcon(MNNotesSummaryView&) {
    // A newly picked icon changes only the marks, not the days, so the full update is not needed.
    if (calendarView_) calendarView_->updateLegendsOnly();
}

void CalendarViewController::notesSummaryViewDidSelectSummary(MNNotesSummaryView&) {
    if (companionMode_) return;
    logToBoth("view_note_frombottomcalendar");
    loadNotes();
}

void CalendarViewController::chooseMonthYear() { loadDateMonthYearPickerView(); }

// The panel is given today's month and year, whichever month is on screen, and the bottom inset
// last stored by viewWillLayoutSubviews.
void CalendarViewController::loadDateMonthYearPickerView() {
    int y = 0, m = 0, d = 0;
    DateGetYearMonthDay(foundation::Clock::now(), &y, &m, &d);
    monthYearPanel_ = std::make_shared<MNDateMonthYearPickerView>(m, y, this);
    monthYearPanel_->showInView(*view(), static_cast<float>(viewBottomInset_));
}

// The same panel serves both modes, and the switch tells which one asked: the notes list changes
// its own month, the grid its date. Choosing the month already shown changes nothing, so the grid
// keeps its selected day.
void CalendarViewController::dateMonthYearPickerView(MNDateMonthYearPickerView&, long month, long year) {
    if (calToggleSeg_->selectedSegmentIndex() != 0) {
        if (month != selectedMonth_ || year != selectedYear_) {
            selectedMonth_ = month;
            selectedYear_ = year;
            updateNotesList();
        }
        return;
    }
    int gy = 0, gm = 0, gd = 0;
    DateGetYearMonthDay(calendarView_->date(), &gy, &gm, &gd);
    if (month == gm && year == gy) return;
    int ty = 0, tm = 0, td = 0;
    DateGetYearMonthDay(foundation::Clock::now(), &ty, &tm, &td);
    // In the current month today is selected, in any other the first. If today is the 14th,
    // choosing this month selects the 14th and choosing the next one selects the 1st.
    const int day = (month == tm && year == ty) ? td : 1;
    if (auto date = DateFromMonthDayYear(static_cast<int>(month), day, static_cast<int>(year))) {
        calendarView_->setDate(*date);
        calendarView_->update();
    }
}

// Each direction hands over the month: the list opens on the grid's month, and on the way back the
// grid goes to the month the list had reached.
void CalendarViewController::toggleCalList() {
    if (calToggleSeg_->selectedSegmentIndex() == 1) {
        logToBoth("view_calendar_textnotes");
        navigationItem().setRightBarButtonItem(nullptr);
        // The manager is made when the list is first opened and then kept, so other methods test
        // it for null. It works with bare pointers to this screen's views, so it must not be used
        // after the screen has gone.
        if (!notesMgr_) {
            notesMgr_ = std::make_shared<NotesTableDataManager>();
            notesTableView_->setSectionHeaderHeight(33);
            notesTableView_->setDataSource(notesMgr_.get());
            notesTableView_->setDelegate(notesMgr_.get());
            notesMgr_->calNavController = navigationController();
            notesMgr_->tbView = notesTableView_.get();
            notesMgr_->dateView = dateView_.get();
            notesMgr_->dateTodayPicker = dateTodayPicker_.get();
            notesMgr_->notesView = notesListView_.get();
            changeDateLabel_->setText(LocalizedFormat("%@:", {Localized("Choose date to move note to")}));
        }
        notesListView_->setFrame(contentSubview_->bounds());
        contentSubview_->addSubview(notesListView_);
        int y = 0, m = 0, d = 0;
        DateGetYearMonthDay(calendarView_->date(), &y, &m, &d);
        selectedMonth_ = m;
        selectedYear_ = y;
        updateNotesList();
        return;
    }
    // plusItem_ is null where viewDidLoad made no add button, and the right side of the bar then
    // stays empty.
    navigationItem().setRightBarButtonItem(plusItem_);
    notesListView_->removeFromSuperview();
    // Deleting or moving a note changes the marks, so the grid is updated even if its month stays
    // the same.
    if (notesMgr_ && (notesMgr_->hasDeleted || notesMgr_->hasMoved)) calendarView_->update();
    int y = 0, m = 0, d = 0;
    DateGetYearMonthDay(calendarView_->date(), &y, &m, &d);
    // The grid moves to the first of the list's month only if that month differs; otherwise the
    // selected day would be lost on every switch.
    if (selectedMonth_ != m || selectedYear_ != y) {
        if (auto first = DateFromMonthDayYear(static_cast<int>(selectedMonth_), 1, static_cast<int>(selectedYear_))) {
            calendarView_->setDate(*first);
            calendarView_->update();
        }
    }
}

void CalendarViewController::prevMonth() {
    // January steps back to December of the year before: 1 becomes 0, which is below 1, so the
    // month is set to 12 and the year drops by one.
    if (--selectedMonth_ < 1) {
        selectedMonth_ = 12;
        --selectedYear_;
    }
    updateNotesList();
}

void CalendarViewController::nextMonth() {
    // The mirror of prevMonth: 12 becomes 13 and wraps to 1 of the next year.
    if (++selectedMonth_ > 12) {
        selectedMonth_ = 1;
        ++selectedYear_;
    }
    updateNotesList();
}

// Refreshes the header and the list for selectedMonth_ and selectedYear_. The header changes even
// without a manager; the rows need one.
void CalendarViewController::updateNotesList() {
    if (auto first = DateFromMonthDayYear(static_cast<int>(selectedMonth_), 1, static_cast<int>(selectedYear_))) {
        std::string title = foundation::DateFormatter("MMMM yyyy").stringFromDate(*first);
        headerLabel_->setText(foundation::Uppercased(title));
    }
    if (!notesMgr_) return;
    std::vector<MNNote2> kept;
    // Keeps notes that have no pills at all and those with at least one visible item; a note whose
    // pills are all hidden is left out. If no notes come back, the empty result still replaces the
    // old rows, so another month's notes do not linger.
    if (auto notes = MNNote2::noteOnMonth(static_cast<int>(selectedMonth_), static_cast<int>(selectedYear_)))
        for (MNNote2& note : *notes)
            if (note.pills().empty() || HasVisibleItem(note.pills())) kept.push_back(std::move(note));
    notesMgr_->notesArray = std::move(kept);
    // The manager is the table's data source, so it has to prepare the new array before the table
    // reloads from it.
    notesMgr_->prepareData();
    notesTableView_->reloadData();
}

void CalendarViewController::saveDatePicker() {
    // The move comes before the hiding, which tells the manager that the panel is gone, and the
    // list is read again last so that it shows the note under its new day.
    if (notesMgr_) notesMgr_->changeDateForNote();
    hidePeriodStartEndView();
    updateNotesList();
}

void CalendarViewController::cancelDatePicker() { hidePeriodStartEndView(); }

// Slides the panel out at the bottom. It is first set to its open place, so the slide starts there
// wherever it was: in a list 600 high the 260-point panel goes from y 340 to y 600.
void CalendarViewController::hidePeriodStartEndView() {
    const double listHeight = notesListView_->bounds().height;
    const double W = view()->bounds().width;
    dateView_->setFrame({0, listHeight - dateView_->frame().height, W, dateView_->frame().height});
    if (dateView_->superview() != notesListView_.get()) notesListView_->addSubview(dateView_);
    ui::Animation::begin("load");
    dateView_->setFrame({0, listHeight, W, dateView_->frame().height});
    ui::Animation::commit();
    if (notesMgr_) notesMgr_->datePanelDidHide();
    // The removal waits a quarter of a second so that the slide can be seen. The handle is weak
    // because the screen and its panel may be destroyed in that time.
    ui::Weak<ui::View> panel(dateView_.get());
    foundation::dispatchAfter(0.25, [panel] {
        if (auto* v = panel.get()) v->removeFromSuperview();
    });
}
