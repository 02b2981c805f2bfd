#include "calendar/CalendarViewController.h"

#include <cmath>

#include "calendar/LegendsViewController.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"
#include "shell/MenoliaAppDelegate.h"
#include "shell/Skin.h"

CalendarViewController::CalendarViewController(std::string interfaceFile) : interfaceFile_(std::move(interfaceFile)) {}

void CalendarViewController::viewDidLoad() {
    setTitle(foundation::Localized("Calendar"));
    // The companion form is the first screen of its mode: there is nothing to go back to.
    if (!isCompanion_)
        navigationItem().setLeftBarButtonItem(ui::BarButtonItem::make(
            foundation::Localized("Home"), ui::BarButtonItemStyle::Bordered, this, &CalendarViewController::done));

    calendarView_ = std::make_shared<CalendarView>(ui::Rect{0, 0, view()->bounds().width, 0});
    calendarView_->setDate(foundation::Clock::now());
    calendarView_->setDelegate(this);
    calendarView_->setDataSource(this);
    const ui::Color skin = MNSkin::currentNavBarColor();
    calendarView_->setHighlightColor(skin);
    // The green skin's own colour is too dark behind a black day number.
    if (std::fabs(skin.red - 0.29) < 0.001 && std::fabs(skin.green - 0.5) < 0.001 && std::fabs(skin.blue - 0.0039) < 0.001)
        calendarView_->setSelectedCellColor(ui::Color::rgb(122, 158, 54));
    else
        calendarView_->setSelectedCellColor(skin);
    activeDateSelected_ = calendarView_->date();
    view()->addSubview(calendarView_);
    view()->setBackgroundColor(calendarView_->backgroundColor());
}

void CalendarViewController::viewWillLayoutSubviews() {
    if (!calendarView_) return;
    const ui::EdgeInsets insets = view()->safeAreaInsets();
    ui::Rect f = calendarView_->frame();
    if (f.y != insets.top || f.width != view()->bounds().width) {
        calendarView_->setFrame({0, insets.top, view()->bounds().width, f.height});
        if (f.width != view()->bounds().width) calendarView_->update();
    }
}

void CalendarViewController::viewWillAppear(bool) {
    // Changes made in the editor show at once.
    calendarView_->update();
}

void CalendarViewController::viewDidAppear(bool) {
    if (MenoliaAppDelegate* app = MenoliaAppDelegate::shared()) app->setCurrentNavController(navigationController());
}

void CalendarViewController::done() { dismissViewController(true); }

void CalendarViewController::loadLegends() {
    if (auto* nav = navigationController()) nav->pushViewController(std::make_shared<LegendsViewController>(), true);
}

void CalendarViewController::setMarkSelection(CalendarMarkSelection selection) {
    markSelection_ = std::move(selection);
    if (calendarView_) calendarView_->updateLegendsOnly();
}

CalendarLegendViews CalendarViewController::calendarViewLegendViewForMonth(CalendarView& view, int month, int year) {
    return CalendarMarks::legendViewsForMonth(month, year, view.maxCellWidth(), view.maxCellHeight(), legendsDict_,
                                              markSelection_);
}

void CalendarViewController::calendarViewDidUpdate(CalendarView& view) {
    legendsDict_ = MNDataHelper::legendsDictionaryForDate(view.date());
}

void CalendarViewController::calendarViewDidSelectForDate(CalendarView&, foundation::Date date) {
    activeDateSelected_ = date;
}
