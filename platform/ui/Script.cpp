/*
 * Turns the text of a script into commands and runs them in order against the driver, the
 * application object, the clock, the defaults and the notification centre. The text is parsed to
 * its end before the first command runs, so a malformed last line keeps the whole script from
 * starting. A command's name is looked up among the host's handlers and then in a fixed table,
 * which gives its argument count and its function. Failures travel back as results with a reason,
 * and the first one ends the run.
 */
#include "platform/ui/Script.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/foundation/Clock.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/notifications/Center.h"
#include "platform/ui/Application.h"

namespace ui {
namespace {

// The whole text must be one finite number: strtod stops at the first character it cannot use, so
// "12px" leaves `end` on the "p" and is refused. "inf" and "nan" parse but fail the last test.
// `out` may have been written even when the answer is false.
bool parseNumber(const std::string& s, double& out) {
    if (s.empty()) return false;
    // strtod sets errno on overflow but does not clear it, so an older error would otherwise be
    // taken for this number's.
    errno = 0;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return errno == 0 && end && *end == '\0' && std::isfinite(out);
}

bool parseInt(const std::string& s, int& out) {
    // Nine characters at most keep the value within an int, since 999999999 fits in 32 bits. A
    // minus sign counts as one of the nine, and alone it is no number.
    if (s.empty() || s.size() > 9) return false;
    for (size_t i = 0; i < s.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i])) && !(i == 0 && s[i] == '-' && s.size() > 1)) return false;
    out = std::atoi(s.c_str());
    return true;
}

// An empty Result means success, so the caller goes on unless the count differs.
Driver::Result needArgs(const ScriptCommand& c, size_t n) {
    if (c.args.size() != n)
        return Driver::Result::failure(c.name + " takes " + std::to_string(n) + " argument" + (n == 1 ? "" : "s") +
                                       ", not " + std::to_string(c.args.size()));
    return {};
}

// The last argument turns exceptions off: malformed text comes back as a discarded value. The text
// `null` is valid JSON and gives an optional that holds a null, not nullopt.
std::optional<nlohmann::json> parseJSON(const std::string& text) {
    auto value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

std::string localTimeText(foundation::Date date) {
    // Rounded down, not towards zero: -0.5 becomes -1, the last second before 1970, where a plain
    // cast would give 0.
    std::time_t t = static_cast<std::time_t>(std::floor(date.timeIntervalSince1970()));
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    // Seconds are written only when they are not zero, so 09:00:00 reads as 09:00.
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
    // Reached only by a value outside the enumerators. Without a default case the compiler can
    // warn when a new enumerator is not handled.
    return "?";
}

std::string describeDelivery(const notifications::Delivery& d) {
    std::string line = localTimeText(d.fireDate) + " ";
    if (d.remote) line += "push " + foundation::jsonKeepingBytes(d.request.userInfo);
    else line += quote(d.request.alertBody);
    // The note appears only for a delivery made in the foreground; the alert bit of the
    // presentation decides whether it says "shown".
    if (d.inForeground) line += d.presentation & notifications::kPresentAlert ? " (in front, shown)" : " (in front)";
    return line;
}

// A zone of the system's time zone database ("Europe/Berlin", "UTC").
bool knownTimeZone(const std::string& name) {
    // The name is joined to a directory below: a leading "/" would replace that directory and ".."
    // would climb out of it.
    if (name.empty() || name.front() == '/' || name.find("..") != std::string::npos) return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '/' && c != '_' && c != '-' && c != '+') return false;
    // With an error code a failed lookup answers false instead of throwing. A directory such as
    // "Europe" is no regular file and is refused as well.
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::path("/usr/share/zoneinfo") / name, ec);
}

} // namespace

std::optional<foundation::Date> parseLocalTime(const std::string& text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char tail = 0;
    // The count of fields read tells the form: 5 without seconds, 6 with them. The last %c catches
    // whatever follows the seconds, which makes 7 and is refused.
    int n = std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail);
    if (n == 5) {
        // Five fields also come from "09:00Z" or "09:00:xx", where the first scan stopped at the
        // seconds. Scanned again with %c right after the minutes, such a tail makes 6 and is
        // refused.
        if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d%c", &y, &mo, &d, &h, &mi, &tail) != 5) return std::nullopt;
        s = 0;
    } else if (n != 6) {
        return std::nullopt;
    }
    // Any year the program's dates cover, before 1970 as after: a history reaching back decades
    // is tried at its own time.
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59 || y < 1900 ||
        y > 2099)
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // Lets mktime find out whether summer time holds at that moment in the current zone.
    tm.tm_isdst = -1;
    // -1 is also the second before 1970: only a weekday left unset says mktime failed.
    tm.tm_wday = -1;
    std::time_t t = std::mktime(&tm);
    // mktime carries days that do not exist into the next month: 2018-02-30 becomes 2 March, so
    // the changed day shows that the date was not real.
    if (tm.tm_wday == -1 || tm.tm_mday != d) return std::nullopt;
    return foundation::Date(static_cast<double>(t));
}

// One pass over the characters: `word` gathers the current word, endWord moves it into `current`,
// and endCommand moves `current` into the list. On an error the commands gathered so far are
// dropped.
std::optional<std::vector<ScriptCommand>> parseScript(const std::string& text, std::string& error) {
    std::vector<ScriptCommand> commands;
    ScriptCommand current;
    std::string word;
    bool inWord = false, quoted = false;
    int line = 1;
    // The first word becomes the name, later ones the arguments. inWord, not the length of the
    // word, tells whether there is one, so `type ""` still gets its empty argument.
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
        // A word that runs up to the end of the line has not been closed yet and would be missing
        // from the command.
        endWord();
        // Blank lines, comment lines and a doubled ";" leave no name and so add no command.
        if (!current.name.empty()) commands.push_back(current);
        current = ScriptCommand{};
        current.line = line;
    };
    current.line = 1;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Opens a text only at the start of a word: in don't the quote is an ordinary character.
        if (c == '\'' && !inWord) {
            // Taken as it stands: JSON carries its own double quotes and backslashes.
            size_t close = text.find_first_of("'\n", i + 1);
            // The search stops at a quote or a line end, whichever comes first, so a text cannot
            // run over into the next line.
            if (close == std::string::npos || text[close] != '\'') {
                error = "line " + std::to_string(line) + ": a text without its closing quote";
                return std::nullopt;
            }
            inWord = true;
            quoted = true;
            word = text.substr(i + 1, close - i - 1);
            // Left on the closing quote; the loop's own step moves past it.
            i = close;
            // The closing quote ends the argument without a space after it: 'a''b' gives two
            // arguments.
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
                // The backslash takes the next character with it, so \" does not close the text.
                // Apart from n, t and b the character stands for itself, which covers \" and \\.
                if (text[j] == '\\' && j + 1 < text.size()) {
                    char e = text[++j];
                    word += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'b' ? '\b' : e;
                } else {
                    word += text[j];
                }
            }
            // The loop above ends at a quote, at a line end or at the end of the script; only the
            // quote closes the text.
            if (j >= text.size() || text[j] != '"') {
                error = "line " + std::to_string(line) + ": a text without its closing quote";
                return std::nullopt;
            }
            i = j;
            endWord();
            continue;
        }
        // Inside a word "#" is an ordinary character, so an address keeps its fragment.
        if (c == '#' && !inWord) {
            while (i + 1 < text.size() && text[i + 1] != '\n') ++i;
            // The skip stops before the line end, so the next step still ends the command and
            // counts the line.
            continue;
        }
        if (c == '\n' || c == ';') {
            endCommand();
            // endCommand has already given the next command the present line, which is right after
            // ";"; after a line end the count moves on first.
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
    // The last line may lack a line end; its command is closed here.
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

// The driver and both streams are held by reference and must outlive the runner.
ScriptRunner::ScriptRunner(Driver& driver, std::ostream& out, std::ostream& err) : driver_(driver), out_(out), err_(err) {}

// A second handler under the same name takes the place of the first.
void ScriptRunner::setHandler(const std::string& name, Handler handler) { handlers_[name] = std::move(handler); }

namespace {

// What a command of the runner works on besides the application's singletons.
struct CommandContext {
    Driver& driver;
    std::ostream& out;
    // Refers to the runner's own flag, so a command that sets it is seen by run() right after.
    bool& quit;
};

using Result = Driver::Result;

// A command of the runner: its name, how many arguments it takes (checked before it runs) and
// what it does.
struct RunnerCommand {
    std::string_view name;
    size_t args;
    // A plain function pointer: the lambdas in the table can capture nothing, and what they need
    // comes through `ctx`.
    Result (*run)(CommandContext& ctx, const ScriptCommand& c);
};

// Serves two table entries and tells them apart by the command's name. Only the form of the
// numbers is checked here.
Result tapRowOrDelete(CommandContext& ctx, const ScriptCommand& c) {
    int s = 0, row = 0;
    if (!parseInt(c.args[0], s) || !parseInt(c.args[1], row)) return Result::failure(c.name + " takes two row numbers");
    return c.name == "tap-row" ? ctx.driver.tapRow(s, row) : ctx.driver.swipeToDelete(s, row);
}

// Serves three entries. The last branch takes whatever is not named before it, so a further
// command sharing this function needs a branch of its own.
Result lifeCycle(CommandContext&, const ScriptCommand& c) {
    auto& app = Application::shared();
    if (c.name == "background") app.enterBackground();
    else if (c.name == "foreground") app.enterForeground();
    else app.resignActive();
    return {};
}

Result push(CommandContext&, const ScriptCommand& c) {
    auto payload = parseJSON(c.args[0]);
    // Valid JSON of another kind, such as 5 or [1], is refused too.
    if (!payload || !payload->is_object()) return Result::failure(c.name + " takes a JSON object, the message's payload");
    auto& center = notifications::Center::shared();
    // Arriving in front, the application decides how to show it; opened from outside (or
    // its banner tapped in front), the application is told that the user opened it.
    center.receiveRemoteNotification(*payload);
    // Opens the last entry of the delivered list, so it relies on the call above having put the
    // new message at the end.
    if (c.name == "open-push") Application::shared().openNotification(center.delivered().back());
    return {};
}

// Searched from the front by name. The argument count is checked before a function is called,
// which is why the functions index c.args without looking at its size.
const RunnerCommand kRunnerCommands[] = {
    {"quit", 0,
     [](CommandContext& ctx, const ScriptCommand&) -> Result {
         ctx.quit = true;
         // As closing it from the application switcher: it leaves the front, then terminates.
         auto& app = Application::shared();
         // Before a launch there is no delegate; then only the flag is set and the script ends.
         if (app.delegate()) {
             app.resignActive();
             app.terminate();
         }
         return {};
     }},
    {"tap", 1, [](CommandContext& ctx, const ScriptCommand& c) { return ctx.driver.tap(c.args[0]); }},
    {"tap-link", 1, [](CommandContext& ctx, const ScriptCommand& c) { return ctx.driver.tapLink(c.args[0]); }},
    {"tap-at", 2,
     [](CommandContext& ctx, const ScriptCommand& c) {
         double x = 0, y = 0;
         if (!parseNumber(c.args[0], x) || !parseNumber(c.args[1], y)) return Result::failure("tap-at takes two numbers, X and Y");
         return ctx.driver.tapAt({x, y});
     }},
    {"long-press", 1, [](CommandContext& ctx, const ScriptCommand& c) { return ctx.driver.longPress(c.args[0]); }},
    {"tap-accessory", 2,
     [](CommandContext& ctx, const ScriptCommand& c) {
         int s = 0, row = 0;
         if (!parseInt(c.args[0], s) || !parseInt(c.args[1], row)) return Result::failure("tap-accessory takes two row numbers");
         return ctx.driver.tapAccessory(s, row);
     }},
    {"tap-row", 2, tapRowOrDelete},
    {"swipe-delete", 2, tapRowOrDelete},
    {"type", 1, [](CommandContext& ctx, const ScriptCommand& c) { return ctx.driver.type(c.args[0]); }},
    {"alert", 1, [](CommandContext& ctx, const ScriptCommand& c) { return ctx.driver.pressAlertButton(c.args[0]); }},
    {"back", 0, [](CommandContext& ctx, const ScriptCommand&) { return ctx.driver.back(); }},
    {"scroll", 1,
     [](CommandContext& ctx, const ScriptCommand& c) {
         double dy = 0;
         if (!parseNumber(c.args[0], dy)) return Result::failure("scroll takes a distance in points");
         // As a scroll wheel: a positive distance shows what lies further down.
         return ctx.driver.scroll(-dy);
     }},
    {"drag", 3,
     [](CommandContext& ctx, const ScriptCommand& c) {
         double dx = 0, dy = 0;
         if (!parseNumber(c.args[1], dx) || !parseNumber(c.args[2], dy))
             return Result::failure("drag takes a text and two distances, DX and DY");
         return ctx.driver.drag(c.args[0], dx, dy);
     }},
    {"swipe", 1,
     [](CommandContext& ctx, const ScriptCommand& c) {
         if (c.args[0] != "left" && c.args[0] != "right") return Result::failure("swipe takes left or right");
         return ctx.driver.swipe(c.args[0] == "left");
     }},
    {"zoom", 1,
     [](CommandContext& ctx, const ScriptCommand& c) {
         double scale = 0;
         if (!parseNumber(c.args[0], scale) || !(scale > 0)) return Result::failure("zoom takes a scale above 0");
         return ctx.driver.zoom(scale);
     }},
    {"toggle", 1, [](CommandContext& ctx, const ScriptCommand& c) { return ctx.driver.toggle(c.args[0]); }},
    {"segment", 2,
     [](CommandContext& ctx, const ScriptCommand& c) {
         int index = 0;
         if (!parseInt(c.args[1], index)) return Result::failure("segment takes a label and a segment number");
         return ctx.driver.chooseSegment(c.args[0], index);
     }},
    {"pick", 2,
     [](CommandContext& ctx, const ScriptCommand& c) {
         int column = 0;
         if (!parseInt(c.args[0], column)) return Result::failure("pick takes a column number and a row's text");
         return ctx.driver.pick(column, c.args[1]);
     }},
    {"pick-date", 1,
     [](CommandContext& ctx, const ScriptCommand& c) {
         // Three forms are tried in turn. Each scan ends in %c, so trailing text raises the count
         // and that form no longer matches. The scans judge the form alone; the numbers go to the
         // driver as they were read.
         int y = 0, m = 0, d = 0, h = 0, mi = 0;
         char tail = 0;
         const char* arg = c.args[0].c_str();
         // A day, a time (time panels) or a day and a time (date-and-time panels).
         if (std::sscanf(arg, "%4d-%2d-%2dT%2d:%2d%c", &y, &m, &d, &h, &mi, &tail) == 5)
             return ctx.driver.pickDateAndTime(y, m, d, h, mi);
         // %2d also accepts a sign, so "08:-5" would count as a time without the test for "-".
         if (std::strchr(arg, '-') == nullptr && std::sscanf(arg, "%2d:%2d%c", &h, &mi, &tail) == 2)
             return ctx.driver.pickTime(h, mi);
         // "2018-04-02" gives 3; "2018-04-02T" gives 4 and is refused.
         if (std::sscanf(arg, "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3)
             return Result::failure("pick-date takes a day like 2018-04-02, a time like 08:30 or both like 2018-04-02T08:30");
         return ctx.driver.pickDate(y, m, d);
     }},
    {"wait", 1,
     [](CommandContext& ctx, const ScriptCommand& c) -> Result {
         double s = 0;
         // Zero is allowed; the upper limit is 366 days, 31622400 seconds.
         if (!parseNumber(c.args[0], s) || s < 0 || s > 86400 * 366) return Result::failure("wait takes a number of seconds");
         ctx.driver.wait(s);
         return {};
     }},
    {"dump", 0,
     [](CommandContext& ctx, const ScriptCommand&) -> Result {
         ctx.out << ctx.driver.dump();
         // Flushed so that the text is out before the next command runs.
         ctx.out.flush();
         return {};
     }},
    {"snapshot", 1, [](CommandContext& ctx, const ScriptCommand& c) { return ctx.driver.snapshot(c.args[0]); }},

    // ---- The life cycle and what reaches the application from outside ----
    {"background", 0, lifeCycle},
    {"foreground", 0, lifeCycle},
    {"resign-active", 0, lifeCycle},
    {"open-url", 1,
     [](CommandContext&, const ScriptCommand& c) -> Result {
         Application::shared().deliverURL(c.args[0]);
         return {};
     }},
    {"shortcut", 1,
     [](CommandContext&, const ScriptCommand& c) -> Result {
         auto& app = Application::shared();
         ShortcutItem item;
         item.type = c.args[0];
         // The item starts with nothing but its type. A published one of that type replaces it
         // whole, so its other fields go along; a type that is not published is still handed to
         // the application.
         for (auto& published : app.shortcutItems())
             if (published.type == item.type) item = published;
         if (!app.performShortcutItem(item))
             return Result::failure("the application did not act on the quick action \"" + item.type + "\"");
         return {};
     }},
    {"push", 1, push},
    {"open-push", 1, push},

    // ---- Time ----
    {"clock", 1,
     [](CommandContext&, const ScriptCommand& c) -> Result {
         auto when = parseLocalTime(c.args[0]);
         if (!when) return Result::failure("clock takes a local time like 2018-04-02T09:00, in the years 1900 to 2099");
         // Only a virtual clock can be moved, so on a real one the command fails without touching
         // anything.
         if (!foundation::Clock::isVirtual()) return Result::failure("the clock can be set only in the headless runner");
         // A person setting the device's time: the wall clock jumps, the boot clock goes on.
         foundation::Clock::setWall(*when);
         // The jump may have passed the times of pending notifications; they are delivered now,
         // within this command.
         notifications::Center::shared().deliverDueNotifications();
         return {};
     }},
    {"zone", 1,
     [](CommandContext&, const ScriptCommand& c) -> Result {
         // Checked beforehand because tzset reports no error for a zone it does not know.
         if (!knownTimeZone(c.args[0])) return Result::failure("there is no time zone \"" + c.args[0] + "\"");
         setenv("TZ", c.args[0].c_str(), 1);
         // Makes the C library read TZ again; localtime_r by itself need not do so.
         tzset();
         // Reminders keep their clock times in the new zone.
         notifications::Center::shared().deliverDueNotifications();
         return {};
     }},
    {"default", 2,
     [](CommandContext&, const ScriptCommand& c) -> Result {
         // A bare word is not JSON: hello is refused, while '"hello"' passes, the single quotes
         // keeping the double ones for the parser.
         auto value = parseJSON(c.args[1]);
         if (!value) return Result::failure("default takes a key and a JSON value (a text in double quotes: '\"text\"')");
         auto& defaults = foundation::UserDefaults::standard();
         defaults.setObject(c.args[0], *value);
         defaults.synchronize();
         return {};
     }},

    // ---- Notifications ----
    {"notifications", 0,
     [](CommandContext& ctx, const ScriptCommand&) -> Result {
         auto& center = notifications::Center::shared();
         auto pending = center.pending();
         if (pending.empty()) ctx.out << "no notification is pending\n";
         int i = 0;
         for (auto& request : pending) {
             // The centre's next delivery comes first, and the request's own date serves when
             // there is none.
             auto due = center.nextDelivery(request.identifier).value_or(request.fireDate);
             ctx.out << "pending " << ++i << ": " << localTimeText(due) << " " << quote(request.alertBody) << " repeat "
                     << repeatName(request.repeat) << "\n";
         }
         // Delivered entries are numbered from 1 again; these are the numbers open-notification
         // takes.
         i = 0;
         for (auto& d : center.delivered()) ctx.out << "delivered " << ++i << ": " << describeDelivery(d) << "\n";
         ctx.out.flush();
         return {};
     }},
    {"deliver", 0,
     [](CommandContext& ctx, const ScriptCommand&) -> Result {
         // Moves time forward to the first pending notification and prints what was delivered on
         // the way, which may be more than that one.
         auto& center = notifications::Center::shared();
         auto pending = center.pending();
         if (pending.empty()) return Result::failure("no notification is pending");
         auto due = center.nextDelivery(pending.front().identifier).value_or(pending.front().fireDate);
         // Remembered so that only entries added after this point count as new.
         size_t before = center.delivered().size();
         // Zero or negative when the notification is already due; then time does not move. Due at
         // 09:00 with the clock at 08:59, the loop advances by 60 seconds.
         double wait = due.timeIntervalSince(foundation::Clock::now());
         if (wait > 0) foundation::RunLoop::main().advance(wait);
         // Covers a notification that was due already, for which the loop was not advanced.
         center.deliverDueNotifications();
         foundation::RunLoop::main().runUntilIdle();
         auto delivered = center.delivered();
         if (delivered.size() <= before)
             return Result::failure("the notification due at " + localTimeText(due) + " was not delivered");
         // Numbered as `notifications` numbers them: with two delivered before, the first new one
         // prints as 3.
         for (size_t k = before; k < delivered.size(); ++k)
             ctx.out << "delivered " << k + 1 << ": " << describeDelivery(delivered[k]) << "\n";
         ctx.out.flush();
         return {};
     }},
    {"open-notification", 1,
     [](CommandContext&, const ScriptCommand& c) -> Result {
         int index = 0;
         auto delivered = notifications::Center::shared().delivered();
         if (!parseInt(c.args[0], index)) return Result::failure("open-notification takes the number `notifications` shows");
         // Numbers count from 1: with two delivered, 1 and 2 pass, 0 and 3 are refused. The size
         // is cast so that both sides of the comparison are signed.
         if (index < 1 || index > static_cast<int>(delivered.size()))
             return Result::failure("there is no delivered notification " + c.args[0] + " (there " +
                                    (delivered.size() == 1 ? "is 1" : "are " + std::to_string(delivered.size())) + ")");
         Application::shared().openNotification(delivered[static_cast<size_t>(index - 1)]);
         return {};
     }},
    {"badge", 0,
     [](CommandContext& ctx, const ScriptCommand&) -> Result {
         ctx.out << Application::shared().applicationIconBadgeNumber() << "\n";
         ctx.out.flush();
         return {};
     }},
};

} // namespace

// The host's handlers come first, so one of them can stand in for a command of the table, and the
// count check does not apply to it.
Driver::Result ScriptRunner::execute(const ScriptCommand& c) {
    // The host's own commands (launch) check their arguments themselves.
    if (auto it = handlers_.find(c.name); it != handlers_.end()) return it->second(c.args);
    for (const RunnerCommand& command : kRunnerCommands) {
        if (command.name != c.name) continue;
        if (auto r = needArgs(c, command.args); !r) return r;
        CommandContext ctx{driver_, out_, quit_};
        return command.run(ctx, c);
    }
    return Result::failure("unknown command \"" + c.name + "\"");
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
        // The message repeats the command with its arguments quoted again, so that a text with
        // spaces can be told from several words.
        if (!r) {
            err_ << "error: line " << c.line << ": " << c.name;
            for (auto& a : c.args) err_ << " " << quote(a);
            err_ << ": " << r.error << "\n";
            return 1;
        }
        // Commands after quit are not run, and the script still counts as successful.
        if (quit_) break;
    }
    return 0;
}

} // namespace ui
