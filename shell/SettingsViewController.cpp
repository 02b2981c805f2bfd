#include "shell/SettingsViewController.h"

#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Image.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "shell/PasscodeViewController.h"
#include "shell/SecurityViewController.h"

using foundation::Localized;

void SettingsViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Screen::applicationFrame());
    root->setBackgroundColor(ui::Color::groupTableBackground());
    tableView_ = std::make_shared<ui::TableView>(root->bounds(), ui::TableViewStyle::Grouped);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    root->addSubview(tableView_);
    setView(root);
}

void SettingsViewController::viewDidLoad() {
    setTitle(Localized("Settings"));
    if (!hideHomeAction_)
        navigationItem().setLeftBarButtonItem(ui::BarButtonItem::make(
            Localized("Home"), ui::BarButtonItemStyle::Bordered, this, &SettingsViewController::cancel));
    tableView_->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
}

void SettingsViewController::viewWillAppear(bool) { tableView_->reloadData(); }

void SettingsViewController::viewWillLayoutSubviews() {
    const ui::Rect b = view()->bounds();
    const double top = topLayoutGuideLength();
    tableView_->setFrame({0, top, b.width, b.height - top});
}

void SettingsViewController::cancel() { dismissViewController(true); }

int SettingsViewController::numberOfRows(ui::TableView&, int) { return 1; }

std::shared_ptr<ui::TableViewCell> SettingsViewController::cellForRow(ui::TableView& table, ui::IndexPath) {
    auto cell = table.dequeueReusableCell("SettingCell");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, "SettingCell");
    cell->imageView()->setImage(ui::Image::named("security"));
    cell->textLabel()->setText(Localized("Security"));
    const bool on = foundation::UserDefaults::standard().boolForKey(PasscodeEnabledKey);
    cell->detailTextLabel()->setText(Localized(on ? "On" : "Off"));
    cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
    return cell;
}

void SettingsViewController::didSelectRow(ui::TableView& table, ui::IndexPath ip) {
    table.deselectRow(ip, true);
    loadSecuritySetting();
}

void SettingsViewController::loadSecuritySetting() {
    if (auto* nav = navigationController()) nav->pushViewController(std::make_shared<SecurityViewController>(), true);
}
