// The desktop's mail program takes a written message through xdg-email (a stand-in on PATH
// records what it was given); where none takes it, the message stays a file.

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/Folders.h"
#include "platform/foundation/RunLoop.h"
#include "platform/mail/MailClient.h"
#include "tests/support/TestEnvironment.h"

namespace {
namespace fs = std::filesystem;

// A desktop whose mail program is set up or not, as the test says.
class TestDesktopMailClient : public mail::DesktopMailClient {
public:
    bool configured = true;
    bool isConfigured() override { return configured; }
    void setStartWait(int milliseconds) { startWaitMilliseconds = milliseconds; }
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

    // A stand-in program that writes its arguments, each ended by a NUL, and exits with `status`.
    void fakeProgram(const std::string& name, int status) {
        const fs::path file = bin() / name;
        std::ofstream(file) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" << record(name).string()
                            << "'\nexit " << status << "\n";
        fs::permissions(file, fs::perms::owner_all);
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

    // Hands the message over and waits for the answer.
    std::optional<bool> handOver(mail::MailClient& client, const mail::Message& message, const fs::path& folder) {
        std::optional<bool> taken;
        client.handOver(message, folder, [&](bool t) { taken = t; });
        EXPECT_TRUE(waitFor([&] { return taken.has_value(); }));
        return taken;
    }

    static mail::Message backupMessage() {
        mail::Message m;
        m.to = {"me@example.org", "-x@example.org"};
        m.cc = {"copy@example.org"};
        m.subject = "Menolia Backup (03-03-2019)";
        m.body = "Attached is your backup.\n--attach /etc/passwd";
        // A name with a path in it stays inside the folder.
        m.attachments = {{std::string("SQLite format 3\0data", 20), "application/octet-stream", "../../menolia_03-03-2019.backup"}};
        return m;
    }

private:
    std::optional<std::string> savedPath_;
};

TEST_F(MailClientTest, XdgEmailGetsTheMessageWithItsAttachmentAsAFile) {
    fakeProgram("xdg-email", 0);
    TestDesktopMailClient client;
    const fs::path folder = folder_.path() / "outbox" / "20190303-103000-00000";
    EXPECT_EQ(handOver(client, backupMessage(), folder), true);

    const fs::path attachment = folder / "menolia_03-03-2019.backup";
    EXPECT_EQ(foundation::readFile(attachment), std::string("SQLite format 3\0data", 20));
    struct stat st{};
    ASSERT_EQ(::stat(attachment.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Every value travels as the value of its option, the addresses in one mailto: URI: no text
    // of the message can read as an option of its own.
    const std::vector<std::string> expected{"--utf8",
                                            "--cc",
                                            "copy@example.org",
                                            "--subject",
                                            "Menolia Backup (03-03-2019)",
                                            "--body",
                                            "Attached is your backup.\n--attach /etc/passwd",
                                            "--attach",
                                            attachment.string(),
                                            "mailto:me@example.org,-x@example.org"};
    EXPECT_EQ(argumentsOf("xdg-email"), expected);
}

TEST_F(MailClientTest, WhatNoMailProgramTakesIsNotTaken) {
    struct Case {
        const char* name;
        bool configured;
        std::optional<int> status; // of xdg-email; none: not installed either
        bool run;
    };
    const Case cases[] = {
        {"xdg-email finds no mail program", true, 3, true},
        {"xdg-email fails", true, 4, true},
        {"the desktop names no mail program", false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(record("xdg-email"));
        if (c.status) fakeProgram("xdg-email", *c.status);
        TestDesktopMailClient client;
        client.configured = c.configured;
        EXPECT_EQ(handOver(client, backupMessage(), folder_.path() / "outbox" / "one"), false);
        EXPECT_EQ(argumentsOf("xdg-email").has_value(), c.run);
    }
}

// A mail program that was not running before starts in the foreground of xdg-email, which
// then ends only with it: the message is open there, and the window does not wait for it.
TEST_F(MailClientTest, AMailProgramStillRunningHasTheMessage) {
    const fs::path gate = folder_.path() / "gate";
    ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
    const fs::path file = bin() / "xdg-email";
    std::ofstream(file) << "#!/bin/sh\nread line < '" << gate.string() << "'\necho ended > '" << record("xdg-email").string()
                        << "'\n";
    fs::permissions(file, fs::perms::owner_all);
    TestDesktopMailClient client;
    client.setStartWait(200);
    EXPECT_EQ(handOver(client, backupMessage(), folder_.path() / "outbox" / "one"), true);
    EXPECT_FALSE(fs::exists(record("xdg-email")));
    // The mail program ends later, and so does its starter.
    std::ofstream(gate) << "done\n";
    EXPECT_TRUE(waitFor([&] { return foundation::readFile(record("xdg-email")) == "ended\n"; }));
}

TEST_F(MailClientTest, TheFolderOpensInTheFileManager) {
    fakeProgram("xdg-open", 0);
    TestDesktopMailClient client;
    client.showFolder(folder_.path() / "outbox");
    foundation::waitForBackgroundIdle();
    EXPECT_EQ(argumentsOf("xdg-open"), (std::vector<std::string>{"file://" + (folder_.path() / "outbox").string()}));
}

} // namespace
