#include "platform/foundation/ProcessActivity.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/foundation/Folders.h"

namespace foundation {

namespace {

struct Stat {
    pid_t parent = 0;
    ProcessActivity activity;
    bool ended = false; // not yet waited for; its children may still be at work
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
        if (i == 3) stat.ended = field == "Z" || field == "X";
        if (i == 3) stat.activity.working = field == "R" || field == "D";
        if (i == 4) stat.parent = static_cast<pid_t>(std::strtol(field.c_str(), nullptr, 10));
        if (i >= 14) stat.activity.ticks += std::strtoull(field.c_str(), nullptr, 10);
    }
    return stat;
}

} // namespace

std::optional<ProcessActivity> activityOf(pid_t pid) {
    auto stat = statOf(pid);
    if (!stat || stat->ended) return std::nullopt;
    return stat->activity;
}

namespace {

// Every process below `pid`, with what it is doing, found by the parent each one names (which
// also finds those in a namespace of their own).
std::map<pid_t, Stat> processesBelow(pid_t pid) {
    std::map<pid_t, Stat> processes;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const auto name = it->path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const auto each = static_cast<pid_t>(std::strtol(name.c_str(), nullptr, 10));
        if (auto stat = statOf(each)) processes.emplace(each, *stat);
    }
    // Those whose line of parents reaches `pid` (the hops are bounded, as parents change while
    // the list is read).
    std::map<pid_t, Stat> below;
    for (const auto& [each, stat] : processes) {
        pid_t up = stat.parent;
        for (int hops = 0; up > 0 && up != pid && hops < 64; ++hops) {
            auto found = processes.find(up);
            up = found == processes.end() ? 0 : found->second.parent;
        }
        if (up == pid) below.emplace(each, stat);
    }
    return below;
}

} // namespace

ProcessActivity activityOfDescendants(pid_t pid) {
    ProcessActivity sum;
    for (const auto& [each, stat] : processesBelow(pid)) {
        if (stat.ended) continue;
        sum.ticks += stat.activity.ticks;
        sum.working = sum.working || stat.activity.working;
    }
    return sum;
}

std::vector<pid_t> descendantsOf(pid_t pid) {
    std::vector<pid_t> pids;
    for (const auto& [each, stat] : processesBelow(pid)) pids.push_back(each);
    return pids;
}

} // namespace foundation
