/*
 * Edits or deletes one stored record: a period start with its end, or the end of a pregnancy. A
 * tapped row opens the date panel, editPeriodType_ remembers what is being edited, and the panel's
 * answer goes to updatePeriodToDate, which changes period_ or endPeriod_ in place, saves it and
 * puts the old copies back on failure. endPeriod_ may be a mere suggestion that is not stored, so
 * isPersisted() is asked before it is removed. Removing a stored end along with a change to its
 * start runs in one transaction. Companion mode shows the rows but takes no edits.
 */
#include "charts/EditPeriodViewController.h"

#include <algorithm>

#include "views/DisplayTexts.h"
#include "model/Database.h"
#include "model/DateFunctions.h"
#include "model/DBInfo.h"
#include "model/MNApplicationConfiguration.h"
#include "model/ModelErrors.h"
#include "model/UIFunctions.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableScreen.h"
#include "views/SettingsValueViewController.h"
#include "views/MNDatePickerView.h"

using foundation::Localized;

namespace {

constexpr const char* kDateFormat = "MMM d, yyyy";
// A marker rather than an address to open: the footer link carries it and didSelectLinkWithURL
// compares it.
constexpr const char* kCycleSettingsLink = "defaultCycle://";
constexpr double kDeleteSectionHeaderHeight = 70;

bool companionMode() { return MNApplicationConfiguration::isCompanionMode(); }

std::string dayText(const Period& record) {
    const foundation::OptionalDate day = record.date();
    return day ? FormatDate(*day, kDateFormat) : std::string();
}

} // namespace

void EditPeriodViewController::loadView() { editPeriodTableView_ = ui::loadGroupedTableScreen(*this, this, this); }

void EditPeriodViewController::viewDidLoad() {
    if (!companionMode()) setTitle(Localized(isStart() ? "Edit Period" : "Edit Pregnancy"));
    if (isStart()) endPeriod_ = Period::existingOrDefaultEndPeriodForStartPeriod(period_);
    // viewWillLayoutSubviews places the table below the top bar itself, and an automatic inset
    // would come on top of that.
    editPeriodTableView_->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    editPeriodTableView_->setAlwaysBounceVertical(true);
}

// Runs again on the way back from the Cycle Settings screen, where the choice that shows the
// footer may have changed.
void EditPeriodViewController::viewWillAppear(bool) { updateFooterView(); }

void EditPeriodViewController::viewWillLayoutSubviews() {
    const ui::Rect b = view()->bounds();
    const ui::EdgeInsets safe = view()->safeAreaInsets();
    // The larger of the two, not their sum: a safe area of 47 and a guide of 91 give 91.
    const double top = std::max(safe.top, topLayoutGuideLength());
    editPeriodTableView_->setFrame({0, top, b.width, b.height - top});
    viewBottomInset_ = safe.bottom;
}

void EditPeriodViewController::didMoveToParentViewController(ui::ViewController* parent) {
    if (parent) return;
    // An end left before its start would attach to the wrong period.
    if (endPeriod_ && endPeriod_->isPersisted() && isPeriodStartLaterThanPeriodEnd() && !endPeriod_->remove())
        ShowChangeNotSavedAlert();
}

// ---- Table ----------------------------------------------------------------------------------------

int EditPeriodViewController::numberOfSections(ui::TableView&) { return companionMode() ? 1 : 2; }

// cellForRow and didSelectRow rely on this layout: in section 0, row 0 is period_ and row 1 is
// endPeriod_; section 1 holds the delete row.
int EditPeriodViewController::numberOfRows(ui::TableView&, int section) {
    if (section == 0) return isStart() ? 2 : 1;
    return 1;
}

std::shared_ptr<ui::TableViewCell> EditPeriodViewController::cellForRow(ui::TableView& table, ui::IndexPath ip) {
    if (ip.section == 1) {
        auto cell = table.dequeueReusableCell("EditPeriodActionsID");
        if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "EditPeriodActionsID");
        cell->textLabel()->setTextAlignment(ui::TextAlignment::Center);
        cell->textLabel()->setTextColor(ui::Color::redColor());
        cell->textLabel()->setText(Localized(isStart() ? "Delete Period" : "Delete Pregnancy"));
        return cell;
    }
    auto cell = table.dequeueReusableCell("EditPeriodID");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, "EditPeriodID");
    cell->detailTextLabel()->setTextColor(ui::Color::rgb(0, 122, 255));
    cell->detailTextLabel()->setAdjustsFontSizeToFitWidth(true);
    if (ip.row == 0) {
        cell->textLabel()->setText(Localized(isStart() ? "Period Start:" : "Pregnancy End Date:"));
        cell->detailTextLabel()->setText(dayText(period_));
    } else {
        cell->textLabel()->setText(Localized("Period End:"));
        cell->detailTextLabel()->setText(endPeriod_ ? dayText(*endPeriod_) : std::string());
    }
    if (companionMode()) cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    return cell;
}

std::optional<std::string> EditPeriodViewController::titleForFooter(ui::TableView&, int section) {
    if (section != 0 || companionMode()) return std::nullopt;
    return Localized(isStart() ? "Tap to edit your period start or end date." : "Tap to edit your pregnancy end date.");
}

std::optional<double> EditPeriodViewController::heightForHeader(ui::TableView&, int section) {
    return section == 1 ? kDeleteSectionHeaderHeight : 0;
}

std::optional<ui::IndexPath> EditPeriodViewController::willSelectRow(ui::TableView&, ui::IndexPath ip) {
    // Returning no path refuses the selection. didSelectRow tests the mode again, so the read-only
    // rule does not hang on this check alone.
    if (companionMode()) return std::nullopt;
    return ip;
}

bool EditPeriodViewController::shouldHighlightRow(ui::TableView&, ui::IndexPath) { return !companionMode(); }

void EditPeriodViewController::didSelectRow(ui::TableView& table, ui::IndexPath ip) {
    if (companionMode()) return;
    // The section is tested first because the delete row is also row 0 of its section. A tap on
    // the end row opens nothing while endPeriod_ is empty.
    if (ip.section == 1) showDeletePeriodAlert();
    else if (ip.row == 0) showDatePickerForPeriod(period_);
    else if (endPeriod_) showDatePickerForPeriod(*endPeriod_);
    table.deselectRow(ip, true);
}

// ---- Date panel -----------------------------------------------------------------------------------

void EditPeriodViewController::showDatePickerForPeriod(const Period& record) {
    // Both delegate answers, saved and cancelled, turn the table on again. Another way of closing
    // the panel would have to do the same.
    editPeriodTableView_->setUserInteractionEnabled(false);
    editPeriodType_ = record.type();
    const char* what = editPeriodType_ == Period::PeriodStart ? "choose your period start date"
                       : editPeriodType_ == Period::PeriodEnd ? "choose your period end date"
                                                              : "choose your pregnancy end date";
    const foundation::OptionalDate day = record.date();
    auto panel = std::make_shared<MNDatePickerView>(LocalizedFormat("%@:", {Localized(what)}),
                                                    day.value_or(foundation::Clock::now()), this);
    if (editPeriodType_ == Period::PeriodEnd) {
        // An end is bounded by the range its start allows, so the limits come from period_ and not
        // from the record shown.
        const Period::EndDateRange range = period_.endDateRange(foundation::Clock::now());
        LimitToRecordDays(panel->datePicker(), range.earliest, range.latest);
    } else {
        LimitToRecordDays(panel->datePicker());
    }
    panel->showInView(*view(), static_cast<float>(viewBottomInset_));
}

void EditPeriodViewController::datePickerView(MNDatePickerView&, foundation::Date didSaveDate) {
    editPeriodTableView_->setUserInteractionEnabled(true);
    updatePeriodToDate(didSaveDate);
}

void EditPeriodViewController::datePickerViewDidCancel(MNDatePickerView&) {
    editPeriodTableView_->setUserInteractionEnabled(true);
    // While the start is after the end, cancelling shows the alert again, and dismissing that
    // reopens the panel for the end.
    if (editPeriodType_ == Period::PeriodEnd && isPeriodStartLaterThanPeriodEnd()) showInvalidPeriodEndAlert();
}

bool EditPeriodViewController::updatePeriodToDate(foundation::Date date) {
    if (editPeriodType_ != Period::PeriodStart && editPeriodType_ != Period::PeriodEnd) {
        // A pregnancy end is saved without the validation used below; a failure puts the copy
        // back, so the reloaded row shows the old day.
        const Period before = period_;
        period_.setDate(date);
        const bool saved = period_.save();
        if (!saved) period_ = before;
        editPeriodTableView_->reloadData();
        return saved;
    }
    if (editPeriodType_ == Period::PeriodEnd && !endPeriod_) return false;
    // A reference, so the edit changes the member itself. before and endBefore are the copies that
    // undo it.
    Period& record = editPeriodType_ == Period::PeriodStart ? period_ : *endPeriod_;
    const Period before = record;
    const std::optional<Period> endBefore = endPeriod_;
    // Set before dropsEnd is worked out, since the comparison reads the members: with a stored end
    // on the 14th, moving the start from the 10th to the 16th drops the end, and moving it to the
    // 14th does not.
    record.setDate(date);
    // A stored end that the moved start now lies after goes with the start's save, in one
    // unit: left for later it would outlive a program ended with this screen open. The row
    // keeps its day, unstored, until the user picks a new end.
    const bool dropsEnd = editPeriodType_ == Period::PeriodStart && endPeriod_ && endPeriod_->isPersisted() &&
                          isPeriodStartLaterThanPeriodEnd();
    // Opened just for the double change; a single save goes without it. When an end is to be
    // dropped and there is no database or active transaction, unitReady is false and nothing is
    // written.
    std::optional<Database::Transaction> unit;
    if (dropsEnd && Period::database()) unit.emplace(*Period::database());
    const bool unitReady = !dropsEnd || (unit && unit->active());
    // Each step runs only if the one before it worked: save the start, remove the end, commit. A
    // false anywhere leads to the rollback.
    const bool saved = unitReady && record.saveWithValidation() && (!dropsEnd || (endPeriod_->remove() && unit->commit()));
    if (!saved) {
        if (unit) unit->rollback();
        // Copied before the restore, which overwrites record and with it the errors to be shown.
        const Period refused = record;
        record = before;
        endPeriod_ = endBefore;
        editPeriodTableView_->reloadData();
        // Only a refused day is told (a failed write leaves no validation error to show).
        if (unitReady) showPeriodValidationErrors(refused);
        return false;
    }
    if (editPeriodType_ == Period::PeriodStart) {
        // dropsEnd goes first, so the dropped day stays in the row while the alert asks for a new
        // one. Otherwise an end that is not stored is looked up again for the moved start, and a
        // stored end on or after the start stays as it is.
        if (dropsEnd) showInvalidPeriodEndAlert();
        else if (!endPeriod_ || !endPeriod_->isPersisted()) endPeriod_ = Period::existingOrDefaultEndPeriodForStartPeriod(period_);
    }
    editPeriodTableView_->reloadData();
    // A new day can change whether the cycle's length is out of range.
    updateFooterView();
    return true;
}

bool EditPeriodViewController::isPeriodStartLaterThanPeriodEnd() const {
    // The same day is not later, so a period of one day passes. Without an end the answer is
    // false.
    return endPeriod_ && period_.yyyymmdd() > endPeriod_->yyyymmdd();
}

// ---- Alerts ---------------------------------------------------------------------------------------

void EditPeriodViewController::showInvalidPeriodEndAlert() {
    auto alert = std::make_shared<ui::AlertView>(
        Localized("Alert"),
        Localized("Your inputted period start date is after your period end date. Edit your period end date."), this,
        Localized("OK"), std::vector<std::string>{});
    alert->setTag(kStartAfterEndAlertTag);
    alert->show();
}

void EditPeriodViewController::showDeletePeriodAlert() {
    auto alert = std::make_shared<ui::AlertView>(
        Localized("Warning"),
        Localized(isStart() ? "Do you want to delete this period start date?"
                            : "Would you like to delete the pregnancy note from your log?"),
        this, Localized("Cancel"), std::vector<std::string>{Localized("Delete")});
    alert->setTag(kDeleteAlertTag);
    alert->show();
}

void EditPeriodViewController::showPeriodValidationErrors(const Period& record) {
    if (record.errors().empty()) return;
    const char* message = nullptr;
    switch (record.errors().back().code) {
    case MNErrorDateTooFarInFuture: message = "That date cannot be saved because it is too far in the future."; break;
    case MNErrorDateAlreadyLogged: message = "That date is already logged."; break;
    case MNErrorPregnancyModeOn: message = "If your pregnancy is over, turn off pregnancy mode."; break;
    default: return; // a failed write says nothing
    }
    std::make_shared<ui::AlertView>(Localized("Alert"), Localized(message), nullptr, Localized("OK"),
                                    std::vector<std::string>{})
        ->show();
}

void EditPeriodViewController::didDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) {
    if (alert.tag() == kStartAfterEndAlertTag) {
        ui::Weak<EditPeriodViewController> weak(this);
        // Put off until the dismissal callback has returned. The screen may be gone or its end
        // cleared by then, hence the weak reference and the tests.
        foundation::dispatchMain([weak] {
            auto* self = weak.get();
            if (self && self->endPeriod_ && self->isViewLoaded()) self->showDatePickerForPeriod(*self->endPeriod_);
        });
    } else if (alert.tag() == kDeleteAlertTag && buttonIndex == alert.firstOtherButtonIndex()) {
        // The start's end goes with it, in one unit: left alone it would lengthen the period before.
        const bool withEnd = isStart() && endPeriod_ && endPeriod_->isPersisted();
        // Memory needs its own way back, as the rollback covers the database alone.
        const Period before = period_;
        const std::optional<Period> endBefore = endPeriod_;
        std::optional<Database::Transaction> unit;
        if (withEnd && Period::database()) unit.emplace(*Period::database());
        // With a stored end all must hold: an active transaction, both removals and the commit.
        // Without one, period_ is removed by itself and no transaction is opened.
        const bool removed = (!withEnd || (unit && unit->active())) && period_.remove() &&
                             (!withEnd || (endPeriod_->remove() && unit->commit()));
        if (!removed) {
            if (unit) unit->rollback();
            period_ = before;
            endPeriod_ = endBefore;
            ShowChangeNotSavedAlert();
            return;
        }
        if (auto* nav = navigationController()) nav->popViewController(true);
    }
}

// ---- Footer ---------------------------------------------------------------------------------------

void EditPeriodViewController::buildFooterView() {
    const double width = ApplicationFrameSize().width;
    const ui::Font font = ui::Font::systemFont(13);
    const std::string text = Localized("This cycle is being ignored from Menolia’s calculations because it is either too "
                                       "long or too short. To use this cycle in your calculations, edit your Cycle "
                                       "Settings.");
    // The 10 and the width less 40 are repeated for the label itself; keep them in step, or the
    // measured height no longer fits. On a width of 320 the text gets 280, with 20 at either side.
    const gfx::Size size = TextSizeForLinkLabel(text, font, 10, width - 40);
    footerLabel_ = std::make_shared<ui::LinkLabel>(ui::Rect{20, 0, width - 40, size.height});
    footerLabel_->setFont(font);
    footerLabel_->setTextColor(ui::Color::white(0.42));
    footerLabel_->setNumberOfLines(10);
    gfx::TextAttributes link;
    link.color = ui::Color::rgb(0, 122, 255);
    link.underline = true;
    footerLabel_->setLinkAttributes(link);
    footerLabel_->setText(text);
    // The link is given by its words, so a translation of the text must contain the translated
    // "Cycle Settings" as well.
    AttachLinksToLabel(*footerLabel_, {{kCycleSettingsLink, Localized("Cycle Settings")}});
    footerLabel_->setDelegate(this);
    footerView_ = std::make_shared<ui::View>(ui::Rect{0, 0, width, size.height});
    footerView_->addSubview(footerLabel_);
}

void EditPeriodViewController::updateFooterView() {
    if (!editPeriodTableView_) return;
    const bool show = !companionMode() && !DBInfo::alwaysUseDefaultCycleLength() && isStart() &&
                      period_.isIgnoredDueToCycleLengthOutOfRange();
    if (show && !footerView_) buildFooterView();
    editPeriodTableView_->setTableFooterView(show ? footerView_ : nullptr);
}

void EditPeriodViewController::didSelectLinkWithURL(ui::LinkLabel&, const std::string& url) {
    if (url != kCycleSettingsLink) return;
    if (auto* nav = navigationController())
        nav->pushViewController(std::make_shared<DefaultCycleViewController>("DefaultCycleViewController"), true);
}
