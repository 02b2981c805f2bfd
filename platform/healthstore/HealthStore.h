#pragma once

namespace healthstore {

// The device's health data store. So far only whether this device has one; tests steer it.
class HealthStore {
public:
    // Available unless a test said otherwise.
    static bool isHealthDataAvailable();
    static void setHealthDataAvailable(bool available);
    static void reset();
};

} // namespace healthstore
