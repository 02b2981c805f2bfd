#pragma once
// The entry screen of the charts: the period-log block on top and six rows in two columns, each
// with a short text about today or the current cycle, each opening its chart. The log block
// opens the full log, the editor of a listed event, or the panel that adds a period start.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "charts/MNLogSummaryButton.h"
#include "model/MNNote2.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Control.h"
#include "platform/ui/ReadyAhead.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "views/MNChartSummaryButton.h"
#include "views/MNDatePickerView.h"

class AddPeriodStartHandler;

class MNChartsSummaryViewController : public ui::ViewController,
                                      public MNLogSummaryButtonDelegate,
                                      public MNDatePickerViewDelegate {
public:
    static constexpr int kRowCount = 6;
    static constexpr long kFirstRowTag = 1000; // row i carries 1000 + i
    static constexpr double kRowPitch = 177;
    static constexpr double kRowHeight = 170;

    MNChartsSummaryViewController();
    ~MNChartsSummaryViewController() override;

    // The work that readies this screen before its first opening, a piece a loop turn: a screen
    // of today's note is made, filled and drawn out of sight, as its opening would, then dropped,
    // so that the opening finds the records' pages read, the pictures decoded and the fonts
    // loaded. While `covered` answers true (a lock over the application) nothing is made or
    // drawn.
    static std::vector<ui::ReadyAhead::Piece> readyAheadPieces(std::function<bool()> covered);

    // Today's note, whose texts say "today"; a new day or a clock set brings the new today's.
    const std::optional<MNNote2>& note() const { return note_; }
    void setNote(std::optional<MNNote2> note) { note_ = std::move(note); }
    // On: the log block stays but its rows take no selection (the caller's layout has a log tab
    // of its own).
    bool disableLogButtonSelection() const { return disableLogButtonSelection_; }
    void setDisableLogButtonSelection(bool on);

    MNLogSummaryButton* logSummaryButton() const { return logSummaryButton_.get(); }
    ui::View* chartContainerView() const { return chartContainerView_.get(); }
    ui::ScrollView* scrollView() const { return scrollView_.get(); }
    // Row i (0 steps ... 5 cycle); null before the view loads.
    MNChartSummaryButton* chartSummaryButton(int i) const;
    double viewBottomInset() const { return viewBottomInset_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;
    bool shouldAutorotate() const { return false; }

    void updateUI();
    void updateChartSummaryButtons();
    void updateStepChartSummaryButton();
    void updateTempChartSummaryButton();
    void updateWeightChartSummaryButton();
    void updateSymptomChartSummaryButton();
    void updateMoodChartSummaryButton();
    void updateCycleChartSummaryButton();

    // The action of every row: opens the chart of the row's tag.
    void chartSummaryButtonTapped(ui::Control& sender);
    void loadStepsChartVC();
    void loadTempChartVC();
    void loadWeightChartVC();
    void loadSymptomsChartVC();
    void loadMoodsChartVC();
    void loadCycleChartVC();
    void loadLogVC();
    void loadEditPeriodVC(const Period& period);
    void loadPregnancyInfoVC(const Period& period);
    void showDatePicker();
    void home();

    void logSummaryButtonDidSelectAddPeriod(MNLogSummaryButton& button) override;
    void logSummaryButtonDidSelectPeriod(MNLogSummaryButton& button, const Period& period) override;
    void logSummaryButtonDidSelectViewFullPeriodLog(MNLogSummaryButton& button) override;
    void datePickerView(MNDatePickerView& panel, foundation::Date didSaveDate) override;
    void datePickerViewDidCancel(MNDatePickerView& panel) override;

private:
    AddPeriodStartHandler& addPeriodStartHandler();
    // The rows, the scrolling and the log block take touches again (or stop taking them).
    void setTouchesEnabled(bool enabled);
    // Sets a row's detail: empty, or the text with the rows' paragraph style, sized to fit.
    void setDetail(int row, const std::string& text);
    void updateContentSize();
    void push(const std::shared_ptr<ui::ViewController>& screen);

    std::optional<MNNote2> note_;
    bool disableLogButtonSelection_ = false;
    std::shared_ptr<ui::ScrollView> scrollView_;
    std::shared_ptr<MNLogSummaryButton> logSummaryButton_;
    std::shared_ptr<ui::View> chartContainerView_;
    std::array<std::shared_ptr<MNChartSummaryButton>, kRowCount> rows_;
    std::unique_ptr<AddPeriodStartHandler> addPeriodStartHandler_;
    double viewBottomInset_ = 0;
    foundation::ObserverToken clockObserver_;
};
