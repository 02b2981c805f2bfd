/*
 * Decides whether the signed-in member may go on to write a post, and reports the outcome to the
 * delegate. runChecks stops at the first check that does not pass and shows one alert or the
 * guidelines screen; the answer comes back later through the alert or guidelines callbacks, which
 * lead to finish, cancel or updateNameOrAgeRequired. Nothing is remembered between runs, so a
 * completed profile takes effect when runChecks is called again.
 */
#include "community/MNPreAddPostOperation.h"

#include "online/MNAccountService.h"
#include "platform/ui/NavigationController.h"

void MNPreAddPostOperation::runChecks() {
    const auto user = MNAccountService::sharedService().currentUserInfo();
    // Only a missing first name counts; an empty one passes.
    if (!user || !user->hasFirstName)
        showAlert(kCompleteProfileAlertTag, "In order to participate in Menolia Social, you need to complete your first "
                                            "name, last name & age in your profile.");
    else if (user->age == 0)
        showAlert(kAgeAlertTag, "It is required that you input your age to participate in Menolia Social. You may opt "
                                "to hide your age in your profile.");
    else if (shouldShowCommunityGuidelines())
        showCommunityGuidelines();
    else
        finish();
}

bool MNPreAddPostOperation::shouldShowCommunityGuidelines() const {
    const auto user = MNAccountService::sharedService().currentUserInfo();
    const std::int32_t qualityScore = user ? user->qualityScore : 0;
    const std::int32_t postsCount = user ? user->postsCount : 0;
    // Either shortfall is enough: a score of 5 with 4 posts still shows the guidelines, while a
    // score of 2 with 5 posts skips them. Without a user both values are 0, so the answer is true.
    return qualityScore < 2 || postsCount < 5;
}

void MNPreAddPostOperation::showAlert(long tag, const std::string& message) {
    auto alert = std::make_shared<ui::AlertView>("", message, ui::Weak<ui::AlertViewDelegate>(this), "Cancel",
                                                 std::vector<std::string>{"OK"});
    // Both alerts report to the same method, which knows them by this tag.
    alert->setTag(tag);
    alert->show();
}

void MNPreAddPostOperation::showCommunityGuidelines() {
    auto* parent = parent_.get();
    auto* nav = parent ? parent->navigationController() : nullptr;
    if (!nav) {
        // Nowhere to show them: the checks cannot go on.
        cancel();
        return;
    }
    auto guidelines = std::make_shared<MNCommunityGuidelinesViewController>("MNCommunityGuidelinesViewController");
    guidelines->setDelegate(ui::Weak<MNCommunityGuidelinesViewControllerDelegate>(this));
    nav->pushViewController(guidelines, true);
}

void MNPreAddPostOperation::didDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) {
    if (alert.tag() != kCompleteProfileAlertTag && alert.tag() != kAgeAlertTag) return;
    // Index 1 is OK, the first button after Cancel; every other index counts as a cancel.
    if (buttonIndex == 1) updateNameOrAgeRequired();
    else cancel();
}

void MNPreAddPostOperation::communityGuidelinesViewControllerDidFinish(MNCommunityGuidelinesViewController&) {
    if (auto* parent = parent_.get())
        if (auto* nav = parent->navigationController()) nav->popToViewController(parent, false);
    finish();
}

void MNPreAddPostOperation::communityGuidelinesViewControllerDidCancel(MNCommunityGuidelinesViewController&) {
    cancel();
}

void MNPreAddPostOperation::finish() {
    if (auto* d = delegate_.get()) d->preAddPostOperationDidFinish(*this);
}

void MNPreAddPostOperation::cancel() {
    if (auto* d = delegate_.get()) d->preAddPostOperationDidCancel(*this);
}

void MNPreAddPostOperation::updateNameOrAgeRequired() {
    if (auto* d = delegate_.get()) d->preAddPostOperationUpdateNameOrAgeRequired(*this);
}
