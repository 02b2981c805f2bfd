#include "platform/foundation/Error.h"

namespace foundation {

Error Error::withDescription(std::string domain, long code, const std::string& description) {
    return Error(std::move(domain), code, nlohmann::json{{"description", description}});
}

std::string Error::localizedDescription() const {
    if (userInfo.is_object())
        if (auto it = userInfo.find("description"); it != userInfo.end() && it->is_string())
            return it->get<std::string>();
    return "The operation couldn't be completed. (" + domain + " error " + std::to_string(code) + ".)";
}

} // namespace foundation
