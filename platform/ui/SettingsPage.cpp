/*
 * Keeps one text for the whole process behind a mutex; it is empty until set, and readers get a
 * copy made under the lock.
 */
#include "platform/ui/SettingsPage.h"

#include "platform/foundation/Mutex.h"

namespace ui {
namespace {

struct State {
    foundation::Mutex mutex;
    std::string how GUARDED_BY(mutex);
};

State& state() {
    static State s;
    return s;
}

} // namespace

void setSettingsPageHow(std::string text) {
    foundation::MutexLock lock(state().mutex);
    state().how = std::move(text);
}

std::string settingsPageHow() {
    foundation::MutexLock lock(state().mutex);
    return state().how;
}

} // namespace ui
