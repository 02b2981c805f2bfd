#pragma once
// The desktop session's Secret Service (through libsecret), where the keychain keeps its items
// when the session offers one. Each item carries the data folder it belongs to, so that two data
// folders never share a secret.

#include <filesystem>
#include <optional>
#include <string>

namespace keychain {

class SecretService {
public:
    // Whether the session bus has a Secret Service running or ready to start. Asks the bus only
    // when there is one, and briefly, so a desktop without it costs no wait; libsecret itself
    // loads only after a yes.
    static bool isOffered();

    explicit SecretService(std::filesystem::path dataFolder) : folder_(std::move(dataFolder)) {}

    enum class Answer { Done, NotFound, Failed };
    Answer lookup(const std::string& name, std::string& value) const;
    Answer store(const std::string& name, const std::string& value) const;
    Answer remove(const std::string& name) const;

private:
    std::filesystem::path folder_;
};

} // namespace keychain
