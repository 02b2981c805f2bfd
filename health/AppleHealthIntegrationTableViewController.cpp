/*
 * Shows a single switch whose state belongs to the HealthKit service, not to this screen. Turning
 * it on covers the view and asks the service to enable the integration; the service's status
 * notification takes the cover away and reloads the table, and cellForRow then reads the stored
 * state back into the switch. Turning it off goes to the service directly, without a cover.
 */
#include "health/AppleHealthIntegrationTableViewController.h"

#include <cmath>

#include "health/MNHealthKitIntegrationService.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

using foundation::Localized;

void AppleHealthIntegrationTableViewController::viewDidLoad() {
    setTitle(Localized("Apple Health"));
    auto table = tableView();
    table->setBackgroundView(nullptr);
    table->setBackgroundColor(ui::Color::rgb(239, 239, 244));
    table->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    table->setAlwaysBounceVertical(true);

    integrationSwitch_ = std::make_shared<ui::Switch>();
    // Only a starting value: cellForRow sets the stored state whenever the row is built.
    integrationSwitch_->setOn(false);
    integrationSwitch_->addTarget(this, &AppleHealthIntegrationTableViewController::enableAppleHealthAppIntegration,
                                  ui::ControlEvent::ValueChanged);

    // The token goes with the screen, so the observer lives exactly as long.
    statusObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
        MNHealthKitIntegrationStatusChangedNotification,
        [this](const foundation::Notification&) { integrationStatusChanged(); });
}

void AppleHealthIntegrationTableViewController::viewWillLayoutSubviews() {
    // The inset is not adjusted by itself: the row starts below the bars.
    const ui::EdgeInsets inset{topLayoutGuideLength(), 0, bottomLayoutGuideLength(), 0};
    auto table = tableView();
    const ui::EdgeInsets now = table->contentInset();
    // Top and bottom are compared first, so a layout pass in which the bars did not change leaves
    // the table's inset alone.
    if (now.top != inset.top || now.bottom != inset.bottom) table->setContentInset(inset);
}

std::shared_ptr<ui::TableViewCell> AppleHealthIntegrationTableViewController::cellForRow(ui::TableView& table,
                                                                                        ui::IndexPath) {
    auto cell = table.dequeueReusableCell(CellIdentifier);
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, CellIdentifier);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->textLabel()->setText(Localized("Apple Health App Integration"));
    cell->textLabel()->setAdjustsFontSizeToFitWidth(true);
    cell->textLabel()->setMinimumScaleFactor(0.5);
    // The one switch made in viewDidLoad is attached again on each pass, so a reused cell keeps
    // the same control and its handler.
    cell->setAccessoryView(integrationSwitch_);
    integrationSwitch_->setOn(MNHealthKitIntegrationService::sharedService().enabledIntegration());
    return cell;
}

std::optional<std::string> AppleHealthIntegrationTableViewController::titleForFooter(ui::TableView&, int) {
    return Localized("You can share your Menolia data with Apple's Health app. After enabling integration you can "
                     "adjust the data you share from Menolia by going to Apple's Health app, Sources, then Menolia.");
}

std::shared_ptr<ui::View> AppleHealthIntegrationTableViewController::statusView() {
    // Kept after the first call, with the size the view had then; later requests put the same
    // cover back.
    if (statusView_) return statusView_;
    const ui::Rect bounds = view()->bounds();
    statusView_ = std::make_shared<ui::View>(bounds);
    statusView_->setBackgroundColor(ui::Color::white(0.25, 0.75));
    auto indicator = std::make_shared<ui::ActivityIndicator>(ui::ActivityIndicatorStyle::Gray);
    // Centres the 20-point indicator across and rests its lower edge on the middle line. Rounding
    // keeps it on a whole point: a width of 375 gives 177.5, which becomes 178.
    indicator->setFrame({std::round(bounds.width / 2 - 10), bounds.height / 2 - 20, 20, 20});
    indicator->startAnimating();
    statusView_->addSubview(indicator);
    return statusView_;
}

void AppleHealthIntegrationTableViewController::enableAppleHealthAppIntegration(ui::Switch& control) {
    auto& service = MNHealthKitIntegrationService::sharedService();
    if (control.isOn()) {
        // The cover goes up before the service is called. If the notification came during that
        // call, a cover added afterwards would stay with nothing left to remove it.
        view()->addSubview(statusView());
        service.enableIntegration();
    } else {
        service.disableIntegration();
    }
}

void AppleHealthIntegrationTableViewController::integrationStatusChanged() {
    // Tests the field rather than calling statusView(), which would build a cover just to remove
    // it.
    if (statusView_) statusView_->removeFromSuperview();
    // Brings the switch back to off when the service did not end up enabled, since cellForRow
    // reads the service again.
    tableView()->reloadData();
}
