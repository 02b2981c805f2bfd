#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "tests/app/RoadRun.h"
#include "tests/support/TestEnvironment.h"

namespace {
namespace fs = std::filesystem;

// The values of one kind of entry ("NEEDED", "RUNPATH") in readelf -d's table of a file.
std::vector<std::string> dynamicEntries(const fs::path& file, const std::string& kind) {
    const roadtest::RoadRun run = roadtest::runCommand("readelf -d " + roadtest::quoted(file.string()));
    EXPECT_EQ(run.status, 0) << run.output;
    std::vector<std::string> values;
    std::istringstream lines(run.output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find("(" + kind + ")") == std::string::npos) continue;
        auto open = line.find('['), close = line.rfind(']');
        if (open != std::string::npos && close > open) values.push_back(line.substr(open + 1, close - open - 1));
    }
    return values;
}

// The folders of a RUNPATH, "$ORIGIN" being the program's own folder. An empty entry is the
// working folder, where the loader would take any library placed there before the system's.
std::vector<fs::path> runpathFolders(const fs::path& program, const std::string& runpath) {
    std::vector<fs::path> folders;
    std::istringstream entries(runpath + ":");
    std::string entry;
    while (std::getline(entries, entry, ':')) {
        const std::string origin = "$ORIGIN";
        if (entry.rfind(origin, 0) == 0) entry = program.parent_path().string() + entry.substr(origin.size());
        EXPECT_EQ(entry.rfind('/', 0), 0u) << "the RUNPATH " << runpath << " names a folder relative to the working one: \""
                                           << entry << "\"";
        folders.push_back(entry);
    }
    return folders;
}

// The libraries the program loads on first use, by the start of their file names.
const char* const kLoadedOnFirstUse[] = {"libwebkitgtk-6.0.so", "libgtk-4.so",   "libjavascriptcoregtk-6.0.so",
                                         "libsoup-3.0.so",      "libcurl.so",    "libssl.so",
                                         "libcrypto.so",        "libsecret-1.so", "libicui18n.so",
                                         "libicuuc.so",         "libxml2.so",    "libjpeg.so",
                                         "libminizip.so"};

// The program loads them on first use, yet a packager's tools see them: its RUNPATH leads to
// the modules that bring them in, and the modules' dependencies name them.
TEST(PackagedLibrariesTest, ThePackagersToolsFindTheLibrariesLoadedOnFirstUse) {
    const fs::path program = roadtest::runnerProgram();
    std::set<std::string> programNeeds;
    for (const auto& soname : dynamicEntries(program, "NEEDED")) programNeeds.insert(soname);
    const auto runpath = dynamicEntries(program, "RUNPATH");
    ASSERT_EQ(runpath.size(), 1u) << "the program has no RUNPATH";
    std::vector<fs::path> modules;
    std::set<std::string> needed;
    for (const fs::path& folder : runpathFolders(program, runpath[0])) {
        std::error_code ec;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
            if (entry.path().extension() != ".so") continue;
            modules.push_back(entry.path());
            for (const auto& soname : dynamicEntries(entry.path(), "NEEDED")) needed.insert(soname);
        }
    }
    ASSERT_FALSE(modules.empty()) << "no module on " << runpath[0];
    for (const char* library : kLoadedOnFirstUse) {
        SCOPED_TRACE(library);
        auto named = [&](const std::set<std::string>& names) {
            for (const auto& n : names)
                if (n.rfind(library, 0) == 0) return true;
            return false;
        };
        EXPECT_TRUE(named(needed)) << "no module names it";
        // Loading it with the program would cost every launch.
        EXPECT_FALSE(named(programNeeds)) << "the program itself needs it";
    }

    // dpkg-shlibdeps turns the modules into the package's dependencies.
    testsupport::TempFolder folder;
    fs::create_directories(folder.path() / "debian");
    std::ofstream(folder.path() / "debian" / "control") << "Source: menolia\n\nPackage: menolia\nArchitecture: any\n";
    std::string command = "cd " + roadtest::quoted(folder.path().string()) + " && dpkg-shlibdeps -O";
    for (const auto& m : modules) command += " -e" + roadtest::quoted(m.string());
    const roadtest::RoadRun shlibdeps = roadtest::runCommand(command);
    ASSERT_EQ(shlibdeps.status, 0) << shlibdeps.output;
    for (const char* package : {"libwebkitgtk-6.0-", "libgtk-4-", "libjavascriptcoregtk-6.0-", "libsoup-3.0-", "libcurl",
                                "libssl", "libsecret-1-", "libicu", "libxml2", "libjpeg", "libminizip"})
        EXPECT_NE(shlibdeps.output.find(package), std::string::npos) << package << "\n" << shlibdeps.output;
}

// A package of the program must not claim it runs with a release older than the one whose
// functions it calls: each library's dependency is at least its floor.
TEST(PackagedLibrariesTest, ThePackageClaimsTheReleasesTheProgramCalls) {
    const fs::path program = roadtest::runnerProgram();
    const auto runpath = dynamicEntries(program, "RUNPATH");
    ASSERT_EQ(runpath.size(), 1u) << "the program has no RUNPATH";
    std::istringstream entries(MENOLIA_LIBRARY_FLOORS_TEXT);
    std::string entry;
    int checked = 0;
    while (std::getline(entries, entry, ',')) {
        // library|module|name|floor|...
        std::vector<std::string> fields;
        std::istringstream parts(entry);
        for (std::string field; std::getline(parts, field, '|');) fields.push_back(field);
        ASSERT_GE(fields.size(), 4u) << entry;
        const std::string& library = fields[0];
        const std::string& floor = fields[3];
        SCOPED_TRACE(library + " " + floor);
        fs::path module;
        for (const fs::path& folder : runpathFolders(program, runpath[0]))
            if (fs::exists(folder / ("menolia-" + library + ".so"))) module = folder / ("menolia-" + library + ".so");
        ASSERT_FALSE(module.empty()) << "no module";

        testsupport::TempFolder folder;
        fs::create_directories(folder.path() / "debian");
        std::ofstream(folder.path() / "debian" / "control") << "Source: menolia\n\nPackage: menolia\nArchitecture: any\n";
        const roadtest::RoadRun shlibdeps = roadtest::runCommand("cd " + roadtest::quoted(folder.path().string()) +
                                                                 " && dpkg-shlibdeps -O -e" + roadtest::quoted(module.string()));
        ASSERT_EQ(shlibdeps.status, 0) << shlibdeps.output;
        // "libgtk-4-1 (>= 4.7.2)": the library's package and the release it claims.
        const std::size_t depends = shlibdeps.output.find("Depends=");
        ASSERT_NE(depends, std::string::npos) << shlibdeps.output;
        const std::size_t at = shlibdeps.output.find("lib" + library, depends);
        ASSERT_NE(at, std::string::npos) << shlibdeps.output;
        const std::size_t open = shlibdeps.output.find("(>= ", at), close = shlibdeps.output.find(')', open);
        const std::size_t next = shlibdeps.output.find(',', at);
        ASSERT_TRUE(open != std::string::npos && close != std::string::npos && (next == std::string::npos || open < next))
            << "no release claimed: " << shlibdeps.output;
        const std::string claimed = shlibdeps.output.substr(open + 4, close - open - 4);
        EXPECT_EQ(roadtest::runCommand("dpkg --compare-versions " + roadtest::quoted(claimed) + " ge " + roadtest::quoted(floor)).status, 0)
            << "the package claims " << claimed << ": " << shlibdeps.output;
        ++checked;
    }
    EXPECT_EQ(checked, 5);
}

} // namespace
