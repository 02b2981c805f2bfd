#pragma once
// The Notes tab of the day-note editor: the day's remark, "Intimate Today" with its details, the
// "Period Started Today" and "Period Ended Today" switches and, below the table, the last and
// next period start and today's cycle day. In TTC mode the table takes a second layout: the
// enabled tracking methods, the pregnancy test, "Ovulated Today" and a preview of the TTC chart.
// It edits the editor's note in memory; the period switches write at once.

#include <functional>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "calendar/MNCOPickerView.h"
#include "calendar/MNEditTemperatureViewController.h"
#include "calendar/MNIntimateNoteCell.h"
#include "fertility/AddPeriodStartHandler.h"
#include "model/TTCMethods.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "views/DayNoteTab.h"
#include "views/MNNumericKeyboardView.h"
#include "views/MNValuePickerView.h"

// Inherits what it is, a tab of the day-note editor with a table; the remark view, the intimacy
// cell and the panels of the TTC layout are answered by members.
class NotesViewController : public ui::ViewController,
                            public DayNoteTab,
                            public ui::TableViewDataSource,
                            public ui::TableViewDelegate {
public:
    static constexpr long kIntimateSwitchTag = 400;
    static constexpr long kPeriodStartSwitchTag = 401;
    static constexpr long kPeriodEndSwitchTag = 402;
    static constexpr long kOvulatedTodaySwitchTag = 403;
    static constexpr long kArtiInsemSwitchTag = 600;
    static constexpr long kIntraInsemSwitchTag = 601;
    static constexpr long kVitroSwitchTag = 602;
    // The TTC layout's sections.
    static constexpr int kTtcMethodsSection = 1;
    static constexpr int kTtcChartSection = 2;

    NotesViewController();
    ~NotesViewController() override;

    bool ttcMode() const { return ttcMode_; }
    // Switching the layout after loading keeps the remark row's height of the opening.
    void setTtcMode(bool on) { ttcMode_ = on; }
    const std::vector<TTCMethod>& ttcMethods() const { return ttcMethods_; }
    void setTtcMethods(std::vector<TTCMethod> methods) { ttcMethods_ = std::move(methods); }
    void setIsOvulationToday(std::shared_ptr<OvulatedTodayFlag> flag) { isOvulationToday_ = std::move(flag); }

    // 0 not intimate, 1 intimate, 2 intimate with every detail shown.
    static int currentNoteIntimacyState(const MNNote2& note);
    int intimacyState() const { return intimacyState_; }
    double heightForIntimacyRow() const;
    double notesTableRowHeight() const { return notesTableRowHeight_; }

    // Writes the note now (before the chart opens, so it survives Cancel); the editor sets its
    // own save, which keeps its record of what is stored. False when the write failed.
    void setSaveNoteHandler(std::function<bool()> handler) { saveNoteHandler_ = std::move(handler); }

    // The TTC chart preview (made when its row is first shown) and its height.
    ui::WebView* chartsWebView() const { return chartsWebView_.get(); }
    double chartHeight() const { return chartHeight_; }

    void updateUI() override;
    void updateRemarks();
    void updateStatusLabel();

    ui::TableView& tbView() { view(); return *tbView_; }
    ui::TextView& notesView() { view(); return *notesView_; }
    ui::Toolbar& doneToolbar() { view(); return *doneToolbar_; }
    ui::View& periodsView() { view(); return *periodsView_; }
    ui::Label& periodStatusLabel() { view(); return *periodStatusLabel_; }
    ui::Label& nextPeriodLabel() { view(); return *nextPeriodLabel_; }
    ui::Label& cycleDayLabel() { view(); return *cycleDayLabel_; }

    // Actions.
    void doneEditing();
    void shortCutToCharts();
    void loadSettings();
    void switchValueChanged(ui::Switch& sender);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;

    int numberOfSections(ui::TableView&) override;
    int numberOfRows(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath indexPath) override;
    std::optional<double> heightForHeader(ui::TableView&, int section) override;
    std::optional<std::string> titleForHeader(ui::TableView&, int section) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;

    // The remark row's cell, holding the one remark view.
    std::shared_ptr<ui::TableViewCell> remarkCell(ui::TableView& table);
    // The intimacy row's cell, filled from the note.
    std::shared_ptr<ui::TableViewCell> intimacyCell(ui::TableView& table);
    // The preview page has loaded.
    void chartPreviewDidFinishLoad();
    // Keypad "0" and non-numbers clear the temperature; the time of entry is kept either way.
    void updateTemperatureWithValue(float value);
    void loadTTCCharts();
    void loadPregnancyPicker();

private:
    class ChartPreviewDelegate;
    // Answers the remark view.
    class RemarkEditing;
    // Answers the intimacy cell and the panels of the TTC layout.
    class Panels;

    // The remark view.
    void remarkDidBeginEditing(ui::TextView& textView);
    void remarkDidChange(ui::TextView& textView);
    void remarkDidEndEditing(ui::TextView& textView);
    // The intimacy cell.
    void intimacyDetailsChosen(int isProtected, int orgasm, int position);
    void showIntimacyDetails(bool all);
    // The panels of the TTC layout.
    void pickedValue(MNValuePickerView& panel, int index);
    void pickedCervix(int position, int texture, int opening);
    void panelFinished();
    void typedTemperature(MNNumericKeyboardView& panel);
    void finishedTemperature(MNNumericKeyboardView& panel);
    void temperatureEdited();

    // The TTC layout (the standard one answers when TTC mode is off).
    int ttcNumberOfRows(int section) const;
    std::optional<double> ttcHeightForRow(ui::IndexPath indexPath) const;
    std::shared_ptr<ui::TableViewCell> ttcCellForRow(ui::TableView& table, ui::IndexPath indexPath);
    std::shared_ptr<ui::TableViewCell> methodCell(ui::TableView& table, const TTCMethod& method);
    std::shared_ptr<ui::TableViewCell> valueCell(ui::TableView& table, const std::string& title, const std::string& detail);
    std::shared_ptr<ui::TableViewCell> chartCell(ui::TableView& table);
    void ttcDidSelectRow(ui::TableView& table, ui::IndexPath indexPath);
    void didSelectTTCMethodAtRow(int row);
    void showPeriodRequiredAlert();
    void applyRemarkHeights();
    void resizeInputAreaAccordingly();
    // The stored value a method row shows and edits (0 for other ids).
    int storedValue(const std::string& id) const;

    bool intimacyRowShown() const;
    std::optional<ui::IndexPath> intimacyIndexPath() const;
    void reloadIntimacyRowAnimated(bool animated);
    void updateIntimate(ui::Switch& sender);
    void updatePeriodStart(ui::Switch& sender);
    void updatePeriodEnd(ui::Switch& sender);
    void anchorPeriodsViewAtTableBottom();
    void keyboardWillShow(const foundation::Notification& n);
    void keyboardWillHide(const foundation::Notification& n);
    std::shared_ptr<ui::TableViewCell> switchCell(ui::TableView& table, const std::string& text, bool on, long tag);

    bool ttcMode_ = false;
    std::vector<TTCMethod> ttcMethods_;
    std::shared_ptr<OvulatedTodayFlag> isOvulationToday_;
    std::function<bool()> saveNoteHandler_;
    double chartHeight_ = 80;
    int rowForBBT_ = 0;
    std::shared_ptr<ui::WebView> chartsWebView_;
    std::shared_ptr<ChartPreviewDelegate> chartDelegate_;
    std::unique_ptr<RemarkEditing> remarkEditing_;
    std::unique_ptr<Panels> panels_;

    double notesTableRowHeight_ = 140;
    double mininimumNoteHeight_ = 140;
    ui::Rect notesViewFrame_;
    int intimacyState_ = 0;
    bool animatedIntimacy_ = false;
    ui::Weak<ui::Switch> startPeriodSwitch_;
    std::unique_ptr<AddPeriodStartHandler> addPeriodStartHandler_;
    double viewBottomInset_ = 0;
    double keyboardShift_ = 0;

    std::shared_ptr<ui::TableView> tbView_;
    std::shared_ptr<ui::TextView> notesView_;
    std::shared_ptr<ui::Toolbar> doneToolbar_;
    std::shared_ptr<ui::View> periodsView_;
    std::shared_ptr<ui::Label> periodStatusLabel_, nextPeriodLabel_, cycleDayLabel_;
    std::vector<std::shared_ptr<ui::Button>> shortcutButtons_;
    std::vector<foundation::ObserverToken> observers_;
    foundation::ObserverToken clockObserver_;
};
