#pragma once
// Two bar charts one above the other: the length of every finished cycle and of every period,
// one bar per recorded start, oldest on the left, scrolled to the newest.

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "charts/MNBarChartView.h"
#include "model/DateFunctions.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

class MNCycleChartViewController : public ui::ViewController {
public:
    enum DataType { CycleLengths = 0, PeriodLengths = 1 };

    explicit MNCycleChartViewController(std::string interfaceFile = "MNCycleChartViewController");
    const std::string& interfaceFile() const { return interfaceFile_; }

    std::vector<MNBarItem> itemsForDataType(int type) const;
    // Fills and reloads both charts.
    void update();
    void companionRestoredData();

    ui::View* topContainerView() const { return topContainerView_.get(); }
    ui::View* bottomContainerView() const { return bottomContainerView_.get(); }
    ui::Label* cycleLengthLabel() const { return cycleLengthLabel_.get(); }
    ui::Label* periodLengthLabel() const { return periodLengthLabel_.get(); }
    MNBarChartView* cycleLengthBarChartView() const { return cycleLengthBarChartView_.get(); }
    MNBarChartView* periodLengthBarChartView() const { return periodLengthBarChartView_.get(); }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillLayoutSubviews() override;

private:
    // The short-style text of a day, kept per locale: every appearance rebuilds both charts
    // from the same days.
    const std::string& labelForDay(DayKey key, foundation::Date date) const;

    std::string interfaceFile_;
    mutable std::unordered_map<DayKey, std::string> labels_;
    mutable std::string labelsLocale_;
    std::shared_ptr<ui::View> topContainerView_;
    std::shared_ptr<ui::View> bottomContainerView_;
    std::shared_ptr<ui::Label> cycleLengthLabel_;
    std::shared_ptr<ui::Label> periodLengthLabel_;
    std::shared_ptr<MNBarChartView> cycleLengthBarChartView_;
    std::shared_ptr<MNBarChartView> periodLengthBarChartView_;
    foundation::ObserverToken restoredObserver_;
};
