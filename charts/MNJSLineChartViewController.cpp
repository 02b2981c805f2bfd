/*
 * Runs a chart that a web page draws, with extras for two chart types: a goal message for steps
 * and a table of switches for symptoms. The first appearance shows the page, and a plot follows at
 * once if the page was already loaded, or else when its load finishes. Plots go to the page as
 * script calls; the page answers by navigating to special addresses, which are read and cancelled.
 * Touches are off from busy until the page reports its chart loaded. The last plotted range is
 * remembered so that a clock change can redraw it.
 */
#include "charts/MNJSLineChartViewController.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <nlohmann/json.hpp>

#include "charts/SymptomPalette.h"
#include "charts/SymptomsChartSelection.h"
#include "fertility/MNTtcService.h"
#include "model/DBInfo.h"
#include "model/MNModelNotifications.h"
#include "model/MNNote2.h"
#include "model/TextFunctions.h"
#include "model/TextValues.h"
#include "model/UIFunctions.h"
#include "online/MNDataShareService.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/TimeChange.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"
#include "views/SwitchData.h"

namespace {

// The page's signals, matched as prefixes of the address it tries to open. The two end signals
// carry a day range after the prefix.
constexpr const char* kLeftEnd = "ios:left_end_of_chart_reached";
constexpr const char* kRightEnd = "ios:right_end_of_chart_reached";
constexpr const char* kChartLoaded = "ios:chart_loaded";
constexpr double kPagingDelay = 0.3;

// A text shorter than the prefix compares unequal, so it needs no length check.
bool startsWith(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text is not replaced again.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// "Your daily goal is %%d %@." with the unit word gives the key; its localised form takes the count.
std::string countedText(const std::string& templ, long count, const std::string& unit) {
    // The unit word goes in before the lookup, so that each word form has its own translation, and
    // the number after it, so that one translation serves every count. For a goal of 1 the key is
    // "Your daily goal is %d step." if the unit stays "step".
    std::string key = templ;
    replaceAll(key, "%@", PluralizeUnlessOne(count, unit));
    replaceAll(key, "%%", "%");
    std::string text = foundation::Localized(key);
    replaceAll(text, "%d", std::to_string(count));
    return text;
}

bool isDayKeyText(const std::string& text) {
    // Eight digits and nothing else, so the later stol can neither throw nor overflow. The
    // unsigned char matters because isdigit is undefined for negative values.
    return text.size() == 8 && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

} // namespace

MNJSLineChartViewController::~MNJSLineChartViewController() {
    // Detaches this controller from the web engine, so that no page event is sent to a destroyed
    // object.
    if (webView_ && webView_->engine()) webView_->engine()->setDelegate({});
}

void MNJSLineChartViewController::viewDidLoad() {
    MENOLIA_ASSERT_MAIN_THREAD();
    auto& center = foundation::NotificationCenter::defaultCenter();
    observers_.push_back(center.addObserver(MNCycleChangedNotification, [this](const foundation::Notification&) { cycleChanged(); }));
    observers_.push_back(
        center.addObserver(MNCompanionRestoredDataNotification, [this](const foundation::Notification&) { cycleChanged(); }));
    observers_.push_back(
        center.addObserver(foundation::SignificantTimeChangeNotification, [this](const foundation::Notification&) { clockChanged(); }));
    view()->setBackgroundColor(ui::Color::whiteColor());
    if (chartType_ == MNChartType::Symptoms) PrepareSymptomsChartSelection();
    if (chartType_ == MNChartType::Steps) {
        const ui::Rect app = ui::Screen::applicationFrame();
        messageLabel_ = std::make_shared<ui::Label>(ui::Rect{20, 20, app.width - 40, 50});
        messageLabel_->setFont(ui::Font::systemFont(17));
        messageLabel_->setTextColor(ui::Color::gray());
        messageLabel_->setNumberOfLines(100);
        messageLabel_->setAdjustsFontSizeToFitWidth(true);
        view()->addSubview(messageLabel_);
        // The text is measured before the first appearance, because ensureWebView places the page
        // below the label's bottom edge.
        updateMessage();
        showMessage_ = true;
    }
}

void MNJSLineChartViewController::updateMessage() {
    if (!messageLabel_) return;
    const long goal = static_cast<long>(DBInfo::stepsGoal());
    const std::string goalText = countedText("Your daily goal is %%d %@.", goal, "step");
    std::string averageText;
    const std::vector<Period> starts = Period::allPeriodStartDates();
    if (!starts.empty()) {
        const DayKey s = starts.back().yyyymmdd();
        // The end key is tomorrow's, so that the average takes in today. Without a recorded start
        // there is no cycle to average and the message holds the goal alone.
        const DayKey e = DayKeyFromDate(DateByAddingDaysKeepingLocalTime(foundation::Clock::now(), 1));
        const long average = std::lround(MNNote2::averageStepsFromYYYYMMDD(s, e));
        averageText = countedText("You averaged %%d %@ this cycle.", average, "step");
    }
    const std::string text = goalText + " " + averageText;
    messageLabel_->setText(text);
    ui::Rect frame = messageLabel_->frame();
    // Fits the label's height to the new text; its place and width stay.
    frame.height = TextSizeForLabel(text, messageLabel_->font(), 2, frame.width).height;
    messageLabel_->setFrame(frame);
}

// Symptoms leave room for the table: of 800 points the page gets 360. Other charts take the full
// height less the bottom inset, 766 of 800 with an inset of 34.
double MNJSLineChartViewController::webViewFrameHeight() {
    const double height = view()->bounds().height;
    if (chartType_ == MNChartType::Symptoms) return std::rint(0.45 * height);
    return height - viewBottomInset_;
}

ui::WebView& MNJSLineChartViewController::ensureWebView() {
    if (!webView_) {
        // The page starts under the message, if there is one: a label from 20 to 60 moves its top
        // to 60 and takes 60 off its height.
        const double y0 = showMessage_ && messageLabel_ ? messageLabel_->frame().maxY() : 0;
        webView_ = std::make_shared<ui::WebView>(ui::Rect{0, y0, view()->bounds().width, webViewFrameHeight() - y0});
        webView_->setAccessibilityLabel("chart");
        // The page pans the chart itself.
        webView_->setScrollEnabled(false);
        webView_->setBounces(false);
        webView_->setBackgroundColor(ui::Color::whiteColor());
    }
    return *webView_;
}

// Kept for webViewFrameHeight, which is read when the web view is created.
void MNJSLineChartViewController::viewWillLayoutSubviews() { viewBottomInset_ = view()->safeAreaInsets().bottom; }

void MNJSLineChartViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    ui::WebView& web = ensureWebView();
    // A web view not yet in this view marks the first appearance, which builds the spinner and
    // loads the page. Later appearances redraw only when a reload was asked for.
    if (web.superview() != view().get()) {
        view()->addSubview(webView_);
        spinner_ = std::make_shared<ui::ActivityIndicator>(ui::ActivityIndicatorStyle::Gray);
        spinner_->setHidesWhenStopped(true);
        const ui::Rect f = web.frame();
        const ui::Size s = spinner_->sizeThatFits({});
        spinner_->setFrame({f.x + (f.width - s.width) / 2, f.y + (f.height - s.height) / 2, s.width, s.height});
        view()->addSubview(spinner_);
        // Has to follow the creation of the spinner, as busy skips a spinner that does not exist
        // yet.
        busy();
        // The symptoms to draw are chosen first: a kept page is drawn in at once.
        if (chartType_ == MNChartType::Symptoms) setupSymptomsSpecific();
        loadTTCJS();
    } else if (shouldReloadChart_) {
        busy();
        plotUsingLatestCycles();
        shouldReloadChart_ = false;
    }
}

void MNJSLineChartViewController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    // The choice is written once on leaving, not at each switch, and not at all if no switch was
    // touched.
    if (shouldSaveSymptoms_) saveSelectedSymptoms();
}

void MNJSLineChartViewController::loadTTCJS() {
    // Until the new page has a plot, clockChanged must find nothing to redraw.
    plotted_.reset();
    const bool loaded = MNTtcService::showChartPage(*webView_);
    // The pointer shares ownership with the controller but points at its delegate base.
    // shared_from_this needs the controller to be held by a shared_ptr already.
    webView_->setDelegate(std::shared_ptr<web::WebViewDelegate>(shared_from_this(), static_cast<web::WebViewDelegate*>(this)));
    // A page kept from an earlier chart only needs this screen's chart.
    if (loaded) plotUsingLatestCycles();
}

void MNJSLineChartViewController::busy() {
    if (webView_) webView_->setUserInteractionEnabled(false);
    if (spinner_) spinner_->startAnimating();
}

// Ends what busy began. With takeTouches false the spinner stops but the page keeps refusing
// touches.
void MNJSLineChartViewController::idle(bool takeTouches) {
    if (takeTouches && webView_) webView_->setUserInteractionEnabled(true);
    if (spinner_) spinner_->stopAnimating();
}

// Sends the script and ignores both its result and its error; without a web view the call is
// dropped.
void MNJSLineChartViewController::evaluate(const std::string& script) {
    if (webView_) webView_->evaluateJavaScript(script, [](const nlohmann::json&, const std::optional<foundation::Error>&) {});
}

// ---- Plotting ----

void MNJSLineChartViewController::plotUsingLatestCycles() {
    // Takes the last two starts, oldest first: of five, those at index 3 and 4. A single start is
    // plotted alone, and with none the page gets an empty list. The start day 0 stands where
    // paging passes the first day of its range.
    const std::vector<Period> starts = Period::allPeriodStartDates();
    std::vector<Period> latest;
    if (starts.size() >= 2) latest.push_back(starts[starts.size() - 2]);
    if (!starts.empty()) latest.push_back(starts.back());
    plotChartCycles(latest, 0);
}

void MNJSLineChartViewController::plotChartCycles(const std::vector<Period>& starts, DayKey startOn) {
    std::optional<nlohmann::json> options;
    if (chartType_ == MNChartType::Symptoms) {
        nlohmann::json shown = nlohmann::json::array();
        nlohmann::json colors = nlohmann::json::object();
        for (std::size_t i = 0; i < symptoms_.size(); ++i) {
            // The two symptom lists run in parallel by index; a symptom without an entry in the
            // selection counts as not shown.
            if (i < selectedSymptoms_.size() && selectedSymptoms_[i]) shown.push_back(symptoms_[i].primaryKey());
            // Hidden symptoms get a colour as well, so the map does not depend on the selection.
            // Keys are texts because JSON object keys have to be.
            colors[std::to_string(symptoms_[i].primaryKey())] = SymptomPalette::hexForIndex(i);
        }
        options = nlohmann::json{{"symptoms_to_show", shown}, {"symptoms_colors_map", colors}};
    }
    const std::string call = MNTtcService::sharedService().loadChartFunctionCallForPeriods(
        starts, static_cast<unsigned>(chartType_), startOn, options);
    // The page's clock is the machine's; the chart ends on the application's day.
    evaluate("TTCModule.set_today(" + std::to_string(DayKeyFromDate(foundation::Clock::now())) + ")");
    // Comes after set_today, so that the chart is built with the right day.
    evaluate(call);
    // Remembered for clockChanged, which repeats this call with the same range.
    plotted_.emplace(starts, startOn);
}

void MNJSLineChartViewController::clockChanged() {
    // The steps average counts the cycle's days up to today.
    updateMessage();
    // The range the person paged to stays; a page still loading draws the newest cycles once loaded.
    if (!plotted_ || !webView_ || webView_->isLoading()) return;
    // This has to be a copy: plotChartCycles replaces plotted_, which would destroy a list it was
    // still being passed by reference.
    const auto [starts, startOn] = *plotted_;
    busy();
    plotChartCycles(starts, startOn);
}

// Extends the chart to the left by beginning at the last start before the range. If the lookups
// give 2 and 4, the starts 2, 3 and 4 are plotted.
void MNJSLineChartViewController::plotChartCycleEarlier(PageRange range) {
    const std::vector<Period> starts = Period::allPeriodStartDates();
    const long last = static_cast<long>(starts.size()) - 1;
    const long s = Period::startPeriodIndexBeforeYYYYMMDD(range.from);
    long e = Period::startPeriodIndexBeforeOrOnYYYYMMDD(range.to);
    // An end index that is negative or past the list means the newest start. An empty list makes
    // last -1, and the next check then returns before any iterator is formed.
    if (e < 0 || e > last) e = last;
    // With no earlier cycle no plot will follow, so the touches taken by busy are given back here.
    if (s < 0 || e < s) return idle(true);
    plotChartCycles(std::vector<Period>(starts.begin() + s, starts.begin() + e + 1), range.from);
}

void MNJSLineChartViewController::plotChartCycleLater(PageRange range) {
    const std::vector<Period> starts = Period::allPeriodStartDates();
    const long last = static_cast<long>(starts.size()) - 1;
    const long s = Period::startPeriodIndexBeforeYYYYMMDD(range.from);
    // Paging right differs from paging left in its end: it reaches to the start after the range,
    // or to the newest if there is none.
    long e = Period::startPeriodIndexAfterYYYYMMDD(range.to);
    if (e < 0 || e > last) e = last;
    if (s < 0 || e < s) return idle(true);
    plotChartCycles(std::vector<Period>(starts.begin() + s, starts.begin() + e + 1), range.from);
}

std::optional<MNJSLineChartViewController::PageRange>
MNJSLineChartViewController::pageRangeFromAddress(const std::string& address, const std::string& prefix) {
    // Expects the prefix, a colon, and two day keys with a colon between them. A missing colon, a
    // further part or anything but eight digits gives no range.
    if (!startsWith(address, prefix + ":")) return std::nullopt;
    const std::string rest = address.substr(prefix.size() + 1);
    const std::size_t colon = rest.find(':');
    if (colon == std::string::npos) return std::nullopt;
    const std::string from = rest.substr(0, colon), to = rest.substr(colon + 1);
    if (!isDayKeyText(from) || !isDayKeyText(to)) return std::nullopt;
    return PageRange{static_cast<DayKey>(std::stol(from)), static_cast<DayKey>(std::stol(to))};
}

// The signal addresses are cancelled, as following one would replace the chart page. Other
// addresses load normally.
web::NavigationPolicy MNJSLineChartViewController::decidePolicyForNavigation(web::WebView&,
                                                                            const web::NavigationAction& action) {
    const std::string& address = action.request.url;
    const bool left = startsWith(address, kLeftEnd);
    if (left || startsWith(address, kRightEnd)) {
        auto range = pageRangeFromAddress(address, left ? kLeftEnd : kRightEnd);
        if (!range) {
            // Without a readable range there is nothing to plot, so the spinner stops and no
            // paging is scheduled.
            if (spinner_) spinner_->stopAnimating();
            return web::NavigationPolicy::Cancel;
        }
        // Touches go off before the delay, so the person cannot pan the chart while the new range
        // is pending.
        busy();
        std::weak_ptr<ViewController> weak = weak_from_this();
        // The controller may be gone when the delay ends, so the task holds it weakly and carries
        // its own copy of the range.
        foundation::dispatchAfter(kPagingDelay, [weak, left, r = *range] {
            auto self = std::static_pointer_cast<MNJSLineChartViewController>(weak.lock());
            if (!self) return;
            if (left) self->plotChartCycleEarlier(r);
            else self->plotChartCycleLater(r);
        });
        return web::NavigationPolicy::Cancel;
    }
    if (startsWith(address, kChartLoaded)) {
        // The page has finished drawing, so it may be panned again.
        idle(true);
        return web::NavigationPolicy::Cancel;
    }
    return web::NavigationPolicy::Allow;
}

// The plot for a page that had to be loaded; for one already there loadTTCJS plots by itself.
void MNJSLineChartViewController::webViewDidFinishLoad(web::WebView&) { plotUsingLatestCycles(); }

void MNJSLineChartViewController::webViewDidFailLoad(web::WebView&, const foundation::Error&) {
    // Touches stay off after a failed load, as there is no chart to pan.
    if (spinner_) spinner_->stopAnimating();
}

// ---- Symptoms ----

void MNJSLineChartViewController::setupSymptomsSpecific() {
    // Both lists are read together because the rest of the code pairs them by index. The table is
    // created once, under the page, and fills the remaining height: 440 of 800 points.
    symptoms_ = Symptom::allVisibleSymptoms();
    selectedSymptoms_ = SymptomsChartSelection(symptoms_);
    if (!symptomsTableView_) {
        const double top = webViewFrameHeight();
        const ui::Rect b = view()->bounds();
        symptomsTableView_ = MakeSymptomsChartTable(ui::Rect{0, top, b.width, b.height - top}, this);
        view()->addSubview(symptomsTableView_);
    }
    symptomsTableView_->reloadData();
}

std::shared_ptr<ui::TableViewCell> MNJSLineChartViewController::cellForRow(ui::TableView& table, ui::IndexPath indexPath) {
    // Each row's switch reports to showHideSymptoms, which finds the symptom again by the switch's
    // row.
    return SymptomsChartCell(table, indexPath, symptoms_, selectedSymptoms_, [this](SwitchData& toggle) {
        toggle.addTarget(this, &MNJSLineChartViewController::showHideSymptoms, ui::ControlEvent::ValueChanged);
    });
}

void MNJSLineChartViewController::showHideSymptoms(SwitchData& sender) {
    const int row = sender.row();
    // The row comes from the control, so it is checked before it is used as an index.
    if (row < 0 || static_cast<std::size_t>(row) >= symptoms_.size()) return;
    selectedSymptoms_[static_cast<std::size_t>(row)] = sender.isOn();
    shouldSaveSymptoms_ = true;
    const long long pk = static_cast<long long>(symptoms_[static_cast<std::size_t>(row)].primaryKey());
    // Changes the one symptom on the drawn chart without plotting again: switching off key 7 sends
    // chart.hide_symptom(7).
    evaluate(std::string("chart.") + (sender.isOn() ? "show_symptom" : "hide_symptom") + "(" + std::to_string(pk) + ")");
}

// Passes both lists, as a selection entry has a meaning only next to the symptom at the same
// index.
void MNJSLineChartViewController::saveSelectedSymptoms() { SaveSymptomsChartSelection(symptoms_, selectedSymptoms_); }
