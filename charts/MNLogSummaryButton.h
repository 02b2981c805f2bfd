#pragma once
// The period-log block of the charts summary: the average cycle in large type and a small table
// with the three newest period events between an "Add a Period" and a "View Full Period Log"
// row. It reports the chosen row to its delegate; its owner reads `preferredHeight` after
// `update`.

#include <cstdint>
#include <memory>
#include <vector>

#include "model/Period.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "views/MNRoundedCornerButton.h"

class MNLogSummaryButton;

// Every message is optional.
class MNLogSummaryButtonDelegate : public virtual ui::Object {
public:
    virtual void logSummaryButtonDidSelectAddPeriod(MNLogSummaryButton&) {}
    virtual void logSummaryButtonDidSelectPeriod(MNLogSummaryButton&, const Period&) {}
    virtual void logSummaryButtonDidSelectViewFullPeriodLog(MNLogSummaryButton&) {}
};

class MNLogSummaryButton : public MNRoundedCornerButton, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    static constexpr double kRowHeight = 32;

    explicit MNLogSummaryButton(const ui::Rect& frame = {});

    ui::Label& textLabel() { return *textLabel_; }
    ui::TableView& logTableView() { return *logTableView_; }
    const std::vector<Period>& tableData() const { return tableData_; }
    std::int64_t dataLength() const { return dataLength_; }
    double preferredHeight() const { return preferredHeight_; }
    MNLogSummaryButtonDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(ui::Weak<MNLogSummaryButtonDelegate> delegate) { delegate_ = delegate; }

    void update();
    void updateAverageCycleDaysUI();
    void updateTableUI();

    int numberOfRows(ui::TableView&, int) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override { return kRowHeight; }
    std::optional<double> heightForHeader(ui::TableView&, int) override { return 0.01; }
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;

private:
    void setup();
    // k of a row: 0 the add row, dataLength + 1 the full-log row, else a record.
    std::int64_t kForRow(int row) const;

    std::shared_ptr<ui::Label> textLabel_;
    std::shared_ptr<ui::TableView> logTableView_;
    std::vector<Period> tableData_;
    std::int64_t dataLength_ = 0;
    double preferredHeight_ = 0;
    ui::Weak<MNLogSummaryButtonDelegate> delegate_;
};
