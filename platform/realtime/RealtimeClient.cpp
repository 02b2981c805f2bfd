/*
 * Keeps one process-wide factory behind a mutex; creating a client consults whichever is installed
 * then.
 */
#include "platform/realtime/RealtimeClient.h"

#include "platform/foundation/Mutex.h"

namespace realtime {
namespace {
foundation::Mutex factoryMutex;
Client::Factory& factory() REQUIRES(factoryMutex) {
    static Client::Factory installed;
    return installed;
}
} // namespace

std::unique_ptr<Client> Client::create(const Options& options, ClientDelegate& delegate) {
    Factory make;
    {
        // Only the copy happens under the lock, so the factory itself may call `create` or
        // `setFactory`.
        foundation::MutexLock lock(factoryMutex);
        make = factory();
    }
    return make ? make(options, delegate) : makeWebSocketClient(options, delegate);
}

// An empty `make` brings back the WebSocket client.
void Client::setFactory(Factory make) {
    foundation::MutexLock lock(factoryMutex);
    factory() = std::move(make);
}

} // namespace realtime
