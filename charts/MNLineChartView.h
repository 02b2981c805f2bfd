#pragma once
// A chart of daily values over a run of consecutive days, one column per day: a line with dots
// per series, period and fertile bands, hearts on days with intimacy, a date and a cycle-day
// number under every column, and horizontal grid lines. The view reads no records: its owner
// fills the day dictionaries, keyed by `MNLineChartDateKey`, then prepares and redraws it.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/graphics/Path.h"
#include "platform/ui/View.h"

// "M/dd/yyyy" (5 March 2015 is "3/05/2015"): the key of every day dictionary of the chart.
std::string MNLineChartDateKey(int month, int day, int year);
std::string MNLineChartDateKey(foundation::Date date);

// A band starting inside the chart: how many days it lasts and how many of them lie before
// the day it is keyed by (a band that began before the chart is keyed by its first day).
struct MNLineChartBand {
    int days = 0;
    int outOfRangeDays = 0;
    bool operator==(const MNLineChartBand&) const = default;
};

// A text drawn in a rectangle.
struct MNLineChartCaption {
    ui::Rect rect;
    std::string text;
};

class MNLineChartView : public ui::View {
public:
    // Date key -> one entry per series, none where the series has no value that day.
    using DayValues = std::map<std::string, std::vector<std::optional<float>>>;
    using Bands = std::map<std::string, MNLineChartBand>;

    explicit MNLineChartView(const ui::Rect& frame = {});

    const std::optional<foundation::Date>& startDate() const { return startDate_; }
    void setStartDate(std::optional<foundation::Date> date) { startDate_ = date; }
    const DayValues& data() const { return data_; }
    void setData(DayValues data) { data_ = std::move(data); }
    const Bands& periodsData() const { return periodsData_; }
    void setPeriodsData(Bands bands) { periodsData_ = std::move(bands); }
    const Bands& fertileData() const { return fertileData_; }
    void setFertileData(Bands bands) { fertileData_ = std::move(bands); }
    const std::set<std::string>& intimateData() const { return intimateData_; }
    void setIntimateData(std::set<std::string> days) { intimateData_ = std::move(days); }
    const std::set<std::string>& pregnancyData() const { return pregnancyData_; }
    void setPregnancyData(std::set<std::string> days) { pregnancyData_ = std::move(days); }
    const std::vector<ui::Color>& lineColors() const { return lineColors_; }
    void setLineColors(std::vector<ui::Color> colors) { lineColors_ = std::move(colors); }
    float minValue() const { return minValue_; }
    void setMinValue(float value) { minValue_ = value; }
    float maxValue() const { return maxValue_; }
    void setMaxValue(float value) { maxValue_ = value; }
    float yWidth() const { return yWidth_; }
    void setYWidth(float width) { yWidth_ = width; }
    int yDivisions() const { return yDivisions_; }
    void setYDivisions(int divisions) { yDivisions_ = divisions; }
    int numOfLines() const { return numOfLines_; }
    void setNumOfLines(int lines) { numOfLines_ = lines; }
    bool plotMinimumForNilValue() const { return plotMinimumForNilValue_; }
    void setPlotMinimumForNilValue(bool on) { plotMinimumForNilValue_ = on; }
    // Days from the newest period start to column 0; -1 when none lies before the chart.
    int initialCD() const { return initialCD_; }
    void setInitialCD(int days) { initialCD_ = days; }
    const std::map<int, bool>& showLines() const { return showLines_; }
    const std::vector<gfx::Path>& paths() const { return paths_; }
    bool hasPreparedDrawing() const { return hasPreparedDrawing_; }

    // Whether series `index` is drawn; the caller asks for the redraw.
    void showLine(bool show, int index) { showLines_[index] = show; }
    bool isLineShown(int index) const;
    ui::Color lineColorForIndex(int index) const;
    static ui::Color defaultLineColor() { return ui::Color::rgb(0, 155, 221); }

    // Builds the series paths from `data`; without a start date the earlier paths stay.
    void prepareForDrawing();
    ui::Rect dataRect() const { return dataRect_; }

    // What the layers draw, in the view's coordinates.
    using Caption = MNLineChartCaption;
    std::vector<ui::Rect> periodBands() const;
    // Empty while the fertile bands are switched off.
    std::vector<ui::Rect> fertileBands() const;
    std::vector<Caption> dateLabels() const;
    std::vector<Caption> cycleDayLabels() const;
    std::vector<ui::Rect> heartRects() const;

    static ui::Color periodColor() { return ui::Color::rgb(234, 195, 205); }
    static ui::Color fertileColor() { return ui::Color::rgb(144, 177, 101); }
    static ui::Color gridColor() { return ui::Color::rgb(158, 158, 160); }
    static ui::Color cycleDayColor() { return ui::Color::rgb(109, 108, 107); }

    void layoutSubviews() override;
    void draw(ui::DrawingContext& ctx, const ui::Rect& rect) override;

private:
    // Calls `visit(i, key, month, day, year)` for every column from 0 while the previous
    // column's left edge lies before `limit` (so also the first one at or past it).
    template <class Visit>
    void forEachColumn(double limit, Visit&& visit) const;
    double columnX(int i) const { return dataRect_.x + static_cast<double>(yWidth_) * i; }
    std::vector<ui::Rect> bands(const Bands& bands) const;
    void setDataRect();
    void drawBands(ui::DrawingContext& ctx, const std::vector<ui::Rect>& rects, const ui::Color& colour,
                   const std::string& caption) const;
    void drawGrid(ui::DrawingContext& ctx) const;

    std::optional<foundation::Date> startDate_;
    DayValues data_;
    Bands periodsData_;
    Bands fertileData_;
    std::set<std::string> intimateData_;
    std::set<std::string> pregnancyData_;
    std::vector<ui::Color> lineColors_;
    float minValue_ = 0;
    float maxValue_ = 1;
    float yWidth_ = 35;
    int yDivisions_ = 5;
    int numOfLines_ = 1;
    bool plotMinimumForNilValue_ = false;
    int initialCD_ = -1;
    std::map<int, bool> showLines_;
    std::vector<gfx::Path> paths_;
    bool hasPreparedDrawing_ = false;
    ui::Rect dataRect_;
};

// The grid's height in a view of `height` points: 50 less, whole, a multiple of the divisions.
double MNLineChartDataHeight(double height, int divisions);
