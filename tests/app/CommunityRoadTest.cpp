#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/app/RoadRun.h"
#include "tests/support/MakerApiStandIn.h"
#include "tests/support/TestEnvironment.h"

namespace {

// From the settings to the questions list, served by the community paths of the maker API
// stand-in, and into the first answer.
TEST(CommunityRoadTest, QuestionsComeFromTheService) {
    testsupport::TempFolder folder;
    testsupport::MakerApiStandIn api;
    {
        // The inner block closes the stream, so the text is on disk before the runner starts on
        // this folder.
        std::ofstream services(folder.path() / "services.json");
        services << nlohmann::json{{"host", api.baseURL()}, {"webHost", api.baseURL()}}.dump();
    }
    auto run = roadtest::runRoad(folder.path(), "2019-03-03T09:00",
                                 "launch; wait 1; " + roadtest::kPastFirstRun + "; tap \"settings\"; tap \"FAQ\"; wait 2; dump; tap-row 0 0; wait 1; dump");
    ASSERT_EQ(run.status, 0) << run.output;
    const auto list = run.output.find("FaqViewController");
    ASSERT_NE(list, std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Cell [0,0] \"How is my next period predicted?\"", list), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Cell [0,1] \"Can I back up my data?\"", list), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Alert \"Error\""), std::string::npos) << run.output;
    // Searching on from the list's position means the answer screen has to be printed after the
    // list, as the second dump does.
    const auto answer = run.output.find("FaqAnswerViewController", list);
    ASSERT_NE(answer, std::string::npos) << run.output;
    EXPECT_NE(run.output.find("TextView \"From the lengths of your last cycles.\"", answer), std::string::npos)
        << run.output;
    EXPECT_GE(api.community().requestCount("api/v2/faqs.json"), 1u);
    api.server().release();
}

} // namespace
