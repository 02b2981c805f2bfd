#pragma once
#include <memory>
#include <string>

#include "calendar/CalendarDayMarkViews.h"
#include "calendar/CalendarView.h"
#include "calendar/MNDataHelper.h"
#include "platform/ui/ViewController.h"

// The month calendar: the month grid with a mark view in every day cell, under the navigation
// bar, with the "Home" button of the standard form that closes it. The companion form (the
// partner's read-only calendar of the older contacts-based sync) is the first screen of its
// mode. Like every top-level screen it becomes the current navigation controller when it
// appears.
class CalendarViewController : public ui::ViewController, public CalendarViewDataSource, public CalendarViewDelegate {
public:
    explicit CalendarViewController(std::string interfaceFile = "CalendarViewController");

    const std::string& interfaceFile() const { return interfaceFile_; }
    bool isCompanion() const { return isCompanion_; }
    void setIsCompanion(bool on) { isCompanion_ = on; }

    const std::shared_ptr<CalendarView>& calendarView() const { return calendarView_; }
    const LegendsDictionary& legendsDict() const { return legendsDict_; }
    foundation::Date activeDateSelected() const { return activeDateSelected_; }
    // The item whose icon shows on every day that holds it (chosen in the day summary).
    const CalendarMarkSelection& markSelection() const { return markSelection_; }
    void setMarkSelection(CalendarMarkSelection selection);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillLayoutSubviews() override;
    // "Home": closes the presented calendar.
    void done();
    // Pushes the legend screen.
    void loadLegends();

    // The grid's data source and delegate.
    CalendarLegendViews calendarViewLegendViewForMonth(CalendarView& view, int month, int year) override;
    void calendarViewDidUpdate(CalendarView& view) override;
    void calendarViewDidSelectForDate(CalendarView& view, foundation::Date date) override;

private:
    std::string interfaceFile_;
    bool isCompanion_ = false;
    std::shared_ptr<CalendarView> calendarView_;
    LegendsDictionary legendsDict_;
    foundation::Date activeDateSelected_;
    CalendarMarkSelection markSelection_;
};
