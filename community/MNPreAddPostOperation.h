#pragma once
// The checks before a new community post (profile name and age, guidelines). A least version:
// its checks pass at once; tests drive the other two answers.
#include "platform/ui/ViewController.h"

class MNPreAddPostOperation;

class MNPreAddPostOperationDelegate : public virtual ui::Object {
public:
    virtual void preAddPostOperationDidFinish(MNPreAddPostOperation& operation) {}
    virtual void preAddPostOperationDidCancel(MNPreAddPostOperation& operation) {}
    // The user agreed to complete her profile's name or age first.
    virtual void preAddPostOperationUpdateNameOrAgeRequired(MNPreAddPostOperation& operation) {}
};

class MNPreAddPostOperation : public ui::Object {
public:
    MNPreAddPostOperation(ui::Weak<ui::ViewController> parentViewController, ui::Weak<MNPreAddPostOperationDelegate> delegate)
        : parent_(parentViewController), delegate_(delegate) {}

    ui::ViewController* parentViewController() const { return parent_.get(); }
    void runChecks();

    // The answers, as the checks end.
    void finish();
    void cancel();
    void updateNameOrAgeRequired();

private:
    ui::Weak<ui::ViewController> parent_;
    ui::Weak<MNPreAddPostOperationDelegate> delegate_;
};
