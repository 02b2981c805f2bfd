#include "platform/realtime/RealtimeClient.h"

#include <mutex>

namespace realtime {
namespace {
std::mutex factoryMutex;
Client::Factory& factory() {
    static Client::Factory installed;
    return installed;
}
} // namespace

std::unique_ptr<Client> Client::create(const Options& options, ClientDelegate& delegate) {
    Factory make;
    {
        std::lock_guard lock(factoryMutex);
        make = factory();
    }
    return make ? make(options, delegate) : makeWebSocketClient(options, delegate);
}

void Client::setFactory(Factory make) {
    std::lock_guard lock(factoryMutex);
    factory() = std::move(make);
}

} // namespace realtime
