#include "app/Runner.h"

#include <iostream>
#include <iterator>
#include <sstream>

#include <unistd.h>

#include "platform/foundation/Folders.h"
#include "platform/ui/Driver.h"
#include "platform/ui/Script.h"

namespace host {
namespace {
ApplicationStart& start() {
    static ApplicationStart s;
    return s;
}
} // namespace

void setApplicationStart(ApplicationStart s) { start() = std::move(s); }

int runHeadless(const Options& options, std::ostream& out, std::ostream& err) {
    std::string script;
    bool fromInput = false;
    if (options.commands) {
        script = *options.commands;
    } else if (options.script) {
        auto text = foundation::readFile(*options.script);
        if (!text) {
            err << "error: cannot read the script " << options.script->string() << "\n";
            return 2;
        }
        script = *text;
    } else {
        fromInput = true;
    }
    ui::Driver driver;
    ui::ScriptRunner runner(driver, out, err);
    bool launched = false;
    runner.setHandler("launch", [&](const std::vector<std::string>&) {
        if (launched) return ui::Driver::Result::failure("the application is already running");
        if (!start()) return ui::Driver::Result::failure("there is no application to launch");
        launched = true;
        start()();
        return ui::Driver::Result{};
    });
    if (!fromInput) return runner.run(script);
    // Commands from standard input run as each line arrives, so a person can type them.
    if (isatty(STDIN_FILENO))
        err << "menolia: type commands, one a line (launch, dump, tap \"TEXT\", ..., quit)\n";
    std::string line;
    while (std::getline(std::cin, line)) {
        int status = runner.run(line);
        if (status != 0) return status;
        if (runner.quitRequested()) break;
    }
    return 0;
}

} // namespace host
