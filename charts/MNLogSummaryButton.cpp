/*
 * Shows the average cycle length above a short list of the newest records, with rows for adding a
 * period and opening the full log. update refreshes both parts from the stored periods and works
 * out the height they need. Taps go to the delegate, which does the actual navigation. Row
 * building and row selection both go through kForRow, so that a row's text and its action agree in
 * companion mode as well.
 */
#include "charts/MNLogSummaryButton.h"

#include <algorithm>

#include "charts/PeriodLogTexts.h"
#include "model/MNApplicationConfiguration.h"
#include "model/UIFunctions.h"
#include "platform/foundation/Strings.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "views/DisplayTexts.h"

using foundation::Localized;

namespace {

constexpr int kRightLabelTag = 1;
constexpr int kLeftLabelTag = 2;
constexpr int kArrowTag = 3;
constexpr std::int64_t kShownRecords = 3;
// The left texts start a little inside the list, which clips: a "J" draws its hook left of
// where its text begins.
constexpr double kLeftInk = 2;

bool companionMode() { return MNApplicationConfiguration::isCompanionMode(); }

} // namespace

MNLogSummaryButton::MNLogSummaryButton(const ui::Rect& frame) : MNRoundedCornerButton(frame) { setup(); }

// Label and table must both exist before update, which measures one to place the other.
void MNLogSummaryButton::setup() {
    const double width = frame().width;
    textLabel_ = std::make_shared<ui::Label>(ui::Rect{14, 20, width - 28, 20});
    textLabel_->setNumberOfLines(10);
    textLabel_->setAdjustsFontSizeToFitWidth(false);
    addSubview(textLabel_);

    logTableView_ = std::make_shared<ui::TableView>(ui::Rect{45, textLabel_->frame().maxY() + 15, width - 90, 180},
                                                    ui::TableViewStyle::Grouped);
    logTableView_->setRowHeight(kRowHeight);
    logTableView_->setScrollEnabled(false);
    // It moves only with the summary around it: lying under the bar while the summary is
    // scrolled must not push its rows down out of the block.
    logTableView_->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    logTableView_->setBackgroundColor(ui::Color::whiteColor());
    logTableView_->setBackgroundView(nullptr);
    logTableView_->setSectionHeaderHeight(0);
    logTableView_->setDataSource(this);
    logTableView_->setDelegate(this);
    addSubview(logTableView_);
    update();
}

// The order matters: the label's fitted height places the table, and the table's lower edge gives
// the preferred height.
void MNLogSummaryButton::update() {
    updateAverageCycleDaysUI();
    updateTableUI();
    preferredHeight_ = logTableView_->frame().maxY() + 24;
}

void MNLogSummaryButton::updateAverageCycleDaysUI() {
    const int n = Period::averageCycleLength();
    gfx::TextAttributes big;
    big.font = ui::Font::systemFont(33);
    gfx::TextAttributes small;
    small.font = ui::Font::systemFont(15);
    gfx::AttributedString text(LocalizedFormat(n == 1 ? "%d Day" : "%d Days", {std::int64_t{n}}), big);
    text.append(FormatText(" %@", {Localized("in your average cycle")}), small);
    textLabel_->setAttributedText(text);
    // The full width is restored before fitting, because the previous sizeToFit may have left a
    // narrower frame.
    textLabel_->setFrame({14, 20, frame().width - 28, 20});
    textLabel_->sizeToFit();
}

void MNLogSummaryButton::updateTableUI() {
    // Only the events shown: the block is filled on every appearance of the charts.
    tableData_ = Period::newestPeriodStartAndPregnancyEndDates(static_cast<std::size_t>(kShownRecords));
    dataLength_ = std::min<std::int64_t>(static_cast<std::int64_t>(tableData_.size()), kShownRecords);
    // Narrow screens get smaller side margins: a 320-point frame leaves the table 260 points,
    // where margins of 45 would leave 230.
    const double margin = ApplicationFrameSize().width <= 320 ? 30 : 45;
    logTableView_->setFrame({margin, textLabel_->frame().maxY() + 15, frame().width - 2 * margin,
                             static_cast<double>(dataLength_) * kRowHeight + 64});
    logTableView_->reloadData();
}

// Maps a row to a logical position: 0 is adding a period, 1 to dataLength_ are records, and
// dataLength_ + 1 is the full log. Companion mode has no add row, so its row 0 is already position
// 1.
std::int64_t MNLogSummaryButton::kForRow(int row) const { return companionMode() ? row + 1 : row; }

int MNLogSummaryButton::numberOfRows(ui::TableView&, int) {
    // With three records this gives five rows, or four in companion mode.
    return static_cast<int>(dataLength_) + (companionMode() ? 1 : 2);
}

std::shared_ptr<ui::TableViewCell> MNLogSummaryButton::cellForRow(ui::TableView& table, ui::IndexPath ip) {
    auto cell = table.dequeueReusableCell("LABEL_CTRL");
    const double width = table.frame().width;
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "LABEL_CTRL");
        cell->setSeparatorInset({0, 0, 0, 0});
        auto left = std::make_shared<ui::Label>(ui::Rect{kLeftInk, 0, 90, kRowHeight});
        left->setTag(kLeftLabelTag);
        left->setTextAlignment(ui::TextAlignment::Left);
        auto right = std::make_shared<ui::Label>(ui::Rect{95, 0, width - 110, kRowHeight});
        right->setTag(kRightLabelTag);
        right->setFont(ui::Font::systemFont(13));
        right->setTextAlignment(ui::TextAlignment::Right);
        for (auto& label : {left, right}) {
            label->setAdjustsFontSizeToFitWidth(true);
            label->setBackgroundColor(ui::Color::clear());
            cell->contentView().addSubview(label);
        }
        auto arrow = std::make_shared<ui::ImageView>(gfx::Image::named("disclosure_arrow"));
        arrow->setContentMode(ui::ContentMode::AspectFit);
        arrow->setFrame({width - 16, 0, 16, kRowHeight});
        arrow->setTag(kArrowTag);
        cell->contentView().addSubview(arrow);
    }
    auto left = std::dynamic_pointer_cast<ui::Label>(cell->contentView().viewWithTag(kLeftLabelTag));
    auto right = std::dynamic_pointer_cast<ui::Label>(cell->contentView().viewWithTag(kRightLabelTag));
    const std::int64_t k = kForRow(ip.row);
    const std::int64_t count = static_cast<std::int64_t>(tableData_.size());
    // A reused cell may come from one of the fixed rows, which widen the left label and may change
    // its font, so both are reset before the row is filled.
    left->setFrame({kLeftInk, 0, 90, kRowHeight});
    left->setFont(ui::Font::boldSystemFont(13));
    if (k == 0 || k == dataLength_ + 1) {
        left->setText(Localized(k == 0 ? "Add a Period" : "View Full Period Log"));
        if (k != 0) left->setFont(ui::Font::systemFont(13));
        left->setFrame({kLeftInk, 0, width - 15 - kLeftInk, kRowHeight});
        right->setText("");
        return cell;
    }
    // Counts from the end of the list, so position 1 shows the last element: three records give
    // indices 2, 1, 0. The right text gets the whole list and the index, not just one record.
    const std::size_t index = static_cast<std::size_t>(count - k);
    left->setText(PeriodLogLeftText(tableData_[index]));
    right->setText(PeriodLogRightText(tableData_, index, Period::averageCycleLength()));
    return cell;
}

void MNLogSummaryButton::didSelectRow(ui::TableView& table, ui::IndexPath ip) {
    const std::int64_t k = kForRow(ip.row);
    // The delegate may be absent; the row is then still deselected below, so it does not stay
    // highlighted.
    MNLogSummaryButtonDelegate* d = delegate_.get();
    if (d) {
        if (k == 0) d->logSummaryButtonDidSelectAddPeriod(*this);
        else if (k == dataLength_ + 1) d->logSummaryButtonDidSelectViewFullPeriodLog(*this);
        else if (k <= static_cast<std::int64_t>(tableData_.size()))
            d->logSummaryButtonDidSelectPeriod(*this, tableData_[static_cast<std::size_t>(static_cast<std::int64_t>(tableData_.size()) - k)]);
    }
    table.deselectRow(ip, true);
}
