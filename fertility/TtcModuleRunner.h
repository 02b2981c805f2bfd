#pragma once
#include <filesystem>
#include <functional>
#include <string>

// Runs the TTC module's calls in the module page: the updater's one road to the module. The
// long computations run on a worker, each in an engine of its own made from the page; a call the
// person waits for runs on the main thread. Tests stand in for the module here.
class TtcModuleRunner {
public:
    // The page's file and the folder its scripts are read from, as installed.
    TtcModuleRunner(std::filesystem::path page, std::filesystem::path folder);
    virtual ~TtcModuleRunner() = default;
    TtcModuleRunner(const TtcModuleRunner&) = delete;
    TtcModuleRunner& operator=(const TtcModuleRunner&) = delete;

    // Main thread: `ready` runs on a later turn of the main loop, once calls can run. The
    // engine starts a piece at a time, its library loaded off the loop.
    virtual void whenReady(std::function<void()> ready);
    // Main thread: calls can run from now on (a start under way is finished at once).
    virtual void readyNow();
    // Any thread once ready, one call at a time on a thread: the module's answer ("" when the
    // page cannot be read, has no module, or the call fails). The page is read as it is now.
    virtual std::string run(const std::string& call);

private:
    const std::filesystem::path page_, folder_;
};
