/*
 * Shows one question as the section header and its answer in a single row that holds a text view.
 * setFaq has to run before the view loads, since viewDidLoad measures the answer once and both the
 * row and its text view are sized from that height. Tapped links are handed to MNDeepLink along
 * with the navigation controller.
 */
#include "shell/FaqAnswerViewController.h"

#include "model/UIFunctions.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "shell/MNDeepLink.h"

void FaqAnswerViewController::viewDidLoad() {
    auto table = tableView();
    table->setBackgroundView(nullptr);
    table->setBackgroundColor(ui::Color::rgb(239, 239, 244));
    table->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    table->setAlwaysBounceVertical(true);
    // The 20 taken off the width matches the 10-point margins of the text view in cellForRow, so
    // the text is measured at the width it is shown in. A measured height of 60 gives a row of 81
    // and a text view of 61.
    rowHeight_ = TextSizeForLabel(faq_.answer.value_or(std::string()), ui::Font::systemFont(17), 1000,
                                  table->bounds().width - 20)
                     .height +
                 21;
}

void FaqAnswerViewController::viewWillLayoutSubviews() {
    const ui::EdgeInsets inset{topLayoutGuideLength(), 0, bottomLayoutGuideLength(), 0};
    auto table = tableView();
    const ui::EdgeInsets now = table->contentInset();
    if (now.top != inset.top || now.bottom != inset.bottom) table->setContentInset(inset);
}

std::optional<std::string> FaqAnswerViewController::titleForHeader(ui::TableView&, int) {
    return faq_.question.value_or(std::string());
}

std::shared_ptr<ui::TableViewCell> FaqAnswerViewController::cellForRow(ui::TableView& table, ui::IndexPath) {
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "FAQAnswerCellID");
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    const double width = table.bounds().width;
    auto text = std::make_shared<ui::TextView>(ui::Rect{10, 10, width - 20, rowHeight_ - 20});
    text->setFont(ui::Font::systemFont(17));
    text->setDetectsLinks(true);
    text->setEditable(false);
    text->setScrollEnabled(false);
    text->setTextContainerInset({0, 0, 0, 0});
    text->setBackgroundColor(ui::Color::whiteColor());
    text->setText(faq_.answer.value_or(std::string()));
    text->setDelegate(this);
    cell->contentView().addSubview(text);
    return cell;
}

bool FaqAnswerViewController::shouldInteractWithURL(ui::TextView&, const std::string& url) {
    MNDeepLink::openURLByPushing(url, navigationController(), url);
    return false;
}
