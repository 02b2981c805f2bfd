/*
 * Fetches the questions when the view loads and lists them one per row; a tap pushes a
 * FaqAnswerViewController for that entry. The rows come from faqArray_, which is empty until the
 * first reply and is replaced whole by a successful one. withSupport_ picks the title and footer
 * during loading, so it has to be set before then. The pending request sits in the task holder and
 * is let go once the screen has left the navigation stack.
 */
#include "shell/FaqViewController.h"

#include <algorithm>

#include "community/MNSocialService.h"
#include "model/Environment.h"
#include "model/UIFunctions.h"
#include "online/MNNetworkFailureAlert.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "shell/FaqAnswerViewController.h"
#include "shell/SupportMail.h"

using foundation::Localized;

void FaqViewController::viewDidLoad() {
    setTitle(Localized(withSupport_ ? "Support" : "FAQ"));
    auto table = tableView();
    table->setBackgroundView(nullptr);
    table->setBackgroundColor(ui::Color::rgb(239, 239, 244));
    table->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    table->setAlwaysBounceVertical(true);
    fetchFAQs();
    if (withSupport_) addSupportFooter();
}

void FaqViewController::viewWillLayoutSubviews() {
    // The inset is not adjusted by itself: the rows start below the bars.
    const ui::EdgeInsets inset{topLayoutGuideLength(), 0, bottomLayoutGuideLength(), 0};
    auto table = tableView();
    const ui::EdgeInsets now = table->contentInset();
    if (now.top != inset.top || now.bottom != inset.bottom) table->setContentInset(inset);
}

void FaqViewController::viewWillDisappear(bool animated) {
    ui::TableViewController::viewWillDisappear(animated);
    // Popped: the answer would reach a screen nobody sees.
    auto nav = navigationController();
    // Opening an answer also makes this screen disappear, but it is still in the stack then and
    // keeps its request. Without a navigation controller it counts as gone.
    const bool inStack =
        nav && std::any_of(nav->viewControllers().begin(), nav->viewControllers().end(),
                           [this](const std::shared_ptr<ui::ViewController>& c) { return c.get() == this; });
    if (!inStack) setFetchFAQTask(nullptr);
}

void FaqViewController::fetchFAQs() {
    // The request can outlast the screen, so both callbacks hold it weakly and do nothing once it
    // is gone. A failure leaves the rows as they were and only shows the alert.
    ui::Weak<FaqViewController> weak(this);
    setFetchFAQTask(MNSocialService::sharedService().getFAQsForLanguage(
        PreferredLanguage(),
        [weak](const std::vector<MNFaq>& faqs) {
            auto self = weak.get();
            if (!self) return;
            self->faqArray_ = faqs;
            self->tableView()->reloadData();
        },
        [weak](const foundation::Error&) {
            if (!weak) return;
            ShowNetworkFailureAlert();
        }));
}

void FaqViewController::addSupportFooter() {
    const double width = view()->bounds().width;
    const std::string text = Localized("Didn\u2019t find your question? Contact support");
    const ui::Font font = ui::Font::systemFont(13);
    // Measured with the font, width and limit of 10 that the label below is given. A text 32 high
    // gives a label of 37 inside a footer of 52.
    const double h = TextSizeForLinkLabel(text, font, 10, width - 30).height;
    auto label = std::make_shared<ui::LinkLabel>(ui::Rect{15, 0, width - 30, h + 5});
    label->setFont(font);
    label->setNumberOfLines(10);
    label->setAdjustsFontSizeToFitWidth(false);
    label->setDetectsLinks(true);
    label->setDelegate(this);
    label->setText(text);
    AttachLinksToLabel(*label, {{"support://", Localized("Contact support")}});
    auto footer = std::make_shared<ui::View>(ui::Rect{0, 0, width, h + 20});
    footer->addSubview(label);
    tableView()->setTableFooterView(footer);
}

// The URL is not looked at: whichever footer link is tapped leads to the feedback mail.
void FaqViewController::didSelectLinkWithURL(ui::LinkLabel&, const std::string&) {
    SupportMail::presentFeedbackMail(this);
}

int FaqViewController::numberOfRows(ui::TableView&, int) { return static_cast<int>(faqArray_.size()); }

std::shared_ptr<ui::TableViewCell> FaqViewController::cellForRow(ui::TableView& table, ui::IndexPath ip) {
    auto cell = table.dequeueReusableCell("FAQCellID");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "FAQCellID");
    cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
    auto& label = *cell->textLabel();
    label.setNumberOfLines(100);
    label.setFont(ui::Font::systemFont(17));
    const auto& question = faqArray_.at(static_cast<size_t>(ip.row)).question;
    label.setText(question.value_or(std::string()));
    return cell;
}

std::optional<std::string> FaqViewController::titleForHeader(ui::TableView&, int) {
    if (!withSupport_) return std::nullopt;
    return Localized("Frequently Asked Questions");
}

std::optional<double> FaqViewController::heightForRow(ui::TableView&, ui::IndexPath ip) {
    // The height rests on a fixed text width of 273, not on the table's width, and on the font and
    // limit of 100 used in cellForRow. A question 20 high gives a row of 42; a missing question is
    // measured as empty text.
    const auto& question = faqArray_.at(static_cast<size_t>(ip.row)).question;
    return TextSizeForLabel(question.value_or(std::string()), ui::Font::systemFont(17), 100, 273).height + 22;
}

void FaqViewController::didSelectRow(ui::TableView& table, ui::IndexPath ip) {
    if (auto nav = navigationController()) {
        auto answer = std::make_shared<FaqAnswerViewController>(ui::TableViewStyle::Grouped);
        // Set before the push, because the answer screen measures its text when its view loads.
        answer->setFaq(faqArray_.at(static_cast<size_t>(ip.row)));
        nav->pushViewController(answer, true);
    }
    table.deselectRow(ip, true);
}
