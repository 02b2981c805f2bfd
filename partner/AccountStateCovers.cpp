/*
 * Lays one of two covers over a screen, chosen by the account status. Both are built on first
 * request and then kept, so remove takes them off the screen but a later cover call shows the same
 * view again. The accessors create a cover without showing it; cover does both.
 */
#include "partner/AccountStateCovers.h"

#include <algorithm>

#include "online/MNAccountService.h"
#include "platform/ui/ViewController.h"
#include "views/MNLoggingInView.h"
#include "views/MNNoInternetView.h"

MNLoggingInView& AccountStateCovers::loggingIn() {
    if (!loggingIn_) loggingIn_ = std::make_shared<MNLoggingInView>(ui::Rect{0, 0, 320, 480});
    return *loggingIn_;
}

MNNoInternetView& AccountStateCovers::noInternet() {
    if (!noInternet_) noInternet_ = std::make_shared<MNNoInternetView>(ui::Rect{0, 0, 320, 480});
    return *noInternet_;
}

bool AccountStateCovers::cover(std::uint64_t status, ui::ViewController& screen) {
    std::shared_ptr<ui::View> shown;
    if (status == MNAccountStatusLoggingIn) {
        loggingIn();
        shown = loggingIn_;
    } else if (status == MNAccountStatusOfflineAtStart) {
        noInternet();
        shown = noInternet_;
    } else {
        return false;
    }
    screen.view()->addSubview(shown);
    // The covers start at a fixed 320 by 480, so a layout pass is run at once; a screen whose pass
    // calls layOut fits them there.
    screen.viewDidLayoutSubviews();
    return true;
}

void AccountStateCovers::remove() {
    if (loggingIn_) loggingIn_->removeFromSuperview();
    if (noInternet_) noInternet_->removeFromSuperview();
}

void AccountStateCovers::layOut(ui::ViewController& screen) {
    const ui::Rect b = screen.view()->bounds();
    const double top = screen.topLayoutGuideLength();
    const ui::Rect area{0, top, b.width, std::max(0.0, b.height - top)};
    if (loggingIn_) loggingIn_->setFrame(area);
    if (noInternet_) noInternet_->setFrame(area);
}
