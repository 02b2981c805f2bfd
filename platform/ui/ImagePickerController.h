#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/NavigationController.h"

namespace ui {

class ImagePickerController;

enum class ImagePickerSourceType { PhotoLibrary, Camera };

// What a pick hands the delegate: the picture as chosen and, when editing is allowed, its
// square crop from the centre (else the original again).
struct ImagePickerInfo {
    ImageRef originalImage;
    ImageRef editedImage;
    // The library picture's reference address (PhotoLibrary); empty for the camera.
    std::string referenceURL;
};

class ImagePickerControllerDelegate : public virtual Object {
public:
    virtual void imagePickerControllerDidFinishPickingMedia(ImagePickerController&, const ImagePickerInfo&) {}
    virtual void imagePickerControllerDidCancel(ImagePickerController&) {}
};

// The phone's picture chooser. The library lists the pictures of a folder the host sets, one
// row each; the camera offers the one picture the host or a test has put in front of it. A tap
// on a row picks; "Cancel" cancels. The picker never dismisses itself: its delegate does.
class ImagePickerController : public NavigationController {
public:
    ImagePickerController();

    static bool isSourceTypeAvailable(ImagePickerSourceType type);
    static void setSourceTypeAvailable(ImagePickerSourceType type, bool available);
    // The library's folder; PNG and JPEG files in it, by name.
    static void setLibraryFolder(std::filesystem::path folder);
    static const std::filesystem::path& libraryFolder();
    // What the camera "takes"; none leaves the camera screen empty.
    static void setCameraImage(ImageRef image);
    // While on, a library pick hands over only the picture's reference address, without the
    // picture (as for a picture still in the cloud); off unless a test sets it.
    static void setInfoHoldsReferenceOnly(bool on);
    static bool infoHoldsReferenceOnly();
    // Back to a library without a folder, both sources available and no camera picture.
    static void reset();
    // The pictures the library shows now, in name order.
    static std::vector<std::filesystem::path> libraryPictures();
    // The centred square crop of a picture (the picture itself when it is square already).
    static ImageRef squareCrop(const ImageRef& image);

    ImagePickerSourceType sourceType() const { return sourceType_; }
    void setSourceType(ImagePickerSourceType type);
    bool allowsEditing() const { return allowsEditing_; }
    void setAllowsEditing(bool on) { allowsEditing_ = on; }
    ImagePickerControllerDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(Weak<ImagePickerControllerDelegate> delegate) { delegate_ = delegate; }

    // The picture offered at a row; reports the pick (a picture that does not decode is no pick).
    void pick(const ImageRef& image);
    void cancel();
    // A library picture picked while the info holds only its reference address.
    void pickReference(const std::string& referenceURL);

private:
    ImagePickerSourceType sourceType_ = ImagePickerSourceType::PhotoLibrary;
    bool allowsEditing_ = false;
    Weak<ImagePickerControllerDelegate> delegate_;
};

} // namespace ui
