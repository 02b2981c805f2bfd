/*
 * Draws stored temperatures, weights or symptom levels as day-by-day lines beside a value axis.
 * viewDidLoad builds the views and calls setupChart for the value range and visible lines;
 * viewDidAppear then sets the date window and calls reloadChart, which reads the window's records
 * and hands them to the chart view. Scrolling to an end shifts dateDayRange_ and runs reloadChart
 * again. symptoms_, selectedSymptoms_ and the chart's line numbers share one index, so they have
 * to be rebuilt together. reloadChart does nothing until both a window and a chart view exist.
 */
#include "charts/MNLineChartViewController.h"

#include <algorithm>
#include <cmath>

#include "charts/SymptomPalette.h"
#include "charts/SymptomsChartSelection.h"
#include "model/DateFunctions.h"
#include "model/Period.h"
#include "model/SettingKeys.h"
#include "online/MNDataShareService.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "views/AppServices.h"
#include "views/SwitchData.h"

namespace {

// Weights are stored in pounds; dividing by this gives kilograms, so 150 pounds become about
// 68.04.
constexpr double kPoundsPerKilogram = 2.20462262;
// On the three-degree temperature ranges twelve steps make 0.25 degrees each. The symptoms chart
// replaces this with 3.
constexpr std::size_t kGridIntervals = 12;

// 1 is Fahrenheit (kilograms); any other stored value, also one a restore brought, is Celsius
// (pounds), as the other charts read it.
bool temperaturesInFahrenheit() { return foundation::UserDefaults::standard().integerForKey(TempUnitKey) == 1; }
bool weightsInKilograms() { return foundation::UserDefaults::standard().integerForKey(WeightUnitKey) == 1; }

// The day is added to the date and not to the key, so that the key after 31 January is the one for
// 1 February.
DayKey nextDayKey(foundation::Date date) { return DayKeyFromDate(DateByAddingDaysKeepingLocalTime(date, 1)); }

} // namespace

MNLineChartViewController::MNLineChartViewController(std::string interfaceFile) : interfaceFile_(std::move(interfaceFile)) {}

// The observer tokens unsubscribe as they go.
MNLineChartViewController::~MNLineChartViewController() = default;

ui::Color MNLineChartViewController::colorForIndex(std::size_t index) { return SymptomPalette::colorForIndex(index); }

void MNLineChartViewController::viewDidLoad() {
    ui::View& root = *view();
    root.setBackgroundColor(ui::Color::whiteColor());
    const ui::Rect b = root.bounds();
    // What the interface file lays out: the value labels on the left, the scrolling chart beside them.
    // 10 points down, so that the top label (3 points above the top grid line) is not cut.
    axisView_ = std::make_shared<MNLineAxisView>(ui::Rect{0, kChartTop, kAxisWidth, b.height - kChartTop});
    axisView_->setAutoresizingMask(ui::Autoresizing::FlexibleHeight);
    axisView_->setBackgroundColor(ui::Color::whiteColor());
    root.addSubview(axisView_);
    scrollView_ = std::make_shared<ui::ScrollView>(ui::Rect{kAxisWidth, kChartTop, b.width - kAxisWidth, b.height - kChartTop});
    scrollView_->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    scrollView_->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    root.addSubview(scrollView_);

    navigationItem().setLeftBarButtonItem(ui::BarButtonItem::make(foundation::Localized("Done"), ui::BarButtonItemStyle::Bordered,
                                                                  this, &MNLineChartViewController::done));
    if (auto* nav = navigationController()) nav->navigationBar().setTranslucent(false);
    // Has to follow the creation of axisView_ and scrollView_, which setupChart uses unchecked.
    setupChart();
    ui::Weak<MNLineChartViewController> weak(this);
    // The handler holds only a weak reference, so a notification that arrives after the controller
    // is gone does nothing.
    observers_.push_back(foundation::NotificationCenter::defaultCenter().addObserver(
        MNCompanionRestoredDataNotification, [weak](const foundation::Notification&) {
            if (auto* self = weak.get()) self->companionRestoredData();
        }));
}

// Only the symptoms chart shares its height with a table. With a view 600 points high, chart and
// axis get 270, the axis ends at 280, and the table starts at 310 with the remaining 290. The max
// keeps a very low view from giving the table a negative height.
void MNLineChartViewController::viewWillLayoutSubviews() {
    if (chartType_ != Symptoms || !scrollView_ || !axisView_) return;
    const ui::Rect b = view()->bounds();
    const double h = std::round(b.height * 0.45);
    ui::Rect s = scrollView_->frame(), a = axisView_->frame();
    scrollView_->setFrame({s.x, s.y, s.width, h});
    axisView_->setFrame({a.x, a.y, a.width, h});
    if (symptomsTableView_) {
        const double top = axisView_->frame().maxY() + 30;
        symptomsTableView_->setFrame({0, top, b.width, std::max(0.0, b.height - top)});
    }
}

// Each appearance returns the window to today. The reload waits until here because it takes the
// content height and the starting offset from the scroll view's bounds, which layout may still
// change after viewDidLoad.
void MNLineChartViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    AppServices::current()->setCurrentNavController(navigationController());
    reloadChartToUntilToday();
}

void MNLineChartViewController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    if (shouldSaveSymptoms_) saveSelectedSymptoms();
}

void MNLineChartViewController::done() {
    if (auto* nav = navigationController()) nav->dismissViewController(true);
    else dismissViewController(true);
}

// Without a loaded view there is nothing to refresh, and setupChart would dereference empty view
// pointers. Setup goes first because the restored data can change the units, the weight range and
// the symptom list that the reload relies on.
void MNLineChartViewController::companionRestoredData() {
    if (!isViewLoaded()) return;
    setupChart();
    reloadChartToUntilToday();
}

// Can run repeatedly: the chart view and the symptoms table are created once, while divisions,
// ranges and visible lines are set afresh. Chart and axis must get the same divisions and range,
// or the labels would not match the grid.
void MNLineChartViewController::setupChart() {
    if (!chartView_) {
        chartView_ = std::make_shared<MNLineChartView>(scrollView_->bounds());
        chartView_->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
        chartView_->setYWidth(kColumnWidth);
        chartView_->setAccessibilityLabel("chart");
    }
    MNLineChartView& chart = *chartView_;
    MNLineAxisView& axis = *axisView_;
    chart.setYDivisions(kGridIntervals);
    axis.setYDivisions(kGridIntervals);
    auto setRange = [&](float minimum, float maximum) {
        chart.setMinValue(minimum);
        chart.setMaxValue(maximum);
        axis.setMinValue(minimum);
        axis.setMaxValue(maximum);
    };
    axis.setYValues({});
    switch (chartType_) {
    case Symptoms: {
        symptoms_ = Symptom::allVisibleSymptoms();
        selectedSymptoms_ = SymptomsChartSelection(symptoms_);
        chart.setYDivisions(3);
        axis.setYDivisions(3);
        axis.setYValues({foundation::Localized("Heavy"), foundation::Localized("Med"), foundation::Localized("Light"),
                         foundation::Localized("None")});
        setRange(0, 3);
        if (!symptomsTableView_) {
            symptomsTableView_ = MakeSymptomsChartTable(view()->bounds(), this);
            view()->addSubview(symptomsTableView_);
            // The table did not exist at any earlier layout pass, so the split between chart and
            // table is worked out here directly.
            viewWillLayoutSubviews();
        }
        symptomsTableView_->reloadData();
        for (std::size_t i = 0; i < symptoms_.size(); ++i) chart.showLine(selectedSymptoms_[i], static_cast<int>(i));
        break;
    }
    case Temperature:
        if (temperaturesInFahrenheit()) setRange(96.0f, 99.0f);
        else setRange(35.0f, 38.0f);
        chart.showLine(true, 0);
        break;
    case Weight: {
        const auto range = MNNote2::minMaxWeightValues();
        auto value = [&](const char* key) {
            auto it = range.find(key);
            return it == range.end() ? 0.0 : it->second;
        };
        // The range is worked out in pounds and converted last. Records from 130 to 140 give 129
        // to 141, or about 58.5 to 64.0 kilograms; with no weights found, 120 to 150 stands in.
        // The lower end is held at 0 or above.
        double minimum = value("minimumWeight"), maximum = value("maximumWeight");
        if (minimum == 0 && maximum == 0) {
            minimum = 120;
            maximum = 150;
        } else {
            minimum = std::max(minimum - 1, 0.0);
            maximum += 1;
        }
        if (weightsInKilograms()) {
            minimum /= kPoundsPerKilogram;
            maximum /= kPoundsPerKilogram;
        }
        setRange(static_cast<float>(minimum), static_cast<float>(maximum));
        chart.showLine(true, 0);
        break;
    }
    default:
        // Not a kind this chart draws: one series, no range of its own.
        chart.showLine(true, 0);
        break;
    }
    if (chartView_->superview() != scrollView_.get()) scrollView_->addSubview(chartView_);
    scrollView_->setShowsHorizontalScrollIndicator(false);
    scrollView_->setShowsVerticalScrollIndicator(false);
    scrollView_->setBounces(false);
}

// The window's end is the start of tomorrow, so that today is its last column: on 30 June it runs
// from 2 May up to 1 July. The final offset has to follow reloadChart, which sets the chart's
// width. That width is 2100, so a scroll view 331 wide starts at 1768.
void MNLineChartViewController::reloadChartToUntilToday() {
    maxEndDate_ = DateByAddingDaysKeepingLocalTime(DateStartOfDay(foundation::Clock::now()), 1);
    dateDayRange_ = MNDateDayRange::dateDayRangeWithStartDate(DateByAddingDaysKeepingLocalTime(*maxEndDate_, -kWindowDays),
                                                              kWindowDays);
    reloadChart();
    // One point short of the right end, so that the end is not reached at once.
    scrollView_->setContentOffset({chartView_->frame().width - scrollView_->bounds().width - 1, 0});
}

void MNLineChartViewController::reloadChart() {
    if (!dateDayRange_ || !chartView_) return;
    MNLineChartView& chart = *chartView_;
    const std::vector<MNNote2> notes =
        MNNote2::notesFromDate(dateDayRange_->startDate(), dateDayRange_->endDate()).value_or(std::vector<MNNote2>{});
    chart.setData(dataDictionaryFromNotes(notes));
    // The weight chart gets an empty set, so it receives no intimate days.
    chart.setIntimateData(chartType_ == Weight ? std::set<std::string>{} : intimateDataDictionaryFromNotes(notes));
    if (chartType_ == Symptoms) {
        chart.setNumOfLines(static_cast<int>(symptoms_.size()));
        std::vector<ui::Color> colours;
        for (std::size_t i = 0; i < symptoms_.size(); ++i) colours.push_back(colorForIndex(i));
        chart.setLineColors(std::move(colours));
        chart.setPlotMinimumForNilValue(true);
    }
    chart.setStartDate(dateDayRange_->startDate());
    chart.setPeriodsData(periodsDataDictionary());
    chart.setFertileData(fertileDataDictionary());
    chart.setPregnancyData(pregnancyDataDictionary());
    chart.setInitialCD(initialCD());

    const double width = static_cast<float>(kColumnWidth * kWindowDays);
    const double height = scrollView_->bounds().height;
    scrollView_->setContentSize({width, height});
    // Keeps the same days in view after paging. Going back puts 30 new columns of 35 points in
    // front, so the old left edge now lies at 1050; going forward, the old right edge lies at
    // 1050, and the view's width is taken off to get the offset.
    if (gettingPreviousCycle_) scrollView_->setContentOffset({kColumnWidth * kPagingDays, 0});
    else if (gettingNextCycle_) scrollView_->setContentOffset({kColumnWidth * kPagingDays - scrollView_->bounds().width, 0});
    chart.setFrame({0, 0, width, scrollView_->contentSize().height});
    chart.prepareForDrawing();
    chart.setNeedsDisplay();
    axisView_->setNeedsDisplay();
    // Cleared so that a later reload that is not paging leaves the offset alone. The delegate
    // returns only after the offset is set, since the paging methods detach it.
    gettingPreviousCycle_ = gettingNextCycle_ = false;
    scrollView_->setDelegate(this);
}

// The left end is tested first, so a position that meets both conditions loads earlier days.
void MNLineChartViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    const double x = scrollView.contentOffset().x;
    if (x <= 0) loadPreviousBatch();
    else if (x + scrollView.bounds().width >= scrollView.contentSize().width) loadNextBatch();
}

void MNLineChartViewController::loadPreviousBatch() {
    if (!dateDayRange_) return;
    gettingPreviousCycle_ = true;
    dateDayRange_->moveBackwardBy(kPagingDays);
    // The reload moves the offset: that must not page again.
    scrollView_->setDelegate(nullptr);
    reloadChart();
}

void MNLineChartViewController::loadNextBatch() {
    if (!dateDayRange_ || !maxEndDate_) return;
    // Stops at the window that ends with today. Paging moves both ways by the same 30 days, so
    // coming forward lands on that end again. The flag is set only after this test; set before it,
    // it would shift the offset at the next unrelated reload.
    if (!(dateDayRange_->endDate() < *maxEndDate_)) return;
    dateDayRange_->moveForwardBy(kPagingDays);
    gettingNextCycle_ = true;
    scrollView_->setDelegate(nullptr);
    reloadChart();
}

// ---- The window's records ----

MNLineChartView::DayValues MNLineChartViewController::dataDictionaryFromNotes(const std::vector<MNNote2>& notes) const {
    // Days without a usable value get no key. If two notes fall on one day, the later one in the
    // list replaces the earlier.
    MNLineChartView::DayValues data;
    const bool fahrenheit = temperaturesInFahrenheit(), kilograms = weightsInKilograms();
    for (const MNNote2& note : notes) {
        const foundation::OptionalDate day = note.date();
        if (!day) continue;
        const std::string key = MNLineChartDateKey(*day);
        switch (chartType_) {
        case Temperature:
            if (!note.temperatures().empty()) {
                // The last reading of the day counts. Stored values are Celsius: 37 becomes 98.6
                // in Fahrenheit.
                double value = note.temperatures().back().value();
                if (fahrenheit) value = value * 1.8 + 32;
                data[key] = {static_cast<float>(value)};
            }
            break;
        case Weight:
            if (!note.weights().empty()) {
                double value = note.weights().back().value();
                if (kilograms) value /= kPoundsPerKilogram;
                data[key] = {static_cast<float>(value)};
            }
            break;
        case Symptoms: {
            if (symptoms_.empty()) break;
            // One slot per symptom, in the order of symptoms_, since the position decides the
            // line. Adding 1 keeps level 0 apart from recorded ones: a stored 0 becomes 1, while a
            // symptom missing from the note stays empty.
            std::vector<std::optional<float>> levels;
            levels.reserve(symptoms_.size());
            for (const Symptom& symptom : symptoms_) {
                std::optional<float> level;
                for (const NoteSymptomEntry& entry : note.symptoms())
                    if (entry.objectKey.primaryKey() == symptom.primaryKey()) level = static_cast<float>(entry.valueKey + 1);
                levels.push_back(level);
            }
            data[key] = std::move(levels);
            break;
        }
        default:
            break;
        }
    }
    return data;
}

std::set<std::string> MNLineChartViewController::intimateDataDictionaryFromNotes(const std::vector<MNNote2>& notes) const {
    std::set<std::string> days;
    for (const MNNote2& note : notes)
        if (note.intimate())
            if (const foundation::OptionalDate day = note.date()) days.insert(MNLineChartDateKey(*day));
    return days;
}

std::optional<std::pair<std::string, MNLineChartBand>> MNLineChartViewController::bandInWindow(foundation::Date start,
                                                                                                int days) const {
    // Callers must have checked dateDayRange_, which is dereferenced here. A band that begins
    // inside the window is keyed by its own start with offset 0. One that begins earlier is keyed
    // by the window's first day and carries the days already past: 5 days starting 2 days before
    // give {5, 2}.
    const MNDateDayRange band(start, static_cast<uint64_t>(std::max(days, 0)));
    if (!band.intersectsWith(*dateDayRange_)) return std::nullopt;
    const int behind = band.daysBehind(*dateDayRange_);
    if (behind < 1) return std::make_pair(MNLineChartDateKey(start), MNLineChartBand{days, 0});
    return std::make_pair(MNLineChartDateKey(dateDayRange_->startDate()), MNLineChartBand{days, behind});
}

MNLineChartView::Bands MNLineChartViewController::periodsDataDictionary() const {
    MNLineChartView::Bands bands;
    if (!dateDayRange_) return bands;
    const DayKey from = DayKeyFromDate(dateDayRange_->startDate()), to = DayKeyFromDate(dateDayRange_->endDate());
    std::vector<Period> covered = Period::startPeriodsFromYYYYMMDD(from, to);
    // A period that began before the window may still reach into it. It goes in front so that, if
    // two bands share a key, the one from the window's own list is stored last and stays.
    if (auto before = Period::startPeriodBeforeYYYYMMDD(from)) covered.insert(covered.begin(), *before);
    for (const Period& period : covered) {
        const foundation::OptionalDate start = period.date();
        if (!start) continue;
        if (auto band = bandInWindow(*start, Period::getPeriodDaysForDate(start))) bands[band->first] = band->second;
    }
    return bands;
}

MNLineChartView::Bands MNLineChartViewController::fertileDataDictionary() const {
    constexpr int kFertileDays = 6; // the five days before ovulation and the ovulation day
    MNLineChartView::Bands bands;
    if (!dateDayRange_) return bands;
    const DayKey from = DayKeyFromDate(dateDayRange_->startDate()), end = DayKeyFromDate(dateDayRange_->endDate());
    std::vector<Period> covered = Period::startPeriodsFromYYYYMMDD(from, nextDayKey(dateDayRange_->endDate()));
    // The next period's fertile window lies before it, inside the chart.
    if (auto after = Period::startPeriodAfterYYYYMMDD(end)) covered.push_back(*after);
    else if (auto next = Period::nextPeriod()) covered.push_back(*next);
    for (const Period& period : covered) {
        const foundation::OptionalDate date = period.date();
        if (!date) continue;
        const auto ovulation = Period::ovulationDaysAndTypeForPeriodDate(date);
        if (!ovulation) continue;
        // Counts back from the period that follows. With ovulation 14 days before a period on 20
        // June, the band starts 19 days before, on 1 June, and its sixth day is ovulation on 6
        // June.
        const foundation::Date start = DateByAddingDaysKeepingLocalTime(*date, -(5 + ovulation->days));
        if (auto band = bandInWindow(start, kFertileDays)) bands[band->first] = band->second;
    }
    return bands;
}

std::set<std::string> MNLineChartViewController::pregnancyDataDictionary() const {
    std::set<std::string> days;
    if (!dateDayRange_) return days;
    for (const Period& event : Period::pregnancyPeriodsFromYYYYMMDD(DayKeyFromDate(dateDayRange_->startDate()),
                                                                     DayKeyFromDate(dateDayRange_->endDate())))
        if (const foundation::OptionalDate day = event.date()) days.insert(MNLineChartDateKey(*day));
    return days;
}

// Gives the days from the last period start before the window to the window's first day, or -1 if
// there is no such start. A pregnancy event later than that start also gives -1, because the cycle
// count does not carry on across it.
int MNLineChartViewController::initialCD() const {
    if (!dateDayRange_) return -1;
    const DayKey from = DayKeyFromDate(dateDayRange_->startDate());
    const std::optional<Period> start = Period::startPeriodBeforeYYYYMMDD(from);
    if (!start) return -1;
    if (auto pregnancy = Period::pregnancyPeriodBeforeYYYYMMDD(from); pregnancy && pregnancy->yyyymmdd() > start->yyyymmdd())
        return -1;
    const foundation::OptionalDate date = start->date();
    if (!date) return -1;
    const MNDateDayRange period(*date, static_cast<uint64_t>(std::max(Period::getPeriodDaysForDate(date), 0)));
    return period.daysBehind(*dateDayRange_);
}

// ---- Symptoms ----

std::shared_ptr<ui::TableViewCell> MNLineChartViewController::cellForRow(ui::TableView& table, ui::IndexPath indexPath) {
    // Each switch is wired to showHideSymptoms, which finds the symptom by the row the switch
    // carries.
    return SymptomsChartCell(table, indexPath, symptoms_, selectedSymptoms_, [this](SwitchData& toggle) {
        toggle.addTarget(this, &MNLineChartViewController::showHideSymptoms, ui::ControlEvent::ValueChanged);
    });
}

void MNLineChartViewController::showHideSymptoms(SwitchData& sender) {
    const int row = sender.row();
    // The row must still fit the current list, which setupChart may have rebuilt. The chart is
    // only redrawn, since hidden lines keep their data; saving waits until the view disappears.
    if (row < 0 || static_cast<std::size_t>(row) >= selectedSymptoms_.size()) return;
    selectedSymptoms_[static_cast<std::size_t>(row)] = sender.isOn();
    shouldSaveSymptoms_ = true;
    if (!chartView_) return;
    chartView_->showLine(sender.isOn(), row);
    chartView_->setNeedsDisplay();
}

void MNLineChartViewController::saveSelectedSymptoms() { SaveSymptomsChartSelection(symptoms_, selectedSymptoms_); }
