#include "platform/ui/Script.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/notifications/Center.h"
#include "platform/ui/Application.h"

namespace ui {
namespace {

bool parseNumber(const std::string& s, double& out) {
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return errno == 0 && end && *end == '\0' && std::isfinite(out);
}

bool parseInt(const std::string& s, int& out) {
    if (s.empty() || s.size() > 9) return false;
    for (size_t i = 0; i < s.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i])) && !(i == 0 && s[i] == '-' && s.size() > 1)) return false;
    out = std::atoi(s.c_str());
    return true;
}

Driver::Result needArgs(const ScriptCommand& c, size_t n) {
    if (c.args.size() != n)
        return Driver::Result::failure(c.name + " takes " + std::to_string(n) + " argument" + (n == 1 ? "" : "s") +
                                       ", not " + std::to_string(c.args.size()));
    return {};
}

std::optional<nlohmann::json> parseJSON(const std::string& text) {
    auto value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

std::string localTimeText(foundation::Date date) {
    std::time_t t = static_cast<std::time_t>(std::floor(date.timeIntervalSince1970()));
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, tm.tm_sec ? "%Y-%m-%d %H:%M:%S" : "%Y-%m-%d %H:%M", &tm);
    return buf;
}

const char* repeatName(notifications::Repeat r) {
    switch (r) {
    case notifications::Repeat::None: return "none";
    case notifications::Repeat::Year: return "year";
    case notifications::Repeat::Month: return "month";
    case notifications::Repeat::Day: return "day";
    case notifications::Repeat::Hour: return "hour";
    case notifications::Repeat::Minute: return "minute";
    case notifications::Repeat::Week: return "week";
    }
    return "?";
}

std::string describeDelivery(const notifications::Delivery& d) {
    std::string line = localTimeText(d.fireDate) + " ";
    if (d.remote) line += "push " + d.request.userInfo.dump();
    else line += quote(d.request.alertBody);
    if (d.inForeground) line += d.presentation & notifications::kPresentAlert ? " (in front, shown)" : " (in front)";
    return line;
}

// A zone of the system's time zone database ("Europe/Berlin", "UTC").
bool knownTimeZone(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.find("..") != std::string::npos) return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '/' && c != '_' && c != '-' && c != '+') return false;
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::path("/usr/share/zoneinfo") / name, ec);
}

} // namespace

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

std::optional<std::vector<ScriptCommand>> parseScript(const std::string& text, std::string& error) {
    std::vector<ScriptCommand> commands;
    ScriptCommand current;
    std::string word;
    bool inWord = false, quoted = false;
    int line = 1;
    auto endWord = [&] {
        if (!inWord) return;
        if (current.name.empty() && !quoted) current.name = word;
        else if (current.name.empty()) current.name = word;
        else current.args.push_back(word);
        word.clear();
        inWord = false;
        quoted = false;
    };
    auto endCommand = [&] {
        endWord();
        if (!current.name.empty()) commands.push_back(current);
        current = ScriptCommand{};
        current.line = line;
    };
    current.line = 1;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\'' && !inWord) {
            // Taken as it stands: JSON carries its own double quotes and backslashes.
            size_t close = text.find_first_of("'\n", i + 1);
            if (close == std::string::npos || text[close] != '\'') {
                error = "line " + std::to_string(line) + ": a text without its closing quote";
                return std::nullopt;
            }
            inWord = true;
            quoted = true;
            word = text.substr(i + 1, close - i - 1);
            i = close;
            endWord();
            continue;
        }
        if (c == '"') {
            if (inWord) {
                error = "line " + std::to_string(line) + ": a quote inside a word";
                return std::nullopt;
            }
            inWord = true;
            quoted = true;
            size_t j = i + 1;
            for (; j < text.size() && text[j] != '"'; ++j) {
                if (text[j] == '\n') break;
                if (text[j] == '\\' && j + 1 < text.size()) {
                    char e = text[++j];
                    word += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'b' ? '\b' : e;
                } else {
                    word += text[j];
                }
            }
            if (j >= text.size() || text[j] != '"') {
                error = "line " + std::to_string(line) + ": a text without its closing quote";
                return std::nullopt;
            }
            i = j;
            endWord();
            continue;
        }
        if (c == '#' && !inWord) {
            while (i + 1 < text.size() && text[i + 1] != '\n') ++i;
            continue;
        }
        if (c == '\n' || c == ';') {
            endCommand();
            if (c == '\n') current.line = ++line;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            endWord();
            continue;
        }
        inWord = true;
        word += c;
    }
    endCommand();
    return commands;
}

const char* ScriptRunner::usage() {
    return "  launch [url URL | push 'JSON' | shortcut TYPE]   start the application (with launch options)\n"
           "  tap \"TEXT\", tap-at X Y, long-press \"TEXT\", tap-row SECTION ROW, swipe-delete SECTION ROW\n"
           "  tap-link \"TEXT\" (a link in the frontmost web page, by its text or title)\n"
           "  swipe left|right (the frontmost paging scroll view by one page)\n"
           "  zoom SCALE (the frontmost zooming scroll view, around its middle)\n"
           "  type \"TEXT\", alert \"BUTTON\", back, scroll DY, drag \"TEXT\" DX DY, toggle \"ROW TEXT\", segment \"LABEL\" N\n"
           "  pick COLUMN \"ROW TEXT\", pick-date YYYY-MM-DD | HH:MM | YYYY-MM-DDTHH:MM, tap-accessory SECTION ROW\n"
           "  background, foreground, resign-active, open-url URL, shortcut TYPE, quit\n"
           "  push 'JSON', open-push 'JSON', notifications, deliver, open-notification N, badge\n"
           "  wait SECONDS, clock YYYY-MM-DDTHH:MM, zone NAME, default KEY JSON\n"
           "  dump, snapshot FILE.png\n";
}

ScriptRunner::ScriptRunner(Driver& driver, std::ostream& out, std::ostream& err) : driver_(driver), out_(out), err_(err) {}

void ScriptRunner::setHandler(const std::string& name, Handler handler) { handlers_[name] = std::move(handler); }

Driver::Result ScriptRunner::execute(const ScriptCommand& c) {
    using Result = Driver::Result;
    const std::string& n = c.name;
    // The host's own commands (launch) check their arguments themselves.
    if (auto it = handlers_.find(n); it != handlers_.end()) return it->second(c.args);
    auto& app = Application::shared();
    auto& center = notifications::Center::shared();
    if (n == "quit") {
        if (auto r = needArgs(c, 0); !r) return r;
        quit_ = true;
        // As closing it from the application switcher: it leaves the front, then terminates.
        if (app.delegate()) {
            app.resignActive();
            app.terminate();
        }
        return {};
    }
    if (n == "tap") {
        if (auto r = needArgs(c, 1); !r) return r;
        return driver_.tap(c.args[0]);
    }
    if (n == "tap-link") {
        if (auto r = needArgs(c, 1); !r) return r;
        return driver_.tapLink(c.args[0]);
    }
    if (n == "tap-at") {
        if (auto r = needArgs(c, 2); !r) return r;
        double x = 0, y = 0;
        if (!parseNumber(c.args[0], x) || !parseNumber(c.args[1], y)) return Result::failure("tap-at takes two numbers, X and Y");
        return driver_.tapAt({x, y});
    }
    if (n == "long-press") {
        if (auto r = needArgs(c, 1); !r) return r;
        return driver_.longPress(c.args[0]);
    }
    if (n == "tap-accessory") {
        if (auto r = needArgs(c, 2); !r) return r;
        int s = 0, row = 0;
        if (!parseInt(c.args[0], s) || !parseInt(c.args[1], row)) return Result::failure("tap-accessory takes two row numbers");
        return driver_.tapAccessory(s, row);
    }
    if (n == "tap-row" || n == "swipe-delete") {
        if (auto r = needArgs(c, 2); !r) return r;
        int s = 0, row = 0;
        if (!parseInt(c.args[0], s) || !parseInt(c.args[1], row)) return Result::failure(n + " takes two row numbers");
        return n == "tap-row" ? driver_.tapRow(s, row) : driver_.swipeToDelete(s, row);
    }
    if (n == "type") {
        if (auto r = needArgs(c, 1); !r) return r;
        return driver_.type(c.args[0]);
    }
    if (n == "alert") {
        if (auto r = needArgs(c, 1); !r) return r;
        return driver_.pressAlertButton(c.args[0]);
    }
    if (n == "back") {
        if (auto r = needArgs(c, 0); !r) return r;
        return driver_.back();
    }
    if (n == "scroll") {
        if (auto r = needArgs(c, 1); !r) return r;
        double dy = 0;
        if (!parseNumber(c.args[0], dy)) return Result::failure("scroll takes a distance in points");
        // As a scroll wheel: a positive distance shows what lies further down.
        return driver_.scroll(-dy);
    }
    if (n == "drag") {
        if (auto r = needArgs(c, 3); !r) return r;
        double dx = 0, dy = 0;
        if (!parseNumber(c.args[1], dx) || !parseNumber(c.args[2], dy)) return Result::failure("drag takes a text and two distances, DX and DY");
        return driver_.drag(c.args[0], dx, dy);
    }
    if (n == "swipe") {
        if (auto r = needArgs(c, 1); !r) return r;
        if (c.args[0] != "left" && c.args[0] != "right") return Result::failure("swipe takes left or right");
        return driver_.swipe(c.args[0] == "left");
    }
    if (n == "zoom") {
        if (auto r = needArgs(c, 1); !r) return r;
        double scale = 0;
        if (!parseNumber(c.args[0], scale) || !(scale > 0)) return Result::failure("zoom takes a scale above 0");
        return driver_.zoom(scale);
    }
    if (n == "toggle") {
        if (auto r = needArgs(c, 1); !r) return r;
        return driver_.toggle(c.args[0]);
    }
    if (n == "segment") {
        if (auto r = needArgs(c, 2); !r) return r;
        int index = 0;
        if (!parseInt(c.args[1], index)) return Result::failure("segment takes a label and a segment number");
        return driver_.chooseSegment(c.args[0], index);
    }
    if (n == "pick") {
        if (auto r = needArgs(c, 2); !r) return r;
        int column = 0;
        if (!parseInt(c.args[0], column)) return Result::failure("pick takes a column number and a row's text");
        return driver_.pick(column, c.args[1]);
    }
    if (n == "pick-date") {
        if (auto r = needArgs(c, 1); !r) return r;
        int y = 0, m = 0, d = 0, h = 0, mi = 0;
        char tail = 0;
        const char* arg = c.args[0].c_str();
        // A day, a time (time panels) or a day and a time (date-and-time panels).
        if (std::sscanf(arg, "%4d-%2d-%2dT%2d:%2d%c", &y, &m, &d, &h, &mi, &tail) == 5)
            return driver_.pickDateAndTime(y, m, d, h, mi);
        if (std::strchr(arg, '-') == nullptr && std::sscanf(arg, "%2d:%2d%c", &h, &mi, &tail) == 2)
            return driver_.pickTime(h, mi);
        if (std::sscanf(arg, "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3)
            return Result::failure("pick-date takes a day like 2018-04-02, a time like 08:30 or both like 2018-04-02T08:30");
        return driver_.pickDate(y, m, d);
    }
    if (n == "wait") {
        if (auto r = needArgs(c, 1); !r) return r;
        double s = 0;
        if (!parseNumber(c.args[0], s) || s < 0 || s > 86400 * 366) return Result::failure("wait takes a number of seconds");
        driver_.wait(s);
        return {};
    }
    if (n == "dump") {
        if (auto r = needArgs(c, 0); !r) return r;
        out_ << driver_.dump();
        out_.flush();
        return {};
    }
    if (n == "snapshot") {
        if (auto r = needArgs(c, 1); !r) return r;
        return driver_.snapshot(c.args[0]);
    }
    // ---- The life cycle and what reaches the application from outside ----
    if (n == "background" || n == "foreground" || n == "resign-active") {
        if (auto r = needArgs(c, 0); !r) return r;
        if (n == "background") app.enterBackground();
        else if (n == "foreground") app.enterForeground();
        else app.resignActive();
        return {};
    }
    if (n == "open-url") {
        if (auto r = needArgs(c, 1); !r) return r;
        app.deliverURL(c.args[0]);
        return {};
    }
    if (n == "shortcut") {
        if (auto r = needArgs(c, 1); !r) return r;
        ShortcutItem item;
        item.type = c.args[0];
        for (auto& published : app.shortcutItems())
            if (published.type == item.type) item = published;
        if (!app.performShortcutItem(item))
            return Result::failure("the application did not act on the quick action \"" + item.type + "\"");
        return {};
    }
    if (n == "push" || n == "open-push") {
        if (auto r = needArgs(c, 1); !r) return r;
        auto payload = parseJSON(c.args[0]);
        if (!payload || !payload->is_object()) return Result::failure(n + " takes a JSON object, the message's payload");
        // Arriving in front, the application decides how to show it; opened from outside (or
        // its banner tapped in front), the application is told that the user opened it.
        center.receiveRemoteNotification(*payload);
        if (n == "open-push") app.openNotification(center.delivered().back());
        return {};
    }
    // ---- Time ----
    if (n == "clock") {
        if (auto r = needArgs(c, 1); !r) return r;
        auto when = parseLocalTime(c.args[0]);
        if (!when) return Result::failure("clock takes a local time like 2018-04-02T09:00");
        if (!foundation::Clock::isVirtual()) return Result::failure("the clock can be set only in the headless runner");
        // A person setting the device's time: the wall clock jumps, the boot clock goes on.
        foundation::Clock::setWall(*when);
        center.deliverDueNotifications();
        return {};
    }
    if (n == "zone") {
        if (auto r = needArgs(c, 1); !r) return r;
        if (!knownTimeZone(c.args[0])) return Result::failure("there is no time zone \"" + c.args[0] + "\"");
        setenv("TZ", c.args[0].c_str(), 1);
        tzset();
        // Reminders keep their clock times in the new zone.
        center.deliverDueNotifications();
        return {};
    }
    if (n == "default") {
        if (auto r = needArgs(c, 2); !r) return r;
        auto value = parseJSON(c.args[1]);
        if (!value) return Result::failure("default takes a key and a JSON value (a text in double quotes: '\"text\"')");
        auto& defaults = foundation::UserDefaults::standard();
        defaults.setObject(c.args[0], *value);
        defaults.synchronize();
        return {};
    }
    // ---- Notifications ----
    if (n == "notifications") {
        if (auto r = needArgs(c, 0); !r) return r;
        auto pending = center.pending();
        if (pending.empty()) out_ << "no notification is pending\n";
        int i = 0;
        for (auto& request : pending) {
            auto due = center.nextDelivery(request.identifier).value_or(request.fireDate);
            out_ << "pending " << ++i << ": " << localTimeText(due) << " " << quote(request.alertBody) << " repeat "
                 << repeatName(request.repeat) << "\n";
        }
        i = 0;
        for (auto& d : center.delivered()) out_ << "delivered " << ++i << ": " << describeDelivery(d) << "\n";
        out_.flush();
        return {};
    }
    if (n == "deliver") {
        if (auto r = needArgs(c, 0); !r) return r;
        auto pending = center.pending();
        if (pending.empty()) return Result::failure("no notification is pending");
        auto due = center.nextDelivery(pending.front().identifier).value_or(pending.front().fireDate);
        size_t before = center.delivered().size();
        double wait = due.timeIntervalSince(foundation::Clock::now());
        if (wait > 0) foundation::RunLoop::main().advance(wait);
        center.deliverDueNotifications();
        foundation::RunLoop::main().runUntilIdle();
        auto delivered = center.delivered();
        if (delivered.size() <= before) return Result::failure("the notification due at " + localTimeText(due) + " was not delivered");
        for (size_t k = before; k < delivered.size(); ++k)
            out_ << "delivered " << k + 1 << ": " << describeDelivery(delivered[k]) << "\n";
        out_.flush();
        return {};
    }
    if (n == "open-notification") {
        if (auto r = needArgs(c, 1); !r) return r;
        int index = 0;
        auto delivered = center.delivered();
        if (!parseInt(c.args[0], index)) return Result::failure("open-notification takes the number `notifications` shows");
        if (index < 1 || index > static_cast<int>(delivered.size()))
            return Result::failure("there is no delivered notification " + c.args[0] + " (there " +
                                   (delivered.size() == 1 ? "is 1" : "are " + std::to_string(delivered.size())) + ")");
        app.openNotification(delivered[static_cast<size_t>(index - 1)]);
        return {};
    }
    if (n == "badge") {
        if (auto r = needArgs(c, 0); !r) return r;
        out_ << app.applicationIconBadgeNumber() << "\n";
        out_.flush();
        return {};
    }
    return Result::failure("unknown command \"" + n + "\"");
}

int ScriptRunner::run(const std::string& script) {
    std::string error;
    auto commands = parseScript(script, error);
    if (!commands) {
        err_ << "error: " << error << "\n";
        return 2;
    }
    return run(*commands);
}

int ScriptRunner::run(const std::vector<ScriptCommand>& commands) {
    for (const auto& c : commands) {
        Driver::Result r = execute(c);
        // A terminated application has nothing to show: the replies under way are not waited for,
        // the program ends and stops them.
        if (r && quit_) driver_.runLoop();
        else if (r) driver_.settle();
        if (!r) {
            err_ << "error: line " << c.line << ": " << c.name;
            for (auto& a : c.args) err_ << " " << quote(a);
            err_ << ": " << r.error << "\n";
            return 1;
        }
        if (quit_) break;
    }
    return 0;
}

} // namespace ui
