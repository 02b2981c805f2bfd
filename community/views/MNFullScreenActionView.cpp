/*
 * Covers a host view with a message's photo, an exit hint and an optional bar of three actions.
 * The constructor builds everything transparent through setup; showInView then reads the stored
 * URL and bar flag, adds the view to the host and fades it in. A tap fades it out and removes it,
 * while the bar's buttons only pass the choice to the delegate.
 */
#include "community/views/MNFullScreenActionView.h"

#include <cmath>

#include "community/views/WTProfileButton.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/Animation.h"

using foundation::Localized;

MNFullScreenActionView::MNFullScreenActionView(const ui::Rect& frame) : ui::View(frame) { setup(); }

void MNFullScreenActionView::setup() {
    const double W = bounds().width, H = bounds().height;
    setBackgroundColor(ui::Color::black());
    setAlpha(0);
    auto tap = std::make_shared<ui::TapGestureRecognizer>();
    tap->addTarget(this, &MNFullScreenActionView::fullscreenImageTapped);
    addGestureRecognizer(tap);

    auto image = std::make_shared<MNManagedImageView>(ui::Rect{0, 0, W, W});
    // The photo's square is as wide as the view and sits 10 below the vertical centre: 320 by 480
    // gives y = 160 * 0.5 + 10 = 90.
    image->setFrame({0, (H - W) * 0.5 + 10, W, W});
    image->imageView().setContentMode(ui::ContentMode::AspectFit);
    addSubview(image);
    fullscreenImageView_ = image;

    auto hint = std::make_shared<ui::Label>(ui::Rect{0, 40, W, 12}, Localized("tap screen to exit"));
    hint->setTextColor(ui::Color::whiteColor());
    hint->setFont(ui::Font::boldSystemFont(12));
    hint->setTextAlignment(ui::TextAlignment::Center);
    hint->setBackgroundColor(ui::Color::black());
    addSubview(hint);

    auto bar = std::make_shared<ui::View>(ui::Rect{0, H - kBarHeight, W, kBarHeight});
    // Each button is 73 wide. The middle one is centred: a width of 320 gives 123.5, rounded to
    // 124, and 390 gives 158.5, rounded to 158. The right one ends 10 from the edge, as the left
    // one starts 10 in.
    struct Item {
        const char* title;
        double x;
        ui::ContentHorizontalAlignment alignment;
        void (MNFullScreenActionView::*action)();
    };
    // std::nearbyint rounds ties to even under the default rounding mode.
    const Item items[] = {
        {"Helpful", 10, ui::ContentHorizontalAlignment::Left, &MNFullScreenActionView::voteHelpful},
        {"Vote Down", std::nearbyint(W * 0.5 - 36.5), ui::ContentHorizontalAlignment::Center, &MNFullScreenActionView::voteDown},
        {"Report", W - 83, ui::ContentHorizontalAlignment::Right, &MNFullScreenActionView::report},
    };
    for (const Item& item : items) {
        auto button = std::make_shared<ui::Button>(ui::Rect{item.x, 0, 73, kBarHeight});
        button->setTitle(Localized(item.title));
        button->setTitleColor(ui::Color::whiteColor());
        button->setTitleColor(ui::Color::darkGray(), ui::ControlState::Highlighted);
        button->titleLabel().setFont(ui::Font::boldSystemFont(12));
        button->setContentHorizontalAlignment(item.alignment);
        button->addTarget(this, item.action, ui::ControlEvent::TouchUpInside);
        bar->addSubview(button);
    }
    addSubview(bar);
    actionsView_ = bar;
}

void MNFullScreenActionView::showInView(ui::View& host, double bottomInset) {
    const double W = bounds().width, H = bounds().height;
    // The URL and the bar flag are read here, so both must be set before this call. With a height
    // of 480 and an inset of 34 the bar moves up to y = 424.
    if (auto bar = actionsView_.lock()) {
        bar->setFrame({0, H - kBarHeight - bottomInset, W, kBarHeight});
        bar->setHidden(!showActionItems_);
    }
    if (auto image = fullscreenImageView_.lock()) {
        image->setUrl(imageURL_);
        WTManageImageView(image);
    }
    // shared_from_this needs the view to be owned by a shared_ptr already.
    host.addSubview(shared_from_this());
    ui::Animation::animate(kFadeDuration, [this] { setAlpha(1); });
}

void MNFullScreenActionView::fullscreenImageTapped(ui::GestureRecognizer& tap) {
    if (tap.state() != ui::GestureRecognizer::State::Ended) return;
    // A weak pointer keeps the pending animation from prolonging the view's life; if the host has
    // dropped it meanwhile, the completion does nothing.
    std::weak_ptr<ui::View> weak = shared_from_this();
    ui::Animation::animate(
        kFadeDuration, [this] { setAlpha(0); },
        [weak](bool) {
            // `self` holds the view until removeFromSuperview returns, even when the host had the
            // last other reference.
            if (auto self = weak.lock()) self->removeFromSuperview();
        });
}

void MNFullScreenActionView::voteHelpful() {
    // Without a delegate the press has no effect. None of the three handlers closes the view.
    if (auto* d = delegate_.get()) d->fullscreenActionViewDidSelectHelpful(*this);
}

void MNFullScreenActionView::voteDown() {
    if (auto* d = delegate_.get()) d->fullscreenActionViewDidSelectVoteDown(*this);
}

void MNFullScreenActionView::report() {
    if (auto* d = delegate_.get()) d->fullscreenActionViewDidSelectReport(*this);
}
