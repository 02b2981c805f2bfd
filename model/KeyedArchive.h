#pragma once
// Keyed archives of the oldest data files: a property list (binary or XML) with "$archiver",
// "$top" and a flat "$objects" table whose entries refer to each other by UID. Decoding
// resolves the references into a tree; the files are old user data, so a broken or hostile
// archive (bad references, cycles, deep nesting, huge sizes, texts holding NUL) gives no tree
// rather than a crash. An archived date beyond the years 1 to 9999 decodes as null.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"

// One decoded value. Arrays, dictionaries and objects of a class of their own hold their
// parts; dictionary keys and object field names are texts.
struct ArchivedValue {
    enum class Kind { Null, Bool, Integer, Real, String, Date, Data, Array, Dictionary, Object };

    Kind kind = Kind::Null;
    bool boolValue = false;
    std::int64_t integerValue = 0;
    double realValue = 0;
    std::string text;               // String, Data (bytes)
    foundation::Date date;          // Date
    std::string className;          // Object
    std::vector<std::string> keys;  // Dictionary keys or Object field names
    std::vector<ArchivedValue> values; // Array items, or the values of `keys`

    bool isNull() const { return kind == Kind::Null; }
    // The value under a dictionary key or object field; null when absent.
    const ArchivedValue& operator[](const std::string& key) const;
    // Integer, Bool and Real give their integer value; anything else 0.
    std::int64_t longValue() const;
};

namespace keyed_archive {

// Archives larger than this are refused.
inline constexpr std::size_t MaxArchiveBytes = 32u * 1024 * 1024;

// The root object ("$top" -> "root"); none when the data is no keyed archive or a reference
// cannot be resolved.
std::optional<ArchivedValue> decodeRootObject(const std::string& data);
std::optional<ArchivedValue> decodeRootFile(const std::filesystem::path& path);

// Writes archives in the same form (binary property list), for objects that encode themselves
// field by field.
class Encoder {
public:
    Encoder();
    ~Encoder();
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    // The fields of the object being encoded.
    void encodeObject(const std::string& key, const std::optional<std::string>& text);
    void encodeObject(const std::string& key, const std::optional<foundation::Date>& date);
    // A dictionary of texts to integers (none: no dictionary).
    void encodeObject(const std::string& key,
                      const std::optional<std::vector<std::pair<std::string, std::int64_t>>>& dictionary);
    void encodeInt32(const std::string& key, std::int32_t value);
    void encodeBool(const std::string& key, bool value);

    // Starts an object of that class; its fields follow, then endObject() gives its reference.
    void beginObject(const std::string& className);
    std::uint64_t endObject();
    // The archive whose root is an array of the given objects.
    std::string finishWithRootArray(const std::vector<std::uint64_t>& objects);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace keyed_archive
