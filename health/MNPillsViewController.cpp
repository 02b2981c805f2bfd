/*
 * Runs two screens, a list of pills and an editor for one of them. The list rereads the pills each
 * time it appears, which is how it picks up what the editor saved or deleted. The editor works on
 * its own copy of the pill, handed over before its view loads. Save and delete both write first,
 * then call MNPill::preload and post a notification, and then leave the screen; on failure the
 * editor stays open with a message. Deletion finishes in a callback, and deleting_ blocks a save
 * or a second deletion until then.
 */
#include "health/MNPillsViewController.h"

#include "model/MNModelNotifications.h"
#include "model/MNNote2.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"

using foundation::Localized;

namespace {

constexpr const char* kListCellID = "pillsListID";

void showMessage(const std::string& title) {
    std::make_shared<ui::AlertView>(title, "", nullptr, Localized("OK"), std::vector<std::string>{})->show();
}

// The list and the editor hold their table in a content view below the navigation bar.
std::shared_ptr<ui::TableView> buildContent(ui::ViewController& screen, std::shared_ptr<ui::View>& content,
                                            ui::TableViewStyle style) {
    auto root = std::make_shared<ui::View>(ui::Screen::applicationFrame());
    root->setBackgroundColor(ui::Color::rgb(239, 239, 244));
    content = std::make_shared<ui::View>(root->bounds());
    root->addSubview(content);
    auto table = std::make_shared<ui::TableView>(content->bounds(), style);
    table->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    table->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    table->setAlwaysBounceVertical(true);
    content->addSubview(table);
    screen.setView(root);
    return table;
}

// The tables' automatic inset adjustment is off, so the content view itself is moved down. With a
// top guide of 64 and a view 568 high it starts at 64 and is 504 high, still ending at the bottom
// edge.
void placeBelowTopGuide(ui::ViewController& screen, ui::View& content) {
    const double top = screen.topLayoutGuideLength();
    const ui::Rect b = screen.view()->bounds();
    content.setFrame({0, top, b.width, b.height - top});
}

} // namespace

// ---- List -----------------------------------------------------------------------------------------

MNPillsViewController::MNPillsViewController(std::string interfaceFile) : interfaceFile_(std::move(interfaceFile)) {}

void MNPillsViewController::loadView() {
    pillsTableView_ = buildContent(*this, contentSubview_, ui::TableViewStyle::Grouped);
    pillsTableView_->setDataSource(this);
    pillsTableView_->setDelegate(this);
}

void MNPillsViewController::viewDidLoad() { setTitle(Localized("Add/Edit Pills")); }

void MNPillsViewController::viewWillAppear(bool) { loadDataAndUpdateUI(); }

void MNPillsViewController::viewWillLayoutSubviews() { placeBelowTopGuide(*this, *contentSubview_); }

void MNPillsViewController::loadDataAndUpdateUI() {
    pillsListArray_ = MNPill::allPills();
    // Before loadView there is no table; the array is filled all the same and the table reads it
    // once it exists.
    if (pillsTableView_) pillsTableView_->reloadData();
}

void MNPillsViewController::loadEditPillVC(const MNPill* pill) {
    auto editor = std::make_shared<MNEditPillsViewController>();
    // The editor takes a copy, so the pointer into pillsListArray_ need not outlive this call and
    // a later reload of the list can't change the pill being edited. Null opens the editor for a
    // new pill.
    if (pill) editor->setPill(*pill);
    if (auto* nav = navigationController()) nav->pushViewController(editor, true);
}

std::shared_ptr<ui::TableViewCell> MNPillsViewController::cellForRow(ui::TableView& table, ui::IndexPath indexPath) {
    auto cell = table.dequeueReusableCell(kListCellID);
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kListCellID);
    // Row 0 adds a pill, so row n shows pill n - 1: row 3 is pillsListArray_[2].
    cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
    // Pill names are the user's own: never looked up.
    cell->textLabel()->setText(indexPath.row == 0 ? Localized("Add New Pill")
                                                  : pillsListArray_.at(static_cast<std::size_t>(indexPath.row - 1)).name());
    return cell;
}

void MNPillsViewController::didSelectRow(ui::TableView& table, ui::IndexPath indexPath) {
    table.deselectRow(indexPath, true);
    if (indexPath.row == 0) loadEditPillVC(nullptr);
    else if (static_cast<std::size_t>(indexPath.row - 1) < pillsListArray_.size())
        loadEditPillVC(&pillsListArray_[static_cast<std::size_t>(indexPath.row - 1)]);
}

// ---- Editor ---------------------------------------------------------------------------------------

MNEditPillsViewController::MNEditPillsViewController(std::string interfaceFile) : interfaceFile_(std::move(interfaceFile)) {
    // The field and the switch exist from construction on, so their accessors can return
    // references before the view is loaded.
    const double width = ui::Screen::applicationFrame().width;
    editPillTextField_ = std::make_shared<ui::TextField>(ui::Rect{20, 8, width - 40, 30});
    editPillTextField_->setPlaceholder(Localized("Enter Pill Name"));
    editPillTextField_->setDelegate(this);
    hideShowSwitch_ = std::make_shared<ui::Switch>();
}

void MNEditPillsViewController::loadView() {
    tableView_ = buildContent(*this, contentSubview_, ui::TableViewStyle::Grouped);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
}

void MNEditPillsViewController::viewDidLoad() {
    auto saveItem = ui::BarButtonItem::make(Localized("Save"), ui::BarButtonItemStyle::Done, this,
                                            &MNEditPillsViewController::savePill);
    saveItem->setEnabled(false);
    navigationItem().setRightBarButtonItem(saveItem);
    // The switch says shown while the pill stores hidden, so the value is inverted here and again
    // in savePill. A new pill starts out shown.
    hideShowSwitch_->setOn(true);
    if (pill_) {
        editPillTextField_->setText(pill_->name());
        hideShowSwitch_->setOn(!pill_->hidden());
        saveItem->setEnabled(true);
    }
}

void MNEditPillsViewController::viewWillLayoutSubviews() { placeBelowTopGuide(*this, *contentSubview_); }

std::shared_ptr<ui::TableViewCell> MNEditPillsViewController::cellForRow(ui::TableView& table, ui::IndexPath indexPath) {
    // Each row has an identifier of its own because the text field and the switch are single views
    // owned by the editor. A reused cell thus already holds the right one and is returned
    // unchanged.
    const char* id = indexPath.section == 1 ? "deletePillID" : indexPath.row == 0 ? "PillNameID" : "ShowPillSwitchID";
    if (auto reused = table.dequeueReusableCell(id)) return reused;
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, id);
    if (indexPath.section == 0) {
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        if (indexPath.row == 0) {
            cell->contentView().addSubview(editPillTextField_);
        } else {
            cell->textLabel()->setText(Localized("Show Pill"));
            cell->setAccessoryView(hideShowSwitch_);
        }
    } else {
        cell->textLabel()->setText(Localized("Delete Pill"));
        cell->textLabel()->setTextColor(ui::Color::redColor());
        cell->textLabel()->setTextAlignment(ui::TextAlignment::Center);
    }
    return cell;
}

void MNEditPillsViewController::didSelectRow(ui::TableView& table, ui::IndexPath indexPath) {
    table.deselectRow(indexPath, true);
    if (indexPath.section == 1) showDeleteSymptomAlert();
}

// The field asks before it changes its text, so it still holds the old text here. Save is
// therefore enabled or disabled half a second later, from the text as it is then. The weak
// reference covers an editor closed in the meantime.
bool MNEditPillsViewController::shouldChangeCharacters(ui::TextField&, ui::TextRange, const std::string&) {
    ui::Weak<MNEditPillsViewController> weak(this);
    foundation::dispatchAfter(0.5, [weak] {
        if (auto* self = weak.get()) self->changeSaveStatus();
    });
    return true;
}

void MNEditPillsViewController::changeSaveStatus() {
    if (auto item = navigationItem().rightBarButtonItem()) item->setEnabled(!editPillTextField_->text().empty());
}

void MNEditPillsViewController::savePill() {
    // The pill is on its way out.
    if (deleting_) return;
    const std::string name = editPillTextField_->text();
    std::optional<MNPill> same = MNPill::pillWithName(name);
    // Saving a pill under its own unchanged name finds that same pill, with an equal key, and goes
    // on. A pill being added has no stored key to compare, so any match stops it.
    if (same && (!pill_ || same->primaryKey() != pill_->primaryKey())) {
        showMessage(Localized("Pill with the same name already exists."));
        return;
    }
    // The changes go into a copy, so a failed save leaves pill_ as it was and the user can try
    // again.
    MNPill written = pill_.value_or(MNPill());
    if (!pill_) written.setPrimaryKey(-1);
    written.setName(name);
    written.setHidden(!hideShowSwitch_->isOn());
    written.setImage_name(name);
    if (!written.save()) {
        showMessage(Localized("The change could not be saved."));
        return;
    }
    pill_ = written;
    // Runs before the post, so what it loads is in place when the observers react.
    MNPill::preload();
    foundation::NotificationCenter::defaultCenter().post(MNPillDidUpdate, nullptr, this);
    if (auto* nav = navigationController()) nav->popViewController(true);
}

void MNEditPillsViewController::showDeleteSymptomAlert() {
    // While a pill is being added there is nothing to delete, and during a deletion no second
    // alert may come up.
    if (!pill_ || deleting_) return;
    const std::string message = Localized("This cannot be undone. All past notes about") + " " + Localized(pill_->name()) +
                                " " + Localized("will be deleted.");
    auto alert = std::make_shared<ui::AlertView>(Localized("Warning"), message, this, Localized("Cancel"),
                                                 std::vector<std::string>{Localized("Delete")});
    alert->setTag(kDeleteAlertTag);
    alert->show();
}

void MNEditPillsViewController::didDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) {
    // The state is checked again, as it may have changed while the alert was up. Button 1 is
    // Delete, the one title given after Cancel.
    if (alert.tag() != kDeleteAlertTag || buttonIndex != 1 || !pill_ || deleting_) return;
    // Taken now because the callback needs the key even if the editor, and pill_ with it, is gone
    // by then.
    const std::int64_t pk = pill_->primaryKey();
    deleting_ = true;
    ui::Weak<MNEditPillsViewController> weak(this);
    // The notes are rewritten off the main loop; the screens follow once it is stored, also
    // when this one has gone meanwhile.
    MNNote2::removeFromCatalogueAndNotesInBackground(*pill_, [weak, pk](bool stored) {
        auto* self = weak.get();
        if (stored) {
            MNPill::preload();
            foundation::NotificationCenter::defaultCenter().post(MNPillDidRemove, {{"pillIDKey", pk}}, self);
        }
        if (!self) return;
        // Cleared on failure too, so that Save and Delete work again.
        self->deleting_ = false;
        if (!stored) {
            showMessage(Localized("The entry could not be deleted."));
            return;
        }
        if (auto* nav = self->navigationController()) nav->popViewController(true);
    });
}
