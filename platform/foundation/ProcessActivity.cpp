#include "platform/foundation/ProcessActivity.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "platform/foundation/Folders.h"

namespace foundation {

namespace {

struct Stat {
    pid_t parent = 0;
    ProcessActivity activity;
};

std::optional<Stat> statOf(pid_t pid) {
    auto text = readFile("/proc/" + std::to_string(pid) + "/stat");
    if (!text) return std::nullopt;
    // The fields after the name, which may hold anything, from the state on.
    const auto close = text->rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(text->substr(close + 1));
    std::string field;
    Stat stat;
    for (int i = 3; i <= 17 && fields >> field; ++i) {
        if (i == 3 && (field == "Z" || field == "X")) return std::nullopt; // ended, not yet waited for
        if (i == 3) stat.activity.working = field == "R" || field == "D";
        if (i == 4) stat.parent = static_cast<pid_t>(std::strtol(field.c_str(), nullptr, 10));
        if (i >= 14) stat.activity.ticks += std::strtoull(field.c_str(), nullptr, 10);
    }
    return stat;
}

} // namespace

std::optional<ProcessActivity> activityOf(pid_t pid) {
    auto stat = statOf(pid);
    if (!stat) return std::nullopt;
    return stat->activity;
}

ProcessActivity activityOfDescendants(pid_t pid) {
    std::map<pid_t, Stat> processes;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const auto name = it->path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const auto each = static_cast<pid_t>(std::strtol(name.c_str(), nullptr, 10));
        if (auto stat = statOf(each)) processes.emplace(each, *stat);
    }
    // Every process whose line of parents reaches `pid` (the hops are bounded, as parents
    // change while the list is read).
    ProcessActivity sum;
    for (const auto& [each, stat] : processes) {
        pid_t up = stat.parent;
        for (int hops = 0; up > 0 && up != pid && hops < 64; ++hops) {
            auto found = processes.find(up);
            up = found == processes.end() ? 0 : found->second.parent;
        }
        if (up != pid) continue;
        sum.ticks += stat.activity.ticks;
        sum.working = sum.working || stat.activity.working;
    }
    return sum;
}

} // namespace foundation
