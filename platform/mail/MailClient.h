#pragma once
// The desktop's mail program, which takes a message the composer wrote for sending. Headless
// runs and tests have none: there the outbox is the mail service and a written message counts
// as sent. In the desktop window a written message is only a file until a mail program takes it.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/mail/ComposeViewController.h"
#include "platform/mail/Message.h"

namespace mail {

class MailClient {
public:
    virtual ~MailClient() = default;

    // The mail program of the host, if the host has one (main thread only).
    static MailClient* current();
    static void setCurrent(std::shared_ptr<MailClient> client);

    // Hands `message` over for sending; `done` runs on the main loop with whether a mail program
    // took it. The attachments are written as files into `attachmentFolder` first, since a mail
    // program takes them by path.
    virtual void handOver(const Message& message, const std::filesystem::path& attachmentFolder,
                          std::function<void(bool taken)> done) = 0;
    // Shows a folder in the desktop's file manager.
    virtual void showFolder(const std::filesystem::path& folder) = 0;
};

// What the alerts of a mail's road on the desktop say (looked up as localized texts). "%@" in
// keptMessage stands for the file the mail stays in.
struct DesktopDeliveryTexts {
    std::string takenTitle = "Email Ready to Send";
    std::string takenMessage = "Your mail program has the message. Send it from there.";
    std::string keptTitle = "Email Saved";
    std::string keptMessage = "The message was not sent: it is saved as %@.";
};

// The road of a mail the composer finished with, where the host has a mail program: a sent mail
// is handed to it, and one it does not take, or a saved draft, is reported as kept in its file
// (with a button that shows the folder), never as sent. Answers false, doing nothing, where the
// host has none or the composer wrote nothing: the caller then says what the phone says.
bool deliverOnDesktop(const Message& message, ComposeResult result, const DesktopDeliveryTexts& texts = {});

// The Linux desktop's: `xdg-email` with the attachments where it is installed, else GIO's
// handler of mailto: addresses. Either only where the desktop names a mail program.
class DesktopMailClient : public MailClient {
public:
    void handOver(const Message& message, const std::filesystem::path& attachmentFolder,
                  std::function<void(bool taken)> done) override;
    void showFolder(const std::filesystem::path& folder) override;

    // Whether the desktop names a program for mailto: addresses.
    virtual bool isConfigured();
    // The arguments of xdg-email for a message whose attachments are the files `attachments`.
    // Addresses go in a mailto: URI so that none can read as an option.
    static std::vector<std::string> emailArguments(const Message& message,
                                                   const std::vector<std::filesystem::path>& attachments);
    // The mailto: URI of the message with its attachments' paths, for GIO's handler.
    static std::string mailtoURI(const Message& message, const std::vector<std::filesystem::path>& attachments);

protected:
    // How long a mail program that was started to compose may take to say whether it did; one
    // still running after it has the message open.
    int startWaitMilliseconds = 10000;
};

} // namespace mail
