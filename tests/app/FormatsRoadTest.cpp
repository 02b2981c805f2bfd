#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "platform/graphics/Image.h"
#include "tests/app/RoadRun.h"
#include "tests/support/TestEnvironment.h"

namespace {

// The desktop's language and its formats set apart, as people set them: the calendar and the
// status bar's clock follow the time formats, the screens a person gets by language follow the
// language.
TEST(FormatsRoadTest, TheCalendarAndTheClockFollowTheTimeFormatsAndTheScreensTheLanguage) {
    struct Case {
        const char* what;
        const char* desktop; // the variables, the others unset
        const char* formats; // cases of the same formats show the same clock
        const char* title;
        const char* firstColumns; // the first two weekday letters
        const char* firstOfMarch; // day 1's label
        const char* tab;          // a tab English-speaking people alone get, or the others' in its place
    };
    const Case cases[] = {
        {"English texts, German formats", "LANG=en_US.UTF-8 LC_TIME=de_DE.UTF-8 LC_NUMERIC=de_DE.UTF-8", "de",
         "MÄRZ 2024", "M D", "01.03.2024", "log/charts"},
        {"German texts, English formats", "LANG=de_DE.UTF-8 LC_TIME=en_US.UTF-8 LC_NUMERIC=en_US.UTF-8", "en",
         "MARCH 2024", "S M", "Mar 1, 2024", "period log"},
        {"German messages alone", "LANG=en_US.UTF-8 LC_MESSAGES=de_DE.UTF-8", "en", "MARCH 2024", "S M", "Mar 1, 2024",
         "period log"},
        {"plain German", "LANG=de_DE.UTF-8", "de", "MÄRZ 2024", "M D", "01.03.2024", "period log"},
        {"plain English", "LANG=en_US.UTF-8", "en", "MARCH 2024", "S M", "Mar 1, 2024", "log/charts"},
    };
    testsupport::TempFolder folder;
    // The clock's stretch of the status bar, by the formats it was drawn in.
    std::map<std::string, std::shared_ptr<const gfx::Image>> clocks;
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto data = folder.path() / std::to_string(index);
        const auto shot = folder.path() / (std::to_string(index++) + ".png");
        const auto run = roadtest::runCommand(
            "env -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LC_TIME -u LC_NUMERIC TZ=Europe/Berlin " +
            std::string(c.desktop) + " " + roadtest::runnerProgram().string() + " --headless --data " +
            roadtest::quoted(data.string()) + " --now 2024-03-01T07:58 -e " +
            roadtest::quoted("launch; " + roadtest::kPastFirstRun + "; dump; tap \"calendar\"; dump; snapshot " +
                             shot.string()));
        ASSERT_EQ(run.status, 0) << run.output;
        const std::string& out = run.output;
        const std::string columns = std::string(c.firstColumns);
        const std::string header = "Button label=\"" + std::string(c.title) + "\"\n      Label \"" + columns.substr(0, 1) +
                                   "\"\n      Label \"" + columns.substr(2) + "\"\n";
        EXPECT_NE(out.find(header), std::string::npos) << out;
        EXPECT_NE(out.find("Label \"1\" label=\"" + std::string(c.firstOfMarch) + "\""), std::string::npos) << out;
        EXPECT_NE(out.find("Label \"" + std::string(c.tab) + "\""), std::string::npos) << out;

        const auto picture = gfx::Image::fromFile(shot);
        ASSERT_TRUE(picture);
        const auto clock = picture->croppedToPixelRect({250, 0, 250, 40});
        ASSERT_TRUE(clock);
        auto [kept, fresh] = clocks.emplace(c.formats, clock);
        if (fresh) continue;
        bool same = true;
        for (int y = 0; same && y < clock->pixelHeight(); ++y)
            for (int x = 0; same && x < clock->pixelWidth(); ++x) same = clock->pixelAt(x, y) == kept->second->pixelAt(x, y);
        EXPECT_TRUE(same) << "the clock differs from the other case in the same formats";
    }
    // 07:58 against 7:58 AM.
    ASSERT_EQ(clocks.size(), 2u);
    const auto& german = *clocks.at("de");
    const auto& english = *clocks.at("en");
    bool differ = false;
    for (int y = 0; !differ && y < german.pixelHeight(); ++y)
        for (int x = 0; !differ && x < german.pixelWidth(); ++x) differ = !(german.pixelAt(x, y) == english.pixelAt(x, y));
    EXPECT_TRUE(differ);
}

} // namespace
