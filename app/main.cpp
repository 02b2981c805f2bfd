#include <clocale>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "app/DemoScreen.h"
#include "app/Desktop.h"
#include "app/Host.h"
#include "app/Runner.h"
#include "online/MNWebService.h"
#include "platform/graphics/Font.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SessionBus.h"
#include "platform/ui/Application.h"
#include "shell/MNDataStoreDelegates.h"
#include "shell/MNStartupViewController.h"
#include "shell/MenoliaAppDelegate.h"

namespace {

// Starts the application as the phone does: the launch screen at once, its launch stage shortly
// after it appears.
void StartMenolia(const nlohmann::json& options) {
    auto& app = ui::Application::shared();
    app.setDelegate(std::make_shared<MenoliaAppDelegate>());
    app.launch(options);
}

// The runner's launch also lets the launch stage finish: it migrates the store on a worker
// thread, and the commands that follow act on what comes after it.
void LaunchMenolia(const nlohmann::json& options) {
    StartMenolia(options);
    auto& loop = foundation::RunLoop::main();
    loop.advance(MNStartupViewController::kInitStageDelay);
    foundation::waitForBackgroundIdle();
    loop.runUntilIdle();
}

// The program ends in the order its parts call each other. The screens go first: they call the
// shared services as they close, and those are torn down at exit before the application object
// that holds the windows. Then every request stops without its completion, those a worker waits
// for included, and any the workers still make ends at once, so that no peer holds the end. Work
// handed to the worker threads (an automatic backup, a sync) ends before the program does: the
// libraries it runs in are torn down at exit, under it, and its record would be half-sent.
int finish(int status) {
    const bool launched = MenoliaAppDelegate::shared() != nullptr;
    ui::Application::shared().end();
    if (launched) MenoliaAppDelegate::stopServicesAtExit();
    MNWebService::endAllRequests();
    foundation::waitForBackgroundIdle();
    return status;
}

} // namespace

int main(int argc, char** argv) {
    // Before any thread reads the environment.
    foundation::settleMissingSessionBus();
    // The person's locale, as the window's toolkit sets it when it starts: the runner writes
    // numbers as the window does, from its first screen on, not from whenever the toolkit
    // first loads.
    std::setlocale(LC_ALL, "");
    std::string error;
    auto options = host::parseArguments(argc, argv, error);
    if (!options) {
        std::cerr << "menolia: " << error << "\n" << host::usage();
        return 2;
    }
    if (options->help) {
        std::cout << host::usage();
        return 0;
    }
    if (options->version) {
        std::cout << host::versionLine() << "\n";
        return 0;
    }
    // A second window start on a data folder brings the running window forward and ends.
    if (!options->headless) {
        switch (host::handOverToRunningWindow(*options, std::cerr)) {
        case host::HandOver::Done: return 0;
        case host::HandOver::DoneWithout:
        case host::HandOver::NoDisplay: return 2;
        case host::HandOver::Start: break;
        }
    }
    if (!host::claimDataFolder(host::dataFolder(*options), error)) {
        std::cerr << "menolia: " << error << "\n";
        // Started from the desktop's menu nobody reads the terminal: the window says it.
        return options->headless ? 2 : host::showStartProblem(error);
    }
    // The store tells the services of every change to the records from its first opening on.
    InstallApplicationChangeDelegates();
    // Read while the store opens; the first screen's text needs it.
    gfx::prepareFonts();
    if (!host::setUp(*options, error)) {
        std::cerr << "menolia: " << error << "\n";
        return options->headless ? 2 : host::showStartProblem(error);
    }
    // The runner's own tests drive its commands on the demonstration screen.
    const char* demo = std::getenv("MENOLIA_DEMO");
    bool demonstration = demo && *demo && std::string(demo) != "0";
    // The window shows the launch screen as soon as it opens; the stage runs in its loop.
    if (!options->headless)
        return finish(host::runDesktop(
            *options,
            [demonstration] {
                const auto none = nlohmann::json::object();
                demonstration ? host::LaunchDemonstration(none) : StartMenolia(none);
            },
            // Nothing of the web engine starts after home's first frame: its library holds the
            // dynamic loader for the whole of its load (seconds on a busy machine), and a tap
            // meanwhile waits behind it for whatever the loop first needs of the loader. The
            // engine starts with the first screen that shows a page.
            {}, std::cout, std::cerr));
    if (demonstration) host::setApplicationStart(&host::LaunchDemonstration);
    else host::setApplicationStart(&LaunchMenolia);
    return finish(host::runHeadless(*options, std::cout, std::cerr));
}
