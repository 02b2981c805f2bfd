// The addresses the program opens, and the one it is sent back with, on a desktop of the test's
// own: a private session bus and scratch home and XDG folders whose desktop entries and
// mimeapps.list name the programs for address schemes, as a person's desktop does.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/app/RoadRun.h"
#include "tests/desktop/SessionBus.h"
#include "tests/desktop/WindowedProgram.h"
#include "tests/support/ScratchHome.h"
#include "tests/support/TestEnvironment.h"

namespace {

using namespace desktoptest;
namespace fs = std::filesystem;

// A desktop of the test's own: the home and XDG folders, a session bus, and the programs it
// names for schemes. Everything is put back as it was at the end.
class ScratchDesktop {
public:
    explicit ScratchDesktop(const fs::path& folder) : home_(folder), shared_(sharedWithoutPrograms(folder / "system")) {}
    bool ok() const { return home_.ok() && bus_.ok() && !shared_.empty(); }
    fs::path applications() const { return home_.path() / ".local" / "share" / "applications"; }

    // A desktop entry `id` that starts `exec` (given the address as %u) for the schemes, and the
    // desktop's choice of it for them.
    void addProgram(const std::string& id, const std::string& exec, const std::vector<std::string>& schemes) {
        fs::create_directories(applications());
        std::string types;
        for (const auto& scheme : schemes) {
            types += "x-scheme-handler/" + scheme + ";";
            defaults_["x-scheme-handler/" + scheme] = id;
        }
        std::ofstream(applications() / id) << "[Desktop Entry]\nType=Application\nName=" << id << "\nExec=" << exec
                                            << " %u\nTerminal=false\nNoDisplay=true\nMimeType=" << types << "\n";
        std::ofstream list(home_.path() / ".config" / "mimeapps.list");
        list << "[Default Applications]\n";
        for (const auto& [type, program] : defaults_) list << type << "=" << program << "\n";
    }

private:
    // The system's shared data folders as the desktop reads them (its MIME types, schemas,
    // icons), without their desktop entries: no program installed on the machine is named for a
    // scheme, and none is started.
    static std::string sharedWithoutPrograms(const fs::path& folder) {
        const char* dirs = std::getenv("XDG_DATA_DIRS");
        std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share", joined;
        std::size_t from = 0, n = 0;
        while (from <= list.size()) {
            const auto end = std::min(list.find(':', from), list.size());
            const fs::path source = list.substr(from, end - from);
            from = end + 1;
            std::error_code ec;
            if (source.empty() || !fs::is_directory(source, ec)) continue;
            const fs::path mirror = folder / std::to_string(n++);
            fs::create_directories(mirror, ec);
            for (const auto& entry : fs::directory_iterator(source, ec))
                if (entry.path().filename() != "applications") fs::create_directory_symlink(entry.path(), mirror / entry.path().filename(), ec);
            joined += (joined.empty() ? "" : ":") + mirror.string();
        }
        return joined;
    }

    testsupport::ScratchHome home_;
    std::string shared_;
    ScopedEnvironment shared_environment_{{{"XDG_DATA_DIRS", shared_}}};
    SessionBus bus_;
    std::map<std::string, std::string> defaults_;
};

// An executable shell script.
void writeScript(const fs::path& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body;
    fs::permissions(path, fs::perms::owner_all);
}

// A program that writes each address it is started with on a line of `log`.
fs::path recorder(const fs::path& folder, const fs::path& log) {
    const auto script = folder / "record";
    writeScript(script, "printf '%s\\n' \"$1\" >> '" + log.string() + "'\n");
    std::ofstream(log).close();
    return script;
}

// A web browser as far as a sign-in goes: it writes the address on a line of `log`, follows the
// pages' redirects and hands an address of another scheme it reaches to the desktop.
fs::path browser(const fs::path& folder, const fs::path& log) {
    const auto script = folder / "browser";
    writeScript(script, "url=\"$1\"\n"
                        "printf '%s\\n' \"$url\" >> '" + log.string() + "'\n"
                        // Left without signing in until told otherwise.
                        "[ -e '" + (folder / "browser-follows").string() + "' ] || exit 0\n"
                        "for step in 1 2 3 4 5 6 7 8; do\n"
                        "  case \"$url\" in http://*|https://*) ;; *) printf '%s\\n' \"$url\" >> '" + log.string() + "'; exec gio open \"$url\" ;; esac\n"
                        "  url=$(curl -s -o /dev/null -D - \"$url\" | tr -d '\\r' | sed -n 's/^[Ll]ocation: //p' | head -n 1)\n"
                        "  [ -n \"$url\" ] || exit 1\n"
                        "done\n"
                        "exit 1\n");
    std::ofstream(log).close();
    return script;
}

// A click at a place in points of the phone's screen, the window at its scale of 2.
int clickAt(const std::string& window, double x, double y) {
    return clickInWindow(window, static_cast<int>(x * 2), static_cast<int>(y * 2));
}

// Places on the phone's screen, in points.
struct At {
    double x, y;
};
constexpr At kSettingsTab{337, 642}, kSupportRow{187, 552}, kReviewRow{187, 165};
// From home to the nutrition's other sources: each place, and what the screen shows after it.
const std::pair<At, const char*> kToTheSources[] = {
    {{37, 642}, "\"Intimate Today\""},             // add note
    {{142, 81}, "\"Nutrition\" >"},                // its Lifestyle segment
    {{187, 289}, "\"Other Sources:\" >"},          // the Nutrition row
    {{187, 247}, "MNNutritionOtherSourcesTableViewController"},
};
constexpr At kTrackerSwitch{334, 240};

// Whether the tracker's row shows its switch on ("on", "off"; "" without the row).
std::string trackerSwitch(const std::string& dump) {
    const auto row = dump.find("\"Fitbit\"\n");
    if (row == std::string::npos) return {};
    const auto control = dump.find("Switch ", row);
    if (control == std::string::npos) return {};
    return dump.compare(control + 7, 2, "on") == 0 ? "on" : "off";
}

// The first dump that is `wanted`, or "" after `answers` others (or a stall). A screen that waits
// under a spinner keeps the program busy for ever: the wait for its end counts the program's
// answers, which come as fast as the program can give them.
constexpr int kAnswers = 1000;
std::string dumpWithin(WindowedProgram& app, const std::function<bool(const std::string&)>& wanted) {
    int left = kAnswers;
    const std::string last = app.dumpWhere([&](const std::string& dump) { return wanted(dump) || --left <= 0; });
    return !last.empty() && wanted(last) ? last : std::string();
}

class DesktopAddressesTest : public ::testing::Test {
protected:
    DesktopAddressesTest() {
        fs::create_directories(data_);
    }
    fs::path folder() const { return folder_.path(); }
    // The data folder past its first run.
    void pastFirstRun() {
        auto r = shell(program().string() + " --headless --data '" + data_.string() +
                       "' -e 'launch; wait 1; tap \"Let'\\''s Get Started!\"; tap \"Skip this step >\"'");
        ASSERT_EQ(r.status, 0) << r.text;
    }
    // The program for the data folder, as the desktop's entry for its own scheme starts it.
    std::string ownExec() const { return program().string() + " --data " + data_.string(); }

    // The real program; in English, in a zone of its own.
    ScopedEnvironment environment_{{{"MENOLIA_DEMO", std::nullopt}, {"TZ", "UTC"}, {"LANG", "en_US.UTF-8"}}};
    testsupport::TempFolder folder_;
    fs::path data_ = folder_.path() / "data";
};

// What the program opens goes to the desktop's program for the address's scheme; an address no
// program takes is said to the person in the window.
TEST_F(DesktopAddressesTest, TheReviewLinkGoesToTheDesktopsProgramForItsScheme) {
    pastFirstRun();
    ScratchDesktop desktop(folder() / "home");
    ASSERT_TRUE(desktop.ok());
    VirtualDisplay display;
    ASSERT_TRUE(display.ok());
    const auto log = folder() / "opened.txt";
    struct Case {
        const char* what;
        const char* review;   // the review address of the deployment
        bool handled;         // a program of the desktop starts for it
    } const cases[] = {
        {"a web page, to the desktop's web browser", "http://127.0.0.1:9/review?app=1", true},
        {"a scheme no program of the desktop opens", "https://127.0.0.1:9/review?app=2", false},
    };
    desktop.addProgram("menolia-test-browser.desktop", recorder(folder(), log).string(), {"http"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(data_ / "services.json") << nlohmann::json{{"reviewURL", c.review}}.dump();
        WindowedProgram app(folder(), {});
        const std::string window = app.window();
        ASSERT_FALSE(window.empty()) << app.errors();
        ASSERT_FALSE(app.dumpShowing("\"settings\"").empty()) << app.output() << app.errors();
        ASSERT_EQ(clickAt(window, kSettingsTab.x, kSettingsTab.y), 0);
        ASSERT_FALSE(app.dumpShowing("\"Support\" >").empty()) << app.output();
        ASSERT_EQ(clickAt(window, kSupportRow.x, kSupportRow.y), 0);
        ASSERT_FALSE(app.dumpShowing("\"Write A Review\"").empty()) << app.output();
        ASSERT_EQ(clickAt(window, kReviewRow.x, kReviewRow.y), 0);
        if (c.handled) {
            Progress going = app.progress();
            EXPECT_TRUE(fileHolds(log, std::string(c.review) + "\n", going)) << readAll(log) << app.errors();
        } else {
            const std::string said = app.dumpShowing("Alert \"Cannot Open Link\"");
            EXPECT_FALSE(said.empty()) << app.output() << app.errors();
            EXPECT_NE(said.find(c.review), std::string::npos) << said;
        }
        kill(app.pid(), SIGTERM);
        EXPECT_EQ(app.wait(), 0) << app.errors();
    }
}

// The tracker's sign-in sends the person back with an address of the program's own scheme: the
// desktop starts the program for it, and that start hands the address to the running window,
// which checks it first: it is outside input.
TEST_F(DesktopAddressesTest, TheReturnAddressReachesTheRunningWindowThroughASecondStart) {
    pastFirstRun();
    ScratchDesktop desktop(folder() / "home");
    ASSERT_TRUE(desktop.ok());
    VirtualDisplay display;
    ASSERT_TRUE(display.ok());
    desktop.addProgram("com.menolia.app.desktop", ownExec(), {"tovanimenoliafitbit"});
    WindowedProgram app(folder(), {});
    const std::string window = app.window();
    ASSERT_FALSE(window.empty()) << app.errors();
    ASSERT_FALSE(app.dumpShowing("\"settings\"").empty()) << app.output() << app.errors();

    // Not the return: the second start refuses it and the window hears nothing of it.
    for (const char* address : {"tovanimenoliafitbit://elsewhere?status=2", "tovanimenoliafitbit://fitbit/x?status=2",
                                "tovanimenoliafitbit://fitbit.example.org?status=2", "tovanimenoliafitbitx://fitbit?status=2",
                                "tovanimenoliafitbit://fitbit?status=2&a=b c", "https://fitbit/?status=2"}) {
        SCOPED_TRACE(address);
        auto refused = shell(ownExec() + " '" + address + "'");
        EXPECT_EQ(refused.status, 2) << refused.text;
        EXPECT_NE(refused.text.find("menolia opens backup files and the addresses the fitness tracker's sign-in returns with"),
                  std::string::npos)
            << refused.text;
    }
    // The return, as the browser hands it to the desktop: each outcome is the service's.
    struct Case {
        const char* address;
        const char* said;
    } const cases[] = {
        {"tovanimenoliafitbit://fitbit?status=4", "Invalid Token"},
        {"tovanimenoliafitbit://fitbit/?status=3", "Fitbit account already taken"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        auto handed = shell("gio open '" + std::string(c.address) + "'");
        ASSERT_EQ(handed.status, 0) << handed.text;
        const std::string shown = app.dumpShowing("Alert \"Fitbit Import Failed\"");
        ASSERT_FALSE(shown.empty()) << app.output() << app.errors();
        EXPECT_NE(shown.find(c.said), std::string::npos) << shown;
        // None of the refused ones came through first.
        EXPECT_EQ(shown.find("Access Denied"), std::string::npos) << shown;
        ASSERT_EQ(shell("xdotool key --clearmodifiers Return").status, 0);
        ASSERT_FALSE(app.dumpWhere([](const std::string& dump) { return dump.find("Alert ") == std::string::npos; }).empty());
    }
    // The running window took them all: no other program started on the folder.
    EXPECT_EQ(app.errors().find("cannot"), std::string::npos) << app.errors();
    kill(app.pid(), SIGTERM);
    EXPECT_EQ(app.wait(), 0) << app.errors();
}

// Linking the tracker from the window as a person does: add note, Lifestyle, Nutrition, Other
// Sources, the tracker's switch. The sign-in page goes to the desktop's browser; a person who
// comes back to the window without signing in finds the switch off again, and one who signs in
// is sent back to the program, which takes the return and shows the switch on.
TEST_F(DesktopAddressesTest, TheTrackerIsLinkedFromTheWindowThroughTheDesktopsBrowser) {
    pastFirstRun();
    roadtest::StandIn standIn;
    ASSERT_TRUE(standIn.start(data_, "--tracker"));
    ScratchDesktop desktop(folder() / "home");
    ASSERT_TRUE(desktop.ok());
    VirtualDisplay display;
    ASSERT_TRUE(display.ok());
    const auto log = folder() / "browsed.txt";
    // The person's keyring, open: the signed-in account's secret moves there without a question.
    ASSERT_EQ(shell("printf pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null").status, 0);
    desktop.addProgram("menolia-test-browser.desktop", browser(folder(), log).string(), {"http", "https"});
    desktop.addProgram("com.menolia.app.desktop", ownExec(), {"tovanimenoliafitbit"});
    WindowedProgram app(folder(), {});
    const std::string window = app.window();
    ASSERT_FALSE(window.empty()) << app.errors();
    ASSERT_FALSE(app.dumpShowing("\"add note\"").empty()) << app.output() << app.errors();
    for (const auto& [point, shows] : kToTheSources) {
        ASSERT_EQ(clickAt(window, point.x, point.y), 0);
        ASSERT_FALSE(app.dumpShowing(shows).empty()) << shows << "\n" << app.output();
    }
    ASSERT_FALSE(app.dumpWhere([](const std::string& dump) { return trackerSwitch(dump) == "off"; }).empty()) << app.output();

    // Away to the browser, and back without signing in: the switch waits no longer.
    ASSERT_EQ(clickAt(window, kTrackerSwitch.x, kTrackerSwitch.y), 0);
    // Waiting, the person away in the browser.
    const std::string away = dumpWithin(app, [](const std::string& dump) { return dump.find("Application inactive") != std::string::npos; });
    ASSERT_FALSE(away.empty()) << app.output() << app.errors();
    EXPECT_NE(away.find("ActivityIndicator spinning"), std::string::npos) << away;
    {
        Progress going = app.progress();
        ASSERT_TRUE(fileHolds(log, "/oauth2/authorize?", going)) << readAll(log) << app.errors();
    }
    ASSERT_EQ(clickAt(window, 187, 400), 0);
    const std::string back = dumpWithin(app, [](const std::string& dump) {
        return dump.find("ActivityIndicator spinning") == std::string::npos && trackerSwitch(dump) == "off";
    });
    ASSERT_FALSE(back.empty()) << app.output() << app.errors();

    // Signing in this time: the browser follows the pages to the return address.
    std::ofstream(folder() / "browser-follows").close();
    ASSERT_EQ(clickAt(window, kTrackerSwitch.x, kTrackerSwitch.y), 0);
    const std::string linked = dumpWithin(app, [](const std::string& dump) {
        return dump.find("ActivityIndicator spinning") == std::string::npos && trackerSwitch(dump) == "on";
    });
    EXPECT_FALSE(linked.empty()) << app.output() << app.errors() << readAll(log);
    EXPECT_NE(readAll(log).find("tovanimenoliafitbit://fitbit?status=1&enabled_types="), std::string::npos) << readAll(log);
    kill(app.pid(), SIGTERM);
    EXPECT_EQ(app.wait(), 0) << app.errors();
}

} // namespace
