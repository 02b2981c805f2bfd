/*
 * Drives the built program from outside: a test composes a script of commands, starts the headless
 * program on it in a shell, and judges the exit status and the text the script makes it print.
 * run() is the usual way in, and demo() adds the demonstration screen. What the program left in
 * its data folder is read once the process has ended, through sql(), savedDefaults() and plain
 * file reads. Two starts on one data path continue one installation, while a new subfolder begins
 * another; several tests use this to prepare a database in one start and feed it to the next.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <utility>
#include <sys/stat.h>
#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include "tests/app/RoadRun.h"
#include "tests/support/ContactsFeedStandIn.h"
#include "tests/support/TestEnvironment.h"

namespace {

// Takes the test binary's own path from the proc file system and goes up two levels, so
// build/tests/runner leads to build/menolia. The result does not depend on the folder the tests
// are started from, but the program has to lie one folder above the test binary's.
std::filesystem::path program() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "menolia";
}

// status is the exit code, or -1 when the pipe could not be opened or the shell did not end by
// exiting; an exit code is not negative, so the two cannot be confused. output holds standard
// output and standard error together, as they reached the pipe.
struct Run {
    int status;
    std::string output;
};

// A text as one shell word in single quotes.
std::string shellQuoted(const std::string& text) {
    // Nothing can be escaped inside single quotes, so for a quote in the text the word is closed,
    // an escaped quote added and the word opened again: it's becomes 'it'\''s'. Scripts depend on
    // this, because they carry JSON in single quotes of their own for default and push, and the
    // runner has to receive those quotes unchanged.
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs the program with a script given by -e, in New York time.
Run run(const std::filesystem::path& data, const std::string& script, const std::string& extra = "--now 2018-04-02T09:00",
        const std::string& environment = "") {
    // The data path and the script are quoted into one word apiece, while extra and environment go
    // in as raw shell text. So extra may hold several options parted by spaces, and environment
    // may hold variable assignments or a command ended by a semicolon, as the umask test passes.
    // Joining standard error to standard output is what lets tests find error lines in output.
    std::string cmd = "TZ=America/New_York " + environment + " " + program().string() + " --headless --data " +
                      shellQuoted(data.string()) + " " + extra + " -e " + shellQuoted(script) + " 2>&1";
    Run r{-1, {}};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf{};
    // The output is read to its end before pclose waits for the process. Waiting first could hang,
    // since a program with a long dump would block on a full pipe that nobody empties.
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
    int status = pclose(p);
    // pclose returns a wait status, not an exit code, and WEXITSTATUS has a meaning just when
    // WIFEXITED holds.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// The runner's own commands are exercised on the demonstration screen.
Run demo(const std::filesystem::path& data, const std::string& script, const std::string& extra = "--now 2018-04-02T09:00") {
    // The switch travels in the environment argument of run(), so a script that also needs LANG or
    // another variable has to call run() directly.
    return run(data, script, extra, "MENOLIA_DEMO=1");
}

// googletest builds a new fixture for each test, so nothing the program writes into folder reaches
// another test. Starts within one test do share it; where they must not see each other's data, the
// test gives them subfolders.
class RunnerTest : public ::testing::Test {
protected:
    testsupport::TempFolder folder;
};

TEST_F(RunnerTest, LaunchAndDumpPrintTheDemonstrationScreen) {
    auto r = demo(folder.path(), "launch; dump");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("NavigationBar \"Menolia\""), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Table grouped"), std::string::npos);
    // The line break and the eight spaces are part of the check: the dump indents a child under
    // its parent, so the match proves that the switch sits inside the Reminders cell and not
    // merely somewhere on the screen.
    EXPECT_NE(r.output.find("Cell [0,0] \"Reminders\"\n        Switch on"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Cell [1,0] \"Details\" >"), std::string::npos);
    // The host set up the data folder and the defaults file there.
    EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "documents"));
}

TEST_F(RunnerTest, TapAlertBackAndSnapshotWork) {
    auto png = folder.path() / "alert.png";
    // The switch starts on, as the launch test shows, so "Switch off" later proves that tapping
    // the row flipped it. The snapshot is taken while the alert is still up, and the row's detail
    // "OK" proves that the answer to the alert came back to the screen that asked.
    auto r = demo(folder.path() / "data",
                 "launch; tap \"Reminders\"; tap \"Show Alert\"; snapshot " + png.string() +
                     "; alert \"OK\"; tap \"Details\"; dump; back; dump");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("NavigationBar \"Details\"\n      Button \"Menolia\""), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Cell [0,1] \"Show Alert\" detail=\"OK\""), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Switch off"), std::string::npos);
    ASSERT_TRUE(std::filesystem::exists(png));
    // Existence alone would also be met by an empty file; the size bound asks for a picture with
    // some content without comparing pixels.
    EXPECT_GT(std::filesystem::file_size(png), 10000u);
}

TEST_F(RunnerTest, GesturesPickersAndSwitchesWorkOnTheDemonstrationScreen) {
    auto r = demo(folder.path(),
                  "launch; toggle \"Reminders\"; scroll 135; swipe-delete 2 1; tap \"Delete\"; dump; scroll -400;"
                  "tap \"Details\"; tap \"Week\"; dump; segment \"Day\" 2; dump; tap-at 60 200; long-press \"Hold here\"; dump;"
                  "back; tap \"Pickers\"; pick 0 \"Heavy\"; pick 1 \"3 days\"; pick-date 2019-02-28; dump");
    ASSERT_EQ(r.status, 0) << r.output;
    // Scrolled down: the first header left the screen, the last row came in, Banana was
    // deleted and the switch flipped.
    auto first = r.output.substr(0, r.output.find("DetailViewController"));
    // first ends where the details screen first appears in the output, so these checks see the
    // first dump alone. That dump was printed before scroll -400 moved the table back, which is
    // why the missing header can be checked here.
    EXPECT_EQ(first.find("Header \"Settings\""), std::string::npos) << first;
    EXPECT_NE(first.find("Switch off"), std::string::npos) << first;
    // Banana was the row [2,1] that swipe-delete took. Cherry now answers to that index, which
    // shows that the rows below moved up and not just that a text vanished.
    EXPECT_NE(first.find("Cell [2,1] \"Cherry\""), std::string::npos) << first;
    EXPECT_NE(first.find("Cell [2,6] \"Pear\""), std::string::npos) << first;
    EXPECT_EQ(first.find("Banana"), std::string::npos) << first;
    // The tap chose Week by its title. The segment command then names the control by one of its
    // segments, "Day", and chooses by an index counted from 0, so 2 gives Month in the next check.
    EXPECT_NE(r.output.find("SegmentedControl \"Day\" [\"Week\"] \"Month\""), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("SegmentedControl \"Day\" \"Week\" [\"Month\"]"), std::string::npos) << r.output;
    // tap-at touched the first segment; the long press answered in the label.
    EXPECT_NE(r.output.find("SegmentedControl [\"Day\"] \"Week\" \"Month\"\n      Label \"Held\""), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Picker [\"Heavy\"] [\"3 days\"]\n      DatePicker [\"February\"] [\"28\"] [\"2019\"]"),
              std::string::npos)
        << r.output;
}

// Pairs a script that must fail with a part of the message it must print, so a command that fails
// for some other reason does not pass for the expected one.
TEST_F(RunnerTest, AnUnknownTargetFailsWithItsReason) {
    struct Case {
        const char* script;
        const char* reason;
    };
    // The messages fix how things are counted. Columns, segments, sections and rows start at 0: a
    // control with three segments has 0 to 2, so asking for 3 fails, and two columns make 5 too
    // high. Delivered notifications start at 1, so with none delivered, 1 is already missing.
    const Case cases[] = {
        {"launch; long-press \"Nothing\"", "no view shows \"Nothing\""},
        {"launch; drag \"Nothing\" 200 0", "no view shows \"Nothing\""},
        {"launch; drag \"Details\" far 0", "drag takes a text and two distances, DX and DY"},
        {"launch; swipe-delete 0 9", "the table has no row [0,9]"},
        {"launch; swipe-delete 0 0", "row [0,0] cannot be deleted"},
        {"launch; toggle \"Show Alert\"", "the row \"Show Alert\" has no switch"},
        {"launch; toggle \"Nothing\"", "no table row on screen shows \"Nothing\""},
        {"launch; pick 0 \"Heavy\"", "no picker is on screen"},
        {"launch; tap \"Pickers\"; pick 0 \"Huge\"", "column 0 of the picker has no row \"Huge\""},
        {"launch; tap \"Pickers\"; pick 5 \"Heavy\"", "the picker has no column 5 (it has 2)"},
        {"launch; tap \"Pickers\"; pick-date 2019-02-30", "there is no day 2019-2-30"},
        {"launch; tap \"Details\"; segment \"Week\" 3", "the segmented control \"Week\" has no segment 3 (it has 3)"},
        {"launch; segment \"Week\" 1", "no segmented control on screen has a segment or label \"Week\""},
        {"launch; tap-at 10 -50", "nothing takes a touch at"},
        {"launch; tap \"Details\"; scroll 100", "nothing on screen scrolls"},
        {"launch; open-notification 1", "there is no delivered notification 1 (there are 0)"},
        {"launch; deliver", "no notification is pending"},
        {"zone Atlantis/Capital", "there is no time zone \"Atlantis/Capital\""},
        {"default Key nope", "default takes a key and a JSON value"},
        {"push '[1]'", "push takes a JSON object"},
        {"clock yesterday", "clock takes a local time"},
        {"launch url", "launch takes nothing, url URL, push 'JSON' or shortcut TYPE"},
        {"launch; shortcut com.menolia.app.nothing", "the application did not act on the quick action"},
        {"launch; tap 'unclosed", "a text without its closing quote"},
    };
    // The cases run one after another on the same data folder, so from the second case on the
    // program finds the files of an earlier start. A new case must not leave a state there that
    // changes what the later ones meet.
    for (const Case& c : cases) {
        auto r = demo(folder.path() / "data", c.script);
        // Two exit codes are told apart: 1 for a command that was understood as a script step but
        // failed, and 2 for a script that cannot be split into words at all, which here is the
        // text without its closing quote.
        EXPECT_EQ(r.status, std::string(c.script).find("unclosed") != std::string::npos ? 2 : 1) << c.script << "\n" << r.output;
        EXPECT_NE(r.output.find(c.reason), std::string::npos) << c.script << "\n" << r.output;
    }
}

TEST_F(RunnerTest, AFailedCommandSaysWhyAndExitsNonZero) {
    auto r = demo(folder.path(), "launch; alert \"OK\"; dump");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("error: line 1: alert \"OK\": no alert is shown"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Screen"), std::string::npos); // stopped before dump
    // Both failures come from the commands and give 1: a second launch in one script, and a word
    // that is no command. The bad --now below is an option error and gives 2.
    EXPECT_EQ(run(folder.path(), "launch; launch").status, 1);
    EXPECT_EQ(run(folder.path(), "frobnicate").status, 1);
    auto bad = run(folder.path(), "launch", "--now yesterday");
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.output.find("--now"), std::string::npos);
}

TEST_F(RunnerTest, CommandsCanComeLineByLineOnStandardInput) {
    // The single quotes hand the text to printf untouched, and printf turns each \n into a line
    // break, so the runner gets five lines. MENOLIA_DEMO stands after the pipe and so applies to
    // the program, whose exit status is also the one the pipeline reports. The tap on "Nothing"
    // after quit is a trap: if the runner read on, it would fail and the status would not be 0.
    std::string cmd = "printf 'launch\\ntap \"Details\"\\ndump\\nquit\\ntap \"Nothing\"\\n' | MENOLIA_DEMO=1 " + program().string() +
                      " --headless --data '" + folder.path().string() + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_TRUE(p);
    std::string out;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    int status = pclose(p);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    EXPECT_NE(out.find("NavigationBar \"Details\""), std::string::npos) << out;
}

TEST_F(RunnerTest, WaitBackgroundAndForegroundRunOnTheVirtualClock) {
    // The last tap has no target and would fail, so status 0 also proves that quit ended the
    // script before reaching it.
    auto r = run(folder.path(), "launch; wait 3600; background; foreground; open-url tovanimenolia://x; quit; tap \"Nothing\"");
    EXPECT_EQ(r.status, 0) << r.output;
}

TEST_F(RunnerTest, TheBrowserNeedsAPageTheApplicationOpened) {
    auto r = run(folder.path(), "launch; browser");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find("the application opened no web page"), std::string::npos) << r.output;
}

// ---- The application itself --------------------------------------------------------------------

std::string sql(const std::filesystem::path& db, const std::string& query) {
    // The query stands between double quotes in the shell, so it may use single quotes freely but
    // must not contain a double quote, a dollar sign or a backtick. Error text is joined to the
    // result and the exit status is dropped. A statement that prints nothing is therefore checked
    // by comparing with the empty string, and a SELECT by its exact rows, with | between columns
    // and a line break after each row.
    std::string cmd = "sqlite3 '" + db.string() + "' \"" + query + "\" 2>&1";
    Run r{-1, {}};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return {};
    std::array<char, 512> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
    pclose(p);
    return r.output;
}

// With exceptions turned off, a missing or broken file yields a discarded value instead of a
// throw. contains() on such a value is simply false, so a check that a key is gone needs another
// one beside it which proves that the file was read; value() on it throws and fails the test.
nlohmann::json savedDefaults(const std::filesystem::path& data) {
    std::ifstream in(data / "defaults.json");
    return nlohmann::json::parse(in, nullptr, false);
}

// Replaces the whole file. The folder is created first because opening a stream does not create
// it, and the unnamed stream is closed at the end of the statement, so the text is on disk before
// the program starts.
void writeDefaults(const std::filesystem::path& data, const nlohmann::json& values) {
    std::filesystem::create_directories(data);
    std::ofstream(data / "defaults.json") << values.dump();
}

TEST_F(RunnerTest, LaunchRunsTheRealStartAndShowsTheHomeScreen) {
    auto r = run(folder.path(), "launch; wait 1; " + roadtest::kPastFirstRun + "; dump");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("MainViewController\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("      Label \"0 Days Left\""), std::string::npos) << r.output;
    // Finding the home screen is not enough: the startup controller must also have left the
    // window, not remain in the dump beside it.
    EXPECT_EQ(r.output.find("MNStartupViewController"), std::string::npos) << r.output;
}

// The community's address here is the production one, which never answers: its pages fail
// with the network alert, closed before Home.
TEST_F(RunnerTest, EveryTabOpensAndClosesAndAStartIsRecordedThroughTheDatePanel) {
    const auto png = folder.path() / "home.png";
    auto r = run(folder.path() / "en",
                 "launch; wait 1; " + roadtest::kPastFirstRun + "; tap \"add note\"; tap \"Cancel\"; tap \"calendar\"; tap \"Home\"; tap \"log/charts\"; "
                 "tap \"Home\"; tap \"social\"; wait 1; tap \"OK\"; tap \"Home\"; tap \"settings\"; tap \"Home\"; tap \"period just started!\"; "
                 "pick-date 2019-03-01; tap \"Save\"; dump; snapshot " + png.string(),
                 "--now 2019-03-03T09:00", "LANG=en_US.UTF-8");
    ASSERT_EQ(r.status, 0) << r.output;
    // The start was picked as 1 March and the clock stands at 3 March. The first day counts as 1,
    // so the home screen has to say day 3.
    EXPECT_NE(r.output.find("Label \"Period Day 3\""), std::string::npos) << r.output;
    EXPECT_GT(std::filesystem::file_size(png), 10000u);
    // Elsewhere the period log and the charts have tabs of their own.
    r = run(folder.path() / "de", "launch; wait 1; " + roadtest::kPastFirstRun + "; tap \"period log\"; tap \"Home\"; tap \"charts\"; tap \"Home\"; dump",
            "--now 2019-03-03T09:00", "LANG=de_DE.UTF-8");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("MainViewController"), std::string::npos) << r.output;
}

// The runner writes numbers as the window does in the person's locale, from its first screen on
// (not only once the toolkit has loaded for a page): the keypad's decimal key and the value typed.
// (A new folder's unit is the language's: pounds in English, kilograms in German.)
TEST_F(RunnerTest, NumbersAreWrittenInThePersonsLocaleFromTheFirstScreen) {
    // The script is the same for both languages apart from the row's name: the key is tapped by
    // its label "Decimal Point", whatever character it shows. Typing 1, 3, 7, the key and 5 has to
    // give 137.5 in English and 137,5 in German. weight carries its own quotation marks, so the
    // comparison covers the whole detail text and not just its beginning.
    for (const auto& [language, row, weight, key] :
         {std::tuple{"en_US.UTF-8", "Weight (lbs)", "\"137.5\"", "Button \".\" label=\"Decimal Point\""},
          std::tuple{"de_DE.UTF-8", "Weight (kg)", "\"137,5\"", "Button \",\" label=\"Decimal Point\""}}) {
        SCOPED_TRACE(language);
        auto r = run(folder.path() / language,
                     "launch; wait 1; " + roadtest::kPastFirstRun + "; tap \"add note\"; wait 1; tap \"Lifestyle\"; " +
                         "tap \"" + row + "\"; tap \"1\"; tap \"3\"; tap \"7\"; tap \"Decimal Point\"; tap \"5\"; dump",
                     "--now 2024-02-06T09:00", std::string("LANG=") + language);
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find("\"" + std::string(row) + "\" detail=" + weight), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(key), std::string::npos) << r.output;
    }
}

TEST_F(RunnerTest, AFreshDataFolderGetsTheDatabasesAtTheCurrentVersion) {
    // This folder does not exist yet, so the program has to create it along with the databases.
    // The version check compares the full reply, so a missing table or row fails as well as a
    // wrong number.
    const auto data = folder.path() / "fresh";
    auto r = run(data, "launch; wait 1; " + roadtest::kPastFirstRun + "; dump");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("MainViewController"), std::string::npos) << r.output;
    EXPECT_EQ(sql(data / "documents" / "menolia_0.sqlite", "SELECT value FROM db_info WHERE key='version'"), "11\n");
    EXPECT_TRUE(std::filesystem::exists(data / "documents" / "standard_exercises.sqlite"));
}

// Under the usual umask of 022 a fresh data folder and the records database were readable by
// every local user.
TEST_F(RunnerTest, AFreshDataFolderIsTheUsersAlone) {
    // Neither share nor menolia exists, so the program has to create both, and the loop below
    // checks the outer one too. With a umask of 022, ordinary creation would give 0755 for folders
    // and 0644 for files.
    const auto data = folder.path() / "share" / "menolia";
    auto r = run(data, "launch; background; quit", "--now 2018-04-02T09:00", "umask 022;");
    ASSERT_EQ(r.status, 0) << r.output;
    auto mode = [](const std::filesystem::path& path) {
        struct stat st{};
        // The mask keeps the set-id and sticky bits along with the permissions, so a stray one of
        // these fails the comparison. A path that cannot be examined gives 0, which matches
        // neither 0700 nor 0600, so a missing file is reported as well.
        return ::stat(path.c_str(), &st) == 0 ? static_cast<unsigned>(st.st_mode & 07777) : 0u;
    };
    for (const auto& folder : {data.parent_path(), data, data / "documents", data / "tmp"}) {
        EXPECT_EQ(mode(folder), 0700u) << folder;
    }
    for (const auto& file : {data / "documents" / "menolia_0.sqlite", data / "documents" / "standard_exercises.sqlite",
                             data / "defaults.json"}) {
        EXPECT_EQ(mode(file), 0600u) << file;
    }
}

TEST_F(RunnerTest, UnitsFollowTheFirstLanguageAndThenTheDatabase) {
    struct Case {
        const char* language;
        int temp, weight;
    };
    // TempUnitKey is 1 for Fahrenheit and 0 for Celsius; WeightUnitKey is 0 for pounds and 1 for
    // kilograms. The default of -1 in the checks is neither, so a key that was not written cannot
    // pass for a unit.
    for (const Case& c : {Case{"en-GB", 1, 0}, Case{"de-DE", 0, 1}}) {
        const auto data = folder.path() / c.language;
        writeDefaults(data, {{"AppleLanguages", {c.language}}});
        auto r = run(data, "launch; background; quit");
        ASSERT_EQ(r.status, 0) << r.output;
        auto saved = savedDefaults(data);
        EXPECT_EQ(saved.value("TempUnitKey", -1), c.temp) << c.language;
        EXPECT_EQ(saved.value("WeightUnitKey", -1), c.weight) << c.language;
    }
    // The units stored with the data win over a language chosen later.
    const auto data = folder.path() / "en-GB";
    // This goes on with the folder the loop left behind, whose database already exists. Just the
    // language is replaced; if the start derived the units from it again, they would turn from 1
    // and 0 into 0 and 1.
    auto saved = savedDefaults(data);
    saved["AppleLanguages"] = {"de-DE"};
    writeDefaults(data, saved);
    auto r = run(data, "launch; background; quit");
    ASSERT_EQ(r.status, 0) << r.output;
    saved = savedDefaults(data);
    EXPECT_EQ(saved.value("TempUnitKey", -1), 1);
    EXPECT_EQ(saved.value("WeightUnitKey", -1), 0);
}

// A new folder takes its units from the desktop's first language (English: Fahrenheit and
// pounds, any other: Celsius and kilograms); a folder in use keeps its own, whatever the desktop
// says now.
TEST_F(RunnerTest, UnitsOfANewFolderFollowTheDesktopsLanguage) {
    using testsupport::DesktopLanguages;
    using Units = std::pair<int, int>; // TempUnitKey, WeightUnitKey
    const Units english{1, 0}, other{0, 1};
    auto unitsIn = [](const std::filesystem::path& data) {
        const auto saved = savedDefaults(data);
        return Units{saved.value("TempUnitKey", -1), saved.value("WeightUnitKey", -1)};
    };
    // Returns the units found after a complete start, so the same helper serves new folders and
    // folders in use. The status is checked with EXPECT because googletest's ASSERT macros return
    // without a value and cannot stand in a function that returns one.
    auto start = [&](const std::filesystem::path& data, const DesktopLanguages& desktop) {
        auto r = run(data, "launch; background; quit", "--now 2018-04-02T09:00", desktop.shellAssignments());
        EXPECT_EQ(r.status, 0) << r.output;
        return unitsIn(data);
    };
    // Folders in use, one of each kind.
    const auto madeInEnglish = folder.path() / "made-in-english", madeInGerman = folder.path() / "made-in-german";
    ASSERT_EQ(start(madeInEnglish, {.lang = "en_US.UTF-8"}), english);
    ASSERT_EQ(start(madeInGerman, {.lang = "de_DE.UTF-8"}), other);
    struct Case {
        const char* what;
        DesktopLanguages desktop;
        Units units;
    };
    // The cases cover the order in which the variables count: a LANGUAGE list before LANG, with
    // its first entry deciding, and LC_ALL or LC_MESSAGES before LANG. C, POSIX and an empty
    // environment count as English.
    const Case cases[] = {
        {"nothing set", {}, english},
        {"C", {.lang = "C"}, english},
        {"POSIX", {.lang = "POSIX"}, english},
        {"German", {.lang = "de_DE.UTF-8"}, other},
        {"American English", {.lang = "en_US"}, english},
        {"French alone", {.lang = "fr"}, other},
        {"German first in a list", {.language = "de:en", .lang = "en_US.UTF-8"}, other},
        {"English first in a list", {.language = "en_GB:de", .lang = "de_DE.UTF-8"}, english},
        {"LC_ALL over LANG", {.lcAll = "C", .lang = "de_DE.UTF-8"}, english},
        {"LC_MESSAGES over LANG", {.lcMessages = "fr_FR.UTF-8", .lang = "en_US.UTF-8"}, other},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": " + c.desktop.shellAssignments());
        const auto fresh = folder.path() / ("new-" + std::to_string(n));
        EXPECT_EQ(start(fresh, c.desktop), c.units) << "a new folder";
        // The folder in use is chosen to disagree with the desktop: where the case expects English
        // units, the German one is taken, and the other way round. A start that wrongly followed
        // the desktop would then change the units, which it could not show with a matching folder.
        const auto& kept = c.units == english ? madeInGerman : madeInEnglish;
        const auto used = folder.path() / ("used-" + std::to_string(n++));
        // Works on a copy, so the two original folders stay as they were made and can serve the
        // remaining cases and the comparison below.
        std::filesystem::copy(kept, used, std::filesystem::copy_options::recursive);
        EXPECT_EQ(start(used, c.desktop), unitsIn(kept)) << "a folder in use";
    }
}

TEST_F(RunnerTest, ADefaultsFileNestedFarTooDeepIsKeptAsideAndTheLaunchIsNormal) {
    const auto data = folder.path() / "deep";
    std::filesystem::create_directories(data);
    // The brackets are balanced, so the text is well-formed JSON and the nesting of 200000 arrays
    // is the one thing that can stop it from being read. This tells a depth limit from an ordinary
    // syntax error.
    const std::string deep = "{\"a\": " + std::string(200000, '[') + std::string(200000, ']') + "}";
    std::ofstream(data / "defaults.json") << deep;
    // Two launches are needed: the first meets the deep file and sets it aside, and the second has
    // to read what the first saved in its place. If that did not read back, a second file would be
    // set aside, which the last check rules out.
    for (int launch = 0; launch < 2; ++launch) {
        // The first launch greets as a first run; the second finds it done.
        auto r = run(data, launch == 0 ? "launch; wait 1; " + roadtest::kPastFirstRun + "; dump; background; quit"
                                       : std::string("launch; dump; background; quit"));
        ASSERT_EQ(r.status, 0) << "launch " << launch << ": " << r.output.substr(0, 2000);
        EXPECT_NE(r.output.find("MainViewController"), std::string::npos) << r.output;
    }
    std::ifstream kept(data / "defaults.json.unreadable");
    // The file put aside must equal the original byte for byte, so the person's data is kept and
    // not cut or rewritten.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), deep);
    EXPECT_TRUE(savedDefaults(data).is_object());
    EXPECT_FALSE(savedDefaults(data).contains("a"));
    EXPECT_FALSE(std::filesystem::exists(data / "defaults.json.unreadable-2")) << "the saved file reads back";
}

TEST_F(RunnerTest, ADocumentsFolderThatCannotBeWrittenShowsTheDatabaseError) {
    std::filesystem::create_directories(folder.path());
    // A plain file takes the name the program needs for its folder, so neither the folder nor a
    // database inside it can be created. The script still ends with 0: the launch goes on and
    // tells the person, and the home screen must not appear.
    std::ofstream(folder.path() / "documents") << "in the way";
    auto r = run(folder.path(), "launch; wait 1; dump");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("There was a problem creating the database."), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("You may need to free up disk space on your device and delete/redownload the app."),
              std::string::npos);
    EXPECT_EQ(r.output.find("MainViewController"), std::string::npos) << r.output;
}

TEST_F(RunnerTest, OpenURLBringsTheApplicationBackWithTheFileAsked) {
    const auto first = folder.path() / "first";
    // A first start in its own folder makes a real database to serve as the backup. The copy lies
    // outside both data folders, and the restore happens in a different one, so the program cannot
    // simply find the data already in place.
    ASSERT_EQ(run(first, "launch; quit").status, 0);
    const auto backup = folder.path() / "menolia_04-02-2018.backup";
    std::filesystem::copy_file(first / "documents" / "menolia_0.sqlite", backup);
    auto r = run(folder.path() / "data", "launch; background; open-url file://" + backup.string() +
                                             "; dump; alert \"Restore\"; dump");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Alert \"Restore From Email\""), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Alert \"Restore Successful\""), std::string::npos) << r.output;

    // A file that is no backup is read before anyone is asked to overwrite the data with it.
    const auto junk = folder.path() / "junk.backup";
    std::ofstream(junk) << "not a database";
    r = run(folder.path() / "data", "launch; background; open-url file://" + junk.string() + "; dump");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("Alert \"Restore From Email\""), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Alert \"Invalid Backup File\""), std::string::npos) << r.output;
}

// An older every-other-day alert in the user defaults: the launch stage moves it into a record
// and schedules its notifications (seven of them), the first on 2018-04-03 09:30.
std::string everyOtherDayAlert() {
    // The start date 1522762200 is 2018-04-03 13:30 UTC, which is 09:30 in New York in summer time
    // and so agrees with hour 9 and minute 30 in the content. A day component of 2 puts the seven
    // notifications on 3, 5, 7, 9, 11, 13 and 15 April. The default command has to come before
    // launch, since it is the launch that reads the alert.
    return "default xAlertArraysKey '[{\"uniqueIDKey\":\"pill\",\"alertBodyKey\":\"Take a pill\","
           "\"startDateKey\":{\"$date\":1522762200},\"contentKey\":{\"dayComponent\":2,\"hourComponent\":9,"
           "\"minuteComponent\":30,\"ampmComponent\":0}}]'";
}

TEST_F(RunnerTest, NotificationsAreListedDeliveredAndOpened) {
    auto r = run(folder.path(), everyOtherDayAlert() +
                                    "; launch; notifications; deliver; background; clock 2018-04-05T10:00; badge;"
                                    "open-notification 2; push '{\"aps\":{\"alert\":\"Hello\"}}'; notifications; quit");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("pending 1: 2018-04-03 09:30 \"Take a pill\" repeat none\n"
                            "pending 2: 2018-04-05 09:30 \"Take a pill\" repeat none\n"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("pending 7: 2018-04-15 09:30"), std::string::npos) << r.output;
    // deliver moved the clock to the first; setting the wall clock delivered the second while
    // the application was in the background, half an hour late, naming its day; the push
    // arrived in front after opening it.
    EXPECT_NE(r.output.find("delivered 1: 2018-04-03 09:30 \"Take a pill\" (in front"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("delivered 2: 2018-04-05 09:30 \"Reminder for Apr 5, 2018: Take a pill\"\n"), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("delivered 3: 2018-04-05 10:00 push {\"aps\":{\"alert\":\"Hello\"}} (in front"), std::string::npos)
        << r.output;
    // Pending numbers are positions in the current list, not lasting names: with the notifications
    // of 3 and 5 April delivered, the one of 7 April, once number 3, is now pending 1.
    EXPECT_NE(r.output.find("pending 1: 2018-04-07 09:30"), std::string::npos) << r.output;
}

TEST_F(RunnerTest, ALaunchWithABackupFileTakesTheRestoreRoad) {
    // A backup is the database file itself, as the e-mail backup attaches it.
    const auto first = folder.path() / "first";
    // The alert is given to the first folder alone. Whatever reminder the second folder shows
    // later can therefore have come just through the backup.
    ASSERT_EQ(run(first, everyOtherDayAlert() + "; launch; quit").status, 0);
    const auto backup = folder.path() / "menolia_04-02-2018.backup";
    std::filesystem::copy_file(first / "documents" / "menolia_0.sqlite", backup);

    const auto second = folder.path() / "second";
    auto r = run(second, "launch url file://" + backup.string() + "; dump; alert \"Restore\"; dump; alert \"OK\"; " +
                                   roadtest::kPastFirstRun + "; dump; notifications");
    ASSERT_EQ(r.status, 0) << r.output;
    const auto stage = r.output.find("MNStartupViewController\n");
    ASSERT_NE(stage, std::string::npos) << r.output;
    // The question is asked over the launch screen, before the home screen exists.
    const auto question = r.output.find("\n  Alert \"Restore From Email\"");
    EXPECT_LT(stage, question) << r.output;
    // find gives npos, the largest value, for a missing text. A missing question would slip
    // through the comparison above but fails here, as npos is less than nothing; a missing home
    // screen would pass here and is caught by the next check. The three belong together.
    EXPECT_LT(question, r.output.find("MainViewController")) << r.output;
    EXPECT_NE(r.output.find("MainViewController"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Alert \"Restore Successful\""), std::string::npos) << r.output;
    // The restored data carries the reminder, which is scheduled again.
    EXPECT_EQ(sql(second / "documents" / "menolia_0.sqlite", "SELECT count(*) FROM notifications"), "1\n");
    EXPECT_NE(r.output.find("pending 1: 2018-04-03 09:30 \"Take a pill\""), std::string::npos) << r.output;
}

TEST_F(RunnerTest, QuitGoesThroughTheTerminationPath) {
    // What the delegate writes on termination reaches the defaults file: the cookie policy it
    // saved on becoming active is put back and its key removed.
    auto r = run(folder.path(), "launch; default Probe 1; quit");
    ASSERT_EQ(r.status, 0) << r.output;
    auto saved = savedDefaults(folder.path());
    EXPECT_EQ(saved.value("Probe", 0), 1);
    EXPECT_FALSE(saved.contains("currentCookieAcceptPolicy")) << saved.dump();
    // The counterpart without quit: the script just ends after launch, and the saved policy is
    // still in the defaults file. This shows that the termination path removes the key in the
    // first run, and that it had been written at all.
    auto kept = run(folder.path() / "kept", "launch; wait 1");
    ASSERT_EQ(kept.status, 0) << kept.output;
    EXPECT_TRUE(savedDefaults(folder.path() / "kept").contains("currentCookieAcceptPolicy"));
}

TEST_F(RunnerTest, APasscodeSetOnTheSecurityScreenLocksAndDeletePasscodeLiftsTheLock) {
    // The code is entered three times: to choose it, to confirm it, and to lift the lock after the
    // return from the background. The first dump comes after that return, so the first passcode
    // screen in the output is the lock and not the screen where the code was set.
    auto r = run(folder.path(),
                 "launch; wait 1; " + roadtest::kPastFirstRun + "; tap \"settings\"; tap \"Security\"; toggle \"Passcode\"; tap \"1\"; tap \"2\"; "
                 "tap \"3\"; tap \"4\"; wait 1; tap \"1\"; tap \"2\"; tap \"3\"; tap \"4\"; wait 1; background; "
                 "foreground; dump; tap \"1\"; tap \"2\"; tap \"3\"; tap \"4\"; wait 1; dump; quit",
                 "--now 2019-03-03T09:00");
    ASSERT_EQ(r.status, 0) << r.output;
    const auto lock = r.output.find("PasscodeViewController");
    ASSERT_NE(lock, std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Label \"Enter your passcode\"", lock), std::string::npos);
    const auto security = r.output.find("SecurityViewController", lock);
    ASSERT_NE(security, std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Cell [0,1] \"Passcode\"\n        Switch on", security), std::string::npos) << r.output;
    // Searches the whole text of the file instead of asking for a key, so the name is also found
    // inside a nested value or as part of a longer key.
    EXPECT_EQ(savedDefaults(folder.path()).dump().find("PasscodeKey"), std::string::npos);

    // A later start locks again, unless the device settings page said to delete the passcode.
    r = run(folder.path(), "launch; wait 1; dump", "--now 2019-03-03T10:00");
    EXPECT_NE(r.output.find("PasscodeViewController"), std::string::npos) << r.output;
    r = run(folder.path(), "launch; wait 1; dump", "--now 2019-03-03T11:00 --delete-passcode");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("PasscodeViewController"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("MainViewController"), std::string::npos);
}

TEST_F(RunnerTest, TheSettingsListLeadsToTheCycleBoundsAndTheUnits) {
    // The script prints two dumps, one per settings screen, and ends without quit. The defaults
    // read below therefore also show that these settings reach the file without the termination
    // path. Celsius is stored as 0.
    auto r = run(folder.path(),
                 "launch; wait 1; " + roadtest::kPastFirstRun + "; tap \"settings\"; tap \"General\"; tap \"Cycle Length\"; "
                 "tap \"Ignore Cycles More Than\"; pick 0 \"None\"; tap \"Done\"; toggle \"Always Use Default Cycle\"; "
                 "alert \"OK\"; dump; back; tap \"Weight/Temperature Units\"; tap \"Celsius\"; dump",
                 "--now 2019-03-03T09:00");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Cell [0,2] \"Ignore Cycles More Than\" detail=\"None\" >"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("\"Always Use Default Cycle\"\n          Switch on"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Cell [1,1] \"Celsius\" checkmark"), std::string::npos) << r.output;
    const auto saved = savedDefaults(folder.path());
    EXPECT_EQ(saved.value("TempUnitKey", -1), 0);
    EXPECT_EQ(saved.value("AlwaysDefaultCycleKey", false), true);
}

TEST_F(RunnerTest, TheContactsSyncMovesALegacyPasswordIntoTheKeychain) {
    // An installation as it looked with the password still in the defaults file. The start has to
    // move it into keychain.json, which the checks below prove from both sides: the key is gone
    // here and the value is found there, while the user name stays.
    writeDefaults(folder.path(), {{"SyncOptionKey", true}, {"usernameKey", "ann"}, {"passwordKey", "s3cret"}});
    // The contacts service the push writes to.
    testsupport::ContactsFeedStandIn contactsFeed;
    // The account must exist and the address must be in services.json before the program starts.
    // contactsFeed lives until the end of the test, so it can answer during the run and be asked
    // afterwards what was written to it.
    contactsFeed.addAccount("ann", "s3cret");
    std::ofstream(folder.path() / "services.json") << nlohmann::json{{"contactsHost", contactsFeed.baseURL()}}.dump();
    auto r = run(folder.path(), "launch; wait 1; " + roadtest::kPastFirstRun + "; tap \"settings\"; tap \"Sync\"; wait 1; dump; quit",
                 "--now 2019-03-03T09:00");
    ASSERT_EQ(r.status, 0) << r.output;
    // The text is matched without its closing quotation mark, because what follows the date is not
    // part of the check.
    EXPECT_NE(r.output.find("Label \"Last Sync: 3/3/19"), std::string::npos) << r.output;
    const auto saved = savedDefaults(folder.path());
    EXPECT_FALSE(saved.contains("passwordKey"));
    EXPECT_EQ(saved.value("usernameKey", ""), "ann");
    std::ifstream keychain(folder.path() / "keychain.json");
    const std::string items((std::istreambuf_iterator<char>(keychain)), std::istreambuf_iterator<char>());
    EXPECT_NE(items.find("s3cret"), std::string::npos);
    // The count is asserted, not just expected, since the next line takes element 0 and must not
    // run on an empty list. Exactly one also rules out a sync that writes the contact twice.
    ASSERT_EQ(contactsFeed.contacts("ann").size(), 1u);
    EXPECT_EQ(contactsFeed.contacts("ann")[0].title, "Menolia Sync");
}

TEST_F(RunnerTest, BootSecondsMustBeANumber) {
    // A bad option value gives 2, like the bad --now, and not the 1 of a failed command.
    auto r = run(folder.path(), "launch", "--boot soon");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.output.find("--boot"), std::string::npos) << r.output;
}

// The checked-in records of the calendar road, applied to a database the program makes.
std::filesystem::path calendarRecords() {
    // The compiler may give this file's path as relative, and the tests can run from another
    // folder, so a relative path is joined to the folder above the build resource directory. Two
    // steps up from tests/app/RunnerTest.cpp lead to tests, and from there to support/fixtures.
    // Moving this file to another depth breaks the path.
    std::filesystem::path source = __FILE__;
    if (source.is_relative()) source = std::filesystem::path(MENOLIA_BUILD_RESOURCE_DIR).parent_path() / source;
    return source.parent_path().parent_path() / "support" / "fixtures" / "calendar_road.sql";
}

TEST_F(RunnerTest, TheCalendarShowsTheMarksOfARestoredDatabaseAndStepsBetweenMonths) {
    const auto fresh = folder.path() / "fresh";
    // The first start makes the tables that the checked-in records are then inserted into, so
    // those records have to fit the schema the program creates now. The empty reply to .read shows
    // that no statement complained, and the count that the rows arrived.
    ASSERT_EQ(run(fresh, "launch; quit").status, 0);
    const auto backup = folder.path() / "calendar.sqlite";
    std::filesystem::copy_file(fresh / "documents" / "menolia_0.sqlite", backup);
    ASSERT_TRUE(std::filesystem::exists(calendarRecords())) << calendarRecords();
    ASSERT_EQ(sql(backup, ".read '" + calendarRecords().string() + "'"), "");
    ASSERT_EQ(sql(backup, "SELECT count(*) FROM periods"), "7\n");

    // When MENOLIA_SNAPSHOT_DIR is set and not empty, the picture goes there, so it is not tied to
    // the test's own folder and can be looked at afterwards. Otherwise it is written beside the
    // test data.
    const char* keep = std::getenv("MENOLIA_SNAPSHOT_DIR");
    const auto png = (keep && *keep ? std::filesystem::path(keep) : folder.path()) / "calendar.png";
    auto r = run(folder.path() / "data",
                 "launch; wait 1; " + roadtest::kPastFirstRun + "; background; foreground; open-url file://" + backup.string() +
                     "; alert \"Restore\"; alert \"OK\"; tap \"calendar\"; wait 1; dump; tap \">\"; wait 1; dump; "
                     "tap \"<\"; wait 1; tap \"Apr 5, 2018\"; snapshot " + png.string(),
                 "--now 2018-04-02T09:00", "LANG=en_US.UTF-8");
    ASSERT_EQ(r.status, 0) << r.output;
    // Cuts the output before the second dump, so the April checks cannot be met by marks shown in
    // May. If May were missing, the whole output would be kept, and the check for its label below
    // would fail instead.
    const auto april = r.output.substr(0, r.output.find("MAY 2018"));
    ASSERT_NE(april.find("Label \"APRIL 2018\""), std::string::npos) << r.output;
    // The restored period runs into April with its note: day 4 of the period, intimacy and the remark.
    EXPECT_NE(april.find("Label \"1\" label=\"Apr 1, 2018\"\n        Label \"4\"\n        View \"period\"\n"
                         "        Image \"heart.png\"\n        View \"note\""),
              std::string::npos)
        << april;
    EXPECT_NE(april.find("label=\"Apr 5, 2018\"\n        View \"note\""), std::string::npos) << april;
    EXPECT_NE(april.find("View \"fertile\""), std::string::npos) << april;
    EXPECT_NE(april.find("Image \"page1_icon.png\""), std::string::npos) << april;
    EXPECT_NE(april.find("View \"projected period\""), std::string::npos) << april;
    // May follows, and the step back ends where the snapshot is taken.
    EXPECT_NE(r.output.find("Label \"MAY 2018\""), std::string::npos) << r.output;
    ASSERT_TRUE(std::filesystem::exists(png));
    EXPECT_GT(std::filesystem::file_size(png), 10000u);
}

} // namespace

TEST_F(RunnerTest, ADayNoteWrittenInTheEditorIsStoredBySaveAndByTheBackground) {
    // The common beginning of both runs: it opens the editor and types a remark, but leaves the
    // editing open. The first run finishes with Done and Save, the second does neither, so what
    // the second stores comes from going to the background.
    const std::string opening =
        "launch; wait 1; " + roadtest::kPastFirstRun + "; tap \"add note\"; wait 1; tap-row 0 0; type \"Cramps since morning\"; ";
    const auto saved = folder.path() / "saved";
    const auto png = folder.path() / "note.png";
    auto r = run(saved,
                 opening + "tap \"Done\"; toggle \"Intimate Today\"; segment \"Protection\" 0; snapshot " + png.string() +
                     "; tap \"Save\"; dump",
                 "--now 2018-04-02T09:00", "LANG=en_US.UTF-8");
    ASSERT_EQ(r.status, 0) << r.output;
    // The reply covers the whole table, so a second stored note would add a line and fail. The
    // remark and the intimate flag of 1 are parted by sqlite3's |.
    EXPECT_EQ(sql(saved / "documents" / "menolia_0.sqlite", "select remark, intimate from ptnotes2"),
              "Cramps since morning|1\n");
    EXPECT_GT(std::filesystem::file_size(png), 10000u);

    // Ended in the background with the editor open: the remark is kept all the same.
    const auto ended = folder.path() / "ended";
    r = run(ended, opening + "background; quit", "--now 2018-04-02T09:00", "LANG=en_US.UTF-8");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(sql(ended / "documents" / "menolia_0.sqlite", "select remark from ptnotes2"), "Cramps since morning\n");
}

TEST_F(RunnerTest, TheReminderRoadsPickATimeAndTapARowsDetailButton) {
    const auto data = folder.path() / "reminders";
    // The first start makes the database, and the periods are inserted while no program has it
    // open. 05:00 UTC is midnight in New York in winter, so the dates fall on the start of the
    // local day and agree with the yyyymmdd column.
    ASSERT_EQ(run(data, "launch; quit", "--now 2019-03-03T09:00").status, 0);
    ASSERT_EQ(sql(data / "documents" / "menolia_0.sqlite",
                  "INSERT INTO periods (type, date, yyyymmdd) VALUES (0, strftime('%s', '2019-02-01 05:00:00'), 20190201), "
                  "(0, strftime('%s', '2019-03-01 05:00:00'), 20190301)"),
              "");
    // The two starts, 1 February and 1 March, lie 28 days apart. Another 28 days lead to 29 March,
    // and two days before that is 27 March, the day expected below together with the time of 08:30
    // picked on the row's detail panel.
    auto r = run(data,
                 "launch; tap \"settings\"; tap \"Notifications\"; tap \"Period Alert\"; tap \"2 days before\"; "
                 "tap-accessory 0 2; pick-date 08:30; tap \"Done\"; dump; notifications; back; "
                 "tap \"Add Custom Alert\"; type \"Take vitamins\"; tap \"Every x Days\"; pick 0 \"Every 3 Days\"; "
                 "tap \"Done\"; wait 0.5; tap \"Save\"; dump",
                 "--now 2019-03-03T09:00");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Cell [0,2] \"2 days before\" detail=\"8:30 AM\" (i)>"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("2019-03-27 08:30 \"2 days left"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Cell [1,1] \"Take vitamins\" >"), std::string::npos) << r.output;

    // A time on a time panel only; a row without a detail button says so.
    struct Case {
        const char* script;
        const char* error;
    };
    // pick-date takes a day, a time, or a day with a time, and the panel decides which one fits.
    // The time panel behind row [0,2] refuses the other two forms, and 25:00 has the right form
    // but is no time of day. Row [0,0] fails earlier, as it has no panel to open.
    const Case cases[] = {
        {"tap-accessory 0 0", "has no detail button"},
        {"tap-accessory 0 2; pick-date 2019-03-20", "shows no date"},
        {"tap-accessory 0 2; pick-date 2019-03-20T08:30", "shows no day and time"},
        {"tap-accessory 0 2; pick-date 25:00", "there is no time"},
    };
    // These starts reuse the folder of the run above. A script stops at its failing command, so
    // none of them gets to confirm a new time.
    for (const auto& c : cases) {
        auto e = run(data, std::string("launch; tap \"settings\"; tap \"Notifications\"; tap \"Period Alert\"; ") + c.script,
                     "--now 2019-03-03T09:00");
        EXPECT_EQ(e.status, 1) << c.script;
        EXPECT_NE(e.output.find(c.error), std::string::npos) << c.script << "\n" << e.output;
    }
}

TEST_F(RunnerTest, TheCalendarSelectsOpensListsMailsAndMovesANote) {
    const auto fresh = folder.path() / "fresh";
    ASSERT_EQ(run(fresh, "launch; quit").status, 0);
    const auto backup = folder.path() / "calendar.sqlite";
    std::filesystem::copy_file(fresh / "documents" / "menolia_0.sqlite", backup);
    ASSERT_EQ(sql(backup, ".read '" + calendarRecords().string() + "'"), "");
    // Today's note first in the list: cramps and a remark that is markup in a mail.
    ASSERT_EQ(sql(backup, "DELETE FROM ptnotes2 WHERE yyyymmdd=20180401; INSERT INTO ptnotes2 (yyyymmdd, intimate, "
                          "remark, symptoms, moods, pills, other_data) VALUES (20180402, 0, 'After lunch <b>&', "
                          "'2:0', '', '', '')"),
              "");

    const char* keep = std::getenv("MENOLIA_SNAPSHOT_DIR");
    const auto png = (keep && *keep ? std::filesystem::path(keep) : folder.path()) / "calendar-road.png";
    const auto data = folder.path() / "data";
    // Newlines part the commands here instead of semicolons, so an error names the line of the
    // step that failed in this long script. The first tap on a day selects it and shows its note
    // below the month; the second opens the editor, which Cancel leaves. The note is mailed before
    // its date is changed.
    auto r = run(data,
                 "launch\nwait 1\n" + roadtest::kPastFirstRun + "\nbackground\nforeground\nopen-url file://" + backup.string() +
                     "\nalert \"Restore\"\nalert \"OK\"\ntap \"calendar\"\nwait 1\ntap \"Apr 5, 2018\"\ndump\n"
                     "tap \"Apr 5, 2018\"\nwait 1\ntap \"Cancel\"\ntap \"Legend\"\nback\ntap \"Notes\"\ntap-row 0 0\n"
                     "tap \"Email Note\"\ntap \"Send\"\nalert \"OK\"\ntap-row 0 0\ntap \"Change Note's Date\"\n"
                     "pick-date 2018-04-20\ntap \"Save\"\ndump\ntap \"Calendar\"\nsnapshot " + png.string(),
                 "--now 2018-04-02T09:00", "LANG=en_US.UTF-8");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Long walk"), std::string::npos) << r.output;
    // The note is looked up by its remark, since the day is what changed. One row with 20180420
    // shows that it was moved and that no copy stayed behind on 2 April.
    EXPECT_EQ(sql(data / "documents" / "menolia_0.sqlite", "SELECT yyyymmdd FROM ptnotes2 WHERE remark LIKE 'After%'"),
              "20180420\n");
    std::vector<std::filesystem::path> mails;
    // A folder that does not exist makes the iterator throw, so a mail that was not written fails
    // the test here. Exactly one file is expected for the one tap on Send.
    for (const auto& entry : std::filesystem::directory_iterator(data / "outbox")) mails.push_back(entry.path());
    ASSERT_EQ(mails.size(), 1u);
    std::ifstream in(mails[0]);
    const std::string eml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(eml.find("Subject: Menolia Notes"), std::string::npos) << eml;
    // The remark's < > and & must arrive as entities, while the <br/> tags the program adds stay
    // markup. The stored symptom 2:0 reads as "Cramps (mild)", and the date is still 2 April
    // because the mail went out before the move.
    EXPECT_NE(eml.find("Monday, April 2, 2018<br/><br/>After lunch &lt;b&gt;&amp;<br/>Symptoms:  Cramps (mild)"),
              std::string::npos)
        << eml;
    EXPECT_TRUE(std::filesystem::exists(png));
}

// A quick action while the calendar and the day-note editor over it are up: both go, the note is
// saved, and the home screen is back in the window to take the action and present again.
TEST_F(RunnerTest, AQuickActionOverTheCalendarAndTheNoteEditorBringsTheHomeScreenBack) {
    const char* keep = std::getenv("MENOLIA_SNAPSHOT_DIR");
    const auto png = (keep && *keep ? std::filesystem::path(keep) : folder.path()) / "quick-action-home.png";
    const auto data = folder.path() / "data";
    // The first tap on 5 April selects the day and the second opens the editor, so two screens lie
    // over home when the shortcut arrives. Cancel then closes the date panel the action opened.
    // Tapping calendar once more checks that home can present a screen again and is not still held
    // by the ones that were dismissed.
    auto r = run(data,
                 "launch; wait 1; " + roadtest::kPastFirstRun +
                     "; tap \"calendar\"; wait 1; tap \"Apr 5, 2018\"; tap \"Apr 5, 2018\"; wait 1; tap-row 0 0; "
                     "type \"Headache\"; tap \"Done\"; shortcut com.menolia.app.addperiodstart; dump; snapshot " +
                     png.string() + "; tap \"Cancel\"; tap \"calendar\"; dump",
                 "--now 2018-04-02T09:00", "LANG=en_US.UTF-8");
    ASSERT_EQ(r.status, 0) << r.output;
    // The first dump comes after the shortcut, so the first home screen in the output is the one
    // brought back by it. The searches below start from there.
    const auto home = r.output.find("MainViewController");
    ASSERT_NE(home, std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Label \"choose your period start date\"", home), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("CalendarViewController", home), std::string::npos) << "the home screen presents again\n"
                                                                                 << r.output;
    // Save was not tapped, so the remark can be in the table just because the quick action stored
    // the note when it closed the editor.
    EXPECT_EQ(sql(data / "documents" / "menolia_0.sqlite", "SELECT remark FROM ptnotes2 WHERE yyyymmdd=20180405"),
              "Headache\n");
    EXPECT_GT(std::filesystem::file_size(png), 10000u);
}
