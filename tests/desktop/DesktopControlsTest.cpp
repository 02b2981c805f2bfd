// Every kind of control in the window answers the mouse, the wheel and the keys as a person
// tries them, and the field being edited behaves as the desktop's entries do: the demonstration
// driven with xdotool, its dump read after each move.

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/desktop/DisplayEvents.h"
#include "tests/desktop/Selection.h"
#include "tests/desktop/SessionBus.h"
#include "tests/desktop/WindowedProgram.h"
#include "tests/support/TestEnvironment.h"

namespace {

using namespace desktoptest;

// Scratch home and XDG folders and a private session bus for the program, the environment put
// back as it was at the end.
class ScratchSession {
public:
    explicit ScratchSession(const fs::path& folder) : folders_(made(folder)) {}
    bool ok() const { return bus_.ok(); }

private:
    // The folders, made; the bus starts in them.
    static std::vector<std::pair<const char*, std::optional<std::string>>> made(const fs::path& folder) {
        const std::array<std::pair<const char*, const char*>, 5> folders{
            {{"HOME", "home"}, {"XDG_CONFIG_HOME", "home/.config"}, {"XDG_DATA_HOME", "home/.local/share"},
             {"XDG_CACHE_HOME", "home/.cache"}, {"XDG_STATE_HOME", "home/.local/state"}}};
        std::vector<std::pair<const char*, std::optional<std::string>>> values;
        for (auto [name, below] : folders) {
            fs::create_directories(folder / below);
            values.emplace_back(name, (folder / below).string());
        }
        return values;
    }

    ScopedEnvironment folders_;
    SessionBus bus_;
};

// One move of a person and a line the dump shows after it.
struct Move {
    const char* name;
    std::string xdotool; // arguments of xdotool (runs joined by "&& xdotool"); WINDOW is the window's id
    const char* shows;
};

class DesktopControlsTest : public ::testing::Test {
protected:
    // The demonstration's records, in a zone of its own; put back as they were at the end.
    desktoptest::ScopedEnvironment environment_{{{"MENOLIA_DEMO", "1"}, {"TZ", "UTC"}}};

    // Runs the moves in order on the program's window, each waiting for its line of the dump.
    void run(WindowedProgram& app, const std::string& window, const std::vector<Move>& moves) {
        for (const Move& m : moves) {
            SCOPED_TRACE(m.name);
            std::string args = m.xdotool;
            for (size_t at; (at = args.find("WINDOW")) != std::string::npos;) args.replace(at, 6, window);
            ASSERT_EQ(shell("xdotool " + args).status, 0) << args;
            EXPECT_FALSE(app.dumpShowing(m.shows).empty()) << m.name << ": no \"" << m.shows << "\" in\n" << app.output();
        }
    }

    testsupport::TempFolder folder;
};

// xdotool's arguments for a drag of the primary button through the points, in the window.
std::string dragThrough(std::initializer_list<std::pair<int, int>> points) {
    std::string args;
    bool first = true;
    for (auto [x, y] : points) {
        args += "mousemove --window WINDOW " + std::to_string(x) + " " + std::to_string(y) + " ";
        if (first) args += "mousedown 1 ";
        first = false;
    }
    return args + "mouseup 1";
}

std::string clickAt(int x, int y, int button = 1) {
    return "mousemove --window WINDOW " + std::to_string(x) + " " + std::to_string(y) + " click " + std::to_string(button);
}

TEST_F(DesktopControlsTest, EveryControlAnswersTheMouseTheWheelAndTheKeys) {
    VirtualDisplay display;
    ASSERT_TRUE(display.ok()) << "no virtual display started";
    ScratchSession session(folder.path());
    ASSERT_TRUE(session.ok()) << "no session bus started";
    // At scale 1 a pixel is a point. The pickers screen: a picker of flows and days (its columns
    // about x 99 and 276, the chosen rows at y 182) over a date picker (month, day and year
    // about x 90, 212 and 310, the chosen day at y 408); a row is 32 points high.
    WindowedProgram app(folder.path(), {"--scale", "1", "--now", "2018-04-02T09:00"});
    std::string window = app.window();
    ASSERT_FALSE(window.empty()) << app.errors();
    ASSERT_FALSE(app.dumpShowing("Cell [1,1] \"Pickers\" >").empty()) << app.output() << app.errors();
    const std::vector<Move> moves = {
        {"to the pickers", clickAt(50, 330), "Picker [\"Light\"] [\"1 day\"]"},
        {"picker: a click on the row below the chosen one", clickAt(276, 214), "Picker [\"Light\"] [\"2 days\"]"},
        {"picker: the wheel down a notch", clickAt(99, 182, 5), "Picker [\"Medium\"] [\"2 days\"]"},
        {"picker: a drag up two rows", dragThrough({{276, 182}, {276, 170}, {276, 150}, {276, 118}}),
         "Picker [\"Medium\"] [\"4 days\"]"},
        {"picker: Up turns the column last touched", "key Up", "Picker [\"Medium\"] [\"3 days\"]"},
        {"picker: Left, then Down turns the first column", "key Left Down", "Picker [\"Heavy\"] [\"3 days\"]"},
        {"date picker: a click on the day below", clickAt(212, 440), "DatePicker [\"April\"] [\"3\"] [\"2018\"]"},
        {"date picker: the wheel up a notch on the years", clickAt(310, 408, 4), "DatePicker [\"April\"] [\"3\"] [\"2017\"]"},
        {"date picker: a drag up a row on the months", dragThrough({{90, 408}, {90, 396}, {90, 380}, {90, 376}}),
         "DatePicker [\"May\"] [\"3\"] [\"2017\"]"},
        {"date picker: Down on the months", "key Down", "DatePicker [\"June\"] [\"3\"] [\"2017\"]"},
        {"back home", clickAt(30, 42), "Cell [0,0] \"Reminders\""},
        {"switch: a click flips it", clickAt(334, 142), "Switch off"},
        {"switch: its thumb dragged right turns it on", dragThrough({{318, 142}, {330, 142}, {345, 142}, {350, 142}}), "Switch on"},
        {"switch: Space flips the one last clicked", "key space", "Switch off"},
        {"to the details", clickAt(50, 286), "SegmentedControl [\"Day\"] \"Week\" \"Month\""},
        {"segments: a click on one", clickAt(187, 200), "SegmentedControl \"Day\" [\"Week\"] \"Month\""},
        {"segments: Right chooses the next", "key Right", "SegmentedControl \"Day\" \"Week\" [\"Month\"]"},
    };
    run(app, window, moves);
    ASSERT_EQ(shell("xdotool key ctrl+q").status, 0);
    EXPECT_EQ(app.wait(), 0) << app.errors();
}

TEST_F(DesktopControlsTest, TheFieldEditsAtItsCaretAndAlertsTakeReturnAndEscape) {
    VirtualDisplay display;
    ASSERT_TRUE(display.ok()) << "no virtual display started";
    ScratchSession session(folder.path());
    ASSERT_TRUE(session.ok()) << "no session bus started";
    // The details screen's field spans x 20 to 355 at y 148.
    WindowedProgram app(folder.path(), {"--scale", "1"});
    std::string window = app.window();
    ASSERT_FALSE(window.empty()) << app.errors();
    ASSERT_FALSE(app.dumpShowing("Cell [1,0] \"Details\" >").empty()) << app.output() << app.errors();
    run(app, window,
        {
            {"to the details", clickAt(50, 286), "NavigationBar \"Details\""},
            {"a click starts editing", clickAt(187, 148), "editing"},
            {"typing", "type --delay 15 'Anna May'", "TextField \"Anna May\""},
            {"Left moves the caret back: typing goes in there", "key Left Left Left && xdotool type X", "TextField \"Anna XMay\""},
            {"Home, then typing goes first", "key Home && xdotool type '>'", "TextField \">Anna XMay\""},
            {"Shift+Left selects from End, typing replaces it", "key End shift+Left shift+Left shift+Left shift+Left && xdotool type Lou",
             "TextField \">Anna Lou\""},
            {"BackSpace and Delete at the caret", "key Left Left BackSpace Delete", "TextField \">Anna u\""},
        });
    // What is selected becomes the desktop's primary selection.
    ASSERT_EQ(shell("xdotool key shift+Home").status, 0);
    EXPECT_EQ(selectionHolding("primary", ">Anna ", app.progress()), ">Anna ");
    run(app, window,
        {
            {"typing replaces the selection", "type Eva", "TextField \"Evau\""},
            {"a drag across the field selects all of it, typing replaces it", dragThrough({{350, 148}, {300, 148}, {100, 148}, {22, 148}}) + " && xdotool type Zoe",
             "TextField \"Zoe\""},
            {"a click at the field's start puts the caret there", clickAt(22, 148) + " && xdotool type '<'", "TextField \"<Zoe\""},
            {"Ctrl+A and Ctrl+X cut everything", "key ctrl+a ctrl+x", "TextField placeholder=\"Your name\" editing"},
            {"Ctrl+V pastes it back", "key ctrl+v", "TextField \"<Zoe\""},
        });
    EXPECT_EQ(selectionHolding("clipboard", "<Zoe", app.progress()), "<Zoe");
    {
        // The middle button pastes another application's primary selection where it is clicked.
        SelectionOwner holder(folder.path(), "primary", "Pri");
        ASSERT_TRUE(holder.ok()) << "xclip is missing";
        ASSERT_EQ(selectionHolding("primary", "Pri", Progress({holder.pid()})), "Pri");
        run(app, window, {{"a middle click at the field's start", clickAt(22, 148, 2), "TextField \"Pri<Zoe\""}});
    }
    run(app, window,
        {
            {"Escape puts the keyboard away", "key Escape", "TextField \"Pri<Zoe\" placeholder=\"Your name\"\n"},
            {"back home", clickAt(30, 42), "Cell [0,1] \"Show Alert\""},
            {"an alert", clickAt(50, 186), "Demo Alert"},
            {"Return presses its emphasised button, Cancel", "key Return", "Cell [0,1] \"Show Alert\" detail=\"Cancel\""},
            {"the alert again", clickAt(50, 186), "Demo Alert"},
            {"a click on its other button", clickAt(255, 372), "Cell [0,1] \"Show Alert\" detail=\"OK\""},
            {"the alert a third time", clickAt(50, 186), "Demo Alert"},
            {"Escape presses its cancel button", "key Escape", "Cell [0,1] \"Show Alert\" detail=\"Cancel\""},
        });
    ASSERT_EQ(shell("xdotool key ctrl+q").status, 0);
    EXPECT_EQ(app.wait(), 0) << app.errors();
}

} // namespace
