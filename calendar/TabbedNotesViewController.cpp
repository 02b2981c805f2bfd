/*
 * Edits one day's note and its ovulation flag through four tabs that work on shared objects. The
 * note is held three times: as edited (note_), as last loaded or written (loaded_) and as Cancel
 * should leave it (opening_); the flag is held the same way. A write stores the difference between
 * loaded_ and note_ and then moves loaded_ on, and a commit moves opening_ too. viewDidLoad fills
 * all of this from the date, so setDate has to come before the view loads.
 */
#include "calendar/TabbedNotesViewController.h"

#include "calendar/MoodsViewController.h"
#include "calendar/NotesViewController.h"
#include "calendar/SymptomsViewController.h"
#include "fertility/MNTtcService.h"
#include "health/MNLifestyleViewController.h"
#include "model/DateFunctions.h"
#include "model/Period.h"
#include "model/TTCMethods.h"
#include "platform/analytics/Analytics.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"
#include "views/AppServices.h"
#include "views/Skin.h"

using foundation::Localized;

TabbedNotesViewController::TabbedNotesViewController(std::string interfaceFile)
    : interfaceFile_(std::move(interfaceFile)) {
    // The observers exist before the view does, so what they call must cope with that:
    // updateChildrenControllersData returns without tabs, and writeInBackground tests
    // isViewLoaded.
    auto& center = foundation::NotificationCenter::defaultCenter();
    ui::Weak<TabbedNotesViewController> weak(this);
    ttcObserver_ = center.addObserver(MNTTCStatusChangedNotification, [weak](const foundation::Notification&) {
        if (auto* self = weak.get()) self->ttcStatusChanged();
    });
    // Phones end a background application without notice: the edits are written on the way out.
    auto write = [weak](const foundation::Notification&) {
        if (auto* self = weak.get()) self->writeInBackground();
    };
    backgroundObserver_ = center.addObserver(ui::ApplicationDidEnterBackgroundNotification, write);
    terminateObserver_ = center.addObserver(ui::ApplicationWillTerminateNotification, write);
}

void TabbedNotesViewController::viewDidLoad() {
    TopTabViewController::viewDidLoad();
    headerView().setFillColor(MNSkin::currentNavBarColor());
    if (auto* nav = navigationController()) nav->navigationBar().setTranslucent(false);
    setTitle(foundation::DateFormatter::localizedString(date_, foundation::DateFormatter::Style::Medium,
                                                        foundation::DateFormatter::Style::None));
    navigationItem().setLeftBarButtonItem(ui::BarButtonItem::make(
        Localized("Cancel"), ui::BarButtonItemStyle::Bordered, this, &TabbedNotesViewController::cancel));
    navigationItem().setRightBarButtonItem(ui::BarButtonItem::make(
        Localized("Save"), ui::BarButtonItemStyle::Bordered, this, &TabbedNotesViewController::save));

    DateGetYearMonthDay(date_, &year_, &month_, &day_);
    if (auto stored = MNNote2::noteOnMonth(month_, day_, year_)) {
        note_ = *stored;
    } else {
        // A day without a stored note starts from an empty one that carries the day's key, so a
        // first save lands on this day.
        note_ = MNNote2();
        note_.setYyyymmdd(DayKeyFromDate(DateFromMonthDayYear(month_, day_, year_)));
    }
    loaded_ = note_;
    opening_ = note_;
    isOvulationToday_->value = Period::containsOvulationDate(note_.date());
    ovulationWritten_ = ovulationAtOpening_ = isOvulationToday_->value;

    symptoms_ = std::make_shared<SymptomsViewController>();
    symptoms_->setTitle(Localized("Symptoms"));
    notes_ = std::make_shared<NotesViewController>();
    notes_->setTitle(Localized(MNTtcService::sharedService().enabledTTCMode() ? "TTC" : "Notes"));
    // The handler is kept by a tab this editor owns, so it holds the editor weakly; a strong
    // reference would keep the two alive for each other.
    notes_->setSaveNoteHandler([weak = ui::Weak<TabbedNotesViewController>(this)] {
        auto* self = weak.get();
        return self && self->commitNote();
    });
    moods_ = std::make_shared<MoodsViewController>();
    moods_->setTitle(Localized("Moods"));
    lifestyle_ = std::make_shared<MNLifestyleViewController>();
    lifestyle_->setTitle(Localized("Lifestyle"));
    // A deleted sleep entry or an activated calorie counter is written at once and stays after
    // Cancel, like the Notes tab's save.
    lifestyle_->setSaveNoteHandler([weak = ui::Weak<TabbedNotesViewController>(this)] {
        auto* self = weak.get();
        return self && self->commitNote();
    });
    ui::NavigationController* nav = navigationController();
    for (DayNoteTab* tab : std::initializer_list<DayNoteTab*>{notes_.get(), lifestyle_.get(), symptoms_.get(), moods_.get()})
        tab->setNavController(nav);
    updateChildrenControllersData();
    setViewControllers({notes_, lifestyle_, symptoms_, moods_});
}

void TabbedNotesViewController::viewDidAppear(bool) {
    AppServices::current()->setCurrentNavController(navigationController());
}

void TabbedNotesViewController::updateChildrenControllersData() {
    // notes_ stands for all four tabs: viewDidLoad makes them together before its own call to this
    // method.
    if (!notes_) return;
    const bool ttc = MNTtcService::sharedService().enabledTTCMode();
    notes_->setNote(&note_);
    notes_->setIsOvulationToday(isOvulationToday_);
    notes_->setTtcMode(ttc);
    notes_->setTtcMethods(TTCMethods::defaultMethods().enabledMethods());
    symptoms_->setNote(&note_);
    symptoms_->setIsSpotting(!Period::isDatePeriodDayAtAnytimeWithAllowance(date_));
    moods_->setNote(&note_);
    lifestyle_->setNote(&note_);
    lifestyle_->setIsOvulationToday(isOvulationToday_);
    lifestyle_->setTtcMode(ttc);
}

void TabbedNotesViewController::updateChildrenControllersUI() {
    for (DayNoteTab* tab : std::initializer_list<DayNoteTab*>{notes_.get(), symptoms_.get(), moods_.get(), lifestyle_.get()})
        if (tab) tab->updateUI();
}

void TabbedNotesViewController::ttcStatusChanged() {
    updateChildrenControllersData();
    updateChildrenControllersUI();
}

// ---- Writing --------------------------------------------------------------------------------------

bool TabbedNotesViewController::writeOvulation(bool wanted) {
    // Compared with the value last written, not with the store. If the flag was opened off and
    // switched on, a background write stores it, and a following Save returns here at once.
    if (wanted == ovulationWritten_) return true;
    bool ok = true;
    if (!wanted) {
        // A day that already has the wanted state counts as success: no event to remove leaves ok
        // true, and so does an ovulation already logged when one is wanted.
        if (auto event = Period::ovulationOnDate(note_.date())) ok = event->remove();
    } else if (!Period::containsOvulationDate(note_.date())) {
        Period event;
        event.setType(Period::Ovulation);
        if (auto day = note_.date()) event.setDate(*day);
        ok = event.save();
    }
    if (ok) ovulationWritten_ = wanted;
    return ok;
}

bool TabbedNotesViewController::writeEdits() {
    // The note and the flag are written independently: a failed note does not hold back the flag,
    // and whichever failed stays different from its baseline and is tried again by the next write.
    const bool noteSaved = MNNote2::saveChanges(loaded_, note_);
    if (noteSaved) loaded_ = note_;
    const bool ovulationSaved = writeOvulation(isOvulationToday_->value);
    return noteSaved && ovulationSaved;
}

bool TabbedNotesViewController::commitEdits() {
    // When just one of the two writes worked, the opening state stays, so Cancel can still undo
    // the half that was stored.
    if (!writeEdits()) return false;
    opening_ = loaded_;
    ovulationAtOpening_ = ovulationWritten_;
    return true;
}

bool TabbedNotesViewController::commitNote() {
    if (!MNNote2::saveChanges(loaded_, note_)) {
        showSaveFailedAlert();
        return false;
    }
    // Moving both baselines puts the note beyond Cancel, while the flag's are left alone and
    // Cancel still covers it.
    loaded_ = note_;
    opening_ = loaded_;
    return true;
}

bool TabbedNotesViewController::_save() {
    analytics::AnalyticsClient::first().logEvent("add_note_saved");
    analytics::AnalyticsClient::second().logEvent("add_note_saved");
    return writeEdits();
}

void TabbedNotesViewController::showSaveFailedAlert() {
    std::make_shared<ui::AlertView>("", Localized("The note could not be saved."), nullptr, Localized("OK"),
                                    std::vector<std::string>{})
        ->show();
}

void TabbedNotesViewController::save() {
    if (!_save()) {
        showSaveFailedAlert();
        return;
    }
    // Set before the dismissal, because viewWillDisappear would otherwise save and log a second
    // time. A failed save returns above, leaving the editor open for another try.
    hasSaved_ = true;
    dismissViewController(true);
}

void TabbedNotesViewController::cancel() {
    // Set first, so that viewWillDisappear does not write the very edits being dropped.
    isCancelling_ = true;
    // Edits written on the way to the background go back to what the day held at opening.
    if (!loaded_.hasSameDataWith(opening_) || ovulationWritten_ != ovulationAtOpening_) {
        bool ok = MNNote2::saveChanges(loaded_, opening_);
        if (ok) loaded_ = opening_;
        // The call stands left of && so that the flag is put back even when the note could not be.
        ok = writeOvulation(ovulationAtOpening_) && ok;
        if (!ok) showSaveFailedAlert();
    }
    dismissViewController(true);
}

void TabbedNotesViewController::writeInBackground() {
    // After Save or Cancel the outcome is settled, and a write while the screen is still closing
    // would undo a Cancel.
    if (!isViewLoaded() || isCancelling_ || hasSaved_) return;
    // With nothing in either copy there is no note to carry over: a write would store an empty
    // note only to remove it again, and a kill in between would keep it.
    const bool ok = loaded_.hasEmptyData() && note_.hasEmptyData() ? writeOvulation(isOvulationToday_->value)
                                                                    : writeEdits();
    if (!ok) showSaveFailedAlert();
}

void TabbedNotesViewController::viewWillDisappear(bool animated) {
    TopTabViewController::viewWillDisappear(animated);
    ui::NavigationController* nav = navigationController();
    // Disappearing under a pushed screen is not leaving. The last test covers an editor inside a
    // presented navigation controller, where the dismissal is the container's and not this
    // controller's own.
    const bool leaving = isBeingDismissed() || isMovingFromParentViewController() || (nav && nav->isBeingDismissed());
    if (!leaving || isCancelling_ || hasSaved_) return;
    // The screen goes whatever the outcome; a failure is told on the screen beneath.
    if (!_save()) showSaveFailedAlert();
}
