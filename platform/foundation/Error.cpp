/*
 * Builds errors whose details carry a readable text, and falls back to domain and code when that
 * text isn't a string.
 */
#include "platform/foundation/Error.h"

#include <nlohmann/json.hpp>

namespace foundation {

Error::Error(std::string d, long c, nlohmann::json info)
    : domain(std::move(d)), code(c), userInfo(std::move(info)) {}

Error Error::withDescription(std::string domain, long code, const std::string& description) {
    // One pair led by a string makes a JSON object here, not an array.
    return Error(std::move(domain), code, nlohmann::json{{"description", description}});
}

std::string Error::localizedDescription() const {
    if (const nlohmann::json& description = userInfo["description"]; description.is_string())
        return description.get<std::string>();
    // Domain "NSPOSIXErrorDomain" with code 28 ends in "(NSPOSIXErrorDomain error 28.)".
    return "The operation couldn't be completed. (" + domain + " error " + std::to_string(code) + ".)";
}

} // namespace foundation
