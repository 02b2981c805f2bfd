#pragma once
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "platform/foundation/UserInfo.h"

namespace foundation {

// Errors of the system calls; the code is the errno value (ENOSPC: the device is full).
inline constexpr const char* POSIXErrorDomain = "NSPOSIXErrorDomain";

// A failure: a domain, a code and details. The description, when there is one, is under
// "description" in userInfo.
struct Error {
    std::string domain;
    long code = 0;
    UserInfo userInfo = UserInfo::object();

    Error() = default;
    Error(std::string d, long c) : domain(std::move(d)), code(c) {}
    Error(std::string d, long c, nlohmann::json info);
    static Error withDescription(std::string domain, long code, const std::string& description);

    std::string localizedDescription() const;
    bool operator==(const Error& other) const { return domain == other.domain && code == other.code; }
};

} // namespace foundation
