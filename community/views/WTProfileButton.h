#pragma once
#include <optional>

#include "online/MNManagedImageView.h"
#include "online/MNUserInfo.h"
#include "platform/ui/ViewController.h"

// The author's avatar in a message bubble: the user's photo through the image cache, in a
// frame with rounded corners.
class WTProfileButton : public MNManagedImageView {
public:
    static constexpr double kCornerRadius = 6;

    explicit WTProfileButton(const ui::Rect& frame);

    const std::optional<MNUserInfo>& userInfo() const { return userInfo_; }
    // Keeps the record, drops the picture shown and loads the record's photo, if it has one.
    void setUserInfo(std::optional<MNUserInfo> userInfo);
    // The screen the avatar belongs to, kept for the owner.
    ui::ViewController* parentController() const { return parentController_.get(); }
    void setParentController(ui::Weak<ui::ViewController> controller) { parentController_ = controller; }

private:
    void setup();

    std::optional<MNUserInfo> userInfo_;
    ui::Weak<ui::ViewController> parentController_;
};

// Hands a managed view to the application's image cache (or, without an application, loads it
// straight from the network).
void WTManageImageView(const std::shared_ptr<MNManagedImageView>& view);
