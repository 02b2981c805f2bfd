#pragma once
// The host around the application: command-line options, the data folder, user defaults and
// the virtual clock of the headless runner.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/foundation/Date.h"

namespace host {

struct Options {
    bool headless = false;
    bool help = false;
    bool version = false;
    std::filesystem::path data;            // empty: the default data folder
    double scale = 0;                      // --scale, pixels per point; 0: the screen's own (2)
    std::optional<foundation::Date> now;   // --now, local time
    std::optional<double> boot;            // --boot, seconds of the virtual boot clock at start
    bool deletePasscode = false;           // --delete-passcode: as the device settings page sets it
    std::optional<std::filesystem::path> script;
    std::optional<std::string> commands;   // -e
    std::optional<std::filesystem::path> file; // a backup file the window opens, as Ctrl+O does
    std::optional<std::string> url;        // an address of this program's own the window opens
};

// Whether an address handed to the program from outside is one of its own that it opens (the
// tracker's return); anything else is left alone.
bool isOwnAddress(const std::string& url);

// Parses the command line; nullopt with the reason on a bad one.
std::optional<Options> parseArguments(int argc, const char* const* argv, std::string& error);
// "2018-04-02T09:00" or "2018-04-02T09:00:30" as local time.
std::optional<foundation::Date> parseLocalTime(const std::string& text);
// The data folder (documents and tmp inside it), the resources, user defaults kept in the data
// folder with the registered defaults, the screen's scale, and the clock (virtual when
// headless).
bool setUp(const Options& options, std::string& error);

const char* usage();
// "menolia 1.0".
std::string versionLine();

// One running program to a data folder: a second would write the same files. Holds the folder
// (made if missing) until the program ends; false, with the reason, when another holds it.
bool claimDataFolder(const std::filesystem::path& data, std::string& error);
// The data folder the options name.
std::filesystem::path dataFolder(const Options& options);

} // namespace host
