#pragma once
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "calendar/CalendarDayMarkViews.h"
#include "calendar/CalendarView.h"
#include "calendar/MNNotesSummaryView.h"
#include "calendar/NotesTableDataManager.h"
#include "fertility/MNDataHelper.h"
#include "partner/GContactsSyncManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "views/MNDateMonthYearPickerView.h"

class AboutViewController;

// The month calendar: the month grid with a mark view in every day cell, the selected day's
// summary under it and the legend strip at the bottom; a second mode lists the month's notes.
// The first touch on a day selects it, a second one opens its editor. In companion mode the
// partner's data shows read-only: no add button, no list, no editor. The companion form (the
// partner's calendar of the older contacts-based sync) is the first screen of its mode. Like
// every top-level screen it becomes the current navigation controller when it appears.
class CalendarViewController : public ui::ViewController,
                               public CalendarViewDataSource,
                               public CalendarViewDelegate,
                               public MNNotesSummaryViewDelegate,
                               public MNDateMonthYearPickerViewDelegate,
                               public GContactsSyncManagerDelegate {
public:
    static constexpr double kLegendStripHeight = 32;
    static constexpr double kDatePanelHeight = 260;

    explicit CalendarViewController(std::string interfaceFile = "CalendarViewController");
    ~CalendarViewController() override;

    const std::string& interfaceFile() const { return interfaceFile_; }
    bool isCompanion() const { return isCompanion_; }
    void setIsCompanion(bool on) { isCompanion_ = on; }

    const std::shared_ptr<CalendarView>& calendarView() const { return calendarView_; }
    const LegendsDictionary& legendsDict() const { return legendsDict_; }
    foundation::Date activeDateSelected() const { return activeDateSelected_; }
    // The item whose icon shows on every day that holds it (chosen in the day summary).
    CalendarMarkSelection markSelection() const;

    const std::shared_ptr<MNNotesSummaryView>& notesSummaryView() const { return notesSummaryView_; }
    const std::shared_ptr<NotesTableDataManager>& notesMgr() const { return notesMgr_; }
    const std::shared_ptr<ui::View>& contentSubview() const { return contentSubview_; }
    const std::shared_ptr<ui::View>& notesListView() const { return notesListView_; }
    const std::shared_ptr<ui::TableView>& notesTableView() const { return notesTableView_; }
    const std::shared_ptr<ui::View>& toolBar() const { return toolBar_; }
    const std::shared_ptr<ui::View>& dateView() const { return dateView_; }
    const std::shared_ptr<ui::DatePicker>& dateTodayPicker() const { return dateTodayPicker_; }
    const std::shared_ptr<ui::SegmentedControl>& calToggleSeg() const { return calToggleSeg_; }
    const std::shared_ptr<ui::Label>& headerLabel() const { return headerLabel_; }
    MNDateMonthYearPickerView* monthYearPanel() const { return monthYearPanel_.get(); }
    long selectedMonth() const { return selectedMonth_; }
    long selectedYear() const { return selectedYear_; }
    double viewBottomInset() const { return viewBottomInset_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillLayoutSubviews() override;

    // "Home": closes the presented calendar.
    void done();
    void plusButtonTapped();
    // Opens the day-note editor for the grid's date.
    void loadNotes();
    // Pushes the legend screen; presents the About screen.
    void loadLegends();
    void loadAbout();
    void toggleCalList();
    void prevMonth();
    void nextMonth();
    void chooseMonthYear();
    void loadDateMonthYearPickerView();
    void updateNotesList();
    void saveDatePicker();
    void cancelDatePicker();
    void hidePeriodStartEndView();
    void layoutNotesSummary();

    // The grid's data source and delegate.
    CalendarLegendViews calendarViewLegendViewForMonth(CalendarView& view, int month, int year) override;
    void calendarViewDidUpdate(CalendarView& view) override;
    void calendarViewDidSelectForDate(CalendarView& view, foundation::Date date) override;
    void calendarViewDidSelectMonthYear(CalendarView& view) override;
    // The summary's.
    void notesSummaryViewDidSelectIcon(MNNotesSummaryView& view) override;
    void notesSummaryViewDidSelectSummary(MNNotesSummaryView& view) override;
    // The month-year panel's.
    void dateMonthYearPickerView(MNDateMonthYearPickerView& panel, long didSelectMonth, long year) override;

    // ---- The companion form (CompanionCalendar.cpp) ----
    static constexpr double kInfoAreaBottom = 440;
    // The line is centred for the area under a five-row month. Under six rows on a wide screen
    // the area is too short for that: the line then rises no higher than this, where only the
    // empty top of its frame lies over the grid's last line, never its text.
    static constexpr double kInfoLineHighest = -4;
    const std::shared_ptr<ui::View>& infoView() const { return infoView_; }
    const std::shared_ptr<ui::Label>& periodInfoLabel() const { return periodInfoLabel_; }
    const std::shared_ptr<ui::View>& fertileView() const { return fertileView_; }
    const std::shared_ptr<ui::Label>& fertileLabel() const { return fertileLabel_; }
    const std::shared_ptr<ui::ImageView>& flowerImageView() const { return flowerImageView_; }
    // The picture the flower shows ("calendaricon.png" or "page1_icon.png"); empty when none.
    const std::string& flowerImageName() const { return flowerImageName_; }
    const std::shared_ptr<ui::ActivityIndicator>& progressIndi() const { return progressIndi_; }
    // Pushes the settings screen of the contacts sync.
    void loadCompanionSettings();
    // The line under the grid about today: the period day, the days to the next period or
    // late, and the fertile or ovulation day. The date is not read: the line is about today.
    void updatePeriodInfoForDate(foundation::Date date);
    // The days to the due date of the newest pregnancy event, or late.
    void updateMainPageDisplayWithPregnancyData();
    // Pulls the sharing user's data from the contacts entry.
    void sync();
    // The pull's endings, on the main loop.
    void syncManagerDidPull(GContactsSyncManager& manager, const nlohmann::json& pull) override;
    void syncManagerDidFailToPull(GContactsSyncManager& manager, const foundation::Error& error) override;

private:
    void buildLegendStrip(double width);
    void buildNotesListHeader(double width);
    void buildDatePanel(double width);
    void updateGridIfLoaded();
    void loadCompanionBar();
    void buildInfoView(double width);
    void layoutInfoView();
    void updateCompanionLine();
    void placeInfoLabel();
    void endPull();

    std::string interfaceFile_;
    bool isCompanion_ = false;
    bool companionMode_ = false;
    bool hasSelectedFirstIconButton_ = false;
    std::shared_ptr<CalendarView> calendarView_;
    LegendsDictionary legendsDict_;
    foundation::Date activeDateSelected_;
    long selectedMonth_ = 1;
    long selectedYear_ = 2000;
    double viewBottomInset_ = 0;

    std::shared_ptr<ui::View> contentSubview_;
    std::shared_ptr<MNNotesSummaryView> notesSummaryView_;
    std::shared_ptr<NotesTableDataManager> notesMgr_;
    std::shared_ptr<ui::View> notesListView_;
    std::shared_ptr<ui::TableView> notesTableView_;
    std::shared_ptr<ui::SegmentedControl> calToggleSeg_;
    std::shared_ptr<ui::View> toolBar_;
    std::shared_ptr<ui::View> periodLegendView_, fertileLegendView_, ovulationLegendView_, intimateLegendView_;
    std::shared_ptr<ui::Label> periodDaysLabel_, fertileDaysLabel_, ovulationLabel_, intimateLabel_;
    std::shared_ptr<ui::View> fertileIconView_;
    std::shared_ptr<ui::View> dateView_;
    std::shared_ptr<ui::DatePicker> dateTodayPicker_;
    std::shared_ptr<ui::Label> changeDateLabel_;
    std::shared_ptr<ui::Button> cancelButton_, saveButton_;
    std::shared_ptr<ui::BarButtonItem> plusItem_;
    std::shared_ptr<ui::Label> headerLabel_;
    std::shared_ptr<ui::Button> prevButton_, nextButton_, headerButton_;
    std::shared_ptr<MNDateMonthYearPickerView> monthYearPanel_;
    std::shared_ptr<AboutViewController> about_;
    foundation::ObserverToken restoredObserver_, periodObserver_, noteObserver_, ovulationsObserver_, clockObserver_;

    std::shared_ptr<ui::View> infoView_;
    std::shared_ptr<ui::Label> periodInfoLabel_;
    std::shared_ptr<ui::View> fertileView_;
    std::shared_ptr<ui::Label> fertileLabel_;
    std::shared_ptr<ui::ImageView> flowerImageView_;
    std::string flowerImageName_;
    std::shared_ptr<ui::ActivityIndicator> progressIndi_;
    std::shared_ptr<ui::BarButtonItem> syncItem_;
    // A pull of this screen runs: the application's one-at-a-time flag is its to clear.
    bool pulling_ = false;
};
