#include "platform/ui/SettingsPage.h"

#include <mutex>

namespace ui {
namespace {

struct State {
    std::mutex mutex;
    std::string how;
};

State& state() {
    static State s;
    return s;
}

} // namespace

void setSettingsPageHow(std::string text) {
    std::lock_guard lock(state().mutex);
    state().how = std::move(text);
}

std::string settingsPageHow() {
    std::lock_guard lock(state().mutex);
    return state().how;
}

} // namespace ui
