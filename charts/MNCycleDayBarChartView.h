#pragma once
// The home screen's cycle-day strip: a band of cycle-day numbers over the period, the fertile
// window and the rest of the cycle, and a glowing marker with today's cycle day. Everything is
// derived from the four inputs at each draw.

#include <cstdint>
#include <string>
#include <vector>

#include "model/Period.h"
#include "platform/ui/View.h"

class MNCycleDayBarChartView : public ui::View {
public:
    explicit MNCycleDayBarChartView(const ui::Rect& frame = {});

    // Inputs; setting them does not redraw.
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

    gfx::Font cdLabelFont() const { return gfx::Font::boldSystemFont(12); }
    // Today's number in its marker: bold 13, smaller for a number that would reach the circle.
    gfx::Font currentCDFont() const;
    static ui::Color periodRegionColor() { return ui::Color::rgb(255, 71, 119); }
    static ui::Color ovulationRegionColor() { return ui::Color::rgb(76, 127, 21); }
    static ui::Color normalRegionColor() { return ui::Color::rgb(95, 56, 23); }

    // The geometry of the current inputs and bounds.
    struct Geometry {
        int bars = 1;        // labelled positions
        int step = 1;        // cycle days between two positions
        ui::Rect barRect;    // the band
        double actualBarWidth = 0;
        double positionWidth = 0; // the band's width shared by the positions
    };
    Geometry recomputeRects() const;
    // The left edge of a cycle day in the band.
    double xForCycleDay(const Geometry& g, std::int64_t day) const;
    // The numbers shown, left to right, with their left edges (none from 48 days on, none under or
    // against today's marker).
    std::vector<std::pair<double, std::string>> cdLabels(const Geometry& g) const;
    // The filled regions: {period, fertile}; empty rectangles when absent.
    std::pair<ui::Rect, ui::Rect> regionRects(const Geometry& g) const;
    // The marker's circle (empty when today has no cycle day) and its colour.
    ui::Rect currentCDRect(const Geometry& g) const;
    ui::Color currentCDColor() const;

    void draw(ui::DrawingContext& ctx, const ui::Rect& rect) override;

private:
    double numberWidth(std::int64_t number, double within) const;

    std::int32_t averageCycleLength_ = 0;
    std::int32_t periodDays_ = 0;
    std::int32_t currentCD_ = 0;
    FertileRange fertileCDRange_{};
    int redrawCount_ = 0;
};
