/*
 * Declares the screen as one controller that is data source and delegate for both of its tables
 * and also receives the result of the date panel. The owner sets the two placement flags before
 * the view loads; from then on the load methods fill the data members and the update methods copy
 * them to the views. The view pointers are null until loadView has run, so the update methods must
 * not be called earlier. What the user sees is decided by shouldLoadPastLogs_, which only selects
 * between lists that are already filled.
 */
#pragma once
// The period log: every recorded period start and pregnancy, newest first, with the cycle each
// start opened and the average cycle; a second list shows the next 12 predicted periods. From it
// the user adds a start, opens a recorded event and deletes one.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/Period.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "views/MNDatePickerView.h"

// A declaration is enough for the unique_ptr below, as long as the constructor and destructor are
// defined where the full type is known.
class AddPeriodStartHandler;

class EnglishLogViewController : public ui::ViewController,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate,
                                 public MNDatePickerViewDelegate {
public:
    explicit EnglishLogViewController(std::string interfaceFile = "EnglishLogViewController");
    ~EnglishLogViewController() override;

    const std::string& interfaceFile() const { return interfaceFile_; }
    bool isPushed() const { return isPushed_; }
    // Set this before the view loads: viewDidLoad reads it once to decide on the Home button, and
    // a later change has no effect.
    void setIsPushed(bool on) { isPushed_ = on; }
    bool embeddedInTab() const { return embeddedInTab_; }
    // Aligns the two average labels to the left, decided once in viewDidLoad, and indents them by
    // 20 points, decided at every layout. It should therefore be set before the view loads, or the
    // two would not match.
    void setEmbeddedInTab(bool on) { embeddedInTab_ = on; }

    const std::vector<Period>& tableData() const { return tableData_; }
    const std::vector<foundation::Date>& futureLogList() const { return futureLogList_; }
    std::int32_t daysAverage() const { return daysAverage_; }
    bool shouldLoadPastLogs() const { return shouldLoadPastLogs_; }

    std::shared_ptr<ui::TableView> pastLogTable() const { return pastLogTable_; }
    std::shared_ptr<ui::TableView> futureLogTable() const { return futureLogTable_; }
    std::shared_ptr<ui::Label> averageLabel() const { return averageLabel_; }
    std::shared_ptr<ui::Label> daysLabel() const { return daysLabel_; }
    std::shared_ptr<ui::View> futurePastView() const { return futurePastView_; }
    std::shared_ptr<ui::Label> futurePastLabel() const { return futurePastLabel_; }
    std::shared_ptr<ui::Label> tableTitleLabel() const { return tableTitleLabel_; }
    // A plain pointer that stays owned by the controller; null before loadView.
    ui::View* contentSubview() const { return contentSubview_.get(); }
    double viewBottomInset() const { return viewBottomInset_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void setEditing(bool editing, bool animated);

    // Fills both lists but draws nothing; loadDataAndUpdateUI is the call that also refreshes the
    // views.
    void loadPeriodData();
    void loadFuturePeriodData();
    void updateUI();
    void updateLogTableUI();
    // Loads first and draws second, because the table callbacks read the lists directly. Needs a
    // loaded view.
    void loadDataAndUpdateUI();
    void toggleLogs();
    void showDatePicker();
    void loadEditPeriodVC(const Period& record);
    void loadPregnancyInfoVC(const Period& record);
    void done();

    // Table (both lists).
    int numberOfRows(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, ui::IndexPath indexPath) override;
    bool canEditRow(ui::TableView& table, ui::IndexPath indexPath) override;
    void commitEditingStyle(ui::TableView& table, ui::TableViewCellEditingStyle style, ui::IndexPath indexPath) override;
    ui::TableViewCellEditingStyle editingStyleForRow(ui::TableView& table, ui::IndexPath indexPath) override;
    bool shouldHighlightRow(ui::TableView& table, ui::IndexPath indexPath) override;
    std::optional<ui::IndexPath> willSelectRow(ui::TableView& table, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView& table, ui::IndexPath indexPath) override;

    // Date panel of a new start.
    void datePickerView(MNDatePickerView& panel, foundation::Date didSaveDate) override;
    void datePickerViewDidCancel(MNDatePickerView& panel) override;

private:
    // The index in tableData of a past row; -1 for the add row or a row out of range.
    long recordIndexForRow(int row) const;
    // Creates the handler on the first call and returns the same one afterwards.
    AddPeriodStartHandler& addPeriodStartHandler();
    void layoutContent();

    std::string interfaceFile_;
    bool isPushed_ = false;
    bool embeddedInTab_ = false;
    bool shouldLoadPastLogs_ = true;
    // Oldest first, the reverse of the rows on screen. Changes to it must be followed by a table
    // update, since rows are turned into indexes by its size.
    std::vector<Period> tableData_;
    // First days of the predicted periods; the end of each is worked out when its cell is drawn.
    std::vector<foundation::Date> futureLogList_;
    // The average as of the last updateUI; the rows ask Period for it again and do not use this
    // copy.
    std::int32_t daysAverage_ = 0;
    // Bottom safe area of the last layout pass, handed to the date panel; 0 until then.
    double viewBottomInset_ = 0;

    // Holds all the other views, so that a single frame change keeps them clear of the bars at the
    // top.
    std::shared_ptr<ui::View> contentSubview_;
    std::shared_ptr<ui::TableView> pastLogTable_;
    std::shared_ptr<ui::TableView> futureLogTable_;
    std::shared_ptr<ui::Label> averageLabel_;
    std::shared_ptr<ui::Label> daysLabel_;
    std::shared_ptr<ui::View> futurePastView_;
    std::shared_ptr<ui::Label> futurePastLabel_;
    std::shared_ptr<ui::Button> futurePastButton_;
    std::shared_ptr<ui::Label> tableTitleLabel_;
    std::unique_ptr<AddPeriodStartHandler> addPeriodStartHandler_;
    foundation::ObserverToken companionRestoredObserver_;
    foundation::ObserverToken watchUpdateObserver_;
};
