/*
 * Shows the note's water amount in one row and, in the table footer, the goal line and the grid of
 * cups. The note holds fluid ounces and the goal is held in cups; the unit setting affects only
 * the texts. Each appearance and each tap leads through setFooter to layoutCups, which builds the
 * buttons anew from the note and the goal. A tap goes through cupTapped to selectCup, which
 * changes the note, posts a notification and queues the redraw. The note is a plain pointer the
 * controller does not own, and without one the amount reads as 0.
 */
#include "health/MNWaterTableViewController.h"

#include <algorithm>

#include "health/MNLifestyleNotifications.h"
#include "health/MNLifestyleTexts.h"
#include "health/MNWaterIntakeGoalTableViewController.h"
#include "model/DBInfo.h"
#include "model/MNNote2.h"
#include "model/TextFunctions.h"
#include "platform/analytics/Analytics.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "views/DisplayTexts.h"

using foundation::Localized;

namespace {

// The steps include the gaps: 10 between columns (100 - 90) and 38 between rows (75 - 37).
constexpr double kCupWidth = 90, kCupHeight = 37, kColumnStep = 100, kRowStep = 75;
// Top of the cup container inside the footer; setFooter counts it in when it sizes the footer.
constexpr double kCupsTop = 40;

ui::Color cupColor(bool full) { return full ? ui::Color::lightGray() : ui::Color::whiteColor(); }

} // namespace

void MNWaterTableViewController::viewDidLoad() {
    setTitle(Localized("Water"));
    tableView()->setBackgroundColor(ui::Color::groupTableBackground());
    tableView()->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    tableView()->setAlwaysBounceVertical(true);
}

// Redraws on every appearance, since the goal screen pushed from here can change both the unit and
// the goal.
void MNWaterTableViewController::viewWillAppear(bool animated) {
    ui::TableViewController::viewWillAppear(animated);
    tableView()->reloadData();
    setFooter();
}

void MNWaterTableViewController::viewWillDisappear(bool) {
    // The flag is set by selectCup once it has changed a note; until then leaving the screen logs
    // nothing.
    if (!hasSelectedWater_) return;
    analytics::AnalyticsClient::first().logEvent("add_water");
    analytics::AnalyticsClient::second().logEvent("add_water");
}

std::shared_ptr<ui::TableViewCell> MNWaterTableViewController::cellForRow(ui::TableView& table, ui::IndexPath) {
    auto cell = table.dequeueReusableCell("WaterCellID");
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, "WaterCellID");
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    }
    const std::uint64_t unit = DBInfo::waterIntakeUnit();
    cell->textLabel()->setText(Localized("Water Amount"));
    cell->detailTextLabel()->setTextColor(ui::Color::black());
    cell->detailTextLabel()->setText(FormatText(
        "%d %@", {WaterAmountInUnit(note_ ? note_->waterAmount() : 0, unit), WaterUnitName(static_cast<int>(unit))}));
    return cell;
}

int MNWaterTableViewController::cupsDrunk() const {
    // Clamped before the narrowing to int: a negative amount counts as no cups, and one too large
    // for an int cannot wrap round to a negative number.
    return note_ ? FluidOuncesToCups(static_cast<int>(std::clamp<std::int64_t>(note_->waterAmount(), 0, INT32_MAX))) : 0;
}

void MNWaterTableViewController::setFooter() {
    // The footer and its cup container are built on the first call; later calls only refresh the
    // text, the cups and the size.
    if (!footer_.view) {
        // The footer keeps this callback, so it holds a weak handle and does nothing once the
        // controller is gone.
        ui::Weak<MNWaterTableViewController> weak(this);
        footer_ = MakeGoalFooter(50, [weak] {
            if (auto* self = weak.get()) self->loadGoalVC();
        });
        const double width = ui::Screen::applicationFrame().width;
        // The container gets the view's bottom edge less 200, never below 0: a view 667 high at y
        // 0 gives 467, and the footer becomes 40 + 467 = 507 high.
        const double height = std::max(0.0, view()->frame().height + view()->frame().y - 200);
        cupsContainerView_ = std::make_shared<ui::ScrollView>(ui::Rect{0, kCupsTop, width, height});
        cupsContainerView_->setBackgroundColor(ui::Color::clear());
        footer_.view->addSubview(cupsContainerView_);
    }
    const std::uint64_t unit = DBInfo::waterIntakeUnit();
    const std::int64_t goalCups = DBInfo::waterIntakeGoalInCups();
    const std::int64_t goalAmount = unit == 0 ? static_cast<std::int64_t>(CupsToFluidOunces(static_cast<float>(goalCups)))
                                              : static_cast<std::int64_t>(CupsToMilliliters(static_cast<float>(goalCups)));
    footer_.label->setText(FormatText("%@: %d %@ >", {Localized("Goal"), goalAmount, WaterUnitName(static_cast<int>(unit))}));
    layoutCups();
    // The footer gets its final height before it is handed to the table, which lays it out by its
    // frame.
    ui::Rect frame = footer_.view->frame();
    frame.height = cupsContainerView_->frame().y + cupsContainerView_->frame().height;
    footer_.view->setFrame(frame);
    tableView()->setTableFooterView(footer_.view);
}

void MNWaterTableViewController::layoutCups() {
    ui::ScrollView& container = *cupsContainerView_;
    // Walks a copy of the list, because removing a button changes the container's own list during
    // the loop. Subviews other than buttons stay.
    for (auto subview : std::vector<std::shared_ptr<ui::View>>(container.subviews()))
        if (dynamic_cast<ui::Button*>(subview.get())) subview->removeFromSuperview();

    const std::int64_t goal = std::max<std::int64_t>(0, DBInfo::waterIntakeGoalInCups());
    const double width = container.frame().width;
    // At least one column, so that a container narrower than 100 does not lead to a division by
    // zero below.
    const std::int64_t columns = std::max<std::int64_t>(1, static_cast<std::int64_t>(width / kColumnStep));
    // Rounds up: at width 375 there are 3 columns, and a goal of 8 needs (8 + 2) / 3 = 3 rows, a
    // content height of 225. A goal of 0 still gets one empty row.
    const std::int64_t rows = std::max<std::int64_t>(1, (goal + columns - 1) / columns);
    container.setContentSize({width, static_cast<double>(rows) * kRowStep});
    if (goal < 1) return;

    // Centres the columns, cut to whole points: (375 - 300) / 2 = 37.5 becomes 37.
    const double margin = static_cast<double>(static_cast<long>((width - static_cast<double>(columns) * kColumnStep) / 2));
    const int drunk = cupsDrunk();
    double x = margin, y = 0;
    for (std::int64_t i = 0; i < goal; ++i) {
        if (i > 0 && i % columns == 0) {
            x = margin;
            y += kRowStep;
        }
        auto cup = std::make_shared<ui::Button>(ui::Rect{x, y, kCupWidth, kCupHeight});
        cup->setImage(ui::Image::named("water"));
        // The tag is the cup's index from 0; the touch handlers compare it with cupsDrunk to tell
        // a full cup from an empty one.
        cup->setTag(static_cast<long>(i));
        cup->setAccessibilityLabel("Cup " + std::to_string(i + 1));
        cup->setBorderColor(ui::Color::lightGray());
        cup->setBorderWidth(1);
        cup->setCornerRadius(8);
        cup->setBackgroundColor(cupColor(i < drunk));
        // Pressing a cup or dragging back onto it previews the flipped colour, dragging off
        // restores it, and the note changes only when the finger lifts inside.
        cup->addTarget(this, &MNWaterTableViewController::cupTouchedDown,
                       ui::ControlEvent::TouchDown | ui::ControlEvent::TouchDragInside);
        cup->addTarget(this, &MNWaterTableViewController::cupDraggedOutside, ui::ControlEvent::TouchDragOutside);
        cup->addTarget(this, &MNWaterTableViewController::cupTapped, ui::ControlEvent::TouchUpInside);
        container.addSubview(cup);
        x += kColumnStep;
    }
}

// Shows the opposite of the cup's present state: with 3 cups drunk, the cup with tag 2 is full and
// turns white while pressed.
void MNWaterTableViewController::cupTouchedDown(ui::Button& cup) { cup.setBackgroundColor(cupColor(!(cup.tag() < cupsDrunk()))); }

void MNWaterTableViewController::cupDraggedOutside(ui::Button& cup) { cup.setBackgroundColor(cupColor(cup.tag() < cupsDrunk())); }

void MNWaterTableViewController::cupTapped(ui::Button& cup) { selectCup(cup.tag()); }

void MNWaterTableViewController::selectCup(long index) {
    if (!note_ || index < 0) return;
    const long drunk = cupsDrunk();
    // With 3 cups drunk, a tap on index 5 gives 6 cups, on index 1 gives 1, and on index 0 gives
    // 0, which is how the amount is cleared.
    const long cups = index < drunk ? index : index + 1;
    note_->setWaterAmount(static_cast<std::int64_t>(CupsToFluidOunces(static_cast<float>(cups))));
    hasSelectedWater_ = true;
    // Cast to the base pointer because std::any matches exact types: observers have to read it as
    // ui::ViewController*.
    foundation::NotificationCenter::defaultCenter().post(MNWaterNoteChangedNotification, nullptr,
                                                         std::any(static_cast<ui::ViewController*>(this)));
    ui::Weak<MNWaterTableViewController> weak(this);
    // The redraw removes every cup button, and this may be running inside the tap handler of one
    // of them, so it is handed to the main loop instead of being done here. By then the controller
    // may be gone, hence the weak handle.
    foundation::dispatchMain([weak] {
        auto* self = weak.get();
        if (!self || !self->isViewLoaded()) return;
        self->tableView()->reloadData();
        self->setFooter();
    });
}

void MNWaterTableViewController::loadGoalVC() {
    if (auto* nav = navigationController()) nav->pushViewController(std::make_shared<MNWaterIntakeGoalTableViewController>(), true);
}
