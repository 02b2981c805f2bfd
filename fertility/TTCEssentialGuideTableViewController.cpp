/*
 * Lists the subjects of guides fetched from the TTC service and pushes a page with a guide's HTML
 * when its row is tapped. viewDidLoad starts the request, and the table has no rows until the
 * success callback replaces guidesArray_ and reloads. Row numbers are used directly as indexes
 * into that array by the cell, height and selection methods. Leaving the navigation stack gives up
 * the request, while being covered by an article page does not.
 */
#include "fertility/TTCEssentialGuideTableViewController.h"

#include <algorithm>

#include "fertility/MNTtcService.h"
#include "model/UIFunctions.h"
#include "online/MNNetworkFailureAlert.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "views/QVBlogViewController.h"

using foundation::Localized;

void TTCEssentialGuideTableViewController::viewDidLoad() {
    setTitle(Localized("Essential Guide"));
    auto table = tableView();
    table->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    table->setAlwaysBounceVertical(true);
    fetchGuides();
}

void TTCEssentialGuideTableViewController::viewWillLayoutSubviews() {
    // The inset is not adjusted by itself: the rows start below the bars.
    const ui::EdgeInsets inset{topLayoutGuideLength(), 0, bottomLayoutGuideLength(), 0};
    auto table = tableView();
    const ui::EdgeInsets now = table->contentInset();
    // Written only when top or bottom differs, so a layout pass with unchanged bars leaves the
    // table alone.
    if (now.top != inset.top || now.bottom != inset.bottom) table->setContentInset(inset);
}

void TTCEssentialGuideTableViewController::viewWillDisappear(bool animated) {
    ui::TableViewController::viewWillDisappear(animated);
    // Popped: nobody would see the articles or the alert.
    auto nav = navigationController();
    // This method also runs when an article page covers the list; the controller is then still in
    // the stack and keeps its request. Without a navigation controller it counts as gone.
    const bool inStack =
        nav && std::any_of(nav->viewControllers().begin(), nav->viewControllers().end(),
                           [this](const std::shared_ptr<ui::ViewController>& c) { return c.get() == this; });
    if (!inStack) setFetchTask(nullptr);
}

void TTCEssentialGuideTableViewController::fetchGuides() {
    // The answer can come after the screen is destroyed, so the callbacks hold a weak reference
    // and do nothing once it is empty.
    ui::Weak<TTCEssentialGuideTableViewController> weak(this);
    setFetchTask(MNTtcService::sharedService().getEssentialGuideOnCompletion(
        [weak](const std::vector<TTCGuide>& guides) {
            auto self = weak.get();
            if (!self) return;
            // The array and the reload belong together: the table must count the rows again before
            // it asks for cells from the new array.
            self->guidesArray_ = guides;
            self->tableView()->reloadData();
        },
        [weak](const foundation::Error&) {
            if (weak) ShowNetworkFailureAlert();
        }));
}

int TTCEssentialGuideTableViewController::numberOfRows(ui::TableView&, int) {
    return static_cast<int>(guidesArray_.size());
}

std::shared_ptr<ui::TableViewCell> TTCEssentialGuideTableViewController::cellForRow(ui::TableView& table,
                                                                                   ui::IndexPath ip) {
    auto cell = table.dequeueReusableCell("GuideCellID");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "GuideCellID");
    // Everything a row shows is set on reused cells as well as new ones, so nothing is left from
    // the row that had the cell before.
    cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
    auto& label = *cell->textLabel();
    label.setFont(ui::Font::systemFont(17));
    label.setNumberOfLines(100);
    label.setText(guidesArray_.at(static_cast<size_t>(ip.row)).subject);
    return cell;
}

std::optional<std::string> TTCEssentialGuideTableViewController::titleForHeader(ui::TableView&, int) {
    return Localized("This 7-part course will help you better understand your cycle and maximize your chances of "
                     "conception.");
}

// The font and the limit of 100 lines must match those in cellForRow, or long subjects are cut off
// or leave a gap. The text is measured 50 narrower than the view and gets 25 of extra height, so a
// text 42 high makes a row of 67.
std::optional<double> TTCEssentialGuideTableViewController::heightForRow(ui::TableView&, ui::IndexPath ip) {
    const std::string& subject = guidesArray_.at(static_cast<size_t>(ip.row)).subject;
    return TextSizeForLabel(subject, ui::Font::systemFont(17), 100, view()->bounds().width - 50).height + 25;
}

void TTCEssentialGuideTableViewController::didSelectRow(ui::TableView& table, ui::IndexPath ip) {
    // This refers into guidesArray_ and is valid only until the array is replaced, so it is used
    // up within this call.
    const TTCGuide& guide = guidesArray_.at(static_cast<size_t>(ip.row));
    if (auto nav = navigationController()) {
        auto page = std::make_shared<QVBlogViewController>("QVBlogViewController");
        page->setHtmlContentString(guide.body);
        page->setTitle(guide.subject);
        nav->pushViewController(page, true);
    }
    // Done with or without a navigation controller, so the row does not stay highlighted.
    table.deselectRow(ip, true);
}
