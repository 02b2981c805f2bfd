#include "platform/mail/MailClient.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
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

// How a watch on a started mail program ended.
enum class Watched { Taken, NotTaken, Stopped };

// Watches the started mail program `pid` (none: it was started over the session bus) and answers
// whether it took the message: it read one of the files `watch` follows (itself, or a copy of
// itself it handed them to) and did not then end with a failure. Ending with success before
// that is no sign either way: a launcher may have started a copy that reads them much later, so
// with no process of its own left (or none from the start) the files are watched until
// `giveUpAfter` seconds in all. A failure at its end is no at once; so is `stuckAfter` seconds
// asleep without using the processor (or `giveUpAfter` in all) while it runs and has read
// nothing. After a read it is watched until it ends or has settled (`settledAfter` seconds
// asleep) with the message. Where it was given nothing to read (the whole message is in its
// arguments), ending with success, or still running then, is yes. Ends at once, leaving the
// program alone, when `stop` becomes readable.
Watched watchMailProgram(pid_t pid, int watch, bool nothingToRead, int stop, double stuckAfter, double giveUpAfter,
                         double settledAfter) {
    int ended = pid > 0 ? static_cast<int>(syscall(SYS_pidfd_open, pid, 0)) : -1;
    using Steady = std::chrono::steady_clock;
    const auto started = Steady::now();
    auto lastStep = started;
    // Only a read can tell now: nothing of its own is left to watch, and nothing is read yet.
    bool onlyTheFiles = pid <= 0 && !nothingToRead;
    std::optional<Steady::time_point> read;        // when it read what it was given
    std::optional<unsigned long long> used;
    if (pid > 0)
        if (auto activity = foundation::activityOf(pid)) used = activity->ticks;
    // A launcher (a wrapper script, a sandbox) waits for the mail program it starts: the steps of
    // the processes it started are its own. Reading them reads every process, so only when it
    // shows none of its own, a few times within the time it is given.
    unsigned long long usedBelow = 0;
    auto lookedBelow = started;
    const auto lookBelowEvery = std::chrono::duration<double>(std::min(0.5, stuckAfter / 4));
    std::optional<Watched> outcome;
    while (!outcome) {
        pollfd p[3] = {{pid > 0 ? ended : -1, POLLIN, 0}, {read ? -1 : watch, POLLIN, 0}, {stop, POLLIN, 0}};
        const int ready = poll(p, 3, 50);
        if (ready < 0 && errno != EINTR) break;
        if (p[2].revents & POLLIN) {
            outcome = Watched::Stopped;
            break;
        }
        const auto now = Steady::now();
        if (!read && watch >= 0 && (p[1].revents & POLLIN)) {
            alignas(inotify_event) char events[4096];
            if (::read(watch, events, sizeof events) > 0) {
                read = now;
                lastStep = now;
                // Nothing left to end with a failure: its copy has the message.
                if (pid <= 0) outcome = Watched::Taken;
            }
        }
        if (!outcome && pid > 0 && (ended < 0 || (p[0].revents & POLLIN))) {
            int status = 0;
            const pid_t gone = waitpid(pid, &status, ended < 0 ? WNOHANG : 0);
            if (gone == pid) {
                pid = -1;
                const bool success = WIFEXITED(status) && WEXITSTATUS(status) == 0;
                if (!success) outcome = Watched::NotTaken;
                else if (read || nothingToRead) outcome = Watched::Taken;
                else onlyTheFiles = true;
            }
        }
        if (outcome) break;
        const auto seconds = [&](Steady::time_point since) { return std::chrono::duration<double>(now - since).count(); };
        if (onlyTheFiles) {
            if (seconds(started) > giveUpAfter) outcome = Watched::NotTaken;
            continue;
        }
        if (pid > 0) {
            if (auto activity = foundation::activityOf(pid); activity && (activity->working || activity->ticks != used)) {
                used = activity->ticks;
                lastStep = now;
            } else if (now - lookedBelow >= lookBelowEvery) {
                lookedBelow = now;
                const auto below = foundation::activityOfDescendants(pid);
                if (below.working || below.ticks != usedBelow) lastStep = now;
                usedBelow = below.ticks;
            }
        }
        // Read and settled with the message: it has it, whatever it does later.
        if (read && seconds(lastStep) > settledAfter) outcome = Watched::Taken;
        else if (!read && (seconds(lastStep) > stuckAfter || seconds(started) > giveUpAfter))
            outcome = nothingToRead ? Watched::Taken : Watched::NotTaken;
        else if (seconds(started) > giveUpAfter) outcome = Watched::Taken;
    }
    if (ended >= 0) close(ended);
    // A mail program goes on with the message; one that is stuck is left to the person.
    if (pid > 0) reapLater(pid);
    return outcome.value_or(Watched::NotTaken);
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

DesktopMailClient::StopSignal::StopSignal() : fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

DesktopMailClient::StopSignal::~StopSignal() {
    if (fd >= 0) close(fd);
}

void DesktopMailClient::StopSignal::raise() {
    const std::uint64_t one = 1;
    if (fd >= 0 && ::write(fd, &one, sizeof one) < 0) {
        // Already raised past counting: it reads as raised all the same.
    }
}

DesktopMailClient::DesktopMailClient() : stop_(std::make_shared<StopSignal>()) {}

DesktopMailClient::~DesktopMailClient() {
    // Watches still under way end at once; their mail programs go on.
    stop_->raise();
}

std::optional<fs::path> DesktopMailClient::mailProgramEntry() {
    GAppInfo* mailer = g_app_info_get_default_for_uri_scheme("mailto");
    if (!mailer) return std::nullopt;
    std::optional<fs::path> file;
    if (G_IS_DESKTOP_APP_INFO(mailer))
        if (const char* name = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(mailer))) file = fs::path(name);
    g_object_unref(mailer);
    return file;
}

std::optional<MailProgramCall> DesktopMailClient::mailProgram(const Message& message, const fs::path& messageFile) {
    // The mail program is the desktop's for mailto: addresses; another program for mail files
    // (a text editor) would only show the text.
    const auto entry = mailProgramEntry();
    if (!entry) return std::nullopt;
    GDesktopAppInfo* app = g_desktop_app_info_new_from_filename(entry->c_str());
    if (!app) return std::nullopt;
    bool opensMessageFiles = false;
    if (const char** types = g_app_info_get_supported_types(G_APP_INFO(app)))
        for (; *types && !opensMessageFiles; ++types) opensMessageFiles = std::string(*types) == "message/rfc822";
    g_object_unref(app);
    if (opensMessageFiles) return MailProgramCall{*entry, web::fileURLForPath(messageFile), {messageFile}};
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
    std::string address = mailtoAddress(message, attachments);
    if (address.size() > kLongestArgument) return std::nullopt;
    return MailProgramCall{*entry, std::move(address), std::move(attachments)};
}

std::optional<pid_t> DesktopMailClient::launch(const MailProgramCall& call) {
    GDesktopAppInfo* app = g_desktop_app_info_new_from_filename(call.entry.c_str());
    if (!app) return std::nullopt;
    // The desktop's own rules: its field codes, a terminal for an entry that runs in one, the
    // session bus for one started there (no process of ours then).
    GList* uris = g_list_append(nullptr, const_cast<char*>(call.uri.c_str()));
    pid_t pid = -1;
    GError* error = nullptr;
    const bool started = g_desktop_app_info_launch_uris_as_manager(
        app, uris, nullptr, static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr,
        +[](GDesktopAppInfo*, GPid child, gpointer into) {
            auto* first = static_cast<pid_t*>(into);
            if (*first <= 0) *first = child;
        },
        &pid, &error);
    g_list_free(uris);
    g_object_unref(app);
    if (error) g_error_free(error);
    if (!started) return std::nullopt;
    return pid;
}

void DesktopMailClient::handOver(const Message& message, const fs::path& messageFile, std::function<void(bool)> done) {
    const auto notTaken = [&done] { foundation::dispatchMain([done = std::move(done)] { done(false); }); };
    auto call = mailProgram(message, messageFile);
    if (!call) return notTaken();
    // Reading a file is the sign a mail program gives, even one that hands it to a running copy
    // of itself; watched from before it starts. GIO's file monitors tell changes only, never an
    // opening or a read.
    int watch = -1;
    if (!call->watched.empty()) {
        watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        for (const fs::path& file : call->watched)
            if (watch >= 0 && inotify_add_watch(watch, file.c_str(), IN_OPEN | IN_ACCESS) < 0) close(std::exchange(watch, -1));
        if (watch < 0) return notTaken(); // no message to read
    }
    const auto pid = launch(*call);
    if (!pid) {
        if (watch >= 0) close(watch);
        return notTaken();
    }
    foundation::runInBackground(
        [pid = *pid, watch, nothingToRead = call->watched.empty(), stop = stop_, stuck = stuckAfterSeconds,
         giveUp = giveUpAfterSeconds, settled = settledAfterSeconds] {
            const Watched outcome = watchMailProgram(pid, watch, nothingToRead, stop->fd, stuck, giveUp, settled);
            if (watch >= 0) close(watch);
            return outcome;
        },
        [done = std::move(done)](Watched outcome) {
            // A watch ended by the end of the program tells nobody.
            if (outcome != Watched::Stopped) done(outcome == Watched::Taken);
        });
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

bool deliverOnDesktop(const ComposeViewController& composer, ComposeResult result, const DesktopDeliveryTexts& texts,
                      std::function<void(Delivery)> delivered) {
    MailClient* client = MailClient::current();
    if (!client || (result != ComposeResult::Sent && result != ComposeResult::Saved)) return false;
    // The message this composer wrote, by the name it was written under: never another one of
    // the folder's.
    const auto& written = composer.writtenFile();
    if (!written) return false;
    if (result != ComposeResult::Sent) {
        showKept(texts, *written);
        if (delivered) delivered(Delivery::Kept);
        return true;
    }
    if (delivered) delivered(Delivery::Waiting);
    // The whole message, attachments inside, as the composer wrote it.
    client->handOver(composer.message(), *written,
                     [texts, file = *written, delivered = std::move(delivered)](bool taken) {
                         if (taken) showTaken(texts);
                         else showKept(texts, file);
                         if (delivered) delivered(taken ? Delivery::Taken : Delivery::Kept);
                     });
    return true;
}

} // namespace mail
