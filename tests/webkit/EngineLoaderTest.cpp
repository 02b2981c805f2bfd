// The engine's library holds the dynamic loader for as long as it loads (seconds on a busy
// machine), on a thread of its own when a page is first asked for. A tap meanwhile must not wait for
// it: what the loop's thread may still ask of the loader (the locale data for the first date it
// writes, a function of a library loaded on first use, a type of the toolkit's templates, a
// thread for work handed to GLib's shared threads) is done before the engine's library loads.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <link.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/web/WebKitWebView.h"
#include "tests/support/UITest.h"

namespace engineloader {

// The loaded libraries whose file names contain one of `names`, in the order they were loaded.
std::vector<std::string> loadOrder(const std::vector<std::string>& names) {
    struct Found {
        const std::vector<std::string>* names;
        std::vector<std::string> order;
    } found{&names, {}};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* f = static_cast<Found*>(data);
            const std::string file = info->dlpi_name ? info->dlpi_name : "";
            for (const std::string& name : *f->names)
                if (file.find("/" + name) != std::string::npos) f->order.push_back(name);
            return 0;
        },
        &found);
    return found.order;
}

// Holds the loader as a thread loading a large library does: its dlopen waits, inside the
// loader, for a writer to open the named pipe it was given as the library.
class LoaderHeld {
public:
    explicit LoaderHeld(const std::filesystem::path& folder) : pipe_(folder / "slow-library.so") {
        if (mkfifo(pipe_.c_str(), 0600) != 0) return;
        holder_ = std::thread([this] {
            tid_ = static_cast<pid_t>(syscall(SYS_gettid));
            if (void* library = dlopen(pipe_.c_str(), RTLD_NOW)) dlclose(library);
        });
    }
    ~LoaderHeld() { release(); }

    // Whether the holder is inside the loader, waiting for the pipe's writer.
    bool holding() const {
        if (tid_ == 0) return false;
        std::ifstream call("/proc/self/task/" + std::to_string(tid_) + "/syscall");
        long number = -1;
        call >> number;
        return number == SYS_openat || number == SYS_open;
    }
    void release() {
        std::call_once(released_, [this] {
            if (!holder_.joinable()) return;
            // The holder's open returns once a writer opens the pipe, and its load then fails.
            int fd = -1;
            while ((fd = open(pipe_.c_str(), O_WRONLY | O_NONBLOCK)) < 0 && errno == ENXIO) std::this_thread::yield();
            if (fd >= 0) close(fd);
            holder_.join();
        });
    }

private:
    std::filesystem::path pipe_;
    std::atomic<pid_t> tid_{0};
    std::thread holder_;
    std::once_flag released_;
};

class EngineLoaderTest : public testsupport::UITest {
protected:
    void SetUp() override {
        if (!web::WebKitWebView::displayAvailable()) GTEST_SKIP() << "needs a display";
    }
};

// Were the loop's thread to wait for the loader, nothing would end the wait but this: it lets
// the loader go when the loop's work has not ended in time. (Started before the loader is held:
// a new thread waits for the loader too.)
class Watchdog {
public:
    Watchdog() : thread_([this] {
        std::unique_lock lock(mutex_);
        if (changed_.wait_for(lock, std::chrono::seconds(60), [&] { return done_; })) return;
        fired_ = true;
        LoaderHeld* held = held_;
        lock.unlock();
        if (held) held->release();
    }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    void watch(LoaderHeld* held) {
        std::lock_guard lock(mutex_);
        held_ = held;
    }
    bool fired() {
        std::lock_guard lock(mutex_);
        return fired_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false, fired_ = false;
    LoaderHeld* held_ = nullptr;
    std::thread thread_;
};

TEST_F(EngineLoaderTest, TheLoopNeedsNoLoaderWhileTheEngineLoads) {
    // As the start does: the toolkit's types on the loop, then the rest off it.
    gtk_test_register_all_types();
    web::WebKitWebView::loadAheadOfEngine();
    std::optional<LoaderHeld> held; // let go before the watchdog ends
    Watchdog watchdog;
    held.emplace(folder_.path());
    watchdog.watch(&*held);
    const auto begin = std::chrono::steady_clock::now();
    while (!held->holding()) {
        ASSERT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(30)) << "the loader was never held";
        std::this_thread::yield();
    }

    struct Step {
        const char* what;
        std::function<void()> run;
    };
    std::vector<std::string> failures;
    const Step steps[] = {
        {"the first date written for a person",
         [&] {
             foundation::DateFormatter formatter(foundation::DateFormatter::Style::Long, foundation::DateFormatter::Style::None);
             if (formatter.stringFromDate(testsupport::LocalDate(2018, 4, 2)) != "April 2, 2018")
                 failures.push_back("the date was written wrong");
         }},
        {"work handed to every worker at once",
         [&] {
             std::promise<void> go;
             std::shared_future<void> gate = go.get_future().share();
             for (int i = 0; i < 8; ++i) foundation::dispatchBackground([gate] { gate.wait(); });
             go.set_value();
             foundation::waitForBackgroundIdle();
         }},
        {"work the toolkit hands to GLib's shared threads (its icon theme loads on one)",
         [&] {
             GTask* task = g_task_new(nullptr, nullptr, nullptr, nullptr);
             g_task_run_in_thread_sync(task, +[](GTask* t, gpointer, gpointer, GCancellable*) {
                 g_task_return_boolean(t, TRUE);
             });
             if (!g_task_propagate_boolean(task, nullptr)) failures.push_back("the shared thread's work did not run");
             g_object_unref(task);
         }},
        {"a function of the toolkit called for the first time",
         [&] {
             if (gtk_accelerator_get_default_mod_mask() == 0) failures.push_back("no modifiers");
         }},
    };
    for (const Step& step : steps) {
        step.run();
        ASSERT_FALSE(watchdog.fired()) << "waited for the loader: " << step.what;
    }
    held->release();
    EXPECT_TRUE(failures.empty()) << testing::PrintToString(failures);
}

TEST_F(EngineLoaderTest, TheStartLoadsWhatTheLoopNeedsBeforeTheEngine) {
    // The order is seen once in a process: run with the others, an earlier test loaded them.
    const auto& run = *::testing::UnitTest::GetInstance();
    if (!loadOrder({"libwebkitgtk-6.0.so"}).empty() && run.successful_test_count() + run.failed_test_count() > 0)
        GTEST_SKIP() << "an earlier test of this process loaded the engine";
    // Those the engine brings in anyway, not loaded yet: each before the engine's library.
    std::vector<std::string> libraries;
    for (const char* name : {"libicuuc.so", "libxml2.so", "libjpeg.so", "libsecret-1.so"})
        if (loadOrder({name}).empty()) libraries.push_back(name);
    ASSERT_FALSE(libraries.empty()) << "all loaded before the start";
    libraries.push_back("libwebkitgtk-6.0.so");
    ASSERT_EQ(loadOrder({"libwebkitgtk-6.0.so"}), std::vector<std::string>{}) << "the engine loaded before the start";
    bool started = false;
    web::WebKitWebView::startEngineInSteps([&] { started = true; });
    ASSERT_TRUE(waitFor([&] { return started; }, 120));
    EXPECT_EQ(loadOrder(libraries), libraries);
    EXPECT_NE(g_type_from_name("GtkCenterBox"), G_TYPE_INVALID) << "the toolkit's types";
}

// The network library's own start-up must run on the loop (it opens a module), but what it
// needs (Kerberos, the public suffix list, HTTP/2) starts no module and took most of its load:
// a thread loads that first, and the loop's turn loads the library alone. (Loaded by the
// library's own load, they would come after it.)
TEST_F(EngineLoaderTest, WhatTheNetworkLibraryNeedsIsLoadedBeforeIt) {
    if (!loadOrder({"libsoup-3.0.so"}).empty()) GTEST_SKIP() << "an earlier test of this process loaded it";
    std::vector<std::string> libraries;
    for (const char* name : {"libgssapi_krb5.so", "libpsl.so", "libnghttp2.so"})
        if (loadOrder({name}).empty()) libraries.push_back(name);
    ASSERT_FALSE(libraries.empty()) << "all loaded before the start";
    std::vector<std::string> expected = libraries;
    expected.push_back("libsoup-3.0.so");
    libraries.insert(libraries.begin(), "libsoup-3.0.so");
    bool started = false;
    web::WebKitWebView::startEngineInSteps([&] { started = true; });
    ASSERT_TRUE(waitFor([&] { return started; }, 120));
    const std::vector<std::string> order = loadOrder(libraries);
    ASSERT_EQ(order.size(), expected.size()) << testing::PrintToString(order);
    EXPECT_EQ(order.back(), "libsoup-3.0.so") << testing::PrintToString(order);
}

} // namespace engineloader
