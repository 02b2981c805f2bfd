#pragma once
// The process-wide state the tests share (environment, time zone, user defaults, test seams and
// whatever a floor above adds), read before and after every test: a test that leaves any of it
// other than it found it fails, naming what changed.

#include <functional>
#include <map>
#include <string>

namespace testsupport {

// One piece of shared state as text, or as named parts (an environment's variables) so that a
// failure names only the parts that changed.
using SharedStateReading = std::map<std::string, std::string>;
using SharedStateProbe = std::function<SharedStateReading()>;

// Adds a probe under `name`; called before the tests start (from a static initializer is fine).
void watchSharedState(std::string name, SharedStateProbe probe);

// What changed between two readings of all probes: one line per changed part; empty when none.
std::string describeSharedStateChange(const std::map<std::string, SharedStateReading>& before,
                                      const std::map<std::string, SharedStateReading>& after);
std::map<std::string, SharedStateReading> readSharedState();

// Adds the check to the running test program, with the probes of the platform's own state.
void checkSharedStateAroundEachTest();

} // namespace testsupport
