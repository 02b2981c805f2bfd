/*
 * Lets the user choose a picture from a folder of image files or from one preset camera image, and
 * reports the choice to a delegate. The picker is a navigation controller whose root is a table
 * listing the current source; a tapped row calls back into the picker, which builds the info and
 * hands it on. Folder, camera image and availability are process-wide settings behind one mutex. A
 * list reads its source once, when its view loads, so those settings must be in place before then.
 */
#include "platform/ui/ImagePickerController.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/foundation/Mutex.h"
#include "platform/graphics/DrawingContext.h"
#include "platform/graphics/Image.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Label.h"
#include "platform/ui/PhotoLibrary.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewController.h"

namespace ui {

namespace {

struct PickerSettings {
    bool libraryAvailable = true;
    bool cameraAvailable = true;
    std::filesystem::path folder;
    ImageRef cameraImage;
    bool referenceOnly = false;
};

foundation::Mutex settingsMutex;
// The static is built on the first call; REQUIRES makes callers hold settingsMutex for as long as
// they use the reference.
PickerSettings& settings() REQUIRES(settingsMutex) {
    static PickerSettings s;
    return s;
}

bool isPictureFile(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    // Lower-casing lets "A.JPG" match ".jpg". The unsigned char parameter matters because tolower
    // is undefined for negative values other than EOF.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".png" || ext == ".jpg" || ext == ".jpeg";
}

// A PNG or JPEG file, whatever its name says; null when it is neither.
ImageRef readPicture(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The contents decide, not the extension: a JPEG saved as "a.png" fails the PNG attempt and is
    // then read as JPEG.
    if (auto png = gfx::Image::fromPNGData(bytes)) return png;
    return gfx::Image::fromJPEGData(bytes);
}

// The rows of one source: the library's pictures, or the camera's one picture.
class PickerListController : public TableViewController {
public:
    explicit PickerListController(ImagePickerSourceType type) : type_(type) {}

    void viewDidLoad() override {
        TableViewController::viewDidLoad();
        setTitle(type_ == ImagePickerSourceType::Camera ? "Camera" : "Photos");
        navigationItem().setRightBarButtonItem(
            BarButtonItem::make("Cancel", BarButtonItemStyle::Plain, this, &PickerListController::cancel));
        if (type_ == ImagePickerSourceType::Camera) {
            foundation::MutexLock lock(settingsMutex);
            // Without a camera image images_ stays empty, and since it sets the row count, the
            // "Use Photo" name below is never shown.
            if (settings().cameraImage) images_.push_back(settings().cameraImage);
            names_.emplace_back("Use Photo");
        } else {
            // libraryPictures() takes settingsMutex itself, so this branch runs without holding
            // it.
            for (const auto& path : ImagePickerController::libraryPictures()) {
                names_.push_back(path.filename().string());
                references_.push_back(PhotoLibrary::referenceURL(path));
                // An undecodable file still adds a null picture, which keeps names_, references_
                // and images_ in step by row. Its row shows the name without a thumbnail.
                images_.push_back(readPicture(path));
            }
        }
    }
    int numberOfRows(TableView&, int) override { return static_cast<int>(images_.size()); }
    std::optional<double> heightForRow(TableView&, IndexPath) override { return 64; }
    std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath indexPath) override {
        auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "PictureCell");
        if (const auto& image = images_.at(indexPath.row)) {
            // The 56-point thumbnail with 4 points above and below fills the 64-point row; the
            // label starts at 76, 12 points after the thumbnail's right edge at 64.
            auto thumbnail = std::make_shared<ImageView>(Rect{8, 4, 56, 56});
            thumbnail->setImage(image);
            thumbnail->setContentMode(ContentMode::AspectFill);
            // AspectFill can draw past the frame for pictures that are not square, so the overflow
            // is cut off.
            thumbnail->setClipsToBounds(true);
            cell->contentView().addSubview(thumbnail);
        }
        auto name = std::make_shared<Label>(Rect{76, 0, 280, 64}, names_.at(indexPath.row));
        cell->contentView().addSubview(name);
        return cell;
    }
    void didSelectRow(TableView& table, IndexPath indexPath) override {
        table.deselectRow(indexPath, true);
        auto* picker = dynamic_cast<ImagePickerController*>(navigationController());
        if (!picker) return;
        // The source check comes first because the camera list fills no references_, and at()
        // would throw there.
        if (type_ == ImagePickerSourceType::PhotoLibrary && ImagePickerController::infoHoldsReferenceOnly())
            picker->pickReference(references_.at(indexPath.row));
        else
            picker->pick(images_.at(indexPath.row));
    }
    void cancel() {
        if (auto* picker = dynamic_cast<ImagePickerController*>(navigationController())) picker->cancel();
    }

private:
    ImagePickerSourceType type_;
    std::vector<std::string> names_;
    std::vector<ImageRef> images_;
    std::vector<std::string> references_;
};

} // namespace

// Installs the list for the default source at once, which is why setSourceType() can return early
// when the type is unchanged.
ImagePickerController::ImagePickerController() {
    setViewControllers({std::make_shared<PickerListController>(sourceType_)});
}

bool ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType type) {
    foundation::MutexLock lock(settingsMutex);
    return type == ImagePickerSourceType::Camera ? settings().cameraAvailable : settings().libraryAvailable;
}

void ImagePickerController::setSourceTypeAvailable(ImagePickerSourceType type, bool available) {
    foundation::MutexLock lock(settingsMutex);
    (type == ImagePickerSourceType::Camera ? settings().cameraAvailable : settings().libraryAvailable) = available;
}

void ImagePickerController::setLibraryFolder(std::filesystem::path folder) {
    foundation::MutexLock lock(settingsMutex);
    settings().folder = std::move(folder);
}

const std::filesystem::path& ImagePickerController::libraryFolder() {
    foundation::MutexLock lock(settingsMutex);
    return settings().folder;
}

void ImagePickerController::setCameraImage(ImageRef image) {
    foundation::MutexLock lock(settingsMutex);
    settings().cameraImage = std::move(image);
}

void ImagePickerController::setInfoHoldsReferenceOnly(bool on) {
    foundation::MutexLock lock(settingsMutex);
    settings().referenceOnly = on;
}

bool ImagePickerController::infoHoldsReferenceOnly() {
    foundation::MutexLock lock(settingsMutex);
    return settings().referenceOnly;
}

void ImagePickerController::reset() {
    foundation::MutexLock lock(settingsMutex);
    // Back to both sources available, no folder, no camera image and whole pictures in the info.
    settings() = PickerSettings{};
}

std::vector<std::filesystem::path> ImagePickerController::libraryPictures() {
    std::filesystem::path folder;
    {
        foundation::MutexLock lock(settingsMutex);
        // The folder is copied under the lock so that the slower directory scan runs without
        // blocking other users of the settings.
        folder = settings().folder;
    }
    std::vector<std::filesystem::path> pictures;
    std::error_code ec;
    // The error_code form makes a missing folder give an empty list instead of an exception.
    if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return pictures;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.is_regular_file(ec) && isPictureFile(entry.path())) pictures.push_back(entry.path());
    // Directory iteration has no specified order; sorting by path keeps the rows the same from one
    // load to the next.
    std::sort(pictures.begin(), pictures.end());
    return pictures;
}

// Cuts the largest centred square out of the picture; null gives null, and a picture already
// square is returned as it is.
ImageRef ImagePickerController::squareCrop(const ImageRef& image) {
    if (!image) return nullptr;
    const int w = image->pixelWidth(), h = image->pixelHeight();
    if (w == h) return image;
    const int side = std::min(w, h);
    // Integer division keeps the offset on whole pixels: 640 x 480 gives side 480, x 80, y 0, and
    // an odd surplus of 5 gives 2.
    const double x = (w - side) / 2, y = (h - side) / 2;
    const double scale = image->scale();
    return gfx::Image::draw(Size{side / scale, side / scale}, scale, [&](gfx::DrawingContext& ctx) {
        // Drawing is in points, so pixels are divided by the scale. At scale 2 the 640 x 480
        // picture is drawn 320 x 240 at (-40, 0) on a 240 x 240 canvas, leaving 40 points off each
        // side.
        ctx.drawImage(*image, Rect{-x / scale, -y / scale, w / scale, h / scale});
    });
}

void ImagePickerController::setSourceType(ImagePickerSourceType type) {
    if (type == sourceType_) return;
    sourceType_ = type;
    setViewControllers({std::make_shared<PickerListController>(type)});
}

void ImagePickerController::pick(const ImageRef& image) {
    // The row of an undecodable file passes null here, and tapping it then reports nothing.
    if (!image) return;
    // The second picture is the square crop when editing is allowed, otherwise the same picture
    // again; the reference stays empty.
    ImagePickerInfo info{image, allowsEditing_ ? squareCrop(image) : image, {}};
    if (auto* d = delegate_.get()) d->imagePickerControllerDidFinishPickingMedia(*this, info);
}

void ImagePickerController::pickReference(const std::string& referenceURL) {
    if (referenceURL.empty()) return;
    // Only the reference is filled in, so the delegate must load the picture through it.
    ImagePickerInfo info;
    info.referenceURL = referenceURL;
    if (auto* d = delegate_.get()) d->imagePickerControllerDidFinishPickingMedia(*this, info);
}

void ImagePickerController::cancel() {
    // The picker only tells the delegate and does not dismiss itself here.
    if (auto* d = delegate_.get()) d->imagePickerControllerDidCancel(*this);
}

} // namespace ui
