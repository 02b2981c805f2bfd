#pragma once
#include <string>

// Where the storage-credential classes find their settings. Each is read through one function
// here so that the service environment and the application information can take their place.
namespace tvm {

// The application's bundle identifier, the prefix of the keychain items.
const std::string& bundleIdentifier();

// The token-vending service's address: the override when one is set, else a placeholder that
// never resolves. (To read MNServiceConfiguration::tvmHost of the installed environment.)
std::string serviceAddress();
void setServiceAddressOverride(const std::string& address); // "" clears it

// A file of certificate authorities to trust for HTTPS in place of the system's ("" = the
// system's). Tests trust the certificate of their loopback server through it.
std::string certificateAuthorityFile();
void setCertificateAuthorityFile(const std::string& path);

} // namespace tvm
