#pragma once
#include <string>

// The older contacts-based partner sync. So far the manager the application delegate keeps
// for the process, with the account of the contacts service; the partner issue adds the
// request chain of a push.
class GContactsSyncManager {
public:
    GContactsSyncManager() = default;

    // The account of the contacts data service used by the next request (kept in memory only).
    void setUsername(const std::string& username) { username_ = username; }
    void setPassword(const std::string& password) { password_ = password; }
    const std::string& username() const { return username_; }

private:
    std::string username_;
    std::string password_;
};
