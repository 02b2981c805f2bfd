/*
 * Shows a fixed list of support entries and carries out the one that is tapped. Row constants tie
 * the parts together: the same value picks the title in titleForRow and the action in
 * didSelectRow, so a new row needs both, and RowCount has to cover it. An action pushes a screen,
 * opens an address or presents a mail, after logging its event. Addresses and the blog's title
 * come from the service configuration.
 */
#include "shell/SupportViewController.h"

#include "online/MNServiceConfiguration.h"
#include "platform/analytics/Analytics.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/View.h"
#include "views/AboutViewController.h"
#include "shell/FaqViewController.h"
#include "views/QVBlogViewController.h"
#include "shell/SupportMail.h"

using foundation::Localized;

namespace {

// Sends the same event name to both analytics clients, so that their records stay comparable.
void logToBoth(const char* event) {
    analytics::AnalyticsClient::first().logEvent(event);
    analytics::AnalyticsClient::second().logEvent(event);
}

} // namespace

std::string SupportViewController::titleForRow(int row) {
    switch (row) {
    case SupportRow: return Localized("Support");
    case ReviewRow: return Localized("Write A Review");
    case TellAFriendRow: return Localized("Tell A Friend");
    // The configured title itself serves as the lookup key for translation, unlike the fixed keys
    // of the other rows.
    case BlogRow: return Localized(MNServiceConfiguration::installedOrProduction()->blogTitle());
    case AboutRow: return Localized("About");
    default: return {};
    }
}

void SupportViewController::loadView() {
    // Just a starting size: the flexible mask lets the table follow when the root view is resized.
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 375, 647});
    root->setBackgroundColor(ui::Color::groupTableBackground());
    supportTableView_ = std::make_shared<ui::TableView>(root->bounds(), ui::TableViewStyle::Grouped);
    supportTableView_->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    supportTableView_->setDataSource(this);
    supportTableView_->setDelegate(this);
    root->addSubview(supportTableView_);
    setView(root);
}

void SupportViewController::viewDidLoad() {
    setTitle(Localized("Support"));
    supportTableView_->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    supportTableView_->setAlwaysBounceVertical(true);
}

void SupportViewController::viewWillLayoutSubviews() {
    // The inset is not adjusted by itself: the rows start below the bars.
    const ui::EdgeInsets inset{topLayoutGuideLength(), 0, bottomLayoutGuideLength(), 0};
    const ui::EdgeInsets now = supportTableView_->contentInset();
    // Written only when a bar height has changed, so repeated layout passes leave the list alone.
    // Left and right are not compared because this controller sets them to 0.
    if (now.top != inset.top || now.bottom != inset.bottom) supportTableView_->setContentInset(inset);
}

int SupportViewController::numberOfRows(ui::TableView&, int) { return RowCount; }

std::shared_ptr<ui::TableViewCell> SupportViewController::cellForRow(ui::TableView& table, ui::IndexPath ip) {
    auto cell = table.dequeueReusableCell("SupportID");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "SupportID");
    cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Blue);
    // The label is set up on each call, for new and reused cells alike. A long translation may
    // shrink to half size, from 17 down to 8.5 points, before it is cut off.
    auto& label = *cell->textLabel();
    label.setFont(ui::Font::boldSystemFont(17));
    label.setAdjustsFontSizeToFitWidth(true);
    label.setMinimumScaleFactor(0.5);
    label.setText(titleForRow(ip.row));
    return cell;
}

void SupportViewController::push(const std::shared_ptr<ui::ViewController>& screen) {
    // Outside a navigation controller the screen is dropped and nothing happens.
    if (auto nav = navigationController()) nav->pushViewController(screen, true);
}

// Known rows log first and act second. The breaks leave only the switch, so the deselection at the
// end also runs for an unknown row and no highlight remains.
void SupportViewController::didSelectRow(ui::TableView& table, ui::IndexPath ip) {
    switch (ip.row) {
    case SupportRow:
        logToBoth("view_settings_email_support");
        // Despite the event's name this row opens the FaqViewController and not a mail composer.
        push(std::make_shared<FaqViewController>(ui::TableViewStyle::Grouped, true));
        break;
    case ReviewRow:
        logToBoth("view_settings_writereview");
        // Hands the address to the system instead of pushing a screen, so the list stays where it
        // is.
        ui::Application::shared().openURL(MNServiceConfiguration::installedOrProduction()->reviewURL());
        break;
    case TellAFriendRow:
        logToBoth("view_settings_tellfriend");
        SupportMail::presentTellAFriendMail(this);
        break;
    case BlogRow: {
        logToBoth("view_settings_blog");
        auto blog = std::make_shared<QVBlogViewController>("QVBlogViewController");
        // Address and title are set before the push, so they are in place by the time the screen
        // appears.
        blog->setURLString(MNServiceConfiguration::installedOrProduction()->webSite());
        blog->setTitle(Localized("Blog"));
        push(blog);
        break;
    }
    case AboutRow:
        logToBoth("view_settings_about");
        push(std::make_shared<AboutViewController>("AboutViewController"));
        break;
    default: break;
    }
    table.deselectRow(ip, true);
}
