// Text from the desktop reaches the field being edited in the window: dead keys and compose
// sequences through the input method, and the clipboard both ways (keys and the field's menu).

#include <gtest/gtest.h>

#include "tests/desktop/DisplayEvents.h"
#include "tests/desktop/Selection.h"
#include "tests/desktop/SessionBus.h"
#include "tests/desktop/WindowedProgram.h"
#include "tests/support/TestEnvironment.h"

namespace {

using namespace desktoptest;

// Waits until the program shows `count` windows, looking again as windows are shown, while it
// goes on.
bool windowsShown(const WindowedProgram& app, int count) {
    WindowEvents screen("root");
    Progress going = app.progress();
    return whileGoing(going, [&] {
        auto r = shell("xdotool search --onlyvisible --pid " + std::to_string(app.pid()));
        int lines = 0;
        for (char c : r.text) lines += c == '\n';
        if (lines >= count) return true;
        screen.waitForNews(std::chrono::steady_clock::now() + Progress::kLook);
        return false;
    });
}

class DesktopTextInputTest : public ::testing::Test {
protected:
    // The demonstration's records, in a zone of its own; put back as they were at the end.
    desktoptest::ScopedEnvironment environment_{{{"MENOLIA_DEMO", "1"}, {"TZ", "UTC"}}};

    // The demonstration's name field, being edited at scale 1 (a pixel is a point).
    std::string editTheField(WindowedProgram& app) {
        std::string window = app.window();
        if (window.empty()) return {};
        EXPECT_FALSE(app.dumpShowing("Cell [1,0] \"Details\" >").empty()) << app.output() << app.errors();
        EXPECT_EQ(shell("xdotool mousemove --window " + window + " 50 286 click 1").status, 0);
        EXPECT_FALSE(app.dumpShowing("NavigationBar \"Details\"").empty()) << app.output();
        EXPECT_EQ(shell("xdotool mousemove --window " + window + " 187 148 click 1").status, 0);
        EXPECT_FALSE(app.dumpShowing("editing").empty()) << app.output();
        return window;
    }

    testsupport::TempFolder folder;
};

TEST_F(DesktopTextInputTest, DeadKeysAndComposeSequencesTypeTheirCharacter) {
    VirtualDisplay display;
    ASSERT_TRUE(display.ok()) << "no virtual display started";
    WindowedProgram app(folder.path(), {"--scale", "1"});
    ASSERT_FALSE(app.window().empty()) << app.errors();
    // The keyboard gets keys of its own for the dead keys and the compose key. (xdotool would
    // lend a key for each and take it back at once, sometimes before the window has read it;
    // the display keeps these while the window is connected.)
    ASSERT_EQ(shell("xmodmap -e 'keycode any = dead_acute' -e 'keycode any = dead_diaeresis' -e 'keycode any = Multi_key'").status, 0);
    ASSERT_FALSE(editTheField(app).empty()) << app.errors();
    struct Case {
        const char* keys;
        const char* field; // the whole text after them
    };
    const Case cases[] = {
        {"dead_acute e", "é"},
        {"dead_diaeresis u", "éü"},
        {"Multi_key apostrophe a", "éüá"},
        {"Multi_key o c", "éüá©"},
        // A plain key after a finished sequence is itself again.
        {"e", "éüá©e"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        ASSERT_EQ(shell(std::string("xdotool key --delay 30 ") + c.keys).status, 0);
        EXPECT_FALSE(app.dumpShowing("TextField \"" + std::string(c.field) + "\"").empty()) << app.output();
    }
    ASSERT_EQ(shell("xdotool key ctrl+q").status, 0);
    EXPECT_EQ(app.wait(), 0) << app.errors();
}

TEST_F(DesktopTextInputTest, TheClipboardPastesIntoTheFieldAndTakesItsText) {
    VirtualDisplay display;
    ASSERT_TRUE(display.ok()) << "no virtual display started";
    WindowedProgram app(folder.path(), {"--scale", "1"});
    std::string window = editTheField(app);
    ASSERT_FALSE(window.empty()) << app.errors();
    {
        // Another application's text; a line break cannot enter a one-line field.
        SelectionOwner owner(folder.path(), "clipboard", "Zoë\nK");
        ASSERT_TRUE(owner.ok()) << "xclip is missing";
        ASSERT_EQ(selectionHolding("clipboard", "Zoë\nK", Progress({owner.pid()})), "Zoë\nK");
        ASSERT_EQ(shell("xdotool key ctrl+v").status, 0);
        EXPECT_FALSE(app.dumpShowing("TextField \"Zoë K\"").empty()) << app.output();
        ASSERT_EQ(shell("xdotool key shift+Insert").status, 0);
        EXPECT_FALSE(app.dumpShowing("TextField \"Zoë KZoë K\"").empty()) << app.output();
        // The field's menu (the secondary button) pastes too: its second item, once it shows
        // (a window of its own).
        ASSERT_EQ(shell("xdotool mousemove --window " + window + " 187 148 click 3").status, 0);
        EXPECT_TRUE(windowsShown(app, 2));
        ASSERT_EQ(shell("xdotool mousemove --window " + window + " 222 200 click 1").status, 0);
        EXPECT_FALSE(app.dumpShowing("TextField \"Zoë KZoë KZoë K\"").empty()) << app.output();
    }
    // Copy puts the field's selected text on the desktop's clipboard for other applications.
    ASSERT_EQ(shell("xdotool key BackSpace BackSpace ctrl+a ctrl+c").status, 0);
    EXPECT_EQ(selectionHolding("clipboard", "Zoë KZoë KZoë", app.progress()), "Zoë KZoë KZoë");
    ASSERT_EQ(shell("xdotool key ctrl+q").status, 0);
    EXPECT_EQ(app.wait(), 0) << app.errors();
}

// Copy and Cut take what is selected; with nothing selected the clipboard keeps what another
// application put there, as the desktop's own fields leave it.
TEST_F(DesktopTextInputTest, CopyAndCutTakeOnlyTheSelectionAndLeaveTheClipboardWithoutOne) {
    VirtualDisplay display;
    ASSERT_TRUE(display.ok()) << "no virtual display started";
    WindowedProgram app(folder.path(), {"--scale", "1"});
    ASSERT_FALSE(editTheField(app).empty()) << app.errors();
    struct Case {
        const char* select;    // keys that choose the selection in "Hello world", the caret at its end
        const char* command;   // copy or cut
        const char* clipboard; // what another application then reads there
        const char* field;     // the field once the caret went to the end and "!" was typed
    };
    const Case cases[] = {
        {"End", "ctrl+c", "before", "Hello world!"},
        {"End", "ctrl+x", "before", "Hello world!"},
        {"End shift+Left shift+Left shift+Left shift+Left shift+Left", "ctrl+c", "world", "Hello world!"},
        {"End shift+Left shift+Left shift+Left shift+Left shift+Left", "ctrl+x", "world", "Hello !"},
        {"ctrl+a", "ctrl+c", "Hello world", "Hello world!"},
        {"ctrl+a", "ctrl+x", "Hello world", "!"},
        // The other keys of the same commands.
        {"End", "ctrl+Insert", "before", "Hello world!"},
        {"End", "shift+Delete", "before", "Hello world!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.select) + " " + c.command);
        ASSERT_EQ(shell("xdotool key ctrl+a BackSpace type 'Hello world'").status, 0);
        ASSERT_FALSE(app.dumpShowing("TextField \"Hello world\"").empty()) << app.output();
        SelectionOwner owner(folder.path(), "clipboard", "before");
        ASSERT_TRUE(owner.ok()) << "xclip is missing";
        ASSERT_EQ(selectionHolding("clipboard", "before", Progress({owner.pid()})), "before");
        ASSERT_EQ(shell(std::string("xdotool key ") + c.select + " " + c.command + " End type '!'").status, 0);
        // Once the field shows the last key, the window has done what the command did.
        EXPECT_FALSE(app.dumpShowing("TextField \"" + std::string(c.field) + "\"").empty()) << app.output();
        EXPECT_EQ(selectionHolding("clipboard", c.clipboard, app.progress()), c.clipboard);
    }
    ASSERT_EQ(shell("xdotool key ctrl+q").status, 0);
    EXPECT_EQ(app.wait(), 0) << app.errors();
}

} // namespace
