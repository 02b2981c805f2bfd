#pragma once
// A message's photo over the whole screen, with an exit hint and, for other users' messages, a
// bar of Helpful, Vote Down and Report. A tap anywhere fades it out; nobody but its host view
// holds it.
#include <memory>
#include <string>

#include "online/MNManagedImageView.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

class MNFullScreenActionView;

// Told of the bar's choices; a delegate that is set answers every method.
class MNFullScreenActionViewDelegate : public virtual ui::Object {
public:
    virtual void fullscreenActionViewDidSelectHelpful(MNFullScreenActionView&) {}
    virtual void fullscreenActionViewDidSelectVoteDown(MNFullScreenActionView&) {}
    virtual void fullscreenActionViewDidSelectReport(MNFullScreenActionView&) {}
};

class MNFullScreenActionView : public ui::View {
public:
    static constexpr double kFadeDuration = 0.25;
    static constexpr double kBarHeight = 22;

    // `frame`: the bounds of the screen to cover.
    explicit MNFullScreenActionView(const ui::Rect& frame);

    const std::string& imageURL() const { return imageURL_; }
    void setImageURL(std::string url) { imageURL_ = std::move(url); }
    bool showActionItems() const { return showActionItems_; }
    void setShowActionItems(bool on) { showActionItems_ = on; }
    MNFullScreenActionViewDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(ui::Weak<MNFullScreenActionViewDelegate> delegate) { delegate_ = delegate; }

    std::shared_ptr<MNManagedImageView> fullscreenImageView() const { return fullscreenImageView_.lock(); }
    std::shared_ptr<ui::View> actionsView() const { return actionsView_.lock(); }

    // Loads the photo, places the bar `bottomInset` above the host's bottom and fades in.
    void showInView(ui::View& host, double bottomInset);
    // Closes the view once the tap has ended.
    void fullscreenImageTapped(ui::GestureRecognizer& tap);

    void voteHelpful();
    void voteDown();
    void report();

private:
    void setup();

    std::string imageURL_;
    bool showActionItems_ = false;
    ui::Weak<MNFullScreenActionViewDelegate> delegate_;
    // Non-owning: the view tree holds them.
    std::weak_ptr<MNManagedImageView> fullscreenImageView_;
    std::weak_ptr<ui::View> actionsView_;
};
