/*
 * Builds the feedback and recommendation mails and shows them in the system composer. Both public
 * functions only assemble a subject, recipients and body, and pass them to one local helper that
 * checks, fills and presents the composer. Addresses and links come from the service
 * configuration, so no target is fixed here.
 */
#include "shell/SupportMail.h"

#include <memory>
#include <string>

#include "online/MNServiceConfiguration.h"
#include "platform/device/Device.h"
#include "platform/foundation/Strings.h"
#include "platform/mail/ComposeViewController.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "shell/MenoliaAppDelegate.h"

using foundation::Localized;

namespace SupportMail {

namespace {

void present(ui::ViewController* presenter, const std::string& subject, const std::vector<std::string>& recipients,
             const std::string& body) {
    // Covers a null presenter as well as a device that cannot send mail; the caller gets no sign
    // that nothing was shown.
    if (!presenter || !mail::ComposeViewController::canSendMail()) return;
    auto composer = std::make_shared<mail::ComposeViewController>();
    composer->setMailComposeDelegate(MenoliaAppDelegate::shared());
    composer->setSubject(subject);
    // The recommendation mail passes an empty list, which leaves the recipient for the user to
    // fill in.
    if (!recipients.empty()) composer->setToRecipients(recipients);
    composer->setMessageBody(body, false);
    composer->navigationBar().setTintColor(ui::Color::whiteColor());
    ui::ViewController* from = presenter->navigationController();
    if (!from) from = presenter;
    // The status bar style is set in the completion callback, once the composer is up, and not
    // before the transition.
    from->presentViewController(composer, true, [] {
        ui::Application::shared().setStatusBarStyle(ui::StatusBarStyle::LightContent);
    });
}

} // namespace

void presentFeedbackMail(ui::ViewController* presenter) {
    const auto& device = device::Device::current();
    const std::string details = "Device: " + device.modelName() + "\niOS: " + device.systemVersion() +
                                "\nMenolia: " + device::ApplicationInfo::main().shortVersion() + "\n";
    present(presenter, Localized("Menolia Feedback (iOS)"),
            {MNServiceConfiguration::installedOrProduction()->supportMailbox()},
            Localized("Feedback here:") + std::string(8, '\n') + details);
}

void presentTellAFriendMail(ui::ViewController* presenter) {
    present(presenter, Localized("Tell A Friend"), {},
            Localized("Check out this application:") + "\n " + MNServiceConfiguration::installedOrProduction()->storeURL());
}

} // namespace SupportMail
