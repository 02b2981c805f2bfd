// Keys typed through the display at a person's pace: in the sign-in form, keys that come after
// a pause still reach the field being edited and Tab goes on to the password; keys typed while
// the window is away (Ctrl+B, the application in the background) reach no screen, neither the
// passcode lock, whose attempts they would count or open unseen, nor the field being edited.

#include <gtest/gtest.h>

#include <string>

#include "tests/desktop/SessionBus.h"
#include "tests/desktop/WindowedProgram.h"
#include "tests/support/TestEnvironment.h"

namespace {

using namespace desktoptest;

class DesktopTypingTest : public ::testing::Test {
protected:
    // A data folder past the get-started screen, with `more` of the runner's steps done in it.
    testing::AssertionResult startedData(const std::string& more) {
        auto made = shell(program().string() + " --headless --data '" + (folder.path() / "data").string() +
                          "' -e 'launch; tap \"Let'\\''s Get Started!\"; tap \"Skip this step >\"; " + more + "quit'");
        if (made.status != 0) return testing::AssertionFailure() << made.text;
        return testing::AssertionSuccess();
    }

    ScopedEnvironment environment{{{"MENOLIA_DEMO", std::nullopt}, {"TZ", "UTC"}}};
    testsupport::TempFolder folder;
};

TEST_F(DesktopTypingTest, TheSignInFormTakesKeysTypedWithPausesAndTabGoesToThePassword) {
    ASSERT_TRUE(startedData(""));
    VirtualDisplay display;
    ASSERT_TRUE(display.ok()) << "no virtual display started";
    WindowedProgram app(folder.path(), {"--scale", "1"});
    const std::string window = app.window();
    ASSERT_FALSE(window.empty()) << app.errors();
    // The window shows before its tabs do: a click on the start screen would go nowhere.
    ASSERT_FALSE(app.dumpShowing("MainViewController").empty()) << app.output() << app.errors();
    // At scale 1 a pixel is a point: the settings tab, its Account row, the Login row, the
    // e-mail field.
    struct Click {
        int x, y;
        const char* shows;
    };
    const Click road[] = {{337, 645, "Cell [0,0] \"Account\""},
                          {93, 121, "Cell [1,1] \"Login\""},
                          {60, 485, "MNSettingsAccountSetupTableViewController"},
                          {200, 121, "editing"}};
    for (const Click& c : road) {
        SCOPED_TRACE(c.shows);
        ASSERT_EQ(clickInWindow(window, c.x, c.y), 0);
        ASSERT_FALSE(app.dumpShowing(c.shows).empty()) << app.output() << app.errors();
    }
    // A person's pace: most of a second between keys, longer than the form takes to follow a change.
    ASSERT_EQ(shell("xdotool type --delay 700 jane@b.org").status, 0);
    ASSERT_FALSE(app.dumpShowing("TextField \"jane@b.org\" placeholder=\"name@example.com\" editing").empty()) << app.output();
    ASSERT_EQ(shell("xdotool key Tab type --delay 700 secret").status, 0);
    const std::string typed = app.dumpShowing("TextField \"******\" placeholder=\"Required\" secure editing");
    ASSERT_FALSE(typed.empty()) << app.output();
    EXPECT_NE(typed.find("TextField \"jane@b.org\" placeholder"), std::string::npos) << "the password stays out of the e-mail field:\n" << typed;
    ASSERT_EQ(shell("xdotool key ctrl+q").status, 0);
    EXPECT_EQ(app.wait(), 0) << app.errors();
}

TEST_F(DesktopTypingTest, TheKeypadTakesTheDecimalCommaOfAGermanKeyboard) {
    ASSERT_TRUE(startedData(""));
    ScopedEnvironment german({{"LANG", "de_DE.UTF-8"}, {"LC_ALL", std::nullopt}, {"LC_NUMERIC", std::nullopt}});
    VirtualDisplay display;
    ASSERT_TRUE(display.ok()) << "no virtual display started";
    WindowedProgram app(folder.path(), {"--scale", "1"});
    const std::string window = app.window();
    ASSERT_FALSE(window.empty()) << app.errors();
    ASSERT_FALSE(app.dumpShowing("MainViewController").empty()) << app.output() << app.errors();
    // At scale 1 a pixel is a point: the add-note tab, the editor's Lifestyle tab, its weight
    // row (in pounds), the keypad's Done.
    ASSERT_EQ(clickInWindow(window, 37, 645), 0);
    // The editor opens at its Notes tab a moment after it shows.
    ASSERT_FALSE(app.dumpShowing(" NotesViewController\n").empty()) << app.output();
    ASSERT_EQ(clickInWindow(window, 142, 81), 0);
    ASSERT_FALSE(app.dumpShowing("MNLifestyleViewController").empty()) << app.output();
    ASSERT_EQ(clickInWindow(window, 100, 157), 0);
    // The decimal key shows the comma the screen writes decimals with; the keyboard's comma and
    // point both reach it.
    const std::string keypad = app.dumpShowing("label=\"Decimal Point\"");
    ASSERT_FALSE(keypad.empty()) << app.output();
    EXPECT_NE(keypad.find("Button \",\" label=\"Decimal Point\""), std::string::npos) << keypad;
    ASSERT_EQ(shell("xdotool type --delay 400 137,5").status, 0);
    ASSERT_FALSE(app.dumpShowing("detail=\"137,5\"").empty()) << app.output();
    ASSERT_EQ(shell("xdotool key BackSpace BackSpace type --delay 400 .2").status, 0);
    ASSERT_FALSE(app.dumpShowing("detail=\"137,2\"").empty()) << app.output();
    ASSERT_EQ(clickInWindow(window, 340, 423), 0);
    const std::string done = app.dumpWhere([](const std::string& dump) { return dump.find("Decimal Point") == std::string::npos; });
    ASSERT_FALSE(done.empty()) << app.output();
    EXPECT_NE(done.find("\"Weight (lbs)\" detail=\"137,2\""), std::string::npos) << done;
    ASSERT_EQ(shell("xdotool key ctrl+q").status, 0);
    EXPECT_EQ(app.wait(), 0) << app.errors();
}

TEST_F(DesktopTypingTest, CodesTypedWhileAwayNeitherCountNorOpenTheLock) {
    // The passcode 1234, set as a person sets it.
    const std::string digits = "tap \"1\"; tap \"2\"; tap \"3\"; tap \"4\"; ";
    ASSERT_TRUE(startedData("tap \"settings\"; tap \"Security\"; toggle \"Passcode\"; " + digits + "wait 1; " + digits + "wait 1; "));
    VirtualDisplay display;
    ASSERT_TRUE(display.ok()) << "no virtual display started";
    WindowedProgram app(folder.path(), {"--scale", "1"});
    const std::string window = app.window();
    ASSERT_FALSE(window.empty()) << app.errors();
    ASSERT_FALSE(app.dumpShowing("PasscodeViewController").empty()) << app.output() << app.errors();
    // Away: six wrong codes and the right one, a key every fifth of a second.
    ASSERT_EQ(shell("xdotool windowfocus --sync " + window + " key ctrl+b").status, 0);
    ASSERT_EQ(shell("xdotool type --delay 200 1111111111111111111111111234").status, 0);
    ASSERT_EQ(shell("xdotool key ctrl+b").status, 0);
    // Back: a wrong code counts as the first attempt, which the window shows once it has read
    // every key before it.
    ASSERT_EQ(shell("xdotool type --delay 200 5555").status, 0);
    const std::string locked = app.dumpShowing("1 Failed Passcode Attempt");
    ASSERT_FALSE(locked.empty()) << app.output() << app.errors();
    EXPECT_NE(locked.find("PasscodeViewController"), std::string::npos) << locked;
    // The right code opens it.
    ASSERT_EQ(shell("xdotool type --delay 200 1234").status, 0);
    EXPECT_FALSE(app.dumpWhere([](const std::string& dump) { return dump.find("PasscodeViewController") == std::string::npos; })
                     .empty())
        << app.output() << app.errors();
    ASSERT_EQ(shell("xdotool key ctrl+q").status, 0);
    EXPECT_EQ(app.wait(), 0) << app.errors();
}

TEST_F(DesktopTypingTest, TextTypedWhileAwayStaysOutOfTheFieldBeingEdited) {
    ScopedEnvironment demonstration({{"MENOLIA_DEMO", "1"}, {"TZ", "UTC"}});
    VirtualDisplay display;
    ASSERT_TRUE(display.ok()) << "no virtual display started";
    WindowedProgram app(folder.path(), {"--scale", "1"});
    const std::string window = app.window();
    ASSERT_FALSE(window.empty()) << app.errors();
    // The demonstration's name field, being edited.
    ASSERT_FALSE(app.dumpShowing("Cell [1,0] \"Details\" >").empty()) << app.output() << app.errors();
    ASSERT_EQ(clickInWindow(window, 50, 286), 0);
    ASSERT_FALSE(app.dumpShowing("NavigationBar \"Details\"").empty()) << app.output();
    ASSERT_EQ(clickInWindow(window, 187, 148), 0);
    ASSERT_FALSE(app.dumpShowing("editing").empty()) << app.output();
    ASSERT_EQ(shell("xdotool type --delay 200 one").status, 0);
    ASSERT_FALSE(app.dumpShowing("TextField \"one\"").empty()) << app.output();
    ASSERT_EQ(shell("xdotool key ctrl+b").status, 0);
    ASSERT_EQ(shell("xdotool type --delay 200 ZZZ").status, 0);
    ASSERT_EQ(shell("xdotool key ctrl+b").status, 0);
    ASSERT_EQ(shell("xdotool type --delay 200 '!'").status, 0);
    const std::string shown = app.dumpWhere([](const std::string& dump) { return dump.find("!\"") != std::string::npos; });
    ASSERT_FALSE(shown.empty()) << app.output();
    EXPECT_NE(shown.find("TextField \"one!\""), std::string::npos) << shown;
    ASSERT_EQ(shell("xdotool key ctrl+q").status, 0);
    EXPECT_EQ(app.wait(), 0) << app.errors();
}

} // namespace
