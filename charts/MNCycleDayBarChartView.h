#pragma once
#include <cstdint>

#include "model/Period.h"
#include "platform/ui/View.h"

// The home screen's cycle-day strip. So far it keeps its four inputs and counts the redraws its
// owner asks for; the charts issue draws the bars.
class MNCycleDayBarChartView : public ui::View {
public:
    using View::View;

    std::int32_t averageCycleLength() const { return averageCycleLength_; }
    void setAverageCycleLength(std::int32_t days) { averageCycleLength_ = days; }
    std::int32_t periodDays() const { return periodDays_; }
    void setPeriodDays(std::int32_t days) { periodDays_ = days; }
    std::int32_t currentCD() const { return currentCD_; }
    void setCurrentCD(std::int32_t day) { currentCD_ = day; }
    const FertileRange& fertileCDRange() const { return fertileCDRange_; }
    void setFertileCDRange(const FertileRange& range) { fertileCDRange_ = range; }

    // The owner asks for a redraw after setting the inputs.
    void redraw() {
        ++redrawCount_;
        setNeedsDisplay();
    }
    int redrawCount() const { return redrawCount_; }

private:
    std::int32_t averageCycleLength_ = 0;
    std::int32_t periodDays_ = 0;
    std::int32_t currentCD_ = 0;
    FertileRange fertileCDRange_{};
    int redrawCount_ = 0;
};
