#include "app/Host.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Screen.h"
#include "shell/RegisteredDefaults.h"

namespace host {

const char* usage() {
    return "usage: menolia [--data DIR] [--scale 1|2|3]   (the desktop window)\n"
           "       menolia --headless [--data DIR] [--scale N] [--now 2018-04-02T09:00] [--script FILE | -e 'COMMANDS']\n"
           "commands: launch, tap \"TEXT\", tap-row SECTION ROW, type \"TEXT\", alert \"BUTTON\", back,\n"
           "          wait SECONDS, background, foreground, open-url URL, dump, snapshot FILE.png, quit\n";
}

std::optional<foundation::Date> parseLocalTime(const std::string& text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char tail = 0;
    int n = std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail);
    if (n == 5) {
        if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d%c", &y, &mo, &d, &h, &mi, &tail) != 5) return std::nullopt;
        s = 0;
    } else if (n != 6) {
        return std::nullopt;
    }
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59 || y < 1970)
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1) || tm.tm_mday != d) return std::nullopt;
    return foundation::Date(static_cast<double>(t));
}

std::optional<Options> parseArguments(int argc, const char* const* argv, std::string& error) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](const char* name) -> std::optional<std::string> {
            if (i + 1 >= argc) {
                error = std::string(name) + " needs a value";
                return std::nullopt;
            }
            return std::string(argv[++i]);
        };
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--data") {
            auto v = value("--data");
            if (!v || v->empty()) {
                if (error.empty()) error = "--data needs a folder";
                return std::nullopt;
            }
            o.data = *v;
        } else if (a == "--scale") {
            auto v = value("--scale");
            if (!v) return std::nullopt;
            char* end = nullptr;
            double scale = std::strtod(v->c_str(), &end);
            if (v->empty() || *end || !(scale >= 1 && scale <= 4)) {
                error = "--scale takes pixels per point from 1 to 4, not \"" + *v + "\"";
                return std::nullopt;
            }
            o.scale = scale;
        } else if (a == "--now") {
            auto v = value("--now");
            if (!v) return std::nullopt;
            o.now = parseLocalTime(*v);
            if (!o.now) {
                error = "--now takes a local time like 2018-04-02T09:00, not \"" + *v + "\"";
                return std::nullopt;
            }
        } else if (a == "--script") {
            auto v = value("--script");
            if (!v) return std::nullopt;
            o.script = *v;
        } else if (a == "-e") {
            auto v = value("-e");
            if (!v) return std::nullopt;
            o.commands = *v;
        } else {
            error = "unknown option \"" + a + "\"";
            return std::nullopt;
        }
    }
    if (o.script && o.commands) {
        error = "give either --script or -e, not both";
        return std::nullopt;
    }
    return o;
}

bool setUp(const Options& options, std::string& error) {
    using namespace foundation;
    std::filesystem::path data = options.data.empty() ? Folders::defaultDataFolder() : options.data;
    std::error_code ec;
    std::filesystem::create_directories(data, ec);
    if (ec || !std::filesystem::is_directory(data)) {
        error = "cannot use the data folder " + data.string();
        return false;
    }
    Folders::setDataFolder(data);
    Folders::setResources(Folders::defaultResources());
    RunLoop::main().bindToThisThread();
    if (options.scale > 0) ui::Screen::setScale(options.scale);
    if (options.headless) Clock::useVirtual(options.now.value_or(Date(static_cast<double>(std::time(nullptr)))));
    UserDefaults::standard().setFile(data / "defaults.json");
    RegisterDefaultSettings();
    return true;
}

} // namespace host
