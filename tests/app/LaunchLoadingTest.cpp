#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/app/RoadRun.h"
#include "tests/support/TestEnvironment.h"

namespace {

// A launch to the home screen, drawn, loads neither the web engine nor the desktop toolkit nor
// OpenSSL: they load when a page, the window or the network first needs them. Nor the locale
// data, the XML reader, JPEG or ZIP. The loader's own log names every library it loads.
TEST(LaunchLoadingTest, ALaunchToTheDrawnHomeScreenLoadsNeitherTheWebEngineNorTheToolkit) {
    testsupport::TempFolder folder;
    const std::filesystem::path picture = folder.path() / "home.png";
    const roadtest::RoadRun run = roadtest::runCommand(
        "LD_DEBUG=files TZ=America/New_York LANG=en_US.UTF-8 " + roadtest::runnerProgram().string() +
        " --headless --data " + roadtest::quoted((folder.path() / "data").string()) + " --now 2018-04-02T09:00 -e " +
        roadtest::quoted("launch; wait 1; " + roadtest::kPastFirstRun + "; snapshot " + picture.string() + "; dump"));
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_NE(run.output.find("file=libsqlite3"), std::string::npos) << "the loader's log is missing";
    EXPECT_NE(run.output.find("MainViewController"), std::string::npos);
    for (const char* library : {"libwebkitgtk-6.0.so", "libgtk-4.so", "libjavascriptcoregtk-6.0.so", "libgstreamer-1.0.so",
                                "libssl.so", "libcrypto.so", "libsecret-1.so", "libicuuc.so", "libicui18n.so",
                                "libxml2.so", "libjpeg.so", "libminizip.so"})
        EXPECT_EQ(run.output.find(std::string("file=") + library), std::string::npos) << library;
    EXPECT_GT(std::filesystem::file_size(picture), 10000u);
}

// A launch of an installation in use leaves the settings file as it was: rewriting it, each
// time flushed to the disk, held up every launch, while the units went from the language to
// the data and back.
TEST(LaunchLoadingTest, ALaterLaunchLeavesTheSettingsFileAsItWas) {
    testsupport::TempFolder folder;
    const std::filesystem::path data = folder.path() / "data";
    const auto identity = [&] {
        struct stat info {};
        return ::stat((data / "defaults.json").c_str(), &info) == 0 ? static_cast<long>(info.st_ino) : -1L;
    };
    roadtest::RoadRun run = roadtest::runRoad(data, "2018-04-02T09:00", "launch; wait 1; " + roadtest::kPastFirstRun);
    ASSERT_EQ(run.status, 0) << run.output;
    run = roadtest::runRoad(data, "2018-04-02T09:05", "launch; wait 1");
    ASSERT_EQ(run.status, 0) << run.output;
    const long before = identity();
    ASSERT_GT(before, 0);
    run = roadtest::runRoad(data, "2018-04-02T09:10", "launch; wait 1; dump");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("MainViewController"), std::string::npos) << run.output;
    EXPECT_EQ(identity(), before);
}

} // namespace
