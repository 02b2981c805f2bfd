// Text from the desktop reaches the field being edited in the window: dead keys and compose
// sequences through the input method, and the clipboard both ways (keys and the field's menu).

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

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

    // The demonstration's name field, being edited at `scale` (1: a pixel is a point).
    std::string editTheField(WindowedProgram& app, int scale = 1) {
        std::string window = app.window();
        if (window.empty()) return {};
        auto at = [&](int x, int y) { return " " + std::to_string(x * scale) + " " + std::to_string(y * scale); };
        EXPECT_FALSE(app.dumpShowing("Cell [1,0] \"Details\" >").empty()) << app.output() << app.errors();
        EXPECT_EQ(shell("xdotool mousemove --window " + window + at(50, 286) + " click 1").status, 0);
        EXPECT_FALSE(app.dumpShowing("NavigationBar \"Details\"").empty()) << app.output();
        EXPECT_EQ(shell("xdotool mousemove --window " + window + at(187, 148) + " click 1").status, 0);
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

// The window's shortcuts go by the key, as the desktop's own entries take them: with a layout of
// another script active, Ctrl and the key that carries C in the Latin layout still copies.
TEST_F(DesktopTextInputTest, ShortcutsTakeTheirKeyWhateverLayoutIsActive) {
    struct Layout {
        const char* layout; // as setxkbmap takes it, the active one first
        const char* word;   // what `typing` types
        const char* typing;
        // The keys of A, X, V, C, D and Q as the active layout names them.
        const char *a, *x, *v, *c, *d, *q;
    };
    const Layout layouts[] = {
        {"us", "hello", "h e l l o", "a", "x", "v", "c", "d", "q"},
        {"ru,us", "привет", "Cyrillic_pe Cyrillic_er Cyrillic_i Cyrillic_ve Cyrillic_ie Cyrillic_te", "Cyrillic_ef",
         "Cyrillic_che", "Cyrillic_em", "Cyrillic_es", "Cyrillic_ve", "Cyrillic_shorti"},
    };
    auto keys = [](const std::string& keys) { return shell("xdotool key --delay 30 " + keys).status; };
    auto ctrl = [](const char* key) { return std::string("ctrl+") + key; };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.layout);
        VirtualDisplay display;
        ASSERT_TRUE(display.ok()) << "no virtual display started";
        // The server goes back to its own layout once no client is left: this one stays.
        WindowEvents keep("root");
        ASSERT_EQ(shell(std::string("setxkbmap -layout ") + l.layout).status, 0);
        WindowedProgram app(folder.path(), {"--scale", "1"});
        const std::string word = l.word;
        // A layout's run ends at its first shortcut that did nothing.
        [&] {
            ASSERT_FALSE(editTheField(app).empty()) << app.errors();
            // Select all: the field's name goes with one BackSpace.
            ASSERT_EQ(keys(ctrl(l.a) + " BackSpace " + l.typing), 0);
            ASSERT_FALSE(app.dumpShowing("TextField \"" + word + "\"").empty()) << app.output();
            // Cut: the field is left empty and the clipboard takes its text.
            ASSERT_EQ(keys(ctrl(l.a) + " " + ctrl(l.x) + " End exclam"), 0);
            ASSERT_FALSE(app.dumpShowing("TextField \"!\"").empty()) << app.output();
            ASSERT_EQ(selectionHolding("clipboard", word, app.progress()), word);
            // Paste, twice.
            ASSERT_EQ(keys(ctrl(l.v) + " " + ctrl(l.v)), 0);
            ASSERT_FALSE(app.dumpShowing("TextField \"!" + word + word + "\"").empty()) << app.output();
            // Copy.
            ASSERT_EQ(keys(ctrl(l.a) + " " + ctrl(l.c) + " End exclam"), 0);
            ASSERT_FALSE(app.dumpShowing("TextField \"!" + word + word + "!\"").empty()) << app.output();
            ASSERT_EQ(selectionHolding("clipboard", "!" + word + word, app.progress()), "!" + word + word);
            // The menu's: print the screen's views, then quit.
            auto dumps = [&app] {
                const std::string out = app.output();
                size_t n = 0;
                for (size_t at = out.find("\nFrames drawn: "); at != std::string::npos; at = out.find("\nFrames drawn: ", at + 1)) ++n;
                return n;
            };
            const size_t before = dumps();
            ASSERT_EQ(keys(ctrl(l.d)), 0);
            Progress going = app.progress();
            ASSERT_TRUE(untilWatched(folder.path() / "out.txt", IN_MODIFY, [&] { return dumps() > before; }, going));
            ASSERT_EQ(keys(ctrl(l.q)), 0);
            EXPECT_EQ(app.wait(), 0) << app.errors();
        }();
    }
}

// What the tests' input method was told, from its log (see tests/support/TestInputMethod.c).
struct ImCaret {
    int x = 0, y = 0, width = 0, height = 0;
};

std::vector<std::string> imLines(const fs::path& log, const std::string& kind) {
    std::vector<std::string> lines;
    std::istringstream in(readAll(log));
    for (std::string line; std::getline(in, line);)
        if (line.rfind(kind + " ", 0) == 0) lines.push_back(line.substr(kind.size() + 1));
    return lines;
}

std::optional<ImCaret> lastImCaret(const fs::path& log) {
    const auto lines = imLines(log, "cursor");
    ImCaret c;
    if (lines.empty() || std::sscanf(lines.back().c_str(), "%d %d %d %d", &c.x, &c.y, &c.width, &c.height) != 4) return std::nullopt;
    return c;
}

// The input method's log once its last caret holds `wanted`, looked at again each time it is
// written, while the program goes on; the caret, or none.
std::optional<ImCaret> imCaretWhere(const fs::path& log, WindowedProgram& app, const std::function<bool(const ImCaret&)>& wanted) {
    Progress going = app.progress();
    std::optional<ImCaret> seen;
    untilWatched(log, IN_MODIFY, [&] {
        seen = lastImCaret(log);
        return seen && wanted(*seen);
    }, going);
    return seen && wanted(*seen) ? seen : std::nullopt;
}

// The last line of a kind once it is `wanted`, as imCaretWhere.
std::string imLineWhere(const fs::path& log, WindowedProgram& app, const std::string& kind, const std::string& wanted) {
    Progress going = app.progress();
    std::string last;
    untilWatched(log, IN_MODIFY, [&] {
        const auto lines = imLines(log, kind);
        last = lines.empty() ? "" : lines.back();
        return last == wanted;
    }, going);
    return last;
}

class DesktopInputMethodTest : public DesktopTextInputTest {
protected:
    DesktopInputMethodTest() {
        // The toolkit looks for input methods in GTK_PATH's immodules folder.
        fs::create_directories(folder.path() / "gtk" / "immodules");
        fs::copy_file(MENOLIA_TEST_INPUT_METHOD, folder.path() / "gtk" / "immodules" / "libmenolia-test-im.so");
        std::ofstream(log_.c_str());
    }
    const fs::path log_ = folder.path() / "im.txt";
    ScopedEnvironment inputMethod_{{{"GTK_PATH", (folder.path() / "gtk").string()},
                                    {"GTK_IM_MODULE", std::string("menolia-test-im")},
                                    {"MENOLIA_TEST_IM_LOG", log_.string()}}};
};

// The input method is told where the caret stands in the window, as it moves with typing and the
// keys, with the window's scale and with where the screen lies in the window: its candidates open
// beside the field.
TEST_F(DesktopInputMethodTest, TheInputMethodIsToldWhereTheCaretIsInTheWindow) {
    // Wide enough for the window at scale 2 made wider.
    VirtualDisplay display("1300x1400");
    ASSERT_TRUE(display.ok()) << "no virtual display started";
    std::optional<ImCaret> startAtOne;
    for (int scale : {1, 2}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        std::ofstream(log_.c_str(), std::ios::trunc);
        WindowedProgram app(folder.path(), {"--scale", std::to_string(scale)});
        const std::string window = editTheField(app, scale);
        ASSERT_FALSE(window.empty()) << app.errors();
        // The empty field's caret: at its left (the field's 20 points and its border's 7), across
        // its middle (y 148 points).
        const auto start = imCaretWhere(log_, app, [&](const ImCaret& c) {
            return std::abs(c.y + c.height / 2 - 148 * scale) <= 2 * scale && c.height >= 10 * scale && c.height <= 30 * scale &&
                   std::abs(c.x - 27 * scale) <= 2 * scale;
        });
        ASSERT_TRUE(start) << readAll(log_);
        if (scale == 1) startAtOne = start;
        else if (startAtOne) {
            EXPECT_NEAR(start->x, 2 * startAtOne->x, 2);
            EXPECT_NEAR(start->y, 2 * startAtOne->y, 2);
            EXPECT_NEAR(start->height, 2 * startAtOne->height, 2);
        }
        ASSERT_EQ(shell("xdotool type Anna").status, 0);
        // Shown once the window has told where the caret went after the last letter.
        ASSERT_FALSE(app.dumpShowing("TextField \"Anna\"").empty()) << app.output();
        const auto typed = imCaretWhere(log_, app, [&](const ImCaret& c) { return c.x > start->x + 20 * scale && c.y == start->y; });
        ASSERT_TRUE(typed) << readAll(log_);
        struct Move {
            const char* keys;
            std::function<bool(const ImCaret&)> where;
        };
        const Move moves[] = {
            {"Left Left", [&](const ImCaret& c) { return c.x > start->x && c.x < typed->x && c.y == start->y; }},
            {"Home", [&](const ImCaret& c) { return c.x == start->x && c.y == start->y; }},
            {"End", [&](const ImCaret& c) { return c.x == typed->x && c.y == start->y; }},
        };
        for (const Move& m : moves) {
            SCOPED_TRACE(m.keys);
            ASSERT_EQ(shell(std::string("xdotool key ") + m.keys).status, 0);
            EXPECT_TRUE(imCaretWhere(log_, app, m.where)) << readAll(log_);
        }
        // A wider window puts the screen in its middle: the caret moves with it.
        const int wider = 100 * scale;
        ASSERT_EQ(shell("xdotool windowsize --sync " + window + " " + std::to_string(375 * scale + 2 * wider) + " " +
                        std::to_string(667 * scale))
                      .status,
                  0);
        EXPECT_TRUE(imCaretWhere(log_, app, [&](const ImCaret& c) { return c.x == typed->x + wider && c.y == start->y; }))
            << readAll(log_);
        ASSERT_EQ(shell("xdotool key ctrl+q").status, 0);
        EXPECT_EQ(app.wait(), 0) << app.errors();
    }
}

// A method that reads the text around the caret gets it, with the caret and the selection in its
// bytes, and deletes through the field as the keyboard does.
TEST_F(DesktopInputMethodTest, TheInputMethodReadsAndDeletesTheTextAroundTheCaret) {
    VirtualDisplay display;
    ASSERT_TRUE(display.ok()) << "no virtual display started";
    WindowedProgram app(folder.path(), {"--scale", "1"});
    ASSERT_FALSE(editTheField(app).empty()) << app.errors();
    {
        // Pasted: a key lent for ë could be taken back before the window reads it.
        SelectionOwner owner(folder.path(), "clipboard", "Zoë");
        ASSERT_TRUE(owner.ok()) << "xclip is missing";
        ASSERT_EQ(selectionHolding("clipboard", "Zoë", Progress({owner.pid()})), "Zoë");
        ASSERT_EQ(shell("xdotool key ctrl+v").status, 0);
        ASSERT_FALSE(app.dumpShowing("TextField \"Zoë\"").empty()) << app.output();
    }
    struct Case {
        const char* keys;
        const char* field;       // the field's text after them
        const char* surrounding; // what F8 then reads: caret, anchor | text
    };
    const Case cases[] = {
        {"End", "Zoë", "4 4|Zoë"},
        {"Left", "Zoë", "2 2|Zoë"},
        {"shift+Home", "Zoë", "0 2|Zoë"},
        // F9 deletes the character before the caret, ë being two bytes.
        {"End F9", "Zo", "2 2|Zo"},
        {"Left F9", "o", "0 0|o"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        ASSERT_EQ(shell(std::string("xdotool key ") + c.keys + " F8").status, 0);
        EXPECT_EQ(imLineWhere(log_, app, "surrounding", c.surrounding), c.surrounding) << readAll(log_);
        EXPECT_FALSE(app.dumpShowing("TextField \"" + std::string(c.field) + "\"").empty()) << app.output();
    }
    ASSERT_EQ(shell("xdotool key ctrl+q").status, 0);
    EXPECT_EQ(app.wait(), 0) << app.errors();
}

} // namespace
