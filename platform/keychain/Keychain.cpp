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
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/encoding/Hex.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/JsonText.h"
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
        // A hand-edited file may hold bytes that are not UTF-8: its items are read as they are.
        const auto document = foundation::parseKeepingBytes(*text);
        if (document.is_discarded()) throw std::runtime_error("not JSON");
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
    // Items a hand-edited file brought keep their bytes; new ones are text (add and store refuse
    // anything else).
    return foundation::writeFileAtomically(path, foundation::jsonKeepingBytes(nlohmann::json{{"version", 1}, {"items", stored}}, 1));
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

std::string newIdentity() {
    std::array<unsigned char, 16> bytes{};
    std::random_device random;
    for (auto& byte : bytes) byte = static_cast<unsigned char>(random());
    return encoding::hexEncode(std::string(bytes.begin(), bytes.end()));
}

// What identityFile() holds.
struct Identity {
    std::string id;
    // The folder's resolved path when the file was last written: found elsewhere, the folder was
    // moved or copied. Older files lack it.
    std::optional<std::string> place;
    // While the items older versions kept under the folder's path have not all moved to it yet,
    // that path.
    std::optional<std::string> takeOver;
    // The identities of the folder this one is a copy of, while their items are not all copied.
    std::vector<std::string> copyOf;
    // The person declined the keyring's question when the file's items were to move there: later
    // starts leave them in the file rather than ask again.
    bool keyringDeclined = false;
    bool operator==(const Identity&) const = default;
};

std::optional<Identity> readIdentity(const fs::path& folder) {
    auto text = foundation::readFile(Keychain::identityFile(folder));
    if (!text) return std::nullopt;
    try {
        const auto document = nlohmann::json::parse(*text);
        Identity identity{document.at("identity").get<std::string>(), std::nullopt, std::nullopt, {}, false};
        if (identity.id.empty()) return std::nullopt;
        // What else is there is read where it makes sense: a damaged part costs no identity.
        auto field = [&](const char* key) -> std::optional<std::string> {
            auto it = document.find(key);
            if (it == document.end() || !it->is_string()) return std::nullopt;
            return it->get<std::string>();
        };
        if (auto hex = field("place")) identity.place = encoding::hexDecode(*hex);
        identity.takeOver = field("takeOver"); // as older versions wrote it
        if (auto hex = field("takeOverPlace")) identity.takeOver = encoding::hexDecode(*hex);
        if (auto it = document.find("copyOf"); it != document.end() && it->is_array())
            for (const auto& id : *it)
                if (id.is_string() && !id.get<std::string>().empty()) identity.copyOf.push_back(id.get<std::string>());
        if (auto it = document.find("keyringDeclined"); it != document.end() && it->is_boolean()) identity.keyringDeclined = it->get<bool>();
        return identity;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string identityText(const Identity& identity) {
    nlohmann::json document{{"version", 1}, {"identity", identity.id}};
    // Paths as the hex of their bytes: a folder's name need not be UTF-8, and JSON text must be.
    if (identity.place) document["place"] = encoding::hexEncode(*identity.place);
    if (identity.takeOver) document["takeOverPlace"] = encoding::hexEncode(*identity.takeOver);
    if (!identity.copyOf.empty()) document["copyOf"] = identity.copyOf;
    if (identity.keyringDeclined) document["keyringDeclined"] = true;
    try {
        return document.dump(1);
    } catch (const nlohmann::json::exception&) {
        return {}; // an identity read from a damaged file that is not text: nothing to write
    }
}

bool writeIdentity(const fs::path& folder, const Identity& identity) {
    const std::string text = identityText(identity);
    return !text.empty() && foundation::writeFileAtomically(Keychain::identityFile(folder), text);
}

// The folder's identity, made now if it has none: written beside the file and linked into place,
// so that a start racing this one keeps the identity that came first. A file that does not parse
// is kept aside; the items of its identity stay unreachable rather than passing to a new one.
// `takeOver`: the items older versions kept under the folder's path are to become its own.
std::optional<Identity> makeIdentity(const fs::path& folder, const std::string& key, bool takeOver) {
    if (auto identity = readIdentity(folder)) return identity;
    const fs::path file = Keychain::identityFile(folder);
    std::error_code ec;
    if (fs::exists(file, ec)) foundation::keepFileAside(file, ".unreadable");
    const Identity made{newIdentity(), key, takeOver ? std::optional(key) : std::nullopt, {}, false};
    fs::path written = file;
    written += ".new-" + made.id;
    const std::string text = identityText(made);
    if (text.empty() || !foundation::writeFileAtomically(written, text)) return std::nullopt;
    const bool linked = ::link(written.c_str(), file.c_str()) == 0;
    const int cause = errno;
    fs::remove(written, ec);
    if (!linked && cause != EEXIST) return std::nullopt;
    return readIdentity(folder);
}

// Records in the keyring that the folder at `key` holds the identity now; a locked keyring keeps
// the earlier claim until a start finds it open (claimedHere).
void claimPlace(const std::string& id, const std::string& key, GCancellable* cancellable) {
    SecretService(id, cancellable).claimPlace(encoding::hexEncode(key));
}

bool claimedHere(const std::string& id, const std::string& key, GCancellable* cancellable) {
    return SecretService(id, cancellable).claimedPlace() == encoding::hexEncode(key);
}

// The identity of the folder at `key`, settled for where it is now. The identity file says where
// the folder was when it was last written, and the keyring where its identity was last claimed
// from. A folder found elsewhere than either was moved, or copied, or is a copy whose original was
// renamed, and which of them cannot be told: another folder may hold the same identity, at the
// old place or at one no one knows of. So it gets an identity of its own, with the items of the
// one it had copied, and that one's items stay as they are for any folder that still holds it;
// taking the shared identity instead, the first of two such folders to start would take the
// other's items with it, and a sign-out in one would sign the other out. Those items are removed
// by no one afterwards: no start can know that no folder holds their identity any more, and an
// item kept too long costs less than a person signed out of a folder.
std::optional<Identity> settleIdentity(const fs::path& folder, const std::string& key, GCancellable* cancellable) {
    auto identity = readIdentity(folder);
    if (!identity) return makeIdentity(folder, key, true);
    const SecretService keyring(identity->id, cancellable);
    std::optional<std::string> claimed;
    if (auto hex = keyring.claimedPlace()) claimed = encoding::hexDecode(*hex);
    if (identity->place == key && claimed == key) return identity;
    // This very folder, or nowhere said (an older version wrote no place, a reset keyring keeps
    // no claim).
    auto here = [&](const std::optional<std::string>& place) {
        std::error_code ec;
        return !place || *place == key || fs::equivalent(fs::path(*place), folder, ec);
    };
    if (!here(identity->place) || !here(claimed)) {
        Identity copy{newIdentity(), key, std::nullopt, {identity->id}, identity->keyringDeclined};
        // A copy of a copy that has not got all its items yet takes them where it would have.
        copy.copyOf.insert(copy.copyOf.end(), identity->copyOf.begin(), identity->copyOf.end());
        // Never the earlier identity in this folder again: without its own, it has none.
        if (!writeIdentity(folder, copy)) return std::nullopt;
        claimPlace(copy.id, key, cancellable);
        return copy;
    }
    // Here by another name, or written by an older version that did not say where: from now on
    // it is said. Items kept under another path than this one are another folder's.
    identity->place = key;
    if (identity->takeOver != key) identity->takeOver.reset();
    // Unwritten, the next start decides the same way again.
    if (writeIdentity(folder, *identity) && claimed != key) claimPlace(identity->id, key, cancellable);
    return identity;
}

// Copies into `mine` the items of the identities it was copied from that it has not got; the
// first of them wins. True once all of them are there.
bool copyItems(const SecretService& mine, const std::vector<std::string>& from, Items& known, bool mayAsk, GCancellable* cancellable) {
    bool all = true;
    for (const auto& id : from) {
        Items theirs;
        if (SecretService(id, cancellable).readAll(theirs) != SecretService::Answer::Done) {
            all = false;
            continue;
        }
        for (const auto& [name, value] : theirs) {
            if (known.count(name)) continue;
            if (mine.store(name, value, mayAsk) == SecretService::Answer::Done) known.emplace(name, value);
            else all = false;
        }
    }
    return all;
}

// The temporary files of this store's writes, which a write cut short leaves behind:
// writeFileAtomically's "<file>.tmp-<digits>" and makeIdentity's "<identity file>.new-<identity>".
bool leftByAWrite(const std::string& name) {
    auto digits = [](std::string_view text) {
        return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
    };
    auto after = [&](std::string_view prefix) -> std::optional<std::string_view> {
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
        return std::string_view(name).substr(prefix.size());
    };
    for (std::string_view file : {"keychain.json.tmp-", "keychain-identity.json.tmp-"})
        if (auto rest = after(file); rest && digits(*rest)) return true;
    auto rest = after("keychain-identity.json.new-");
    if (!rest || rest->size() < 32 || rest->substr(0, 32).find_first_not_of("0123456789abcdef") != std::string_view::npos) return false;
    const std::string_view tail = rest->substr(32);
    return tail.empty() || (tail.size() > 5 && tail.substr(0, 5) == ".tmp-" && digits(tail.substr(5)));
}

void clearInterruptedWrites(const fs::path& folder) {
    std::error_code ec;
    std::vector<fs::path> left;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto kind = it->symlink_status(ec).type();
        if ((kind == fs::file_type::regular || kind == fs::file_type::symlink) && leftByAWrite(it->path().filename().string()))
            left.push_back(it->path());
    }
    for (const auto& path : left) fs::remove(path, ec);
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

bool Keychain::folderMadeNew(const fs::path& folder) {
    foundation::MutexLock lock(mutex_);
    return makeIdentity(folder, folderKey(folder), false).has_value();
}

void Keychain::clearInterruptedWritesOnce(const fs::path& folder) {
    if (swept_.insert(folder.string()).second) clearInterruptedWrites(folder);
}

bool Keychain::useSecretService() { return useSecretService(nullptr); }

bool Keychain::useSecretService(_GCancellable* cancellable) {
    if (useService_) return true;
    const auto path = file();
    if (path.empty()) return false;
    const fs::path data = foundation::Folders::data();
    {
        foundation::MutexLock lock(mutex_);
        swept_.insert(data.string());
        clearInterruptedWrites(data);
    }
    if (!SecretService::isOffered()) return false;
    Items items;
    const std::string key = folderKey(data);
    std::optional<Identity> identity;
    {
        foundation::MutexLock lock(mutex_);
        if (!readItems(path, items)) return false;
        identity = settleIdentity(data, key, cancellable);
    }
    if (!identity) return false;
    Identity settled = *identity;
    auto note = [&] {
        if (settled == *identity) return;
        foundation::MutexLock lock(mutex_);
        if (writeIdentity(data, settled)) *identity = settled;
    };
    const SecretService secrets(identity->id, cancellable);
    auto cancelled = [&] { return cancellable && g_cancellable_is_cancelled(cancellable); };
    // Items older versions kept under this folder's path (or another spelling of it) are its own
    // only until its identity has taken them all: later ones are another folder's. A folder that
    // moved before that leaves them.
    std::vector<std::string> paths;
    if (identity->takeOver == key)
        for (auto& folder : SecretService::pathsWithItems(cancellable))
            if (folderKey(folder) == key) paths.push_back(std::move(folder));
    // A copy's items are still the original's until copied.
    std::vector<SecretService> others;
    for (const auto& id : identity->copyOf)
        if (SecretService(id, cancellable).hasItems()) others.emplace_back(id, cancellable);
    const auto collection = secrets.defaultCollection();
    // The original had none: nothing to copy, now or later (what it gets later is its own).
    if (others.empty() && collection != SecretService::Collection::Failed) settled.copyOf.clear();
    const bool held = secrets.hasItems() || !paths.empty() || !others.empty();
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
        settled.takeOver.reset();
        note();
        if (collection != SecretService::Collection::Open) return false;
        return install({});
    }
    // Moving the file's items alone would ask the person (to open the keyring, or to choose the
    // password of its first collection): asked once, and never again once declined. The file
    // keeps them; they move at a start that finds the keyring open.
    const bool asks = collection == SecretService::Collection::Locked || collection == SecretService::Collection::Missing;
    if (!held && asks && identity->keyringDeclined) {
        note();
        return false;
    }
    for (const auto& folder : paths) others.push_back(SecretService::underPath(folder, cancellable));
    // One question to the person, if any, while nothing waits on the answer.
    if (secrets.open(others, collection == SecretService::Collection::Locked) != SecretService::Answer::Done) {
        if (cancelled()) return false;
        if (!held) {
            // All of this folder's items are in the file: it stays the store.
            if (asks) settled.keyringDeclined = true;
            note();
            return false;
        }
        foundation::MutexLock lock(mutex_);
        folders_.clear();
        unavailable_ = true;
        useService_ = true;
        return true;
    }
    Items known;
    if (secrets.readAll(known) != SecretService::Answer::Done) return false;
    // Opened only now: the claim the locked keyring could not take.
    if (!claimedHere(identity->id, key, cancellable)) claimPlace(identity->id, key, cancellable);
    if (!settled.copyOf.empty() && copyItems(secrets, settled.copyOf, known, true, cancellable) && !cancelled()) settled.copyOf.clear();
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
    if (tookAll && !cancelled()) settled.takeOver.reset();
    // The file's values are the newest: the file was the store until now.
    for (const auto& [name, value] : items) {
        if (secrets.store(name, value, true) != SecretService::Answer::Done) {
            // Where that took a question (the keyring's first collection), it was declined.
            if (!held && collection == SecretService::Collection::Missing && !cancelled()) settled.keyringDeclined = true;
            note();
            return false;
        }
        known[name] = value;
    }
    settled.keyringDeclined = false;
    note();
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
    clearInterruptedWritesOnce(data);
    Bounded bounded(kWritePatience);
    auto identity = settleIdentity(data, key, bounded.cancellable());
    if (!identity) return nullptr;
    Folder folder{identity->id, {}};
    const SecretService secrets(identity->id, bounded.cancellable());
    if (secrets.readAll(folder.items) != SecretService::Answer::Done) return nullptr;
    // A copy whose items cannot be copied yet cannot tell what it holds.
    if (!identity->copyOf.empty()) {
        if (!copyItems(secrets, identity->copyOf, folder.items, false, bounded.cancellable())) return nullptr;
        identity->copyOf.clear();
        // Unwritten (a full disk), the next start copies again what the copy lacks by then.
        writeIdentity(data, *identity);
    }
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
        // Nothing of the start may end the program from this thread: it answers no instead.
        bool used = false;
        try {
            used = useSecretService(background->cancellable);
        } catch (const std::exception&) {
            used = false;
        }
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
    if (!SecretService::isText(name) || !SecretService::isText(value)) return StatusFailure;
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
    if (!path.empty()) clearInterruptedWritesOnce(path.parent_path());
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
    if (!path.empty()) clearInterruptedWritesOnce(path.parent_path());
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
    if (!path.empty()) clearInterruptedWritesOnce(path.parent_path());
    if (path.empty() || !readItems(path, items)) return StatusFailure;
    if (items.erase(name) == 0) return StatusItemNotFound;
    if (std::exchange(failNextWrite_, false) || !writeItems(path, items)) return StatusFailure;
    return StatusSuccess;
}

Status Keychain::store(const std::vector<std::pair<std::string, std::string>>& newItems) {
    for (const auto& [name, value] : newItems)
        if (!SecretService::isText(name) || !SecretService::isText(value)) return StatusFailure;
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
    if (!path.empty()) clearInterruptedWritesOnce(path.parent_path());
    if (path.empty() || !readItems(path, items)) return StatusFailure;
    for (const auto& [name, value] : newItems) items[name] = value;
    if (std::exchange(failNextWrite_, false) || !writeItems(path, items)) return StatusFailure;
    return StatusSuccess;
}

} // namespace keychain
