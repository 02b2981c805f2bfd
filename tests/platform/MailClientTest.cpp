// The desktop's mail program takes a written message: the file the composer wrote, or, for one
// that takes addresses only, a mailto: address naming the attachments written beside the file
// (a stand-in program records what it was given); where none takes it, the message stays a file.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/encoding/Percent.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/RunLoop.h"
#include "platform/mail/MailClient.h"
#include "platform/mail/MessageWriter.h"
#include "platform/ui/AlertView.h"
#include "platform/web/WebView.h"
#include "tests/support/ReadMail.h"
#include "tests/support/TestEnvironment.h"

namespace mail {
// The command and the watched files, for a failure message.
void PrintTo(const MailProgramCall& call, std::ostream* out) {
    *out << call.entry << " [" << call.uri << "] watching";
    for (const auto& file : call.watched) *out << " " << file;
}
} // namespace mail

namespace {
namespace fs = std::filesystem;

// A desktop whose mail program is the one the test names (none: the desktop names none): a
// desktop entry of the test's own.
class StandInMailClient : public mail::DesktopMailClient {
public:
    explicit StandInMailClient(fs::path folder) : folder_(std::move(folder)) {}
    std::optional<fs::path> entry;
    // A program that opens mail files (or only addresses), started by its entry's Exec line.
    void useProgram(const std::string& execLine, bool opensMessageFiles = true, bool inTerminal = false) {
        entry = folder_ / ("mailer-" + std::to_string(++made_) + ".desktop");
        std::ofstream(*entry) << "[Desktop Entry]\nType=Application\nName=Stand-in Mail\nExec=" << execLine << "\n"
                              << "MimeType=" << (opensMessageFiles ? "message/rfc822;" : "") << "x-scheme-handler/mailto;\n"
                              << "Terminal=" << (inTerminal ? "true" : "false") << "\n";
    }
    std::optional<fs::path> mailProgramEntry() override { return entry; }
    // Whether the desktop's own program for folders shows one.
    bool desktopShowsFolders = false;
    bool showWithDesktopProgram(const std::string&) override { return desktopShowsFolders; }
    void setLimits(double stuck, double inAll) {
        stuckAfterSeconds = stuck;
        giveUpAfterSeconds = inAll;
        settledAfterSeconds = stuck;
    }

private:
    fs::path folder_;
    int made_ = 0;
};

class MailClientTest : public testsupport::AppTest {
protected:
    MailClientTest() {
        fs::create_directories(bin());
        const char* path = std::getenv("PATH");
        savedPath_ = path ? std::optional<std::string>(path) : std::nullopt;
        setenv("PATH", (bin().string() + ":" + savedPath_.value_or("/usr/bin:/bin")).c_str(), 1);
    }
    ~MailClientTest() override {
        if (savedPath_) setenv("PATH", savedPath_->c_str(), 1);
        else unsetenv("PATH");
    }
    fs::path bin() const { return folder_.path() / "bin"; }
    fs::path record(const std::string& program) const { return folder_.path() / (program + ".args"); }

    // A stand-in program on PATH: `script` runs with the program's arguments.
    fs::path program(const std::string& name, const std::string& script) {
        const fs::path file = bin() / name;
        std::ofstream(file) << "#!/bin/sh\n" << script << "\n";
        fs::permissions(file, fs::perms::owner_all);
        return file;
    }
    // A stand-in that writes its arguments, each ended by a NUL, and exits with `status`.
    void fakeProgram(const std::string& name, int status) {
        program(name, "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" + record(name).string() + "'\nexit " +
                          std::to_string(status));
    }
    std::optional<std::vector<std::string>> argumentsOf(const std::string& program) const {
        auto text = foundation::readFile(record(program));
        if (!text) return std::nullopt;
        std::vector<std::string> args;
        std::size_t start = 0, end;
        while ((end = text->find('\0', start)) != std::string::npos) {
            args.push_back(text->substr(start, end - start));
            start = end + 1;
        }
        return args;
    }

    // Hands the message file over and waits for the answer, however long the client takes.
    std::optional<bool> handOver(mail::MailClient& client, const mail::Message& message, const fs::path& file) {
        std::optional<bool> taken;
        client.handOver(message, file, [&](bool t) { taken = t; });
        EXPECT_TRUE(waitFor([&] { return taken.has_value(); }, 600));
        return taken;
    }

    // The message as the composer writes it into the outbox.
    fs::path written(const mail::Message& message, const std::string& name = "20190303-103000-00000.eml") {
        const fs::path file = folder_.path() / "outbox" / name;
        fs::create_directories(file.parent_path());
        EXPECT_TRUE(foundation::writeFileAtomically(file, mail::renderMessage(message, foundation::Clock::now())));
        return file;
    }

    static mail::Message notesMessage() {
        mail::Message m;
        m.subject = "Menolia Notes";
        m.body = "<html><body><b>Period Start:</b> 03/03/2019<br/></body></html>";
        m.bodyIsHTML = true;
        return m;
    }
    static mail::Message backupMessage() {
        mail::Message m;
        m.to = {"me@example.org"};
        m.subject = "Menolia Backup (03-03-2019)";
        m.body = "Attached is your backup.";
        m.attachments = {{std::string("SQLite format 3\0data", 20), "application/octet-stream", "menolia_03-03-2019.backup"}};
        return m;
    }

private:
    std::optional<std::string> savedPath_;
};

// The mail program gets the message file itself: the HTML body as HTML, the attachment inside.
TEST_F(MailClientTest, TheMailProgramReadsTheWholeMessageFromItsFile) {
    struct Case {
        const char* what;
        mail::Message message;
    };
    const Case cases[] = {{"an HTML body", notesMessage()}, {"an attachment", backupMessage()}};
    const fs::path copy = folder_.path() / "copy.eml";
    // The copy appears whole once the program is done with it: the hand-off counts as soon as the
    // program has read the file, which may be before its copy is written.
    program("mailer", "cp \"$1\" '" + copy.string() + ".part' && mv '" + copy.string() + ".part' '" + copy.string() + "'");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(copy);
        const fs::path file = written(c.message);
        StandInMailClient client(folder_.path());
        client.useProgram("mailer %f");
        EXPECT_EQ(handOver(client, c.message, file), true);
        ASSERT_TRUE(waitFor([&] { return fs::exists(copy); }, 60));
        const auto got = foundation::readFile(copy);
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, *foundation::readFile(file));
        const auto parsed = testsupport::readMail(copy);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->body, c.message.body);
        EXPECT_EQ(parsed->bodyIsHTML, c.message.bodyIsHTML);
        EXPECT_EQ(parsed->attachments, c.message.attachments);
        if (c.message.bodyIsHTML) {
            EXPECT_NE(got->find("Content-Type: text/html"), std::string::npos);
        }
    }
}

// Taken only when the mail program has the message: it (or a copy of it it handed the message to)
// read the file, and may go on running with it. Ending with success without reading it, missing,
// failing or stuck (no step of its own before it read anything) is not taken.
TEST_F(MailClientTest, TakenOnlyWhenTheMailProgramHasTheMessage) {
    const fs::path gate = folder_.path() / "gate";
    ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
    const std::string waitAtGate = "read line < '" + gate.string() + "'";
    struct Case {
        const char* what;
        std::optional<std::string> script; // none: no program at all
        bool named = true;                 // the desktop names a mail program
        bool taken;
        bool holdsGate = false; // still running, waiting at the gate
        double inAll = 600;     // the watch's limit in all
    };
    const Case cases[] = {
        {"reads it and ends", std::string("cat \"$1\" > /dev/null"), true, true},
        {"reads it, then fails", std::string("cat \"$1\" > /dev/null\nexit 3"), true, false},
        {"reads it, then fails later", "cat \"$1\" > /dev/null\n" + waitAtGate + "\nexit 3", true, true, true},
        // Its copy may yet read it: told at the watch's limit in all.
        {"ends with success without reading it", std::string("exit 0"), true, false, false, 2},
        // A copy of itself that runs on reads the message once the starter has ended: the copy
        // waits for the end of a pipe only the starter writes, which comes when the starter ends.
        {"hands it to a running copy, which reads it",
         std::string("ended=$(mktemp -u) && mkfifo \"$ended\" || exit 9\n"
                     "( read -r _ < \"$ended\"; rm -f \"$ended\"; cat \"$1\" > /dev/null ) &\n"
                     "exec 3> \"$ended\"\nexit 0"),
         true, true},
        {"reads it and stays open", "cat \"$1\" > /dev/null\n" + waitAtGate, true, true, true},
        {"busy a while, then reads it",
         std::string("end=$(($(date +%s) + 3)); while [ $(date +%s) -lt $end ]; do :; done\ncat \"$1\" > /dev/null"),
         true, true},
        // A wrapper (a launcher script, a sandbox) that waits for the mail program it starts,
        // which works a while before it reads the message: the wrapper's own clock stands still.
        {"a wrapper waits for its child, which works a while, then reads it",
         std::string("( end=$(($(date +%s) + 3)); while [ $(date +%s) -lt $end ]; do :; done; cat \"$1\" > /dev/null )\n"
                     "exit $?"),
         true, true},
        {"fails", std::string("exit 4"), true, false},
        {"hangs without reading", waitAtGate, true, false, true},
        {"missing", std::nullopt, true, false},
        {"none named", std::nullopt, false, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A file of its own: a program of an earlier case may still be reading its message (taken
        // at its opening), which the watch on a shared file would take for this one's.
        const fs::path file = written(notesMessage(), "20190303-103000-0000" + std::to_string(n++) + ".eml");
        fs::remove(bin() / "mailer");
        if (c.script) program("mailer", *c.script);
        StandInMailClient client(folder_.path());
        if (c.named) client.useProgram("mailer %f");
        client.setLimits(1.0, c.inAll);
        EXPECT_EQ(handOver(client, notesMessage(), file), c.taken);
        // The program goes on by itself; it ends when let through.
        if (c.holdsGate) std::ofstream(gate) << "go\n";
        EXPECT_TRUE(fs::exists(file)) << "the message stays in its file";
    }
}

// The desktop's mail program gets the message as it can take it: one that opens mail files gets
// the file; one that declares only mailto: addresses gets an address with the recipients,
// subject and text, and the attachments as files beside the message; one that runs in a terminal
// gets the same, started in one; none gets nothing.
TEST_F(MailClientTest, TheMailProgramGetsTheMessageAsItCanTakeIt) {
    const mail::Message backup = backupMessage();
    const fs::path file = written(backup);
    // An entry whose program is not installed names none.
    fakeProgram("mailer", 0);
    const fs::path attached = file.parent_path() / file.stem() / "menolia_03-03-2019.backup";
    const std::string address = "mailto:me@example.org?subject=Menolia%20Backup%20%2803-03-2019%29&body=Attached%20is%20"
                                "your%20backup.&attach=" +
                                encoding::percentEncode(attached.string());
    struct Case {
        const char* what;
        std::optional<std::string> exec; // none: no mail program
        bool opensMessageFiles;
        bool inTerminal;
        std::optional<std::pair<std::string, fs::path>> call; // the URI, the watched file
    };
    const Case cases[] = {
        {"opens mail files", "mailer %U", true, false, std::pair{web::fileURLForPath(file), file}},
        {"mailto: only", "mailer --compose %u", false, false, std::pair{address, attached}},
        {"in a terminal", "mailer %u", false, true, std::pair{address, attached}},
        {"none", std::nullopt, true, false, std::nullopt},
        {"not installed", "missing-mailer %u", true, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(attached.parent_path());
        StandInMailClient client(folder_.path());
        if (c.exec) client.useProgram(*c.exec, c.opensMessageFiles, c.inTerminal);
        const auto call = client.mailProgram(backup, file);
        std::optional<mail::MailProgramCall> expected;
        if (c.call) expected = mail::MailProgramCall{*client.entry, c.call->first, {c.call->second}};
        EXPECT_EQ(call, expected);
        if (call && !call->watched.empty() && call->watched[0] == attached) {
            EXPECT_EQ(foundation::readFile(attached), backup.attachments[0].data);
        }
    }
}

// A mail program for addresses only takes the message: it reads the attachment it was given, or
// stays open on a message without one; an HTML text reaches it as plain text.
TEST_F(MailClientTest, AMailProgramForAddressesOnlyTakesTheMessage) {
    const fs::path got = folder_.path() / "address.txt";
    const fs::path gate = folder_.path() / "gate";
    ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
    const std::string keepAddress = "printf '%s' \"$1\" > '" + got.string() + "'\n";
    const std::string waitAtGate = "read line < '" + gate.string() + "'";
    struct Case {
        const char* what;
        mail::Message message;
        std::string script;
        std::string body; // the address's body field
    };
    const Case cases[] = {
        {"reads the attachment", backupMessage(),
         keepAddress + "cat '" + (folder_.path() / "outbox" / "20190303-103000-00000").string() + "'/* > /dev/null\n" + waitAtGate,
         "&body=Attached%20is%20your%20backup.&"},
        {"a text without attachments", notesMessage(), keepAddress + waitAtGate, "&body=Period%20Start%3A%2003%2F03%2F2019%0A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(got);
        program("mailer", c.script);
        StandInMailClient client(folder_.path());
        client.useProgram("mailer %u", false);
        client.setLimits(1.0, 600);
        const fs::path file = written(c.message);
        EXPECT_EQ(handOver(client, c.message, file), true);
        const auto address = foundation::readFile(got);
        // The program goes on by itself; it ends when let through (if it ever started).
        if (const int writer = open(gate.c_str(), O_WRONLY | O_NONBLOCK); writer >= 0) {
            EXPECT_EQ(write(writer, "go\n", 3), 3);
            close(writer);
        }
        ASSERT_TRUE(address);
        EXPECT_NE((*address + "&").find(c.body), std::string::npos) << *address;
    }
}

// The program is started as the desktop starts its entry: the file or address in place of its
// field codes, the entry's own name and icon where it asks for them.
TEST_F(MailClientTest, ADesktopEntrysCommandGetsTheFileInPlaceOfItsFieldCodes) {
    const fs::path file = written(notesMessage(), "a b.eml");
    // The desktop gives a local file's address as its path.
    const std::string url = file.string();
    struct Case {
        const char* line;
        std::vector<std::string> argv;
    };
    const Case cases[] = {
        {"mailer %u", {url}},
        {"mailer --open %f %i", {"--open", file.string()}},
        {"mailer -view %U --x=100%%", {"-view", url, "--x=100%"}},
        {"mailer -qwindowtitle %c %u", {"-qwindowtitle", "Stand-in Mail", url}},
        {"mailer %k %u", {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        fs::remove(record("mailer"));
        fakeProgram("mailer", 0);
        StandInMailClient client(folder_.path());
        client.useProgram(c.line);
        // It ends without reading the file: answered at the limit in all.
        client.setLimits(0.2, 0.5);
        handOver(client, notesMessage(), file);
        ASSERT_TRUE(waitFor([&] { return argumentsOf("mailer").has_value(); }, 60));
        auto expected = c.argv;
        // The entry's own file, where it asks for it.
        if (std::string(c.line).find("%k") != std::string::npos) expected = {client.entry->string(), url};
        EXPECT_EQ(argumentsOf("mailer"), expected);
    }
}

TEST_F(MailClientTest, TheFolderOpensInTheFileManager) {
    fakeProgram("xdg-open", 0);
    StandInMailClient client(folder_.path());
    client.showFolder(folder_.path() / "outbox");
    foundation::waitForBackgroundIdle();
    EXPECT_EQ(argumentsOf("xdg-open"), (std::vector<std::string>{"file://" + (folder_.path() / "outbox").string()}));
}

// "Open Folder" where nothing shows folders says so, naming the folder; where something shows it,
// nothing more is said.
TEST_F(MailClientTest, AFolderNothingCanShowIsSaidSo) {
    const fs::path folder = folder_.path() / "outbox";
    struct Case {
        const char* what;
        std::optional<int> xdgOpen; // its exit status; none: not installed
        bool desktopShows;          // the desktop's own program for folders
        bool said;
    };
    const Case cases[] = {
        {"xdg-open shows it", 0, false, false},
        {"xdg-open finds no program for it", 3, false, true},
        {"no xdg-open, the desktop's program shows it", std::nullopt, true, false},
        {"nothing shows folders", std::nullopt, false, true},
    };
    const std::string path = std::getenv("PATH");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui::AlertBox::closeAll();
        fs::remove(bin() / "xdg-open");
        if (c.xdgOpen) fakeProgram("xdg-open", *c.xdgOpen);
        // Without one of ours on PATH, none of the system's either.
        setenv("PATH", c.xdgOpen ? path.c_str() : bin().c_str(), 1);
        StandInMailClient client(folder_.path());
        client.desktopShowsFolders = c.desktopShows;
        client.showFolder(folder);
        EXPECT_TRUE(waitForOutsideWork());
        setenv("PATH", path.c_str(), 1);
        ui::AlertBox* alert = ui::AlertBox::current();
        EXPECT_EQ(alert != nullptr, c.said);
        if (alert) {
            EXPECT_NE(alert->message().find(folder.string()), std::string::npos) << alert->message();
        }
    }
    ui::AlertBox::closeAll();
}

} // namespace
