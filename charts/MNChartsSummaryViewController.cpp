#include "charts/MNChartsSummaryViewController.h"

#include <algorithm>
#include <cmath>

#include "charts/EditPeriodViewController.h"
#include "charts/EnglishLogViewController.h"
#include "charts/MNCycleChartViewController.h"
#include "charts/MNJSLineChartViewController.h"
#include "charts/MoodChartViewController.h"
#include "fertility/AddPeriodStartHandler.h"
#include "fertility/MNPregnancyInfoTableViewController.h"
#include "health/MNLifestyleTexts.h"
#include "model/DBInfo.h"
#include "model/DateFunctions.h"
#include "model/MNNote2.h"
#include "model/Mood.h"
#include "model/Period.h"
#include "model/Symptom.h"
#include "model/TextFunctions.h"
#include "model/TextValues.h"
#include "model/UIFunctions.h"
#include "platform/analytics/Analytics.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/TimeChange.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "views/DisplayTexts.h"
#include "views/TemperatureEntry.h"
#include "views/MNDatePickerView.h"

using foundation::Localized;

namespace {

const ui::Color kBackground = ui::Color::rgb(239, 239, 244);

constexpr const char* kTitles[MNChartsSummaryViewController::kRowCount] = {"Steps",    "Temperature", "Weight",
                                                                          "Symptoms", "Moods",       "Menstrual Cycle"};

void logFirst(const std::string& event) { analytics::AnalyticsClient::first().logEvent(event); }

// "%d day" or "%d days" through the string table, filled with n.
std::string dayCountText(long n) {
    return LocalizedFormat(FormatText("%%d %@", {PluralizeUnlessOne(n, "day")}), {std::int64_t{n}});
}

// The header and the names of the ids that still name an entry, joined by ", ". An id list
// naming nothing leaves the header alone, without its colon.
template <class Lookup>
std::string frequentText(const std::vector<std::string>& ids, const std::string& header, Lookup nameOf) {
    if (ids.empty()) return {};
    std::string text = FormatText("%@: ", {Localized(header)});
    for (const std::string& id : ids)
        if (auto name = nameOf(TextLongValue(id))) text += Localized(*name) + ", ";
    text.resize(text.size() - 2);
    return text;
}

} // namespace

MNChartsSummaryViewController::MNChartsSummaryViewController() = default;
MNChartsSummaryViewController::~MNChartsSummaryViewController() = default;

// The first opening reads the records, loads the pictures and fonts and draws the texts for the
// first time: three times a later opening, which a busy machine stretches past what a tap may
// take. Each part is a piece of its own, so that a tap meets at most one of them.
std::vector<ui::ReadyAhead::Piece> MNChartsSummaryViewController::readyAheadPieces(std::function<bool()> covered) {
    struct Ahead {
        std::function<bool()> covered;
        std::shared_ptr<MNChartsSummaryViewController> charts;
        std::shared_ptr<ui::NavigationController> nav;
        bool isCovered() const { return covered && covered(); }
        // Drawn as a frame would draw it.
        void draw(ui::View* view) const {
            if (view && charts && !isCovered()) gfx::renderView(*view, gfx::screenScaleDrawn());
        }
    };
    auto ahead = std::make_shared<Ahead>();
    ahead->covered = std::move(covered);
    std::vector<ui::ReadyAhead::Piece> pieces = {
        [ahead] {
            if (ahead->isCovered()) return;
            ahead->charts = std::make_shared<MNChartsSummaryViewController>();
            ahead->charts->setNote(MNNote2::todayNote());
        },
        [ahead] {
            if (!ahead->charts) return;
            ahead->nav = std::make_shared<ui::NavigationController>(ahead->charts);
            ahead->nav->view()->setFrame(ui::Screen::bounds());
            ahead->charts->view();
        },
        [ahead] {
            if (ahead->charts) ahead->charts->updateUI();
            if (ahead->nav) ahead->nav->view()->layoutIfNeeded();
        },
        [ahead] { ahead->draw(ahead->nav ? &ahead->nav->navigationBar() : nullptr); },
        [ahead] { ahead->draw(ahead->charts ? ahead->charts->logSummaryButton_.get() : nullptr); },
    };
    for (std::size_t i = 0; i < std::tuple_size_v<decltype(rows_)>; ++i)
        pieces.push_back([ahead, i] { ahead->draw(ahead->charts ? ahead->charts->rows_[i].get() : nullptr); });
    pieces.push_back([ahead] {
        ahead->nav.reset();
        ahead->charts.reset();
    });
    return pieces;
}

MNChartSummaryButton* MNChartsSummaryViewController::chartSummaryButton(int i) const {
    return i >= 0 && i < kRowCount ? rows_[static_cast<std::size_t>(i)].get() : nullptr;
}

void MNChartsSummaryViewController::setDisableLogButtonSelection(bool on) {
    disableLogButtonSelection_ = on;
    if (logSummaryButton_) logSummaryButton_->logTableView().setAllowsSelection(!on);
}

// ---- View -----------------------------------------------------------------------------------------

void MNChartsSummaryViewController::loadView() {
    const gfx::Size frame = ApplicationFrameSize();
    const double W = frame.width, H = frame.height;

    scrollView_ = std::make_shared<ui::ScrollView>(ui::Rect{0, 0, W, H});
    scrollView_->setBackgroundColor(kBackground);
    scrollView_->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    scrollView_->setAlwaysBounceVertical(true);

    logSummaryButton_ = std::make_shared<MNLogSummaryButton>(ui::Rect{7, 12, W - 14, 161});
    logSummaryButton_->setDelegate(this);
    logSummaryButton_->setDisableHighlighting(true);
    logSummaryButton_->logTableView().setAllowsSelection(!disableLogButtonSelection_);
    scrollView_->addSubview(logSummaryButton_);

    chartContainerView_ = std::make_shared<ui::View>();
    chartContainerView_->setBackgroundColor(kBackground);
    const float half = static_cast<float>(W) / 2;
    for (int i = 0; i < kRowCount; ++i) {
        const int column = i % 2, line = i / 2;
        const double x = (column == 0 ? 7.0 : 3.5) + static_cast<double>(half) * column;
        auto row = std::make_shared<MNChartSummaryButton>(
            ui::Rect{x, kRowPitch * line, (static_cast<double>(half) - 7) - 3.5, kRowHeight});
        row->textLabel().setText(Localized(kTitles[i]));
        row->iconImageView().setImage(ui::Image::named(FormatText("chart_summary_icon%d", {std::int64_t{i}})));
        row->setTag(kFirstRowTag + i);
        row->setEnabled(true);
        row->disclosureImageView().setHidden(!row->isEnabled());
        row->addTarget(this, &MNChartsSummaryViewController::chartSummaryButtonTapped, ui::ControlEvent::TouchUpInside);
        chartContainerView_->addSubview(row);
        rows_[static_cast<std::size_t>(i)] = row;
    }
    const double lines = std::ceil(kRowCount * 0.5);
    chartContainerView_->setFrame({0, logSummaryButton_->frame().maxY(), W, lines * kRowPitch});
    scrollView_->addSubview(chartContainerView_);
    updateContentSize();

    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, W, H});
    root->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    root->setBackgroundColor(kBackground);
    root->addSubview(scrollView_);
    setView(root);
}

void MNChartsSummaryViewController::viewDidLoad() {
    setTitle(Localized("Charts"));
    navigationItem().setBackBarButtonItem(std::make_shared<ui::BarButtonItem>(Localized("Back")));
    navigationItem().setLeftBarButtonItem(ui::BarButtonItem::make(Localized("Home"), ui::BarButtonItemStyle::Bordered, this,
                                                                  &MNChartsSummaryViewController::home));
    if (auto* nav = navigationController()) nav->navigationBar().setTranslucent(false);
    // A new day, or a clock set: "today" and "yesterday" are the new today's.
    ui::Weak<MNChartsSummaryViewController> weak(this);
    clockObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
        foundation::SignificantTimeChangeNotification, [weak](const foundation::Notification&) {
            auto* self = weak.get();
            if (!self) return;
            self->note_ = MNNote2::todayNote();
            self->updateUI();
        });
}

void MNChartsSummaryViewController::viewWillAppear(bool) { updateUI(); }

void MNChartsSummaryViewController::viewWillLayoutSubviews() {
    const ui::Rect b = view()->bounds();
    const ui::EdgeInsets safe = view()->safeAreaInsets();
    const double top = std::max(safe.top, topLayoutGuideLength());
    scrollView_->setFrame({0, top, b.width, b.height - top});
    viewBottomInset_ = safe.bottom;
    updateContentSize();
}

void MNChartsSummaryViewController::updateContentSize() {
    scrollView_->setContentSize({scrollView_->frame().width, chartContainerView_->frame().maxY() + viewBottomInset_});
}

void MNChartsSummaryViewController::home() { dismissViewController(true); }

// ---- Rows -----------------------------------------------------------------------------------------

void MNChartsSummaryViewController::updateUI() {
    view();
    updateChartSummaryButtons();
    logSummaryButton_->update();
    ui::Rect block = logSummaryButton_->frame();
    block.height = logSummaryButton_->preferredHeight();
    logSummaryButton_->setFrame(block);
    ui::Rect container = chartContainerView_->frame();
    container.y = block.maxY() + 7;
    chartContainerView_->setFrame(container);
    updateContentSize();
}

void MNChartsSummaryViewController::updateChartSummaryButtons() {
    updateStepChartSummaryButton();
    updateTempChartSummaryButton();
    updateWeightChartSummaryButton();
    updateSymptomChartSummaryButton();
    updateMoodChartSummaryButton();
    updateCycleChartSummaryButton();
}

void MNChartsSummaryViewController::setDetail(int i, const std::string& text) {
    MNChartSummaryButton& row = *rows_[static_cast<std::size_t>(i)];
    if (text.empty()) {
        row.detailTextLabel().setAttributedText(std::nullopt);
        row.detailTextLabel().setText("");
    } else {
        gfx::ParagraphStyle paragraph;
        paragraph.lineSpacing = 5;
        paragraph.lineBreak = gfx::LineBreakMode::TruncateTail;
        gfx::TextAttributes attributes;
        attributes.paragraphStyle = paragraph;
        row.detailTextLabel().setAttributedText(gfx::AttributedString(text, attributes));
    }
    row.fitDetailTextLabel();
}

void MNChartsSummaryViewController::updateStepChartSummaryButton() {
    std::string text;
    if (note_ && !note_->steps().empty()) {
        const std::int64_t steps = note_->totalSteps();
        const float distance = note_->totalDistance();
        const std::string first =
            LocalizedFormat(FormatText("%%d %@ today", {PluralizeUnlessOne(static_cast<long>(steps), "step")}), {steps});
        const std::string second =
            FillFloatFormat(Localized(FormatText("%%.1f %@", {PluralizeIf("mile", distance != 1.0f)})), distance);
        text = first + "\n" + second;
    }
    setDetail(0, text);
}

void MNChartsSummaryViewController::updateTempChartSummaryButton() {
    float t = note_ ? note_->temperature() : 0;
    std::string day = "today";
    if (t == 0) {
        const foundation::Date yesterday = DateByAddingDaysKeepingLocalTime(foundation::Clock::now(), -1);
        auto before = MNNote2::noteOnYYYYMMDD(DayKeyFromDate(yesterday));
        t = before ? before->temperature() : 0;
        day = "yesterday";
    }
    std::string text;
    if (t > 0) {
        // One predicate for the number and its letter: 1 is Fahrenheit, anything else Celsius.
        const bool fahrenheit = TemperatureShownInFahrenheit();
        if (fahrenheit) t = CelsiusToFahrenheit(t);
        text = LocalizedFormat(FormatText("%%@ °%@ %@", {std::string(fahrenheit ? "F" : "C"), day}),
                               {TemperatureValueString(t)});
    }
    setDetail(1, text);
}

void MNChartsSummaryViewController::updateWeightChartSummaryButton() {
    float w = MNNote2::latestWeight();
    std::string text;
    if (w > 0) {
        // One predicate for the number and its unit: 1 is kilograms, anything else pounds.
        const bool kilograms = DBInfo::weightUnit() == 1;
        if (kilograms) w = PoundsToKilograms(w);
        text = FormatText("%@ %@", {WeightValueString(w), std::string(kilograms ? "kg" : "lbs")});
    }
    setDetail(2, text);
}

void MNChartsSummaryViewController::updateSymptomChartSummaryButton() {
    std::string text;
    if (auto last = Period::lastPeriod()) {
        text = frequentText(MNNote2::mostUsedSymptomIdsFromYYYYMMDD(last->yyyymmdd(), 3), "Frequent symptoms this cycle",
                            [](std::int64_t id) -> std::optional<std::string> {
                                if (auto symptom = Symptom::symptomWithId(id)) return symptom->name();
                                return std::nullopt;
                            });
    }
    setDetail(3, text);
}

void MNChartsSummaryViewController::updateMoodChartSummaryButton() {
    std::string text;
    if (auto last = Period::lastPeriod()) {
        text = frequentText(MNNote2::mostUsedMoodIdsFromYYYYMMDD(last->yyyymmdd(), 3), "Frequent moods this cycle",
                            [](std::int64_t id) -> std::optional<std::string> {
                                if (auto mood = Mood::moodWithId(id)) return mood->name();
                                return std::nullopt;
                            });
    }
    setDetail(4, text);
}

void MNChartsSummaryViewController::updateCycleChartSummaryButton() {
    std::string text;
    if (auto finished = Period::lastFinishedPeriod()) {
        const long days = Period::getPeriodDaysForDate(finished->date());
        const std::string periodLine = FormatText("%@: %@", {Localized("Last period length"), dayCountText(days)});
        const int cycle = finished->cycleLength();
        text = cycle >= 0 ? Localized("Last cycle") + ": " + dayCountText(cycle) + "\n" + periodLine : periodLine;
    }
    setDetail(5, text);
}

// ---- Openers --------------------------------------------------------------------------------------

void MNChartsSummaryViewController::chartSummaryButtonTapped(ui::Control& sender) {
    switch (sender.tag() - kFirstRowTag) {
    case 0: loadStepsChartVC(); break;
    case 1: loadTempChartVC(); break;
    case 2: loadWeightChartVC(); break;
    case 3: loadSymptomsChartVC(); break;
    case 4: loadMoodsChartVC(); break;
    case 5: loadCycleChartVC(); break;
    default: break;
    }
}

void MNChartsSummaryViewController::push(const std::shared_ptr<ui::ViewController>& screen) {
    if (auto* nav = navigationController()) nav->pushViewController(screen, true);
}

namespace {

std::shared_ptr<MNJSLineChartViewController> lineChart(MNChartType kind, const char* title) {
    auto chart = std::make_shared<MNJSLineChartViewController>("MNJSLineChartViewController");
    chart->setChartType(kind);
    chart->setTitle(Localized(title));
    return chart;
}

} // namespace

void MNChartsSummaryViewController::loadStepsChartVC() {
    logFirst("view_chart_steps");
    push(lineChart(MNChartType::Steps, "Steps"));
}

void MNChartsSummaryViewController::loadTempChartVC() {
    logFirst("view_chart_temp");
    push(lineChart(MNChartType::Temperature, "Temperature"));
}

void MNChartsSummaryViewController::loadWeightChartVC() {
    logFirst("view_chart_weight");
    push(lineChart(MNChartType::Weight, "Weight"));
}

void MNChartsSummaryViewController::loadSymptomsChartVC() {
    logFirst("view_chart_symptoms");
    push(lineChart(MNChartType::Symptoms, "Symptoms"));
}

void MNChartsSummaryViewController::loadMoodsChartVC() {
    logFirst("view_chart_moods");
    auto chart = std::make_shared<MoodChartViewController>("MoodChartViewController");
    chart->setTitle(Localized("Moods"));
    push(chart);
}

void MNChartsSummaryViewController::loadCycleChartVC() {
    logFirst("view_chart_cycle");
    auto chart = std::make_shared<MNCycleChartViewController>("MNCycleChartViewController");
    chart->setTitle(Localized("Cycle"));
    push(chart);
}

void MNChartsSummaryViewController::loadLogVC() {
    auto log = std::make_shared<EnglishLogViewController>("EnglishLogViewController");
    log->setTitle(Localized("Period Log"));
    log->setIsPushed(true);
    push(log);
}

void MNChartsSummaryViewController::loadEditPeriodVC(const Period& period) {
    auto edit = std::make_shared<EditPeriodViewController>("EditPeriodViewController");
    edit->setPeriod(period);
    push(edit);
}

void MNChartsSummaryViewController::loadPregnancyInfoVC(const Period& period) {
    auto info = std::make_shared<MNPregnancyInfoTableViewController>(ui::TableViewStyle::Grouped);
    info->setPregnancy(period);
    push(info);
}

// ---- Log block ------------------------------------------------------------------------------------

void MNChartsSummaryViewController::logSummaryButtonDidSelectViewFullPeriodLog(MNLogSummaryButton&) { loadLogVC(); }

void MNChartsSummaryViewController::logSummaryButtonDidSelectPeriod(MNLogSummaryButton&, const Period& period) {
    if (period.type() == Period::PeriodStart) loadEditPeriodVC(period);
    else loadPregnancyInfoVC(period);
}

void MNChartsSummaryViewController::logSummaryButtonDidSelectAddPeriod(MNLogSummaryButton&) {
    setTouchesEnabled(false);
    showDatePicker();
}

void MNChartsSummaryViewController::setTouchesEnabled(bool enabled) {
    chartContainerView_->setUserInteractionEnabled(enabled);
    scrollView_->setScrollEnabled(enabled);
    logSummaryButton_->setEnabled(enabled);
}

void MNChartsSummaryViewController::showDatePicker() {
    auto panel = std::make_shared<MNDatePickerView>(FormatText("%@:", {Localized("choose your period start date")}),
                                                    foundation::Clock::now(), this);
    LimitToRecordDays(panel->datePicker());
    panel->showInView(*view(), static_cast<float>(viewBottomInset_));
}

AddPeriodStartHandler& MNChartsSummaryViewController::addPeriodStartHandler() {
    if (!addPeriodStartHandler_) addPeriodStartHandler_ = std::make_unique<AddPeriodStartHandler>(navigationController());
    return *addPeriodStartHandler_;
}

void MNChartsSummaryViewController::datePickerViewDidCancel(MNDatePickerView&) { setTouchesEnabled(true); }

void MNChartsSummaryViewController::datePickerView(MNDatePickerView&, foundation::Date didSaveDate) {
    setTouchesEnabled(true);
    ui::Weak<MNChartsSummaryViewController> weak(this);
    addPeriodStartHandler().addDate(didSaveDate, [weak](bool success) {
        auto* self = weak.get();
        if (!self || !success) return;
        self->logSummaryButton_->setEnabled(true);
        self->updateUI();
        analytics::AnalyticsClient::first().logEvent("add_period_start_fromlogsummary");
        analytics::AnalyticsClient::second().logEvent("add_period_start_fromlogsummary");
        analytics::AnalyticsClient::second().logEvent("add_period_start");
    });
}
