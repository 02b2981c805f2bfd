/*
 * Rounds the avatar's corners and, for each new user record, swaps the old picture for the photo
 * that the application's image cache supplies.
 */
#include "community/views/WTProfileButton.h"

#include "views/AppServices.h"

WTProfileButton::WTProfileButton(const ui::Rect& frame) : MNManagedImageView(frame) { setup(); }

void WTProfileButton::setup() {
    setCornerRadius(kCornerRadius);
    setClipsToBounds(true);
    imageView().setCornerRadius(kCornerRadius);
    imageView().setClipsToBounds(true);
}

void WTProfileButton::setUserInfo(std::optional<MNUserInfo> userInfo) {
    userInfo_ = std::move(userInfo);
    setImage(nullptr);
    if (userInfo_ && !userInfo_->photoURLString.empty()) {
        setUrl(userInfo_->photoURLString);
        // The view must already be owned by a shared_ptr, because shared_from_this throws
        // otherwise.
        WTManageImageView(std::static_pointer_cast<MNManagedImageView>(shared_from_this()));
    }
}

void WTManageImageView(const std::shared_ptr<MNManagedImageView>& view) {
    MNManageImageView(AppServices::current()->objectManager(), view);
}
