#pragma once
// The desktop's mail program, which takes a message the composer wrote for sending. Headless
// runs and tests have none: there the outbox is the mail service and a written message counts
// as sent. In the desktop window a written message is only a file until a mail program takes it.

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

// How a finished mail ended on the desktop: a mail program has it, or it stays a file.
enum class Delivery { Taken, Kept };

// The road of a mail the composer finished with, where the host has a mail program: a sent mail
// is handed to it, and one it does not take, or a saved draft, is reported as kept in its file
// (with a button that shows the folder), never as sent; `delivered` then hears which, on the
// main loop. Answers false, doing nothing, where the host has none or the composer wrote
// nothing: the caller then says what the phone says.
bool deliverOnDesktop(const Message& message, ComposeResult result, const DesktopDeliveryTexts& texts = {},
                      std::function<void(Delivery)> delivered = {});

// What the desktop names as its mail program: the one for mailto: addresses.
struct MailProgramEntry {
    std::string commandLine;        // the desktop entry's, with its field codes
    bool opensMessageFiles = false; // it declares message/rfc822 too
    bool inTerminal = false;
};

// How a message reaches the mail program: the command, and the files whose reading shows that
// the program took it (none: ending with success, or still running once settled, shows it).
struct MailProgramCall {
    std::vector<std::string> argv;
    std::vector<std::filesystem::path> watched;
    bool operator==(const MailProgramCall&) const = default;
};

// The Linux desktop's: its mail program opens the message file where it opens mail files, and
// otherwise gets a mailto: address with the message's recipients, subject and text, its
// attachments written beside the message file and named by "attach". It has taken the message
// once it (or a copy of it it handed them to) has read the file or an attachment; ending with
// success says nothing of that. One that ends with a failure, or that sleeps without using the
// processor for a while before it has read anything it was given, has not. An address without
// attachments, the whole message in the program's arguments, is taken when the program ends
// with success or stays open on it.
class DesktopMailClient : public MailClient {
public:
    void handOver(const Message& message, const std::filesystem::path& messageFile,
                  std::function<void(bool taken)> done) override;
    void showFolder(const std::filesystem::path& folder) override;

    // The desktop's mail program; none where the desktop names none.
    virtual std::optional<MailProgramEntry> mailProgramEntry();
    // How `message`, written as `messageFile`, goes to the desktop's mail program; none where
    // there is none, it runs in a terminal (which has none here), or the message cannot be
    // handed to it. Writes the attachments a mailto: address names.
    std::optional<MailProgramCall> mailProgram(const Message& message, const std::filesystem::path& messageFile);
    // A desktop entry's command line with the file in place of its field codes (appended when
    // it has none); none when the line cannot be read.
    static std::optional<std::vector<std::string>> commandForFile(const std::string& commandLine,
                                                                   const std::filesystem::path& file);
    // A desktop entry's command line with an address in place of its field codes.
    static std::optional<std::vector<std::string>> commandForAddress(const std::string& commandLine,
                                                                      const std::string& address);
    // The mailto: address of a message whose attachments are the files `attachments`.
    static std::string mailtoAddress(const Message& message, const std::vector<std::filesystem::path>& attachments);

protected:
    // Shows `uri` with the desktop's own program for it; whether one started.
    virtual bool showWithDesktopProgram(const std::string& uri);
    // A started mail program that has not read the message is given up after this long asleep
    // without a step of its own, and after this long in all, however busy.
    double stuckAfterSeconds = 10;
    double giveUpAfterSeconds = 180;
};

} // namespace mail
