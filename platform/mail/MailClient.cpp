#include "platform/mail/MailClient.h"

#include <gio/gio.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <thread>

#include "platform/encoding/Percent.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/AlertView.h"
#include "platform/web/WebView.h"

extern char** environ;

namespace mail {
namespace fs = std::filesystem;
namespace {

std::shared_ptr<MailClient>& currentClient() {
    static std::shared_ptr<MailClient> client;
    return client;
}

// A program found on PATH, as the shell would find it.
std::optional<std::string> onPath(const char* name) {
    gchar* found = g_find_program_in_path(name);
    if (!found) return std::nullopt;
    std::string path = found;
    g_free(found);
    return path;
}

enum class Ended { Success, Failure, StillRunning };

// Runs `argv` (no shell) and waits for its end, at most `limitMs`.
Ended run(const std::vector<std::string>& argv, int limitMs) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return Ended::Failure;
    const int handle = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (handle >= 0) {
        pollfd p{handle, POLLIN, 0};
        int ready;
        do ready = poll(&p, 1, limitMs);
        while (ready < 0 && errno == EINTR);
        close(handle);
        // A mail program started in the foreground holds its starter until it ends; it is
        // reaped then, by a thread of its own.
        if (ready == 0) {
            std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
            return Ended::StillRunning;
        }
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return Ended::Failure;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Ended::Success : Ended::Failure;
}

std::string joined(const std::vector<std::string>& list) {
    std::string out;
    for (const auto& a : list) out += (out.empty() ? "" : ",") + encoding::percentEncode(a, "@");
    return out;
}

// The attachments as files of the folder, under their own names (never a path of their own).
std::optional<std::vector<fs::path>> writeAttachments(const Message& message, const fs::path& folder) {
    std::vector<fs::path> files;
    int unnamed = 0;
    for (const Attachment& a : message.attachments) {
        std::string name = fs::path(a.fileName).filename().string();
        if (name.empty() || name == "." || name == "..") name = "attachment-" + std::to_string(++unnamed);
        fs::path file = folder / name;
        if (!foundation::writeFileAtomically(file, a.data)) return std::nullopt;
        files.push_back(file);
    }
    return files;
}

} // namespace

MailClient* MailClient::current() { return currentClient().get(); }
void MailClient::setCurrent(std::shared_ptr<MailClient> client) { currentClient() = std::move(client); }

bool DesktopMailClient::isConfigured() {
    GAppInfo* handler = g_app_info_get_default_for_uri_scheme("mailto");
    if (!handler) return false;
    g_object_unref(handler);
    return true;
}

std::vector<std::string> DesktopMailClient::emailArguments(const Message& m, const std::vector<fs::path>& attachments) {
    std::vector<std::string> args{"xdg-email", "--utf8"};
    for (const auto& a : m.cc) args.insert(args.end(), {"--cc", a});
    for (const auto& a : m.bcc) args.insert(args.end(), {"--bcc", a});
    args.insert(args.end(), {"--subject", m.subject, "--body", m.body});
    for (const auto& file : attachments) args.insert(args.end(), {"--attach", file.string()});
    args.push_back("mailto:" + joined(m.to));
    return args;
}

std::string DesktopMailClient::mailtoURI(const Message& m, const std::vector<fs::path>& attachments) {
    std::string uri = "mailto:" + joined(m.to) + "?subject=" + encoding::percentEncode(m.subject) +
                      "&body=" + encoding::percentEncode(m.body);
    if (!m.cc.empty()) uri += "&cc=" + joined(m.cc);
    if (!m.bcc.empty()) uri += "&bcc=" + joined(m.bcc);
    for (const auto& file : attachments) uri += "&attach=" + encoding::percentEncode(web::fileURLForPath(file));
    return uri;
}

void DesktopMailClient::handOver(const Message& message, const fs::path& attachmentFolder, std::function<void(bool)> done) {
    if (!isConfigured()) {
        foundation::dispatchMain([done = std::move(done)] { done(false); });
        return;
    }
    foundation::runInBackground(
        [message, attachmentFolder, wait = startWaitMilliseconds] {
            auto files = writeAttachments(message, attachmentFolder);
            if (!files) return false;
            if (auto program = onPath("xdg-email")) {
                auto args = emailArguments(message, *files);
                args[0] = *program;
                return run(args, wait) != Ended::Failure;
            }
            GError* error = nullptr;
            const bool launched = g_app_info_launch_default_for_uri(mailtoURI(message, *files).c_str(), nullptr, &error);
            if (error) g_error_free(error);
            return launched;
        },
        [done = std::move(done)](bool taken) { done(taken); });
}

void DesktopMailClient::showFolder(const fs::path& folder) {
    foundation::runInBackground(
        [folder, wait = startWaitMilliseconds] {
            if (auto program = onPath("xdg-open")) {
                run({*program, web::fileURLForPath(folder)}, wait);
                return;
            }
            GError* error = nullptr;
            g_app_info_launch_default_for_uri(web::fileURLForPath(folder).c_str(), nullptr, &error);
            if (error) g_error_free(error);
        },
        [] {});
}

// ---- A written mail's road on the desktop -----------------------------------------------------

namespace {

using foundation::Localized;

// The message the composer has just written into `folder`: the newest there.
std::optional<fs::path> newestMessage(const fs::path& folder) {
    auto files = ComposeViewController::messagesIn(folder);
    if (files.empty()) return std::nullopt;
    return files.back();
}

// Says that a message is only a file, where it is, and offers to show its folder.
class KeptMessageAlert : public ui::AlertView, public ui::AlertViewDelegate {
public:
    KeptMessageAlert(const std::string& title, const std::string& message, fs::path folder)
        : ui::AlertView(title, message, nullptr, Localized("OK"), {Localized("Open Folder")}), folder_(std::move(folder)) {
        setDelegate(this);
    }
    void clickedButtonAtIndex(ui::AlertView& alert, int index) override {
        if (index != alert.firstOtherButtonIndex()) return;
        if (auto* client = MailClient::current()) client->showFolder(folder_);
    }

private:
    fs::path folder_;
};

void showKept(const DesktopDeliveryTexts& texts, const fs::path& file) {
    std::string message = Localized(texts.keptMessage);
    if (auto at = message.find("%@"); at != std::string::npos) message.replace(at, 2, file.string());
    std::make_shared<KeptMessageAlert>(Localized(texts.keptTitle), message, file.parent_path())->show();
}

void showTaken(const DesktopDeliveryTexts& texts) {
    std::make_shared<ui::AlertView>(Localized(texts.takenTitle), Localized(texts.takenMessage), nullptr, Localized("OK"),
                                    std::vector<std::string>{})
        ->show();
}

} // namespace

bool deliverOnDesktop(const Message& message, ComposeResult result, const DesktopDeliveryTexts& texts) {
    MailClient* client = MailClient::current();
    if (!client || (result != ComposeResult::Sent && result != ComposeResult::Saved)) return false;
    const fs::path folder =
        result == ComposeResult::Sent ? ComposeViewController::outboxFolder() : ComposeViewController::draftsFolder();
    const auto saved = newestMessage(folder);
    if (result != ComposeResult::Sent || !saved) {
        showKept(texts, saved.value_or(folder / ""));
        return true;
    }
    // The attachments as files beside the message, named after it.
    client->handOver(message, saved->parent_path() / saved->stem(), [texts, file = *saved](bool taken) {
        if (taken) showTaken(texts);
        else showKept(texts, file);
    });
    return true;
}

} // namespace mail
