/*
 * Counts the visible moods in the notes since a day some days back and shows each as a bar, the
 * most frequent first. The chosen range goes through showPastDays, which has the items made, fits
 * the scale to them and reloads the chart. Both views are made in viewDidLoad, and layout and
 * drawing rely on them from then on. Appearing on screen and a restore of data both show the first
 * range again.
 */
#include "charts/MoodChartViewController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "model/MNNote2.h"
#include "online/MNDataShareService.h"
#include "platform/ui/NavigationController.h"
#include "views/AppServices.h"

MoodChartViewController::MoodChartViewController(std::string interfaceFile)
    : interfaceFile_(std::move(interfaceFile)),
      pastDaysTitles_{foundation::Localized("Past Week"), foundation::Localized("Past 2 Weeks"),
                      foundation::Localized("Past Month")},
      pastDaysValues_{7, 14, 30} {
    setTitle(foundation::Localized("Moods"));
}

void MoodChartViewController::viewDidLoad() {
    ui::View& root = *view();
    root.setBackgroundColor(ui::Color::whiteColor());
    if (auto* nav = navigationController()) nav->navigationBar().setTranslucent(false);
    const ui::Rect b = root.bounds();
    // A first frame only; viewWillLayoutSubviews sets the height again once the safe area is
    // known.
    moodsBarChartView_ = std::make_shared<MNBarChartView>(ui::Rect{0, 50, b.width, std::max(0.0, b.height - 130)});
    moodsBarChartView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    root.addSubview(moodsBarChartView_);
    moodsBarChartView_->setBarColor(ui::Color::rgb(129, 159, 90));
    moodsBarChartView_->setShowYAxis(true);
    moodsBarChartView_->setYDivisions(5);
    moodsBarChartView_->setBarWidth(63);
    moodsBarChartView_->setShowBarLabelOnTopIfPossible(true);
    addPastDaysSegmentedControl();

    // The handler holds a weak reference, so a restore that is announced after the controller is
    // gone does nothing.
    ui::Weak<MoodChartViewController> weak(this);
    restoredObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
        MNCompanionRestoredDataNotification, [weak](const foundation::Notification&) {
            if (auto* self = weak.get()) self->companionRestoredData();
        });
}

void MoodChartViewController::addPastDaysSegmentedControl() {
    pastDaysSegmentedControl_ = std::make_shared<ui::SegmentedControl>(pastDaysTitles_);
    pastDaysSegmentedControl_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleTopMargin);
    pastDaysSegmentedControl_->setTintColor(ui::Color::gray());
    pastDaysSegmentedControl_->setSelectedSegmentIndex(0);
    pastDaysSegmentedControl_->addTarget(this, &MoodChartViewController::pastDaysValueChanged,
                                         ui::ControlEvent::ValueChanged);
    view()->addSubview(pastDaysSegmentedControl_);
}

void MoodChartViewController::viewWillLayoutSubviews() {
    const ui::Rect b = view()->bounds();
    const double bottom = view()->safeAreaInsets().bottom;
    const ui::Rect chart = moodsBarChartView_->frame();
    // With a height of 600 and a bottom inset of 20, the chart runs from 50 to 500 and the control
    // from 530 to 560.
    moodsBarChartView_->setFrame({chart.x, 50, chart.width, b.height - 80 - 50 - bottom});
    pastDaysSegmentedControl_->setFrame({30, b.height - 50 - bottom, b.width - 60, 30});
}

void MoodChartViewController::viewDidAppear(bool animated) {
    AppServices::current()->setCurrentNavController(navigationController());
    update();
    moodsBarChartView_->scrollToEndAnimated(animated);
}

void MoodChartViewController::showPastDays(int days) {
    if (!isViewLoaded()) return;
    moodsBarChartView_->setItems(itemsForPastDays(days));
    // Shares are read against the whole scale; a mood counted on more days than the range has
    // (the day a week ago and today) reaches past 100, and the scale grows to show its bar and
    // number, in steps that keep the axis labels whole.
    const float largest = moodsBarChartView_->itemsMaximumValue();
    // The items must be set first, since the scale is read from them. Eight counts in 7 days make
    // 114.3; divided by 25 that is 4.57, rounded up to 5, so the axis ends at 125.
    moodsBarChartView_->setMaximumValue(largest > 100 ? std::ceil(largest / 25) * 25 : 100);
    moodsBarChartView_->setMinimumValue(0);
    moodsBarChartView_->reloadData();
}

void MoodChartViewController::update() { showPastDays(pastDaysValues_.front()); }

void MoodChartViewController::pastDaysValueChanged() {
    const int index = pastDaysSegmentedControl_ ? pastDaysSegmentedControl_->selectedSegmentIndex() : 0;
    // An index outside the list, such as a negative one, leaves the chart as it is.
    if (index < 0 || static_cast<std::size_t>(index) >= pastDaysValues_.size()) return;
    showPastDays(pastDaysValues_[static_cast<std::size_t>(index)]);
}

void MoodChartViewController::companionRestoredData() {
    // Without a loaded view there is no chart to fill; viewDidAppear reads the notes later anyway.
    if (isViewLoaded()) update();
}

std::vector<MNBarItem> MoodChartViewController::itemsForPastDays(int days) const {
    const auto notes = MNNote2::notesFromDate(foundation::Date::now().addingTimeInterval(-86400.0 * days));
    std::map<std::string, int> counts;
    if (notes)
        for (const MNNote2& note : *notes)
            for (const Mood& mood : note.moods())
                if (!mood.hidden()) ++counts[mood.name()];
    std::vector<MNBarItem> items;
    std::vector<int> itemCounts;
    for (const auto& [name, count] : counts) {
        // The share is of the days, not of all moods, so the bars need not add up to 100: 3 counts
        // in 7 days give 42.9 and the text "42.9%(3)". The divisor means that days must be above
        // zero.
        const float share = static_cast<float>(count) / static_cast<float>(days) * 100;
        char text[64];
        std::snprintf(text, sizeof text, "%.1f%%(%d)", static_cast<double>(share), count);
        items.push_back({foundation::Localized(name), share, text});
        itemCounts.push_back(count);
    }
    // Positions are sorted instead of items, because the bar items carry no plain count. Counts of
    // 2, 5 and 2 give the order 1, 0, 2; the stable sort leaves equal counts in the map's order,
    // by unlocalized name.
    std::vector<std::size_t> order(items.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return itemCounts[a] > itemCounts[b]; });
    std::vector<MNBarItem> sorted;
    sorted.reserve(items.size());
    for (std::size_t i : order) sorted.push_back(std::move(items[i]));
    return sorted;
}
