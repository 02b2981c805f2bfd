/*
 * Runs the form that edits the account's name and picture. On load the current user record is
 * copied into members; the name editor, the image picker and the icon chooser report back here and
 * change them. Done builds a JSON object from the members, including fields that have no row here,
 * and sends it. On success the returned record becomes the current one, the delegate is told and
 * the screen is popped; on failure the edits stay for another try.
 */
#include "online/MNOnlineProfileViewController.h"

#include "model/UIFunctions.h"
#include "online/MNAccountService.h"
#include "online/MNManagedImageView.h"
#include "online/MNNetworkFailureAlert.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "views/AppServices.h"
#include "views/MNLoadingView.h"

using foundation::Localized;

namespace {
// These are positions in the button list that addProfilePic() hands to the sheet, so the order
// there and the numbers here must change together.
enum PhotoSheetButton { TakePhoto = 0, ChoosePhoto = 1, ChooseSkinIcon = 2 };
constexpr int kNameLabelTag = 1;
constexpr int kPicLabelTag = 2;
} // namespace

MNOnlineProfileViewController::MNOnlineProfileViewController(std::string interfaceFile)
    : interfaceFile_(std::move(interfaceFile)) {}

MNOnlineProfileViewController::~MNOnlineProfileViewController() {
    // Unhooked first, so that a sheet still held elsewhere does not report to a screen that is
    // being destroyed.
    if (photoSheet_) photoSheet_->setDelegate(nullptr);
    cancelAllNetworkRequests();
}

// The interface file: the table filling the view, and the progress overlay laid over the whole
// view while a save runs.
void MNOnlineProfileViewController::loadView() {
    const auto frame = ApplicationFrameSize();
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, frame.width, frame.height});
    root->setBackgroundColor(ui::Color::groupTableBackground());
    tbView_ = std::make_shared<ui::TableView>(root->bounds(), ui::TableViewStyle::Grouped);
    tbView_->setDataSource(this);
    tbView_->setDelegate(this);
    root->addSubview(tbView_);
    progressView_ = std::make_shared<MNLoadingView>(root->bounds());
    setView(root);
}

void MNOnlineProfileViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setTitle(Localized("Profile"));
    navigationItem().setRightBarButtonItem(
        ui::BarButtonItem::make(Localized("Done"), ui::BarButtonItemStyle::Plain, this, &MNOnlineProfileViewController::done));

    picImageView_ = std::make_shared<MNManagedImageView>(ui::Rect{15, 7, kPhotoSide, kPhotoSide});
    picImageView_->setBackgroundColor(ui::Color::clear());
    auto& inner = picImageView_->imageView();
    inner.setContentMode(ui::ContentMode::AspectFill);
    inner.setCornerRadius(10);
    inner.setBorderColor(ui::Color::black());
    inner.setBorderWidth(0.2);
    // AspectFill lets a picture that is not square run past the frame; clipping cuts it there and
    // gives it the rounded corners.
    inner.setClipsToBounds(true);
    // Set before the user record is read, so the view has something to show while the photo loads
    // or when there is no address.
    picImageView_->setPlaceholderImage(ui::Image::named("default_user"));

    // Stays empty when there is no current user, and userInfoFromUI() then leaves the three
    // location keys out.
    location_ = nlohmann::json::object();
    tbView_->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    tbView_->setAlwaysBounceVertical(true);
    // Comes after the picture view is made, because the photo is skipped while that view is
    // missing.
    updateUIWithUserInfo();
}

void MNOnlineProfileViewController::updateUIWithUserInfo() {
    const auto user = MNAccountService::sharedService().currentUserInfo();
    // Without a current user the members stay as they are and nothing is prefilled.
    if (!user) return;
    companionName_ = user->companionName;
    twitter_ = user->twitter;
    pinterest_ = user->pinterest;
    instagram_ = user->instagram;
    tumblr_ = user->tumblr;
    blog_ = user->blog;
    biography_ = user->biography;
    gender_ = user->gender;
    if (picImageView_) {
        // The address has to be in the view first, since MNManageImageView() reads it from there.
        // An unchanged address keeps a picture that has already come.
        picImageView_->setUrl(user->companionPhotoURLString);
        MNManageImageView(AppServices::current()->objectManager(), picImageView_);
    }
    // The record keeps absent texts as empty ones, so each location value counts as present.
    location_["city"] = user->city;
    location_["country"] = user->country;
    location_["state"] = user->state;
}

void MNOnlineProfileViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // The rows start below the bar, as on the other account screens.
    if (auto* nav = navigationController()) nav->navigationBar().setTranslucent(false);
    tbView_->reloadData();
    validateRequiredFields();
}

void MNOnlineProfileViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    // Runs for every disappearance, so a screen pushed on top of this one stops a running save as
    // well.
    cancelAllNetworkRequests();
}

void MNOnlineProfileViewController::validateRequiredFields() {
    if (auto item = navigationItem().rightBarButtonItem()) item->setEnabled(!companionName_.empty());
}

void MNOnlineProfileViewController::cancelAllNetworkRequests() {
    // Noted before the task is cleared. With no save running, leaving the screen touches neither
    // the overlay nor the button.
    const bool running = updateTask_.get() != nullptr;
    updateTask_.set(nullptr);
    // A cancelled save reports nothing; the screen is ready for another try when it comes back.
    if (running) finishUpdate();
}

void MNOnlineProfileViewController::finishUpdate() {
    if (progressView_) progressView_->removeFromSuperview();
    // Goes by the name rule instead of simply turning Done on, so the button stays off if the name
    // is empty.
    validateRequiredFields();
}

void MNOnlineProfileViewController::done() { updateUserProfile(); }

nlohmann::json MNOnlineProfileViewController::userInfoFromUI() const {
    nlohmann::json info = nlohmann::json::object();
    // An empty name is left out of the object, as is an empty biography below, while the texts in
    // between are sent even when empty.
    if (!companionName_.empty()) info["companionName"] = companionName_;
    info["twitter"] = twitter_;
    info["pinterest"] = pinterest_;
    info["instagram"] = instagram_;
    info["tumblr"] = tumblr_;
    info["blog"] = blog_;
    // Sent as text, so a value of 2 goes out as the string "2".
    info["gender"] = std::to_string(gender_);
    // location_ is const in this method, and reading a missing key of a const JSON object is
    // undefined, so each key is looked for first.
    for (const char* key : {"city", "country", "state"})
        if (location_.contains(key)) info[key] = location_[key];
    if (!biography_.empty()) info["biography"] = biography_;
    // Holds a picture chosen on this screen. The one loaded from the address is never put here, so
    // an unchanged photo is not sent again.
    if (profileImage_) {
        const std::string jpeg = profileImage_->jpegData(kPhotoQuality);
        // If the encoding gives no bytes, the photo is left out and the other fields are still
        // saved.
        if (!jpeg.empty())
            info["companionPhotoData"] = nlohmann::json::binary(std::vector<std::uint8_t>(jpeg.begin(), jpeg.end()));
    }
    return info;
}

void MNOnlineProfileViewController::updateUserProfile() {
    // The progress overlay is made in loadView(), so it can be used from here on once the view is
    // loaded.
    if (!isViewLoaded()) return;
    progressView_->setFrame(view()->bounds());
    view()->addSubview(progressView_);
    // Keeps a second tap from starting another save; finishUpdate() brings the button back.
    if (auto item = navigationItem().rightBarButtonItem()) item->setEnabled(false);

    ui::Weak<MNOnlineProfileViewController> weak(this);
    // The web service calls back on the main loop.
    setUpdateTask(MNAccountService::sharedService().updateUserWithInfo(
        userInfoFromUI(),
        [weak](const MNUserInfo& user) {
            auto* self = weak.get();
            if (!self) return;
            // Cleared before the pop below, whose viewWillDisappear() would otherwise take the
            // finished save for a running one and cancel it.
            self->updateTask_.set(nullptr);
            self->finishUpdate();
            // Stored before the delegate is told, so a delegate that reads the current user finds
            // the new record.
            MNAccountService::sharedService().setCurrentUserInfo(user);
            if (auto* d = self->delegate_.get()) d->profileViewControllerDidFinishUpdate(*self);
            if (auto* nav = self->navigationController()) nav->popViewController(true);
        },
        [weak](const foundation::Error&) {
            auto* self = weak.get();
            if (!self) return;
            self->updateTask_.set(nullptr);
            // The members still hold the edits, so pressing Done again sends the same values.
            self->finishUpdate();
            ShowAlert("Error", NetworkFailureMessage());
        }));
}

std::optional<double> MNOnlineProfileViewController::heightForRow(ui::TableView&, ui::IndexPath indexPath) {
    // Row 0 is the name and row 1 the picture. The picture row's label starts at 7 and is 50 high,
    // which leaves 7 below it: 7 + 50 + 7 = 64.
    return indexPath.row == 0 ? 44 : 64;
}

std::shared_ptr<ui::TableViewCell> MNOnlineProfileViewController::cellForRow(ui::TableView&, ui::IndexPath indexPath) {
    const double width = ApplicationFrameSize().width;
    if (indexPath.row == 0) {
        auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "NameCell");
        cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
        // On a frame 320 wide the label is 265 wide and ends at 280, which leaves 40 for the
        // disclosure arrow.
        auto label = std::make_shared<ui::Label>(ui::Rect{15, 2, width - 55, 40});
        label->setTag(kNameLabelTag);
        label->setFont(ui::Font::boldSystemFont(17));
        label->setBackgroundColor(ui::Color::clear());
        label->setText(companionName_.empty() ? Localized("Add your name") : companionName_);
        cell->contentView().addSubview(label);
        return cell;
    }
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "PicCell");
    cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
    if (picImageView_) {
        // Cells are made anew at each reload but share this one picture view, so it leaves the old
        // cell first and keeps its loaded picture.
        picImageView_->removeFromSuperview();
        cell->contentView().addSubview(picImageView_);
    }
    auto label = std::make_shared<ui::Label>(ui::Rect{80, 7, width - 105, 50});
    label->setTag(kPicLabelTag);
    label->setFont(ui::Font::italicSystemFont(15));
    label->setBackgroundColor(ui::Color::clear());
    label->setText(Localized("change profile pic"));
    cell->contentView().addSubview(label);
    return cell;
}

void MNOnlineProfileViewController::didSelectRow(ui::TableView& table, ui::IndexPath indexPath) {
    table.deselectRow(indexPath, true);
    if (indexPath.row == 0) {
        auto editor = std::make_shared<MNEditProfileNameViewController>("MNEditProfileNameViewController");
        // The editor starts from the present name; the result comes back through
        // editProfileNameViewControllerDidFinish().
        editor->setCompanionName(companionName_);
        editor->setForCompanionProfile(true);
        editor->setDelegate(this);
        if (auto* nav = navigationController()) nav->pushViewController(editor, true);
    } else {
        addProfilePic();
    }
}

void MNOnlineProfileViewController::editProfileNameViewControllerDidFinish(MNEditProfileNameViewController& editor) {
    companionName_ = editor.companionName();
    validateRequiredFields();
    // The label gets its text when the cell is made, so a new name shows after a reload.
    if (tbView_) tbView_->reloadData();
}

void MNOnlineProfileViewController::addProfilePic() {
    // These four texts are shown as they stand.
    photoSheet_ = std::make_shared<ui::ActionSheet>("", this, std::string("Cancel"), std::nullopt,
                                                    std::vector<std::string>{"Take Photo", "Choose Photo", "Choose Skin Icon"});
    // clickedButtonAtIndex() ignores a sheet without this tag.
    photoSheet_->setTag(kPhotoSheetTag);
    photoSheet_->showInView(view().get());
}

void MNOnlineProfileViewController::clickedButtonAtIndex(ui::ActionSheet& sheet, int buttonIndex) {
    // The cancel button is turned away here, so the switch sees just the three choices.
    if (sheet.tag() != kPhotoSheetTag || buttonIndex == sheet.cancelButtonIndex()) return;
    switch (buttonIndex) {
    case TakePhoto:
        // Without a camera the choice does nothing.
        if (ui::ImagePickerController::isSourceTypeAvailable(ui::ImagePickerSourceType::Camera))
            showImagePicker(ui::ImagePickerSourceType::Camera);
        break;
    case ChoosePhoto:
        if (ui::ImagePickerController::isSourceTypeAvailable(ui::ImagePickerSourceType::PhotoLibrary))
            showImagePicker(ui::ImagePickerSourceType::PhotoLibrary);
        break;
    case ChooseSkinIcon: {
        auto icons = std::make_shared<MNProfileIconViewController>("MNProfileIconViewController");
        icons->setDelegate(this);
        // Shown in a navigation controller of its own, apart from the stack this screen is on.
        presentViewController(std::make_shared<ui::NavigationController>(icons), true);
        break;
    }
    default:
        break;
    }
}

void MNOnlineProfileViewController::didDismissWithButtonIndex(ui::ActionSheet& sheet, int) {
    // Releases the sheet if it is still the current one; a late dismissal of an older sheet must
    // not drop its successor.
    if (photoSheet_.get() == &sheet) photoSheet_.reset();
}

void MNOnlineProfileViewController::showImagePicker(ui::ImagePickerSourceType source) {
    auto picker = std::make_shared<ui::ImagePickerController>();
    picker->setSourceType(source);
    // Needed because the callback takes the edited image from the picker's result.
    picker->setAllowsEditing(true);
    picker->setDelegate(this);
    presentViewController(picker, true);
}

void MNOnlineProfileViewController::showChosenImage(gfx::ImageRef image) {
    // Null keeps the earlier choice, both on the screen and for the next save.
    if (!image) return;
    profileImage_ = image;
    // Also clears the view's address and drops its download, so a photo still on its way cannot
    // replace the choice.
    if (picImageView_) picImageView_->setImage(std::move(image));
}

void MNOnlineProfileViewController::imagePickerControllerDidFinishPickingMedia(ui::ImagePickerController& picker,
                                                                               const ui::ImagePickerInfo& info) {
    picker.dismissViewController(false);
    ui::Application::shared().setStatusBarStyle(ui::StatusBarStyle::LightContent);
    // The edited image may be null, in which case showChosenImage() changes nothing.
    showChosenImage(info.editedImage);
}

void MNOnlineProfileViewController::imagePickerControllerDidCancel(ui::ImagePickerController& picker) {
    picker.dismissViewController(true);
    ui::Application::shared().setStatusBarStyle(ui::StatusBarStyle::LightContent);
}

void MNOnlineProfileViewController::profileIconControllerDidSelectImage(MNProfileIconViewController& picker,
                                                                         const gfx::ImageRef& image) {
    // Unhooked at the first choice, so nothing more from this chooser reaches the screen.
    picker.setDelegate(nullptr);
    showChosenImage(image);
}
