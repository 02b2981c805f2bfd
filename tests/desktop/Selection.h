#pragma once
// The desktop's selections (the clipboard, the primary selection) as another application holds
// and reads them, for tests of what the window copies and pastes.

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "tests/desktop/DisplayEvents.h"
#include "tests/desktop/WindowedProgram.h"

extern char** environ;

namespace desktoptest {

// Another application holding a selection ("clipboard", "primary") with a text, until it ends
// with the object or another owner takes the selection.
class SelectionOwner {
public:
    SelectionOwner(const std::filesystem::path& folder, const std::string& selection, const std::string& text) {
        const std::filesystem::path file = folder / (selection + ".txt");
        std::ofstream(file) << text;
        std::string path = file.string();
        const char* argv[] = {"xclip", "-quiet", "-selection", selection.c_str(), "-i", path.c_str(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid_, "xclip", &actions, nullptr, const_cast<char* const*>(argv), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~SelectionOwner() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    SelectionOwner(const SelectionOwner&) = delete;
    SelectionOwner& operator=(const SelectionOwner&) = delete;
    bool ok() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// A selection's text as another application reads it, once it is `wanted`: looked at again
// each time the screen tells of a change, while `going` (who puts it there) goes on. Only then:
// the holder's answer to each reading is work of its own, no sign of progress.
inline std::string selectionHolding(const std::string& selection, const std::string& wanted, Progress going) {
    WindowEvents screen("root");
    std::string text;
    bool news = true;
    whileGoing(going, [&] {
        if (news) {
            auto r = shell("xclip -o -selection " + selection);
            text = r.status == 0 ? r.text : std::string();
            if (text == wanted) return true;
            going.forget();
        }
        news = screen.waitForNews(std::chrono::steady_clock::now() + Progress::kLook);
        return false;
    });
    return text;
}

} // namespace desktoptest
