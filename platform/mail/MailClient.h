#pragma once
// The desktop's mail program, which takes a message the composer wrote for sending. Headless
// runs and tests have none: there the outbox is the mail service and a written message counts
// as sent. In the desktop window a written message is only a file until a mail program takes it.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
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

    // Hands `message`, written whole (attachments inside) as the file `messageFile`, over for
    // sending; `done` runs on the main loop with whether a mail program took it.
    virtual void handOver(const Message& message, const std::filesystem::path& messageFile,
                          std::function<void(bool taken)> done) = 0;
    // Shows a folder in the desktop's file manager; says so where none can show it.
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

// How a finished mail goes on the desktop: handed to the mail program and waiting for its
// answer, then taken by it or kept as a file.
enum class Delivery { Waiting, Taken, Kept };

// The road of a mail the composer finished with, where the host has a mail program: a sent mail
// (the file the composer wrote it to) is handed to it, and one it does not take, or a saved
// draft, is reported as kept in its file (with a button that shows the folder), never as sent;
// `delivered` hears Waiting once the hand-over starts, then which, on the main loop. Answers
// false, doing nothing, where the host has none or the composer wrote nothing: the caller then
// says what the phone says.
bool deliverOnDesktop(const ComposeViewController& composer, ComposeResult result,
                      const DesktopDeliveryTexts& texts = {}, std::function<void(Delivery)> delivered = {});

// How a message reaches the mail program: its desktop entry, the address or file URI it is
// given, and the files whose reading shows that the program took it (none: ending with
// success, or still running once settled, shows it).
struct MailProgramCall {
    std::filesystem::path entry;
    std::string uri;
    std::vector<std::filesystem::path> watched;
    bool operator==(const MailProgramCall&) const = default;
};

// The Linux desktop's: its mail program, started by the desktop's own rules for its entry
// (field codes, a terminal, the session bus), opens the message file where it opens mail files,
// and otherwise gets a mailto: address with the message's recipients, subject and text, its
// attachments written beside the message file and named by "attach". It has taken the message
// once it (or a copy of it it handed them to) has read the file or an attachment and has not
// then ended with a failure; ending with success says nothing of that, and the files are then
// watched for the copy's read until the limit in all. One that ends with a failure, or that
// sleeps without using the processor for a while before it has read anything it was given, has
// not. An address without attachments, the whole message in the program's arguments, is taken
// when the program ends with success or stays open on it. Ending the client (the window's end)
// ends its watches at once and leaves the mail programs running.
class DesktopMailClient : public MailClient {
public:
    DesktopMailClient();
    ~DesktopMailClient() override;
    DesktopMailClient(const DesktopMailClient&) = delete;
    DesktopMailClient& operator=(const DesktopMailClient&) = delete;

    void handOver(const Message& message, const std::filesystem::path& messageFile,
                  std::function<void(bool taken)> done) override;
    void showFolder(const std::filesystem::path& folder) override;

    // The desktop entry of the desktop's mail program (the one for mailto: addresses); none
    // where the desktop names none.
    virtual std::optional<std::filesystem::path> mailProgramEntry();
    // How `message`, written as `messageFile`, goes to the desktop's mail program; none where
    // there is none or the message cannot be handed to it. Writes the attachments a mailto:
    // address names.
    std::optional<MailProgramCall> mailProgram(const Message& message, const std::filesystem::path& messageFile);
    // The mailto: address of a message whose attachments are the files `attachments`.
    static std::string mailtoAddress(const Message& message, const std::vector<std::filesystem::path>& attachments);

protected:
    // Shows `uri` with the desktop's own program for it; whether one started.
    virtual bool showWithDesktopProgram(const std::string& uri);
    // A started mail program that has not read the message is given up after this long asleep
    // without a step of its own, and after this long in all, however busy or whether it ended
    // (a copy of it may read it yet); one that has read it has it once it has slept this long
    // since without ending with a failure.
    double stuckAfterSeconds = 10;
    double giveUpAfterSeconds = 180;
    double settledAfterSeconds = 2;

private:
    // Starts the call's program; its process, or -1 where the session bus started it.
    static std::optional<pid_t> launch(const MailProgramCall& call);
    // Raised as the client ends; the watches under way look at it.
    struct StopSignal {
        StopSignal();
        ~StopSignal();
        void raise();
        const int fd;
    };
    std::shared_ptr<StopSignal> stop_;
};

} // namespace mail
