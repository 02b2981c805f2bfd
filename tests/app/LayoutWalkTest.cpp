// Walks the screens the runner roads reach, in English and in German on the 375-point screen, and
// runs the layout check on each: no text may be cut, covered, under a bar or out of reach, but
// for the few cuts the screens are meant to make (the allow-list below, each with its reason).

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/DBInfo.h"
#include "model/MNDataStore.h"
#include "model/MNNote2.h"
#include "model/Mood.h"
#include "model/Period.h"
#include "model/SettingKeys.h"
#include "model/DateFunctions.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/web/WebKitWebView.h"
#include "tests/app/PregnancyArticles.h"
#include "tests/app/RoadRun.h"
#include "tests/charts/ChartsRoadData.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/MakerApiStandIn.h"
#include "tests/support/PeriodEvents.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TtcDataFixture.h"

namespace {

// A flaw line the screens are meant to show: the screen, a part of the line, and why.
struct Allowed {
    const char* screen;
    const char* part;
    const char* reason;
};
const Allowed kAllowed[] = {
    // (none yet: every flaw the walk meets is mended at its cause)
    {"", "", ""},
};

bool allowed(const std::string& line) {
    for (const auto& a : kAllowed) {
        if (!*a.part) continue;
        if (line.find(std::string(a.screen) + ":") != std::string::npos && line.find(a.part) != std::string::npos)
            return true;
    }
    return false;
}

// The data a road starts from (written by the test, copied for each road).
enum class Data {
    None,
    Periods,   // two recorded periods (1-5 and 29 January - 2 February 2024), "Happy" every day of 1-8 February
    Ttc,       // the TTC roads' two cycles of January 2024, TTC mode on
    Charts,    // the charts roads' three period starts and forty days of notes (to April 2015)
    Pregnancy, // a pregnancy due 16 October 2024, pregnancy mode on
    AfterPregnancy, // the same pregnancy, its mode off and no period since
    Previous,  // what the road before left
};

// Steps that begin with "en: " are taken in English only (the rows, tabs and modes of English
// locales), those that begin with "de: " in German only.
struct Road {
    const char* name;
    const char* now;
    Data data;
    std::vector<std::string> steps;
    bool display = false;       // screens drawn by the page engine
    const char* standIn = "";   // the service stand-ins' arguments; "" for none
    const char* prelude = "";   // commands before the launch
    bool demo = false;          // the demonstration screens
};

const std::string kStartedTap = "tap \"Let's Get Started!\"";
const std::string kTtcTip = "tap \"You are on Cycle Day 9. In 1 day, take your BBT or OPK.\"";

std::vector<Road> roads() {
    std::vector<std::string> passcode = {"tap \"settings\"", "tap \"Security\"", "toggle \"Passcode\""};
    for (int twice = 0; twice < 2; ++twice) {
        for (const char* digit : {"1", "2", "3", "4"}) passcode.push_back("tap \"" + std::string(digit) + "\"");
        passcode.push_back("wait 1");
    }
    return {
        {"first run and the settings", "2024-02-06T09:00", Data::None,
         {kStartedTap, "tap \"Skip this step >\"", "tap \"settings\"", "tap \"General\"", "back", "tap \"Appearance\"",
          "back", "tap \"Notifications\"", "back", "tap \"Reports\"", "back", "en: tap \"Data Share with Partner\"", "en: back",
          "tap \"Security\"", "back", "tap \"Support\"", "tap \"About\"", "back", "back", "en: tap \"Trying to Conceive\"",
          "en: tap \"TTC Method\"", "en: back", "en: tap \"About TTC Mode\"", "en: alert \"OK\"", "en: back",
          "en: tap \"Intimate Days Alert\"", "en: back", "en: back",
          "scroll 400", "tap \"Pregnancy\"", "back"}},
        {"the day-note editor", "2024-02-06T09:00", Data::None,
         {kStartedTap, "tap \"Skip this step >\"", "tap \"add note\"", "tap \"Lifestyle\"", "tap \"Sleep\"", "tap \"Input Sleep\"",
          "tap-row 0 0", "tap \"Cancel\"", "back", "tap \"Lifestyle\"", "tap \"Fertility\"", "back",
          "tap \"Symptoms\"", "tap \"add symptom\"", "tap \"Add New Symptom\"", "tap \"Enter Symptom Name\"",
          "type \"Itching\"", "back", "back", "tap \"Moods\"", "tap \"add mood\"", "tap \"Add New Mood\"",
          "tap \"Enter Mood Name\"", "type \"Dreamy\"", "back", "back", "tap \"Notes\"", "tap \"Notes\"",
          "type \"A long walk\""}},
        // A week before the fertile days: the flower shows beside the countdown.
        {"the home screen and its tabs", "2024-02-08T09:00", Data::Periods,
         {"tap \"calendar\"", "tap \"Home\"", "tap \"period just started!\"", "tap \"Cancel\"", "tap \"settings\"",
          "tap \"Home\"", "tap \"add note\"", "tap \"Moods\"", "tap \"Chart\""}},
        {"the charts summary", "2015-04-10T09:00", Data::Charts,
         {"en: tap \"log/charts\"", "de: tap \"charts\"", "drag \"Weight\" 0 -300", "tap \"Moods\"", "back",
          "tap \"Menstrual Cycle\"", "back", "tap \"View Full Period Log\""}},
        // January's dates begin with a letter whose ink reaches left of where its text starts.
        {"the charts summary in January", "2024-02-06T09:00", Data::Ttc, {"en: tap \"log/charts\"", "de: tap \"charts\""}},
        {"the charts drawn by the page engine", "2015-04-10T09:00", Data::Charts,
         {"en: tap \"log/charts\"", "de: tap \"charts\"", "tap \"Weight\"", "wait 1", "back", "tap \"Temperature\"", "wait 1",
          "back", "tap \"Symptoms\"", "wait 1", "back", "tap \"Steps\"", "wait 1"},
         true},
        // Trying to conceive is offered in English only.
        {"the TTC notes and the cervix panel", "2024-02-06T09:00", Data::Ttc,
         {"en: tap \"settings\"", "en: tap \"Trying to Conceive\"", "en: tap \"TTC Method\"",
          "en: tap \"Cervical Observations\"", "en: toggle \"Cervical Observations\"", "en: back", "en: back", "en: back",
          "en: tap \"Home\"", "en: tap \"add note\"", "en: tap \"TTC\"", "en: tap \"Cervical Observations\"",
          "en: tap \"Done\""}},
        {"the TTC chart", "2024-02-06T09:00", Data::Ttc,
         {"en: " + kTtcTip, "en: wait 1", "en: tap \"<\"", "en: wait 1", "en: tap \"Chart Key\"", "en: back",
          "en: tap \"Add/Move Crosshairs\"", "en: tap-row 0 0"},
         true},
        {"the TTC cycle chooser", "2024-02-06T09:00", Data::Ttc,
         {"en: " + kTtcTip, "en: wait 1", "en: tap \"JANUARY 29, 2024\"", "en: pick 0 \"Jan 1, 2024\""}, true},
        {"the questions", "2019-03-03T09:00", Data::None,
         {kStartedTap, "tap \"Skip this step >\"", "tap \"settings\"", "tap \"FAQ\"", "wait 2", "tap-row 0 0", "wait 1"}},
        {"the pregnancy home screen and its articles", "2024-03-01T09:00", Data::Pregnancy,
         {"wait 2", "en: scroll 700", "en: scroll -700", "en: tap \"229 Days to Baby (EDD Oct 16)\"", "en: wait 1", "en: tap \"Home\"",
          "en: tap \"Q&A, Ebooks, & Pregnancy Resources\"", "en: wait 1", "en: tap-row 0 0", "en: wait 1", "en: back",
          "en: tap \"Home\"", "tap \"calendar\""},
         true},
        {"the pregnancy mode switch", "2024-03-01T09:00", Data::Periods,
         {"tap \"settings\"", "scroll 400", "tap \"Pregnancy\"", "toggle \"Pregnancy Mode\""}},
        {"the support menu", "2019-03-03T09:00", Data::None,
         {kStartedTap, "tap \"Skip this step >\"", "tap \"settings\"", "tap \"Support\"", "tap-row 0 0", "wait 1"}, true},
        {"the demonstration screens and the Other tab", "2019-03-03T09:00", Data::None,
         {"tap \"Reminders\"", "tap \"Show Alert\"", "alert \"OK\"", "tap \"Details\"", "back", "tap \"Other tab\"",
          "tap-row 0 0", "tap \"7\"", "tap \"0\"", "tap \"Done\""},
         false, "", "", true},
        {"the log-in offer", "2019-03-03T09:00", Data::None, {kStartedTap, "tap \"Log In\"", "wait 1"}},
        {"the companion sync", "2018-04-02T09:00", Data::None,
         {kStartedTap, "tap \"Skip this step >\"", "tap \"settings\"", "tap \"General\"", "tap \"Companion\"",
          "tap \"What do I do with my old companion app?\"", "tap \"Companion sync\"", "tap \"Proceed to Login page >\""}},
        {"the TTC mode switch", "2024-02-06T09:00", Data::None,
         {kStartedTap, "tap \"Skip this step >\"", "en: tap \"settings\"", "en: tap \"Trying to Conceive\"", "en: toggle \"Trying to Conceive Mode\"",
          "en: alert \"Cancel\""}},
        {"sharing the TTC chart", "2024-02-06T09:00", Data::Ttc,
         {"en: wait 1", "en: " + kTtcTip, "en: wait 1", "en: tap \"Share Chart\"", "en: alert \"Share Chart on Menolia\"",
          "en: wait 1", "en: tap \"TTC over 35\"", "en: tap \"Trying to conceive\"", "en: tap \"Next\"", "en: wait 1",
          "en: tap \"Next\"", "en: wait 1"},
         true, "--now 1707228000 --account ann@example.com"},
        {"the account", "2024-02-06T09:00", Data::Ttc,
         {"wait 1", "tap \"settings\"", "tap \"Account\"", "wait 1", "tap \"Backup Now\"", "wait 1", "alert \"OK\"",
          "tap \"Restore From a Backup\"", "wait 1", "back", "en: tap \"Email Preferences\"", "en: wait 1"},
         false, "--now 1707228000 --account ann@example.com"},
        {"the partner's messages", "2018-04-02T09:00", Data::None,
         {"wait 1", "de: alert \"OK\"", "en: tap \"messages\"", "en: tap \"Write a message\"", "en: type \"Hello\\n\"", "en: wait 1"}, false,
         "--now 1522674000 --account viewer@example.com"},
        {"the partner's calendar", "2018-03-26T09:00", Data::None, {"wait 1"}, false, "--now 1522069200 --sync-contact",
         "default SyncOptionKey true; default CompanionPushPullKey 1; default usernameKey '\"sync@example.com\"'; "
         "default passwordKey '\"gpass\"'; "},
        {"the home screen after a pregnancy", "2024-11-20T09:00", Data::AfterPregnancy, {"wait 1"}},
        {"the e-mail backup", "2024-02-06T09:00", Data::Periods,
         {"tap \"settings\"", "tap \"General\"", "tap \"Backup/Restore Via Email\"", "tap \"Backup Now\"",
          "type \"me@example.com\"", "alert \"Cancel\"", "tap \"Restore From a Backup\"", "swipe left", "swipe left",
          "swipe left", "swipe left"}},
        // The composer with the backup attached, its file name whole.
        {"the e-mail backup's composer", "2024-03-10T09:00", Data::Periods,
         {"tap \"settings\"", "tap \"General\"", "tap \"Backup/Restore Via Email\"", "tap \"Backup Now\"",
          "type \"me@example.com\"", "alert \"Backup Now\"", "wait 1", "tap \"Cancel\"", "alert \"Delete Draft\""}},
        {"the settings' inner screens", "2024-02-06T09:00", Data::None,
         {kStartedTap, "tap \"Skip this step >\"", "tap \"settings\"", "tap \"General\"", "tap \"Period Length\"", "back",
          "tap \"Cycle Length\"", "back", "tap \"Ovulation\"", "back", "tap \"Symptoms\"", "back", "tap \"Moods\"", "back",
          "tap \"Weight/Temperature Units\"", "back", "tap \"Steps Goal\"", "back", "tap \"Goal Weight\"", "back",
          "tap \"Height\"", "back", "tap \"Sleep Goal\"", "back", "back", "tap \"Appearance\"", "tap \"Lavender Bloom\"",
          "wait 1", "tap \"Close Preview\"", "wait 1", "back", "tap \"Notifications\"", "tap \"Period Alert\"", "back", "tap \"Fertility Alert\"", "back",
          "tap \"Ovulation Alert\"", "back", "tap \"Add Custom Alert\"", "back", "back", "tap \"Reports\"", "back",
          "tap \"Security\"", "tap \"Passcode Help\"", "back", "back", "tap \"Apple Health\"", "back"}},
        {"the account forms", "2024-02-06T09:00", Data::None,
         {kStartedTap, "tap \"Skip this step >\"", "tap \"settings\"", "tap \"Account\"",
          "tap \"Sign Up For a Free Account\"", "tap \"name@example.com\"", "type \"ann@example.com\"", "tap \"Cancel\"",
          "tap \"Login\""}},
        {"the calendar's legend and about", "2024-02-08T09:00", Data::Periods,
         {"tap \"calendar\"", "en: tap \"FEBRUARY 2024\"", "en: tap \"Cancel\"", "tap \"Notes\"", "tap \"Calendar\"",
          "tap \"+\"", "wait 1", "tap \"Cancel\"", "tap \"Legend\"", "back", "tap \"About\""}},
        {"the Lifestyle tab and its keypad", "2024-02-08T09:00", Data::Periods,
         // A new folder's units are its language's: pounds and Fahrenheit in English only.
         {"tap \"add note\"", "wait 1", "tap \"Lifestyle\"", "en: tap \"Weight (lbs)\"", "de: tap \"Weight (kg)\"",
          "tap \"1\"", "tap \"4\"", "tap \"0\"",
          "tap \"Done\"", "tap \"Steps\"", "tap \"Other Sources:\"", "back", "back", "tap \"Exercise\"",
          "tap \"Input Exercise\"", "back", "back", "tap \"Nutrition\"",
          "tap \"Input Calories\"", "type \"450\"", "wait 1", "tap \"Done\"", "back",
          "en: tap \"Water\"", "en: back", "tap \"Sleep\"", "back", "en: tap \"Temperature (°F)\"", "en: tap \"9\"",
          "en: tap \"8\"", "de: tap \"Temperature (°C)\"", "de: tap \"3\"", "de: tap \"7\"", "tap \"Done\"",
          "tap \"Add/Edit Pills\"", "tap \"Add New Pill\"", "back", "back"}},
        {"the TTC tab's keypad and reminders", "2024-02-06T09:00", Data::Ttc,
         {"en: tap \"add note\"", "en: wait 1", "en: tap \"Basal Body Temperature (°F)\"", "en: tap \"9\"", "en: tap \"7\"",
          "en: tap \"Done\"", "en: tap \"Cancel\"", "en: tap \"settings\"", "en: tap \"Trying to Conceive\"",
          "en: tap \"TTC Notifications\"", "en: tap-row 1 0", "en: back", "en: tap-row 0 0",
          "en: toggle \"Basal Body Temperature Alert\""}},
        {"the partner invitation and the luteal prediction", "2024-02-06T09:00", Data::None,
         {kStartedTap, "tap \"Skip this step >\"", "en: tap \"settings\"", "en: tap \"Data Share with Partner\"",
          "en: tap \"Invite Your Partner\"", "en: alert \"Cancel\"", "en: back", "en: tap \"Trying to Conceive\"",
          "en: tap \"Predict Periods Using Luteal Length\"", "en: back"}},
        {"turning pregnancy mode off", "2024-03-01T09:00", Data::Pregnancy,
         {"wait 1", "tap \"settings\"", "scroll 400", "tap \"Pregnancy\"", "toggle \"Pregnancy Mode\"", "wait 1"},
         true},
        {"ending a period from the quick action", "2024-02-08T09:00", Data::Periods,
         {"shortcut com.menolia.app.addperiodend", "wait 1"}},
        {"setting a passcode", "2024-02-06T09:00", Data::Periods, passcode},
        // The passcode just set locks the next start.
        {"the lock screen", "2024-02-20T09:00", Data::Previous,
         {"wait 1", "tap \"1\"", "tap \"2\"", "tap \"3\"", "tap \"4\"", "wait 2"}},
    };
}

// One test for each road that starts from data of its own, with the roads after it that go on
// from what it left, in each language: the walk's parts run side by side, each well within a
// test's time on a busy machine.
struct Chain {
    std::string language;
    std::size_t first = 0;
    std::size_t count = 0;
};

std::vector<Chain> chains() {
    const auto all = roads();
    std::vector<Chain> out;
    for (const char* language : {"en_US.UTF-8", "de_DE.UTF-8"}) {
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (all[i].data == Data::Previous && !out.empty()) ++out.back().count;
            else out.push_back({language, i, 1});
        }
    }
    return out;
}

void PrintTo(const Chain& chain, std::ostream* out) { *out << chain.language << ", " << roads()[chain.first].name; }

std::string chainName(const ::testing::TestParamInfo<Chain>& info) {
    std::string name = info.param.language.substr(0, 2) + "_";
    bool upper = true;
    for (char c : std::string(roads()[info.param.first].name)) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            upper = true;
            continue;
        }
        name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        upper = false;
    }
    return name;
}

class LayoutWalkTest : public testsupport::AppTest, public ::testing::WithParamInterface<Chain> {
protected:
    LayoutWalkTest() { MNDataStore::resetForTesting(); }
    ~LayoutWalkTest() override { MNDataStore::resetForTesting(); }

    // Each writes into the test's data folder; the roads start from copies of what it wrote.
    static bool openStore() {
        auto& store = MNDataStore::defaultStore();
        if (!store.useAccount(0, false) || !store.migrateDB()) return false;
        store.updateData(); // the catalogues the notes name
        return true;
    }
    static bool writePeriods() {
        if (!openStore()) return false;
        for (auto [type, key] : {std::pair{0, 20240101}, {1, 20240105}, {0, 20240129}, {1, 20240202}})
            if (!testsupport::savePeriodEvent(type, key)) return false;
        // Eight days of the past week's chart: a share above 100 per cent.
        for (int day = 0; day < 8; ++day) {
            MNNote2 note = MNNote2::createNoteOrUseExistingOnDate(DateByAddingDaysKeepingLocalTime(*DateFromDayKey(20240201), day));
            note.addMood(Mood::moodWithName("Happy"));
            if (!note.save()) return false;
        }
        return true;
    }
    static bool writeTtc() {
        if (!openStore()) return false;
        testsupport::WriteTtcFixtureRecords();
        return !HasFailure();
    }
    static bool writeCharts() { return openStore() && chartsroad::recordFortyDays(); }
    static bool writePregnancy() {
        if (!writeAfterPregnancy()) return false;
        EXPECT_TRUE(DBInfo::setBool(1, PregnancyModeEnabledKey));
        return true;
    }
    static bool writeAfterPregnancy() {
        if (!openStore()) return false;
        for (auto [type, key] : {std::pair{0, 20240110}, {1, 20240114}, {3, 20241016}})
            if (!testsupport::savePeriodEvent(type, key)) return false;
        return true;
    }

    // Writes one kind of data and moves all the data folder then holds to its own folder.
    bool keepData(Data kind, const std::function<bool()>& write) {
        auto& defaults = foundation::UserDefaults::standard();
        const bool written = write();
        defaults.synchronize();
        MNDataStore::resetForTesting();
        const auto to = folder_.path() / "data" / std::to_string(static_cast<int>(kind));
        std::filesystem::create_directories(to);
        for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
            const auto name = entry.path().filename();
            if (name != "data" && name != "roads") std::filesystem::rename(entry.path(), to / name);
        }
        foundation::Folders::setDataFolder(folder_.path());
        defaults.reset();
        defaults.setFile(folder_.path() / "defaults.json");
        return written;
    }
    std::filesystem::path dataOf(Data kind) const { return folder_.path() / "data" / std::to_string(static_cast<int>(kind)); }

    static void pointAt(const std::filesystem::path& data, const std::string& host) {
        std::ofstream services(data / "services.json");
        services << nlohmann::json{{"host", host}, {"webHost", host}}.dump();
    }

    // The flaws the road meets (the step after which each showed), and the run's failure if any.
    std::string walk(const Road& road, const std::string& language, const std::filesystem::path& data) {
        std::vector<std::string> steps;
        for (const auto& step : road.steps) {
            const std::string only = step.substr(0, 4);
            if (only != "en: " && only != "de: ") steps.push_back(step);
            else if (language.rfind(step.substr(0, 2), 0) == 0) steps.push_back(step.substr(4));
        }
        std::string script = std::string(road.prelude) + "launch; wait 1; layout-check";
        for (auto& step : steps) script += "; " + step + "; layout-check";
        auto run = roadtest::runCommand(std::string(road.demo ? "MENOLIA_DEMO=1 " : "") + "TZ=America/New_York LANG=" +
                                        language + " " + roadtest::runnerProgram().string() +
                                        " --headless --data " + roadtest::quoted(data.string()) + " --now " + road.now +
                                        " -e " + roadtest::quoted(script));
        std::string found;
        if (run.status != 0) found += "  the road stopped: " + run.output + "\n";
        std::istringstream lines(run.output);
        std::string line;
        size_t check = 0;
        while (std::getline(lines, line)) {
            // Each check ends with its count of flaws.
            if (line.rfind("layout: ", 0) == 0) ++check;
            if (line.rfind("layout flaw: ", 0) != 0) continue;
            const std::string after = check == 0 ? "launch" : steps[std::min(check, steps.size()) - 1];
            if (!allowed(line)) found += "  after " + after + ": " + line.substr(13) + "\n";
        }
        return found;
    }
};

TEST_P(LayoutWalkTest, EveryScreenOfTheRoadsShowsItsTextsWhole) {
    const Chain& chain = GetParam();
    const auto all = roads();
    const Road& first = all[chain.first];
    if (first.display && !web::WebKitWebView::displayAvailable()) GTEST_SKIP() << "the page engine needs a display";
    // In the order of the kinds of data; none for a road that starts from nothing.
    const std::function<bool()> writers[] = {
        nullptr, writePeriods, writeTtc, writeCharts, writePregnancy, writeAfterPregnancy,
    };
    if (first.data != Data::None) {
        ASSERT_TRUE(keepData(first.data, writers[static_cast<int>(first.data)]));
    }
    testsupport::MakerApiStandIn api;
    testsupport::LocalHttpServer articles;
    roadtest::servePregnancyArticles(articles);
    const auto data = folder_.path() / "roads" / "0";
    std::filesystem::create_directories(data);
    if (first.data != Data::None)
        std::filesystem::copy(dataOf(first.data), data, std::filesystem::copy_options::recursive);
    pointAt(data, first.data == Data::Pregnancy ? articles.baseURL() : api.baseURL());
    std::string flaws;
    for (std::size_t i = chain.first; i < chain.first + chain.count; ++i) {
        const Road& road = all[i];
        roadtest::StandIn standIn;
        if (*road.standIn) {
            std::filesystem::remove(data / "services.json");
            ASSERT_TRUE(standIn.start(data, road.standIn)) << road.name;
        }
        std::string found = walk(road, chain.language, data);
        if (!found.empty()) flaws += std::string(road.name) + " (" + chain.language + "):\n" + found;
    }
    EXPECT_EQ(flaws, "");
}

INSTANTIATE_TEST_SUITE_P(Roads, LayoutWalkTest, ::testing::ValuesIn(chains()), chainName);

} // namespace
