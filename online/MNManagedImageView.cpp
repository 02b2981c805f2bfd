/*
 * Fills a view with the picture at its address, first from the cache manager's data and, if that
 * gives no picture, by a download that is then stored. MNManageImageView starts the chain, which
 * moves between background work and the main loop and holds the view weakly. The view's generation
 * number stops a download that is no longer wanted, and show() compares addresses before it puts a
 * finished picture in.
 */
#include "online/MNManagedImageView.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "online/MNWebService.h"
#include "platform/foundation/OutsideWork.h"
#include "platform/foundation/RunLoop.h"
#include "platform/imagecache/ImageCache.h"

namespace {

// Tries PNG, then JPEG. Empty bytes, or bytes that neither reader takes, give null, which the
// callers treat as no picture.
gfx::ImageRef decode(const std::string& bytes) {
    if (bytes.empty()) return nullptr;
    if (auto png = gfx::Image::fromPNGData(bytes)) return png;
    return gfx::Image::fromJPEGData(bytes);
}

} // namespace

MNManagedImageView::MNManagedImageView(const ui::Rect& frame) : ui::View(frame) {
    imageView_ = std::make_shared<ui::ImageView>(bounds());
    addSubview(imageView_);
}

MNManagedImageView::~MNManagedImageView() = default;

void MNManagedImageView::layoutSubviews() {
    ui::View::layoutSubviews();
    imageView_->setFrame(bounds());
}

void MNManagedImageView::setPlaceholderImage(gfx::ImageRef image) {
    placeholder_ = std::move(image);
    if (!loaded_) imageView_->setImage(placeholder_);
}

void MNManagedImageView::setUrl(const std::string& url) {
    // Setting the same address again keeps the loaded picture and a running download, so a refresh
    // costs nothing.
    if (url == url_) return;
    url_ = url;
    ++generation_;
    download_.set(nullptr);
    loaded_ = false;
    imageView_->setImage(placeholder_);
}

void MNManagedImageView::setImage(gfx::ImageRef image) {
    ++generation_;
    download_.set(nullptr);
    // With the address empty, show() turns away a picture that is still being decoded for the old
    // one.
    url_.clear();
    loaded_ = false;
    imageView_->setImage(std::move(image));
}

void MNManagedImageView::show(const std::string& url, gfx::ImageRef image) {
    if (url != url_ || !image) return;
    loaded_ = true;
    imageView_->setImage(std::move(image));
}

void MNManageImageView(const std::shared_ptr<imagecache::Manager>& manager,
                       const std::shared_ptr<MNManagedImageView>& view) {
    if (!view) return;
    if (!view->loaded_) view->imageView_->setImage(view->placeholder_);
    const std::string url = view->url_;
    if (url.empty() || view->loaded_) return;
    const unsigned generation = view->generation_;
    std::weak_ptr<MNManagedImageView> weak = view;

    // Downloads on the main loop (where the web service lives), then decodes and keeps the
    // bytes in the background.
    auto download = [weak, manager, url, generation] {
        auto self = weak.lock();
        // Compares the generation because an address can come back: set A, B and A again, and the
        // numbers run 1, 2, 3, so the chain begun at 1 stops here although the address matches.
        if (!self || self->generation_ != generation) return;
        // Both callbacks share this scope, so it lasts until the web service has let go of them.
        auto token = std::make_shared<foundation::OutsideWorkScope>();
        auto& web = MNWebService::sharedService();
        self->download_.set(web.downloadTaskWithURL(
            url,
            [weak, manager, url, token](const std::filesystem::path& location) {
                std::string bytes;
                {
                    // The inner block closes the stream before the file is removed, since some
                    // systems refuse to remove an open file.
                    std::ifstream in(location, std::ios::binary);
                    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
                }
                // The overload with an error code keeps a failed removal from throwing; the bytes
                // are already in memory.
                std::error_code ec;
                std::filesystem::remove(location, ec);
                foundation::runInBackground(
                    [manager, url, bytes = std::move(bytes)] {
                        auto image = decode(bytes);
                        // Only a real picture is kept, so a broken reply is asked for again.
                        if (image && manager) manager->storeImageData(url, bytes);
                        return image;
                    },
                    [weak, url](const gfx::ImageRef& image) {
                        if (auto self = weak.lock()) self->show(url, image);
                    });
            },
            [token](const foundation::Error&) {}, web.limits().maxReplyBytes));
    };

    foundation::runInBackground(
        [manager, url] {
            gfx::ImageRef image;
            if (manager)
                if (auto data = manager->imageDataForKey(url)) image = decode(*data);
            return image;
        },
        [weak, url, download](const gfx::ImageRef& image) {
            if (image) {
                if (auto self = weak.lock()) self->show(url, image);
                return;
            }
            // Reached without a manager, without stored data, or when the stored data does not
            // decode.
            download();
        });
}
