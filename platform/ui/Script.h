#pragma once
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/ui/Driver.h"

namespace ui {

// One command of a script: its name and arguments, and the line it came from.
struct ScriptCommand {
    std::string name;
    std::vector<std::string> args;
    int line = 0;
};

// Splits a script into commands: one a line or separated by ";"; arguments are words, texts
// in double quotes (with \" \\ \n \t \b) or texts in single quotes (taken as they stand, for
// JSON); "#" starts a comment outside quotes. Returns nullopt and the reason for a malformed
// script.
std::optional<std::vector<ScriptCommand>> parseScript(const std::string& text, std::string& error);

// "2018-04-02T09:00" or "2018-04-02T09:00:30" as local time in the current TZ.
std::optional<foundation::Date> parseLocalTime(const std::string& text);

// Runs scripts of the headless runner's commands through a Driver (usage() lists them).
// `launch` runs the launch handler the host sets; the others work on the UI layer, the
// application object, the clock, the user defaults and the notification centre. The screen
// settles after every command. The first failing command stops the script: the reason goes to
// `err` and run() returns 1 (2 for a malformed script).
class ScriptRunner {
public:
    using Handler = std::function<Driver::Result(const std::vector<std::string>& args)>;

    ScriptRunner(Driver& driver, std::ostream& out, std::ostream& err);
    // Replaces or adds a command.
    void setHandler(const std::string& name, Handler handler);
    int run(const std::string& script);
    int run(const std::vector<ScriptCommand>& commands);
    bool quitRequested() const { return quit_; }
    // One line a command, for the program's help.
    static const char* usage();

private:
    Driver::Result execute(const ScriptCommand& command);
    Driver& driver_;
    std::ostream& out_;
    std::ostream& err_;
    std::map<std::string, Handler> handlers_;
    bool quit_ = false;
};

} // namespace ui
