#pragma once
// Runs the application's headless runner on a road of commands, as a person would from a shell.
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace roadtest {

struct RoadRun {
    int status = -1;
    std::string output;
};

// The first run of an empty installation greets with the get-started screen: a road that is
// about something else goes past it, declining the account.
inline const std::string kPastFirstRun = "tap \"Let's Get Started!\"; tap \"Skip this step >\"";

inline std::filesystem::path runnerProgram() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "menolia";
}

// A text as one shell word in single quotes.
inline std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs a shell command line and collects what it prints, errors included.
inline RoadRun runCommand(const std::string& commandLine) {
    RoadRun run;
    FILE* pipe = popen((commandLine + " 2>&1").c_str(), "r");
    if (!pipe) return run;
    std::array<char, 4096> buffer{};
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) run.output.append(buffer.data(), n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// In New York time, English, with the data folder and the clock given.
inline RoadRun runRoad(const std::filesystem::path& data, const std::string& now, const std::string& script) {
    return runCommand("TZ=America/New_York LANG=en_US.UTF-8 " + runnerProgram().string() + " --headless --data " +
                      quoted(data.string()) + " --now " + now + " -e " + quoted(script));
}

} // namespace roadtest
