// Walks the screens the runner roads reach, in English and in German on the 375-point screen, and
// runs the layout check on each: no text may be cut, covered, under a bar or out of reach, but
// for the few cuts the screens are meant to make (the allow-list below, each with its reason).

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "model/MNDataStore.h"
#include "model/MNNote2.h"
#include "model/Mood.h"
#include "model/Period.h"
#include "model/DateFunctions.h"
#include "tests/app/RoadRun.h"
#include "tests/support/TestEnvironment.h"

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

// Steps that begin with "en: " are taken in English only (the rows of English locales).
struct Road {
    const char* name;
    const char* now;
    bool periods; // two recorded periods (1-5 and 29 January - 2 February 2024), "Happy" every day of 1-8 February
    std::vector<std::string> steps;
};

const std::string kStartedTap = "tap \"Let's Get Started!\"";

std::vector<Road> roads() {
    return {
        {"first run and the settings", "2024-02-06T09:00", false,
         {kStartedTap, "tap \"Skip this step >\"", "tap \"settings\"", "tap \"General\"", "back", "tap \"Appearance\"",
          "back", "tap \"Notifications\"", "back", "tap \"Reports\"", "back", "en: tap \"Data Share with Partner\"", "en: back",
          "tap \"Security\"", "back", "tap \"Support\"", "tap \"About\"", "back", "back", "en: tap \"Trying to Conceive\"",
          "en: tap \"TTC Method\"", "en: back", "en: tap \"About TTC Mode\"", "en: alert \"OK\"", "en: back",
          "en: tap \"Intimate Days Alert\"", "en: back", "en: back",
          "scroll 400", "tap \"Pregnancy\"", "back"}},
        {"the day-note editor", "2024-02-06T09:00", false,
         {kStartedTap, "tap \"Skip this step >\"", "tap \"add note\"", "tap \"Lifestyle\"", "tap \"Sleep\"", "tap \"Input Sleep\"",
          "tap-row 0 0", "tap \"Cancel\"", "back", "tap \"Lifestyle\"", "tap \"Fertility\"", "back",
          "tap \"Symptoms\"", "tap \"add symptom\"", "tap \"Add New Symptom\"", "tap \"Enter Symptom Name\"",
          "type \"Itching\"", "back", "back", "tap \"Moods\"", "tap \"add mood\"", "tap \"Add New Mood\"",
          "tap \"Enter Mood Name\"", "type \"Dreamy\"", "back", "back", "tap \"Notes\"", "tap \"Notes\"",
          "type \"A long walk\""}},
        // A week before the fertile days: the flower shows beside the countdown.
        {"the home screen and its tabs", "2024-02-08T09:00", true,
         {"tap \"calendar\"", "tap \"Home\"", "tap \"period just started!\"", "tap \"Cancel\"", "tap \"settings\"",
          "tap \"Home\"", "tap \"add note\"", "tap \"Moods\"", "tap \"Chart\""}},
    };
}

class LayoutWalkTest : public testsupport::AppTest {
protected:
    LayoutWalkTest() { MNDataStore::resetForTesting(); }
    ~LayoutWalkTest() override { MNDataStore::resetForTesting(); }

    // Into the test's data folder; the roads start from copies of it.
    static bool writePeriods() {
        auto& store = MNDataStore::defaultStore();
        if (!store.useAccount(0, false) || !store.migrateDB()) return false;
        for (auto [type, key] : {std::pair{0, 20240101}, {1, 20240105}, {0, 20240129}, {1, 20240202}}) {
            Period p;
            p.setType(type);
            p.setYyyymmdd(key);
            if (!p.save()) return false;
        }
        store.updateData(); // the mood catalogue
        // Eight days of the past week's chart: a share above 100 per cent.
        for (int day = 0; day < 8; ++day) {
            MNNote2 note = MNNote2::createNoteOrUseExistingOnDate(DateByAddingDaysKeepingLocalTime(*DateFromDayKey(20240201), day));
            note.addMood(Mood::moodWithName("Happy"));
            if (!note.save()) return false;
        }
        MNDataStore::resetForTesting();
        return true;
    }

    // The flaws the road meets (the step after which each showed), and the run's failure if any.
    std::string walk(const Road& road, const std::string& language, const std::filesystem::path& data) {
        std::vector<std::string> steps;
        for (const auto& step : road.steps) {
            if (step.rfind("en: ", 0) != 0) steps.push_back(step);
            else if (language.rfind("en", 0) == 0) steps.push_back(step.substr(4));
        }
        std::string script = "launch; wait 1; layout-check";
        for (auto& step : steps) script += "; " + step + "; layout-check";
        auto run = roadtest::runCommand("TZ=America/New_York LANG=" + language + " " + roadtest::runnerProgram().string() +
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

TEST_F(LayoutWalkTest, EveryScreenOfTheRoadsShowsItsTextsWhole) {
    ASSERT_TRUE(writePeriods());
    const auto withPeriods = folder_.path() / "documents";
    std::string flaws;
    int n = 0;
    for (const char* language : {"en_US.UTF-8", "de_DE.UTF-8"}) {
        for (const auto& road : roads()) {
            const auto data = folder_.path() / "roads" / std::to_string(n++);
            std::filesystem::create_directories(data);
            if (road.periods)
                std::filesystem::copy(withPeriods, data / "documents", std::filesystem::copy_options::recursive);
            std::string found = walk(road, language, data);
            if (!found.empty()) flaws += std::string(road.name) + " (" + language + "):\n" + found;
        }
    }
    EXPECT_EQ(flaws, "");
}

} // namespace
