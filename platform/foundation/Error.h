#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace foundation {

// Errors of the system calls; the code is the errno value (ENOSPC: the device is full).
inline constexpr const char* POSIXErrorDomain = "NSPOSIXErrorDomain";

// A failure: a domain, a code and details. The description, when there is one, is under
// "description" in userInfo.
struct Error {
    std::string domain;
    long code = 0;
    nlohmann::json userInfo = nlohmann::json::object();

    Error() = default;
    Error(std::string d, long c, nlohmann::json info = nlohmann::json::object())
        : domain(std::move(d)), code(c), userInfo(std::move(info)) {}
    static Error withDescription(std::string domain, long code, const std::string& description);

    std::string localizedDescription() const;
    bool operator==(const Error& other) const { return domain == other.domain && code == other.code; }
};

} // namespace foundation
