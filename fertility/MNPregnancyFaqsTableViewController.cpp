/*
 * Shows a fetched list of articles as a table of titles and opens a tapped one as an HTML page on
 * the navigation stack. Loading the view starts the request, and its reply fills faqArray_ and
 * reloads the table. The row callbacks read that array directly, which holds because numberOfRows
 * gives 0 rows until it is set. The request's callbacks hold the controller weakly, and both
 * closing the screen and destroying it empty the task holder.
 */
#include "fertility/MNPregnancyFaqsTableViewController.h"

#include "model/UIFunctions.h"
#include "online/MNNetworkFailureAlert.h"
#include "online/MNWebService.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "views/QVBlogViewController.h"

using foundation::Localized;

namespace {
constexpr const char* kCellID = "PregnancyFAQCellID";
}

void MNPregnancyFaqsTableViewController::viewDidLoad() {
    setTitle(Localized("Resource Center"));
    navigationItem().setLeftBarButtonItem(ui::BarButtonItem::make(Localized("Home"), ui::BarButtonItemStyle::Bordered,
                                                                  this, &MNPregnancyFaqsTableViewController::cancel));
    auto table = tableView();
    // With the automatic adjustment off, the insets come from viewWillLayoutSubviews.
    table->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    table->setAlwaysBounceVertical(true);
    fetchFAQs();
}

void MNPregnancyFaqsTableViewController::viewWillLayoutSubviews() {
    // The inset is not adjusted by itself: the rows start below the bars.
    const ui::EdgeInsets inset{topLayoutGuideLength(), 0, bottomLayoutGuideLength(), 0};
    auto table = tableView();
    const ui::EdgeInsets now = table->contentInset();
    // Written when top or bottom has changed, so that a repeated layout pass leaves the table
    // alone.
    if (now.top != inset.top || now.bottom != inset.bottom) table->setContentInset(inset);
}

void MNPregnancyFaqsTableViewController::fetchFAQs() {
    ui::Weak<MNPregnancyFaqsTableViewController> weak(this);
    setFetchTask(MNWebService::sharedService().get(
        "api/v2/pregnancy_faqs.json",
        [weak](const nlohmann::json& reply) {
            auto list = MNCMSArticle::listFromReply(reply);
            auto self = weak.get();
            if (!self) return;
            self->faqArray_ = std::move(list);
            self->tableView()->reloadData();
        },
        [weak](const foundation::Error&) {
            // A failure that arrives after the controller is gone raises no alert.
            if (weak) ShowNetworkFailureAlert();
        }));
}

void MNPregnancyFaqsTableViewController::cancel() {
    setFetchTask(nullptr);
    dismissViewController(true);
}

int MNPregnancyFaqsTableViewController::numberOfRows(ui::TableView&, int) {
    return faqArray_ ? static_cast<int>(faqArray_->size()) : 0;
}

std::shared_ptr<ui::TableViewCell> MNPregnancyFaqsTableViewController::cellForRow(ui::TableView& table,
                                                                                  ui::IndexPath ip) {
    auto cell = table.dequeueReusableCell(kCellID);
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kCellID);
    cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
    auto& label = *cell->textLabel();
    label.setFont(ui::Font::systemFont(17));
    label.setNumberOfLines(100);
    label.setText(faqArray_->at(static_cast<size_t>(ip.row)).title);
    return cell;
}

// The font, the limit of 100 lines and the title must match those in cellForRow, or long titles no
// longer fit their rows. A view 320 wide measures the text at 270, and a text height of 41 then
// gives a row of 66.
std::optional<double> MNPregnancyFaqsTableViewController::heightForRow(ui::TableView&, ui::IndexPath ip) {
    const std::string& title = faqArray_->at(static_cast<size_t>(ip.row)).title;
    const double width = view()->bounds().width - 50;
    return static_cast<double>(static_cast<float>(TextSizeForLabel(title, ui::Font::systemFont(17), 100, width).height)) + 25;
}

void MNPregnancyFaqsTableViewController::didSelectRow(ui::TableView& table, ui::IndexPath ip) {
    // The reference points into faqArray_, so the page and title are taken from it here, before a
    // later reply can replace the list.
    const MNCMSArticle& article = faqArray_->at(static_cast<size_t>(ip.row));
    if (auto nav = navigationController()) {
        auto page = std::make_shared<QVBlogViewController>("QVBlogViewController");
        page->setHtmlContentString(
            PregnancyFaqArticlePage(PregnancyTemplateResource("pregnancy_faq_article_template"), article));
        page->setTitle(article.title);
        nav->pushViewController(page, true);
    }
    // Runs without a navigation controller too, so the row does not stay highlighted.
    table.deselectRow(ip, true);
}
