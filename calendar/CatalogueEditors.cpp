/*
 * Drives the list and editor screens for symptoms and moods from one set of templates, with a
 * catalogue struct supplying the texts, cell ids, icon counts and model calls. The list keeps its
 * own copies of the standard and custom entries and reads them again whenever it appears. A tap on
 * a custom row hands a copy of that entry to an editor, which must receive it before its view
 * loads. Successful saves and show/hide changes refresh the model through preload() and then post
 * the catalogue's update notification; deletion does the same from a background callback with the
 * remove notification.
 */
#include "calendar/CatalogueEditors.h"

#include <cmath>
#include <cstdio>

#include "calendar/AddCustomMoodViewController.h"
#include "calendar/AddCustomSymptomViewController.h"
#include "calendar/NoteTabSupport.h"
#include "model/MNNote2.h"
#include "model/TextValues.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"
#include "views/Skin.h"
#include "views/SwitchData.h"

using foundation::Localized;

// ---- The two catalogues ---------------------------------------------------------------------------

std::string catalogueIconTitle(const char* format, int icon) {
    // snprintf cuts off what does not fit, so a longer format must still come out under 48
    // characters with its terminator. Icon 7 with the symptom title format gives "symptom07-".
    char text[48];
    std::snprintf(text, sizeof text, format, icon);
    return text;
}


// Only the displayed text changes; the stored name stays "Flow Notes". The comparison ignores
// case, and the result goes through Localized either way.
std::string SymptomCatalogue::standardRowText(const Symptom& entry) {
    return Localized(EqualsIgnoringCase(entry.name(), "Flow Notes") ? std::string("Flow") : entry.name());
}

// A custom symptom needs a value map besides its picture, which a mood does not. The image name is
// built with the title format, so icon 5 is stored as "symptom05-", the same text buildIcons()
// later compares to find the button again.
void SymptomCatalogue::fillCustom(Symptom& entry, int icon) {
    entry.setValue_map(Symptom::DefaultValueMap);
    entry.setImage_name(catalogueIconTitle(iconTitleFormat, icon));
}

// Builds the file name of the button's picture, not the stored name: icon 5 gives "symptom05.png"
// and, pressed, "symptom05pressed.png".
std::string SymptomCatalogue::iconPicture(int icon, bool pressed) {
    return catalogueIconTitle(iconImageFormat, icon) + (pressed ? "pressed.png" : ".png");
}


std::string MoodCatalogue::standardRowText(const Mood& entry) { return Localized(entry.name()); }

// Stores "mood03" for icon 3, without the "moods/" folder that iconPicture() puts in front of the
// file name.
void MoodCatalogue::fillCustom(Mood& entry, int icon) { entry.setImage_name(catalogueIconTitle(iconTitleFormat, icon)); }

std::string MoodCatalogue::iconPicture(int icon, bool pressed) {
    return catalogueIconTitle(iconImageFormat, icon) + (pressed ? "pressed.png" : ".png");
}

namespace {

// Shows the title as given, so callers localize it first. There is no delegate, so nothing is
// called back when the message is dismissed.
void showMessage(const std::string& title) {
    std::make_shared<ui::AlertView>(title, "", nullptr, Localized("OK"), std::vector<std::string>{})->show();
}

// Both texts are lookup keys: save() and deleteEntry() pass them through Localized before showing
// them.
constexpr const char* kSaveFailed = "The change could not be saved.";
constexpr const char* kDeleteFailed = "The entry could not be deleted.";

} // namespace

// ---- List -----------------------------------------------------------------------------------------

template <class C>
CatalogueListViewController<C>::CatalogueListViewController(ui::TableViewStyle style) : ui::TableViewController(style) {}

template <class C>
void CatalogueListViewController<C>::viewDidLoad() {
    tableView()->setBackgroundView(nullptr);
    tableView()->setBackgroundColor(ui::Color::rgb(239, 239, 244));
    tableView()->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    tableView()->setAlwaysBounceVertical(true);
    // Filled here as well as on appearing, so the row counts already match the catalogue once the
    // view has loaded.
    standard_ = C::standardEntries();
    custom_ = C::customEntries();
}

// The editor pops back to this screen after a save or a deletion, so reading the catalogue again
// here is what makes the change visible in the list.
template <class C>
void CatalogueListViewController<C>::viewWillAppear(bool animated) {
    ui::TableViewController::viewWillAppear(animated);
    setTitle(Localized(C::listTitle));
    updateDataAndUI();
}

// Both vectors are replaced, so pointers and references into them from before the call no longer
// hold. The reload must follow at once, because rows and switches address entries by index.
template <class C>
void CatalogueListViewController<C>::updateDataAndUI() {
    standard_ = C::standardEntries();
    custom_ = C::customEntries();
    if (isViewLoaded()) tableView()->reloadData();
}

// Chooses the editor class at compile time: the symptom editor for SymptomCatalogue, the mood
// editor for any other catalogue. The entry is copied into the editor, so the pointer need only be
// valid during this call.
template <class C>
void CatalogueListViewController<C>::loadAddEdit(const Entry* entry) {
    using Editor = std::conditional_t<std::is_same_v<C, SymptomCatalogue>, AddCustomSymptomViewController,
                                      AddCustomMoodViewController>;
    auto editor = std::make_shared<Editor>();
    editor->setTitle(Localized(C::addRow));
    if (entry) {
        editor->setTitle(Localized(C::editTitle));
        // Must come before the push, since the editor's viewDidLoad() fills its fields from this
        // copy and its section count depends on it.
        editor->setEntryCopy(*entry);
    }
    if (auto* nav = navigationController()) nav->pushViewController(editor, true);
}

// Finds the entry through the row number stored in the switch, writes the new state and announces
// it. The switch means "shown" while the model stores "hidden", hence the negation.
template <class C>
void CatalogueListViewController<C>::hideShowItem(ui::Switch& sender) {
    auto* data = dynamic_cast<SwitchData*>(&sender);
    // The row is checked against the current list because the index comes from a control and the
    // list may have been reloaded since.
    if (!data || data->row() < 0 || static_cast<std::size_t>(data->row()) >= standard_.size()) return;
    Entry& entry = standard_[static_cast<std::size_t>(data->row())];
    const bool wasHidden = entry.hidden();
    entry.setHidden(!sender.isOn());
    if (!entry.save()) {
        // A failed write puts both the copy and the switch back. If the entry was visible,
        // wasHidden is false and the switch animates back to on.
        entry.setHidden(wasHidden);
        sender.setOn(!wasHidden, true);
        return;
    }
    // The model is refreshed before the post, so observers run after the new state has been
    // loaded.
    C::preload();
    foundation::NotificationCenter::defaultCenter().post(C::updateNotification, nullptr, this);
}

// The custom section has one extra row, the "add" row at the top: three custom entries give four
// rows, and none still gives one.
template <class C>
int CatalogueListViewController<C>::numberOfRows(ui::TableView&, int section) {
    return section == 0 ? static_cast<int>(custom_.size()) + 1 : static_cast<int>(standard_.size());
}

template <class C>
std::shared_ptr<ui::TableViewCell> CatalogueListViewController<C>::cellForRow(ui::TableView& table, ui::IndexPath indexPath) {
    if (indexPath.section == 0) {
        auto cell = table.dequeueReusableCell(C::customCellID);
        if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, C::customCellID);
        cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
        // Row 0 is the "add" row, which shifts the entries by one: row 3 shows custom_[2]. at()
        // throws on a row the list does not hold.
        cell->textLabel()->setText(indexPath.row == 0 ? Localized(C::addRow)
                                                      : Localized(custom_.at(static_cast<std::size_t>(indexPath.row - 1)).name()));
        return cell;
    }
    auto cell = table.dequeueReusableCell(C::standardCellID);
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, C::standardCellID);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        // The switch and its target are created once per cell. A reused cell keeps them, so only
        // the row number and state are set again below.
        auto sw = std::make_shared<SwitchData>(ui::Rect{195, 6, 30, 30});
        sw->setTag(kSwitchTag);
        sw->addTarget(this, &CatalogueListViewController::hideShowItem, ui::ControlEvent::ValueChanged);
        cell->setAccessoryView(sw);
    }
    const Entry& entry = standard_.at(static_cast<std::size_t>(indexPath.row));
    cell->textLabel()->setText(C::standardRowText(entry));
    if (auto* sw = dynamic_cast<SwitchData*>(cell->accessoryView().get())) {
        // Needed on each pass: a recycled cell still carries the row it showed before, and
        // hideShowItem() would change the wrong entry.
        sw->setRow(indexPath.row);
        sw->setOn(!entry.hidden());
    }
    return cell;
}

template <class C>
std::optional<std::string> CatalogueListViewController<C>::titleForHeader(ui::TableView&, int section) {
    return section == 0 ? Localized(C::customHeader) : std::string();
}

// Standard rows react only through their switch. In the custom section the same shift by one
// applies as in cellForRow(), with a bounds check before a pointer into the list is handed on.
template <class C>
void CatalogueListViewController<C>::didSelectRow(ui::TableView& table, ui::IndexPath indexPath) {
    table.deselectRow(indexPath, true);
    if (indexPath.section != 0) return;
    if (indexPath.row == 0) loadAddEdit(nullptr);
    else if (static_cast<std::size_t>(indexPath.row - 1) < custom_.size())
        loadAddEdit(&custom_[static_cast<std::size_t>(indexPath.row - 1)]);
}

// ---- Editor ---------------------------------------------------------------------------------------

template <class C>
CustomEntryEditorViewController<C>::CustomEntryEditorViewController(std::string interfaceFile)
    : interfaceFile_(std::move(interfaceFile)) {
    // The name field and the switch exist from construction, so nameField() and showSwitch() can
    // be used before the view is loaded.
    const double width = ui::Screen::applicationFrame().width;
    nameField_ = std::make_shared<ui::TextField>(ui::Rect{20, 8, width - 40, 30});
    showSwitch_ = std::make_shared<ui::Switch>();
    auto& center = foundation::NotificationCenter::defaultCenter();
    // The observers hold the controller weakly, so a keyboard notification that arrives after it
    // is gone does nothing.
    ui::Weak<CustomEntryEditorViewController> weak(this);
    showObserver_ = center.addObserver(ui::KeyboardWillShowNotification, [weak](const foundation::Notification& n) {
        if (auto* self = weak.get()) self->willShowKeyboard(n);
    });
    hideObserver_ = center.addObserver(ui::KeyboardWillHideNotification, [weak](const foundation::Notification&) {
        // The toolbar is created in loadView(), so it is still null if a keyboard hides before the
        // view is loaded.
        if (auto* self = weak.get(); self && self->doneToolBar_) self->doneToolBar_->setHidden(true);
    });
}

// The table sits in contentSubview_, while the toolbar is a sibling added after it. The bar
// therefore lies above the table and stays put when viewWillLayoutSubviews() moves the content.
template <class C>
void CustomEntryEditorViewController<C>::loadView() {
    auto root = std::make_shared<ui::View>(ui::Screen::applicationFrame());
    root->setBackgroundColor(ui::Color::rgb(239, 239, 244));
    const ui::Rect b = root->bounds();
    contentSubview_ = std::make_shared<ui::View>(b);
    root->addSubview(contentSubview_);
    tableView_ = std::make_shared<ui::TableView>(contentSubview_->bounds(), ui::TableViewStyle::Grouped);
    tableView_->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    contentSubview_->addSubview(tableView_);
    // Not added to a parent here; cellForRow() places it in the icon row, and heightForRow() takes
    // the row's height from its frame.
    iconsContainerView_ = std::make_shared<ui::View>(ui::Rect{0, 0, b.width, C::iconsHeight});
    iconsContainerView_->setBackgroundColor(ui::Color::whiteColor());
    doneToolBar_ = std::make_shared<ui::Toolbar>(ui::Rect{0, b.height - ui::Toolbar::kHeight, b.width, ui::Toolbar::kHeight});
    doneToolBar_->setHidden(true);
    root->addSubview(doneToolBar_);
    setView(root);
}

template <class C>
void CustomEntryEditorViewController<C>::viewDidLoad() {
    // The skin's colour tints the bar's items; the bar keeps its light face.
    doneToolBar_->setTintColor(MNSkin::currentNavBarColor());
    auto done = ui::BarButtonItem::make(Localized("Done"), ui::BarButtonItemStyle::Bordered, this,
                                        &CustomEntryEditorViewController::hideKeyboard);
    doneToolBar_->setItems({std::make_shared<ui::BarButtonItem>(ui::BarButtonSystemItem::FlexibleSpace), done});
    auto saveItem = ui::BarButtonItem::make(Localized("Save"), ui::BarButtonItemStyle::Done, this,
                                            &CustomEntryEditorViewController::save);
    // Save stays off for a new entry until changeSaveStatus() finds a name. An existing entry
    // already has one, so it is switched on further down.
    saveItem->setEnabled(false);
    navigationItem().setRightBarButtonItem(saveItem);

    nameField_->setPlaceholder(Localized(C::placeholder));
    if (!C::capitalises) nameField_->setAutocapitalizationType(ui::AutocapitalizationType::None);
    nameField_->setDelegate(this);
    showSwitch_->setOn(true);
    if (entry_) {
        nameField_->setText(entry_->name());
        showSwitch_->setOn(!entry_->hidden());
        saveItem->setEnabled(true);
    }
    // Runs after the entry has been set, because the initial selection depends on its stored image
    // name.
    buildIcons();
    tableView_->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    tableView_->setAlwaysBounceVertical(true);
}

// Lays the icons out in three columns of 87 points and selects the starting one. The old list is
// cleared but its buttons are not taken out of the container, so this is meant to run once per
// loaded view.
template <class C>
void CustomEntryEditorViewController<C>::buildIcons() {
    const double width = ui::Screen::applicationFrame().width;
    // Three buttons take 261 points and the rest is split into four gaps, rounded down. A width of
    // 320 gives (320 - 261) * 0.25 = 14.75, so 14.
    const double m = std::trunc((width - 261) * 0.25);
    icons_.clear();
    for (int n = 1; n <= C::iconCount; ++n) {
        const int i = n - 1;
        // Column is i % 3 and row is i / 3 in whole numbers. With a gap of 14, icon 5 has i = 4
        // and lands at x = 115, y = 52. The 29 symptom icons fill ten rows ending at 420, inside
        // iconsHeight of 430; 14 moods end at 210 of 220.
        auto icon = std::make_shared<ButtonData>(ui::Rect{m + (i % 3) * (m + 87), 10.0 + 42 * (i / 3), 87, 32});
        icon->setValue(n);
        icon->addTarget(this, &CustomEntryEditorViewController::selectIcon, ui::ControlEvent::TouchUpInside);
        // The title is never seen; it serves as the key that is matched with the entry's stored
        // image name below.
        icon->setTitle(catalogueIconTitle(C::iconTitleFormat, n));
        icon->titleLabel().setHidden(true);
        icon->setImage(ui::Image::named(C::iconPicture(n, false)));
        const auto pressed = ui::Image::named(C::iconPicture(n, true));
        icon->setImage(pressed, ui::ControlState::Selected);
        icon->setImage(pressed, ui::ControlState::Highlighted);
        iconsContainerView_->addSubview(icon);
        icons_.push_back(icon);
    }
    // The first icon is the default, both for a new entry and for a stored name that matches no
    // button.
    std::shared_ptr<ButtonData> initial = icons_.empty() ? nullptr : icons_.front();
    if (entry_)
        for (auto& icon : icons_)
            if (icon->title(ui::ControlState::Normal).value_or("") == entry_->image_name()) initial = icon;
    if (initial) {
        selectedButton_ = initial;
        initial->setSelected(true);
    }
    ui::Rect frame = iconsContainerView_->frame();
    iconsContainerView_->setFrame({frame.x, frame.y, width, C::iconsHeight});
}

// Keeps the content below the bars at the top: a guide of 64 in a view 568 high leaves 504 for the
// table.
template <class C>
void CustomEntryEditorViewController<C>::viewWillLayoutSubviews() {
    const double top = topLayoutGuideLength();
    const ui::Rect b = view()->bounds();
    contentSubview_->setFrame({0, top, b.width, b.height - top});
}

// Each row has its own cell id, since the name field, switch and icon container are single shared
// views that can sit in only one cell. Section 2, the delete row, appears only while entry_ is
// set.
template <class C>
std::shared_ptr<ui::TableViewCell> CustomEntryEditorViewController<C>::cellForRow(ui::TableView& table, ui::IndexPath indexPath) {
    const char* id = indexPath.section == 0 ? (indexPath.row == 0 ? C::nameCellID : C::switchCellID)
                                            : indexPath.section == 1 ? C::iconsCellID
                                                                     : C::deleteCellID;
    // A reused cell needs no refresh: its changing content lives in the shared controls, not in
    // the cell.
    if (auto reused = table.dequeueReusableCell(id)) return reused;
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, id);
    if (indexPath.section == 0) {
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        if (indexPath.row == 0) {
            cell->contentView().addSubview(nameField_);
        } else {
            cell->textLabel()->setText(Localized(C::showRow));
            cell->setAccessoryView(showSwitch_);
        }
    } else if (indexPath.section == 1) {
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        cell->contentView().addSubview(iconsContainerView_);
    } else {
        cell->textLabel()->setText(Localized(C::deleteRow));
        cell->textLabel()->setTextColor(ui::Color::redColor());
        cell->textLabel()->setTextAlignment(ui::TextAlignment::Center);
    }
    return cell;
}

template <class C>
std::optional<std::string> CustomEntryEditorViewController<C>::titleForHeader(ui::TableView&, int section) {
    return section == 1 ? Localized(C::iconsHeader) : std::string();
}

template <class C>
std::optional<double> CustomEntryEditorViewController<C>::heightForRow(ui::TableView&, ui::IndexPath indexPath) {
    return indexPath.section == 1 ? iconsContainerView_->frame().height : 44.0;
}

template <class C>
void CustomEntryEditorViewController<C>::didSelectRow(ui::TableView& table, ui::IndexPath indexPath) {
    table.deselectRow(indexPath, true);
    if (indexPath.section == 2) showDeleteAlert();
}

// The old button is deselected before the new one is selected, so tapping the current icon again
// leaves it selected. The loop finds the owning pointer for the raw sender.
template <class C>
void CustomEntryEditorViewController<C>::selectIcon(ui::Control& sender) {
    auto* tapped = dynamic_cast<ButtonData*>(&sender);
    if (!tapped) return;
    if (selectedButton_) selectedButton_->setSelected(false);
    for (auto& icon : icons_)
        if (icon.get() == tapped) selectedButton_ = icon;
    tapped->setSelected(true);
}

// The field asks before it applies the edit, so its text is still the old one here. The check of
// the Save button is therefore put off by half a second, with a weak reference in case the screen
// closes meanwhile.
template <class C>
bool CustomEntryEditorViewController<C>::shouldChangeCharacters(ui::TextField&, ui::TextRange, const std::string&) {
    ui::Weak<CustomEntryEditorViewController> weak(this);
    foundation::dispatchAfter(0.5, [weak] {
        if (auto* self = weak.get()) self->changeSaveStatus();
    });
    return true;
}

template <class C>
bool CustomEntryEditorViewController<C>::shouldReturn(ui::TextField&) {
    hideKeyboard();
    return true;
}

template <class C>
void CustomEntryEditorViewController<C>::changeSaveStatus() {
    if (auto item = navigationItem().rightBarButtonItem()) item->setEnabled(!nameField_->text().empty());
}

template <class C>
void CustomEntryEditorViewController<C>::hideKeyboard() {
    nameField_->resignFirstResponder();
}

template <class C>
void CustomEntryEditorViewController<C>::willShowKeyboard(const foundation::Notification& n) {
    // The Done bar exists only once loadView() has run.
    if (!isViewLoaded()) return;
    ui::Keyboard::placeBarOnTop(*doneToolBar_, n.userInfo.json());
}

// Checks for a duplicate name, writes a changed copy, and only then updates entry_, announces the
// change and leaves the screen.
template <class C>
void CustomEntryEditorViewController<C>::save() {
    // The entry is on its way out.
    if (deleting_) return;
    const std::string name = nameField_->text();
    std::optional<Entry> same = C::entryWithName(name);
    // An entry found under the same name is no conflict if it is the one being edited, so saving
    // without renaming works. For a new entry any match blocks the save.
    if (same && (!entry_ || same->primaryKey() != entry_->primaryKey())) {
        std::make_shared<ui::AlertView>(Localized(C::duplicateTitle), "", nullptr, Localized("OK"), std::vector<std::string>{})
            ->show();
        return;
    }
    // Starting from the existing record keeps the fields this screen does not show. A new record
    // goes into save() with the key -1.
    Entry written = entry_.value_or(Entry());
    if (!entry_) written.setPrimaryKey(-1);
    written.setName(name);
    written.setHidden(!showSwitch_->isOn());
    written.setCustom(true);
    C::fillCustom(written, selectedButton_ ? selectedButton_->value() : 1);
    if (!written.save()) {
        showMessage(Localized(kSaveFailed));
        return;
    }
    // Reached only after a successful write; until then the changes live in the local copy, so the
    // user can correct them and try again.
    entry_ = written;
    C::preload();
    foundation::NotificationCenter::defaultCenter().post(C::updateNotification, nullptr, this);
    if (auto* nav = navigationController()) nav->popViewController(true);
}

// Does nothing for a new entry or while a deletion is running. This controller is the alert's
// delegate, so the answer arrives in didDismissWithButtonIndex().
template <class C>
void CustomEntryEditorViewController<C>::showDeleteAlert() {
    if (!entry_ || deleting_) return;
    const std::string message = Localized("This cannot be undone. All past notes about") + " " + Localized(entry_->name()) +
                                " " + Localized("will be deleted.");
    const std::string cancel = C::localizesDeleteButtons ? Localized("Cancel") : std::string("Cancel");
    const std::string remove = C::localizesDeleteButtons ? Localized("Delete") : std::string("Delete");
    auto alert = std::make_shared<ui::AlertView>(Localized("Warning"), message, this, cancel, std::vector<std::string>{remove});
    alert->setTag(kDeleteAlertTag);
    alert->show();
}

template <class C>
void CustomEntryEditorViewController<C>::didDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) {
    // Delete is the only button besides Cancel and has index 1. The tag keeps other alerts from
    // triggering a deletion.
    if (alert.tag() == kDeleteAlertTag && buttonIndex == 1) deleteEntry();
}

template <class C>
void CustomEntryEditorViewController<C>::deleteEntry() {
    if (!entry_ || deleting_) return;
    // The key is copied out because the callback may run after the controller, and entry_ with it,
    // is gone.
    const std::int64_t pk = entry_->primaryKey();
    // Until the callback clears it, this flag blocks save(), a second alert and a second deletion.
    deleting_ = true;
    ui::Weak<CustomEntryEditorViewController<C>> weak(this);
    // The notes are rewritten off the main loop; the screens follow once it is stored, also
    // when this one has gone meanwhile.
    MNNote2::removeFromCatalogueAndNotesInBackground(*entry_, [weak, pk](bool stored) {
        auto* self = weak.get();
        if (stored) {
            // This part uses nothing of the controller, so the catalogue is refreshed and
            // observers are told even when self is null; the notification then has no sender.
            C::preload();
            foundation::NotificationCenter::defaultCenter().post(C::removeNotification, {{C::removeKey, pk}}, self);
        }
        if (!self) return;
        // Cleared on failure too, so the user can try the deletion again from the open editor.
        self->deleting_ = false;
        if (!stored) {
            showMessage(Localized(kDeleteFailed));
            return;
        }
        if (auto* nav = self->navigationController()) nav->popViewController(true);
    });
}

// The template bodies are in this source file and the header declares these instantiations extern,
// so another catalogue needs its own lines in both places, and its own editor in loadAddEdit().
template class CatalogueListViewController<SymptomCatalogue>;
template class CatalogueListViewController<MoodCatalogue>;
template class CustomEntryEditorViewController<SymptomCatalogue>;
template class CustomEntryEditorViewController<MoodCatalogue>;
