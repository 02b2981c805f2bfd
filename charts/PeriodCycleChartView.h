#pragma once
// The cycle-length (or period-length) bars over every recorded start, oldest on the left, on a
// banded grid with a date strip at the bottom. As wide as its bars; a scroll view shows part.

#include <memory>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace foundation {
class DateFormatter;
}

class PeriodCycleChartView : public ui::View {
public:
    struct Item {
        foundation::Date date;
        int value = 0;
    };
    enum DataType { CycleLengths = 0, PeriodLengths = 1 };

    // Set up at once unless `setUpNow` is false: a view set up before it is placed in its scroll
    // view takes all of itself for shown and makes every label.
    explicit PeriodCycleChartView(const ui::Rect& frame = {}, int dataType = CycleLengths, bool setUpNow = true);

    const std::vector<Item>& data() const { return data_; }
    int dataType() const { return dataType_; }
    void setDataType(int type) { dataType_ = type; }
    float maximumValue() const { return maximumValue_; }
    float minimumValue() const { return minimumValue_; }
    float yDivisions() const { return yDivisions_; }
    float ySubdivisions() const { return ySubdivisions_; }
    float yOffset() const { return yOffset_; }
    float xOffset() const { return xOffset_; }
    float barWidth() const { return barWidth_; }
    ui::Rect dateLabelsRect() const { return dateLabelsRect_; }
    // The value labels made so far (those of the columns shown), oldest column first.
    std::vector<std::shared_ptr<ui::Label>> valueLabels() const;

    // Builds the items from the store, resizes the view and makes the labels of the columns shown.
    void setup();
    // Makes the labels of the columns that `visible` (own coordinates) touches and drops the
    // others, so that a chart of decades makes and lays out a screenful of texts; the scroll
    // view's owner calls it on every scroll.
    void showLabelsWithin(const ui::Rect& visible);
    // The bar of item i within the plot rectangle.
    ui::Rect barRect(std::size_t i, const ui::Rect& plot) const;

    void draw(ui::DrawingContext& ctx, const ui::Rect& rect) override;
    void addDateLabelsInRect(const ui::Rect& rect);
    void drawGridlines(ui::DrawingContext& ctx, const ui::Rect& rect, const ui::Rect& visible);
    void drawBarsInRect(ui::DrawingContext& ctx, const ui::Rect& rect, const ui::Rect& visible);
    void drawAxisInRect(ui::DrawingContext& ctx, const ui::Rect& rect);

    static ui::Color barColor() { return ui::Color::rgb(31, 255, 10); }

private:
    void makeLabels(std::size_t column, const foundation::DateFormatter& shortDate);
    // The part of the view its superview shows (the whole view without one).
    ui::Rect visibleRect() const;

    std::vector<Item> data_;
    int dataType_ = CycleLengths;
    float maximumValue_ = 0;
    float minimumValue_ = 0;
    float yDivisions_ = 6;
    float ySubdivisions_ = 0;
    float yOffset_ = 25;
    float xOffset_ = 0;
    float barWidth_ = 80;
    ui::Rect dateLabelsRect_;
    ui::Rect plotRect_;
    // One slot a column; empty while the column is not shown.
    std::vector<std::shared_ptr<ui::Label>> valueLabels_;
    std::vector<std::shared_ptr<ui::Label>> dateLabels_;
};

// Draws a two-stop linear gradient over `frame`: direction 0 top to bottom, 1 left to right.
void drawGradient(ui::DrawingContext& ctx, const ui::Rect& frame, const ui::Color& begin, const ui::Color& end,
                  int direction);

// A bold, centred, shrink-to-fit label of up to two lines on a clear background, as the chart
// and its axis put them.
std::shared_ptr<ui::Label> PeriodCycleChartLabel(const ui::Rect& frame, const std::string& text, double size, const ui::Color& colour);
