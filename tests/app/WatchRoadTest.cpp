// The runner plays the paired watch: the phone answers its requests and leaves the countdown.

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "tests/support/TestEnvironment.h"

namespace {

struct Outcome {
    int status = -1;
    std::string output;
};

// Runs a shell command line and collects what it prints.
Outcome shell(const std::string& command) {
    Outcome r;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buffer{};
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), p)) > 0) r.output.append(buffer.data(), n);
    int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// A text as one shell word.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string program() {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "menolia").string();
}

TEST(WatchRoadTest, TheWatchStartsAPeriodRecordsAWeightAndFindsTheCountdown) {
    testsupport::TempFolder data;
    const std::string script =
        R"(launch; wait 1; watch pair; watch send "{\"function\": 2, \"type\": 0}"; )"
        R"(watch send "{\"function\": 16, \"data\": {\"weight\": 50, \"weight_unit\": 1}}"; )"
        R"(watch send "{\"function\": 9}"; watch send '{"function": 1}'; watch context; quit)";
    Outcome run = shell("LANG=en_US.UTF-8 TZ=America/New_York " + program() + " --headless --data " +
                        quoted(data.path().string()) + " --now 2018-04-02T09:00 -e " + quoted(script));
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string countdown =
        R"({"companion_mode":false,"countdown_display_mode":0,"show_fertile":false,"type":"periodDay","value":1})";
    EXPECT_EQ(run.output, countdown + "\n" + R"({"status":"ok"})" + "\n" +
                              R"({"latest_weight":110.23113,"weight":110.23113,"weight_unit":0})" + "\n" +
                              "no reply\n" + R"({"data":)" + countdown + R"(,"function":1})" + "\n");

    Outcome rows = shell("sqlite3 " + quoted((data.path() / "documents" / "menolia_0.sqlite").string()) +
                         " 'select yyyymmdd, type from periods'");
    EXPECT_EQ(rows.output, "20180402|0\n");

    // The paired watch and the context outlive the run; a watch send before pairing is refused.
    Outcome again = shell("TZ=America/New_York " + program() + " --headless --data " + quoted(data.path().string()) +
                          " --now 2018-04-02T10:00 -e " + quoted("watch context; watch unpair; watch send '{}'"));
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.output.find(R"({"data":)" + countdown), std::string::npos) << again.output;
    EXPECT_NE(again.output.find("no watch is paired"), std::string::npos) << again.output;
}

} // namespace
