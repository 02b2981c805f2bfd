/*
 * Runs a form that sends a request for a new exercise: a name typed here, an optional MET with a
 * note that comes back from a pushed screen, and a submit row. submitRequest first checks the
 * account, then starts a task, keeps it in submitTask_ and covers the view with a loading overlay;
 * either outcome removes the overlay on the main queue. Disappearing, the app entering the
 * background and destruction all end in cancelAllNetworkRequests. Delayed and network callbacks
 * hold weak pointers, so they do nothing once the screen is gone.
 */
#include "health/MNCustomExerciseRequestViewController.h"

#include <algorithm>

#include "health/MNLifestyleService.h"
#include "health/MNLifestyleTexts.h"
#include "model/MNApplicationConfiguration.h"
#include "online/MNAccountService.h"
#include "online/MNCompanionNotifications.h"
#include "online/MNNetworkFailureAlert.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "views/MNLoadingView.h"

using foundation::Localized;

namespace {

const ui::Color kSubmitBlue = ui::Color{0, 0.47843137254901963, 1.0, 1};
constexpr const char* kFooter =
    "Submit a request to add a new exercise to MN's database of exercises. Add the exercise's MET \"metabolic "
    "equivalent\", to help us auto-calculate the calories expended by the requested exercise. Addition of new "
    "exercises will be subject to approval.";
constexpr std::uint64_t kAccountActive = 2;

} // namespace

// Covers a controller that is destroyed without having disappeared first.
MNCustomExerciseRequestViewController::~MNCustomExerciseRequestViewController() { cancelAllNetworkRequests(); }

void MNCustomExerciseRequestViewController::viewDidLoad() {
    setTitle(Localized("Request Exercise"));
    tableView()->setBackgroundColor(ui::Color::groupTableBackground());
    tableView()->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    tableView()->setAlwaysBounceVertical(true);
    // Created once and kept by the controller, so the name survives when its cell is built again.
    // As its delegate, this class hears of each edit through shouldChangeCharacters.
    nameTextField_ = std::make_shared<ui::TextField>();
    nameTextField_->setPlaceholder(Localized("Enter Exercise Name"));
    nameTextField_->setAutocorrectionType(ui::AutocorrectionType::No);
    nameTextField_->setDelegate(this);
    // The notification centre keeps the closure, so it captures a weak pointer rather than this,
    // which could dangle.
    ui::Weak<MNCustomExerciseRequestViewController> weak(this);
    backgroundObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
        ui::ApplicationDidEnterBackgroundNotification, [weak](const foundation::Notification&) {
            if (auto* self = weak.get()) self->cancelAllNetworkRequests();
        });
}

void MNCustomExerciseRequestViewController::viewWillAppear(bool animated) {
    ui::TableViewController::viewWillAppear(animated);
    // Brings the submit row's colour up to date when the user returns from another screen.
    updateSubmitStatus();
}

void MNCustomExerciseRequestViewController::viewWillDisappear(bool animated) {
    ui::TableViewController::viewWillDisappear(animated);
    // This also runs when the MET or sign-in screen is pushed on top, so a running submission does
    // not outlast the form's time on view.
    cancelAllNetworkRequests();
}

bool MNCustomExerciseRequestViewController::canSubmitRequest() const {
    // The null test covers calls made before viewDidLoad has created the field.
    return nameTextField_ && !nameTextField_->text().empty();
}

void MNCustomExerciseRequestViewController::updateSubmitStatus() {
    // Only the submit section is reloaded. Reloading section 0 would rebuild the cell that holds
    // the name field while the user is typing in it.
    if (isViewLoaded()) tableView()->reloadSections({1}, ui::TableViewRowAnimation::None);
}

std::optional<std::string> MNCustomExerciseRequestViewController::titleForFooter(ui::TableView&, int section) {
    if (section == 1) return std::string(kFooter);
    return std::nullopt;
}

std::shared_ptr<ui::TableViewCell> MNCustomExerciseRequestViewController::cellForRow(ui::TableView& table, ui::IndexPath indexPath) {
    if (indexPath.section == 0 && indexPath.row == 0) {
        auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "NameCellID");
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        const double inset = table.separatorInset().left;
        // The frame is set here because it depends on the table's current width: 320 with an inset
        // of 15 gives 290. The max keeps a very narrow table from giving a negative width.
        nameTextField_->setFrame({inset, 12, std::max(0.0, table.bounds().width - 2 * inset), 21});
        cell->contentView().addSubview(nameTextField_);
        return cell;
    }
    if (indexPath.section == 0) {
        auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, "MetCellID");
        cell->textLabel()->setText(Localized("MET"));
        // 0 means that no MET was given, so the row reads "optional" in grey; 3.5 would read
        // "3.50" in black.
        if (met_ == 0) {
            cell->detailTextLabel()->setText(Localized("optional"));
            cell->detailTextLabel()->setTextColor(ui::Color::lightGray());
        } else {
            cell->detailTextLabel()->setText(FillFloatFormat("%.2f", met_));
            cell->detailTextLabel()->setTextColor(ui::Color::black());
        }
        cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
        return cell;
    }
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "SubmitCellID");
    cell->textLabel()->setText(Localized("Submit Request"));
    cell->textLabel()->setTextAlignment(ui::TextAlignment::Center);
    // The colour, shouldHighlightRow and didSelectRow all ask canSubmitRequest, so a grey row
    // neither highlights nor submits. A new condition belongs in that method, to keep the three in
    // step.
    cell->textLabel()->setTextColor(canSubmitRequest() ? kSubmitBlue : ui::Color::lightGray());
    return cell;
}

bool MNCustomExerciseRequestViewController::shouldHighlightRow(ui::TableView&, ui::IndexPath indexPath) {
    // The name row does not highlight, since its text field takes the touches; in this section
    // only the MET row acts on a tap.
    if (indexPath.section == 0) return indexPath.row == 1;
    return canSubmitRequest();
}

void MNCustomExerciseRequestViewController::didSelectRow(ui::TableView& table, ui::IndexPath indexPath) {
    table.deselectRow(indexPath, true);
    if (indexPath.section == 0 && indexPath.row == 1) {
        // Ends editing first, so the keyboard is not left up for the name field when the MET
        // screen slides in.
        nameTextField_->resignFirstResponder();
        loadCustomExerciseInputMetVC();
    } else if (indexPath.section == 1 && canSubmitRequest()) {
        submitRequest();
    }
}

bool MNCustomExerciseRequestViewController::shouldChangeCharacters(ui::TextField&, ui::TextRange, const std::string&) {
    ui::Weak<MNCustomExerciseRequestViewController> weak(this);
    // This method is asked before the edit is applied: when "R" is typed into an empty field, the
    // text is still empty here. The delay lets the edit land, so that updateSubmitStatus sees the
    // new text.
    foundation::dispatchAfter(kSubmitStatusDelay, [weak] {
        if (auto* self = weak.get()) self->updateSubmitStatus();
    });
    // Every edit is accepted; the method serves only as a signal that the text is about to change.
    return true;
}

void MNCustomExerciseRequestViewController::customExerciseRequestInputMetTableViewControllerDidSetMET(
    MNCustomExerciseRequestInputMetTableViewController&, double met, const std::string& note) {
    met_ = met;
    metNote_ = note;
    // Reloads just the MET row, leaving the name cell and its field in place.
    if (isViewLoaded()) tableView()->reloadRows({{0, 1}}, ui::TableViewRowAnimation::Fade);
}

void MNCustomExerciseRequestViewController::submitRequest() {
    // Any other account status stops here with an offer to sign in. Nothing has been sent or
    // covered by an overlay yet, so Cancel leaves the form as it was.
    if (MNAccountService::sharedService().accountStatus() != kAccountActive) {
        auto alert = std::make_shared<ui::AlertController>(
            "", Localized("To submit a request, you must be signed in with a  Menolia account."), ui::AlertControllerStyle::Alert);
        alert->addAction({Localized("Cancel"), ui::AlertActionStyle::Cancel, {}});
        ui::Weak<MNCustomExerciseRequestViewController> weak(this);
        alert->addAction({Localized("Sign in"), ui::AlertActionStyle::Default, [weak] {
                              if (auto* self = weak.get()) self->loadSignInVC();
                          }});
        presentViewController(alert, true);
        return;
    }
    // Takes away an overlay left from an earlier submission; otherwise replacing the pointer would
    // leave the old view on screen with nothing to remove it.
    removeLoadingView();
    loadingView_ = std::make_shared<MNLoadingView>(view()->bounds());
    view()->addSubview(loadingView_);
    ui::Weak<MNCustomExerciseRequestViewController> weak(this);
    // The task is kept in submitTask_ so that cancelAllNetworkRequests can end it later. The name
    // and MET are read at this moment, so edits made afterwards do not affect the request.
    submitTask_.set(MNLifestyleService::sharedService().submitCustomExerciseRequestWithName(
        nameTextField_->text(), met_, metNote_,
        [weak] {
            // Views may be touched only on the main queue. The weak pointer is tested inside the
            // inner block, because the screen can go away between the reply and the moment this
            // block runs.
            foundation::dispatchMain([weak] {
                auto* self = weak.get();
                if (!self) return;
                self->removeLoadingView();
                auto alert = std::make_shared<ui::AlertController>(Localized("Your request has been submitted."), "",
                                                                   ui::AlertControllerStyle::Alert);
                alert->addAction({Localized("OK"), ui::AlertActionStyle::Default, {}});
                self->presentViewController(alert, true);
            });
        },
        [weak](const foundation::Error&) {
            // The name, MET and note are left untouched, so after a failure another tap on the
            // submit row sends the same request.
            foundation::dispatchMain([weak] {
                auto* self = weak.get();
                if (!self) return;
                self->removeLoadingView();
                ShowNetworkFailureAlert();
            });
        }));
}

// May be called at any time, also twice in a row: without an overlay it does nothing.
void MNCustomExerciseRequestViewController::removeLoadingView() {
    if (loadingView_) loadingView_->removeFromSuperview();
    loadingView_.reset();
}

void MNCustomExerciseRequestViewController::cancelAllNetworkRequests() {
    submitTask_.set(nullptr);
    // A cancelled request reports nothing: its overlay goes with it, so the screen is usable
    // when it comes back.
    removeLoadingView();
}

void MNCustomExerciseRequestViewController::loadCustomExerciseInputMetVC() {
    auto* nav = navigationController();
    // Without a navigation controller there is nowhere to push the screen, so the tap has no
    // effect.
    if (!nav) return;
    auto screen = std::make_shared<MNCustomExerciseRequestInputMetTableViewController>(ui::TableViewStyle::Grouped);
    screen->setDelegate(this);
    // The values must be in place before the push, because the screen fills its inputs from them
    // when its view loads.
    screen->setMet(met_);
    screen->setMetNote(metNote_);
    nav->pushViewController(screen, true);
}

void MNCustomExerciseRequestViewController::loadSignInVC() {
    auto* nav = navigationController();
    if (!nav) return;
    auto form = std::make_shared<MNSettingsAccountSetupTableViewController>(ui::TableViewStyle::Grouped);
    // The form reports back to the two settingsAccountSetup methods below, which decide where the
    // user lands.
    form->setDelegate(this);
    nav->pushViewController(form, true);
}

void MNCustomExerciseRequestViewController::settingsAccountSetupTableViewControllerDidFinish(MNSettingsAccountSetupTableViewController&) {
    auto* nav = navigationController();
    if (!nav) return;
    // Companion mode closes the whole navigation stack. Otherwise the stack returns to this form
    // with its entries intact, and the user has to tap submit again; signing in sends nothing by
    // itself.
    if (MNApplicationConfiguration::isCompanionMode()) nav->dismissViewController(true);
    else nav->popToViewController(this, false);
}

void MNCustomExerciseRequestViewController::settingsAccountSetupTableViewControllerDidDeclineInvitation(
    MNSettingsAccountSetupTableViewController&) {
    auto* nav = navigationController();
    if (!nav) return;
    // The dismissal may drop the last other owner of this screen. The strong pointer captured by
    // the completion keeps it alive until the notification has been posted.
    auto keep = shared_from_this();
    nav->dismissViewController(false, [keep] {
        // Posted only after the dismissal is done. The casts lead from the shared pointer's type
        // to exactly ui::ViewController*, since std::any gives its value back only for the very
        // type that was stored.
        foundation::NotificationCenter::defaultCenter().post(MNCompanionDeclinedNotification, nullptr,
                                                             std::any(static_cast<ui::ViewController*>(
                                                                 dynamic_cast<MNCustomExerciseRequestViewController*>(keep.get()))));
    });
}
