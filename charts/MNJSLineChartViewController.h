#pragma once
// The weight, temperature, symptoms or steps chart, drawn by the TTC module's chart page in an
// on-screen web view and paged one cycle at a time when the page reports that the user pulled
// past one of its ends. The symptoms chart lists the symptoms with a coloured switch each.
// The page comes loaded from an earlier chart screen's view where one is kept (see
// MNTtcService::showChartPage); the screen then only draws its chart in it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "charts/SymptomsChartSelection.h"
#include "model/DateFunctions.h"
#include "model/Period.h"
#include "model/Symptom.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "platform/web/WebView.h"

class SwitchData;

// Chart kinds shared by the chart screens.
enum class MNChartType { TTC = 0, Weight = 1, Symptoms = 2, Temperature = 3, Steps = 4 };


class MNJSLineChartViewController : public ui::ViewController,
                                    public ui::TableViewDataSource,
                                    public web::WebViewDelegate {
public:
    // The days the page asked for when it reported an end.
    struct PageRange {
        DayKey from = 0;
        DayKey to = 0;
    };

    explicit MNJSLineChartViewController(std::string interfaceFile = "MNJSLineChartViewController")
        : interfaceFile_(std::move(interfaceFile)) {}
    ~MNJSLineChartViewController() override;

    const std::string& interfaceFile() const { return interfaceFile_; }
    MNChartType chartType() const { return chartType_; }
    void setChartType(MNChartType type) { chartType_ = type; }

    ui::WebView* webView() const { return webView_.get(); }
    ui::ActivityIndicator* spinner() const { return spinner_.get(); }
    ui::Label* messageLabel() const { return messageLabel_.get(); }
    ui::TableView* symptomsTableView() const { return symptomsTableView_.get(); }
    const std::vector<Symptom>& symptoms() const { return symptoms_; }
    const std::vector<bool>& selectedSymptoms() const { return selectedSymptoms_; }
    bool shouldReloadChart() const { return shouldReloadChart_; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillLayoutSubviews() override;
    void viewWillDisappear(bool animated) override;

    // Plots the given period starts, the first drawn day at `startOn` (0: the newest at the right).
    void plotChartCycles(const std::vector<Period>& starts, DayKey startOn);
    void plotUsingLatestCycles();
    void plotChartCycleEarlier(PageRange range);
    void plotChartCycleLater(PageRange range);
    // The page address of an end callback, read: only either prefix, ":" and two 8-digit day
    // keys joined by ":".
    static std::optional<PageRange> pageRangeFromAddress(const std::string& address, const std::string& prefix);

    void updateMessage();
    void saveSelectedSymptoms();
    void showHideSymptoms(SwitchData& sender);

    // Web view delegate.
    web::NavigationPolicy decidePolicyForNavigation(web::WebView&, const web::NavigationAction& action) override;
    void webViewDidFinishLoad(web::WebView&) override;
    void webViewDidFailLoad(web::WebView&, const foundation::Error&) override;

    // Symptom table.
    int numberOfSections(ui::TableView&) override { return 1; }
    int numberOfRows(ui::TableView&, int) override { return static_cast<int>(symptoms_.size()); }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, ui::IndexPath indexPath) override;

private:
    double webViewFrameHeight();
    ui::WebView& ensureWebView();
    void loadTTCJS();
    void setupSymptomsSpecific();
    void busy();
    void idle(bool takeTouches);
    void evaluate(const std::string& script);
    void cycleChanged() { shouldReloadChart_ = true; }
    // A new day, or a clock set: what is drawn is drawn again, ending on the new today.
    void clockChanged();

    std::string interfaceFile_;
    MNChartType chartType_ = MNChartType::TTC;
    std::shared_ptr<ui::WebView> webView_;
    std::shared_ptr<ui::ActivityIndicator> spinner_;
    std::shared_ptr<ui::Label> messageLabel_;
    std::shared_ptr<ui::TableView> symptomsTableView_;
    std::vector<Symptom> symptoms_;
    std::vector<bool> selectedSymptoms_;
    bool shouldSaveSymptoms_ = false;
    bool shouldReloadChart_ = false;
    bool showMessage_ = false;
    // The cycles last drawn and the day they were drawn from, while the page has them.
    std::optional<std::pair<std::vector<Period>, DayKey>> plotted_;
    double viewBottomInset_ = 0;
    std::vector<foundation::ObserverToken> observers_;
};
