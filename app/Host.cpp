/*
 * Prepares a start of the program, with a window or headless: it turns the command line into an
 * Options value, claims the data folder for one process, then points the clock, the settings and
 * the stores at that folder. parseArguments changes nothing on disk and only looks whether named
 * files are there. claimDataFolder must come before setUp, because setUp clears leftovers in the
 * folder and counts on nobody else using it. Failures come back as false or an empty optional with
 * a sentence for the user in `error`; lesser problems in setUp and claimDataFolder are printed to
 * standard error and the start goes on.
 */
#include "app/Host.h"

#include <cerrno>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <string>

#include <fcntl.h>
#include <glib.h>
#include <sys/file.h>
#include <unistd.h>

#include "health/MNFitbitService.h"
#include "model/RegisteredDefaults.h"
#include "platform/device/Device.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/healthstore/HealthStore.h"
#include "platform/healthstore/RunnerCommand.h"
#include "platform/keychain/Keychain.h"
#include "platform/notifications/Center.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Script.h"
#include "platform/ui/SettingsPage.h"
#include "platform/watch/RunnerCommand.h"
#include "platform/watch/Session.h"
#include "shell/InterruptedWork.h"
#include "shell/PasscodeViewController.h"

namespace host {

// The text is put together on the first call and kept in a static, since it joins the default data
// folder with the command lists of the script runner, the watch and the health store. A command
// added to one of those lists shows up here without an edit.
const char* usage() {
    static const std::string text =
        std::string("usage: menolia [--data DIR] [--scale N] [--now TIME] [--delete-passcode] [FILE.backup | ADDRESS]   the desktop window\n"
                    "       menolia --headless [--data DIR] [--scale N] [--now TIME] [--boot SECONDS] [--delete-passcode]\n"
                    "               [--script FILE | -e 'COMMANDS']\n"
                    "       menolia --version | --help\n"
                    "options:\n"
                    "  --data DIR          the data folder; by default ") +
        foundation::Folders::defaultDataFolder().string() +
        "\n"
        "                      (from $XDG_DATA_HOME, else ~/.local/share). One program at a time uses a\n"
        "                      folder: a second window start brings the running window to the front\n"
        "  --scale N           pixels per point, a number from 1 to 4 (1.5 too); by default the window\n"
        "                      shows the phone's 2 where the screen holds it, smaller where it does not\n"
        "  --now TIME          the clock's local time at start, like 2018-04-02T09:00 or 2018-04-02T09:00:30;\n"
        "                      the window's clock runs on from there, the headless runner's moves when told\n"
        "  --boot SECONDS      headless: the seconds since the device started, at start (1000)\n"
        "  --delete-passcode   forgets the passcode at start, as the delete passcode switch of the\n"
        "                      application's page in the device settings does (window and headless)\n"
        "  FILE.backup         opens the backup file in the window, as Ctrl+O does (a running window on the\n"
        "                      data folder opens it); so does its file:// address\n"
        "  ADDRESS             the fitness tracker's sign-in returning (tovanimenoliafitbit://fitbit?...), as the\n"
        "                      desktop hands it over: a running window on the data folder takes it\n"
        "  --version           prints the version\n"
        "the mouse is a finger: a click taps (held, it long-presses), a drag scrolls, swipes a row away\n"
        "leftward, turns a picker's column or selects in the field being edited; a click on a row a picker\n"
        "shows turns to it, the wheel turns the picker column under the pointer or scrolls, the middle\n"
        "button pastes the desktop's primary selection into a field\n"
        "keys of the field being edited: typing, BackSpace and Delete at the caret; Left, Right, Home, End\n"
        "(Ctrl: by words, Shift: selecting); in a text of lines Up and Down go between its lines, Home and\n"
        "End to the line's ends (Ctrl: the text's); Ctrl+A selects all; Ctrl+C, Ctrl+X, Ctrl+V (Ctrl+Insert,\n"
        "Shift+Delete, Shift+Insert) copy, cut and paste; Return is the return key; Escape puts the keyboard away;\n"
        "Tab and Shift+Tab go to the screen's next and previous field\n"
        "other keys: Up and Down turn the picker column last clicked (else the frontmost picker's first),\n"
        "Left and Right choose its column or the segment beside; Space flips the switch last clicked;\n"
        "in an alert or a sheet Return presses its emphasised button and Escape its cancel button\n"
        "keys of the desktop window (also on its right-button menu):\n"
        "  Ctrl+B              to the background and back\n"
        "  Ctrl+O              open a backup file, as opening it from a mail on the phone\n"
        "  Ctrl+P              a push message\n"
        "  Ctrl+D              print the screen's views on standard output (so does SIGUSR2)\n"
        "  Ctrl+Q, Ctrl+W      quit, as the phone terminates the application (so do closing the window,\n"
        "                      SIGINT and SIGTERM)\n"
        "headless commands (one a line or separated by \";\"):\n" +
        ui::ScriptRunner::usage() + watch::runnerCommandUsage() + healthstore::runnerCommandUsage() +
        "  browser   the system browser follows the last web page opened to the address it sends the\n"
        "            application to, and opens that\n"
        "  layout-check   a line for each text on screen that cannot be read whole (cut, covered, under a\n"
        "            bar or out of reach), \"layout flaw: SCREEN: ...\"\n";
    // The pointer stays good for the rest of the program because the string behind it is static;
    // the caller must not free it.
    return text.c_str();
}

std::string versionLine() { return "menolia " + device::ApplicationInfo::main().shortVersion(); }

// An empty `data` stands for no --data, which parseArguments guarantees by refusing an empty
// value. setUp resolves its folder through here, so the path given to claimDataFolder has to be
// the same one for the lock to protect it.
std::filesystem::path dataFolder(const Options& options) {
    return options.data.empty() ? foundation::Folders::defaultDataFolder() : options.data;
}

// Makes the folder if needed, takes an exclusive lock on a file in it and writes this process's
// number there. The lock decides who owns the folder, not the file's presence: a file left by an
// ended run does not block the next one. On success the descriptor is left open on purpose, as
// closing it would give the lock up.
bool claimDataFolder(const std::filesystem::path& data, std::string& error) {
    // A folder made now, or found empty, held nothing of an earlier version.
    std::error_code ec;
    // Asked before anything is created: once the folder and the lock file are made, it would exist
    // and not be empty, and a new folder could no longer be told from an old one.
    const bool madeNew = !std::filesystem::exists(data, ec) || std::filesystem::is_empty(data, ec);
    if (!foundation::createPrivateFolders(data)) {
        error = "cannot use the data folder " + data.string();
        return false;
    }
    // Held for the program's life; the system lets go of it however the program ends.
    const auto lockPath = data / "menolia.lock";
    // Opened without O_TRUNC, since at this point the file may belong to a running holder whose
    // number the message below reads. O_CLOEXEC keeps the descriptor out of programs started from
    // here; an inherited copy would keep the lock held after this process ended.
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Saved at once, because building the message makes calls that may change errno before it
        // is compared below.
        const int why = errno;
        error = "cannot use the data folder " + data.string() + ": " + std::strerror(why);
        if (why == EACCES || why == EROFS || why == EPERM)
            error += " (Menolia keeps its records there and must write in it); give a folder of your own with --data";
        return false;
    }
    // LOCK_NB makes a taken lock fail immediately; without it a second start would hang until the
    // first one quit.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // One byte is kept back from the read so the zeroed buffer stays terminated. The number is
        // stored as "1234\n" and trimmed to "1234" for the message; if the holder has not written
        // it yet, the string is empty and the message leaves the process out.
        char pid[32] = {};
        ssize_t n = ::pread(fd, pid, sizeof pid - 1, 0);
        std::string holder = n > 0 ? std::string(pid, static_cast<size_t>(n)) : std::string();
        while (!holder.empty() && (holder.back() == '\n' || holder.back() == ' ')) holder.pop_back();
        ::close(fd);
        error = "the data folder " + data.string() + " is in use by another menolia" +
                (holder.empty() ? std::string() : " (process " + holder + ")") +
                "; quit it first, or give another folder with --data";
        return false;
    }
    // Written only once the lock is ours. The file is emptied first because numbers differ in
    // length: "432\n" over an old "98765\n" would otherwise leave "432\n5\n".
    const std::string pid = std::to_string(::getpid()) + "\n";
    // The number only names the holder in a second start's message.
    const bool noted = ::ftruncate(fd, 0) == 0 && ::pwrite(fd, pid.data(), pid.size(), 0) == static_cast<ssize_t>(pid.size());
    (void)noted;
    // So it takes none of the secrets older versions kept in the keyring under its path: those are
    // of a folder that was there before. Without its identity now, the keyring's start makes one.
    if (madeNew && !keychain::Keychain::shared().folderMadeNew(data))
        std::fprintf(stderr, "menolia: the data folder %s could not be given its keyring identity yet\n", data.c_str());
    // A missing keyring identity is only warned about; the claim itself holds, so the start may go
    // on.
    return true;
}

std::optional<foundation::Date> parseLocalTime(const std::string& text) { return ui::parseLocalTime(text); }

namespace {
// "scheme:" at the start, as addresses begin.
bool hasScheme(const std::string& text) {
    // Only the part before the first colon is examined. "file:x" has a scheme, while ":x" and a
    // name without a colon have none, and "2018-04-02T09:00.backup" has none because it begins
    // with a digit.
    const auto colon = text.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    for (std::size_t i = 0; i < colon; ++i) {
        // The cast matters for names in UTF-8: bytes above 127 may be negative as char, and the
        // isalpha family is undefined for those.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!(std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.')))) return false;
    }
    return true;
}
} // namespace

bool isOwnAddress(const std::string& url) { return MNFitbitService::isReturnAddress(url); }

// Goes through the words once, in any order, and stops at the first bad one. Rules between options
// wait until after the loop, so "FILE --headless" and "--headless FILE" are refused alike. An
// option given twice keeps its last value. --help and --version only set a flag, so a wrong word
// after them still fails.
std::optional<Options> parseArguments(int argc, const char* const* argv, std::string& error) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next word and moves `i` past it, so the loop does not read it again as an
        // option. The word is taken as it stands, even one beginning with a dash.
        auto value = [&](const char* name) -> std::optional<std::string> {
            if (i + 1 >= argc) {
                error = std::string(name) + " needs a value";
                return std::nullopt;
            }
            return std::string(argv[++i]);
        };
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--data") {
            auto v = value("--data");
            if (!v || v->empty()) {
                // `value` has already set a message when the word was missing; an empty word gets
                // through it, and this message is for that case.
                if (error.empty()) error = "--data needs a folder";
                return std::nullopt;
            }
            o.data = *v;
        } else if (a == "--scale") {
            auto v = value("--scale");
            if (!v) return std::nullopt;
            char* end = nullptr;
            double scale = std::strtod(v->c_str(), &end);
            // `*end` refuses trailing text, as in "2x". An empty value leaves `*end` at zero and
            // needs its own test. The range is written as a negated "inside" so that "nan", which
            // fails every comparison, is refused too.
            if (v->empty() || *end || !(scale >= 1 && scale <= 4)) {
                error = "--scale takes pixels per point from 1 to 4, not \"" + *v + "\"";
                return std::nullopt;
            }
            o.scale = scale;
        } else if (a == "--now") {
            auto v = value("--now");
            if (!v) return std::nullopt;
            o.now = parseLocalTime(*v);
            if (!o.now) {
                error = "--now takes a local time like 2018-04-02T09:00, in the years 1900 to 2099, not \"" + *v + "\"";
                return std::nullopt;
            }
        } else if (a == "--boot") {
            auto v = value("--boot");
            if (!v) return std::nullopt;
            char* end = nullptr;
            double boot = std::strtod(v->c_str(), &end);
            // Checked like the scale: 0 is accepted, while negative numbers, "nan", "inf" and 1e12
            // itself are refused.
            if (v->empty() || *end || !(boot >= 0 && boot < 1e12)) {
                error = "--boot takes the seconds since the device started, not \"" + *v + "\"";
                return std::nullopt;
            }
            o.boot = boot;
        } else if (a == DeletePasscodeOption) {
            o.deletePasscode = true;
        } else if (a == "--script") {
            auto v = value("--script");
            if (!v) return std::nullopt;
            o.script = *v;
        } else if (a == "-e") {
            auto v = value("-e");
            if (!v) return std::nullopt;
            o.commands = *v;
        } else if (!a.empty() && a[0] != '-') {
            // One test for both kinds, so a file and an address together are refused just as two
            // files are.
            if (o.file || o.url) {
                error = "give one backup file or address to open, not \"" + (o.file ? o.file->string() : *o.url) +
                        "\" and \"" + a + "\"";
                return std::nullopt;
            }
            std::error_code ec;
            if (a.rfind("file://", 0) == 0) {
                // The desktop hands a file as its address.
                gchar* path = g_filename_from_uri(a.c_str(), nullptr, nullptr);
                // GLib gives null for an address it cannot turn into a local path. Otherwise the
                // string is newly allocated, copied into the option and freed with g_free.
                if (!path) {
                    error = "no backup file at \"" + a + "\"";
                    return std::nullopt;
                }
                o.file = std::filesystem::path(path);
                g_free(path);
            } else if (hasScheme(a) && !std::filesystem::exists(a, ec)) {
                // Reached only when nothing on disk has this name, so an existing backup called
                // "a:b" is opened as a file in the branch below and not taken for an address.
                if (!isOwnAddress(a)) {
                    error = "menolia opens backup files and the addresses the fitness tracker's sign-in returns with, "
                            "not \"" + a + "\"";
                    return std::nullopt;
                }
                o.url = a;
            } else {
                o.file = a;
            }
        } else {
            // An empty word and a lone "-" end here as well, since neither counts as a file name.
            error = "unknown option \"" + a + "\"";
            return std::nullopt;
        }
    }
    if (o.file) {
        std::error_code ec;
        // Follows symbolic links, and refuses folders as well as missing files. It comes before
        // the headless test, so a missing file is reported first when both apply.
        if (!std::filesystem::is_regular_file(*o.file, ec)) {
            error = "no backup file at \"" + o.file->string() + "\"";
            return std::nullopt;
        }
    }
    if (o.url && o.headless) {
        error = "the headless runner opens an address with open-url URL, not as \"" + *o.url + "\"";
        return std::nullopt;
    }
    if (o.file && o.headless) {
        error = "the headless runner opens a backup file with open-url file://..., not as \"" + o.file->string() + "\"";
        return std::nullopt;
    }
    if (o.script && o.commands) {
        error = "give either --script or -e, not both";
        return std::nullopt;
    }
    return o;
}

// Runs on the thread that is to work the main run loop, which is bound here. Headless, the clock
// is virtual: without --now it starts at the present time in whole seconds, without --boot at 1000
// seconds since boot. In the window --boot has no effect, and without --now the clock is left
// alone. Returns false only when the folder cannot be used.
bool setUp(const Options& options, std::string& error) {
    using namespace foundation;
    std::filesystem::path data = dataFolder(options);
    // A new data folder (and any parent made for it) is the user's alone; one that exists
    // keeps its mode, which the user chose.
    if (!createPrivateFolders(data)) {
        error = "cannot use the data folder " + data.string();
        return false;
    }
    Folders::setDataFolder(data);
    // The folder is this process's alone (claimDataFolder): what an earlier run left half done goes.
    ClearWhatInterruptedWorkLeft();
    // The photo library that the image picker lists.
    ui::ImagePickerController::setLibraryFolder(data / "Pictures");
    Folders::setResources(Folders::defaultResources());
    RunLoop::main().bindToThisThread();
    // parseArguments lets through only 1 to 4, so a value not above zero means no --scale was
    // given and the screen keeps the scale it has.
    if (options.scale > 0) ui::Screen::setScale(options.scale);
    // Every headless start begins at the same boot time unless told otherwise, as if the device
    // had just started.
    if (options.headless)
        Clock::useVirtual(options.now.value_or(Date(static_cast<double>(std::time(nullptr)))), options.boot.value_or(1000.0));
    else if (options.now)
        Clock::useRealFrom(*options.now);
    // The delete passcode switch of the device's settings page is an option here.
    ui::setSettingsPageHow(std::string("On this computer, the device settings' delete passcode switch is the ") +
                           DeletePasscodeOption + " option: quit Menolia and start it again as " +
                           deletePasscodeCommand() + ".");
    // The file is attached before the defaults are registered and before the passcode switch is
    // stored, so that switch lands in this data folder's settings.
    UserDefaults::standard().setFile(data / "defaults.json");
    RegisterDefaultSettings();
    // What the user switches on in the device's settings page for the application.
    if (options.deletePasscode) {
        // Only raises the stored switch; no passcode is removed at this point. It is synchronized
        // right away instead of waiting for a later save.
        UserDefaults::standard().setBool(DeletePassCodeKey, true);
        UserDefaults::standard().synchronize();
    }
    // Kept with the data, not the documents, which backups copy. A damaged file is no reason
    // not to start: the reminders schedule again what it lost and say so on screen.
    if (auto problem = notifications::Center::shared().setFile(data / "notifications.json"))
        std::fprintf(stderr, "menolia: %s\n", problem->localizedDescription().c_str());
    // Treated like the notifications above, as is the health store below: a problem with the file
    // is printed and the start continues.
    if (auto problem = watch::Session::defaultSession().setFile(data / "watch.json"))
        std::fprintf(stderr, "menolia: %s\n", problem->localizedDescription().c_str());
    if (auto problem = healthstore::HealthStore::shared().setFile(data / "healthstore.json"))
        std::fprintf(stderr, "menolia: %s\n", problem->localizedDescription().c_str());
    return true;
}

} // namespace host
