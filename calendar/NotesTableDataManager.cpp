/*
 * Feeds a table of day notes, one section per note, and carries out what the user picks for a
 * tapped row: edit, move to another day, delete or email. prepareData turns notesArray into the
 * titles and texts the table callbacks read, so it has to run after the array changes and before
 * the table reloads. A tap stores the note's day key and opens the option sheet; the later steps
 * work from that key rather than rely on the row index alone. Moves and deletions run in a
 * database transaction, and hasMoved or hasDeleted records success.
 */
#include "calendar/NotesTableDataManager.h"

#include "calendar/TabbedNotesViewController.h"
#include "fertility/MNDataHelper.h"
#include "model/Database.h"
#include "model/MNDataStore.h"
#include "model/NotesToldTogether.h"
#include "model/UIFunctions.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Strings.h"
#include "platform/mail/ComposeViewController.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "views/AppServices.h"
#include "views/DisplayTexts.h"

using foundation::Localized;

namespace {

constexpr long kContentLabelTag = 100;
constexpr int kRowTextLines = 400;

gfx::Font rowFont() { return gfx::Font::systemFont(17); }

std::string summaryOf(const MNNote2& note) {
    return MNDataHelper::summaryTextForNote(&note, note.date().value_or(foundation::Date()), false, false);
}

void showMessage(const std::string& message) {
    std::make_shared<ui::AlertView>("", message, nullptr, Localized("OK"), std::vector<std::string>{})->show();
}

// The pregnancy information of `note` kept on its day as a note of its own.
MNNote2 informationNoteFor(const MNNote2& note) {
    // The copy starts from an empty note, so it takes along nothing but the day and the pregnancy
    // information.
    MNNote2 kept;
    kept.setYyyymmdd(note.yyyymmdd());
    kept.setPregnancyInfoNote(note.pregnancyInfoNote());
    return kept;
}

} // namespace

NotesTableDataManager::NotesTableDataManager() = default;

// Titles and contents are filled in step, so a section number indexes both as well as notesArray.
// A note without a date is titled with a default Date.
void NotesTableDataManager::prepareData() {
    tableTitles.clear();
    tableContents.clear();
    const foundation::DateFormatter formatter("EEE MMM d");
    for (const MNNote2& note : notesArray) {
        tableTitles.push_back(formatter.stringFromDate(note.date().value_or(foundation::Date())));
        tableContents.push_back(summaryOf(note));
    }
}

std::optional<std::string> NotesTableDataManager::titleForHeader(ui::TableView&, int section) {
    if (section < 0 || section >= static_cast<int>(tableTitles.size())) return std::nullopt;
    return tableTitles[section];
}

std::optional<double> NotesTableDataManager::heightForRow(ui::TableView& table, ui::IndexPath indexPath) {
    if (indexPath.section < 0 || indexPath.section >= static_cast<int>(tableContents.size())) return std::nullopt;
    // The text is measured with the font, line limit and width that cellForRow gives its label, or
    // the row would not fit it. The extra 27 points are the 4 above the label and 23 below it.
    return TextSizeForLabel(tableContents[indexPath.section], rowFont(), kRowTextLines, table.bounds().width - 30).height + 27;
}

std::shared_ptr<ui::TableViewCell> NotesTableDataManager::cellForRow(ui::TableView& table, ui::IndexPath indexPath) {
    auto cell = table.dequeueReusableCell("LABEL_CTRL");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "LABEL_CTRL");
    auto label = std::dynamic_pointer_cast<ui::Label>(cell->contentView().viewWithTag(kContentLabelTag));
    // A reused cell already holds the tagged label, so it just gets a new frame and text.
    if (!label) {
        label = std::make_shared<ui::Label>(ui::Rect{});
        label->setTag(kContentLabelTag);
        label->setFont(rowFont());
        label->setTextColor(ui::Color::white(125.0 / 255.0));
        label->setNumberOfLines(kRowTextLines);
        cell->contentView().addSubview(label);
    }
    const std::string text =
        indexPath.section >= 0 && indexPath.section < static_cast<int>(tableContents.size()) ? tableContents[indexPath.section] : "";
    const double width = table.bounds().width - 30;
    label->setFrame({15, 4, width, TextSizeForLabel(text, rowFont(), kRowTextLines, width).height});
    label->setText(text);
    return cell;
}

void NotesTableDataManager::didSelectRow(ui::TableView& table, ui::IndexPath indexPath) {
    table.deselectRow(indexPath, true);
    if (indexPath.section < 0 || indexPath.section >= static_cast<int>(notesArray.size())) return;
    selectedNoteIndex = indexPath.section;
    // The key stays right when notesArray is rebuilt, where the index could come to mean another
    // note.
    selectedKey_ = notesArray[indexPath.section].yyyymmdd();
    optionSheet_ = std::make_shared<ui::ActionSheet>(
        "", this, Localized("Cancel"), std::nullopt,
        std::vector<std::string>{Localized("Edit Note"), Localized("Change Note's Date"), Localized("Delete Note"),
                                 Localized("Email Note")});
    optionSheet_->showInView(notesView.get());
}

void NotesTableDataManager::clickedButtonAtIndex(ui::ActionSheet& sheet, int index) {
    if (&sheet != optionSheet_.get()) return;
    // The local reference keeps the sheet alive to the end of this call, while clearing the member
    // first leaves it free for the next sheet.
    auto keep = optionSheet_;
    optionSheet_.reset();
    switch (index) {
    case 0:
        loadNotes(selectedNoteIndex);
        break;
    case 1:
        showDatePanel();
        break;
    case 2:
        deleteAlert_ = std::make_shared<ui::AlertView>("", Localized("Do you want to delete this note?"), this,
                                                       Localized("Cancel"), std::vector<std::string>{Localized("OK")});
        deleteAlert_->show();
        break;
    case 3:
        emailNote();
        break;
    default:
        break;
    }
}

// Index 1 is OK, which follows Cancel. The alert is compared by identity, so an answer from one
// other than the current deletion question is ignored.
void NotesTableDataManager::clickedButtonAtIndex(ui::AlertView& alert, int index) {
    if (&alert != deleteAlert_.get()) return;
    if (index == 1) deleteNote();
    deleteAlert_.reset();
}

// Looks the note up at the moment of use instead of keeping a copy from the tap, so callers must
// expect it to be gone by then.
std::optional<MNNote2> NotesTableDataManager::selectedNote() const {
    if (!selectedKey_) return std::nullopt;
    return MNNote2::noteOnYYYYMMDD(*selectedKey_);
}

void NotesTableDataManager::loadNotes(int index) {
    // The tapped day, even when the list was rebuilt since.
    std::optional<foundation::OptionalDate> day;
    if (selectedKey_ && index == selectedNoteIndex) {
        MNNote2 probe;
        probe.setYyyymmdd(*selectedKey_);
        day = probe.date();
    } else if (index >= 0 && index < static_cast<int>(notesArray.size())) {
        day = notesArray[index].date();
    }
    // The outer optional is empty when the index matches no note, the inner one when the note
    // yields no date; in both cases no editor opens.
    if (!day || !*day) return;
    auto editor = std::make_shared<TabbedNotesViewController>("TopTabViewController");
    editor->setDate(**day);
    if (auto* nav = calNavController.get())
        nav->presentViewController(std::make_shared<ui::NavigationController>(editor), true);
}

// The date panel is skipped because it can be a subview of the same host and must stay usable
// while the rest is blocked.
void NotesTableDataManager::setListTakesTouches(bool on) {
    ui::View* host = notesView.get();
    if (!host) return;
    for (const auto& v : host->subviews())
        if (v.get() != dateView.get()) v->setUserInteractionEnabled(on);
}

void NotesTableDataManager::showDatePanel() {
    ui::View* host = notesView.get();
    ui::View* panel = dateView.get();
    if (!host || !panel) return;
    if (auto* picker = dateTodayPicker.get()) picker->setDate(foundation::Clock::now(), true);
    ui::Rect f = panel->frame();
    // Starts just below the host's bottom edge so that the animation slides it up: in a host 600
    // high, a panel of 260 goes from y 600 to 340.
    f.y = host->bounds().height;
    panel->setFrame(f);
    if (panel->superview() != host) host->addSubview(panel->shared_from_this());
    // While the panel is up the list and its month header take no touches: the move acts on
    // the note tapped, and a month step under the panel would only confuse the choice.
    setListTakesTouches(false);
    ui::Animation::begin("load");
    f.y = host->bounds().height - f.height;
    panel->setFrame(f);
    ui::Animation::commit();
}

void NotesTableDataManager::datePanelDidHide() { setListTakesTouches(true); }

// Moves the note tapped last to the picker's day and returns whether it did; refusals other than a
// missing picker show a message. The list arrays are left as they are, and hasMoved tells that
// something changed.
bool NotesTableDataManager::changeDateForNote() {
    ui::DatePicker* picker = dateTodayPicker.get();
    if (!picker) return false;
    int year = 0, month = 0, day = 0;
    DateGetYearMonthDay(picker->date(), &year, &month, &day);
    if (MNNote2::noteOnMonth(month, day, year)) {
        showMessage(Localized("Failed to move note.  Another note on that date exists."));
        return false;
    }
    std::optional<MNNote2> note = selectedNote();
    const DayKey target = DayKeyFromDate(DateFromMonthDayYear(month, day, year));
    DatabaseHandle db = MNDataStore::defaultStore().currentDB();
    // The note gone meanwhile, a day the store cannot keep, or no store open: nothing moves.
    if (!note || target == 0 || !db) {
        showMessage(Localized("Failed to move note."));
        return false;
    }
    // The information left on the old day and the moved note go in together or not at all,
    // and their listeners hear of both at once.
    NotesToldTogether together;
    // Declared after the notification group, so it is destroyed before it on every way out.
    Database::Transaction unit(*db);
    bool ok = true;
    if (note->pregnancyInfoNote()) {
        MNNote2 kept = informationNoteFor(*note);
        ok = kept.save();
    }
    if (ok) {
        note->setYyyymmdd(target);
        // The information was saved on the old day above, so the moved note lets go of it;
        // otherwise both days would carry it.
        note->setPregnancyInfoNote(std::nullopt);
        ok = note->save();
    }
    if (ok) ok = unit.commit();
    if (!ok) {
        unit.rollback();
        showMessage(Localized("Failed to move note."));
        return false;
    }
    // Follows the note, so a further choice for the same row looks on its new day.
    selectedKey_ = target;
    hasMoved = true;
    return true;
}

// Deletes the note tapped last. Pregnancy information is saved as a note of its own in the same
// transaction, so a failure of either step undoes both. The list in memory changes after the
// commit has succeeded, and so still matches the store when it fails.
bool NotesTableDataManager::deleteNote() {
    std::optional<MNNote2> note = selectedNote();
    if (!note) return false;
    DatabaseHandle db = MNDataStore::defaultStore().currentDB();
    if (!db) return false;
    std::optional<MNNote2> kept;
    Database::Transaction unit(*db);
    bool ok = true;
    if (note->pregnancyInfoNote()) {
        kept = informationNoteFor(*note);
        ok = kept->save();
    }
    if (ok) ok = note->remove();
    if (ok) ok = unit.commit();
    if (!ok) {
        unit.rollback();
        showMessage(Localized("Failed to delete note."));
        return false;
    }
    const DayKey key = note->yyyymmdd();
    for (auto it = notesArray.begin(); it != notesArray.end(); ++it) {
        if (it->yyyymmdd() != key) continue;
        if (kept)
            *it = *kept;
        else
            notesArray.erase(it);
        // Leaving the loop here is required after erase, which has invalidated the iterator.
        break;
    }
    prepareData();
    if (auto* table = tbView.get()) table->reloadData();
    hasDeleted = true;
    return true;
}

std::string NotesTableDataManager::emailBodyForNote(const MNNote2& note) {
    const foundation::DateFormatter full(foundation::DateFormatter::Style::Full, foundation::DateFormatter::Style::None);
    const std::string heading = HTMLEscaped(full.stringFromDate(note.date().value_or(foundation::Date())));
    // Remarks and custom names are the user's own text: escaped before the line breaks become
    // markup.
    const std::string text = "<html><body>" + heading + "<br/><br/>" + HTMLEscaped(summaryOf(note)) + "</body></html>";
    return ReplacingNewlines(text, "<br/>");
}

// Ends quietly when the note is gone or the device cannot send mail.
void NotesTableDataManager::emailNote() {
    std::optional<MNNote2> note = selectedNote();
    if (!note) return;
    if (!mail::ComposeViewController::canSendMail()) return;
    auto composer = std::make_shared<mail::ComposeViewController>();
    composer->setMailComposeDelegate(AppServices::current()->mailComposeDelegate());
    composer->setSubject(Localized("Menolia Notes"));
    composer->setMessageBody(emailBodyForNote(*note), true);
    composer->navigationBar().setTintColor(ui::Color::whiteColor());
    composer_ = composer;
    if (auto* nav = calNavController.get())
        nav->presentViewController(composer, true, [] {
            // The callback captures nothing, so it does not depend on this manager still existing
            // when the composer has appeared.
            ui::Application::shared().setStatusBarStyle(ui::StatusBarStyle::LightContent);
        });
}
