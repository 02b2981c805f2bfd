#include "platform/keychain/SecretService.h"

#include <gio/gio.h>
#include <libsecret/secret.h>

#include <cstdlib>
#include <system_error>

namespace keychain {
namespace {

// How long the bus may take to say whether a Secret Service is there.
constexpr int kBusAnswerMilliseconds = 1000;

const SecretSchema* schema() {
    static const SecretSchema s = {
        "org.menolia.Keychain",
        SECRET_SCHEMA_NONE,
        {{"folder", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"name", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &s;
}

// The attributes of one item, which own their strings.
struct Attributes {
    GHashTable* table;
    Attributes() : table(g_hash_table_new_full(g_str_hash, g_str_equal, nullptr, g_free)) {}
    Attributes(const std::string& folder, const std::string& name) : Attributes() {
        g_hash_table_insert(table, const_cast<char*>("folder"), g_strdup(folder.c_str()));
        g_hash_table_insert(table, const_cast<char*>("name"), g_strdup(name.c_str()));
    }
    ~Attributes() { g_hash_table_unref(table); }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
};

// Whether a session bus is there to ask, without letting GLib start one of its own.
bool hasSessionBus() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    return runtime && *runtime && std::filesystem::exists(std::filesystem::path(runtime) / "bus", ec);
}

GVariant* askBus(GDBusConnection* bus, const char* method, GVariant* parameters, const GVariantType* reply) {
    return g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
                                       parameters, reply, G_DBUS_CALL_FLAGS_NO_AUTO_START, kBusAnswerMilliseconds, nullptr,
                                       nullptr);
}

} // namespace

bool SecretService::isOffered() {
    if (!hasSessionBus()) return false;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return false;
    constexpr const char* service = "org.freedesktop.secrets";
    bool offered = false;
    if (GVariant* owned = askBus(bus, "NameHasOwner", g_variant_new("(s)", service), G_VARIANT_TYPE("(b)"))) {
        gboolean has = FALSE;
        g_variant_get(owned, "(b)", &has);
        offered = has;
        g_variant_unref(owned);
    }
    if (!offered) {
        if (GVariant* names = askBus(bus, "ListActivatableNames", nullptr, G_VARIANT_TYPE("(as)"))) {
            GVariantIter* iter = nullptr;
            const char* name = nullptr;
            g_variant_get(names, "(as)", &iter);
            while (!offered && g_variant_iter_loop(iter, "&s", &name)) offered = g_strcmp0(name, service) == 0;
            g_variant_iter_free(iter);
            g_variant_unref(names);
        }
    }
    g_object_unref(bus);
    return offered;
}

SecretService::Answer SecretService::lookup(const std::string& name, std::string& value) const {
    Attributes attributes(folder_, name);
    GError* error = nullptr;
    gchar* found = secret_password_lookupv_sync(schema(), attributes.table, cancellable_, &error);
    if (error) {
        g_error_free(error);
        return Answer::Failed;
    }
    if (!found) return Answer::NotFound;
    value = found;
    secret_password_free(found);
    return Answer::Done;
}

SecretService::Answer SecretService::store(const std::string& name, const std::string& value) const {
    Attributes attributes(folder_, name);
    const std::string label = "Menolia: " + name;
    GError* error = nullptr;
    const gboolean stored = secret_password_storev_sync(schema(), attributes.table, SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                        value.c_str(), cancellable_, &error);
    if (error) g_error_free(error);
    return stored ? Answer::Done : Answer::Failed;
}

SecretService::Answer SecretService::remove(const std::string& name) const {
    Attributes attributes(folder_, name);
    GError* error = nullptr;
    const gboolean removed = secret_password_clearv_sync(schema(), attributes.table, cancellable_, &error);
    if (error) {
        g_error_free(error);
        return Answer::Failed;
    }
    return removed ? Answer::Done : Answer::NotFound;
}

SecretService::Answer SecretService::defaultCollection() const {
    GError* error = nullptr;
    ::SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, cancellable_, &error);
    if (!service) {
        g_clear_error(&error);
        return Answer::Failed;
    }
    SecretCollection* collection =
        secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancellable_, &error);
    Answer answer = error ? Answer::Failed : collection ? Answer::Done : Answer::NotFound;
    g_clear_error(&error);
    if (collection && secret_collection_get_locked(collection)) {
        GList* objects = g_list_append(nullptr, collection);
        GList* unlocked = nullptr;
        secret_service_unlock_sync(service, objects, cancellable_, &unlocked, &error);
        answer = g_list_length(unlocked) == 1 ? Answer::Done : Answer::Failed;
        g_clear_error(&error);
        g_list_free_full(unlocked, g_object_unref);
        g_list_free(objects);
    }
    if (collection) g_object_unref(collection);
    g_object_unref(service);
    return answer;
}

bool SecretService::hasItems() const {
    Attributes mine;
    g_hash_table_insert(mine.table, const_cast<char*>("folder"), g_strdup(folder_.c_str()));
    GError* error = nullptr;
    GList* found = secret_password_searchv_sync(schema(), mine.table, SECRET_SEARCH_NONE, cancellable_, &error);
    g_clear_error(&error);
    const bool any = found != nullptr;
    g_list_free_full(found, g_object_unref);
    return any;
}

bool SecretService::takeOverItemsOf(const std::function<bool(const std::string& folder)>& sameFolder) const {
    Attributes any;
    GError* error = nullptr;
    const auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS);
    GList* found = secret_password_searchv_sync(schema(), any.table, flags, cancellable_, &error);
    if (error) {
        g_error_free(error);
        return false;
    }
    bool all = true;
    for (GList* it = found; it; it = it->next) {
        auto* item = SECRET_RETRIEVABLE(it->data);
        GHashTable* attributes = secret_retrievable_get_attributes(item);
        const char* folder = static_cast<const char*>(g_hash_table_lookup(attributes, "folder"));
        const char* name = static_cast<const char*>(g_hash_table_lookup(attributes, "name"));
        if (folder && name && folder_ != folder && sameFolder(folder)) {
            std::string mine;
            Answer here = lookup(name, mine);
            bool moved = here == Answer::Done;
            if (here == Answer::NotFound) {
                // An item whose value is not text is left where it is.
                SecretValue* secret = secret_retrievable_retrieve_secret_sync(item, cancellable_, nullptr);
                const char* text = secret ? secret_value_get_text(secret) : nullptr;
                moved = text && store(name, text) == Answer::Done;
                if (secret) secret_value_unref(secret);
            }
            // The older entry goes only once this folder has the item.
            if (moved) moved = SecretService(folder, cancellable_).remove(name) != Answer::Failed;
            all = all && moved;
        }
        g_hash_table_unref(attributes);
    }
    g_list_free_full(found, g_object_unref);
    return all;
}

} // namespace keychain
