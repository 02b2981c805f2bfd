/*
 * Shows the tracking methods with their on/off states, and a second screen with a switch and
 * description for one of them. The list hands the second screen a localized name and description
 * and the method's key, under which both screens look up the state in the user defaults. The
 * switch is written through DBInfo, and the list reloads each time it appears, so it reads the
 * states again on the way back. A method with an empty key shows as off and is not written.
 */
#include "fertility/TTCMethodsTableViewController.h"

#include "model/DBInfo.h"
#include "model/TTCMethods.h"
#include "model/UIFunctions.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "reminders/TTCNotificationsTableViewController.h"
#include "views/QVBlogViewController.h"
#include "views/SettingsTables.h"

using foundation::Localized;

namespace {

// Both screens use this identifier with different cell styles. That works because cells are taken
// from the table they belong to, and each screen has its own.
constexpr const char* kCellID = "TTCMethodID";

void setUpTable(ui::TableView& table) {
    table.setBackgroundView(nullptr);
    table.setBackgroundColor(ui::Color::groupTableBackground());
    // The automatic adjustment is off because both screens call KeepRowsBetweenBars on layout;
    // with both active the rows could be inset twice.
    table.setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    table.setAlwaysBounceVertical(true);
}

} // namespace

// ---- The list ---------------------------------------------------------------------------------

const TTCMethods& TTCMethodsTableViewController::methods() const {
    // The pointer is not owned: a registry passed to setMethods must outlive its use by this
    // screen. Null selects the shared one.
    return methods_ ? *methods_ : TTCMethods::defaultMethods();
}

void TTCMethodsTableViewController::viewDidLoad() {
    setTitle(Localized("TTC Method"));
    setUpTable(*tableView());
}

void TTCMethodsTableViewController::viewWillAppear(bool animated) {
    ui::TableViewController::viewWillAppear(animated);
    // viewDidLoad runs once, but the states may have changed on the pushed screen, so the rows are
    // filled again at each appearance.
    tableView()->reloadData();
}

void TTCMethodsTableViewController::viewWillLayoutSubviews() { KeepRowsBetweenBars(*this, *tableView()); }

int TTCMethodsTableViewController::numberOfRows(ui::TableView&, int) { return static_cast<int>(methods().all().size()); }

std::optional<std::string> TTCMethodsTableViewController::titleForHeader(ui::TableView&, int) {
    return Localized("Choose Your Preferred TTC Method");
}

std::shared_ptr<ui::TableViewCell> TTCMethodsTableViewController::cellForRow(ui::TableView& table, ui::IndexPath ip) {
    auto cell = table.dequeueReusableCell(kCellID);
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, kCellID);
    cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
    // The row is the index into the same list that numberOfRows counts.
    const TTCMethod& method = methods().all().at(static_cast<size_t>(ip.row));
    cell->textLabel()->setText(Localized(method.title));
    // An empty key skips the lookup and shows the method as off.
    ShowReminderState(*cell->detailTextLabel(),
                      !method.key.empty() && foundation::UserDefaults::standard().boolForKey(method.key));
    return cell;
}

void TTCMethodsTableViewController::didSelectRow(ui::TableView& table, ui::IndexPath ip) {
    const TTCMethod& method = methods().all().at(static_cast<size_t>(ip.row));
    // The title and description are translated here because the next screen shows them as given.
    // The key goes over unchanged since it names the stored setting.
    loadTTCMethodSettingVCWithMethodName(Localized(method.title), Localized(method.description), method.key);
    table.deselectRow(ip, true);
}

void TTCMethodsTableViewController::loadTTCMethodSettingVCWithMethodName(const std::string& name,
                                                                          const std::string& description,
                                                                          const std::string& key) {
    auto screen = std::make_shared<TTCMethodSettingTableViewController>(ui::TableViewStyle::Grouped);
    // The three values must be set before the push: the screen's viewDidLoad takes its title from
    // the name and builds the footer from the description.
    screen->setMethodName(name);
    screen->setMethodDescription(description);
    screen->setMethodKey(key);
    if (auto* nav = navigationController()) nav->pushViewController(screen, true);
}

// ---- One method -------------------------------------------------------------------------------

void TTCMethodSettingTableViewController::viewDidLoad() {
    setTitle(methodName_);
    setUpTable(*tableView());
    tableView()->setTableFooterView(footerView());
}

void TTCMethodSettingTableViewController::viewWillLayoutSubviews() { KeepRowsBetweenBars(*this, *tableView()); }

const std::shared_ptr<ui::View>& TTCMethodSettingTableViewController::footerView() {
    // The footer is built once, so a description or table width that changes later does not alter
    // it.
    if (!footerView_) {
        const double width = tableView()->bounds().width;
        const ui::Font font = ui::Font::systemFont(15);
        constexpr long kLines = 1000;
        methodDescriptionLabel_ = std::make_shared<ui::LinkLabel>();
        auto& label = *methodDescriptionLabel_;
        // Taps on links reach didSelectLinkWithURL through this delegate.
        label.setDelegate(this);
        label.setBackgroundColor(ui::Color::clear());
        label.setDetectsLinks(true);
        label.setLinkAttributes(LinkTextAttributes());
        label.setTextColor(ui::Color::gray());
        label.setFont(font);
        label.setNumberOfLines(kLines);
        label.setText(methodDescription_);
        // Measured with the label's font and line limit, plus 1 of height. For a table 320 wide
        // the label is 280 wide with 20 on each side, and a text 90 high makes both the label and
        // the footer 91 high.
        label.setFrame({20, 0, width - 40, TextSizeForLinkLabel(methodDescription_, font, kLines, width - 40).height + 1});
        footerView_ = std::make_shared<ui::View>(ui::Rect{0, 0, width, label.frame().maxY()});
        footerView_->setBackgroundColor(ui::Color::clear());
        footerView_->addSubview(methodDescriptionLabel_);
    }
    return footerView_;
}

std::shared_ptr<ui::TableViewCell> TTCMethodSettingTableViewController::cellForRow(ui::TableView& table, ui::IndexPath) {
    auto cell = table.dequeueReusableCell(kCellID);
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kCellID);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->textLabel()->setText(methodName_);
    // A new switch replaces the accessory of a reused cell, so a switch never collects the same
    // target twice.
    auto control = std::make_shared<ui::Switch>();
    // The stored state is set before the target is attached, so filling the cell does not run
    // switchValueChanged.
    control->setOn(!methodKey_.empty() && foundation::UserDefaults::standard().boolForKey(methodKey_), false);
    control->addTarget(this, &TTCMethodSettingTableViewController::switchValueChanged, ui::ControlEvent::ValueChanged);
    cell->setAccessoryView(control);
    return cell;
}

void TTCMethodSettingTableViewController::switchValueChanged(ui::Switch& control) {
    // Without a key there is nothing to store the state under.
    if (methodKey_.empty()) return;
    // Through the settings rows, so that the method's reminders follow its switch.
    if (DBInfo::setBool(control.isOn() ? 1 : 0, methodKey_)) return;
    // The write failed, so the switch goes back to the position it had before the tap and matches
    // the stored state again.
    control.setOn(!control.isOn(), true);
    ShowChangeNotSavedAlert();
}

void TTCMethodSettingTableViewController::didSelectLinkWithURL(ui::LinkLabel&, const std::string& url) {
    auto page = std::make_shared<QVBlogViewController>("QVBlogViewController");
    // The address doubles as the page's title, since a link brings no other text with it.
    page->setURLString(url);
    page->setTitle(url);
    if (auto* nav = navigationController()) nav->pushViewController(page, true);
}
