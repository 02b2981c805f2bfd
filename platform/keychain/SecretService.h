#pragma once
// The desktop session's Secret Service (through libsecret), where the keychain keeps its items
// when the session offers one. Each item carries the identity of the data folder it belongs to
// (kept in a file inside the folder), so that it follows the folder wherever it moves and two
// data folders never share a secret. Items of older versions carry the folder's path instead.
//
// Only open() may ask the person anything (to unlock the keyring, or to choose the password of
// its first collection with store() during the start); every other call answers Failed where it
// would have to. The service carries only text: a name, value or key that is not UTF-8 is
// stored nowhere (store() answers Failed) and found nowhere.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct _GCancellable;

namespace keychain {

class SecretService {
public:
    // Whether the session bus has a Secret Service running or ready to start. Asks the bus only
    // when there is one, and briefly, so a desktop without it costs no wait; libsecret itself
    // loads only after a yes, and a yes needs one recent enough.
    static bool isOffered();

    // The items of the data folder of this identity. A cancellable, when given, ends a call that
    // waits (for a person answering the keyring's own question, say) with Failed.
    explicit SecretService(std::string identity, _GCancellable* cancellable = nullptr)
        : attribute_("identity"), key_(std::move(identity)), cancellable_(cancellable) {}
    // The items an older version kept under a data folder's path, as it was given to it.
    static SecretService underPath(std::string folder, _GCancellable* cancellable = nullptr);
    // The paths that items of older versions are kept under, found without unlocking anything.
    static std::vector<std::string> pathsWithItems(_GCancellable* cancellable = nullptr);

    // What the bus carries as a string: UTF-8 without a NUL.
    static bool isText(const std::string& text);

    enum class Answer { Done, NotFound, Failed };
    // An item's value; Failed when it is locked.
    Answer lookup(const std::string& name, std::string& value) const;
    // Adds or replaces an item in the default collection. `mayAsk`: a collection that is not
    // there yet is made, which has the person choose its password; otherwise a missing or
    // locked collection answers Failed.
    Answer store(const std::string& name, const std::string& value, bool mayAsk = false) const;
    Answer remove(const std::string& name) const;
    // Every item of this key with its value: Done, or Failed when one is locked.
    Answer readAll(std::map<std::string, std::string>& items) const;

    // The place the folder of this identity last claimed (as the keychain wrote it), kept beside
    // its items so that a second folder claiming the identity is known as a copy, whatever was
    // renamed; read without unlocking anything. None when no folder claimed it, or unreadable.
    std::optional<std::string> claimedPlace() const;
    // Records `place` as that claim in place of any earlier one; Failed where the collection is
    // locked or missing (asking nobody).
    Answer claimPlace(const std::string& place) const;

    enum class Collection { Open, Locked, Missing, Failed };
    // The default collection, where new items go, asking nobody.
    Collection defaultCollection() const;
    // Whether the service holds any item of this key, locked or not (asking nobody).
    bool hasItems() const;
    // Unlocks, with one question to the person, the items of this key, those of `others` and,
    // with `collection`, the default collection. Done once all of them are open; Failed when the
    // person refused or cancelled, or the service failed.
    Answer open(const std::vector<SecretService>& others, bool collection) const;

private:
    SecretService(const char* attribute, std::string key, _GCancellable* cancellable)
        : attribute_(attribute), key_(std::move(key)), cancellable_(cancellable) {}
    const char* attribute_;
    std::string key_;
    _GCancellable* cancellable_ = nullptr;
};

} // namespace keychain
