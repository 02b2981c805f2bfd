/*
 * Shows the history of cycles as two stacked bar charts, cycle lengths above period lengths.
 * viewDidLoad builds both halves and subscribes to restored data. Each appearance, and each
 * restore once the view is loaded, goes through update, which turns the stored entries into bar
 * items and reloads both charts. A cycle's length is the distance from one entry to the next, so
 * the item builder relies on the order of the stored list. Both charts take their date texts from
 * one cache, which lasts until the device locale changes.
 */
#include "charts/MNCycleChartViewController.h"

#include <cmath>
#include <cstdio>

#include "model/Period.h"
#include "online/MNDataShareService.h"
#include "platform/foundation/DateFormatter.h"

namespace {

constexpr double kCaptionHeight = 30;

// One half of the screen: its caption over its chart.
void buildHalf(ui::View& container, const std::shared_ptr<ui::Label>& caption, const std::shared_ptr<MNBarChartView>& chart) {
    // The chart takes what the caption leaves, less 6 points at the bottom. In a container 300
    // high the caption spans 4 to 30 and the chart 30 to 294.
    const ui::Rect b = container.bounds();
    caption->setFrame({12, 4, b.width - 24, kCaptionHeight - 4});
    caption->setFont(ui::Font::boldSystemFont(15));
    caption->setTextColor(ui::Color::rgb(90, 90, 90));
    caption->setBackgroundColor(ui::Color::clear());
    caption->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    container.addSubview(caption);
    chart->setFrame({0, kCaptionHeight, b.width, b.height - kCaptionHeight - 6});
    chart->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    container.addSubview(chart);
}

} // namespace

MNCycleChartViewController::MNCycleChartViewController(std::string interfaceFile)
    : interfaceFile_(std::move(interfaceFile)) {
    setTitle(foundation::Localized("Cycle"));
}

void MNCycleChartViewController::viewDidLoad() {
    ui::View& root = *view();
    root.setBackgroundColor(ui::Color::whiteColor());
    const ui::Rect b = root.bounds();
    // Rounding down keeps the split on a whole point: a view 667 high gives two halves of 333 and
    // leaves one point free at the bottom.
    const double half = std::floor(b.height / 2);
    topContainerView_ = std::make_shared<ui::View>(ui::Rect{0, 0, b.width, half});
    bottomContainerView_ = std::make_shared<ui::View>(ui::Rect{0, half, b.width, half});
    for (auto* c : {topContainerView_.get(), bottomContainerView_.get()}) {
        c->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
        c->setBackgroundColor(ui::Color::whiteColor());
    }
    root.addSubview(topContainerView_);
    root.addSubview(bottomContainerView_);
    cycleLengthLabel_ = std::make_shared<ui::Label>();
    periodLengthLabel_ = std::make_shared<ui::Label>();
    cycleLengthBarChartView_ = std::make_shared<MNBarChartView>();
    periodLengthBarChartView_ = std::make_shared<MNBarChartView>();
    buildHalf(*topContainerView_, cycleLengthLabel_, cycleLengthBarChartView_);
    buildHalf(*bottomContainerView_, periodLengthLabel_, periodLengthBarChartView_);

    cycleLengthLabel_->setText(foundation::Localized("Cycle Length"));
    periodLengthLabel_->setText(foundation::Localized("Period Length"));
    cycleLengthBarChartView_->setBarColor(ui::Color::rgb(129, 159, 90));
    periodLengthBarChartView_->setBarColor(ui::Color::rgb(212, 171, 182));

    // The callback holds a weak pointer, so a notification that arrives after the controller is
    // gone does nothing.
    ui::Weak<MNCycleChartViewController> weak(this);
    restoredObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
        MNCompanionRestoredDataNotification, [weak](const foundation::Notification&) {
            if (auto* self = weak.get()) self->companionRestoredData();
        });
}

// The returned reference points into the cache. Adding other days leaves it valid, but a later
// call that finds a new locale clears the map, so copy the text before calling again.
const std::string& MNCycleChartViewController::labelForDay(DayKey key, foundation::Date date) const {
    const std::string locale = foundation::DateFormatter::deviceLocaleIdentifier();
    // Cached texts were formatted for the former locale and are dropped together, or one chart
    // could mix two date styles.
    if (locale != labelsLocale_) {
        labels_.clear();
        labelsLocale_ = locale;
    }
    auto it = labels_.find(key);
    if (it == labels_.end()) {
        const foundation::DateFormatter shortDate(foundation::DateFormatter::Style::Short,
                                                  foundation::DateFormatter::Style::None);
        it = labels_.emplace(key, shortDate.stringFromDate(date)).first;
    }
    return it->second;
}

// Pregnancy entries get no bar of their own, but they stay in the list because they end the cycle
// before them. Entries without a date are skipped. With starts on days 1 and 29, the first gives a
// cycle bar of 28 and the second gives none, while both give a period bar.
std::vector<MNBarItem> MNCycleChartViewController::itemsForDataType(int type) const {
    const std::vector<Period> entries = Period::allPeriodStartAndPregnancyEndDates();
    std::vector<MNBarItem> items;
    items.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Period& entry = entries[i];
        if (entry.type() == Period::Pregnancy) continue;
        // The newest cycle is still running.
        if (type == CycleLengths && i + 1 >= entries.size()) continue;
        const foundation::OptionalDate date = entry.date();
        if (!date) continue;
        MNBarItem item;
        item.label = labelForDay(entry.yyyymmdd(), *date);
        char text[32];
        if (type == PeriodLengths) {
            const std::int32_t n = Period::getPeriodDaysForDate(date);
            item.value = n;
            std::snprintf(text, sizeof text, "%d", n);
            item.valueString = text;
        } else if (entries[i + 1].type() == Period::Pregnancy) {
            // A cycle that ended in a pregnancy has no length in days; -1 stays apart from a real
            // count, and the text carries the meaning.
            item.value = -1;
            item.valueString = foundation::Localized("Preg");
        } else {
            const foundation::OptionalDate nextDate = entries[i + 1].date();
            if (!nextDate) continue;
            // Whole days, also across a clock change.
            const long days = std::lround(nextDate->timeIntervalSince(*date) / 86400.0);
            item.value = static_cast<double>(days);
            std::snprintf(text, sizeof text, "%ld", days);
            item.valueString = text;
        }
        items.push_back(std::move(item));
    }
    return items;
}

void MNCycleChartViewController::update() {
    // The chart views are created in viewDidLoad, so before that there is nothing to fill.
    if (!isViewLoaded()) return;
    cycleLengthBarChartView_->setItems(itemsForDataType(CycleLengths));
    cycleLengthBarChartView_->reloadData();
    periodLengthBarChartView_->setItems(itemsForDataType(PeriodLengths));
    periodLengthBarChartView_->reloadData();
}

void MNCycleChartViewController::companionRestoredData() {
    if (isViewLoaded()) update();
}

void MNCycleChartViewController::viewDidAppear(bool animated) {
    // The bars are refilled first, so that the scroll goes to the end of the new content.
    update();
    cycleLengthBarChartView_->scrollToEndAnimated(animated);
    periodLengthBarChartView_->scrollToEndAnimated(animated);
}

// Replaces the heights set at load, which knew nothing of the safe area. With a height of 667 and
// insets of 64 and 34, usable is 569 and each half 284; the lower one starts at 348.
void MNCycleChartViewController::viewWillLayoutSubviews() {
    ui::View& root = *view();
    const ui::EdgeInsets safe = root.safeAreaInsets();
    const float usable = static_cast<float>(root.bounds().height - safe.top - safe.bottom);
    const double half = std::floor(usable / 2);
    // Below a bar the view runs under, the halves start under the bar.
    const ui::Rect top = topContainerView_->frame();
    topContainerView_->setFrame({top.x, safe.top, top.width, half});
    bottomContainerView_->setFrame({top.x, safe.top + half, top.width, half});
}
