/*
 * Shares the chart by mail or as a community post, starting from an action sheet. The mail path
 * waits for the chart picture and then presents a composer. The post path runs through group
 * choice, an account check and a pre-post operation before loadAddPostVC opens the post form with
 * the group kept in ttcGroup_. Steps are linked by delegate calls and callbacks, so the sheet, the
 * composer and the operation are held in members while they are in use.
 */
#include "fertility/TTCChartSharing.h"

#include "community/MNAddPostViewController.h"
#include "community/web/WebSocialNotifications.h"
#include "fertility/TTCChartsViewController.h"
#include "model/UIFunctions.h"
#include "online/MNAccountService.h"
#include "online/MNAuthenticationStartupViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Strings.h"
#include "platform/mail/MailClient.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"

using foundation::Localized;

void TTCChartSharing::loadShareOptions() {
    // The order of these titles sets the button indexes that didDismissWithButtonIndex tests: 0 is
    // the mail, 1 the post.
    shareSheet_ = std::make_shared<ui::ActionSheet>("", this, Localized("Cancel"), std::nullopt,
                                                    std::vector<std::string>{Localized("Email Chart"), Localized("Share Chart on Menolia")});
    shareSheet_->setTag(kShareSheetTag);
    shareSheet_->showInView(screen_.view().get());
}

void TTCChartSharing::didDismissWithButtonIndex(ui::ActionSheet& sheet, int buttonIndex) {
    // Sheets with another tag are ignored, and an index other than 0 or 1 starts nothing.
    if (sheet.tag() != kShareSheetTag) return;
    if (buttonIndex == 0) emailChart();
    else if (buttonIndex == 1) loadTTCGroupSelectVC();
}

void TTCChartSharing::emailChart() {
    if (!mail::ComposeViewController::canSendMail()) return;
    // The picture comes through a callback that may run after this object has gone. The weak
    // pointer is checked before use, and screen_ is reached only through it.
    ui::Weak<TTCChartSharing> weak(this);
    screen_.chartImage([weak](gfx::ImageRef picture) {
        auto* self = weak.get();
        if (!self) return;
        if (!picture) {
            ShowAlert("Alert", "The chart picture could not be made.");
            return;
        }
        auto composer = std::make_shared<mail::ComposeViewController>();
        composer->setMailComposeDelegate(self);
        composer->setSubject(Localized("Menolia's TTC Chart"));
        // The body is HTML, which is why the greeting ends in a break tag.
        composer->setMessageBody("Here's my TTC Chart from Menolia.<br/>" + self->screen_.cycleDetailsMessage(), true);
        composer->addAttachmentData(picture->jpegData(1.0), "image/jpeg", "ttc_chart.jpeg");
        composer->navigationBar().setTintColor(ui::Color::whiteColor());
        // Held until mailComposeControllerDidFinish lets it go.
        self->composer_ = composer;
        self->screen_.presentViewController(composer, true, [] {
            ui::Application::shared().setStatusBarStyle(ui::StatusBarStyle::LightContent);
        });
    });
}

void TTCChartSharing::mailComposeControllerDidFinish(mail::ComposeViewController& composer, mail::ComposeResult result,
                                                     const std::optional<foundation::Error>& error) {
    composer.dismissViewController(true);
    const bool delivered = mail::deliverOnDesktop(composer, result);
    // The composer argument may be the very object held here, so this release comes after its last
    // use.
    composer_.reset();
    // A mail already delivered by the desktop step needs no result alert.
    if (delivered) return;
    std::string title, message;
    switch (result) {
    case mail::ComposeResult::Cancelled: title = "Email Cancelled"; break;
    case mail::ComposeResult::Failed:
        title = "Email Failed";
        message = error ? error->localizedDescription() : std::string();
        break;
    // A saved draft counts as success too; neither result adds a message below the title.
    case mail::ComposeResult::Saved:
    case mail::ComposeResult::Sent: title = "Email Successful"; break;
    }
    auto alert = std::make_shared<ui::AlertView>(Localized(title), message, nullptr, Localized("OK"), std::vector<std::string>{});
    alert->show();
}

void TTCChartSharing::loadTTCGroupSelectVC() {
    auto screen = std::make_shared<TTCGroupSelectTableViewController>(ui::TableViewStyle::Grouped);
    screen->setDelegate(this);
    if (auto* nav = screen_.navigationController()) nav->pushViewController(screen, true);
}

void TTCChartSharing::ttcGroupSelectTableViewController(TTCGroupSelectTableViewController&,
                                                        const std::optional<MNSymptomGroup>& group) {
    // Stored before shareChartOnSocial because loadAddPostVC reads it at the end of the checks. It
    // may be empty, which does not stop the post.
    ttcGroup_ = group;
    // Popped without animation, since the next step may present or push another screen right away.
    if (auto* nav = screen_.navigationController()) nav->popViewController(false);
    shareChartOnSocial();
}

void TTCChartSharing::shareChartOnSocial() {
    // Any status but 2 ends this attempt at the sign-up screen, and no operation is created.
    if (MNAccountService::sharedService().accountStatus() != 2) {
        signup();
        return;
    }
    preAddPostOperation_ = std::make_shared<MNPreAddPostOperation>(&screen_, this);
    // Held for the call: the operation may answer (and be let go) before it returns.
    auto operation = preAddPostOperation_;
    operation->runChecks();
}

void TTCChartSharing::signup() {
    auto welcome = std::make_shared<ui::NavigationController>(
        std::make_shared<MNAuthenticationStartupViewController>(ui::TableViewStyle::Grouped));
    // Presents from the navigation controller when there is one, otherwise from the chart screen
    // itself.
    ui::ViewController* from = screen_.navigationController();
    if (!from) from = &screen_;
    from->presentViewController(welcome, true);
}

void TTCChartSharing::preAddPostOperationDidFinish(MNPreAddPostOperation&) {
    // Each of the three answers lets the operation go, so a later share starts with a new one. The
    // local pointer in shareChartOnSocial keeps it alive if the answer comes from within
    // runChecks.
    preAddPostOperation_.reset();
    loadAddPostVC();
}

void TTCChartSharing::preAddPostOperationDidCancel(MNPreAddPostOperation&) { preAddPostOperation_.reset(); }

void TTCChartSharing::preAddPostOperationUpdateNameOrAgeRequired(MNPreAddPostOperation&) {
    preAddPostOperation_.reset();
    // Passed as the completion of the dismissal, so observers are told once the chart's screens
    // are out of the way rather than while they are still closing.
    auto post = [] {
        foundation::NotificationCenter::defaultCenter().post(MNWebSocialUpdateNameOrAgeRequiredNotification);
    };
    if (auto* nav = screen_.navigationController()) nav->dismissViewController(true, post);
    else screen_.dismissViewController(true, post);
}

void TTCChartSharing::loadAddPostVC() {
    // As in emailChart, the picture may arrive after this object has gone, and then no form is
    // opened.
    ui::Weak<TTCChartSharing> weak(this);
    screen_.chartImageWithSquareResolution(true, [weak](gfx::ImageRef picture) {
        auto* self = weak.get();
        if (!self) return;
        auto composer = std::make_shared<MNAddPostViewController>("MNAddPostViewController");
        // Without a group (none could be fetched) the post goes on with an empty group id.
        composer->setGroupId(self->ttcGroup_ && self->ttcGroup_->uniqueID ? *self->ttcGroup_->uniqueID : std::string());
        // Without a group the type falls back to 0, alongside the empty id.
        composer->setPostTypesGroup(self->ttcGroup_ ? self->ttcGroup_->postTypesGroup() : 0);
        composer->setIsAddingPost(true);
        composer->setDefaultImage(picture);
        composer->setDefaultText(self->screen_.cycleDetailsMessage());
        // The group list was already popped, so the chart screen is the one to return to after
        // posting.
        composer->setPopToViewController(&self->screen_);
        if (auto* nav = self->screen_.navigationController()) nav->pushViewController(composer, true);
    });
}
