/*
 * Takes a photo through picking, cropping, scaling and uploading. The picker and the cropper are
 * presented over the presenter, their delegate callbacks come back here, and the virtual photo
 * hooks pass each result to the subclass, which decides what follows. The photo has to be set
 * before the upload, because uploadPhoto reads the scaled copies that setPhoto left in the
 * members.
 */
#include "community/PhotoAttachment.h"

#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"

void PhotoAttachment::setMediaUploader(std::shared_ptr<MNMediaItemUploader> uploader) {
    // Setting the same uploader again must not cancel it, hence the comparison. The delegate is
    // cleared before the cancel, so the old uploader has nobody to report to while it stops.
    if (mediaUploader_ && mediaUploader_ != uploader) {
        mediaUploader_->setDelegate(nullptr);
        mediaUploader_->cancel();
    }
    mediaUploader_ = std::move(uploader);
}

void PhotoAttachment::pickPhoto(ui::ImagePickerSourceType source) {
    if (!ui::ImagePickerController::isSourceTypeAvailable(source)) return;
    auto picker = std::make_shared<ui::ImagePickerController>();
    picker->setSourceType(source);
    if (source == ui::ImagePickerSourceType::PhotoLibrary) picker->navigationBar().setTranslucent(false);
    picker->setDelegate(ui::Weak<ui::ImagePickerControllerDelegate>(this));
    presenter_.presentViewController(picker, true);
}

void PhotoAttachment::imagePickerControllerDidFinishPickingMedia(ui::ImagePickerController& picker,
                                                                 const ui::ImagePickerInfo& info) {
    photoPanelWillClose();
    // The picker goes without animation, since photoPicked by default presents the cropper over
    // the same presenter straight away.
    picker.dismissViewController(false);
    ui::Application::shared().setStatusBarStyle(ui::StatusBarStyle::LightContent);
    photoPicked(info);
}

void PhotoAttachment::imagePickerControllerDidCancel(ui::ImagePickerController& picker) {
    photoPanelWillClose();
    picker.dismissViewController(true);
    ui::Application::shared().setStatusBarStyle(ui::StatusBarStyle::LightContent);
}

void PhotoAttachment::cropPhoto(const gfx::ImageRef& image) {
    auto cropper = std::make_shared<ImageCropper>(image);
    cropper->setDelegate(ui::Weak<ImageCropperDelegate>(this));
    presenter_.presentViewController(std::make_shared<ui::NavigationController>(cropper), true);
}

void PhotoAttachment::imageCropperDidFinishCroppingWithImage(ImageCropper& cropper, const gfx::ImageRef& image) {
    photoPanelWillClose();
    photoCropped(cropper, image);
}

void PhotoAttachment::imageCropperDidCancel(ImageCropper& cropper) {
    photoPanelWillClose();
    photoCropCancelled(cropper);
}

void PhotoAttachment::setPhoto(const gfx::ImageRef& image) {
    picTaken_ = image;
    // Each copy is scaled from the original, not from another copy, so losses do not add up. A
    // null image clears all four members.
    image640x640_ = image ? image->scaledToPixelSize(kMediumSide, kMediumSide) : nullptr;
    image1280x1280_ = image ? image->scaledToPixelSize(kLargeSide, kLargeSide) : nullptr;
    image196x196_ = image ? image->scaledToPixelSize(kSmallSide, kSmallSide) : nullptr;
}

void PhotoAttachment::uploadPhoto(const std::string& userID, bool isPrivate) {
    auto uploader = std::make_shared<MNMediaItemUploader>();
    uploader->setDelegate(ui::Weak<MNMediaItemUploaderDelegate>(this));
    uploader->setImage196x196(image196x196_);
    uploader->setImage640x640(image640x640_);
    uploader->setImage1280x1280(image1280x1280_);
    uploader->setCurrentUserUniqueID(userID);
    uploader->setIsPrivate(isPrivate);
    // Stored before upload() starts, so a report that arrives during the call already finds it in
    // mediaUploader_. Storing it also stops an earlier upload.
    setMediaUploader(uploader);
    uploader->upload();
}

void PhotoAttachment::mediaItemUploaderDidFinishWithInfo(MNMediaItemUploader& uploader, const nlohmann::json& info) {
    photoUploaded(uploader, info);
}

void PhotoAttachment::mediaItemUploaderDidFailWithError(MNMediaItemUploader& uploader,
                                                        const std::optional<foundation::Error>&) {
    photoUploadFailed(uploader, false);
}

void PhotoAttachment::mediaItemUploaderDidFailWithTimeIssue(MNMediaItemUploader& uploader) {
    photoUploadFailed(uploader, true);
}
