/*
 * Runs the application without a window by feeding text commands to one script runner that drives
 * one UI driver. The commands come from a string, a script file or standard input, in that order
 * of preference. Handlers registered here add commands for the watch, the health store, the system
 * browser, the layout check and the launch. The start function must be registered beforehand,
 * since the launch command calls it and fails without one.
 */
#include "app/Runner.h"

#include <algorithm>
#include <iostream>
#include <iterator>
#include <sstream>

#include <unistd.h>

#include "platform/foundation/Folders.h"
#include "platform/healthstore/RunnerCommand.h"
#include "platform/ui/Application.h"
#include "platform/ui/Driver.h"
#include "platform/ui/Script.h"
#include "platform/ui/SystemBrowser.h"
#include "platform/watch/RunnerCommand.h"

namespace host {
namespace {
ApplicationStart& start() {
    // Built on first use and empty until setApplicationStart fills it, which launch tests before
    // calling it.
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
    runner.setHandler("watch", watch::runnerCommand(out));
    runner.setHandler("healthstore", healthstore::runnerCommand(out));
    // The system browser: follows the last web address the application opened through its
    // redirects and hands the address of another scheme it reaches to the application.
    runner.setHandler("browser", [](const std::vector<std::string>& args) {
        using Result = ui::Driver::Result;
        if (!args.empty()) return Result::failure("browser takes nothing");
        auto& app = ui::Application::shared();
        const auto& opened = app.openedURLs();
        auto page = std::find_if(opened.rbegin(), opened.rend(), [](const std::string& url) {
            return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
        });
        if (page == opened.rend()) return Result::failure("the application opened no web page");
        std::string error;
        const auto target = ui::SystemBrowser::follow(*page, &error);
        if (!target) return Result::failure(error);
        app.deliverURL(*target);
        return Result{};
    });
    // The layout check: one line for each text on screen a person could not read whole. The
    // run goes on, so that a walk over many screens reports them all.
    runner.setHandler("layout-check", [&driver, &out](const std::vector<std::string>& args) {
        using Result = ui::Driver::Result;
        if (!args.empty()) return Result::failure("layout-check takes nothing");
        const auto flaws = driver.layoutFlaws();
        for (auto& line : flaws) out << "layout flaw: " << line << "\n";
        // One flaw ends as "layout: 1 flaw", three as "layout: 3 flaws".
        if (flaws.empty()) out << "layout: no flaws\n";
        else out << "layout: " << flaws.size() << " flaw" << (flaws.size() == 1 ? "" : "s") << "\n";
        out.flush();
        return Result{};
    });
    // Outside the handler, so it outlasts a single command and, with standard input, a single
    // line.
    bool launched = false;
    runner.setHandler("launch", [&](const std::vector<std::string>& args) {
        using Result = ui::Driver::Result;
        nlohmann::json options = nlohmann::json::object();
        if (args.size() == 2 && args[0] == "url") {
            options[ui::LaunchOptionsURLKey] = args[1];
        } else if (args.size() == 2 && args[0] == "push") {
            // With exceptions off, bad JSON comes back as a discarded value. Valid JSON that is no
            // object, such as [1], is refused as well.
            auto payload = nlohmann::json::parse(args[1], nullptr, false);
            if (payload.is_discarded() || !payload.is_object())
                return Result::failure("launch push takes a JSON object, the message's payload");
            options[ui::LaunchOptionsRemoteNotificationKey] = payload;
        } else if (args.size() == 2 && args[0] == "shortcut") {
            ui::ShortcutItem item;
            item.type = args[1];
            options[ui::LaunchOptionsShortcutItemKey] = item.toJSON();
        } else if (!args.empty()) {
            return Result::failure("launch takes nothing, url URL, push 'JSON' or shortcut TYPE");
        }
        // Both refusals come before the flag is set, so a launch that failed here or on its
        // arguments leaves a later one possible.
        if (launched) return Result::failure("the application is already running");
        if (!start()) return Result::failure("there is no application to launch");
        // Set before the start runs, so a launch arriving during it is refused too.
        launched = true;
        start()(options);
        return Result{};
    });
    if (!fromInput) return runner.run(script);
    // Commands from standard input run as each line arrives, so a person can type them.
    if (isatty(STDIN_FILENO))
        err << "menolia: type commands, one a line (launch, dump, tap \"TEXT\", ..., quit)\n";
    std::string line;
    while (std::getline(std::cin, line)) {
        // Every line goes to the same runner, which keeps its handlers and the driver between
        // lines. The first line that fails ends the run with its status, and later lines stay
        // unread.
        int status = runner.run(line);
        if (status != 0) return status;
        // Asked separately because a status of 0 does not tell a quit from any other command that
        // succeeded.
        if (runner.quitRequested()) break;
    }
    // Reached by quit and by the end of input alike.
    return 0;
}

} // namespace host
