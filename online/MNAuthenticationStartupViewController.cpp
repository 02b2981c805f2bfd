#include "online/MNAuthenticationStartupViewController.h"

#include "online/MNLoginViewController.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

using foundation::Localized;

void MNAuthenticationStartupViewController::viewDidLoad() {
    ui::TableViewController::viewDidLoad();
    setTitle(Localized("Welcome"));
    if (auto* nav = navigationController()) nav->navigationBar().setTranslucent(false);
    tableView()->setBackgroundView(nullptr);
    tableView()->setBackgroundColor(ui::Color::white(0.9));
    navigationItem().setLeftBarButtonItem(ui::BarButtonItem::make(Localized("Cancel"), ui::BarButtonItemStyle::Plain, this,
                                                                  &MNAuthenticationStartupViewController::cancel));
}

void MNAuthenticationStartupViewController::cancel() { dismissViewController(true); }

std::shared_ptr<ui::View> MNAuthenticationStartupViewController::footerView() {
    if (footerView_) return footerView_;
    footerView_ = std::make_shared<ui::View>(ui::Rect{0, 0, 320, kFooterHeight});
    auto label = std::make_shared<ui::Label>(ui::Rect{0, 0, 310, kFooterHeight});
    label->setBackgroundColor(ui::Color::clear());
    label->setFont(ui::Font::italicSystemFont(13));
    label->setTextAlignment(ui::TextAlignment::Right);
    label->setText(Localized("*includes backup account users"));
    footerView_->addSubview(label);
    return footerView_;
}

std::optional<std::string> MNAuthenticationStartupViewController::titleForHeader(ui::TableView&, int section) {
    return section == 0 ? "New users:" : "Existing users:*";
}

std::shared_ptr<ui::TableViewCell> MNAuthenticationStartupViewController::cellForRow(ui::TableView& table, ui::IndexPath ip) {
    auto cell = table.dequeueReusableCell("StartupCell");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "StartupCell");
    cell->textLabel()->setText(ip.section == 0 ? "Sign Up" : "Login");
    return cell;
}

std::optional<double> MNAuthenticationStartupViewController::heightForFooter(ui::TableView&, int) {
    return footerView()->frame().height;
}

std::shared_ptr<ui::View> MNAuthenticationStartupViewController::viewForFooter(ui::TableView&, int section) {
    if (section == 1) return footerView();
    return std::make_shared<ui::View>(ui::Rect{0, 0, 320, footerView()->frame().height});
}

void MNAuthenticationStartupViewController::didSelectRow(ui::TableView& table, ui::IndexPath ip) {
    table.deselectRow(ip, true);
    if (ip.section == 0) {
        auto form = std::make_shared<MNBackupSignupViewController>(ui::TableViewStyle::Grouped);
        form->setDelegate(this);
        presentViewController(std::make_shared<ui::NavigationController>(form), true);
    } else if (auto* nav = navigationController()) {
        nav->pushViewController(std::make_shared<MNLoginViewController>("MNLoginViewController"), true);
    }
}

bool MNAuthenticationStartupViewController::backupSignupViewControllerDidFinish(MNBackupSignupViewController&) {
    ui::Weak<MNAuthenticationStartupViewController> weak(this);
    dismissViewController(false, [weak] {
        if (auto* self = weak.get()) self->dismissViewController(true);
    });
    return true;
}
