#pragma once
// A checklist of the visible symptoms from which at most five are chosen for a chart; the
// chosen primary keys stay in the order they were chosen, for whoever opened it.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "model/Symptom.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

class SymptomsSelectorViewController : public ui::ViewController,
                                       public ui::TableViewDataSource,
                                       public ui::TableViewDelegate {
public:
    static constexpr std::size_t kMaximumSelected = 5;

    SymptomsSelectorViewController() = default;

    const std::vector<Symptom>& symptomsList() const { return symptomsList_; }
    // The opener may preselect before the view loads and reads the choice afterwards.
    const std::vector<std::int64_t>& symptomsSelected() const { return symptomsSelected_; }
    void setSymptomsSelected(std::vector<std::int64_t> keys) { symptomsSelected_ = std::move(keys); }

    bool isSymptomsSelected(std::int64_t pk) const;
    std::optional<Symptom> getSymptomByPrimaryKey(std::int32_t pk) const;

    ui::TableView* tableView() const { return tableView_.get(); }
    ui::Label* messageLabel() const { return messageLabel_.get(); }
    ui::View* contentSubview() const { return contentSubview_.get(); }

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

    int numberOfSections(ui::TableView&) override { return 1; }
    int numberOfRows(ui::TableView&, int) override { return static_cast<int>(symptomsList_.size()); }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView& table, ui::IndexPath indexPath) override;

private:
    std::vector<Symptom> symptomsList_;
    std::vector<std::int64_t> symptomsSelected_;
    std::shared_ptr<ui::View> contentSubview_;
    std::shared_ptr<ui::Label> messageLabel_;
    std::shared_ptr<ui::TableView> tableView_;
};
