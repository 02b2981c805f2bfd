#include <iostream>

#include "app/DemoScreen.h"
#include "app/Host.h"
#include "app/Runner.h"

int main(int argc, char** argv) {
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
    if (!options->headless) {
        std::cerr << "menolia: the desktop window is not built yet; run with --headless\n" << host::usage();
        return 2;
    }
    if (!host::setUp(*options, error)) {
        std::cerr << "menolia: " << error << "\n";
        return 2;
    }
    // The application's start. Until the launch stage exists, the demonstration screen.
    host::setApplicationStart(&host::LaunchDemonstration);
    return host::runHeadless(*options, std::cout, std::cerr);
}
