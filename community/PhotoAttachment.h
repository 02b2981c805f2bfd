#pragma once
// One square photo attached to a composer: picked from the library or the camera, cropped, kept
// in three sizes and uploaded. The composer decides what each step shows on its screen.
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "community/ImageCropper.h"
#include "community/MNMediaItemUploader.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/ViewController.h"

class PhotoAttachment : public ui::ImagePickerControllerDelegate,
                        public ImageCropperDelegate,
                        public MNMediaItemUploaderDelegate {
public:
    // The sides of the three stored copies of the photo, in pixels.
    static constexpr int kSmallSide = 196, kMediumSide = 640, kLargeSide = 1280;

    // The photo and its three copies.
    const gfx::ImageRef& picTaken() const { return picTaken_; }
    const gfx::ImageRef& image196x196() const { return image196x196_; }
    const gfx::ImageRef& image640x640() const { return image640x640_; }
    const gfx::ImageRef& image1280x1280() const { return image1280x1280_; }
    const std::shared_ptr<MNMediaItemUploader>& mediaUploader() const { return mediaUploader_; }
    // Detaches, cancels and releases the uploader it replaces.
    void setMediaUploader(std::shared_ptr<MNMediaItemUploader> uploader);

    void imagePickerControllerDidFinishPickingMedia(ui::ImagePickerController& picker,
                                                    const ui::ImagePickerInfo& info) override;
    void imagePickerControllerDidCancel(ui::ImagePickerController& picker) override;
    void imageCropperDidFinishCroppingWithImage(ImageCropper& cropper, const gfx::ImageRef& image) override;
    void imageCropperDidCancel(ImageCropper& cropper) override;
    void mediaItemUploaderDidFinishWithInfo(MNMediaItemUploader& uploader, const nlohmann::json& info) override;
    void mediaItemUploaderDidFailWithError(MNMediaItemUploader& uploader,
                                           const std::optional<foundation::Error>& error) override;
    void mediaItemUploaderDidFailWithTimeIssue(MNMediaItemUploader& uploader) override;

protected:
    // presenter: the screen the picker and the cropper are presented over.
    explicit PhotoAttachment(ui::ViewController& presenter) : presenter_(presenter) {}

    // Does nothing where the source is missing.
    void pickPhoto(ui::ImagePickerSourceType source);
    void cropPhoto(const gfx::ImageRef& image);
    // The photo and its copies; none for a null image.
    void setPhoto(const gfx::ImageRef& image);
    void uploadPhoto(const std::string& userID, bool isPrivate);

    // A picker or a cropper is about to close over the presenter.
    virtual void photoPanelWillClose() {}
    // The picker has closed; by default the original is cropped.
    virtual void photoPicked(const ui::ImagePickerInfo& info) { cropPhoto(info.originalImage); }
    // The cropper is still shown: the composer closes it.
    virtual void photoCropped(ImageCropper& cropper, const gfx::ImageRef& image) = 0;
    virtual void photoCropCancelled(ImageCropper& cropper) = 0;
    // From the uploader, which may be one replaced since.
    virtual void photoUploaded(MNMediaItemUploader& uploader, const nlohmann::json& info) = 0;
    virtual void photoUploadFailed(MNMediaItemUploader& uploader, bool timeIssue) = 0;

    gfx::ImageRef picTaken_, image196x196_, image640x640_, image1280x1280_;
    std::shared_ptr<MNMediaItemUploader> mediaUploader_;

private:
    ui::ViewController& presenter_;
};
