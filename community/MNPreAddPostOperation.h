#pragma once
// The checks before a new community post: the signed-in profile needs a first name and an age,
// and new or low-rated members read the community guidelines first. Exactly one of the three
// delegate calls ends every run the user completes; the creator holds the operation until then.
#include "community/MNCommunityGuidelinesViewController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ViewController.h"

class MNPreAddPostOperation;

class MNPreAddPostOperationDelegate : public virtual ui::Object {
public:
    virtual void preAddPostOperationDidFinish(MNPreAddPostOperation& operation) {}
    virtual void preAddPostOperationDidCancel(MNPreAddPostOperation& operation) {}
    // The user agreed to complete her profile's name or age first.
    virtual void preAddPostOperationUpdateNameOrAgeRequired(MNPreAddPostOperation& operation) {}
};

class MNPreAddPostOperation : public MNCommunityGuidelinesViewControllerDelegate, public ui::AlertViewDelegate {
public:
    static constexpr long kCompleteProfileAlertTag = 100;
    static constexpr long kAgeAlertTag = 101;

    explicit MNPreAddPostOperation(ui::Weak<ui::ViewController> parentViewController,
                                   ui::Weak<MNPreAddPostOperationDelegate> delegate = {})
        : parent_(parentViewController), delegate_(delegate) {}

    ui::ViewController* parentViewController() const { return parent_.get(); }
    void setDelegate(ui::Weak<MNPreAddPostOperationDelegate> delegate) { delegate_ = delegate; }
    void runChecks();
    bool shouldShowCommunityGuidelines() const;

    // The answers, as the checks end.
    void finish();
    void cancel();
    void updateNameOrAgeRequired();

    void communityGuidelinesViewControllerDidFinish(MNCommunityGuidelinesViewController&) override;
    void communityGuidelinesViewControllerDidCancel(MNCommunityGuidelinesViewController&) override;
    void didDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) override;

private:
    void showAlert(long tag, const std::string& message);
    void showCommunityGuidelines();

    ui::Weak<ui::ViewController> parent_;
    ui::Weak<MNPreAddPostOperationDelegate> delegate_;
};
