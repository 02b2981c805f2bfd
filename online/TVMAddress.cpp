#include "online/TVMAddress.h"

#include <mutex>

namespace tvm {
namespace {

std::mutex settingsMutex;
std::string addressOverride;
std::string authorityFile;

} // namespace

const std::string& bundleIdentifier() {
    static const std::string identifier = "com.menolia.app";
    return identifier;
}

std::string serviceAddress() {
    std::lock_guard lock(settingsMutex);
    return addressOverride.empty() ? std::string("https://tvm.menolia.invalid") : addressOverride;
}

void setServiceAddressOverride(const std::string& address) {
    std::lock_guard lock(settingsMutex);
    addressOverride = address;
}

std::string certificateAuthorityFile() {
    std::lock_guard lock(settingsMutex);
    return authorityFile;
}

void setCertificateAuthorityFile(const std::string& path) {
    std::lock_guard lock(settingsMutex);
    authorityFile = path;
}

} // namespace tvm
