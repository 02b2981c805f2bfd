#include "platform/foundation/ProcessActivity.h"

#include <cstdlib>
#include <sstream>
#include <string>

#include "platform/foundation/Folders.h"

namespace foundation {

std::optional<ProcessActivity> activityOf(pid_t pid) {
    auto text = readFile("/proc/" + std::to_string(pid) + "/stat");
    if (!text) return std::nullopt;
    // The fields after the name, which may hold anything, from the state on.
    const auto close = text->rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(text->substr(close + 1));
    std::string field;
    ProcessActivity activity;
    for (int i = 3; i <= 17 && fields >> field; ++i) {
        if (i == 3 && (field == "Z" || field == "X")) return std::nullopt; // ended, not yet waited for
        if (i == 3) activity.working = field == "R" || field == "D";
        if (i >= 14) activity.ticks += std::strtoull(field.c_str(), nullptr, 10);
    }
    return activity;
}

} // namespace foundation
