#pragma once
#include <memory>
#include <string>

#include "platform/ui/TableViewController.h"
#include "platform/ui/TextView.h"
#include "community/MNFaq.h"

// One question (as the header) and its answer, whose web links open in the in-app browser.
class FaqAnswerViewController : public ui::TableViewController, public ui::TextViewDelegate {
public:
    explicit FaqAnswerViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped)
        : ui::TableViewController(style) {}

    const MNFaq& faq() const { return faq_; }
    void setFaq(MNFaq faq) { faq_ = std::move(faq); }

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

    int numberOfRows(ui::TableView&, int section) override { return 1; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    std::optional<std::string> titleForHeader(ui::TableView&, int section) override;
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override { return rowHeight_; }

    // The answer comes from the server: its links go through the same rule as every link
    // the application opens, and the text view never opens one itself.
    bool shouldInteractWithURL(ui::TextView&, const std::string& url) override;

    double answerRowHeight() const { return rowHeight_; }

private:
    MNFaq faq_;
    double rowHeight_ = 44;
};
