/*
 * Declares the guidelines screen and the delegate that hears how a visit ended. The opener sets
 * the delegate, the flag, the symptom group and the return target first, and then shows the
 * screen; viewDidLoad reads the first two to choose the button. The group and the return target
 * are only handed on to the composer, so they play no part while a delegate handles "Next".
 */
#pragma once
// The community guidelines, fetched from the community service, above a link to the terms of
// service. With a delegate, "Next" and stepping back are reported to it; without one the screen
// opens the post composer itself ("Next") or only closes ("Done").
#include <memory>
#include <optional>
#include <vector>

#include "community/service/MNSymptomGroup.h"
#include "online/MNServiceTask.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/LinkLabel.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

class MNBorderedCellBackgroundView;
class MNCommunityGuidelinesViewController;

// Both methods have empty bodies, so a delegate overrides just what it needs. Finish is reported
// from next, cancel from viewWillDisappear once the screen is out of its navigation stack, and a
// cancel does not follow a finish in the same visit.
class MNCommunityGuidelinesViewControllerDelegate : public virtual ui::Object {
public:
    virtual void communityGuidelinesViewControllerDidFinish(MNCommunityGuidelinesViewController&) {}
    virtual void communityGuidelinesViewControllerDidCancel(MNCommunityGuidelinesViewController&) {}
};

class MNCommunityGuidelinesViewController : public ui::ViewController,
                                            public ui::TextViewDelegate,
                                            public ui::LinkLabelDelegate {
public:
    explicit MNCommunityGuidelinesViewController(std::string interfaceFile = "MNCommunityGuidelinesViewController");
    ~MNCommunityGuidelinesViewController() override;
    const std::string& interfaceFile() const { return interfaceFile_; }

    // Held weakly, so the caller has to keep the delegate alive. If it is gone when "Next" is
    // tapped, the screen opens the composer itself.
    void setDelegate(ui::Weak<MNCommunityGuidelinesViewControllerDelegate> delegate) { delegate_ = delegate; }
    MNCommunityGuidelinesViewControllerDelegate* delegate() const { return delegate_.get(); }
    bool loadAddPostVC() const { return loadAddPostVC_; }
    // Only decides between "Next" and "Done" when there is no delegate; next itself does not look
    // at it.
    void setLoadAddPostVC(bool on) { loadAddPostVC_ = on; }
    const std::optional<MNSymptomGroup>& symptomGroup() const { return symptomGroup_; }
    void setSymptomGroup(std::optional<MNSymptomGroup> group) { symptomGroup_ = std::move(group); }
    ui::ViewController* popTargetViewController() const { return popTarget_.get(); }
    // Also weak: if the target is gone by the time the composer returns, only the composer is
    // popped.
    void setPopTargetViewController(ui::Weak<ui::ViewController> screen) { popTarget_ = screen; }

    ui::View* messageScrollView() const { return messageScrollView_.get(); }
    ui::ActivityIndicator* spinner() const { return spinner_.get(); }
    MNBorderedCellBackgroundView* borderedBackgroundView() const { return borderedBackgroundView_.get(); }
    ui::TextView* messageTextView() const { return messageTextView_.get(); }
    ui::LinkLabel* tosLabel() const { return tosLabel_.get(); }
    // Empty until viewDidLoad fills it.
    const ui::AttributedString& tosString() const { return tosString_; }
    bool hasNotifiedFinish() const { return hasNotifiedFinish_; }
    double viewBottomInset() const { return viewBottomInset_; }

    // Null when no request is running, also after one that was answered before it could be stored.
    const std::shared_ptr<MNServiceTask>& fetchGuidelinesTask() const { return fetchGuidelinesTask_; }
    // Cancels the running request, if any.
    void setFetchGuidelinesTask(std::shared_ptr<MNServiceTask> task);
    // Needs the views from loadView, because the reply writes to the text view. Calling it again
    // while a request runs cancels the older one when the new task is stored.
    void fetchGuidelines();
    void next();
    void done();
    void didEnterBackground();

    // The terms-of-service page of the web site.
    static std::string termsOfServiceAddress();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;

    bool shouldInteractWithURL(ui::TextView&, const std::string& url) override;
    void didSelectLinkWithURL(ui::LinkLabel&, const std::string& url) override;

private:
    void openLink(const std::string& url);
    void showGuidelines(const std::string& body);
    void guidelinesFailed();

    std::string interfaceFile_;
    ui::Weak<MNCommunityGuidelinesViewControllerDelegate> delegate_;
    bool loadAddPostVC_ = false;
    std::optional<MNSymptomGroup> symptomGroup_;
    ui::Weak<ui::ViewController> popTarget_;
    // This and the other views are null until loadView makes them.
    std::shared_ptr<ui::View> messageScrollView_;
    std::shared_ptr<ui::ActivityIndicator> spinner_;
    std::shared_ptr<MNBorderedCellBackgroundView> borderedBackgroundView_;
    std::shared_ptr<ui::TextView> messageTextView_;
    std::shared_ptr<ui::LinkLabel> tosLabel_;
    ui::AttributedString tosString_;
    std::shared_ptr<MNServiceTask> fetchGuidelinesTask_;
    // True from a "Next" reported to the delegate until the screen next appears.
    bool hasNotifiedFinish_ = false;
    // The bottom safe area as of the last layout pass, 0 before the first.
    double viewBottomInset_ = 0;
    std::vector<foundation::ObserverToken> observers_;
};
