#include "platform/mail/MailClient.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/encoding/Percent.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/ProcessActivity.h"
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

// Reaps a child that goes on without us, on a thread of its own.
void reapLater(pid_t pid) {
    std::thread([pid] {
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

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
        if (ready == 0) {
            reapLater(pid);
            return Ended::StillRunning;
        }
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return Ended::Failure;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Ended::Success : Ended::Failure;
}

// Starts the mail program and answers whether it took the message: it read one of the `watched`
// files (itself, or a copy of itself it handed them to). Ending, with success or not, is no sign
// of it: a program that ends with success is given `stuckAfter` seconds more for its copy to
// read them. A failure at its end, or `stuckAfter` seconds asleep without using the processor (or
// `giveUpAfter` in all) before it read anything, is no. Where it was given nothing to read (the
// whole message is in its arguments), ending with success, or still running then (its window
// open on the message), is yes.
bool openInMailProgram(const std::vector<std::string>& argv, const std::vector<fs::path>& watched, double stuckAfter,
                       double giveUpAfter) {
    // Reading a file is the sign a mail program gives, even one that hands it to a running
    // copy of itself; watched from before it starts. GIO's file monitors tell changes only,
    // never an opening or a read.
    const int watch = watched.empty() ? -1 : inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (!watched.empty() && watch < 0) return false;
    for (const fs::path& file : watched) {
        if (inotify_add_watch(watch, file.c_str(), IN_OPEN | IN_ACCESS) < 0) {
            close(watch);
            return false; // no message to read
        }
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (args[0] == nullptr || posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) {
        if (watch >= 0) close(watch);
        return false;
    }
    int ended = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    using Steady = std::chrono::steady_clock;
    const auto started = Steady::now();
    auto lastStep = started;
    std::optional<Steady::time_point> endedUnread; // it ended with success, nothing read yet
    std::optional<unsigned long long> used;
    if (auto activity = foundation::activityOf(pid)) used = activity->ticks;
    std::optional<bool> taken;
    while (!taken) {
        pollfd p[2] = {{pid > 0 ? ended : -1, POLLIN, 0}, {watch, POLLIN, 0}};
        const int ready = poll(p, 2, 50);
        if (ready < 0 && errno != EINTR) break;
        if (watch >= 0 && (p[1].revents & POLLIN)) {
            alignas(inotify_event) char events[4096];
            if (read(watch, events, sizeof events) > 0) taken = true;
        }
        if (!taken && pid > 0 && (ended < 0 || (p[0].revents & POLLIN))) {
            int status = 0;
            const pid_t gone = waitpid(pid, &status, ended < 0 ? WNOHANG : 0);
            if (gone == pid) {
                pid = -1;
                const bool success = WIFEXITED(status) && WEXITSTATUS(status) == 0;
                if (!success || watched.empty()) {
                    taken = success;
                    break;
                }
                endedUnread = Steady::now();
            }
        }
        if (taken) break;
        const auto now = Steady::now();
        const auto seconds = [&](Steady::time_point since) { return std::chrono::duration<double>(now - since).count(); };
        if (endedUnread) {
            if (seconds(*endedUnread) > stuckAfter) break;
            continue;
        }
        if (auto activity = foundation::activityOf(pid); activity && (activity->working || activity->ticks != used)) {
            used = activity->ticks;
            lastStep = now;
        }
        if (seconds(lastStep) > stuckAfter || seconds(started) > giveUpAfter) {
            if (watched.empty()) taken = true;
            break;
        }
    }
    if (ended >= 0) close(ended);
    if (watch >= 0) close(watch);
    // A mail program goes on with the message; one that is stuck is left to the person.
    if (pid > 0) reapLater(pid);
    return taken.value_or(false);
}

// A desktop entry's command line with `fileArgument` for %f and %F and `urlArgument` for %u and
// %U (the first appended when it has no field code).
std::optional<std::vector<std::string>> commandWith(const std::string& commandLine, const std::string& fileArgument,
                                                    const std::string& urlArgument) {
    gint count = 0;
    gchar** parsed = nullptr;
    if (!g_shell_parse_argv(commandLine.c_str(), &count, &parsed, nullptr)) return std::nullopt;
    std::vector<std::string> argv;
    bool placed = false;
    for (gint i = 0; i < count; ++i) {
        const std::string arg = parsed[i];
        // Codes of the desktop entry's own (icon, name, file of the entry) and retired ones.
        static const char* dropped[] = {"%i", "%c", "%k", "%d", "%D", "%n", "%N", "%v", "%m"};
        if (std::any_of(std::begin(dropped), std::end(dropped), [&](const char* code) { return arg == code; })) continue;
        std::string out;
        for (std::size_t k = 0; k < arg.size(); ++k) {
            if (arg[k] != '%' || k + 1 == arg.size()) {
                out += arg[k];
                continue;
            }
            const char code = arg[++k];
            if (code == 'f' || code == 'F') {
                out += fileArgument;
                placed = true;
            } else if (code == 'u' || code == 'U') {
                out += urlArgument;
                placed = true;
            } else if (code == '%') {
                out += '%';
            }
        }
        argv.push_back(std::move(out));
    }
    g_strfreev(parsed);
    if (argv.empty()) return std::nullopt;
    if (!placed) argv.push_back(fileArgument);
    return argv;
}

// The text of an HTML body, for a mailto: address, which carries plain text only: line breaks
// where the HTML breaks lines, tags left out, the common character references decoded.
std::string plainTextOfHTML(const std::string& html) {
    static const std::pair<const char*, const char*> references[] = {
        {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&apos;", "'"}, {"&nbsp;", " "}};
    std::string out;
    for (std::size_t i = 0; i < html.size();) {
        if (html[i] == '<') {
            const std::size_t end = html.find('>', i);
            if (end == std::string::npos) break;
            std::string tag = html.substr(i + 1, end - i - 1);
            for (char& c : tag) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            std::string name = tag.substr(0, tag.find_first_of(" \t\r\n"));
            if (name.size() > 1 && name.back() == '/') name.pop_back(); // <br/>
            static const char* breaking[] = {"br", "/p", "/div", "/tr", "/li", "/h1", "/h2", "/h3", "/table"};
            if (std::any_of(std::begin(breaking), std::end(breaking), [&](const char* b) { return name == b; })) out += '\n';
            i = end + 1;
            continue;
        }
        if (html[i] == '&') {
            const auto found = std::find_if(std::begin(references), std::end(references),
                                            [&](const auto& r) { return html.compare(i, std::strlen(r.first), r.first) == 0; });
            if (found != std::end(references)) {
                out += found->second;
                i += std::strlen(found->first);
                continue;
            }
        }
        if (html[i] != '\n' && html[i] != '\r') out += html[i];
        ++i;
    }
    return out;
}

// The name an attachment is written under: its own name without any folder part; one that
// would name no file of its own gets a plain one.
std::string attachmentFileName(const Attachment& attachment, std::size_t index) {
    const std::string name = fs::path(attachment.fileName).filename().string();
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos)
        return "attachment-" + std::to_string(index + 1);
    return name;
}

// The longest argument the system passes to a program.
constexpr std::size_t kLongestArgument = 128 * 1024 - 1;

} // namespace

MailClient* MailClient::current() {
    MENOLIA_ASSERT_MAIN_THREAD();
    return currentClient().get();
}
void MailClient::setCurrent(std::shared_ptr<MailClient> client) { currentClient() = std::move(client); }

std::optional<std::vector<std::string>> DesktopMailClient::commandForFile(const std::string& commandLine,
                                                                          const fs::path& file) {
    return commandWith(commandLine, file.string(), web::fileURLForPath(file));
}

std::optional<std::vector<std::string>> DesktopMailClient::commandForAddress(const std::string& commandLine,
                                                                             const std::string& address) {
    return commandWith(commandLine, address, address);
}

std::string DesktopMailClient::mailtoAddress(const Message& message, const std::vector<fs::path>& attachments) {
    auto joined = [](const std::vector<std::string>& list) {
        std::string out;
        for (const auto& a : list) out += (out.empty() ? "" : ",") + a;
        return out;
    };
    // Everything but the address list's own commas and "@" is encoded: no text of the message
    // can add a field of its own.
    std::string address = "mailto:" + encoding::percentEncode(joined(message.to), ",@");
    std::vector<std::pair<std::string, std::string>> fields;
    if (!message.cc.empty()) fields.emplace_back("cc", joined(message.cc));
    if (!message.bcc.empty()) fields.emplace_back("bcc", joined(message.bcc));
    fields.emplace_back("subject", message.subject);
    fields.emplace_back("body", message.bodyIsHTML ? plainTextOfHTML(message.body) : message.body);
    for (const fs::path& file : attachments) fields.emplace_back("attach", file.string());
    char separator = '?';
    for (const auto& [name, value] : fields) {
        address += separator + name + "=" + encoding::percentEncode(value);
        separator = '&';
    }
    return address;
}

std::optional<MailProgramEntry> DesktopMailClient::mailProgramEntry() {
    GAppInfo* mailer = g_app_info_get_default_for_uri_scheme("mailto");
    if (!mailer) return std::nullopt;
    MailProgramEntry entry;
    if (const char** types = g_app_info_get_supported_types(mailer))
        for (; *types && !entry.opensMessageFiles; ++types) entry.opensMessageFiles = std::string(*types) == "message/rfc822";
    entry.inTerminal =
        G_IS_DESKTOP_APP_INFO(mailer) && g_desktop_app_info_get_boolean(G_DESKTOP_APP_INFO(mailer), "Terminal");
    const char* line = g_app_info_get_commandline(mailer);
    if (line) entry.commandLine = line;
    g_object_unref(mailer);
    if (entry.commandLine.empty()) return std::nullopt;
    return entry;
}

std::optional<MailProgramCall> DesktopMailClient::mailProgram(const Message& message, const fs::path& messageFile) {
    // The mail program is the desktop's for mailto: addresses; another program for mail files
    // (a text editor) would only show the text. One that runs in a terminal has none here.
    const auto entry = mailProgramEntry();
    if (!entry || entry->inTerminal) return std::nullopt;
    if (entry->opensMessageFiles) {
        auto argv = commandForFile(entry->commandLine, messageFile);
        if (!argv) return std::nullopt;
        return MailProgramCall{std::move(*argv), {messageFile}};
    }
    // One for addresses only gets the message as an address, its attachments as files kept
    // beside the message file, in a folder of the message's name.
    std::vector<fs::path> attachments;
    if (!message.attachments.empty()) {
        const fs::path folder = messageFile.parent_path() / messageFile.stem();
        std::error_code ec;
        fs::create_directories(folder, ec);
        for (std::size_t i = 0; i < message.attachments.size(); ++i) {
            const fs::path file = folder / attachmentFileName(message.attachments[i], i);
            if (ec || !foundation::writeFileAtomically(file, message.attachments[i].data)) return std::nullopt;
            attachments.push_back(file);
        }
    }
    const std::string address = mailtoAddress(message, attachments);
    if (address.size() > kLongestArgument) return std::nullopt;
    auto argv = commandForAddress(entry->commandLine, address);
    if (!argv) return std::nullopt;
    return MailProgramCall{std::move(*argv), std::move(attachments)};
}

void DesktopMailClient::handOver(const Message& message, const fs::path& messageFile, std::function<void(bool)> done) {
    auto call = mailProgram(message, messageFile);
    if (!call) {
        foundation::dispatchMain([done = std::move(done)] { done(false); });
        return;
    }
    foundation::runInBackground(
        [call = std::move(*call), stuck = stuckAfterSeconds, giveUp = giveUpAfterSeconds] {
            return openInMailProgram(call.argv, call.watched, stuck, giveUp);
        },
        [done = std::move(done)](bool taken) { done(taken); });
}

bool DesktopMailClient::showWithDesktopProgram(const std::string& uri) {
    GError* error = nullptr;
    const bool shown = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error);
    if (error) g_error_free(error);
    return shown;
}

void DesktopMailClient::showFolder(const fs::path& folder) {
    const std::string uri = web::fileURLForPath(folder);
    foundation::runInBackground(
        [uri] {
            // A file manager started to show it may stay in front of its starter.
            const auto program = onPath("xdg-open");
            return program && run({*program, uri}, 10000) != Ended::Failure;
        },
        // The host keeps its mail program for the program's life.
        [this, folder, uri](bool shown) {
            if (shown || showWithDesktopProgram(uri)) return;
            std::string message = foundation::Localized("No program that shows folders is installed. The file is in %@.");
            if (auto at = message.find("%@"); at != std::string::npos) message.replace(at, 2, folder.string());
            std::make_shared<ui::AlertView>(foundation::Localized("Folder Not Shown"), message, nullptr,
                                            foundation::Localized("OK"), std::vector<std::string>{})
                ->show();
        });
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

bool deliverOnDesktop(const Message& message, ComposeResult result, const DesktopDeliveryTexts& texts,
                      std::function<void(Delivery)> delivered) {
    MailClient* client = MailClient::current();
    if (!client || (result != ComposeResult::Sent && result != ComposeResult::Saved)) return false;
    const fs::path folder =
        result == ComposeResult::Sent ? ComposeViewController::outboxFolder() : ComposeViewController::draftsFolder();
    const auto saved = newestMessage(folder);
    if (result != ComposeResult::Sent || !saved) {
        showKept(texts, saved.value_or(folder / ""));
        if (delivered) delivered(Delivery::Kept);
        return true;
    }
    // The whole message, attachments inside, as the composer wrote it.
    client->handOver(message, *saved, [texts, file = *saved, delivered = std::move(delivered)](bool taken) {
        if (taken) showTaken(texts);
        else showKept(texts, file);
        if (delivered) delivered(taken ? Delivery::Taken : Delivery::Kept);
    });
    return true;
}

} // namespace mail
