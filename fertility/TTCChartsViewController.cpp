/*
 * Shows a table whose first row holds a web page that draws the chart, with a header above it, and
 * whose second section holds the settings rows. Each change of cycle sets the selected index and
 * cycles, looks up the ovulation stored for the first cycle, reloads the page and refreshes the
 * header. A page load leads to a chain of script calls that draw the chart and report its height,
 * which resizes the row. Answers from the page come back later, so they are matched against a load
 * counter and a weak reference to the screen. Two small nested classes pass the panels' and the
 * page's callbacks back to the screen. Pictures for sharing are read from the same page one at a
 * time and joined side by side.
 */
#include "fertility/TTCChartsViewController.h"

#include <algorithm>
#include <cmath>

#include "fertility/MNTtcService.h"
#include "fertility/TTCChartCycleSelectTableViewController.h"
#include "fertility/TTCChartKeyTableViewController.h"
#include "fertility/TTCMoveCoverlineTableViewController.h"
#include "model/DateFunctions.h"
#include "model/MNDataStore.h"
#include "model/MNModelNotifications.h"
#include "model/TextValues.h"
#include "model/UIFunctions.h"
#include "platform/encoding/Base64.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/TimeChange.h"
#include "platform/graphics/DrawingContext.h"
#include "platform/mail/MailClient.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"

using foundation::Localized;

namespace {

constexpr const char* kChartCellID = "chartID";
constexpr const char* kSettingsCellID = "ChartSettingsID";
// The order is fixed by didSelectRow, which switches on these positions, and by the row 1 tests
// for the crosshairs. The header's numberOfRows gives the same count of 4, so a new row needs a
// change in all of these places.
const char* const kSettingsRows[] = {"Change/Compare Charts", "Add/Move Crosshairs", "Share Chart", "Chart Key"};

// A number the page answered, as a number or as its text; NaN for anything else.
double answeredNumber(const nlohmann::json& value) {
    if (value.is_number()) return value.get<double>();
    if (value.is_string()) {
        const std::string text = value.get<std::string>();
        // For empty text strtod would give 0 with its end mark on the terminator, which would pass
        // the test below as a real zero.
        if (text.empty()) return std::nan("");
        char* end = nullptr;
        const double n = std::strtod(text.c_str(), &end);
        // The whole text must be a number: "312" gives 312, while "312px" stops at the p and gives
        // NaN. strtod also accepts "inf" and "nan", so the callers test for a finite value
        // themselves.
        return end && *end == '\0' ? n : std::nan("");
    }
    return std::nan("");
}

// A page picture: "data:<type>,<Base64>" holding PNG (or JPEG) bytes; none for anything else.
gfx::ImageRef pagePicture(const nlohmann::json& value) {
    if (!value.is_string()) return nullptr;
    const std::string text = value.get<std::string>();
    // rfind with position 0 can match only at the start, so this is a prefix test that does not
    // search the long text.
    if (text.rfind("data:", 0) != 0) return nullptr;
    const auto comma = text.find(',');
    if (comma == std::string::npos) return nullptr;
    // Base64 has no comma in its alphabet, so the first comma is where the header ends and the
    // data begins.
    const auto bytes = encoding::base64Decode(text.substr(comma + 1));
    if (!bytes || bytes->empty()) return nullptr;
    // The type named before the comma is not consulted: the bytes are tried as PNG first, then as
    // JPEG.
    if (auto png = gfx::Image::fromPNGData(*bytes)) return png;
    return gfx::Image::fromJPEGData(*bytes);
}

// Drops every trailing slash, so "a/b//" becomes "a/b". pagePolicy passes both addresses through
// it, so that a closing slash on one side does not make the same page look different.
std::string trimmedURL(std::string url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

} // namespace

// Nested so that it can reach the screen's private members. The screen owns it, and it keeps a
// plain reference back, so it must not be held beyond the screen's life.
class TTCChartsViewController::CyclePanels : public MNTTCChartHeaderViewDelegate,
                                             public MNValuePickerViewDelegate,
                                             public TTCChartCycleSelectTableViewControllerDelegate,
                                             public TTCMoveCoverlineTableViewControllerDelegate {
public:
    explicit CyclePanels(TTCChartsViewController& screen) : screen_(screen) {}

    void ttcChartHeaderViewDidTapPreviousCycle(MNTTCChartHeaderView&) override { screen_.showPreviousCycle(); }
    void ttcChartHeaderViewDidTapNextCycle(MNTTCChartHeaderView&) override { screen_.showNextCycle(); }
    void ttcChartHeaderViewDidTapCurrentCycle(MNTTCChartHeaderView&) override { screen_.showCyclePicker(); }
    // The picker only moves the index; Done draws the chart.
    void valuePickerView(MNValuePickerView&, int didSelectIndex) override { screen_.selectedCycleIndex_ = didSelectIndex; }
    void valuePickerViewDidFinish(MNValuePickerView&) override { screen_.finishCyclePicker(); }
    void ttcChartCycleSelectTableViewController(TTCChartCycleSelectTableViewController&,
                                                const std::vector<Period>& didUpdateCycles) override {
        screen_.showChosenCycles(didUpdateCycles);
    }
    // Carries no data over: the screen reads the stored ovulation again and decides for itself
    // whether the chart must be redrawn.
    void ttcMoveCoverlineTableViewControllerDidUpdate(TTCMoveCoverlineTableViewController&) override {
        screen_.followStoredOvulations();
    }

private:
    TTCChartsViewController& screen_;
};

// Kept apart from the screen's own interfaces and owned by it. reloadChart hands it to the page
// under the screen's shared ownership, so the screen must itself be held by a shared_ptr by then.
class TTCChartsViewController::ChartPage : public web::WebViewDelegate {
public:
    explicit ChartPage(TTCChartsViewController& screen) : screen_(screen) {}

    web::NavigationPolicy decidePolicyForNavigation(web::WebView&, const web::NavigationAction& action) override {
        return screen_.pagePolicy(action);
    }
    void webViewDidFinishLoad(web::WebView&) override { screen_.pageDidFinishLoad(); }
    void webViewDidFailLoad(web::WebView&, const foundation::Error&) override { screen_.pageDidFailLoad(); }

private:
    TTCChartsViewController& screen_;
};

// The three helpers receive the screen while it is still being built. That works because their
// constructors just bind the reference; they must not call the screen there.
TTCChartsViewController::TTCChartsViewController(std::string interfaceFile)
    : interfaceFile_(std::move(interfaceFile)), cyclePanels_(std::make_unique<CyclePanels>(*this)),
      chartPage_(std::make_unique<ChartPage>(*this)), sharing_(std::make_unique<TTCChartSharing>(*this)) {}

TTCChartsViewController::~TTCChartsViewController() {
    // webView_ is still null when nothing asked for the page during the screen's life. The
    // engine's delegate is cleared because the page can be kept for a later chart screen.
    if (webView_ && webView_->engine()) webView_->engine()->setDelegate({});
}

// Gives none, one or two cycles, the first selected one in front. The chart's script call and the
// starting choice of the cycle select screen are both made from this list.
std::vector<Period> TTCChartsViewController::selectedCycles() const {
    std::vector<Period> out;
    if (selectedCycle1_) out.push_back(*selectedCycle1_);
    if (selectedCycle2_) out.push_back(*selectedCycle2_);
    return out;
}

// ---- Opening ----------------------------------------------------------------------------------

void TTCChartsViewController::viewDidLoad() {
    setTitle(Localized("TTC Chart"));
    navigationItem().setLeftBarButtonItem(
        ui::BarButtonItem::make(Localized("Done"), ui::BarButtonItemStyle::Bordered, this, &TTCChartsViewController::done));
    tableView_ = std::make_shared<ui::TableView>(view()->bounds(), ui::TableViewStyle::Grouped);
    tableView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    view()->addSubview(tableView_);
    view()->setBackgroundColor(tableView_->backgroundColor());
    if (auto* nav = navigationController()) nav->navigationBar().setTranslucent(false);
    // A placeholder height, used for the row until the page reports its own in loadTTCChart.
    chartHeight_ = 100;

    // Sets the selection without drawing. The first draw comes when cellForRow builds the chart
    // row, and that row's neighbours need the ovulation found here.
    readCycles();
    // Heard while the screen lives (the token goes with it).
    auto& center = foundation::NotificationCenter::defaultCenter();
    // Data replaced whole (a restore): its cycles, not the ones read at opening.
    storeObserver_ = center.addObserver(MNDataStoreStatusChangedNotification, [this](const foundation::Notification& n) {
        // value() throws on JSON that is not an object, so the kind is tested first. A missing
        // status reads as -1.
        const auto& info = n.userInfo.json();
        if (info.is_object() && info.value("status", -1) == static_cast<int>(DataStoreStatusReady)) showCyclesAsAtOpening();
    });
    ovulationsObserver_ = center.addObserver(MNOvulationsChangedNotification,
                                             [this](const foundation::Notification&) { followStoredOvulations(); });
    // A new day, or a clock set: the chart ends on the new today, and the tip above it counts
    // from it.
    clockObserver_ =
        center.addObserver(foundation::SignificantTimeChangeNotification, [this](const foundation::Notification&) {
            updateChartHeaderView();
            reloadChart();
        });
}

void TTCChartsViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    if (auto* nav = navigationController()) nav->navigationBar().setTranslucent(false);
    // Refreshes the header alone. The chart is left as drawn, since the paths that change the
    // cycles or the ovulation call reloadChart themselves.
    updateChartHeaderView();
}

void TTCChartsViewController::viewWillLayoutSubviews() {
    // Kept for showCyclePicker, which passes it on when it places the picker at the bottom of the
    // view.
    viewBottomInset_ = static_cast<float>(view()->safeAreaInsets().bottom);
    if (tableView_) tableView_->setFrame(view()->bounds());
}

void TTCChartsViewController::done() {
    if (auto* nav = navigationController()) nav->dismissViewController(true);
    else dismissViewController(true);
}

// ---- The chart row ----------------------------------------------------------------------------

MNTTCChartHeaderView& TTCChartsViewController::header() {
    // Made on first use, because viewWillAppear or heightForRow may need it before cellForRow
    // builds the chart row.
    if (!chartHeaderView_) {
        chartHeaderView_ = std::make_shared<MNTTCChartHeaderView>(ui::Rect{0, 0, view()->bounds().width, 100});
        chartHeaderView_->setDelegate(cyclePanels_.get());
        if (auto color = ui::Appearance::navigationBar().barTintColor) chartHeaderView_->setHighlightColor(*color);
    }
    return *chartHeaderView_;
}

ui::WebView& TTCChartsViewController::ensureWebView() {
    if (!webView_) {
        webView_ = std::make_shared<ui::WebView>(ui::Rect{0, 0, view()->bounds().width, chartHeight_});
        webView_->setAccessibilityLabel("chart");
        // The table does the scrolling: the row is made as tall as the chart the page reports.
        webView_->setScrollEnabled(false);
        webView_->setBounces(false);
        webView_->setBackgroundColor(ui::Color::whiteColor());
    }
    return *webView_;
}

std::optional<double> TTCChartsViewController::heightForRow(ui::TableView&, ui::IndexPath ip) {
    // Must agree with cellForRow, which puts the page below the header. A chart of 300 under a
    // header of 80 makes a row of 380.
    if (ip.section == 0) return chartHeight_ + header().contentHeight();
    return 44.0;
}

std::optional<double> TTCChartsViewController::heightForHeader(ui::TableView&, int section) {
    return section == 0 ? 0.1 : 20.0;
}

std::optional<std::string> TTCChartsViewController::titleForHeader(ui::TableView&, int section) {
    if (section == 1) return Localized("Chart Settings");
    return std::nullopt;
}

// The crosshairs belong to one cycle's stored ovulation, so the row is inert while two cycles are
// compared or when none is stored. The cell's look, its highlighting and its tap all ask here,
// which keeps them in step.
bool TTCChartsViewController::crosshairsRowWorks() const { return !selectedCycle2_ && selectedOvulation_.has_value(); }

std::shared_ptr<ui::TableViewCell> TTCChartsViewController::cellForRow(ui::TableView& table, ui::IndexPath ip) {
    if (ip.section == 0) {
        // Built once and held in a member instead of being dequeued. The load that starts here
        // ends in a table reload, which asks for this cell again; starting a load on each request
        // would go round without end.
        if (!chartCell_) {
            chartCell_ = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kChartCellID);
            chartCell_->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
            auto clear = std::make_shared<ui::View>();
            clear->setBackgroundColor(ui::Color::clear());
            chartCell_->setBackgroundView(clear);
            // Called for its effect: it creates chartHeaderView_, which the next line adds.
            // ensureWebView does the same for webView_.
            header();
            chartCell_->contentView().addSubview(chartHeaderView_);
            ensureWebView();
            chartCell_->contentView().addSubview(webView_);
            spinner_ = std::make_shared<ui::ActivityIndicator>(ui::ActivityIndicatorStyle::Gray);
            spinner_->setHidesWhenStopped(true);
            chartCell_->contentView().addSubview(spinner_);
            // Comes after the spinner is made, so that reloadChart can start it.
            reloadChart();
        }
        const double width = table.bounds().width, top = header().contentHeight();
        // Set at each request, not just when the cell is built, because the chart and header
        // heights may have changed since.
        webView_->setFrame({0, top, width, chartHeight_});
        const ui::Size s = spinner_->bounds().size().width > 0 ? spinner_->bounds().size() : spinner_->sizeThatFits({});
        // Centres the spinner on the chart, not on the row. With a width of 320, a header of 80, a
        // chart of 100 and a spinner of 20 by 20, it lands at x 150 and y 120.
        spinner_->setFrame({std::round((width - s.width) / 2), std::round(top + chartHeight_ / 2 - s.height / 2), s.width, s.height});
        return chartCell_;
    }
    auto cell = table.dequeueReusableCell(kSettingsCellID);
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kSettingsCellID);
        cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
    }
    cell->textLabel()->setText(Localized(kSettingsRows[ip.row]));
    // Colour and selection style are set both ways each time, since a reused cell may last have
    // shown an inert row.
    const bool inert = ip.row == 1 && !crosshairsRowWorks();
    cell->textLabel()->setTextColor(inert ? ui::Color::gray() : ui::Color::black());
    cell->setSelectionStyle(inert ? ui::TableViewCellSelectionStyle::None : ui::TableViewCellSelectionStyle::Default);
    return cell;
}

bool TTCChartsViewController::shouldHighlightRow(ui::TableView&, ui::IndexPath ip) {
    if (ip.section == 0) return false;
    return ip.row != 1 || crosshairsRowWorks();
}

void TTCChartsViewController::didSelectRow(ui::TableView& table, ui::IndexPath ip) {
    table.deselectRow(ip, true);
    if (ip.section != 1) return;
    switch (ip.row) {
    case 0: loadCycleSelectVC(); break;
    case 1:
        if (crosshairsRowWorks()) loadMoveCoverlineVC();
        break;
    case 2: loadShareOptions(); break;
    case 3: loadChartKeyVC(); break;
    default: break;
    }
}

// ---- Loading and drawing ----------------------------------------------------------------------

void TTCChartsViewController::updateChartAndOvulation() {
    // Cleared first, so that with no cycle selected the ovulation of an earlier one does not stay
    // behind. Just the first cycle's ovulation is kept, even when two are compared.
    selectedOvulation_.reset();
    if (selectedCycle1_) selectedOvulation_ = MNOvulation::ovulationWithCycle(selectedCycle1_->yyyymmdd());
    reloadChart();
    updateChartHeaderView();
}

void TTCChartsViewController::readCycles() {
    cycles_ = Period::allPeriodStartDates();
    // Reset to the empty state, which stands if there are no recorded starts: an index of -1 then
    // turns off both header arrows.
    selectedCycleIndex_ = -1;
    selectedCycle1_.reset();
    selectedCycle2_.reset();
    selectedOvulation_.reset();
    if (!cycles_.empty()) {
        // The newest start is last in the list, so with 5 cycles the index is 4.
        selectedCycleIndex_ = static_cast<std::int64_t>(cycles_.size()) - 1;
        selectedCycle1_ = cycles_.back();
        selectedOvulation_ = MNOvulation::ovulationWithCycle(selectedCycle1_->yyyymmdd());
    }
}

void TTCChartsViewController::showCyclesAsAtOpening() {
    // What was opened from the chart holds cycles and rows of the data replaced: it goes.
    if (picker_) {
        picker_->hide();
        picker_.reset();
        // showCyclePicker turned the table's touches off and finishCyclePicker normally turns them
        // back on. Here the picker is taken away early, so it is done by hand.
        if (tableView_) tableView_->setUserInteractionEnabled(true);
    }
    if (auto* nav = navigationController(); nav && nav->topViewController() != this) nav->popToViewController(this, false);
    // The selection must be fresh before the chart, the header and the rows below are updated from
    // it.
    readCycles();
    reloadChart();
    updateChartHeaderView();
    // The crosshairs row follows the cycle shown.
    if (tableView_) tableView_->reloadData();
}

void TTCChartsViewController::followStoredOvulations() {
    std::optional<MNOvulation> stored;
    if (selectedCycle1_) stored = MNOvulation::ovulationWithCycle(selectedCycle1_->yyyymmdd());
    // Compares what the page would be given. A missing ovulation becomes null, so two missing ones
    // are equal, and one newly stored or removed counts as a change.
    auto row = [](const std::optional<MNOvulation>& o) { return o ? o->dataToTTCJS() : nlohmann::json(); };
    // With two cycles the second one's ovulation is not held here, so there is nothing to compare
    // it with and the chart is redrawn regardless.
    if (selectedCycle2_ || row(stored) != row(selectedOvulation_)) {
        updateChartAndOvulation();
        return;
    }
    updateChartHeaderView();
}

void TTCChartsViewController::reloadChart() {
    ui::WebView& page = ensureWebView();
    // Makes the answers still on their way stale: if the count goes from 3 to 4, a callback that
    // carries 3 stops at its check.
    ++loads_;
    // Set before the page is asked for, since pagePolicy cancels the load unless this flag is up.
    awaitingPageLoad_ = true;
    if (spinner_) spinner_->startAnimating();
    const bool loaded = MNTtcService::showChartPage(page);
    // Heard while the screen lives: the page holds no screen.
    page.setDelegate(std::shared_ptr<web::WebViewDelegate>(shared_from_this(), chartPage_.get()));
    // A page kept from an earlier chart screen only needs this chart.
    if (loaded) pageDidFinishLoad();
}

// A failed script passes null on to the callback, so a chain goes on and a later step reads it as
// no number or no picture. The callback does not run at all when there is no web view or the
// screen has gone.
void TTCChartsViewController::evaluate(const std::string& script, std::function<void(const nlohmann::json&)> then) {
    if (!webView_) return;
    ui::Weak<TTCChartsViewController> weak(this);
    webView_->evaluateJavaScript(script, [weak, then = std::move(then)](const nlohmann::json& value,
                                                                      const std::optional<foundation::Error>& error) {
        if (!weak.get()) return;
        then(error ? nlohmann::json() : value);
    });
}

void TTCChartsViewController::stopSpinner() {
    if (spinner_) spinner_->stopAnimating();
}

// The page's evaluations answer later: today, the call, then the height, in this order, each
// after the one before; the answers of a page replaced meanwhile are dropped.
void TTCChartsViewController::loadTTCChart() {
    const unsigned long load = loads_;
    // Composed now, from the cycles selected at this moment, and carried by value into the
    // callbacks. A later change of cycle brings its own load.
    const std::string call = MNTtcService::sharedService().loadChartFunctionCallForPeriods(selectedCycles());
    const std::string today = "TTCModule.set_today(" + std::to_string(DayKeyFromDate(foundation::Clock::now())) + ")";
    ui::Weak<TTCChartsViewController> weak(this);
    evaluate(today, [weak, load, call](const nlohmann::json&) {
        auto* self = weak.get();
        if (!self || self->loads_ != load) return;
        self->evaluate(call, [weak, load](const nlohmann::json&) {
            auto* me = weak.get();
            if (!me || me->loads_ != load) return;
            me->evaluate("chart.height", [weak, load](const nlohmann::json& value) {
                auto* screen = weak.get();
                if (!screen || screen->loads_ != load) return;
                // A height of "412" sets the row's chart part to 412. Text that is no number, zero
                // or a negative value leaves the former height in place, and the spinner stops in
                // either case.
                const double height = answeredNumber(value);
                if (std::isfinite(height) && height > 0) {
                    screen->chartHeight_ = static_cast<float>(height);
                    if (screen->tableView_) screen->tableView_->reloadData();
                }
                screen->stopSpinner();
            });
        });
    });
}

// Lets one navigation through for each reloadChart. The flag drops as soon as it is used, so a
// second request is cancelled even for the same page, as are loads in subframes and links to other
// pages.
web::NavigationPolicy TTCChartsViewController::pagePolicy(const web::NavigationAction& action) {
    // The chart page's own load; anything else would replace the chart.
    if (awaitingPageLoad_ && action.mainFrame &&
        trimmedURL(action.request.url) == trimmedURL(web::fileURLForPath(MNTtcService::ttc_base_path()))) {
        awaitingPageLoad_ = false;
        return web::NavigationPolicy::Allow;
    }
    return web::NavigationPolicy::Cancel;
}

// Reached from the page's callback, or straight from reloadChart when the page was already loaded.
// In that second case no navigation may have lowered the flag, so it is lowered here.
void TTCChartsViewController::pageDidFinishLoad() {
    awaitingPageLoad_ = false;
    loadTTCChart();
}

void TTCChartsViewController::pageDidFailLoad() {
    awaitingPageLoad_ = false;
    // loadTTCChart, which would stop the spinner at its end, does not run after a failed load.
    stopSpinner();
}

// ---- Cycles -----------------------------------------------------------------------------------

void TTCChartsViewController::updateChartHeaderView() {
    MNTTCChartHeaderView& h = header();
    h.setMessage(MNTtcService::sharedService().messageOfTheDay());
    h.setCycle1(selectedCycle1_);
    h.setCycle2(selectedCycle2_);
    const bool comparing = selectedCycle2_.has_value();
    // Stepping moves a single cycle, so both arrows are off while comparing. With 3 cycles, index
    // 0 allows just next, 1 allows both and 2 allows just previous.
    h.setEnabledPreviousCycleSelection(!comparing && selectedCycleIndex_ >= 1);
    h.setEnabledNextCycleSelection(!comparing && selectedCycleIndex_ >= 0 &&
                                   selectedCycleIndex_ < static_cast<std::int64_t>(cycles_.size()) - 1);
    ui::Rect frame = h.frame();
    // Measured after the message and the cycles are set, so that the frame fits the new content.
    frame.height = h.contentHeight();
    h.setFrame(frame);
}

void TTCChartsViewController::showPreviousCycle() {
    // Covers the first cycle at 0 and the empty state at -1, whatever the header's arrows allow.
    if (selectedCycleIndex_ < 1) return;
    --selectedCycleIndex_;
    selectedCycle1_ = cycles_[static_cast<std::size_t>(selectedCycleIndex_)];
    updateChartAndOvulation();
}

void TTCChartsViewController::showNextCycle() {
    // The size is made signed before 1 is taken off, so an empty list gives -1 and not a huge
    // unsigned number.
    if (selectedCycleIndex_ < 0 || selectedCycleIndex_ >= static_cast<std::int64_t>(cycles_.size()) - 1) return;
    ++selectedCycleIndex_;
    selectedCycle1_ = cycles_[static_cast<std::size_t>(selectedCycleIndex_)];
    updateChartAndOvulation();
}

void TTCChartsViewController::showCyclePicker() {
    // Without a recorded start there is nothing to choose from.
    if (cycles_.empty() || picker_) return;
    const foundation::DateFormatter formatter("MMM d, yyyy");
    std::vector<std::string> dates;
    for (const Period& cycle : cycles_) {
        const foundation::OptionalDate date = cycle.date();
        // A cycle without a date still gets an entry, an empty one, because the picker's row
        // number is used directly as an index into cycles_.
        dates.push_back(date ? formatter.stringFromDate(*date) : std::string());
    }
    // The list is known not to be empty here, which clamp needs, as its upper bound must not lie
    // below 0. An index of -1 opens the picker on the first entry.
    const int selected = static_cast<int>(std::clamp<std::int64_t>(selectedCycleIndex_, 0, static_cast<std::int64_t>(cycles_.size()) - 1));
    picker_ = std::make_shared<MNValuePickerView>(std::move(dates), selected, cyclePanels_.get());
    picker_->showInView(*view(), viewBottomInset_);
    if (tableView_) tableView_->setUserInteractionEnabled(false);
}

void TTCChartsViewController::finishCyclePicker() {
    picker_.reset();
    if (tableView_) tableView_->setUserInteractionEnabled(true);
    // The picker writes its row into selectedCycleIndex_ unchecked, so the range is tested before
    // it is used on the list.
    if (selectedCycleIndex_ < 0 || selectedCycleIndex_ >= static_cast<std::int64_t>(cycles_.size())) return;
    selectedCycle1_ = cycles_[static_cast<std::size_t>(selectedCycleIndex_)];
    updateChartAndOvulation();
}

void TTCChartsViewController::showChosenCycles(const std::vector<Period>& chosen) {
    selectedCycle1_.reset();
    selectedCycle2_.reset();
    if (!chosen.empty()) {
        selectedCycle1_ = chosen[0];
        // Finds the first chosen cycle by its start day, so that stepping goes on from it. From
        // cycles A, B, C, D, choosing B and D sets the index to 1 and compares with D. If nothing
        // matches, or nothing was chosen, the index stays as it was.
        for (std::size_t i = 0; i < cycles_.size(); ++i)
            if (cycles_[i].yyyymmdd() == chosen[0].yyyymmdd()) selectedCycleIndex_ = static_cast<std::int64_t>(i);
    }
    if (chosen.size() >= 2) selectedCycle2_ = chosen[1];
    updateChartAndOvulation();
    // Redraws the crosshairs row. It comes after updateChartAndOvulation because the row's state
    // depends on the ovulation looked up there.
    if (tableView_) tableView_->reloadRows({{1, 1}}, ui::TableViewRowAnimation::None);
}

std::string TTCChartsViewController::cycleDetailsMessage() const {
    const foundation::DateFormatter formatter("MMMM d, yyyy");
    auto name = [&](const std::optional<Period>& cycle) {
        const foundation::OptionalDate date = cycle ? cycle->date() : foundation::OptionalDate();
        // A cycle that is not set or has no date gives an empty name, so the message may end after
        // "Cycle: ".
        return date ? formatter.stringFromDate(*date) : std::string();
    };
    std::string message = "Cycle: " + name(selectedCycle1_);
    if (selectedCycle2_) message += " and " + name(selectedCycle2_);
    return message;
}

// ---- Pushed screens ---------------------------------------------------------------------------

void TTCChartsViewController::loadCycleSelectVC() {
    auto screen = std::make_shared<TTCChartCycleSelectTableViewController>(ui::TableViewStyle::Grouped);
    screen->setCycles(cycles_);
    screen->setInitialSelectedCycles(selectedCycles());
    // The choice comes back through the panels' helper to showChosenCycles.
    screen->setDelegate(cyclePanels_.get());
    if (auto* nav = navigationController()) nav->pushViewController(screen, true);
}

void TTCChartsViewController::loadMoveCoverlineVC() {
    auto screen = std::make_shared<TTCMoveCoverlineTableViewController>(ui::TableViewStyle::Grouped);
    // didSelectRow comes here only when crosshairsRowWorks, so on that path an ovulation is
    // present; the method does not test it again.
    screen->setOvulation(selectedOvulation_);
    screen->setDelegate(cyclePanels_.get());
    if (auto* nav = navigationController()) nav->pushViewController(screen, true);
}

void TTCChartsViewController::loadChartKeyVC() {
    auto screen = std::make_shared<TTCChartKeyTableViewController>(ui::TableViewStyle::Grouped);
    if (auto* nav = navigationController()) nav->pushViewController(screen, true);
}

void TTCChartsViewController::chartImage(ImageCompletion completion) { chartImageWithSquareResolution(false, std::move(completion)); }

void TTCChartsViewController::chartImageWithSquareResolution(bool square, ImageCompletion completion) {
    // Without a page the completion is called at once with no picture. Otherwise it runs later,
    // and if the screen goes away in the meantime it is not called at all.
    if (!webView_) {
        completion(nullptr);
        return;
    }
    ui::Weak<TTCChartsViewController> weak(this);
    evaluate(MNTtcService::sharedService().getChartImagesCountFunctionCall(),
             [weak, square, completion](const nlohmann::json& value) {
                 auto* self = weak.get();
                 if (!self) return;
                 // A count that is no finite number of at least 0 reads as none, and no page
                 // beyond the 32nd is asked for.
                 double n = answeredNumber(value);
                 if (!std::isfinite(n) || n < 0) n = 0;
                 // The limit is applied while the count is still a double, because converting a
                 // double beyond the range of int is undefined. A count of 2.3 asks for 3 pages
                 // and one of 500 asks for 32.
                 const int count = static_cast<int>(std::min<double>(std::ceil(n), kMaxChartPages));
                 self->readPages(0, count, square, std::make_shared<std::vector<gfx::ImageRef>>(), completion);
             });
}

void TTCChartsViewController::readPages(int index, int count, bool square, std::shared_ptr<std::vector<gfx::ImageRef>> pages,
                                        ImageCompletion completion) {
    // Each answer starts the read of the next page, so the pictures gather in page order, and the
    // shared list lives on between callbacks. A count of 0 ends here straight away with no
    // picture.
    if (index >= count) {
        completion(pages->empty() ? nullptr : imageFromSideBySideImages(*pages, square));
        return;
    }
    ui::Weak<TTCChartsViewController> weak(this);
    evaluate(MNTtcService::sharedService().getChartImageFunctionCallForPage(index),
             [weak, index, count, square, pages, completion](const nlohmann::json& value) {
                 auto* self = weak.get();
                 if (!self) return;
                 // A page whose answer is no readable picture is left out, and the pages after it
                 // are still read.
                 if (auto picture = pagePicture(value)) pages->push_back(std::move(picture));
                 self->readPages(index + 1, count, square, pages, completion);
             });
}

gfx::ImageRef TTCChartsViewController::imageFromSideBySideImages(const std::vector<gfx::ImageRef>& images, bool square) {
    double width = 0, height = 0;
    for (const auto& image : images) {
        if (!image) continue;
        width += image->size().width;
        height = image->size().height;
    }
    // Reached with zero when the list is empty or holds only null pictures; there is then nothing
    // to draw.
    if (width <= 0 || height <= 0) return nullptr;
    double canvasWidth = width, canvasHeight = height, x = 0, y = 0;
    if (square) {
        // The square takes the longer side and the shorter one is centred. Two pictures of 300 by
        // 400 make 600 by 400, so the side is 600 and y starts at 100; one alone gets a side of
        // 400 and x starts at 50.
        const double side = std::max(width, height);
        canvasWidth = canvasHeight = side;
        if (width > height) y = (width - height) / 2;
        else x = (height - width) / 2;
    }
    return gfx::Image::draw({canvasWidth, canvasHeight}, 1, [&](gfx::DrawingContext& ctx) {
        ctx.setFillColor(gfx::Color::white(1));
        // Painted first, so that the margins of a square picture and any clear parts of the pages
        // come out white.
        ctx.fillRect({0, 0, canvasWidth, canvasHeight});
        for (const auto& image : images) {
            if (!image) continue;
            const gfx::Size s = image->size();
            ctx.drawImage(*image, {x, y, s.width, s.height});
            // x begins at the centring offset and grows by each width, which places the next
            // picture against the right edge of this one.
            x += s.width;
        }
    });
}

