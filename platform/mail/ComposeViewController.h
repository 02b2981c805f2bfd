#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"
#include "platform/mail/Message.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"

namespace foundation {
class OutsideWorkScope;
}

namespace mail {

enum class ComposeResult : long { Cancelled = 0, Saved = 1, Sent = 2, Failed = 3 };

inline constexpr const char* MailComposeErrorDomain = "MailComposeErrorDomain";

class ComposeViewController;

class ComposeDelegate : public virtual ui::Object {
public:
    // The composer is done; the delegate dismisses it. `error` only with Failed.
    virtual void mailComposeControllerDidFinish(ComposeViewController&, ComposeResult,
                                                const std::optional<foundation::Error>& error) {}
};

// The mail composer: a screen with the message's recipients, subject, body and attachments,
// "Cancel" (then "Delete Draft" or "Save Draft") and "Send". Sending writes the message as an
// .eml file into the outbox folder of the data folder; saving a draft writes it into drafts.
// A message that cannot be written fails with the reason.
class ComposeViewController : public ui::NavigationController, public ui::ActionSheetDelegate {
public:
    // Whether a mail account is set up on the device (the headless device has one unless a
    // test says otherwise).
    static bool canSendMail();
    static void setCanSendMail(bool can);

    static std::filesystem::path outboxFolder();
    static std::filesystem::path draftsFolder();
    // The names (a regular expression) of the files a message is written into before it is given
    // its own, in those folders, where the file system has no files without a name: what a kill
    // leaves there is the next start's to remove.
    static constexpr const char* kUnfinishedMessagePattern = R"(\.message-[A-Za-z0-9]{6})";
    // The name of a message file written at `when`: universal time to the millisecond, then
    // `sequence`, so that names sort as the messages were written.
    static std::string messageFileName(foundation::Date when, unsigned sequence);
    // The .eml files of a folder, oldest first.
    static std::vector<std::filesystem::path> messagesIn(const std::filesystem::path& folder);
    // Makes the view and the process of an HTML body's page before any composer asks for one
    // (a screen that opens the composer readies it while nobody waits): the first composer
    // takes it, and gives it back as it goes.
    static void readyBodyPage();

    ComposeViewController();

    void setMailComposeDelegate(ui::Weak<ComposeDelegate> delegate) { delegate_ = delegate; }
    ComposeDelegate* mailComposeDelegate() const { return delegate_.get(); }

    void setSubject(const std::string& subject);
    void setToRecipients(const std::vector<std::string>& recipients);
    void setCcRecipients(const std::vector<std::string>& recipients);
    void setBccRecipients(const std::vector<std::string>& recipients);
    // The body is taken over: a report of megabytes is moved in, not copied.
    void setMessageBody(std::string body, bool isHTML);
    // The data is taken over: a database of megabytes is moved in, not copied.
    void addAttachmentData(std::string data, const std::string& mimeType, const std::string& fileName);
    const Message& message() const { return message_; }
    // The file the message was written to by Send or Save Draft; none before.
    const std::optional<std::filesystem::path>& writtenFile() const { return written_; }

    // The buttons, as the user presses them.
    void send();
    void cancel();

    void clickedButtonAtIndex(ui::ActionSheet& sheet, int index) override;

private:
    class ComposeScreen;
    void refresh();
    // Writes the body from `from` on into the page, a piece a turn, while it is the body given
    // as `revision`.
    void writeBodyFrom(std::uint64_t revision, std::size_t from, std::shared_ptr<foundation::OutsideWorkScope> work);
    void finish(ComposeResult result, std::optional<foundation::Error> error = std::nullopt);
    std::optional<foundation::Error> write(const std::filesystem::path& folder);

    Message message_;
    ui::Weak<ComposeDelegate> delegate_;
    std::shared_ptr<ComposeScreen> screen_;
    std::uint64_t bodyRevision_ = 0;
    bool finished_ = false;
    std::optional<std::filesystem::path> written_;
};

} // namespace mail
