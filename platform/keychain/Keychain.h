#pragma once
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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
// (useSecretService). Thread-safe.
class Keychain {
public:
    // The store of the data folder that Folders names at the time of each call.
    static Keychain& shared();

    // Adds an item; StatusDuplicateItem when one of that name exists (and keeps it).
    Status add(const std::string& name, const std::string& value);
    // The item's value; StatusItemNotFound when there is none.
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
    // The service knows the items by the data folder's resolved path; items kept under another
    // spelling of the same folder (as given on the command line by older versions) move there.
    bool useSecretService();
    bool usesSecretService() const { return useService_; }
    // useSecretService() on a thread of its own, so that a keyring that asks the person for a
    // password, or does not answer, holds up no one: `done` runs on the main run loop with the
    // answer. Until then the keychain must not be used (it would wait for the keyring).
    void useSecretServiceInBackground(std::function<void(bool used)> done);
    // Withdraws what the background start asks of the keyring (its question to the person too)
    // and waits at most `seconds` for it to end; `done` is not called after this.
    void stopUsingSecretServiceInBackground(double seconds = 2);
    // Tests: the items go back to the file.
    void useFile() { useService_ = false; }

    // The file of the store: "keychain.json" in the data folder.
    static std::filesystem::path file();
    // Tests: the next write of the file fails (nothing is changed).
    void failNextWrite();

    // The text that names the data folder to the service: its resolved absolute path.
    static std::string folderKey(const std::filesystem::path& folder);

private:
    Keychain() = default;
    bool useSecretService(_GCancellable* cancellable);
    struct Background;
    std::shared_ptr<Background> background_;
    std::mutex mutex_;
    bool failNextWrite_ = false;
    std::atomic<bool> useService_{false};
};

} // namespace keychain
