/*
 * Declares a screen that is also the delegate of its own footer link and of the two controllers it
 * pushes, so taps and results all arrive at one object. The views are held by shared pointers that
 * loadView fills. Until it has run, the view accessors return null.
 */
#pragma once
#include <memory>
#include <string>

#include "online/MNAccountSetupTableViewController.h"
#include "online/MNLoginViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LinkLabel.h"
#include "platform/ui/ViewController.h"

// The first-run screen: "Let's Get Started!" leads to the account setup; under English locales a
// link leads a partner to the log-in of her invitation.
class MNGetStartedViewController : public ui::ViewController,
                                   public ui::LinkLabelDelegate,
                                   public MNLoginViewControllerDelegate,
                                   public MNAccountSetupTableViewControllerDelegate {
public:
    // Half of the 50 high button laid out in loadView, which makes its ends full half circles.
    static constexpr double kButtonCornerRadius = 25;

    explicit MNGetStartedViewController(std::string interfaceFile = "MNGetStartedViewController")
        : interfaceFile_(std::move(interfaceFile)) {}
    const std::string& interfaceFile() const { return interfaceFile_; }

    // Plain pointers to views this controller owns; they must not be deleted or kept beyond its
    // life.
    ui::Button* getStartedButton() const { return getStartedButton_.get(); }
    ui::Label* subtitleLabel() const { return subtitleLabel_.get(); }
    ui::LinkLabel* footerLabel() const { return footerLabel_.get(); }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void getStarted();
    void buttonHighlight();
    void loadAccountSignup();
    void loadPartnerLoginVC();

    void didSelectLinkWithURL(ui::LinkLabel&, const std::string& url) override;
    bool loginViewControllerDidLogin(MNLoginViewController&) override;
    bool loginViewControllerDidLoginButDeclinedInvitation(MNLoginViewController&) override;
    bool accountSetupTableViewControllerDidFinish(MNAccountSetupTableViewController&) override;
    bool accountSetupTableViewControllerDidDeclineInvitation(MNAccountSetupTableViewController&) override;
    // Answers true and does nothing else: neither a pop nor a dismissal is started from here.
    bool accountSetupTableViewControllerDidCancel(MNAccountSetupTableViewController&) override { return true; }

private:
    // Shared by both declined-invitation callbacks.
    void popBackToSelf();

    // Stored for interfaceFile() alone; loadView builds the views without reading it.
    std::string interfaceFile_;
    std::shared_ptr<ui::ImageView> artworkView_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Button> getStartedButton_;
    std::shared_ptr<ui::Label> subtitleLabel_;
    std::shared_ptr<ui::LinkLabel> footerLabel_;
};
