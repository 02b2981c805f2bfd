#pragma once
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Mutex.h"

struct _GCancellable;

namespace keychain {

// Answers of the keychain: 0 for success, else what went wrong.
enum Status : int {
    StatusSuccess = 0,
    StatusDuplicateItem = -1,
    StatusItemNotFound = -2,
    StatusFailure = -3,
};

// Generic-password items by name, for the secrets of the application (storage credentials and
// the device identity, the account password and token, the passcode hash, ...). They live in
// one JSON file of mode 0600 in the data folder, never in the documents folder, so no backup or
// mail ever carries them. Every change rewrites the file through a temporary file and a rename.
// A host on a desktop whose session offers a Secret Service keeps them there instead
// (useSecretService): the start reads the folder's items into memory, lookups are answered from
// there, and writes go through to the service without ever asking the person anything, so no
// call after the start waits for a keyring's question. A name or value that is not UTF-8 text
// (or holds a NUL) is refused with StatusFailure: neither the file nor the service keeps it
// exactly. Thread-safe.
class Keychain {
public:
    // The store of the data folder that Folders names at the time of each call.
    static Keychain& shared();

    // Adds an item; StatusDuplicateItem when one of that name exists (and keeps it).
    Status add(const std::string& name, const std::string& value);
    // The item's value; StatusItemNotFound when there is none, StatusFailure when it cannot be
    // read (a keyring the person did not unlock, say).
    Status lookup(const std::string& name, std::string& value);
    std::optional<std::string> value(const std::string& name);
    // Deletes an item; StatusItemNotFound when there is none.
    Status remove(const std::string& name);
    // Sets every item of `items` (added or replaced) in one write of the file: either all of
    // them are stored, or none is.
    Status store(const std::vector<std::pair<std::string, std::string>>& items);

    // From now on the items are kept in the session's Secret Service, if it offers one: the
    // items of the file move there first and leave the file. Answers whether they do; where the
    // service is missing or an item cannot be moved, the file stays the store and loses nothing.
    // The service knows the items by an identity kept in the data folder (identityFile()), made
    // here the first time. The file also says where the folder was, and the keyring where its
    // identity was last taken: a folder found elsewhere (moved or copied, which no start can
    // tell) gets an identity of its own with the items of the one it had copied, and those stay
    // as they are for any other folder that still holds that identity, so that a sign-out in
    // one never reaches the other.
    // At that first time the items older versions kept under this folder's path (or another
    // spelling of it) become its own, unless the folder was made new (folderMadeNew()); never
    // later, when what is kept under the path is another folder's.
    // A locked keyring is asked to open (the person answers its question) only when it holds
    // items of this folder or the file has some to move. Where the person refuses while the
    // keyring holds items of this folder, the keyring is not available until the program ends:
    // every call answers StatusFailure, and nothing goes to the file instead (available()).
    // Where only the file's items were to move (a locked keyring, or one without a collection to
    // keep them), a refusal is kept in the identity file: later starts ask nothing and the file
    // stays the store until a start finds the keyring open. What writes of this store cut short
    // (a kill) left in the folder is cleared first.
    bool useSecretService();
    bool usesSecretService() const { return useService_; }
    // False once the person refused to open a keyring that holds this folder's items.
    bool available() const { return !unavailable_; }
    // useSecretService() on a thread of its own, so that a keyring that asks the person for a
    // password, or does not answer, holds up no one: `done` runs on the main run loop with the
    // answer. Until then the keychain must not be used (the start moves the file's items).
    void useSecretServiceInBackground(std::function<void(bool used)> done);
    // Withdraws what the background start asks of the keyring (its question to the person too)
    // and waits at most `seconds` for it to end; `done` is not called after this.
    void stopUsingSecretServiceInBackground(double seconds = 2);
    // Tests: the items go back to the file.
    void useFile();
    // The host made `folder` for this start (it was missing or empty): it gets its identity now,
    // so that it takes none of the items older versions kept under its path, which are those of
    // a folder that was there before. Answers whether the folder has its identity.
    bool folderMadeNew(const std::filesystem::path& folder);

    // The file of the store: "keychain.json" in the data folder.
    static std::filesystem::path file();
    // Tests: the next write of the file fails (nothing is changed).
    void failNextWrite();

    // The file that names the data folder to the service: "keychain-identity.json" in it.
    static std::filesystem::path identityFile(const std::filesystem::path& folder);
    // The identity of the data folder, once it has one.
    static std::optional<std::string> identity(const std::filesystem::path& folder);
    // How older versions named the data folder to the service: its resolved absolute path.
    static std::string folderKey(const std::filesystem::path& folder);

private:
    Keychain() = default;
    bool useSecretService(_GCancellable* cancellable);
    // The items of the current data folder in the service, read on first use; nullptr when they
    // cannot be read. Called with mutex_ held.
    struct Folder {
        std::string identity;
        std::map<std::string, std::string> items;
    };
    Folder* serviceFolder() REQUIRES(mutex_);
    // Clears what writes of this store cut short left in `folder`, the first time it is used.
    void clearInterruptedWritesOnce(const std::filesystem::path& folder) REQUIRES(mutex_);
    struct Background;
    std::shared_ptr<Background> background_;
    foundation::Mutex mutex_;
    bool failNextWrite_ GUARDED_BY(mutex_) = false;
    std::atomic<bool> useService_{false};
    std::atomic<bool> unavailable_{false};
    // By the folder's resolved path (folderKey).
    std::map<std::string, Folder> folders_ GUARDED_BY(mutex_);
    std::set<std::string> swept_ GUARDED_BY(mutex_);
};

} // namespace keychain
