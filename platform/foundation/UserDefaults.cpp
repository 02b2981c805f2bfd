#include "platform/foundation/UserDefaults.h"

#include <cstdlib>

#include "platform/foundation/Folders.h"
#include "platform/foundation/JsonText.h"

namespace foundation {
namespace {

const char* const DateTag = "$date";

const nlohmann::json& lookup(const nlohmann::json& stored, const nlohmann::json& registered,
                             const std::string& key) {
    static const nlohmann::json null;
    if (auto it = stored.find(key); it != stored.end()) return *it;
    if (auto it = registered.find(key); it != registered.end()) return *it;
    return null;
}

// Settings are flat: a value nests a list or a date at most a few levels down. A file nested
// deeper is no settings file of ours, and writing one back recurses once per level.
constexpr std::size_t MaxDepth = 32;

// Reads the structure only, and stops at the first level past the limit before anything is
// built.
struct DepthCheck : nlohmann::json_sax<nlohmann::json> {
    std::size_t depth = 0;
    bool tooDeep = false;

    bool enter() {
        tooDeep = ++depth > MaxDepth;
        return !tooDeep;
    }
    bool leave() {
        --depth;
        return true;
    }
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return enter(); }
    bool key(string_t&) override { return true; }
    bool end_object() override { return leave(); }
    bool start_array(std::size_t) override { return enter(); }
    bool end_array() override { return leave(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

// The stored values of a settings document; discarded when it is no object, does not parse or
// nests too deep. A text that is not UTF-8 (a name from a restored file) is read as its bytes.
nlohmann::json parseSettings(const std::string& text) {
    DepthCheck check;
    return parseKeepingBytes(text, &check);
}

double numberOf(const nlohmann::json& v) {
    if (v.is_number()) return v.get<double>();
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    if (v.is_string()) return std::strtod(v.get_ref<const std::string&>().c_str(), nullptr);
    return 0;
}

} // namespace

UserDefaults& UserDefaults::standard() {
    static UserDefaults defaults;
    return defaults;
}

void UserDefaults::registerDefaults(const nlohmann::json& dictionary) {
    MutexLock lock(mutex_);
    if (!dictionary.is_object()) return;
    for (auto it = dictionary.begin(); it != dictionary.end(); ++it) registered_[it.key()] = it.value();
}

nlohmann::json UserDefaults::objectForKey(const std::string& key) const {
    MutexLock lock(mutex_);
    return lookup(stored_, registered_, key);
}

bool UserDefaults::hasStoredValue(const std::string& key) const {
    MutexLock lock(mutex_);
    return stored_.contains(key);
}

long UserDefaults::integerForKey(const std::string& key) const {
    MutexLock lock(mutex_);
    const auto& v = lookup(stored_, registered_, key);
    if (v.is_number_integer()) return v.get<long>();
    if (v.is_string()) return std::strtol(v.get_ref<const std::string&>().c_str(), nullptr, 10);
    return static_cast<long>(numberOf(v));
}

double UserDefaults::doubleForKey(const std::string& key) const {
    MutexLock lock(mutex_);
    return numberOf(lookup(stored_, registered_, key));
}

float UserDefaults::floatForKey(const std::string& key) const { return static_cast<float>(doubleForKey(key)); }

bool UserDefaults::boolForKey(const std::string& key) const {
    MutexLock lock(mutex_);
    const auto& v = lookup(stored_, registered_, key);
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return v.get<double>() != 0;
    if (v.is_string()) {
        const auto& s = v.get_ref<const std::string&>();
        if (s == "YES" || s == "yes" || s == "true" || s == "TRUE") return true;
        return std::strtol(s.c_str(), nullptr, 10) != 0;
    }
    return false;
}

std::string UserDefaults::stringForKey(const std::string& key) const {
    return optionalStringForKey(key).value_or("");
}

std::optional<std::string> UserDefaults::optionalStringForKey(const std::string& key) const {
    MutexLock lock(mutex_);
    const auto& v = lookup(stored_, registered_, key);
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number_integer()) return std::to_string(v.get<long long>());
    if (v.is_number()) return v.dump();
    return std::nullopt;
}

OptionalDate UserDefaults::dateForKey(const std::string& key) const {
    MutexLock lock(mutex_);
    const auto& v = lookup(stored_, registered_, key);
    if (v.is_object() && v.contains(DateTag) && v[DateTag].is_number()) return Date(v[DateTag].get<double>());
    return std::nullopt;
}

nlohmann::json UserDefaults::arrayForKey(const std::string& key) const {
    MutexLock lock(mutex_);
    const auto& v = lookup(stored_, registered_, key);
    return v.is_array() ? v : nlohmann::json();
}

void UserDefaults::setObject(const std::string& key, const nlohmann::json& value) {
    MutexLock lock(mutex_);
    if (value.is_null())
        stored_.erase(key);
    else
        stored_[key] = value;
}

void UserDefaults::setInteger(const std::string& key, long value) { setObject(key, value); }
void UserDefaults::setDouble(const std::string& key, double value) { setObject(key, value); }
void UserDefaults::setFloat(const std::string& key, float value) { setObject(key, static_cast<double>(value)); }
void UserDefaults::setBool(const std::string& key, bool value) { setObject(key, value); }
void UserDefaults::setString(const std::string& key, const std::string& value) { setObject(key, value); }
void UserDefaults::setDate(const std::string& key, Date value) {
    setObject(key, nlohmann::json{{DateTag, value.timeIntervalSince1970()}});
}
void UserDefaults::removeObjectForKey(const std::string& key) { setObject(key, nullptr); }

nlohmann::json UserDefaults::storedValues() const {
    MutexLock lock(mutex_);
    return stored_;
}

void UserDefaults::setFile(const std::filesystem::path& file) {
    MutexLock lock(mutex_);
    file_ = file;
    stored_ = nlohmann::json::object();
    onDisk_.clear();
    auto text = readFile(file);
    if (!text) return;
    auto parsed = parseSettings(*text);
    if (parsed.is_object()) {
        stored_ = std::move(parsed);
        onDisk_ = std::move(*text);
    } else
        keepFileAside(file, ".unreadable"); // rather than overwrite it at the next save
}

std::filesystem::path UserDefaults::file() const {
    MutexLock lock(mutex_);
    return file_;
}

bool UserDefaults::synchronize() {
    MutexLock writing(writeMutex_);
    std::string text;
    std::filesystem::path file;
    {
        MutexLock lock(mutex_);
        if (file_.empty()) return false;
        // What the person set is written back byte for byte, UTF-8 or not.
        text = jsonKeepingBytes(stored_, 1, '\t');
        file = file_;
        // A launch saves the same settings several times over; each write is a flush to disk.
        // The size check notices a file removed or replaced behind our back.
        std::error_code error;
        if (!onDisk_.empty() && text == onDisk_ && std::filesystem::file_size(file, error) == text.size() && !error)
            return true;
    }
    if (!writeFileAtomically(file, text)) return false;
    MutexLock lock(mutex_);
    // Unless the file was changed over meanwhile.
    onDisk_ = file == file_ ? std::move(text) : std::string();
    return true;
}

void UserDefaults::reset() {
    MutexLock lock(mutex_);
    stored_ = nlohmann::json::object();
    registered_ = nlohmann::json::object();
    file_.clear();
    onDisk_.clear();
}

} // namespace foundation
