#pragma once
#include <memory>
#include <string>

#include "online/MNServiceTaskHolder.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

namespace imagecache {
class Manager;
}

// A picture view that the image cache fills from an address: it shows its placeholder until
// the picture at `url` has come, from the cache's files or the network. The inner image view
// carries the picture's corners and border.
class MNManagedImageView : public ui::View {
public:
    explicit MNManagedImageView(const ui::Rect& frame);
    ~MNManagedImageView() override;

    ui::ImageView& imageView() { return *imageView_; }
    gfx::ImageRef placeholderImage() const { return placeholder_; }
    // Shown at once while no picture has come.
    void setPlaceholderImage(gfx::ImageRef image);
    const std::string& url() const { return url_; }
    // A new address drops the picture and any load of the old one.
    void setUrl(const std::string& url);
    // The picture from the address has been shown.
    bool isLoaded() const { return loaded_; }
    // Shows a picture of the caller's (a newly chosen one): the address no longer counts.
    void setImage(gfx::ImageRef image);

    void layoutSubviews() override;

private:
    friend void MNManageImageView(const std::shared_ptr<imagecache::Manager>&, const std::shared_ptr<MNManagedImageView>&);
    void show(const std::string& url, gfx::ImageRef image);

    std::shared_ptr<ui::ImageView> imageView_;
    gfx::ImageRef placeholder_;
    std::string url_;
    bool loaded_ = false;
    unsigned generation_ = 0;
    MNServiceTaskHolder download_;
};

// Loads the view's picture: from the manager's file cache, else downloaded through the web
// service within its reply limit and kept in the file cache. Files are read and pictures
// decoded off the main loop; the view is filled on it, unless its address changed meanwhile.
void MNManageImageView(const std::shared_ptr<imagecache::Manager>& manager,
                       const std::shared_ptr<MNManagedImageView>& view);
