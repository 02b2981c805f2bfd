#pragma once
#include <mutex>

namespace cookies {

// Which cookies the shared cookie storage accepts.
enum class AcceptPolicy : long {
    Always = 0,
    Never = 1,
    OnlyFromMainDocumentDomain = 2,
};

// The process's shared cookie storage, as far as the application configures it: its accept
// policy. The platform starts with OnlyFromMainDocumentDomain. Thread-safe.
class CookieStorage {
public:
    static CookieStorage& shared();

    AcceptPolicy cookieAcceptPolicy() const;
    void setCookieAcceptPolicy(AcceptPolicy policy);
    // Tests: back to the platform's policy.
    void reset();

private:
    CookieStorage() = default;
    mutable std::mutex mutex_;
    AcceptPolicy policy_ = AcceptPolicy::OnlyFromMainDocumentDomain;
};

} // namespace cookies
