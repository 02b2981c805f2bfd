#include "platform/keychain/Keychain.h"

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <optional>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/foundation/Folders.h"
#include "platform/foundation/RunLoop.h"
#include "platform/keychain/SecretService.h"

namespace keychain {
namespace fs = std::filesystem;
namespace {

using Items = std::map<std::string, std::string>;

// The items of the file; a missing file is an empty store, and so is one that does not parse,
// which is kept aside first so that the next write cannot bury it.
bool readItems(const fs::path& path, Items& items) {
    items.clear();
    std::error_code ec;
    if (!fs::exists(path, ec)) return !ec;
    auto text = foundation::readFile(path);
    if (!text) return false;
    try {
        const auto document = nlohmann::json::parse(*text);
        const auto& stored = document.at("items");
        if (!stored.is_object()) throw std::runtime_error("items");
        for (const auto& [name, item] : stored.items()) items[name] = item.at("value").get<std::string>();
        return true;
    } catch (const std::exception&) {
        items.clear();
        foundation::keepFileAside(path, ".unreadable");
        return true;
    }
}

bool writeItems(const fs::path& path, const Items& items) {
    nlohmann::json stored = nlohmann::json::object();
    // The name is kept as both the account and the generic attribute of the item.
    for (const auto& [name, value] : items) stored[name] = {{"account", name}, {"generic", name}, {"value", value}};
    std::string text;
    try {
        text = nlohmann::json{{"version", 1}, {"items", stored}}.dump(1);
    } catch (const nlohmann::json::exception&) {
        return false; // not UTF-8
    }
    return foundation::writeFileAtomically(path, text);
}

} // namespace

Keychain& Keychain::shared() {
    static Keychain keychain;
    return keychain;
}

fs::path Keychain::file() {
    const auto data = foundation::Folders::data();
    return data.empty() ? fs::path() : data / "keychain.json";
}

void Keychain::failNextWrite() {
    std::lock_guard lock(mutex_);
    failNextWrite_ = true;
}

namespace {

Status statusOf(SecretService::Answer answer) {
    switch (answer) {
    case SecretService::Answer::Done: return StatusSuccess;
    case SecretService::Answer::NotFound: return StatusItemNotFound;
    case SecretService::Answer::Failed: break;
    }
    return StatusFailure;
}

SecretService service(_GCancellable* cancellable = nullptr) {
    return SecretService(Keychain::folderKey(foundation::Folders::data()), cancellable);
}

} // namespace

std::string Keychain::folderKey(const fs::path& folder) {
    std::error_code ec;
    auto absolute = fs::absolute(folder, ec);
    if (ec) return folder.string();
    auto resolved = fs::weakly_canonical(absolute, ec);
    return (ec ? absolute.lexically_normal() : resolved).string();
}

bool Keychain::useSecretService() { return useSecretService(nullptr); }

bool Keychain::useSecretService(_GCancellable* cancellable) {
    std::lock_guard lock(mutex_);
    if (useService_) return true;
    const auto path = file();
    if (path.empty() || !SecretService::isOffered()) return false;
    Items items;
    if (!readItems(path, items)) return false;
    const SecretService secrets = service(cancellable);
    // Kept under another spelling of this folder: they move here. What does not move stays where
    // it was, for the next start.
    const std::string key = folderKey(foundation::Folders::data());
    secrets.takeOverItemsOf([&](const std::string& folder) { return folderKey(folder) == key; });
    if (cancellable && g_cancellable_is_cancelled(cancellable)) return false;
    // A service without a default collection yet would have the person choose its password at
    // the first secret stored, whenever that comes, with the application waiting; a locked one
    // would ask to open it then. Both are asked now, while nothing waits on the answer. With
    // nothing to move and nothing of this folder kept there, a service that has no collection
    // yet is not asked to make one: the file stays the store, and its items move at a later start.
    const auto collection = secrets.defaultCollection();
    if (cancellable && g_cancellable_is_cancelled(cancellable)) return false;
    if (collection == SecretService::Answer::NotFound && items.empty() && !secrets.hasItems()) return false;
    // The file's values are the newest: the file was the store until now.
    for (const auto& [name, value] : items)
        if (secrets.store(name, value) != SecretService::Answer::Done) return false;
    std::error_code ec;
    if (!items.empty() && !fs::remove(path, ec)) return false;
    useService_ = true;
    return true;
}

struct Keychain::Background {
    GCancellable* cancellable = g_cancellable_new();
    std::mutex mutex;
    std::condition_variable ended;
    bool finished = false;
    std::atomic<bool> stopped{false};
    std::thread worker;
    ~Background() { g_object_unref(cancellable); }
};

void Keychain::useSecretServiceInBackground(std::function<void(bool used)> done) {
    stopUsingSecretServiceInBackground();
    auto background = std::make_shared<Background>();
    background_ = background;
    background->worker = std::thread([this, background, done = std::move(done)] {
        const bool used = useSecretService(background->cancellable);
        {
            std::lock_guard lock(background->mutex);
            background->finished = true;
        }
        background->ended.notify_all();
        foundation::RunLoop::main().post([background, done, used] {
            if (!background->stopped) done(used);
        });
    });
}

void Keychain::stopUsingSecretServiceInBackground(double seconds) {
    auto background = std::exchange(background_, nullptr);
    if (!background) return;
    background->stopped = true;
    g_cancellable_cancel(background->cancellable);
    std::unique_lock lock(background->mutex);
    const bool finished =
        background->ended.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return background->finished; });
    lock.unlock();
    // A keyring that does not let go is left to the end of the program.
    if (finished) background->worker.join();
    else background->worker.detach();
}

Status Keychain::add(const std::string& name, const std::string& value) {
    std::lock_guard lock(mutex_);
    if (useService_) {
        const SecretService secrets = service();
        std::string existing;
        const Status found = statusOf(secrets.lookup(name, existing));
        if (found != StatusItemNotFound) return found == StatusSuccess ? StatusDuplicateItem : found;
        if (std::exchange(failNextWrite_, false)) return StatusFailure;
        return statusOf(secrets.store(name, value));
    }
    const auto path = file();
    Items items;
    if (path.empty() || !readItems(path, items)) return StatusFailure;
    if (items.count(name)) return StatusDuplicateItem;
    items[name] = value;
    if (std::exchange(failNextWrite_, false) || !writeItems(path, items)) return StatusFailure;
    return StatusSuccess;
}

Status Keychain::lookup(const std::string& name, std::string& value) {
    std::lock_guard lock(mutex_);
    if (useService_) return statusOf(service().lookup(name, value));
    const auto path = file();
    Items items;
    if (path.empty() || !readItems(path, items)) return StatusFailure;
    auto it = items.find(name);
    if (it == items.end()) return StatusItemNotFound;
    value = it->second;
    return StatusSuccess;
}

std::optional<std::string> Keychain::value(const std::string& name) {
    std::string value;
    if (lookup(name, value) != StatusSuccess) return std::nullopt;
    return value;
}

Status Keychain::remove(const std::string& name) {
    std::lock_guard lock(mutex_);
    if (useService_) {
        if (std::exchange(failNextWrite_, false)) return StatusFailure;
        return statusOf(service().remove(name));
    }
    const auto path = file();
    Items items;
    if (path.empty() || !readItems(path, items)) return StatusFailure;
    if (items.erase(name) == 0) return StatusItemNotFound;
    if (std::exchange(failNextWrite_, false) || !writeItems(path, items)) return StatusFailure;
    return StatusSuccess;
}

Status Keychain::store(const std::vector<std::pair<std::string, std::string>>& newItems) {
    std::lock_guard lock(mutex_);
    if (useService_) {
        if (std::exchange(failNextWrite_, false)) return StatusFailure;
        // All or none: what was stored before a failure gets its previous value back.
        const SecretService secrets = service();
        std::vector<std::pair<std::string, std::optional<std::string>>> before;
        for (const auto& [name, value] : newItems) {
            std::string old;
            const auto found = secrets.lookup(name, old);
            bool ok = found != SecretService::Answer::Failed;
            if (ok) {
                before.emplace_back(name, found == SecretService::Answer::Done ? std::optional(old) : std::nullopt);
                ok = secrets.store(name, value) == SecretService::Answer::Done;
            }
            if (!ok) {
                for (auto it = before.rbegin(); it != before.rend(); ++it) {
                    if (it->second) secrets.store(it->first, *it->second);
                    else secrets.remove(it->first);
                }
                return StatusFailure;
            }
        }
        return StatusSuccess;
    }
    const auto path = file();
    Items items;
    if (path.empty() || !readItems(path, items)) return StatusFailure;
    for (const auto& [name, value] : newItems) items[name] = value;
    if (std::exchange(failNextWrite_, false) || !writeItems(path, items)) return StatusFailure;
    return StatusSuccess;
}

} // namespace keychain
