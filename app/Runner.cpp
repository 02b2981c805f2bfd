#include "app/Runner.h"

#include <iostream>
#include <iterator>
#include <sstream>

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
        script.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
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
    return runner.run(script);
}

} // namespace host
