/*
 * Fills a tab bar screen with the period log and five charts, or with the charts alone. The
 * constructor builds the tabs, so chartsOnly_ must have its value by then; the opening tab is
 * chosen afterwards by the charts-only factory. Tab positions are fixed by the order in
 * setupViewControllers, and the factory's mapping depends on it.
 */
#include "charts/MNLogChartsViewController.h"

#include "charts/EnglishLogViewController.h"
#include "charts/MNCycleChartViewController.h"
#include "charts/MNJSLineChartViewController.h"
#include "charts/MoodChartViewController.h"
#include "model/MNNote2.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/BarItems.h"
#include "views/DisplayTexts.h"

using foundation::Localized;

namespace {

// Returns the screen with its own type kept, so that it can be created, titled and added to the
// tabs in one expression.
template <class Screen>
std::shared_ptr<Screen> titled(std::shared_ptr<Screen> screen, const char* title) {
    screen->setTitle(Localized(title));
    return screen;
}

// Weight, temperature and symptoms share one screen class and differ only in the kind set here,
// before the screen is shown.
std::shared_ptr<ui::ViewController> lineChart(MNChartType kind, const char* title) {
    auto chart = std::make_shared<MNJSLineChartViewController>("MNJSLineChartViewController");
    chart->setChartType(kind);
    return titled(chart, title);
}

} // namespace

MNLogChartsViewController::MNLogChartsViewController() : MNLogChartsViewController(false, 0) {}

MNLogChartsViewController::MNLogChartsViewController(bool chartsOnly, std::uint64_t defaultChart)
    : chartsOnly_(chartsOnly), defaultChartType_(defaultChart) {
    setupViewControllers();
}

std::shared_ptr<MNLogChartsViewController> MNLogChartsViewController::initForChartsOnlyWithDefaultChart(
    std::uint64_t defaultChart) {
    // The constructor is private, so make_shared could not call it. The indices below hold only
    // without the log tab: Weight is tab 0 here but tab 1 when the log comes first.
    std::shared_ptr<MNLogChartsViewController> container(new MNLogChartsViewController(true, defaultChart));
    // The tabs run Weight, Temperature, ...: the first two charts trade places.
    switch (defaultChart) {
    case Temperature: container->setDefaultSelectedIndex(1); break;
    case Weight: container->setDefaultSelectedIndex(0); break;
    case Symptoms: container->setDefaultSelectedIndex(2); break;
    case Moods: container->setDefaultSelectedIndex(3); break;
    case Cycle: container->setDefaultSelectedIndex(4); break;
    default: break;
    }
    return container;
}

// Changing the order of the charts here means changing the index mapping in
// initForChartsOnlyWithDefaultChart too.
void MNLogChartsViewController::setupViewControllers() {
    std::vector<std::shared_ptr<ui::ViewController>> tabs;
    if (!chartsOnly_) {
        auto log = std::make_shared<EnglishLogViewController>("EnglishLogViewController");
        log->setEmbeddedInTab(true);
        tabs.push_back(titled(log, "Period Log"));
    }
    tabs.push_back(lineChart(MNChartType::Weight, "Weight"));
    tabs.push_back(lineChart(MNChartType::Temperature, "Temperature"));
    tabs.push_back(lineChart(MNChartType::Symptoms, "Symptoms"));
    tabs.push_back(titled(std::make_shared<MoodChartViewController>("MoodChartViewController"), "Moods"));
    tabs.push_back(titled(std::make_shared<MNCycleChartViewController>("MNCycleChartViewController"), "Cycle"));
    setViewControllers(std::move(tabs));
}

void MNLogChartsViewController::viewDidLoad() {
    MNTabBarViewController::viewDidLoad();
    // The symptoms chart, a tap away, picks its first lines from this count.
    MNNote2::keepSymptomUse();
    setTitle(chartsOnly_ ? Localized("Charts") : FormatText("%@/%@", {Localized("Log"), Localized("Charts")}));
    navigationItem().setLeftBarButtonItem(
        ui::BarButtonItem::make(Localized("Home"), ui::BarButtonItemStyle::Bordered, this, &MNLogChartsViewController::home));
}

void MNLogChartsViewController::home() { dismissViewController(true); }
