#pragma once
// The TTC chart screen: the chart the TTC module's page draws for one cycle or two compared
// cycles, stepping through the cycles, choosing or comparing them, moving the crosshairs, the
// key, and sharing the chart's picture by e-mail or as a community post.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "community/service/MNSymptomGroup.h"
#include "fertility/MNTTCChartHeaderView.h"
#include "fertility/TTCChartSharing.h"
#include "model/MNOvulation.h"
#include "platform/foundation/NotificationCenter.h"
#include "model/Period.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "platform/web/WebView.h"
#include "views/MNValuePickerView.h"

// Inherits what it is, a screen with a table; the panels and pages it brings up are answered by
// its members: the cycle panels, the chart page and the sharing.
class TTCChartsViewController : public ui::ViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    static constexpr long kShareSheetTag = TTCChartSharing::kShareSheetTag;
    // Page pictures read at most: a page answering a huge count must not hold the screen.
    static constexpr int kMaxChartPages = 32;

    using ImageCompletion = std::function<void(gfx::ImageRef)>;

    explicit TTCChartsViewController(std::string interfaceFile = "TTCChartsViewController");
    ~TTCChartsViewController() override;
    const std::string& interfaceFile() const { return interfaceFile_; }

    const std::vector<Period>& cycles() const { return cycles_; }
    std::int64_t selectedCycleIndex() const { return selectedCycleIndex_; }
    const std::optional<Period>& selectedCycle1() const { return selectedCycle1_; }
    const std::optional<Period>& selectedCycle2() const { return selectedCycle2_; }
    const std::optional<MNOvulation>& selectedOvulation() const { return selectedOvulation_; }
    float chartHeight() const { return chartHeight_; }
    const std::optional<MNSymptomGroup>& ttcGroup() const { return sharing_->ttcGroup(); }
    ui::WebView* webView() const { return webView_.get(); }
    ui::ActivityIndicator* spinner() const { return spinner_.get(); }
    MNTTCChartHeaderView* chartHeaderView() const { return chartHeaderView_.get(); }
    ui::TableView* tableView() const { return tableView_.get(); }
    MNValuePickerView* cyclePicker() const { return picker_.get(); }
    std::vector<Period> selectedCycles() const;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;
    void done();

    void updateChartAndOvulation();
    // A computation or a move stored new ovulation rows: the header's tip follows, and the chart
    // when a shown cycle's row changed.
    void followStoredOvulations();
    // The cycles read afresh, the newest shown, as a new chart screen would.
    void showCyclesAsAtOpening();
    void reloadChart();
    void loadTTCChart();
    void updateChartHeaderView();
    std::string cycleDetailsMessage() const;
    // The chart's picture, when the page's pictures have all answered (none without any).
    void chartImage(ImageCompletion completion);
    void chartImageWithSquareResolution(bool square, ImageCompletion completion);
    static gfx::ImageRef imageFromSideBySideImages(const std::vector<gfx::ImageRef>& images, bool square);

    void loadCycleSelectVC();
    void loadMoveCoverlineVC();
    void loadChartKeyVC();
    // Sharing, answered by the sharing member.
    void loadShareOptions() { sharing_->loadShareOptions(); }
    void emailChart() { sharing_->emailChart(); }
    void loadTTCGroupSelectVC() { sharing_->loadTTCGroupSelectVC(); }
    void shareChartOnSocial() { sharing_->shareChartOnSocial(); }
    MNPreAddPostOperation* preAddPostOperation() const { return sharing_->preAddPostOperation(); }
    TTCChartSharing& sharing() const { return *sharing_; }

    // Table.
    int numberOfSections(ui::TableView&) override { return 2; }
    int numberOfRows(ui::TableView&, int section) override { return section == 0 ? 1 : 4; }
    std::optional<std::string> titleForHeader(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, ui::IndexPath indexPath) override;
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath indexPath) override;
    std::optional<double> heightForHeader(ui::TableView&, int section) override;
    bool shouldHighlightRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView& table, ui::IndexPath indexPath) override;

private:
    // The recorded starts, the newest chosen.
    void readCycles();
    // Answers the header's taps, the cycle picker and the pushed cycle and crosshairs screens.
    class CyclePanels;
    // Answers the chart page's loads.
    class ChartPage;

    // What the panels ask of the screen.
    void showPreviousCycle();
    void showNextCycle();
    void showCyclePicker();
    void finishCyclePicker();
    void showChosenCycles(const std::vector<Period>& chosen);
    web::NavigationPolicy pagePolicy(const web::NavigationAction& action);
    void pageDidFinishLoad();
    void pageDidFailLoad();

    bool crosshairsRowWorks() const;
    MNTTCChartHeaderView& header();
    ui::WebView& ensureWebView();
    void evaluate(const std::string& script, std::function<void(const nlohmann::json&)> then);
    void readPages(int index, int count, bool square, std::shared_ptr<std::vector<gfx::ImageRef>> pages,
                   ImageCompletion completion);
    void stopSpinner();

    std::string interfaceFile_;
    std::vector<Period> cycles_;
    std::int64_t selectedCycleIndex_ = -1;
    std::optional<Period> selectedCycle1_;
    std::optional<Period> selectedCycle2_;
    std::optional<MNOvulation> selectedOvulation_;
    foundation::ObserverToken ovulationsObserver_, clockObserver_, storeObserver_;
    float chartHeight_ = 100;
    float viewBottomInset_ = 0;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::TableViewCell> chartCell_;
    std::shared_ptr<ui::WebView> webView_;
    std::shared_ptr<ui::ActivityIndicator> spinner_;
    std::shared_ptr<MNTTCChartHeaderView> chartHeaderView_;
    std::shared_ptr<MNValuePickerView> picker_;
    std::unique_ptr<CyclePanels> cyclePanels_;
    std::unique_ptr<ChartPage> chartPage_;
    std::unique_ptr<TTCChartSharing> sharing_;
    // Each page load draws once; answers of an earlier load are dropped.
    unsigned long loads_ = 0;
    bool awaitingPageLoad_ = false;
};
