#include "platform/ui/Script.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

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

} // namespace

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

ScriptRunner::ScriptRunner(Driver& driver, std::ostream& out, std::ostream& err) : driver_(driver), out_(out), err_(err) {
    handlers_["background"] = [](const std::vector<std::string>&) {
        Application::shared().enterBackground();
        return Driver::Result{};
    };
    handlers_["foreground"] = [](const std::vector<std::string>&) {
        Application::shared().enterForeground();
        return Driver::Result{};
    };
    handlers_["open-url"] = [](const std::vector<std::string>& args) {
        Application::shared().deliverURL(args.at(0));
        return Driver::Result{};
    };
}

void ScriptRunner::setHandler(const std::string& name, Handler handler) { handlers_[name] = std::move(handler); }

Driver::Result ScriptRunner::execute(const ScriptCommand& c) {
    const std::string& n = c.name;
    if (n == "quit") {
        if (auto r = needArgs(c, 0); !r) return r;
        quit_ = true;
        return {};
    }
    if (n == "tap") {
        if (auto r = needArgs(c, 1); !r) return r;
        return driver_.tap(c.args[0]);
    }
    if (n == "tap-row") {
        if (auto r = needArgs(c, 2); !r) return r;
        int s = 0, row = 0;
        if (!parseInt(c.args[0], s) || !parseInt(c.args[1], row)) return Driver::Result::failure("tap-row takes two row numbers");
        return driver_.tapRow(s, row);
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
    if (n == "wait") {
        if (auto r = needArgs(c, 1); !r) return r;
        double s = 0;
        if (!parseNumber(c.args[0], s) || s < 0 || s > 86400 * 366) return Driver::Result::failure("wait takes a number of seconds");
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
    auto it = handlers_.find(n);
    if (it == handlers_.end()) return Driver::Result::failure("unknown command \"" + n + "\"");
    if (n == "open-url")
        if (auto r = needArgs(c, 1); !r) return r;
    if (n == "background" || n == "foreground" || n == "launch")
        if (auto r = needArgs(c, 0); !r) return r;
    return it->second(c.args);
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
        if (r) driver_.settle();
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
