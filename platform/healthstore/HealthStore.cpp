#include "platform/healthstore/HealthStore.h"

#include <atomic>

namespace healthstore {

namespace {
std::atomic<bool> available{true};
}

bool HealthStore::isHealthDataAvailable() { return available.load(); }
void HealthStore::setHealthDataAvailable(bool on) { available.store(on); }
void HealthStore::reset() { available.store(true); }

} // namespace healthstore
