#pragma once
// The natively drawn temperature, weight or symptoms chart over 60 days ending today, shown
// modally in a navigation controller ("Done" closes it). Scrolling to either end of the window
// moves it by 30 days; the symptoms chart lists every visible symptom with a switch that shows
// or hides its line, remembered with the script-drawn symptoms chart.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "charts/MNLineAxisView.h"
#include "charts/MNLineChartView.h"
#include "model/MNDateDayRange.h"
#include "model/MNNote2.h"
#include "model/Symptom.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

class SwitchData;

class MNLineChartViewController : public ui::ViewController,
                                  public ui::ScrollViewDelegate,
                                  public ui::TableViewDataSource {
public:
    enum ChartType : unsigned { Temperature = 0, Weight = 1, Symptoms = 2 };
    static constexpr float kColumnWidth = 35.0f;
    static constexpr int kWindowDays = 60;
    static constexpr int kPagingDays = 30;
    // Width of the value labels left of the chart.
    static constexpr double kAxisWidth = 44;
    static constexpr double kChartTop = 10;

    explicit MNLineChartViewController(std::string interfaceFile = "MNLineChartViewController");
    ~MNLineChartViewController() override;
    const std::string& interfaceFile() const { return interfaceFile_; }

    // Set by the opener before the view loads.
    unsigned chartType() const { return chartType_; }
    void setChartType(unsigned type) { chartType_ = type; }

    MNLineChartView* chartView() const { return chartView_.get(); }
    MNLineAxisView* axisView() const { return axisView_.get(); }
    ui::ScrollView* scrollView() const { return scrollView_.get(); }
    ui::TableView* symptomsTableView() const { return symptomsTableView_.get(); }
    const std::vector<Symptom>& symptoms() const { return symptoms_; }
    const std::vector<bool>& selectedSymptoms() const { return selectedSymptoms_; }
    const std::optional<MNDateDayRange>& dateDayRange() const { return dateDayRange_; }
    const std::optional<foundation::Date>& maxEndDate() const { return maxEndDate_; }
    bool shouldAutorotate() const { return false; }

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void done();
    void companionRestoredData();
    void setupChart();
    void reloadChartToUntilToday();
    void reloadChart();
    void loadPreviousBatch();
    void loadNextBatch();
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;

    // What the chart view gets from the window's records.
    MNLineChartView::DayValues dataDictionaryFromNotes(const std::vector<MNNote2>& notes) const;
    std::set<std::string> intimateDataDictionaryFromNotes(const std::vector<MNNote2>& notes) const;
    MNLineChartView::Bands periodsDataDictionary() const;
    MNLineChartView::Bands fertileDataDictionary() const;
    std::set<std::string> pregnancyDataDictionary() const;
    int initialCD() const;

    void saveSelectedSymptoms();
    void showHideSymptoms(SwitchData& sender);
    static ui::Color colorForIndex(std::size_t index);

    int numberOfSections(ui::TableView&) override { return 1; }
    int numberOfRows(ui::TableView&, int) override { return static_cast<int>(symptoms_.size()); }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, ui::IndexPath indexPath) override;

private:
    // The band of a period or fertile window that reaches the window, keyed by its first day
    // inside it; none when it misses the window.
    std::optional<std::pair<std::string, MNLineChartBand>> bandInWindow(foundation::Date start, int days) const;

    std::string interfaceFile_;
    unsigned chartType_ = Temperature;
    std::shared_ptr<ui::ScrollView> scrollView_;
    std::shared_ptr<MNLineAxisView> axisView_;
    std::shared_ptr<MNLineChartView> chartView_;
    std::shared_ptr<ui::TableView> symptomsTableView_;
    std::vector<Symptom> symptoms_;
    std::vector<bool> selectedSymptoms_;
    std::optional<MNDateDayRange> dateDayRange_;
    std::optional<foundation::Date> maxEndDate_;
    bool shouldSaveSymptoms_ = false;
    bool gettingPreviousCycle_ = false;
    bool gettingNextCycle_ = false;
    std::vector<foundation::ObserverToken> observers_;
};
