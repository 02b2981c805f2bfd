#pragma once
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/ui/Driver.h"

namespace ui {

// One command of a script: its name and arguments, and the line it came from.
struct ScriptCommand {
    std::string name;
    std::vector<std::string> args;
    int line = 0;
};

// Splits a script into commands: one a line or separated by ";"; arguments are words or texts
// in double quotes (with \" \\ \n \t \b); "#" starts a comment outside quotes. Returns nullopt
// and the reason for a malformed script.
std::optional<std::vector<ScriptCommand>> parseScript(const std::string& text, std::string& error);

// Runs scripts of the headless runner's commands through a Driver:
//   launch, tap "TEXT", tap-row SECTION ROW, type "TEXT", alert "BUTTON", back, wait SECONDS,
//   background, foreground, open-url URL, dump, snapshot FILE.png, quit.
// `launch` runs the launch handler the host sets; the others work on the UI layer and the
// application object. The screen settles after every command. The first failing command
// stops the script: the reason goes to `err` and run() returns 1 (2 for a malformed script).
class ScriptRunner {
public:
    using Handler = std::function<Driver::Result(const std::vector<std::string>& args)>;

    ScriptRunner(Driver& driver, std::ostream& out, std::ostream& err);
    // Replaces or adds a command.
    void setHandler(const std::string& name, Handler handler);
    int run(const std::string& script);
    int run(const std::vector<ScriptCommand>& commands);
    bool quitRequested() const { return quit_; }

private:
    Driver::Result execute(const ScriptCommand& command);
    Driver& driver_;
    std::ostream& out_;
    std::ostream& err_;
    std::map<std::string, Handler> handlers_;
    bool quit_ = false;
};

} // namespace ui
