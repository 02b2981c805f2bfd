#include "platform/cookies/CookieStorage.h"

namespace cookies {

CookieStorage& CookieStorage::shared() {
    static CookieStorage storage;
    return storage;
}

AcceptPolicy CookieStorage::cookieAcceptPolicy() const {
    std::lock_guard lock(mutex_);
    return policy_;
}

void CookieStorage::setCookieAcceptPolicy(AcceptPolicy policy) {
    std::lock_guard lock(mutex_);
    policy_ = policy;
}

void CookieStorage::reset() { setCookieAcceptPolicy(AcceptPolicy::OnlyFromMainDocumentDomain); }

} // namespace cookies
