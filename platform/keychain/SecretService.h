#pragma once
// The desktop session's Secret Service (through libsecret), where the keychain keeps its items
// when the session offers one. Each item carries the data folder it belongs to, so that two data
// folders never share a secret.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

struct _GCancellable;

namespace keychain {

class SecretService {
public:
    // Whether the session bus has a Secret Service running or ready to start. Asks the bus only
    // when there is one, and briefly, so a desktop without it costs no wait; libsecret itself
    // loads only after a yes.
    static bool isOffered();

    // `folder` is the text the items carry as their folder. A cancellable, when given, ends a
    // call that waits (for a person answering the keyring's own question, say) with Failed.
    explicit SecretService(std::string folder, _GCancellable* cancellable = nullptr)
        : folder_(std::move(folder)), cancellable_(cancellable) {}

    enum class Answer { Done, NotFound, Failed };
    Answer lookup(const std::string& name, std::string& value) const;
    Answer store(const std::string& name, const std::string& value) const;
    Answer remove(const std::string& name) const;

    // Whether the service's default collection, where new items go, is there and open: Done
    // (opened now if it was locked, which may ask the person), NotFound when the service has
    // none yet (its first item would have the person choose a password), Failed otherwise.
    Answer defaultCollection() const;
    // Whether the service holds any item of this folder, locked or not.
    bool hasItems() const;

    // Moves to this folder the items kept under another folder text that `sameFolder` takes for
    // this folder (an older spelling of it). An item this folder has already keeps its value.
    // Answers whether all of them moved.
    bool takeOverItemsOf(const std::function<bool(const std::string& folder)>& sameFolder) const;

private:
    std::string folder_;
    _GCancellable* cancellable_ = nullptr;
};

} // namespace keychain
