/*
 * Shows the recorded periods and the predicted ones in two tables that share one frame, with only
 * one visible at a time. Loading fills tableData_ and futureLogList_ from Period, after which the
 * labels and the visible table are redrawn; this runs each time the screen is about to appear,
 * after a successful add, and on two notifications. Past rows run backwards through tableData_,
 * and outside companion mode row 0 is the add row, so every table callback that needs a record
 * goes through recordIndexForRow. Adding goes from the date panel through the add handler and back
 * to a reload, while deleting works on the store first and on the list only once that has
 * succeeded.
 */
#include "charts/EnglishLogViewController.h"

#include <algorithm>

#include "charts/EditPeriodViewController.h"
#include "charts/PeriodLogTexts.h"
#include "fertility/AddPeriodStartHandler.h"
#include "fertility/MNPregnancyHelper.h"
#include "fertility/MNPregnancyInfoTableViewController.h"
#include "health/MNWatchAppConnection.h"
#include "model/MNApplicationConfiguration.h"
#include "model/UIFunctions.h"
#include "online/MNDataShareService.h"
#include "partner/GContactsSyncManager.h"
#include "platform/analytics/Analytics.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "views/AppServices.h"
#include "views/DisplayTexts.h"
#include "views/Skin.h"
#include "views/MNDatePickerView.h"

using foundation::Localized;

namespace {

constexpr const char* kDateFormat = "MMM d, yyyy";
// Cell labels are found again by these tags when a cell is reused, so the numbers must match those
// set when the cell is built.
constexpr int kLeftLabelTag = 1;
constexpr int kRightLabelTag = 2;

// Decides whether row 0 is the add row and whether rows can be deleted. The row count and the row
// mapping both ask here, and they must agree or rows would point at the wrong records.
bool companionMode() { return MNApplicationConfiguration::isCompanionMode(); }

std::shared_ptr<ui::Label> makeLabel(const ui::Font& font, ui::TextAlignment alignment) {
    auto label = std::make_shared<ui::Label>();
    label->setFont(font);
    label->setTextAlignment(alignment);
    label->setBackgroundColor(ui::Color::clear());
    return label;
}

} // namespace

// Registers one shared reload callback for both notifications. The callback captures this, so the
// registrations must not outlive the controller; their tokens are kept as members.
EnglishLogViewController::EnglishLogViewController(std::string interfaceFile) : interfaceFile_(std::move(interfaceFile)) {
    auto& center = foundation::NotificationCenter::defaultCenter();
    auto reload = [this](const foundation::Notification&) {
        // A notification can arrive before the view is loaded, when the labels and tables that the
        // reload touches are still null. Nothing is lost by skipping it, because viewWillAppear
        // loads the data anyway.
        if (isViewLoaded()) loadDataAndUpdateUI();
    };
    companionRestoredObserver_ = center.addObserver(MNCompanionRestoredDataNotification, reload);
    watchUpdateObserver_ = center.addObserver(MNWatchAppInitiatedPeriodUpdateNotification, reload);
}

// Defined here and not in the header because destroying the unique_ptr member needs the complete
// AddPeriodStartHandler type, which is only declared there.
EnglishLogViewController::~EnglishLogViewController() = default;

// ---- View -----------------------------------------------------------------------------------------

void EnglishLogViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Screen::applicationFrame());
    root->setBackgroundColor(ui::Color::whiteColor());
    contentSubview_ = std::make_shared<ui::View>(root->bounds());
    contentSubview_->setBackgroundColor(ui::Color::whiteColor());
    root->addSubview(contentSubview_);

    daysLabel_ = makeLabel(ui::Font::boldSystemFont(40), ui::TextAlignment::Center);
    daysLabel_->setTextColor(MNSkin::currentNavBarColor());
    averageLabel_ = makeLabel(ui::Font::systemFont(17), ui::TextAlignment::Center);
    averageLabel_->setTextColor(ui::Color::white(0.42));
    contentSubview_->addSubview(daysLabel_);
    contentSubview_->addSubview(averageLabel_);

    futurePastView_ = std::make_shared<ui::View>();
    futurePastView_->setBackgroundColor(ui::Color::groupTableBackground());
    futurePastLabel_ = makeLabel(ui::Font::boldSystemFont(15), ui::TextAlignment::Center);
    futurePastLabel_->setTextColor(ui::Color::tint());
    futurePastView_->addSubview(futurePastLabel_);
    // The whole strip takes the touch; the label only shows what it does.
    futurePastButton_ = std::make_shared<ui::Button>();
    futurePastButton_->addTarget(this, &EnglishLogViewController::toggleLogs, ui::ControlEvent::TouchUpInside);
    futurePastView_->addSubview(futurePastButton_);
    contentSubview_->addSubview(futurePastView_);

    tableTitleLabel_ = makeLabel(ui::Font::boldSystemFont(13), ui::TextAlignment::Left);
    tableTitleLabel_->setTextColor(ui::Color::white(0.42));
    contentSubview_->addSubview(tableTitleLabel_);

    // Loops over the addresses of the members so that the new tables are stored in them. Both
    // tables use this controller as data source and delegate, which is why the callbacks compare
    // the table's address to tell the lists apart.
    for (auto* table : {&pastLogTable_, &futureLogTable_}) {
        *table = std::make_shared<ui::TableView>(contentSubview_->bounds(), ui::TableViewStyle::Plain);
        (*table)->setDataSource(this);
        (*table)->setDelegate(this);
        contentSubview_->addSubview(*table);
    }
    setView(root);
}

void EnglishLogViewController::viewDidLoad() {
    setTitle(Localized("Period Log"));
    averageLabel_->setText(Localized("in your average cycle"));
    if (embeddedInTab_) {
        averageLabel_->setTextAlignment(ui::TextAlignment::Left);
        daysLabel_->setTextAlignment(ui::TextAlignment::Left);
    }
    // A pushed screen gets no button of its own here; otherwise Home is the way out and calls
    // done(). The flag is read only at this point, so it has to be set before the view loads.
    if (!isPushed_)
        navigationItem().setLeftBarButtonItem(ui::BarButtonItem::make(
            Localized("Home"), ui::BarButtonItemStyle::Bordered, this, &EnglishLogViewController::done));
    shouldLoadPastLogs_ = true;
    if (auto* nav = navigationController()) nav->navigationBar().setTranslucent(false);
    futurePastView_->setHidden(false);
}

// Places the content below whichever is larger, the safe area or the top layout guide: with 44 and
// 64 it starts at 64. The content still reaches the bottom edge of the view, so the bottom inset
// is stored for the date panel, which is shown inside it.
void EnglishLogViewController::viewWillLayoutSubviews() {
    const ui::Rect b = view()->bounds();
    const ui::EdgeInsets safe = view()->safeAreaInsets();
    const double top = std::max(safe.top, topLayoutGuideLength());
    contentSubview_->setFrame({0, top, b.width, b.height - top});
    viewBottomInset_ = safe.bottom;
    layoutContent();
}

// Stacks the parts at fixed heights: days 14 to 62, average 62 to 84, switch strip 96 to 136, list
// title 144 to 166, tables from 170 down. A content height of 600 leaves the tables 430; below 170
// the height is held at 0 instead of going negative.
void EnglishLogViewController::layoutContent() {
    const double w = contentSubview_->bounds().width;
    const double h = contentSubview_->bounds().height;
    const double inset = embeddedInTab_ ? 20 : 0;
    daysLabel_->setFrame({inset, 14, w - 2 * inset, 48});
    averageLabel_->setFrame({inset, 62, w - 2 * inset, 22});
    futurePastView_->setFrame({0, 96, w, 40});
    futurePastLabel_->setFrame({0, 0, w, 40});
    futurePastButton_->setFrame({0, 0, w, 40});
    tableTitleLabel_->setFrame({15, 144, w - 30, 22});
    const double tableTop = 170;
    pastLogTable_->setFrame({0, tableTop, w, std::max(0.0, h - tableTop)});
    futureLogTable_->setFrame(pastLogTable_->frame());
}

// Reloading on every appearance also picks up changes made in the editor or the pregnancy screen
// pushed from here.
void EnglishLogViewController::viewWillAppear(bool) { loadDataAndUpdateUI(); }

void EnglishLogViewController::viewDidAppear(bool) {
    AppServices::current()->setCurrentNavController(navigationController());
}

// Detaches the contact sync from its delegate and marks it as not syncing, then clears the title
// view of whichever item is on top of the navigation bar by now. Each step is skipped when its
// object does not exist.
void EnglishLogViewController::viewDidDisappear(bool) {
    if (auto* app = GContactsSyncHolder::current()) {
        if (auto& manager = app->contactManager()) {
            manager->setDelegate(nullptr);
            manager->setSyncing(false);
        }
    }
    if (auto* nav = navigationController())
        if (auto* item = nav->navigationBar().topItem()) item->setTitleView(nullptr);
}

// Only the past list can be edited. The back button is hidden for as long as editing lasts and
// returns with the same animation setting.
void EnglishLogViewController::setEditing(bool editing, bool animated) {
    pastLogTable_->setEditing(editing, animated);
    navigationItem().setHidesBackButton(editing, animated);
}

void EnglishLogViewController::done() {
    dismissViewController(true);
}

// ---- Data -----------------------------------------------------------------------------------------

void EnglishLogViewController::loadPeriodData() {
    tableData_ = Period::allPeriodStartAndPregnancyEndDates();
    loadFuturePeriodData();
}

// Kept apart from loadPeriodData so that a deletion can refresh the predictions without reading
// the records again.
void EnglishLogViewController::loadFuturePeriodData() {
    futureLogList_.clear();
    futureLogList_ = Period::next12PeriodDates();
}

// Chooses the text key by the average: 1 gives "%d Day", while any other value, 0 included, gives
// "%d Days".
void EnglishLogViewController::updateUI() {
    daysAverage_ = Period::averageCycleLength();
    daysLabel_->setText(LocalizedFormat(daysAverage_ == 1 ? "%d Day" : "%d Days", {std::int64_t{daysAverage_}}));
}

// Brings the screen in line with shouldLoadPastLogs_. The strip names the list a tap would lead
// to, while the title names the one on show. Only the visible table is reloaded; the other catches
// up when toggleLogs makes it visible and comes back through here.
void EnglishLogViewController::updateLogTableUI() {
    pastLogTable_->setHidden(!shouldLoadPastLogs_);
    futureLogTable_->setHidden(shouldLoadPastLogs_);
    futurePastLabel_->setText(Localized(shouldLoadPastLogs_ ? "view future" : "view past"));
    futurePastButton_->setAccessibilityLabel(futurePastLabel_->text());
    tableTitleLabel_->setText(Localized(shouldLoadPastLogs_ ? "PAST PERIODS" : "NEXT 12 PERIODS"));
    (shouldLoadPastLogs_ ? pastLogTable_ : futureLogTable_)->reloadData();
}

void EnglishLogViewController::loadDataAndUpdateUI() {
    loadPeriodData();
    updateUI();
    updateLogTableUI();
}

// Switches lists without reading the store, since both were filled by the last load. Only the
// switch to the future list is logged.
void EnglishLogViewController::toggleLogs() {
    shouldLoadPastLogs_ = !shouldLoadPastLogs_;
    if (!shouldLoadPastLogs_) {
        analytics::AnalyticsClient::first().logEvent("view_log_future");
        analytics::AnalyticsClient::second().logEvent("view_log_future");
    }
    updateLogTableUI();
}

// Maps a row to tableData_ from the back. With 3 records, row 0 is the add row and gives -1, row 1
// gives index 2 and row 3 gives index 0. In companion mode there is no add row, so row 0 gives 2
// and row 2 gives 0. A row outside the list gives -1 as well, so -1 alone does not mean the add
// row.
long EnglishLogViewController::recordIndexForRow(int row) const {
    const long count = static_cast<long>(tableData_.size());
    const long index = companionMode() ? count - 1 - row : count - row;
    if (!companionMode() && row == 0) return -1;
    return index >= 0 && index < count ? index : -1;
}

// ---- Table ----------------------------------------------------------------------------------------

int EnglishLogViewController::numberOfRows(ui::TableView& table, int) {
    if (&table == futureLogTable_.get()) return static_cast<int>(futureLogList_.size());
    // The extra row is the add row, so outside companion mode an empty log still shows one row.
    // This count must match the mapping in recordIndexForRow.
    return static_cast<int>(tableData_.size()) + (companionMode() ? 0 : 1);
}

std::shared_ptr<ui::TableViewCell> EnglishLogViewController::cellForRow(ui::TableView& table, ui::IndexPath ip) {
    if (&table == futureLogTable_.get()) {
        auto cell = table.dequeueReusableCell("FUTURE PERIOD");
        if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "FUTURE PERIOD");
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        const foundation::Date start = futureLogList_.at(static_cast<std::size_t>(ip.row));
        // Predicted days are local midnights of civil days: printed in the local zone they stay
        // on their day across a clock change.
        const foundation::OptionalDate end = Period::futureEndDateForPeriodStartDate(start);
        // If no end can be worked out, the text after the dash stays empty.
        cell->textLabel()->setText(
            FormatText("%@ - %@", {FormatDate(start, kDateFormat), end ? FormatDate(*end, kDateFormat) : std::string()}));
        return cell;
    }

    auto cell = table.dequeueReusableCell("LABEL_CTRL");
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "LABEL_CTRL");
        cell->setClipsToBounds(true);
        // The left label follows the table's separator inset, and the right one ends 15 points
        // plus that inset before the edge. With a width of 375 and an inset of 15, the left label
        // covers 15 to 145 and the right one 150 to 345, which leaves room for the disclosure
        // arrow.
        const double left = table.separatorInset().left;
        auto leftLabel = makeLabel(ui::Font::systemFont(18), ui::TextAlignment::Left);
        leftLabel->setFrame({left, 0, 130, 44});
        leftLabel->setTag(kLeftLabelTag);
        auto rightLabel = makeLabel(ui::Font::systemFont(18), ui::TextAlignment::Right);
        rightLabel->setFrame({150, 0, ApplicationFrameSize().width - 165 - left, 44});
        rightLabel->setTag(kRightLabelTag);
        for (auto& label : {leftLabel, rightLabel}) {
            label->setAdjustsFontSizeToFitWidth(true);
            cell->contentView().addSubview(label);
        }
    }
    auto leftLabel = std::dynamic_pointer_cast<ui::Label>(cell->contentView().viewWithTag(kLeftLabelTag));
    auto rightLabel = std::dynamic_pointer_cast<ui::Label>(cell->contentView().viewWithTag(kRightLabelTag));
    const long index = recordIndexForRow(ip.row);
    // Both this branch and the record branch set both labels and the accessory, because a reused
    // cell may still carry those of the other kind.
    if (index < 0) {
        leftLabel->setText(Localized("Add a Period"));
        rightLabel->setText("");
        cell->setAccessoryType(ui::TableViewCellAccessory::None);
        return cell;
    }
    const Period& record = tableData_[static_cast<std::size_t>(index)];
    leftLabel->setText(PeriodLogLeftText(record));
    rightLabel->setText(PeriodLogRightText(tableData_, static_cast<std::size_t>(index), Period::averageCycleLength()));
    cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
    return cell;
}

// Row 0 is excluded as the add row. The editing style and the commit both ask this method, so the
// rule is kept in one place.
bool EnglishLogViewController::canEditRow(ui::TableView& table, ui::IndexPath ip) {
    return !companionMode() && &table == pastLogTable_.get() && ip.row != 0;
}

ui::TableViewCellEditingStyle EnglishLogViewController::editingStyleForRow(ui::TableView& table, ui::IndexPath ip) {
    return canEditRow(table, ip) ? ui::TableViewCellEditingStyle::Delete : ui::TableViewCellEditingStyle::None;
}

// Deletes from the store first and changes the list only if that succeeded. A pregnancy goes
// through its helper, which removes the related note too; a start is removed here together with
// its end, if it has one.
void EnglishLogViewController::commitEditingStyle(ui::TableView& table, ui::TableViewCellEditingStyle style,
                                                  ui::IndexPath ip) {
    if (style != ui::TableViewCellEditingStyle::Delete || !canEditRow(table, ip)) return;
    const long index = recordIndexForRow(ip.row);
    if (index < 0) return;
    // A copy, because the entry in tableData_ is erased further down.
    Period record = tableData_[static_cast<std::size_t>(index)];
    bool removed = false;
    if (record.type() == Period::Pregnancy) {
        removed = MNPregnancyHelper::removePregnancyAndRelatedNote(record);
    } else {
        // The start's own end goes with it, as in the period editor: left behind it would
        // lengthen the previous period and block a new end on its day.
        std::optional<Period> end =
            record.type() == Period::PeriodStart ? Period::endPeriodForStartPeriod(record) : std::nullopt;
        // Two deletions must succeed or fail together, so a transaction is opened only when there
        // is an end; a start without one is removed by a single call.
        std::optional<Database::Transaction> unit;
        if (end && Period::database()) unit.emplace(*Period::database());
        // The order of the conditions is the order of the work. With an end, a missing or inactive
        // transaction stops everything before the first deletion; then come the start, the end and
        // the commit. Any failure leaves removed false, and the rollback brings back a start that
        // was already deleted.
        removed = (!end || (unit && unit->active())) && record.remove() && (!end || (end->remove() && unit->commit()));
        if (!removed && unit) unit->rollback();
    }
    if (!removed) {
        // Rereads the store so that the list shows what is really recorded before the alert comes
        // up.
        loadDataAndUpdateUI();
        ShowChangeNotSavedAlert();
        return;
    }
    // The entry has to go before deleteRows, so that numberOfRows already gives the smaller count
    // when the table asks. With 3 records and the add row, deleting row 1 erases index 2 and
    // leaves 3 rows.
    tableData_.erase(tableData_.begin() + index);
    loadFuturePeriodData();
    pastLogTable_->deleteRows({ip}, ui::TableViewRowAnimation::None);
    // The other rows are redrawn too, since their right-hand text is worked out from the whole
    // list and can change when a neighbour goes.
    pastLogTable_->reloadData();
    updateUI();
}

bool EnglishLogViewController::shouldHighlightRow(ui::TableView& table, ui::IndexPath) {
    return &table == pastLogTable_.get();
}

std::optional<ui::IndexPath> EnglishLogViewController::willSelectRow(ui::TableView& table, ui::IndexPath ip) {
    if (&table != pastLogTable_.get()) return std::nullopt;
    return ip;
}

void EnglishLogViewController::didSelectRow(ui::TableView& table, ui::IndexPath ip) {
    if (&table != pastLogTable_.get()) return;
    const long index = recordIndexForRow(ip.row);
    if (index < 0) {
        // Checks the row again because -1 also stands for a row out of range, and in companion
        // mode nothing may be added.
        if (!companionMode() && ip.row == 0) showDatePicker();
    } else {
        // Records open in companion mode as well. Anything that is not a period start is shown as
        // a pregnancy.
        const Period record = tableData_[static_cast<std::size_t>(index)];
        if (record.type() == Period::PeriodStart) loadEditPeriodVC(record);
        else loadPregnancyInfoVC(record);
    }
    table.deselectRow(ip, true);
}

// ---- Screens --------------------------------------------------------------------------------------

void EnglishLogViewController::loadEditPeriodVC(const Period& record) {
    auto edit = std::make_shared<EditPeriodViewController>("EditPeriodViewController");
    edit->setPeriod(record);
    if (auto* nav = navigationController()) nav->pushViewController(edit, true);
}

void EnglishLogViewController::loadPregnancyInfoVC(const Period& record) {
    auto info = std::make_shared<MNPregnancyInfoTableViewController>(ui::TableViewStyle::Grouped);
    info->setPregnancy(record);
    if (auto* nav = navigationController()) nav->pushViewController(info, true);
}

// ---- Adding a start -------------------------------------------------------------------------------

AddPeriodStartHandler& EnglishLogViewController::addPeriodStartHandler() {
    if (!addPeriodStartHandler_) addPeriodStartHandler_ = std::make_unique<AddPeriodStartHandler>(navigationController());
    return *addPeriodStartHandler_;
}

void EnglishLogViewController::showDatePicker() {
    // The table stays blocked while the panel is open, so a second tap cannot open another. Both
    // panel callbacks, save and cancel, must unblock it or the list would stay dead.
    pastLogTable_->setUserInteractionEnabled(false);
    analytics::AnalyticsClient::first().logEvent("add_period_start_fromlog");
    analytics::AnalyticsClient::second().logEvent("add_period_start_fromlog");
    analytics::AnalyticsClient::first().logEvent("add_period_start");
    auto panel = std::make_shared<MNDatePickerView>(LocalizedFormat("%@:", {Localized("choose your period start date")}),
                                                    foundation::Clock::now(), this);
    // Limits the days on offer before the panel is shown.
    LimitToRecordDays(panel->datePicker());
    panel->showInView(*contentSubview_, static_cast<float>(viewBottomInset_));
}

void EnglishLogViewController::datePickerView(MNDatePickerView&, foundation::Date didSaveDate) {
    pastLogTable_->setUserInteractionEnabled(true);
    // The result may come after the screen is gone, so the callback holds only a weak reference
    // and does nothing once the controller no longer exists. An add that did not succeed leaves
    // the list as it is.
    ui::Weak<EnglishLogViewController> weak(this);
    addPeriodStartHandler().addDate(didSaveDate, [weak](bool success) {
        if (auto* self = weak.get(); self && success) self->loadDataAndUpdateUI();
    });
}

void EnglishLogViewController::datePickerViewDidCancel(MNDatePickerView&) {
    pastLogTable_->setUserInteractionEnabled(true);
}
