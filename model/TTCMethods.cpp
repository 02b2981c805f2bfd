/*
 * Turns a property list of method records into plain structs and answers queries on them from
 * memory. The records are read once, at construction, but whether a method is switched on is
 * looked up in user defaults at each call, so a changed switch shows without a reload. List
 * queries return copies in the order of the records, while the two look-ups return pointers into
 * the registry itself.
 */
#include "model/TTCMethods.h"

#include <cstdlib>

#include <plist/plist.h>

#include "model/PlistArrays.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/UserDefaults.h"

namespace {

std::string stringMember(plist_t dict, const char* name) {
    plist_t node = plist_dict_get_item(dict, name);
    if (!node || plist_get_node_type(node) != PLIST_STRING) return {};
    char* text = nullptr;
    plist_get_string_val(node, &text);
    std::string value = text ? text : "";
    // libplist hands out an allocated copy that the caller must free; the std::string has its own
    // by now. Freeing null is harmless.
    std::free(text);
    return value;
}

// A missing member reads as false, so a record without "enabledByDefault" is off by default.
bool boolMember(plist_t dict, const char* name) {
    plist_t node = plist_dict_get_item(dict, name);
    if (!node || plist_get_node_type(node) != PLIST_BOOLEAN) return false;
    uint8_t value = 0;
    plist_get_bool_val(node, &value);
    return value != 0;
}

// A missing member or one of another type reads as 0, which as an alert_type is the daily
// repeating kind.
std::int64_t integerMember(plist_t dict, const char* name) {
    plist_t node = plist_dict_get_item(dict, name);
    if (!node || plist_get_node_type(node) != PLIST_UINT) return 0;
    // Integers are kept as 64-bit patterns; negative ones come back through the cast.
    uint64_t value = 0;
    plist_get_uint_val(node, &value);
    return static_cast<std::int64_t>(value);
}

std::vector<std::string> stringsMember(plist_t dict, const char* name) {
    std::vector<std::string> list;
    plist_t node = plist_dict_get_item(dict, name);
    if (!node || plist_get_node_type(node) != PLIST_ARRAY) return list;
    for (plist_t item : plistArrayItems(node)) {
        std::string text;
        // A name of the wrong type keeps its place, so later indexes still select the right one.
        if (item && plist_get_node_type(item) == PLIST_STRING) {
            char* raw = nullptr;
            plist_get_string_val(item, &raw);
            text = raw ? raw : "";
            std::free(raw);
        }
        list.push_back(std::move(text));
    }
    return list;
}

// A record without a key counts as switched off, and user defaults are not asked about an empty
// name.
bool switchIsOn(const std::string& key) {
    return !key.empty() && foundation::UserDefaults::standard().boolForKey(key);
}

} // namespace

// With three values, index 2 gives the last one, while 3 and -1 both give the empty text.
std::string TTCMethod::valueAt(std::int64_t index) const {
    if (index < 0 || static_cast<std::uint64_t>(index) >= values.size()) return {};
    return values[static_cast<std::size_t>(index)];
}

std::vector<TTCMethod> TTCMethods::load(const std::filesystem::path& file) {
    std::vector<TTCMethod> methods;
    auto text = foundation::readFile(file);
    if (!text || text->empty()) return methods;
    // Starts as null so that it can serve as the test for failed parsing; the call's own result is
    // not used.
    plist_t root = nullptr;
    plist_from_memory(text->data(), static_cast<uint32_t>(text->size()), &root);
    if (!root) return methods;
    if (plist_get_node_type(root) == PLIST_ARRAY) {
        for (plist_t dict : plistArrayItems(root)) {
            if (!dict || plist_get_node_type(dict) != PLIST_DICT) continue;
            TTCMethod method;
            method.id = stringMember(dict, "id");
            method.key = stringMember(dict, "key");
            method.title = stringMember(dict, "title");
            method.description = stringMember(dict, "description");
            method.initials = stringMember(dict, "initials");
            method.enabledByDefault = boolMember(dict, "enabledByDefault");
            method.selector = stringMember(dict, "selector");
            method.values = stringsMember(dict, "values");
            method.alert_type = integerMember(dict, "alert_type");
            method.alert_message = stringMember(dict, "alert_message");
            method.alert_explanation = stringMember(dict, "alert_explanation");
            methods.push_back(std::move(method));
        }
    }
    // Frees the whole tree, including the member nodes, which are only borrowed from it. The
    // records hold copies and outlive it. Standing outside the array check, this also frees a root
    // of another type.
    plist_free(root);
    return methods;
}

TTCMethods& TTCMethods::defaultMethods() {
    // Built on the first call, so the resource folder must be in place by then; later calls do not
    // read the file again.
    static TTCMethods shared;
    return shared;
}

TTCMethods::TTCMethods() : TTCMethods(foundation::Folders::resources() / ResourceName) {}

TTCMethods::TTCMethods(const std::filesystem::path& file) : allMethods_(load(file)) {}

std::vector<TTCMethod> TTCMethods::allMethodsExceptBBT() const {
    std::vector<TTCMethod> list;
    for (const auto& method : allMethods_) {
        if (method.id != "bbt") list.push_back(method);
    }
    return list;
}

std::vector<std::string> TTCMethods::allKeys() const {
    std::vector<std::string> keys;
    for (const auto& method : allMethods_) keys.push_back(method.key);
    return keys;
}

std::vector<TTCMethod> TTCMethods::enabledByDefaultMethods() const {
    std::vector<TTCMethod> list;
    for (const auto& method : allMethods_) {
        if (method.enabledByDefault) list.push_back(method);
    }
    return list;
}

std::vector<std::string> TTCMethods::enabledByDefaultMethodKeys() const {
    std::vector<std::string> keys;
    for (const auto& method : allMethods_) {
        if (method.enabledByDefault) keys.push_back(method.key);
    }
    return keys;
}

std::vector<TTCMethod> TTCMethods::enabledMethods() const {
    std::vector<TTCMethod> list;
    for (const auto& method : allMethods_) {
        if (switchIsOn(method.key)) list.push_back(method);
    }
    return list;
}

// Only the presence of a value counts: a switch explicitly set to off gives true here, though
// enabledMethods leaves that method out.
bool TTCMethods::hasEnabledDisabledAnyMethod() const {
    auto& defaults = foundation::UserDefaults::standard();
    for (const auto& method : allMethods_) {
        if (!method.key.empty() && !defaults.objectForKey(method.key).is_null()) return true;
    }
    return false;
}

// Several records may carry the initials "Cervix". With "BBT", "Cervix", "Cervix" and "OPK"
// switched on, the loop builds "BBT, Cervix, OPK, " and the last two characters are then cut off.
std::string TTCMethods::enabledMethodsSummary() const {
    std::string summary;
    bool hasCervix = false;
    for (const auto& method : enabledMethods()) {
        if (method.initials == "Cervix") {
            if (hasCervix) continue;
            hasCervix = true;
        }
        summary += method.initials + ", ";
    }
    // Without the check, the size of an empty summary minus 2 would wrap to a huge number and
    // resize would throw.
    if (!summary.empty()) summary.resize(summary.size() - 2);
    return summary;
}

// The pointer leads into the registry's vector, so it must not be kept across setAllMethods.
const TTCMethod* TTCMethods::methodFor(const std::string& id) const {
    for (const auto& method : allMethods_) {
        if (method.id == id) return &method;
    }
    return nullptr;
}

const TTCMethod* TTCMethods::methodWithKey(const std::string& key) const {
    for (const auto& method : allMethods_) {
        if (method.key == key) return &method;
    }
    return nullptr;
}
