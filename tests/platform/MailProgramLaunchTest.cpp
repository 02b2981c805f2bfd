// The desktop's mail program as the desktop names and starts it: stand-in mail programs of every
// common kind, each a desktop entry in the test's own data folder made the default for mailto:
// addresses, are handed a written message; each is taken or not as the program really did.

#include <fcntl.h>
#include <gio/gio.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/RunLoop.h"
#include "platform/mail/MailClient.h"
#include "platform/mail/MessageWriter.h"
#include "tests/support/TestEnvironment.h"

namespace {
namespace fs = std::filesystem;

// The data and settings folders the desktop reads its entries and defaults from.
fs::path desktopFolderOf(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value && *value ? fs::path(value) : fs::path(std::getenv("HOME")) / fallback;
}

// The desktop's client, with limits a test can wait out: asleep before it read anything, and in all.
class LimitedMailClient : public mail::DesktopMailClient {
public:
    LimitedMailClient(double stuck, double inAll) {
        stuckAfterSeconds = stuck;
        giveUpAfterSeconds = inAll;
    }
};

class MailProgramLaunchTest : public testsupport::AppTest {
protected:
    MailProgramLaunchTest() {
        fs::create_directories(bin());
        const char* path = std::getenv("PATH");
        savedPath_ = path ? std::optional<std::string>(path) : std::nullopt;
        setenv("PATH", (bin().string() + ":" + savedPath_.value_or("/usr/bin:/bin")).c_str(), 1);
        fs::create_directories(applications());
        fs::create_directories(mimeapps().parent_path());
    }
    ~MailProgramLaunchTest() override {
        for (const auto& entry : entries_) fs::remove(applications() / entry);
        fs::remove(mimeapps());
        if (savedPath_) setenv("PATH", savedPath_->c_str(), 1);
        else unsetenv("PATH");
    }
    fs::path bin() const { return folder_.path() / "bin"; }
    static fs::path applications() { return desktopFolderOf("XDG_DATA_HOME", ".local/share") / "applications"; }
    static fs::path mimeapps() { return desktopFolderOf("XDG_CONFIG_HOME", ".config") / "mimeapps.list"; }

    void program(const std::string& name, const std::string& script) {
        const fs::path file = bin() / name;
        std::ofstream(file) << "#!/bin/sh\n" << script << "\n";
        fs::permissions(file, fs::perms::owner_all);
    }

    // A desktop entry made the desktop's mail program, once the desktop names it so. Each has a
    // name of its own: the desktop reads its folders again a while after they change.
    bool makeDefault(const std::string& lines) {
        const std::string id = "standin-mailer-" + std::to_string(::getpid()) + "-" + std::to_string(entries_.size()) + ".desktop";
        entries_.push_back(id);
        std::ofstream(applications() / id) << "[Desktop Entry]\nType=Application\nName=Stand-in Mail\n" << lines << "\n";
        std::ofstream(mimeapps()) << "[Default Applications]\nx-scheme-handler/mailto=" << id << "\n";
        return waitFor(
            [&] {
                GAppInfo* mailer = g_app_info_get_default_for_uri_scheme("mailto");
                const bool named = mailer && g_app_info_get_id(mailer) == id;
                if (mailer) g_object_unref(mailer);
                return named;
            },
            60);
    }
    // The desktop names no mail program.
    bool noDefault() {
        std::ofstream(mimeapps()) << "[Default Applications]\n";
        for (const auto& entry : entries_) fs::remove(applications() / entry);
        return waitFor(
            [&] {
                GAppInfo* mailer = g_app_info_get_default_for_uri_scheme("mailto");
                if (mailer) g_object_unref(mailer);
                return mailer == nullptr;
            },
            60);
    }

    fs::path written(const std::string& name) {
        const fs::path file = folder_.path() / "outbox" / name;
        fs::create_directories(file.parent_path());
        mail::Message m;
        m.to = {"me@example.org"};
        m.subject = "Menolia Backup (03-03-2019)";
        m.body = "Attached is your backup.";
        m.attachments = {{std::string("SQLite format 3\0data", 20), "application/x-menolia-backup", "menolia_03-03-2019.backup"}};
        message_ = m;
        EXPECT_TRUE(foundation::writeFileAtomically(file, mail::renderMessage(m, foundation::Clock::now())));
        return file;
    }

    std::optional<bool> handOver(mail::MailClient& client, const fs::path& file) {
        std::optional<bool> taken;
        client.handOver(message_, file, [&](bool t) { taken = t; });
        EXPECT_TRUE(waitFor([&] { return taken.has_value(); }, 600));
        return taken;
    }

    // Lets one line through the pipe `gate` once a program waits to read it there.
    bool letThrough(const fs::path& gate) {
        return waitFor(
            [&] {
                const int writer = open(gate.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (writer < 0) return false;
                const bool sent = write(writer, "go\n", 3) == 3;
                close(writer);
                return sent;
            },
            60);
    }

    std::vector<std::string> entries_;
    mail::Message message_;

private:
    std::optional<std::string> savedPath_;
};

// Every common kind of mail program, started as the desktop starts it, takes the message or not
// as it really did.
TEST_F(MailProgramLaunchTest, EachKindOfMailProgramTakesTheMessageAsItReallyDid) {
    const fs::path args = folder_.path() / "args";
    // Records its arguments, one a line, then reads what it is given: a file, or the attachments
    // a mailto: address names.
    const std::string keepArgs = "printf '%s\\n' \"$@\" > '" + args.string() + "'\n";
    const std::string readGiven = "for a in \"$@\"; do case \"$a\" in\n"
                                  "  file://*) cat \"${a#file://}\" > /dev/null;;\n"
                                  "  mailto:*) cat '" + (folder_.path() / "outbox").string() + "'/*/*.backup > /dev/null;;\n"
                                  "  /*) cat \"$a\" > /dev/null;;\n"
                                  "esac; done\n";
    // A terminal that runs the command it is given.
    program("xterm", "[ \"$1\" = -e ] && shift\nexec \"$@\"");
    struct Case {
        const char* what;
        std::optional<std::string> entry; // none: the desktop names no mail program
        std::string script;
        bool taken;
        double inAll = 60; // the watch's limit in all
    };
    const Case cases[] = {
        {"reads the message file", "Exec=mailer %f\nMimeType=message/rfc822;x-scheme-handler/mailto;", keepArgs + readGiven,
         true},
        {"mailto: only, reads the attachment", "Exec=mailer --compose %u\nMimeType=x-scheme-handler/mailto;",
         keepArgs + readGiven, true},
        // As a Qt program reads its line: the option takes the next argument as the title.
        {"a Qt-style line with its name and icon",
         "Exec=mailer -qwindowtitle %c %i %u\nIcon=mail\nMimeType=message/rfc822;x-scheme-handler/mailto;",
         keepArgs + "[ \"$1\" = -qwindowtitle ] && shift 2\n[ \"$1\" = --icon ] && shift 2\n" + readGiven, true},
        {"exits at once without reading", "Exec=mailer %f\nMimeType=message/rfc822;x-scheme-handler/mailto;",
         keepArgs + "exit 0", false, 2},
        {"reads it, then fails", "Exec=mailer %f\nMimeType=message/rfc822;x-scheme-handler/mailto;",
         keepArgs + readGiven + "exit 3", false},
        {"works a while, then reads it", "Exec=mailer %f\nMimeType=message/rfc822;x-scheme-handler/mailto;",
         keepArgs + "end=$(($(date +%s) + 3)); while [ $(date +%s) -lt $end ]; do :; done\n" + readGiven, true},
        {"runs in a terminal", "Exec=mailer %f\nTerminal=true\nMimeType=message/rfc822;x-scheme-handler/mailto;",
         keepArgs + readGiven, true},
        {"none", std::nullopt, "", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(args);
        program("mailer", c.script);
        ASSERT_TRUE(c.entry ? makeDefault(*c.entry) : noDefault());
        // A file of its own: a program of an earlier case may still be reading its message.
        const fs::path file = written("20190303-090000.000Z-0000" + std::to_string(n++) + ".eml");
        LimitedMailClient client(10, c.inAll);
        EXPECT_EQ(handOver(client, file), c.taken);
        if (c.entry) {
            const auto got = foundation::readFile(args);
            ASSERT_TRUE(got);
            if (std::string(c.what).find("Qt-style") != std::string::npos) {
                // A local file's address reaches it as the file's path, as the desktop gives it.
                EXPECT_EQ(*got, "-qwindowtitle\nStand-in Mail\n--icon\nmail\n" + file.string() + "\n");
            }
        }
    }
}

// Quitting during a hand-over ends the watch at once, whatever the mail program does, and leaves
// the program running.
TEST_F(MailProgramLaunchTest, AQuitEndsTheWatchAtOnceAndLeavesTheProgramAlone) {
    const fs::path pidFile = folder_.path() / "pid";
    struct Case {
        const char* what;
        std::string script;
    };
    const Case cases[] = {
        {"never reads it", "exec sleep 600"},
        {"works for a long while", "end=$(($(date +%s) + 600)); while [ $(date +%s) -lt $end ]; do :; done"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(pidFile);
        // The process whose number it writes is the one that goes on, so the test's end can end it;
        // and it holds none of the test's output, which the test's runner waits to see closed.
        program("mailer", "exec </dev/null >/dev/null 2>&1\necho $$ > '" + pidFile.string() + ".part' && mv '" +
                              pidFile.string() + ".part' '" + pidFile.string() + "'\n" + c.script);
        ASSERT_TRUE(makeDefault("Exec=mailer %f\nMimeType=message/rfc822;x-scheme-handler/mailto;"));
        const fs::path file = written("20190303-090000.000Z-1000" + std::to_string(n++) + ".eml");
        bool answered = false;
        {
            mail::DesktopMailClient client;
            client.handOver(message_, file, [&](bool) { answered = true; });
            ASSERT_TRUE(waitFor([&] { return fs::exists(pidFile); }, 60));
        }
        // The end of the window's client is the quit: the workers are free long before the watch's
        // own limits.
        auto idle = std::async(std::launch::async, [] { foundation::waitForBackgroundIdle(); });
        EXPECT_EQ(idle.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        idle.wait();
        runLoop();
        EXPECT_FALSE(answered) << "nobody is told after the quit";
        const auto pid = foundation::readFile(pidFile);
        ASSERT_TRUE(pid);
        const pid_t mailer = std::stoi(*pid);
        EXPECT_EQ(::kill(mailer, 0), 0) << "the mail program goes on";
        ::kill(mailer, SIGKILL);
    }
}

// A launcher that starts a copy of the mail program on its own and ends at once with success says
// nothing yet: the file stays watched until the copy reads it, however late, or until the watch's
// limit in all. A launcher that fails is a failure at once; a quit ends the watch.
TEST_F(MailProgramLaunchTest, ALauncherThatEndsAtOnceLeavesTheFileWatchedForItsCopy) {
    const fs::path gate = folder_.path() / "gate";
    ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
    const fs::path pidFile = folder_.path() / "launcher";
    // Asleep this long before anything read the file was once taken for a program that gave up.
    constexpr double kStuck = 0.3;
    struct Case {
        const char* what;
        bool copyReads;             // the copy it starts reads the file when let through
        int status;                 // the launcher's
        double inAll;               // the watch's limit in all
        bool quit;                  // the window ends while the file is watched
        std::optional<bool> taken;  // none: nobody is told
    };
    const Case cases[] = {
        {"its copy reads the file long after it ended", true, 0, 600, false, true},
        {"nothing ever reads the file", false, 0, 3, false, false},
        {"it fails", false, 5, 600, false, false},
        {"quit while the file is watched", true, 0, 600, true, std::nullopt},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(pidFile);
        // It tells its number, starts its copy (which holds none of the test's output) and ends.
        std::string script = "echo $$ > '" + pidFile.string() + ".part' && mv '" + pidFile.string() + ".part' '" +
                             pidFile.string() + "'\n";
        if (c.copyReads)
            script += "( exec </dev/null >/dev/null 2>&1; read -r _ < '" + gate.string() + "'; cat \"$1\" > /dev/null ) &\n";
        program("mailer", script + "exit " + std::to_string(c.status));
        ASSERT_TRUE(makeDefault("Exec=mailer %f\nMimeType=message/rfc822;x-scheme-handler/mailto;"));
        const fs::path file = written("20190303-090000.000Z-2000" + std::to_string(n++) + ".eml");
        std::optional<bool> taken;
        auto client = std::make_unique<LimitedMailClient>(kStuck, c.inAll);
        const auto handed = std::chrono::steady_clock::now();
        client->handOver(message_, file, [&](bool t) { taken = t; });
        // The launcher has ended and is reaped.
        ASSERT_TRUE(waitFor([&] { return fs::exists(pidFile); }, 60));
        const pid_t launcher = std::stoi(*foundation::readFile(pidFile));
        ASSERT_TRUE(waitFor([&] { return ::kill(launcher, 0) != 0 && errno == ESRCH; }, 60));
        if (c.copyReads) {
            // Long past the time it was once given, the file is still watched and nobody told.
            settle(kStuck * 5);
            EXPECT_FALSE(taken.has_value()) << "answered " << *taken << " before anything read the file";
        }
        if (c.quit) {
            client.reset();
            auto idle = std::async(std::launch::async, [] { foundation::waitForBackgroundIdle(); });
            EXPECT_EQ(idle.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "the watch goes on";
            idle.wait();
        }
        // The copy reads the file once let through; a copy whose watch ended reads it all the same.
        if (c.copyReads) {
            ASSERT_TRUE(letThrough(gate));
        }
        if (c.taken) {
            ASSERT_TRUE(waitFor([&] { return taken.has_value(); }, c.inAll + 60));
            EXPECT_EQ(taken, c.taken);
            const double after = std::chrono::duration<double>(std::chrono::steady_clock::now() - handed).count();
            // Nothing read it: told at the watch's limit in all, never sooner.
            if (!c.copyReads && c.status == 0) {
                EXPECT_GE(after, c.inAll);
            }
        } else {
            runLoop();
            EXPECT_FALSE(taken.has_value()) << "nobody is told after the quit";
        }
    }
}

} // namespace
