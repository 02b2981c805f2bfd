/*
 * Keeps named text items in the session's Secret Service through libsecret, and finds them by
 * attributes: a key, held under "identity" or "folder", plus the item's name. isOffered() asks the
 * bus first, without starting anything; the methods that reach items then open the service for
 * that one call, search or write, and release what they took. Writes and deletions refuse what is
 * locked instead of unlocking it, so where a keyring may be locked, open() has to come before
 * them. Among an identity's items may lie one place record, which has a place and no name, and
 * which readAll() and hasItems() pass over.
 */
#include "platform/keychain/SecretService.h"

#include <gio/gio.h>
#include <libsecret/secret.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "platform/foundation/Utf8.h"

// The lazily loaded libraries' own (cmake/LazyLibraryStubs.cpp.in); absent where the program
// links them as usual.
extern "C" __attribute__((weak)) bool menolia_lazy_usable(const char* library);

namespace keychain {
namespace {

// How long the bus may take to say whether a Secret Service is there.
constexpr int kBusAnswerMilliseconds = 1000;

// One schema serves searches and writes alike, since libsecret matches items by the schema's name
// as well as by their attributes. An item carries just some of the attributes listed; the null
// entry ends the list. Static, because callers keep using the pointer after the return.
const SecretSchema* schema() {
    static const SecretSchema s = {
        "org.menolia.Keychain",
        SECRET_SCHEMA_NONE,
        {{"identity", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {"folder", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {"name", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {"place", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &s;
}

// The attributes of one item, which own their strings.
struct Attributes {
    // The attribute names are string literals and are not freed; the values are copies that the
    // table frees with g_free, so a value put in must come from g_strdup or the like.
    GHashTable* table;
    Attributes() : table(g_hash_table_new_full(g_str_hash, g_str_equal, nullptr, g_free)) {}
    Attributes(const char* attribute, const std::string& key) : Attributes() {
        g_hash_table_insert(table, const_cast<char*>(attribute), g_strdup(key.c_str()));
    }
    // With "identity", "k1" and "token" the table holds identity=k1 and name=token, which matches
    // that one item; without the name it matches whatever is kept under k1.
    Attributes(const char* attribute, const std::string& key, const std::string& name) : Attributes(attribute, key) {
        g_hash_table_insert(table, const_cast<char*>("name"), g_strdup(name.c_str()));
    }
    ~Attributes() { g_hash_table_unref(table); }
    // A copy would share the table without a reference of its own, and the second destructor would
    // release it once too often.
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
};

// Whether a session bus is there to ask, without letting GLib start one of its own.
bool hasSessionBus() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // A variable that is set but empty counts as missing, and the socket in the runtime folder is
    // tried next.
    if (address && *address) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    // The error_code form answers false where the path cannot be examined, instead of throwing.
    return runtime && *runtime && std::filesystem::exists(std::filesystem::path(runtime) / "bus", ec);
}

// Puts one question to the bus daemon itself. Answers nullptr on an error, a timeout or a reply of
// another type than `reply`, so a caller may unpack what it gets without checking its type; the
// caller releases it. `parameters` may be a fresh floating variant, which the call consumes.
GVariant* askBus(GDBusConnection* bus, const char* method, GVariant* parameters, const GVariantType* reply) {
    return g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
                                       parameters, reply, G_DBUS_CALL_FLAGS_NO_AUTO_START, kBusAnswerMilliseconds, nullptr,
                                       nullptr);
}

// The service, with a session to carry secrets; opening it asks nobody.
::SecretService* openService(GCancellable* cancellable) {
    // The error is dropped, as callers need only know that there is no service: nullptr says so.
    // Otherwise the caller owns a reference and must release it.
    GError* error = nullptr;
    ::SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, cancellable, &error);
    g_clear_error(&error);
    return service;
}

// The items matching `attributes` (their values too with SECRET_SEARCH_LOAD_SECRETS, where they
// are unlocked); never unlocks. False when the service failed.
bool search(::SecretService* service, const Attributes& attributes, int flags, GCancellable* cancellable, GList*& found) {
    GError* error = nullptr;
    // Without SECRET_SEARCH_ALL the service would hand back a single match. No match is a success
    // with a null list, which is how callers tell "nothing there" from "could not ask".
    found = secret_service_search_sync(service, schema(), attributes.table,
                                       static_cast<SecretSearchFlags>(flags | SECRET_SEARCH_ALL), cancellable, &error);
    if (!error) return true;
    g_error_free(error);
    found = nullptr;
    return false;
}

// Releases the list and the reference it holds on every element. A null list is fine, so callers
// need no check after a failed or empty search.
void freeItems(GList* items) { g_list_free_full(items, g_object_unref); }

// The item's value as text; nullopt when it is not loaded or not text.
std::optional<std::string> textOf(SecretItem* item) {
    SecretValue* secret = secret_item_get_secret(item);
    if (!secret) return std::nullopt;
    // The text belongs to `secret`, so it is copied into `value` before the reference is given
    // back.
    const char* text = secret_value_get_text(secret);
    std::optional<std::string> value = text ? std::optional<std::string>(text) : std::nullopt;
    secret_value_unref(secret);
    return value;
}

// An attribute that is missing reads as the empty string. The table is a reference of our own, and
// the text is copied before it is released.
std::string attributeOf(SecretItem* item, const char* attribute) {
    GHashTable* attributes = secret_item_get_attributes(item);
    const char* value = static_cast<const char*>(g_hash_table_lookup(attributes, attribute));
    std::string text = value ? value : "";
    g_hash_table_unref(attributes);
    return text;
}

// The record of the place an identity's folder last claimed, kept among its items.
bool isPlaceRecord(SecretItem* item) { return !attributeOf(item, "place").empty(); }

} // namespace

// Anything else would make libsecret build a message the bus refuses (or stop at the NUL).
bool SecretService::isText(const std::string& text) {
    return text.find('\0') == std::string::npos && foundation::isUtf8(text);
}

// Asks first whether someone owns the service's name, and only if not, whether the bus could start
// an owner: a keyring that is installed but not yet running counts as offered. Each of the two
// questions waits at most kBusAnswerMilliseconds.
bool SecretService::isOffered() {
    if (!hasSessionBus()) return false;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return false;
    constexpr const char* service = "org.freedesktop.secrets";
    bool offered = false;
    if (GVariant* owned = askBus(bus, "NameHasOwner", g_variant_new("(s)", service), G_VARIANT_TYPE("(b)"))) {
        // GLib writes a gboolean, which is as wide as an int, so it needs a variable of that type
        // and not a bool.
        gboolean has = FALSE;
        g_variant_get(owned, "(b)", &has);
        offered = has;
        g_variant_unref(owned);
    }
    if (!offered) {
        if (GVariant* names = askBus(bus, "ListActivatableNames", nullptr, G_VARIANT_TYPE("(as)"))) {
            GVariantIter* iter = nullptr;
            // "&s" lends the string out of `names`: nothing is to be freed when the loop stops
            // early, but `names` must outlive the loop.
            const char* name = nullptr;
            g_variant_get(names, "(as)", &iter);
            while (!offered && g_variant_iter_loop(iter, "&s", &name)) offered = g_strcmp0(name, service) == 0;
            g_variant_iter_free(iter);
            g_variant_unref(names);
        }
    }
    g_object_unref(bus);
    // A libsecret older than the program's floor is refused (and said so) as it loads: the
    // keychain keeps to its own file then.
    return offered && (!menolia_lazy_usable || menolia_lazy_usable("secret-1"));
}

// The key is matched against "folder" instead of "identity", so the other methods work unchanged
// on items kept by path.
SecretService SecretService::underPath(std::string folder, _GCancellable* cancellable) {
    return SecretService("folder", std::move(folder), cancellable);
}

std::vector<std::string> SecretService::pathsWithItems(_GCancellable* cancellable) {
    std::vector<std::string> paths;
    ::SecretService* service = openService(cancellable);
    if (!service) return paths;
    GList* found = nullptr;
    // No attributes are given, so the schema alone selects the items.
    if (search(service, Attributes(), SECRET_SEARCH_NONE, cancellable, found)) {
        for (GList* it = found; it; it = it->next) {
            std::string folder = attributeOf(SECRET_ITEM(it->data), "folder");
            // Items without a folder, such as those kept by identity, are skipped, and a path is
            // listed once: items under /a, /b and /a give /a and /b.
            if (!folder.empty() && std::find(paths.begin(), paths.end(), folder) == paths.end()) paths.push_back(std::move(folder));
        }
    }
    freeItems(found);
    g_object_unref(service);
    return paths;
}

SecretService::Answer SecretService::lookup(const std::string& name, std::string& value) const {
    // store() refuses such a key or name, so nothing can be kept under it and the service need not
    // be asked.
    if (!SecretService::isText(key_) || !SecretService::isText(name)) return Answer::NotFound;
    ::SecretService* service = openService(cancellable_);
    if (!service) return Answer::Failed;
    GList* found = nullptr;
    Answer answer = Answer::Failed;
    if (search(service, Attributes(attribute_, key_, name), SECRET_SEARCH_LOAD_SECRETS, cancellable_, found)) {
        answer = Answer::NotFound;
        if (found) {
            auto text = textOf(SECRET_ITEM(found->data));
            // An item that is there but locked has no value loaded, which is Failed and not
            // NotFound: a caller must not take it for absent. `value` is changed only with Done.
            answer = text ? Answer::Done : Answer::Failed;
            if (text) value = *text;
        }
    }
    freeItems(found);
    g_object_unref(service);
    return answer;
}

SecretService::Answer SecretService::store(const std::string& name, const std::string& value, bool mayAsk) const {
    if (!SecretService::isText(key_) || !SecretService::isText(name) || !SecretService::isText(value)) return Answer::Failed;
    ::SecretService* service = openService(cancellable_);
    if (!service) return Answer::Failed;
    Attributes attributes(attribute_, key_, name);
    const std::string label = "Menolia: " + name;
    GError* error = nullptr;
    // No collection and no error means that the service has no default collection yet. A locked
    // one, or a missing one without `mayAsk`, falls through both branches below and ends as Failed
    // without a question.
    SecretCollection* collection =
        secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancellable_, &error);
    bool stored = false;
    if (!error && !collection && mayAsk) {
        // The service makes its first collection, asking the person for its password.
        stored = secret_password_storev_sync(schema(), attributes.table, SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(),
                                             cancellable_, &error);
    } else if (collection && !secret_collection_get_locked(collection)) {
        // The length -1 reads up to the NUL, which loses nothing because isText() has ruled out a
        // NUL inside the value.
        SecretValue* secret = secret_value_new(value.c_str(), -1, "text/plain");
        // Replace makes an item with the same attributes take the new value; otherwise a second
        // item of that name would appear beside it.
        SecretItem* item = secret_item_create_sync(collection, schema(), attributes.table, label.c_str(), secret,
                                                   SECRET_ITEM_CREATE_REPLACE, cancellable_, &error);
        stored = item != nullptr;
        if (item) g_object_unref(item);
        secret_value_unref(secret);
    }
    g_clear_error(&error);
    if (collection) g_object_unref(collection);
    g_object_unref(service);
    return stored ? Answer::Done : Answer::Failed;
}

SecretService::Answer SecretService::remove(const std::string& name) const {
    if (!SecretService::isText(key_) || !SecretService::isText(name)) return Answer::NotFound;
    ::SecretService* service = openService(cancellable_);
    if (!service) return Answer::Failed;
    GList* found = nullptr;
    Answer answer = Answer::Failed;
    if (search(service, Attributes(attribute_, key_, name), SECRET_SEARCH_NONE, cancellable_, found)) {
        answer = found ? Answer::Done : Answer::NotFound;
        // Every match is deleted, so that no second item of the name turns up later. The first one
        // that is locked or cannot be deleted ends the loop with Failed; those deleted before it
        // stay deleted.
        for (GList* it = found; it && answer == Answer::Done; it = it->next) {
            auto* item = SECRET_ITEM(it->data);
            GError* error = nullptr;
            if (secret_item_get_locked(item) || !secret_item_delete_sync(item, cancellable_, &error)) answer = Answer::Failed;
            g_clear_error(&error);
        }
    }
    freeItems(found);
    g_object_unref(service);
    return answer;
}

// All or nothing: one locked item makes the answer Failed and leaves `items` empty, so a caller
// never takes a part for the whole. Done with an empty map means that nothing is kept under the
// key.
SecretService::Answer SecretService::readAll(std::map<std::string, std::string>& items) const {
    items.clear();
    if (!SecretService::isText(key_)) return Answer::Done;
    ::SecretService* service = openService(cancellable_);
    if (!service) return Answer::Failed;
    GList* found = nullptr;
    Answer answer = Answer::Failed;
    if (search(service, Attributes(attribute_, key_), SECRET_SEARCH_LOAD_SECRETS, cancellable_, found)) {
        answer = Answer::Done;
        for (GList* it = found; it && answer == Answer::Done; it = it->next) {
            auto* item = SECRET_ITEM(it->data);
            // Checked before the place record is skipped, so a locked record fails the reading
            // too.
            if (secret_item_get_locked(item)) {
                answer = Answer::Failed;
                break;
            }
            if (isPlaceRecord(item)) continue;
            // An item whose value is not text is none of ours.
            if (auto text = textOf(item)) items[attributeOf(item, "name")] = *text;
        }
    }
    if (answer != Answer::Done) items.clear();
    freeItems(found);
    g_object_unref(service);
    return answer;
}

// Answers nullopt both when no place was claimed and when the service could not be asked. The
// place is read from the attributes, not from the secret, so a locked record still answers.
std::optional<std::string> SecretService::claimedPlace() const {
    if (!isText(key_)) return std::nullopt;
    ::SecretService* service = openService(cancellable_);
    if (!service) return std::nullopt;
    GList* found = nullptr;
    std::optional<std::string> place;
    if (search(service, Attributes(attribute_, key_), SECRET_SEARCH_NONE, cancellable_, found))
        for (GList* it = found; it && !place; it = it->next)
            if (isPlaceRecord(SECRET_ITEM(it->data))) place = attributeOf(SECRET_ITEM(it->data), "place");
    freeItems(found);
    g_object_unref(service);
    return place;
}

SecretService::Answer SecretService::claimPlace(const std::string& place) const {
    // An empty place is refused because isPlaceRecord() knows a record by its place not being
    // empty.
    if (!isText(key_) || !isText(place) || place.empty()) return Answer::Failed;
    ::SecretService* service = openService(cancellable_);
    if (!service) return Answer::Failed;
    GError* error = nullptr;
    SecretCollection* collection =
        secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancellable_, &error);
    bool claimed = false;
    // Made sure of before anything is deleted, so that a missing or locked collection does not
    // cost the earlier claim.
    if (collection && !secret_collection_get_locked(collection)) {
        // One record an identity: the earlier claims go first.
        GList* found = nullptr;
        claimed = search(service, Attributes(attribute_, key_), SECRET_SEARCH_NONE, cancellable_, found);
        // Replacing would not do here: it goes by equal attributes, and the place is one of them,
        // so claiming /b after /a would leave two records.
        for (GList* it = found; it && claimed; it = it->next) {
            auto* item = SECRET_ITEM(it->data);
            if (!isPlaceRecord(item)) continue;
            // A fresh error for each deletion, since GLib wants the pointer null at the start of a
            // call.
            GError* failed = nullptr;
            claimed = !secret_item_get_locked(item) && secret_item_delete_sync(item, cancellable_, &failed);
            g_clear_error(&failed);
        }
        freeItems(found);
        if (claimed) {
            Attributes attributes(attribute_, key_);
            // The record gets no name, and its place goes in both as an attribute, where
            // claimedPlace() finds it, and as the secret.
            g_hash_table_insert(attributes.table, const_cast<char*>("place"), g_strdup(place.c_str()));
            SecretValue* secret = secret_value_new(place.c_str(), -1, "text/plain");
            SecretItem* item = secret_item_create_sync(collection, schema(), attributes.table, "Menolia: the data folder's place",
                                                       secret, SECRET_ITEM_CREATE_REPLACE, cancellable_, &error);
            claimed = item != nullptr;
            if (item) g_object_unref(item);
            secret_value_unref(secret);
        }
    }
    g_clear_error(&error);
    if (collection) g_object_unref(collection);
    g_object_unref(service);
    return claimed ? Answer::Done : Answer::Failed;
}

SecretService::Collection SecretService::defaultCollection() const {
    ::SecretService* service = openService(cancellable_);
    if (!service) return Collection::Failed;
    GError* error = nullptr;
    SecretCollection* collection =
        secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancellable_, &error);
    // The error is looked at first, as the collection is null after a failure too: Missing is
    // answered only where the service did say that there is none.
    const Collection state = error ? Collection::Failed
                             : !collection ? Collection::Missing
                             : secret_collection_get_locked(collection) ? Collection::Locked
                                                                        : Collection::Open;
    g_clear_error(&error);
    if (collection) g_object_unref(collection);
    g_object_unref(service);
    return state;
}

// Locked items count as well, since only attributes are read. A place record alone does not, and a
// service that fails reads as no items.
bool SecretService::hasItems() const {
    if (!SecretService::isText(key_)) return false;
    ::SecretService* service = openService(cancellable_);
    if (!service) return false;
    GList* found = nullptr;
    bool any = false;
    if (search(service, Attributes(attribute_, key_), SECRET_SEARCH_NONE, cancellable_, found))
        for (GList* it = found; it && !any; it = it->next) any = !isPlaceRecord(SECRET_ITEM(it->data));
    freeItems(found);
    g_object_unref(service);
    return any;
}

// Gathers what is locked under this key and those of `others`, with the default collection if
// `collection` is set, and has it unlocked in one call. Where nothing is locked the answer is Done
// and nothing is asked; a missing collection is no failure.
SecretService::Answer SecretService::open(const std::vector<SecretService>& others, bool collection) const {
    ::SecretService* service = openService(cancellable_);
    if (!service) return Answer::Failed;
    bool failed = false;
    GList* locked = nullptr;
    auto addLocked = [&](const SecretService& key) {
        if (!SecretService::isText(key.key_)) return;
        GList* found = nullptr;
        if (!search(service, Attributes(key.attribute_, key.key_), SECRET_SEARCH_NONE, cancellable_, found)) failed = true;
        // The extra reference keeps the item alive in `locked` once freeItems() has released the
        // search's own.
        for (GList* it = found; it; it = it->next)
            if (secret_item_get_locked(SECRET_ITEM(it->data))) locked = g_list_append(locked, g_object_ref(it->data));
        freeItems(found);
    };
    addLocked(*this);
    for (const auto& other : others) addLocked(other);
    if (collection) {
        GError* error = nullptr;
        SecretCollection* found =
            secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancellable_, &error);
        failed = failed || error;
        g_clear_error(&error);
        if (found && secret_collection_get_locked(found)) locked = g_list_append(locked, g_object_ref(found));
        if (found) g_object_unref(found);
    }
    // After a failed search the list may be incomplete, so the person is not asked at all.
    if (!failed && locked) {
        GError* error = nullptr;
        GList* unlocked = nullptr;
        secret_service_unlock_sync(service, locked, cancellable_, &unlocked, &error);
        // A partial unlocking is a failure: with three locked and two opened, 2 < 3 gives Failed.
        // This also catches a question that was dismissed without an error.
        failed = error || g_list_length(unlocked) < g_list_length(locked);
        g_clear_error(&error);
        freeItems(unlocked);
    }
    freeItems(locked);
    g_object_unref(service);
    return failed ? Answer::Failed : Answer::Done;
}

} // namespace keychain
