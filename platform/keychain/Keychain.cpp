#include "platform/keychain/Keychain.h"

#include <gio/gio.h>

#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <optional>
#include <random>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/foundation/Folders.h"
#include "platform/foundation/Mutex.h"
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
    foundation::MutexLock lock(mutex_);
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

// Seconds a write may wait for the service before it counts as failed: writes come from the
// main loop, and a service that does not answer must not hold the window.
constexpr double kWritePatience = 5;

// A cancellable that cancels itself after `seconds`, for calls that must not wait longer.
class Bounded {
public:
    explicit Bounded(double seconds) : cancellable_(g_cancellable_new()) {
        watch_ = std::thread([this, seconds] {
            foundation::MutexLock lock(mutex_);
            if (!lock.waitFor(ended_, std::chrono::duration<double>(seconds), [this]() REQUIRES(mutex_) { return done_; }))
                g_cancellable_cancel(cancellable_);
        });
    }
    ~Bounded() {
        {
            foundation::MutexLock lock(mutex_);
            done_ = true;
        }
        ended_.notify_all();
        watch_.join();
        g_object_unref(cancellable_);
    }
    Bounded(const Bounded&) = delete;
    Bounded& operator=(const Bounded&) = delete;
    GCancellable* cancellable() const { return cancellable_; }

private:
    GCancellable* cancellable_;
    foundation::Mutex mutex_;
    std::condition_variable ended_;
    bool done_ GUARDED_BY(mutex_) = false;
    std::thread watch_;
};

// What identityFile() holds: the identity, and while the items older versions kept under the
// folder's path have not all moved to it yet, that path.
struct Identity {
    std::string id;
    std::optional<std::string> takeOver;
};

std::optional<Identity> readIdentity(const fs::path& folder) {
    auto text = foundation::readFile(Keychain::identityFile(folder));
    if (!text) return std::nullopt;
    try {
        const auto document = nlohmann::json::parse(*text);
        Identity identity{document.at("identity").get<std::string>(), std::nullopt};
        if (identity.id.empty()) return std::nullopt;
        if (document.contains("takeOver")) identity.takeOver = document.at("takeOver").get<std::string>();
        return identity;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string identityText(const Identity& identity) {
    nlohmann::json document{{"version", 1}, {"identity", identity.id}};
    if (identity.takeOver) document["takeOver"] = *identity.takeOver;
    return document.dump(1);
}

// The folder's identity, made now if it has none: written beside the file and linked into place,
// so that a start racing this one keeps the identity that came first. A file that does not parse
// is kept aside; the items of its identity stay unreachable rather than passing to a new one.
std::optional<Identity> makeIdentity(const fs::path& folder, const std::string& takeOver) {
    if (auto identity = readIdentity(folder)) return identity;
    const fs::path file = Keychain::identityFile(folder);
    std::error_code ec;
    if (fs::exists(file, ec)) foundation::keepFileAside(file, ".unreadable");
    std::array<unsigned char, 16> bytes{};
    std::random_device random;
    for (auto& byte : bytes) byte = static_cast<unsigned char>(random());
    std::string id;
    for (unsigned char byte : bytes) {
        static constexpr char kHex[] = "0123456789abcdef";
        id += kHex[byte >> 4];
        id += kHex[byte & 15];
    }
    fs::path made = file;
    made += ".new-" + id;
    if (!foundation::writeFileAtomically(made, identityText({id, takeOver}))) return std::nullopt;
    const bool linked = ::link(made.c_str(), file.c_str()) == 0;
    fs::remove(made, ec);
    if (!linked && errno != EEXIST) return std::nullopt;
    return readIdentity(folder);
}

} // namespace

fs::path Keychain::identityFile(const fs::path& folder) { return folder / "keychain-identity.json"; }

std::optional<std::string> Keychain::identity(const fs::path& folder) {
    auto identity = readIdentity(folder);
    return identity ? std::optional(identity->id) : std::nullopt;
}

std::string Keychain::folderKey(const fs::path& folder) {
    std::error_code ec;
    auto absolute = fs::absolute(folder, ec);
    if (ec) return folder.string();
    auto resolved = fs::weakly_canonical(absolute, ec);
    return (ec ? absolute.lexically_normal() : resolved).string();
}

void Keychain::useFile() {
    foundation::MutexLock lock(mutex_);
    useService_ = false;
    unavailable_ = false;
    folders_.clear();
}

bool Keychain::useSecretService() { return useSecretService(nullptr); }

bool Keychain::useSecretService(_GCancellable* cancellable) {
    if (useService_) return true;
    const auto path = file();
    if (path.empty() || !SecretService::isOffered()) return false;
    Items items;
    {
        foundation::MutexLock lock(mutex_);
        if (!readItems(path, items)) return false;
    }
    const fs::path data = foundation::Folders::data();
    const std::string key = folderKey(data);
    const auto identity = makeIdentity(data, key);
    if (!identity) return false;
    const SecretService secrets(identity->id, cancellable);
    auto cancelled = [&] { return cancellable && g_cancellable_is_cancelled(cancellable); };
    // Items older versions kept under this folder's path (or another spelling of it) are its own
    // only until its identity has taken them all: later ones are another folder's. A folder that
    // moved before that leaves them.
    std::vector<std::string> paths;
    if (identity->takeOver == key)
        for (auto& folder : SecretService::pathsWithItems(cancellable))
            if (folderKey(folder) == key) paths.push_back(std::move(folder));
    const bool held = secrets.hasItems() || !paths.empty();
    const auto collection = secrets.defaultCollection();
    if (cancelled()) return false;
    auto install = [&](Items known) {
        foundation::MutexLock lock(mutex_);
        folders_.clear();
        folders_[key] = Folder{identity->id, std::move(known)};
        unavailable_ = false;
        useService_ = true;
        return true;
    };
    if (!held && items.empty()) {
        // Nothing to read or move: a locked keyring is not asked to open, nor a service without
        // a collection to make one (the person would choose its password); the file stays the
        // store for now, and its items move at a later start.
        if (identity->takeOver) foundation::writeFileAtomically(identityFile(data), identityText({identity->id, std::nullopt}));
        if (collection != SecretService::Collection::Open) return false;
        return install({});
    }
    // One question to the person, if any, while nothing waits on the answer.
    if (secrets.open(paths, collection == SecretService::Collection::Locked) != SecretService::Answer::Done) {
        if (cancelled()) return false;
        if (!held) return false; // all of this folder's items are in the file: it stays the store
        foundation::MutexLock lock(mutex_);
        folders_.clear();
        unavailable_ = true;
        useService_ = true;
        return true;
    }
    Items known;
    if (secrets.readAll(known) != SecretService::Answer::Done) return false;
    bool tookAll = true;
    for (const auto& folder : paths) {
        const auto older = SecretService::underPath(folder, cancellable);
        Items theirs;
        if (older.readAll(theirs) != SecretService::Answer::Done) {
            tookAll = false;
            continue;
        }
        for (const auto& [name, value] : theirs) {
            // An item this folder has already keeps its value; the older entry goes only once
            // this folder has the item.
            bool moved = known.count(name) || secrets.store(name, value, true) == SecretService::Answer::Done;
            if (moved) known.emplace(name, value);
            moved = moved && older.remove(name) != SecretService::Answer::Failed;
            tookAll = tookAll && moved;
        }
    }
    if (identity->takeOver && tookAll && !cancelled())
        foundation::writeFileAtomically(identityFile(data), identityText({identity->id, std::nullopt}));
    // The file's values are the newest: the file was the store until now.
    for (const auto& [name, value] : items) {
        if (secrets.store(name, value, true) != SecretService::Answer::Done) return false;
        known[name] = value;
    }
    {
        foundation::MutexLock lock(mutex_);
        std::error_code ec;
        if (!items.empty() && !fs::remove(path, ec)) return false;
    }
    return install(std::move(known));
}

Keychain::Folder* Keychain::serviceFolder() {
    const fs::path data = foundation::Folders::data();
    if (data.empty()) return nullptr;
    const std::string key = folderKey(data);
    if (auto it = folders_.find(key); it != folders_.end()) return &it->second;
    // Another data folder than the one the start read: its items are read now, asking nobody.
    const auto identity = makeIdentity(data, key);
    if (!identity) return nullptr;
    Folder folder{identity->id, {}};
    Bounded bounded(kWritePatience);
    if (SecretService(identity->id, bounded.cancellable()).readAll(folder.items) != SecretService::Answer::Done) return nullptr;
    return &(folders_[key] = std::move(folder));
}

struct Keychain::Background {
    GCancellable* cancellable = g_cancellable_new();
    foundation::Mutex mutex;
    std::condition_variable ended;
    bool finished GUARDED_BY(mutex) = false;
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
            foundation::MutexLock lock(background->mutex);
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
    foundation::MutexLock lock(background->mutex);
    const bool finished = lock.waitFor(background->ended, std::chrono::duration<double>(seconds),
                                       [&]() REQUIRES(background->mutex) { return background->finished; });
    lock.unlock();
    // A keyring that does not let go is left to the end of the program.
    if (finished) background->worker.join();
    else background->worker.detach();
}

Status Keychain::add(const std::string& name, const std::string& value) {
    foundation::MutexLock lock(mutex_);
    if (useService_) {
        Folder* folder = unavailable_ ? nullptr : serviceFolder();
        if (!folder) return StatusFailure;
        if (folder->items.count(name)) return StatusDuplicateItem;
        if (std::exchange(failNextWrite_, false)) return StatusFailure;
        Bounded bounded(kWritePatience);
        const Status stored = statusOf(SecretService(folder->identity, bounded.cancellable()).store(name, value));
        if (stored == StatusSuccess) folder->items[name] = value;
        return stored;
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
    foundation::MutexLock lock(mutex_);
    if (useService_) {
        Folder* folder = unavailable_ ? nullptr : serviceFolder();
        if (!folder) return StatusFailure;
        auto it = folder->items.find(name);
        if (it == folder->items.end()) return StatusItemNotFound;
        value = it->second;
        return StatusSuccess;
    }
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
    foundation::MutexLock lock(mutex_);
    if (useService_) {
        Folder* folder = unavailable_ ? nullptr : serviceFolder();
        if (!folder) return StatusFailure;
        if (!folder->items.count(name)) return StatusItemNotFound;
        if (std::exchange(failNextWrite_, false)) return StatusFailure;
        Bounded bounded(kWritePatience);
        if (SecretService(folder->identity, bounded.cancellable()).remove(name) == SecretService::Answer::Failed) return StatusFailure;
        folder->items.erase(name);
        return StatusSuccess;
    }
    const auto path = file();
    Items items;
    if (path.empty() || !readItems(path, items)) return StatusFailure;
    if (items.erase(name) == 0) return StatusItemNotFound;
    if (std::exchange(failNextWrite_, false) || !writeItems(path, items)) return StatusFailure;
    return StatusSuccess;
}

Status Keychain::store(const std::vector<std::pair<std::string, std::string>>& newItems) {
    foundation::MutexLock lock(mutex_);
    if (useService_) {
        Folder* folder = unavailable_ ? nullptr : serviceFolder();
        if (!folder) return StatusFailure;
        if (std::exchange(failNextWrite_, false)) return StatusFailure;
        // All or none: what was stored before a failure gets its previous value back.
        Bounded bounded(kWritePatience);
        const SecretService secrets(folder->identity, bounded.cancellable());
        std::vector<std::string> written;
        for (const auto& [name, value] : newItems) {
            if (secrets.store(name, value) != SecretService::Answer::Done) {
                Bounded again(kWritePatience);
                const SecretService restoring(folder->identity, again.cancellable());
                for (auto it = written.rbegin(); it != written.rend(); ++it) {
                    auto before = folder->items.find(*it);
                    if (before != folder->items.end()) restoring.store(*it, before->second);
                    else restoring.remove(*it);
                }
                return StatusFailure;
            }
            written.push_back(name);
        }
        for (const auto& [name, value] : newItems) folder->items[name] = value;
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
