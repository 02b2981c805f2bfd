/*
 * Reads and writes NSKeyedArchiver property lists, in which a flat "$objects" table holds entries
 * that refer to each other by index and "$top" names the root. For reading, the raw bytes are
 * checked, libplist parses them, and Decoder follows the references from the root to build a tree
 * of ArchivedValue that no longer needs the parsed list; a fault on the way mostly refuses the
 * whole archive. For writing, Encoder fills such a table: beginObject, the encode calls, endObject
 * for the object's index, and at the end finishWithRootArray with the collected indices.
 */
#include "model/KeyedArchive.h"

#include <cstring>
#include <fstream>
#include <map>
#include <set>

#include <plist/plist.h>

#include "model/DateFunctions.h"
#include "model/PlistArrays.h"

namespace {

// Seconds from 1970 to 1 January 2001, the reference date of archived dates.
constexpr double kReferenceDateOffset = 978307200.0;
// References and containers both add to the depth. An array object costs three levels (its
// "NS.objects", the element, the object referred to), so a value inside 21 nested ones sits at 1 +
// 3 * 21 = 64, the last depth allowed.
constexpr int kMaxDepth = 64;
// Bound the work and the memory on archives whose references share objects many times over:
// each reference decodes its object anew.
constexpr std::size_t kMaxDecodedValues = 500'000;
constexpr std::size_t kMaxDecodedBytes = 64u * 1024 * 1024;

// One shared null that lives until the program ends, so that a lookup can return a reference even
// when it finds nothing.
const ArchivedValue& nullValue() {
    static const ArchivedValue null;
    return null;
}

// Frees a node with everything below it. Give it only the top of a tree: a node placed in an array
// or dictionary belongs to that container and would be freed twice.
struct PlistDeleter {
    void operator()(plist_t p) const {
        if (p) plist_free(p);
    }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// A text read with its length; none for a text holding a NUL, which no archiver writes (and
// which the library's own text getters would abort on).
std::optional<std::string> stringOf(plist_t node) {
    if (!node || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
    std::uint64_t length = 0;
    const char* value = plist_get_string_ptr(node, &length);
    if (!value) return std::nullopt;
    std::string text(value, static_cast<std::size_t>(length));
    if (text.find('\0') != std::string::npos) return std::nullopt;
    return text;
}

// Most significant byte first. The size must be at most 8, or the leading bytes are shifted out.
std::uint64_t bigEndian(const unsigned char* bytes, std::size_t size) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) value = value << 8 | bytes[i];
    return value;
}

// Whether the data may go to the property-list parser: no text with a NUL in it, keys
// included. Dictionary keys can only be read through a getter that aborts on such a key, so
// they are looked for in the raw data: an XML property list holds no NUL byte at all; in a
// binary one every object sits at an offset of the offset table, and the string objects are
// scanned there. Structures the parser would refuse anyway are left to it.
bool holdsNoNulText(const std::string& data) {
    if (!plist_is_binary(data.data(), static_cast<std::uint32_t>(data.size()))) {
        return data.find('\0') == std::string::npos;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    const std::size_t size = data.size();
    constexpr std::size_t kTrailer = 32;
    if (size < 8 + kTrailer) return true;
    // The last 32 bytes describe the file: byte 6 is the width of an offset, bytes 8 to 15 the
    // number of objects, bytes 24 to 31 the start of the offset table.
    const unsigned char* trailer = bytes + size - kTrailer;
    const std::size_t offsetSize = trailer[6];
    const std::uint64_t objectCount = bigEndian(trailer + 8, 8);
    const std::uint64_t tableOffset = bigEndian(trailer + 24, 8);
    const std::size_t tableEnd = size - kTrailer;
    // Dividing the room left avoids a product of count and width that could overflow, and the
    // subtraction cannot wrap because tableOffset is compared first. Past this test, every table
    // entry read below lies before the trailer.
    if (offsetSize < 1 || offsetSize > 8 || tableOffset > tableEnd ||
        objectCount > (tableEnd - tableOffset) / offsetSize) {
        return true;
    }
    for (std::uint64_t i = 0; i < objectCount; ++i) {
        const std::uint64_t offset = bigEndian(bytes + tableOffset + i * offsetSize, offsetSize);
        if (offset >= tableEnd) continue;
        const unsigned marker = bytes[offset];
        const unsigned type = marker >> 4;
        // 0x5: ASCII, 0x6: UTF-16 (two bytes a character), 0x7: UTF-8.
        if (type < 5 || type > 7) continue;
        std::uint64_t count = marker & 0xF;
        std::uint64_t start = offset + 1;
        // The low four bits hold the length up to 14; 15 means that an integer object with the
        // length follows. For the bytes 5F 10 14, the 10 announces 1 << 0 = 1 byte, the length is
        // 0x14 = 20, and the text starts three bytes after the marker.
        if (count == 0xF) {
            if (start >= tableEnd || bytes[start] >> 4 != 1) continue;
            const std::size_t countSize = std::size_t{1} << (bytes[start] & 0xF);
            if (countSize > 8 || start + 1 + countSize > tableEnd) continue;
            count = bigEndian(bytes + start + 1, countSize);
            start += 1 + countSize;
        }
        const std::uint64_t unit = type == 6 ? 2 : 1;
        if (count > (tableEnd - start) / unit) continue;
        // In UTF-16 a single zero byte is normal ("A" is 00 41); only a unit with both bytes zero
        // is a NUL.
        for (std::uint64_t at = start; at < start + count * unit; at += unit) {
            if (bytes[at] == 0 && (unit == 1 || bytes[at + 1] == 0)) return false;
        }
    }
    return true;
}

// A reference: a UID, or in XML archives a dictionary holding only "CF$UID".
std::optional<std::uint64_t> uidOf(plist_t node) {
    if (!node) return std::nullopt;
    if (plist_get_node_type(node) == PLIST_UID) {
        std::uint64_t value = 0;
        plist_get_uid_val(node, &value);
        return value;
    }
    if (plist_get_node_type(node) == PLIST_DICT && plist_dict_get_size(node) == 1) {
        plist_t inner = plist_dict_get_item(node, "CF$UID");
        if (inner && plist_get_node_type(inner) == PLIST_UINT) {
            std::uint64_t value = 0;
            plist_get_uint_val(inner, &value);
            return value;
        }
    }
    return std::nullopt;
}

// Serves one archive: the counters add up over the whole run and are not reset. The nodes are
// borrowed, so the parsed property list must outlive the decoder, while the values it returns hold
// their own copies. No value means that the archive is refused; an empty ArchivedValue is an
// archived null and a valid result.
class Decoder {
public:
    explicit Decoder(plist_t objects) : objects_(plistArrayItems(objects)) {}

    std::optional<ArchivedValue> resolve(std::uint64_t uid, int depth) {
        // A reference past the end of the table refuses the archive.
        if (uid >= objects_.size()) return std::nullopt;
        plist_t node = objects_[static_cast<std::size_t>(uid)];
        // Entry 0 is null only if it really holds "$null"; otherwise it is decoded like the
        // others.
        if (uid == 0) {
            std::optional<std::string> text = stringOf(node);
            if (text && *text == "$null") return ArchivedValue{};
        }
        // A reference back to an object being decoded is a cycle: no tree can hold it.
        if (!inProgress_.insert(uid).second) return std::nullopt;
        std::optional<ArchivedValue> value = decode(node, depth + 1);
        // Removed again so that an object shared by two parents can be decoded once for each; only
        // an object met inside itself is a cycle.
        inProgress_.erase(uid);
        return value;
    }

    std::optional<ArchivedValue> decode(plist_t node, int depth) {
        // A missing entry of a dictionary arrives here as a null node and is refused, so callers
        // pass lookups on unchecked. Charging the size of the value itself makes large numbers of
        // tiny values count towards the byte limit too.
        if (!node || depth > kMaxDepth || ++decoded_ > kMaxDecodedValues || !spend(sizeof(ArchivedValue))) {
            return std::nullopt;
        }
        // Tested before the node type, because a reference in an XML archive is itself a
        // dictionary and would otherwise be read as a plain one.
        if (std::optional<std::uint64_t> uid = uidOf(node)) return resolve(*uid, depth);
        ArchivedValue value;
        switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            std::uint8_t b = 0;
            plist_get_bool_val(node, &b);
            value.kind = ArchivedValue::Kind::Bool;
            value.boolValue = b != 0;
            return value;
        }
        case PLIST_UINT: {
            std::uint64_t u = 0;
            plist_get_uint_val(node, &u);
            value.kind = ArchivedValue::Kind::Integer;
            // Negative numbers are stored as their 64-bit two's complement.
            value.integerValue = static_cast<std::int64_t>(u);
            return value;
        }
        case PLIST_REAL: {
            plist_get_real_val(node, &value.realValue);
            value.kind = ArchivedValue::Kind::Real;
            return value;
        }
        case PLIST_STRING: {
            std::optional<std::string> text = stringOf(node);
            if (!text || !spend(text->size())) return std::nullopt;
            value.kind = ArchivedValue::Kind::String;
            value.text = std::move(*text);
            return value;
        }
        case PLIST_DATE: {
            std::int32_t sec = 0, usec = 0;
            plist_get_date_val(node, &sec, &usec);
            value.kind = ArchivedValue::Kind::Date;
            // The library gives seconds from 2001 while Date counts from 1970, so 0 becomes
            // 978307200.
            value.date = foundation::Date(kReferenceDateOffset + sec + usec / 1e6);
            return value;
        }
        case PLIST_DATA: {
            std::uint64_t length = 0;
            const char* bytes = plist_get_data_ptr(node, &length);
            // Charged before the copy, so data beyond the limit is not allocated. The bytes are
            // kept in the text member.
            if (!spend(length)) return std::nullopt;
            value.kind = ArchivedValue::Kind::Data;
            if (bytes) value.text.assign(bytes, static_cast<std::size_t>(length));
            return value;
        }
        case PLIST_ARRAY: {
            value.kind = ArchivedValue::Kind::Array;
            for (plist_t element : plistArrayItems(node)) {
                std::optional<ArchivedValue> item = decode(element, depth + 1);
                // One bad element refuses the array, and through the callers the whole archive,
                // rather than leaving a gap.
                if (!item) return std::nullopt;
                value.values.push_back(std::move(*item));
            }
            return value;
        }
        case PLIST_DICT: return decodeDictionary(node, depth);
        default: return std::nullopt;
        }
    }

private:
    // The "$class" entry decides the result. The Foundation classes named below are unwrapped into
    // plain kinds, so readers do not see their "NS." fields; other classes become an Object with a
    // class name and fields. Only "$classname" is compared, not the list of superclasses.
    std::optional<ArchivedValue> decodeDictionary(plist_t node, int depth) {
        plist_t classRef = plist_dict_get_item(node, "$class");
        if (!classRef) {
            // A plain dictionary of the property list itself.
            ArchivedValue value;
            value.kind = ArchivedValue::Kind::Dictionary;
            if (!decodeFields(node, depth, value)) return std::nullopt;
            return value;
        }
        std::optional<std::string> className = classNameOf(classRef);
        if (!className) return std::nullopt;
        const std::string& name = *className;

        // Sets come out as arrays in their stored order, and mutable and immutable classes give
        // the same result.
        if (name == "NSArray" || name == "NSMutableArray" || name == "NSSet" || name == "NSMutableSet" ||
            name == "NSOrderedSet" || name == "NSMutableOrderedSet") {
            std::optional<ArchivedValue> items = decode(plist_dict_get_item(node, "NS.objects"), depth + 1);
            if (!items || items->kind != ArchivedValue::Kind::Array) return std::nullopt;
            return items;
        }
        if (name == "NSDictionary" || name == "NSMutableDictionary") {
            std::optional<ArchivedValue> keys = decode(plist_dict_get_item(node, "NS.keys"), depth + 1);
            std::optional<ArchivedValue> objects = decode(plist_dict_get_item(node, "NS.objects"), depth + 1);
            // Keys and objects belong together by position, so lists of different length cannot be
            // paired.
            if (!keys || !objects || keys->kind != ArchivedValue::Kind::Array ||
                objects->kind != ArchivedValue::Kind::Array || keys->values.size() != objects->values.size()) {
                return std::nullopt;
            }
            ArchivedValue value;
            value.kind = ArchivedValue::Kind::Dictionary;
            // Skipping the key together with its object keeps the two lists of the result aligned.
            for (std::size_t i = 0; i < keys->values.size(); ++i) {
                // Only text keys can be looked up by the records that read these dictionaries.
                if (keys->values[i].kind != ArchivedValue::Kind::String) continue;
                value.keys.push_back(keys->values[i].text);
                value.values.push_back(std::move(objects->values[i]));
            }
            return value;
        }
        if (name == "NSDate") {
            plist_t time = plist_dict_get_item(node, "NS.time");
            ArchivedValue value;
            value.kind = ArchivedValue::Kind::Date;
            double seconds = 0;
            // The time may be stored as a real or as an integer. An integer is taken as signed,
            // for dates before 2001: -86400 gives 978220800, which is 31 December 2000.
            if (time && plist_get_node_type(time) == PLIST_REAL) {
                plist_get_real_val(time, &seconds);
            } else if (time && plist_get_node_type(time) == PLIST_UINT) {
                std::uint64_t u = 0;
                plist_get_uint_val(time, &u);
                seconds = static_cast<double>(static_cast<std::int64_t>(u));
            } else {
                return std::nullopt;
            }
            value.date = foundation::Date(kReferenceDateOffset + seconds);
            // A date beyond the calendar (or no number) counts as none.
            if (!DateIsWithinCalendar(value.date)) return ArchivedValue{};
            return value;
        }
        if (name == "NSString" || name == "NSMutableString") {
            std::optional<ArchivedValue> text = decode(plist_dict_get_item(node, "NS.string"), depth + 1);
            if (!text || text->kind != ArchivedValue::Kind::String) return std::nullopt;
            return text;
        }
        if (name == "NSData" || name == "NSMutableData") {
            std::optional<ArchivedValue> data = decode(plist_dict_get_item(node, "NS.data"), depth + 1);
            if (!data || data->kind != ArchivedValue::Kind::Data) return std::nullopt;
            return data;
        }
        if (name == "NSNull") return ArchivedValue{};

        // The name is copied into every object of the class, so it is charged for each of them.
        if (!spend(name.size())) return std::nullopt;
        ArchivedValue value;
        value.kind = ArchivedValue::Kind::Object;
        value.className = name;
        if (!decodeFields(node, depth, value)) return std::nullopt;
        return value;
    }

    // Appends the entries except "$class", with keys[i] naming values[i]. After a failure the
    // value may be half filled, and the callers drop it.
    bool decodeFields(plist_t node, int depth, ArchivedValue& value) {
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        if (!it) return false;
        // Failures leave the loop by break instead of returning, so that the iterator is freed
        // below.
        bool ok = true;
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, it, &key, &item);
            // No item marks the end of the dictionary. The key is a copy made by the library and
            // has to be freed on each pass.
            if (!item) {
                free(key);
                break;
            }
            std::string name = key ? key : "";
            free(key);
            if (name == "$class") continue;
            if (!spend(name.size())) {
                ok = false;
                break;
            }
            std::optional<ArchivedValue> decoded = decode(item, depth + 1);
            if (!decoded) {
                ok = false;
                break;
            }
            value.keys.push_back(std::move(name));
            value.values.push_back(std::move(*decoded));
        }
        free(it);
        return ok;
    }

    // Looks the class entry up directly instead of decoding it, so it uses up none of the limits
    // and takes no part in the cycle check.
    std::optional<std::string> classNameOf(plist_t classRef) {
        std::optional<std::uint64_t> uid = uidOf(classRef);
        if (!uid || *uid >= objects_.size()) return std::nullopt;
        plist_t classDict = objects_[static_cast<std::size_t>(*uid)];
        if (!classDict || plist_get_node_type(classDict) != PLIST_DICT) return std::nullopt;
        return stringOf(plist_dict_get_item(classDict, "$classname"));
    }

    // Comparing with what is left cannot wrap, as decodedBytes_ stays within the maximum. Adding
    // first could: with 60 MiB spent, a length near 2^64 would come out as a small sum. A refused
    // amount is not counted.
    bool spend(std::uint64_t bytes) {
        if (bytes > kMaxDecodedBytes - decodedBytes_) return false;
        decodedBytes_ += static_cast<std::size_t>(bytes);
        return true;
    }

    std::vector<plist_t> objects_;
    // The objects between the root and the one now being decoded.
    std::set<std::uint64_t> inProgress_;
    std::size_t decoded_ = 0;
    std::size_t decodedBytes_ = 0; // texts, keys and class names, and the values holding them
};

} // namespace

// Searches in order, so the first of two equal keys wins. A missing key and a value without fields
// both give null, which lets lookups be chained without tests in between. The reference to a found
// value lives only as long as this value does.
const ArchivedValue& ArchivedValue::operator[](const std::string& key) const {
    if (kind != Kind::Dictionary && kind != Kind::Object) return nullValue();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == key) return values[i];
    }
    return nullValue();
}

std::int64_t ArchivedValue::longValue() const {
    switch (kind) {
    case Kind::Integer: return integerValue;
    case Kind::Bool: return boolValue ? 1 : 0;
    case Kind::Real:
        // Written as a negation so that NaN, for which both comparisons are false, gives 0 as
        // well. The bounds stay just inside the 64-bit range, beyond which the cast is undefined.
        // Fractions are cut off towards zero: -2.7 gives -2.
        if (!(realValue > -9.2e18 && realValue < 9.2e18)) return 0;
        return static_cast<std::int64_t>(realValue);
    default: return 0;
    }
}

namespace keyed_archive {

std::optional<ArchivedValue> decodeRootObject(const std::string& data) {
    // The NUL scan has to come before the parser, since reading the keys later would abort on such
    // a text.
    if (data.empty() || data.size() > MaxArchiveBytes || !holdsNoNulText(data)) return std::nullopt;
    plist_t raw = nullptr;
    plist_from_memory(data.data(), static_cast<std::uint32_t>(data.size()), &raw);
    // Takes ownership at once, so that every return below frees the tree; raw is only borrowed
    // from here on. The decoder points into this tree and is declared after it, so it goes first.
    PlistPtr root(raw);
    if (!raw || plist_get_node_type(raw) != PLIST_DICT) return std::nullopt;
    std::optional<std::string> archiver = stringOf(plist_dict_get_item(raw, "$archiver"));
    if (!archiver || *archiver != "NSKeyedArchiver") return std::nullopt;
    plist_t objects = plist_dict_get_item(raw, "$objects");
    plist_t top = plist_dict_get_item(raw, "$top");
    if (!objects || plist_get_node_type(objects) != PLIST_ARRAY || !top || plist_get_node_type(top) != PLIST_DICT) {
        return std::nullopt;
    }
    std::optional<std::uint64_t> rootUID = uidOf(plist_dict_get_item(top, "root"));
    if (!rootUID) return std::nullopt;
    Decoder decoder(objects);
    return decoder.resolve(*rootUID, 0);
}

// The size is checked before anything is allocated. A file that has become shorter since then
// fails the read and gives no value.
std::optional<ArchivedValue> decodeRootFile(const std::filesystem::path& path) {
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    if (ec || size == 0 || size > MaxArchiveBytes) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string data(static_cast<std::size_t>(size), '\0');
    if (!in.read(data.data(), static_cast<std::streamsize>(size))) return std::nullopt;
    return decodeRootObject(data);
}

// ---- Encoder ------------------------------------------------------------------------------

struct Encoder::State {
    PlistPtr objects{plist_new_array()};
    std::map<std::string, std::uint64_t> classes;
    plist_t current = nullptr; // the object being encoded (owned until endObject)

    // Takes ownership of the node and returns its index: the first node gets 0, the next 1.
    std::uint64_t add(plist_t node) {
        plist_array_append_item(objects.get(), node);
        return plist_array_get_size(objects.get()) - 1;
    }

    // Writes a class once and returns the same index afterwards; the chain counts only on the
    // first call for a name. It runs from the class itself up to NSObject.
    std::uint64_t classUID(const std::string& name, std::vector<std::string> chain) {
        auto found = classes.find(name);
        if (found != classes.end()) return found->second;
        plist_t dict = plist_new_dict();
        plist_dict_set_item(dict, "$classname", plist_new_string(name.c_str()));
        plist_t list = plist_new_array();
        for (const std::string& c : chain) plist_array_append_item(list, plist_new_string(c.c_str()));
        plist_dict_set_item(dict, "$classes", list);
        std::uint64_t uid = add(dict);
        classes.emplace(name, uid);
        return uid;
    }

    // Takes over the node in either case. Without a begun object the field is dropped and the node
    // freed here, since nothing else would own it.
    void set(const std::string& key, plist_t node) {
        if (current) plist_dict_set_item(current, key.c_str(), node);
        else plist_free(node);
    }
};

Encoder::Encoder() : state_(std::make_unique<State>()) {
    // Must be the first entry: index 0 stands for null in the encode functions, in endObject and
    // in Decoder::resolve.
    state_->add(plist_new_string("$null"));
}

// A begun object joins the table only in endObject, so one left open has to be freed separately.
Encoder::~Encoder() {
    if (state_->current) plist_free(state_->current);
}

// No text becomes a reference to entry 0, while an empty text gets an entry of its own. Equal
// texts are not shared.
void Encoder::encodeObject(const std::string& key, const std::optional<std::string>& text) {
    std::uint64_t uid = text ? state_->add(plist_new_string(text->c_str())) : 0;
    state_->set(key, plist_new_uid(uid));
}

void Encoder::encodeObject(const std::string& key, const std::optional<foundation::Date>& date) {
    std::uint64_t uid = 0;
    if (date) {
        plist_t dict = plist_new_dict();
        plist_dict_set_item(dict, "$class", plist_new_uid(state_->classUID("NSDate", {"NSDate", "NSObject"})));
        // Stored as seconds from 2001: midnight UTC of 1 May 2018 is 1525132800 - 978307200 =
        // 546825600.
        plist_dict_set_item(dict, "NS.time", plist_new_real(date->timeIntervalSince1970() - kReferenceDateOffset));
        uid = state_->add(dict);
    }
    state_->set(key, plist_new_uid(uid));
}

// Names and numbers become entries of their own, and the dictionary holds two parallel lists of
// references to them. Two pairs add four entries and then the dictionary, plus the class entry the
// first time.
void Encoder::encodeObject(const std::string& key,
                           const std::optional<std::vector<std::pair<std::string, std::int64_t>>>& dictionary) {
    std::uint64_t uid = 0;
    if (dictionary) {
        plist_t keys = plist_new_array();
        plist_t objects = plist_new_array();
        for (const auto& [name, number] : *dictionary) {
            plist_array_append_item(keys, plist_new_uid(state_->add(plist_new_string(name.c_str()))));
            plist_array_append_item(objects,
                                    plist_new_uid(state_->add(plist_new_uint(static_cast<std::uint64_t>(number)))));
        }
        plist_t dict = plist_new_dict();
        plist_dict_set_item(dict, "$class",
                            plist_new_uid(state_->classUID("NSMutableDictionary",
                                                           {"NSMutableDictionary", "NSDictionary", "NSObject"})));
        plist_dict_set_item(dict, "NS.keys", keys);
        plist_dict_set_item(dict, "NS.objects", objects);
        uid = state_->add(dict);
    }
    state_->set(key, plist_new_uid(uid));
}

void Encoder::encodeInt32(const std::string& key, std::int32_t value) {
    // The number goes into the object itself, not into the table. A negative one is stored as
    // two's complement: -1 becomes 2^64 - 1, which the cast in Decoder::decode turns back into -1.
    state_->set(key, plist_new_uint(static_cast<std::uint64_t>(static_cast<std::int64_t>(value))));
}

void Encoder::encodeBool(const std::string& key, bool value) { state_->set(key, plist_new_bool(value ? 1 : 0)); }

// Objects do not nest: beginning one while another is open discards the open one. Entries already
// added for its fields stay in the table.
void Encoder::beginObject(const std::string& className) {
    if (state_->current) plist_free(state_->current);
    state_->current = plist_new_dict();
    plist_dict_set_item(state_->current, "$class", plist_new_uid(state_->classUID(className, {className, "NSObject"})));
}

// Returns the index to pass to finishWithRootArray, or 0, the null reference, when no object was
// begun.
std::uint64_t Encoder::endObject() {
    if (!state_->current) return 0;
    plist_t object = state_->current;
    // Cleared because the table owns the object from now on; otherwise the destructor would free
    // it a second time.
    state_->current = nullptr;
    return state_->add(object);
}

// Keeps the order of the given indices. An object still open is not part of the result, so call
// endObject first. The archive gets a copy of the table, because setting an item hands over
// ownership and the state frees its own table later.
std::string Encoder::finishWithRootArray(const std::vector<std::uint64_t>& objects) {
    plist_t items = plist_new_array();
    for (std::uint64_t uid : objects) plist_array_append_item(items, plist_new_uid(uid));
    plist_t array = plist_new_dict();
    plist_dict_set_item(array, "$class",
                        plist_new_uid(state_->classUID("NSMutableArray", {"NSMutableArray", "NSArray", "NSObject"})));
    plist_dict_set_item(array, "NS.objects", items);
    std::uint64_t rootUID = state_->add(array);

    PlistPtr archive(plist_new_dict());
    plist_dict_set_item(archive.get(), "$version", plist_new_uint(100000));
    plist_dict_set_item(archive.get(), "$archiver", plist_new_string("NSKeyedArchiver"));
    plist_t top = plist_new_dict();
    plist_dict_set_item(top, "root", plist_new_uid(rootUID));
    plist_dict_set_item(archive.get(), "$top", top);
    // The archive takes over the objects table.
    plist_dict_set_item(archive.get(), "$objects", plist_copy(state_->objects.get()));

    char* bytes = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(archive.get(), &bytes, &length);
    // If the conversion yields no bytes, the result is the empty text, so callers can tell failure
    // by that.
    std::string data = bytes ? std::string(bytes, length) : std::string();
    if (bytes) plist_to_bin_free(bytes);
    return data;
}

} // namespace keyed_archive
