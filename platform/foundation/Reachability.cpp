#include "platform/foundation/Reachability.h"

#include <atomic>

namespace foundation {
namespace {
std::atomic<Reachability::Status> status{Reachability::Status::ViaWiFi};
}

Reachability::Status Reachability::internetStatus() { return status; }
void Reachability::setInternetStatus(Status s) { status = s; }

} // namespace foundation
