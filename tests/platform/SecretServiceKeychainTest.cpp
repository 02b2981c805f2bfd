// The keychain on a desktop session: with a Secret Service (a real one, started on a private
// session bus for the test) the items move out of the file and live there; without one the
// file stays the store and libsecret is never loaded.

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "platform/foundation/Folders.h"
#include "platform/keychain/Keychain.h"
#include "platform/keychain/SecretService.h"
#include "tests/support/Shell.h"
#include "tests/support/TestEnvironment.h"

namespace {
namespace fs = std::filesystem;
using keychain::Keychain;

// Set in the copy of this program that runs on the private session bus: the name of the bus's
// case ("keyring" or "none").
constexpr const char* kBusCaseVariable = "MENOLIA_TEST_PRIVATE_BUS";
// And the owner's road it runs there, by its place in the table.
constexpr const char* kRoadVariable = "MENOLIA_TEST_ROAD";
// Or the row of the table of a folder and its copy.
constexpr const char* kTwinsVariable = "MENOLIA_TEST_TWINS";

using Output = testsupport::ShellOutput;
using testsupport::shell;

bool libsecretLoaded() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("libsecret-1") != std::string::npos) return true;
    return false;
}

std::string shellWord(const std::string& text) { return "'" + text + "'"; }

// Locks the keyring's default collection, as a keyring locked at login or by the person is.
// Locking asks nobody.
bool lockKeyring() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return false;
    auto call = [&](const char* method, GVariant* parameters, const char* reply) {
        return g_dbus_connection_call_sync(bus, "org.freedesktop.secrets", "/org/freedesktop/secrets",
                                           "org.freedesktop.Secret.Service", method, parameters, G_VARIANT_TYPE(reply),
                                           G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
    };
    bool locked = false;
    if (GVariant* alias = call("ReadAlias", g_variant_new("(s)", "default"), "(o)")) {
        const char* path = nullptr;
        g_variant_get(alias, "(&o)", &path);
        const char* paths[] = {path};
        if (GVariant* done = call("Lock", g_variant_new("(@ao)", g_variant_new_objv(paths, 1)), "(aoo)")) {
            locked = true;
            g_variant_unref(done);
        }
        g_variant_unref(alias);
    }
    g_object_unref(bus);
    return locked;
}

// Opens the keyring's default collection with its password, as the person answering its
// question does, through the keyring's own door for that: no question is shown.
bool unlockKeyring(const char* password) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return false;
    auto call = [&](const char* path, const char* interface, const char* method, GVariant* parameters, const char* reply) {
        return g_dbus_connection_call_sync(bus, "org.freedesktop.secrets", path, interface, method, parameters, G_VARIANT_TYPE(reply),
                                           G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
    };
    bool unlocked = false;
    GVariant* session = call("/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "OpenSession",
                             g_variant_new("(sv)", "plain", g_variant_new_string("")), "(vo)");
    GVariant* alias = call("/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "ReadAlias", g_variant_new("(s)", "default"), "(o)");
    if (session && alias) {
        const char* sessionPath = nullptr;
        const char* collection = nullptr;
        g_variant_get_child(session, 1, "&o", &sessionPath);
        g_variant_get(alias, "(&o)", &collection);
        GVariant* secret = g_variant_new("(o@ay@ays)", sessionPath, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
                                         g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password, std::strlen(password), 1), "text/plain");
        if (GVariant* done = call("/org/freedesktop/secrets", "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
                                  "UnlockWithMasterPassword", g_variant_new("(o@(oayays))", collection, secret), "()")) {
            unlocked = true;
            g_variant_unref(done);
        }
    }
    if (alias) g_variant_unref(alias);
    if (session) g_variant_unref(session);
    g_object_unref(bus);
    return unlocked;
}

// Every item of this program's kind in the keyring, by its attributes, with its value where it
// is open and "<locked>" where it is not. Asks nobody.
std::map<std::string, std::string> keyringItems() {
    std::map<std::string, std::string> items;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return items;
    auto call = [&](const char* path, const char* interface, const char* method, GVariant* parameters, const char* reply) {
        return g_dbus_connection_call_sync(bus, "org.freedesktop.secrets", path, interface, method, parameters, G_VARIANT_TYPE(reply),
                                           G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
    };
    constexpr const char* kService = "org.freedesktop.Secret.Service";
    auto attributesOf = [&](const char* item) {
        std::string text;
        GVariant* got = call(item, "org.freedesktop.DBus.Properties", "Get",
                             g_variant_new("(ss)", "org.freedesktop.Secret.Item", "Attributes"), "(v)");
        if (!got) return text;
        GVariant* boxed = nullptr;
        g_variant_get(got, "(v)", &boxed);
        std::map<std::string, std::string> sorted;
        GVariantIter it;
        const char* name = nullptr;
        const char* value = nullptr;
        g_variant_iter_init(&it, boxed);
        while (g_variant_iter_next(&it, "{&s&s}", &name, &value)) sorted[name] = value;
        for (const auto& [n, v] : sorted) text += n + "=" + v + ";";
        g_variant_unref(boxed);
        g_variant_unref(got);
        return text;
    };
    GVariant* session = call("/org/freedesktop/secrets", kService, "OpenSession", g_variant_new("(sv)", "plain", g_variant_new_string("")), "(vo)");
    GVariantBuilder attributes;
    g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
    g_variant_builder_add(&attributes, "{ss}", "xdg:schema", "org.menolia.Keychain");
    GVariant* found = call("/org/freedesktop/secrets", kService, "SearchItems", g_variant_new("(a{ss})", &attributes), "(aoao)");
    if (session && found) {
        const char* sessionPath = nullptr;
        g_variant_get_child(session, 1, "&o", &sessionPath);
        GVariant* unlocked = g_variant_get_child_value(found, 0);
        GVariant* locked = g_variant_get_child_value(found, 1);
        GVariantIter it;
        const char* path = nullptr;
        g_variant_iter_init(&it, locked);
        while (g_variant_iter_next(&it, "&o", &path)) items[attributesOf(path)] = "<locked>";
        if (GVariant* secrets = call("/org/freedesktop/secrets", kService, "GetSecrets", g_variant_new("(@ao&o)", unlocked, sessionPath),
                                     "(a{o(oayays)})")) {
            GVariant* all = g_variant_get_child_value(secrets, 0);
            GVariantIter entries;
            g_variant_iter_init(&entries, all);
            const char* item = nullptr;
            const char* itemSession = nullptr;
            const char* type = nullptr;
            GVariant* parameters = nullptr;
            GVariant* value = nullptr;
            while (g_variant_iter_next(&entries, "{&o(&o@ay@ay&s)}", &item, &itemSession, &parameters, &value, &type)) {
                gsize size = 0;
                const auto* bytes = static_cast<const char*>(g_variant_get_fixed_array(value, &size, 1));
                items[attributesOf(item)] = std::string(bytes, size);
                g_variant_unref(parameters);
                g_variant_unref(value);
            }
            g_variant_unref(all);
            g_variant_unref(secrets);
        } else {
            g_variant_unref(unlocked);
        }
        g_variant_unref(locked);
    }
    if (found) g_variant_unref(found);
    if (session) g_variant_unref(session);
    g_object_unref(bus);
    return items;
}

// Deletes every item of this program's kind, as a person resetting the keyring does.
bool wipeKeyring() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return false;
    GVariantBuilder attributes;
    g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
    g_variant_builder_add(&attributes, "{ss}", "xdg:schema", "org.menolia.Keychain");
    GVariant* found = g_dbus_connection_call_sync(bus, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
                                                  "SearchItems", g_variant_new("(a{ss})", &attributes), G_VARIANT_TYPE("(aoao)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
    bool wiped = found != nullptr;
    if (found) {
        GVariant* unlocked = g_variant_get_child_value(found, 0);
        GVariantIter it;
        const char* path = nullptr;
        g_variant_iter_init(&it, unlocked);
        while (g_variant_iter_next(&it, "&o", &path)) {
            GVariant* done = g_dbus_connection_call_sync(bus, "org.freedesktop.secrets", path, "org.freedesktop.Secret.Item", "Delete", nullptr,
                                                         G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
            wiped = wiped && done;
            if (done) g_variant_unref(done);
        }
        g_variant_unref(unlocked);
        g_variant_unref(found);
    }
    g_object_unref(bus);
    return wiped;
}

// Stands in for the desktop's prompter, the program that shows the keyring's questions: it
// refuses each one, as a person cancelling it does, and counts them. Its own connection answers
// on the bus's thread, whatever the test's thread waits for.
class RefusingPrompter {
public:
    RefusingPrompter() {
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (!address) return;
        bus_ = g_dbus_connection_new_for_address_sync(
            address, static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        g_free(address);
        if (!bus_) return;
        g_dbus_connection_add_filter(bus_, &RefusingPrompter::filter, this, nullptr);
        ok_ = true;
        for (const char* name : {"org.gnome.keyring.SystemPrompter", "org.gnome.keyring.PrivatePrompter"}) {
            GVariant* owned = g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                                          "RequestName", g_variant_new("(su)", name, 4u), G_VARIANT_TYPE("(u)"),
                                                          G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
            guint32 answer = 0;
            if (owned) {
                g_variant_get(owned, "(u)", &answer);
                g_variant_unref(owned);
            }
            ok_ = ok_ && answer == 1;
        }
    }
    ~RefusingPrompter() {
        if (!bus_) return;
        g_dbus_connection_close_sync(bus_, nullptr, nullptr);
        g_object_unref(bus_);
    }
    bool ok() const { return ok_; }
    // The questions the keyring began to ask.
    int asked() const { return asked_; }

private:
    static GDBusMessage* filter(GDBusConnection* bus, GDBusMessage* message, gboolean incoming, gpointer self) {
        if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) return message;
        if (g_strcmp0(g_dbus_message_get_member(message), "BeginPrompting") == 0) ++static_cast<RefusingPrompter*>(self)->asked_;
        GDBusMessage* refused = g_dbus_message_new_method_error_literal(message, "org.freedesktop.DBus.Error.AccessDenied", "refused");
        g_dbus_connection_send_message(bus, refused, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
        g_object_unref(refused);
        g_object_unref(message);
        return nullptr;
    }
    GDBusConnection* bus_ = nullptr;
    bool ok_ = false;
    std::atomic<int> asked_{0};
};

class SecretServiceKeychainTest : public testsupport::AppTest {
protected:
    ~SecretServiceKeychainTest() override { chain.useFile(); }
    Keychain& chain = Keychain::shared();

    // Runs this program's case `filter` on a private session bus: with a Secret Service of its own
    // (gnome-keyring, its keyrings in the test's folder) or with none at all.
    // Two data folders both named "d", each started from the folder that holds it, as
    // `menolia --data d`; and one of them named by other paths.
    void folderSpellings() {
        const fs::path a = folder_.path() / "a", b = folder_.path() / "b";
        fs::create_directories(a / "d");
        fs::create_directories(b / "d");
        const fs::path before = fs::current_path();
        ASSERT_EQ(::chdir(a.c_str()), 0);
        // Kept by an older version under the folder as it was typed.
        ASSERT_EQ(keychain::SecretService::underPath("d").store("account.password", "a's"), keychain::SecretService::Answer::Done);
        foundation::Folders::setDataFolder("d");
        ASSERT_TRUE(chain.useSecretService());
        EXPECT_EQ(chain.value("account.password"), "a's");
        std::string value;
        EXPECT_EQ(keychain::SecretService::underPath("d").lookup("account.password", value), keychain::SecretService::Answer::NotFound)
            << "moved, not copied";
        // The same folder by its absolute path, and through a link with a trailing dot.
        foundation::Folders::setDataFolder(a / "d");
        EXPECT_EQ(chain.value("account.password"), "a's");
        fs::create_directory_symlink(a, folder_.path() / "link");
        foundation::Folders::setDataFolder(folder_.path() / "link" / "d" / ".");
        EXPECT_EQ(chain.value("account.password"), "a's");
        // The other "d" has nothing of it, and what it stores stays its own.
        ASSERT_EQ(::chdir(b.c_str()), 0);
        foundation::Folders::setDataFolder("d");
        EXPECT_EQ(chain.value("account.password"), std::nullopt);
        EXPECT_EQ(chain.add("account.password", "b's"), keychain::StatusSuccess);
        ASSERT_EQ(::chdir(a.c_str()), 0);
        EXPECT_EQ(chain.value("account.password"), "a's");
        foundation::Folders::setDataFolder(b / "d");
        EXPECT_EQ(chain.value("account.password"), "b's");
        ASSERT_EQ(::chdir(before.c_str()), 0);
        foundation::Folders::setDataFolder(folder_.path());
    }

    // Each way of moving a data folder: its secrets go with it, and a new folder made where it
    // was has none of them.
    void foldersMoved() {
        struct Move {
            const char* how;
            fs::path data;            // the data folder before
            fs::path moved, movedTo;  // what is renamed, and to what
            fs::path dataAfter;       // the data folder after
        };
        const fs::path r = folder_.path();
        const Move moves[] = {
            {"moved elsewhere", r / "1" / "a" / "data", r / "1" / "a" / "data", r / "1" / "b" / "data", r / "1" / "b" / "data"},
            {"renamed", r / "2" / "data", r / "2" / "data", r / "2" / "renamed", r / "2" / "renamed"},
            {"its parent renamed", r / "3" / "a" / "data", r / "3" / "a", r / "3" / "c", r / "3" / "c" / "data"},
        };
        for (const auto& move : moves) {
            SCOPED_TRACE(move.how);
            fs::create_directories(move.data);
            foundation::Folders::setDataFolder(move.data);
            chain.useFile();
            ASSERT_TRUE(chain.useSecretService());
            ASSERT_EQ(chain.add("account.password", move.how), keychain::StatusSuccess);
            fs::create_directories(move.movedTo.parent_path());
            fs::rename(move.moved, move.movedTo);
            // The next start, from the folder where it is now.
            chain.useFile();
            foundation::Folders::setDataFolder(move.dataAfter);
            EXPECT_TRUE(chain.useSecretService());
            EXPECT_EQ(chain.value("account.password"), std::string(move.how));
            // Another folder made where it was is another account.
            fs::create_directories(move.data);
            foundation::Folders::setDataFolder(move.data);
            chain.useFile();
            chain.useSecretService();
            EXPECT_EQ(chain.value("account.password"), std::nullopt);
        }
        foundation::Folders::setDataFolder(folder_.path());
    }

    // Items an older version kept under the folder's path move to it at its first start, and
    // never again after it: what is kept under that path later is another folder's.
    void pathItemsMoveOnce() {
        const fs::path data = folder_.path() / "older";
        fs::create_directories(data);
        const auto underPath = keychain::SecretService::underPath(Keychain::folderKey(data));
        ASSERT_EQ(underPath.store("account.password", "kept"), keychain::SecretService::Answer::Done);
        foundation::Folders::setDataFolder(data);
        chain.useFile();
        ASSERT_TRUE(chain.useSecretService());
        EXPECT_EQ(chain.value("account.password"), "kept");
        std::string value;
        EXPECT_EQ(underPath.lookup("account.password", value), keychain::SecretService::Answer::NotFound) << "moved, not copied";
        // Moved since: still its own.
        const fs::path moved = folder_.path() / "moved";
        fs::rename(data, moved);
        foundation::Folders::setDataFolder(moved);
        chain.useFile();
        ASSERT_TRUE(chain.useSecretService());
        EXPECT_EQ(chain.value("account.password"), "kept");
        fs::rename(moved, data);
        // An older version kept another folder's password under the same path meanwhile.
        ASSERT_EQ(underPath.store("account.password", "another's"), keychain::SecretService::Answer::Done);
        foundation::Folders::setDataFolder(data);
        chain.useFile();
        ASSERT_TRUE(chain.useSecretService());
        EXPECT_EQ(chain.value("account.password"), "kept");
        EXPECT_EQ(underPath.lookup("account.password", value), keychain::SecretService::Answer::Done);
        EXPECT_EQ(value, "another's") << "left where it was";
        foundation::Folders::setDataFolder(folder_.path());
    }

    // A keyring locked, and every question of it refused.
    void lockedKeyring() {
        const fs::path mine = folder_.path() / "mine", none = folder_.path() / "none", filed = folder_.path() / "filed";
        // Secrets in the file of a folder last used without the keyring.
        fs::create_directories(filed);
        foundation::Folders::setDataFolder(filed);
        ASSERT_EQ(chain.add("passcode", "filed hash"), keychain::StatusSuccess);
        // Secrets kept in the keyring while it was open.
        fs::create_directories(mine);
        foundation::Folders::setDataFolder(mine);
        ASSERT_TRUE(chain.useSecretService());
        ASSERT_EQ(chain.add("passcode", "hash"), keychain::StatusSuccess);
        ASSERT_TRUE(lockKeyring());
        RefusingPrompter prompter;
        ASSERT_TRUE(prompter.ok());

        // Locked again while in use: what the start read is still known, and a write fails
        // rather than ask.
        EXPECT_EQ(chain.value("passcode"), "hash");
        EXPECT_EQ(chain.add("token", "t"), keychain::StatusFailure);
        EXPECT_EQ(chain.store({{"passcode", "other"}}), keychain::StatusFailure);
        EXPECT_EQ(chain.value("passcode"), "hash");
        EXPECT_EQ(prompter.asked(), 0);

        // A folder with no secrets anywhere asks nothing, and keeps the ones it gets.
        fs::create_directories(none);
        foundation::Folders::setDataFolder(none);
        chain.useFile();
        chain.useSecretService();
        EXPECT_EQ(prompter.asked(), 0);
        EXPECT_TRUE(chain.available());
        EXPECT_EQ(chain.add("passcode", "new hash"), keychain::StatusSuccess);
        EXPECT_EQ(chain.value("passcode"), "new hash");
        EXPECT_EQ(prompter.asked(), 0);

        // A folder whose secrets the refused keyring holds: they cannot be read, which is not
        // "there are none", and nothing is written anywhere else meanwhile.
        foundation::Folders::setDataFolder(mine);
        chain.useFile();
        chain.useSecretService();
        EXPECT_EQ(prompter.asked(), 1);
        EXPECT_FALSE(chain.available());
        std::string value;
        EXPECT_EQ(chain.lookup("passcode", value), keychain::StatusFailure);
        EXPECT_EQ(chain.lookup("token", value), keychain::StatusFailure);
        EXPECT_EQ(chain.add("token", "t"), keychain::StatusFailure);
        EXPECT_EQ(chain.store({{"passcode", "other"}}), keychain::StatusFailure);
        EXPECT_EQ(chain.remove("passcode"), keychain::StatusFailure);
        EXPECT_FALSE(fs::exists(Keychain::file()));
        EXPECT_EQ(prompter.asked(), 1) << "asked once, not at each call";

        // A folder whose secrets are all in its file goes on with them there.
        foundation::Folders::setDataFolder(filed);
        chain.useFile();
        EXPECT_FALSE(chain.useSecretService());
        EXPECT_TRUE(chain.available());
        EXPECT_EQ(chain.value("passcode"), "filed hash");
        EXPECT_EQ(chain.add("token", "t"), keychain::StatusSuccess);
        EXPECT_EQ(chain.value("token"), "t");
        foundation::Folders::setDataFolder(folder_.path());
    }

    // The owner's roads: what happens to a data folder (or to the keyring) between two starts.
    enum class Kept { Keyring, File, OlderVersion };
    struct Road {
        const char* name;
        const char* bus;                // the session's keyring: "keyring", "new keyring" or "none"
        Kept kept;                      // where the owner's secrets are before
        fs::path owner;                 // the owner's folder
        std::function<void()> change;   // what happens then, on the disk or to the keyring
        fs::path next;                  // the folder started next
        std::optional<std::string> seen;  // the owner's password seen there
        bool readable = true;           // whether its secrets can be read at all
        int questions = 0, questionsAgain = 0;  // the keyring's questions at that start and the next one
        fs::path original = {};         // a folder that keeps the owner's secrets as they were
        fs::path alsoStarted = {};      // a folder started between the two starts of `next`
    };

    std::vector<Road> roads() {
        const fs::path r = folder_.path() / "road";
        const std::string odd = std::string("Tageb\xfc") + "cher";
        auto move = [](fs::path from, fs::path to) {
            return [from, to] {
                fs::create_directories(to.parent_path());
                fs::rename(from, to);
            };
        };
        auto copy = [](fs::path from, fs::path to) {
            return [from, to] {
                fs::create_directories(to.parent_path());
                const auto done = shell("cp -a " + shellWord(from.string()) + " " + shellWord(to.string()));
                ASSERT_EQ(done.status, 0) << done.text;
            };
        };
        auto both = [](std::function<void()> first, std::function<void()> second) {
            return [first, second] {
                first();
                second();
            };
        };
        auto gone = [](fs::path folder) { return [folder] { fs::remove_all(folder); }; };
        const std::string owners = "owner's";
        return {
            {"moved elsewhere", "keyring", Kept::Keyring, r / "a" / "data", move(r / "a" / "data", r / "b" / "data"), r / "b" / "data", owners},
            {"renamed", "keyring", Kept::Keyring, r / "data", move(r / "data", r / "renamed"), r / "renamed", owners},
            {"its parent renamed", "keyring", Kept::Keyring, r / "a" / "data", move(r / "a", r / "c"), r / "c" / "data", owners},
            {"copied", "keyring", Kept::Keyring, r / "data", copy(r / "data", r / "copy"), r / "copy", owners, true, 0, 0, r / "data"},
            {"moved, its identity file of an earlier version", "keyring", Kept::Keyring, r / "a" / "data",
             both(
                 [r] {
                     // As the earlier version wrote it: no word of where the folder was.
                     const auto id = Keychain::identity(r / "a" / "data");
                     ASSERT_TRUE(id);
                     ASSERT_TRUE(foundation::writeFileAtomically(Keychain::identityFile(r / "a" / "data"),
                                                                 "{\"version\": 1, \"identity\": \"" + *id + "\"}"));
                 },
                 move(r / "a" / "data", r / "b" / "data")),
             r / "b" / "data", owners},
            {"copied, then the original deleted", "keyring", Kept::Keyring, r / "data",
             both(copy(r / "data", r / "copy"), gone(r / "data")), r / "copy", owners},
            {"restored elsewhere while the original is there", "keyring", Kept::Keyring, r / "data",
             both(copy(r / "data", r / "backup" / "data"), copy(r / "backup" / "data", r / "restored" / "data")), r / "restored" / "data",
             owners, true, 0, 0, r / "data"},
            {"restored elsewhere once the original is gone", "keyring", Kept::Keyring, r / "data",
             both(both(copy(r / "data", r / "backup" / "data"), gone(r / "data")), copy(r / "backup" / "data", r / "restored" / "data")),
             r / "restored" / "data", owners},
            {"a new folder where an older version's folder was before it moved", "keyring", Kept::OlderVersion, r / "data",
             both(move(r / "data", r / "moved"),
                  [this, r] {
                      fs::create_directories(r / "data");
                      ASSERT_TRUE(chain.folderMadeNew(r / "data"));
                  }),
             r / "data", std::nullopt},
            {"a folder named in another encoding, copied", "keyring", Kept::Keyring, r / odd, copy(r / odd, r / (odd + "-2")), r / (odd + "-2"),
             owners, true, 0, 0, r / odd},
            {"copied, then the original renamed before either started; the copy starts first", "keyring", Kept::Keyring, r / "data",
             both(copy(r / "data", r / "copy"), move(r / "data", r / "data-old")), r / "copy", owners, true, 0, 0, r / "data-old",
             r / "data-old"},
            {"copied, then the original renamed before either started; the original starts first", "keyring", Kept::Keyring,
             r / "data", both(copy(r / "data", r / "copy"), move(r / "data", r / "data-old")), r / "data-old", owners, true, 0, 0,
             r / "copy", r / "copy"},
            {"keyring open, the secrets in the file", "keyring", Kept::File, r / "data", [] {}, r / "data", owners},
            {"keyring locked and its question cancelled", "keyring", Kept::Keyring, r / "data", [] { ASSERT_TRUE(lockKeyring()); }, r / "data",
             std::nullopt, false, 1, 1},
            {"keyring locked and its question cancelled, the secrets in the file", "keyring", Kept::File, r / "data",
             [] { ASSERT_TRUE(lockKeyring()); }, r / "data", owners, true, 1, 0},
            {"keyring without a default collection, the secrets in the file", "new keyring", Kept::File, r / "data", [] {}, r / "data", owners,
             true, 1, 0},
            {"keyring reset", "keyring", Kept::Keyring, r / "data", [] { ASSERT_TRUE(wipeKeyring()); }, r / "data", std::nullopt},
            {"keyring absent", "none", Kept::File, r / "data", [] {}, r / "data", owners},
        };
    }

    // Starts the program's keychain in `folder`, as a start of the program does.
    void startIn(const fs::path& folder) {
        chain.useFile();
        foundation::Folders::setDataFolder(folder);
        chain.useSecretService();
    }

    // Runs one road on this bus: the right secrets are seen in the right folder, the keyring asks
    // only what it must, and no other folder's secrets change.
    void runRoad(const Road& road) {
        RefusingPrompter prompter;
        ASSERT_TRUE(prompter.ok());
        const fs::path r = folder_.path() / "road";
        const bool collection = keychain::SecretService::isOffered() &&
                                keychain::SecretService("none").defaultCollection() == keychain::SecretService::Collection::Open;
        // Bystanders: another folder's secrets, and what an older version kept under another path.
        if (collection) {
            fs::create_directories(r / "other");
            startIn(r / "other");
            ASSERT_EQ(chain.add("account.password", "other's"), keychain::StatusSuccess);
            ASSERT_EQ(keychain::SecretService::underPath(Keychain::folderKey(r / "elsewhere")).store("account.password", "older's"),
                      keychain::SecretService::Answer::Done);
        }
        const std::vector<std::pair<std::string, std::string>> secrets = {{"account.password", "owner's"}, {"storage.key", "k"}};
        fs::create_directories(road.owner);
        switch (road.kept) {
        case Kept::Keyring:
            startIn(road.owner);
            ASSERT_TRUE(chain.usesSecretService());
            ASSERT_EQ(chain.store(secrets), keychain::StatusSuccess);
            break;
        case Kept::File:
            chain.useFile();
            foundation::Folders::setDataFolder(road.owner);
            ASSERT_EQ(chain.store(secrets), keychain::StatusSuccess);
            break;
        case Kept::OlderVersion:
            for (const auto& [name, value] : secrets)
                ASSERT_EQ(keychain::SecretService::underPath(Keychain::folderKey(road.owner)).store(name, value),
                          keychain::SecretService::Answer::Done);
            break;
        }
        chain.useFile();
        foundation::Folders::setDataFolder(folder_.path());
        road.change();
        if (HasFatalFailure()) return;
        const auto before = keyringItems();
        ASSERT_EQ(prompter.asked(), 0);

        startIn(road.next);
        EXPECT_EQ(prompter.asked(), road.questions) << "questions at the first start";
        EXPECT_EQ(chain.available(), road.readable);
        EXPECT_EQ(chain.value("account.password"), road.seen);
        // Both folders started, in the window, before anyone logs out.
        if (!road.alsoStarted.empty()) startIn(road.alsoStarted);
        startIn(road.next);
        EXPECT_EQ(prompter.asked(), road.questions + road.questionsAgain) << "questions at the next start";
        EXPECT_EQ(chain.value("account.password"), road.seen);
        if (road.seen) {
            EXPECT_EQ(chain.value("storage.key"), "k");
        }
        // The owner logs out there.
        EXPECT_EQ(chain.remove("account.password"), road.seen ? keychain::StatusSuccess
                                                    : road.readable ? keychain::StatusItemNotFound
                                                                    : keychain::StatusFailure);
        // Nothing of another folder changed, the original's least of all.
        const auto mine = Keychain::identity(road.next);
        const auto after = keyringItems();
        for (const auto& [item, value] : before) {
            if (mine && item.find("identity=" + *mine + ";") != std::string::npos) continue;
            auto it = after.find(item);
            EXPECT_TRUE(it != after.end() && it->second == value) << item << " was " << value;
        }
        if (!road.original.empty()) {
            EXPECT_NE(Keychain::identity(road.original), mine);
            startIn(road.original);
            EXPECT_EQ(chain.value("account.password"), "owner's") << "in the original";
            EXPECT_EQ(chain.value("storage.key"), "k") << "in the original";
        }
        chain.useFile();
        foundation::Folders::setDataFolder(folder_.path());
    }

    // A folder moved, or a folder and its copy, each started in turn and signed out of in one of
    // them: what one does to its sign-in never reaches the other.
    struct Turn {
        fs::path folder;                    // the folder started now
        std::optional<std::string> seen;    // the owner's password seen there
        bool signsOut = false;              // the owner then signs out there
        bool readable = true;               // whether its secrets can be read at all
        std::function<void()> before = {};  // what happens first, to the keyring
    };
    struct Twins {
        const char* name;
        const char* bus;  // the session's keyring: "keyring" or "none"
        Kept kept;        // where the secrets of the folder "data" are before
        std::function<void()> change;
        std::vector<Turn> turns;
    };

    std::vector<Twins> twins() {
        const fs::path r = folder_.path() / "twins";
        const fs::path data = r / "data", copy = r / "copy", old = r / "data-old", moved = r / "moved";
        const std::optional<std::string> in = "owner's", out = std::nullopt;
        auto copied = [data, copy] {
            const auto done = shell("cp -a " + shellWord(data.string()) + " " + shellWord(copy.string()));
            ASSERT_EQ(done.status, 0) << done.text;
        };
        auto renamed = [copied, data, old] {
            copied();
            fs::rename(data, old);
        };
        auto lockedAfter = [](std::function<void()> change) {
            return [change] {
                change();
                ASSERT_TRUE(lockKeyring());
            };
        };
        auto unlock = [] { ASSERT_TRUE(unlockKeyring("secret")); };
        return {
            {"moved", "keyring", Kept::Keyring, [data, moved] { fs::rename(data, moved); }, {{moved, in}, {moved, in, true}, {moved, out}}},
            {"copied; the copy starts first and signs out", "keyring", Kept::Keyring, copied, {{copy, in, true}, {data, in}, {copy, out}}},
            {"copied; the copy starts first, the original signs out", "keyring", Kept::Keyring, copied,
             {{copy, in}, {data, in, true}, {copy, in}, {data, out}}},
            {"copied; the original starts first and signs out", "keyring", Kept::Keyring, copied,
             {{data, in}, {copy, in}, {data, in, true}, {copy, in}, {data, out}}},
            {"copied; the original starts first, the copy signs out", "keyring", Kept::Keyring, copied,
             {{data, in}, {copy, in, true}, {data, in}, {copy, out}}},
            {"copied, then the original renamed; the copy starts first and signs out", "keyring", Kept::Keyring, renamed,
             {{copy, in, true}, {old, in}, {copy, out}}},
            {"copied, then the original renamed; the copy starts first, the original signs out", "keyring", Kept::Keyring, renamed,
             {{copy, in}, {old, in, true}, {copy, in}, {old, out}}},
            {"copied, then the original renamed; the original starts first and signs out", "keyring", Kept::Keyring, renamed,
             {{old, in, true}, {copy, in}, {old, out}}},
            {"copied, then the original renamed; the original starts first, the copy signs out", "keyring", Kept::Keyring, renamed,
             {{old, in}, {copy, in, true}, {old, in}, {copy, out}}},
            {"moved; the keyring locked at its first start, opened at the next", "keyring", Kept::Keyring,
             lockedAfter([data, moved] { fs::rename(data, moved); }), {{moved, out, false, false}, {moved, in, true, true, unlock}, {moved, out}}},
            {"copied, then the original renamed; the keyring locked as the copy starts, opened as it starts again and signs out", "keyring",
             Kept::Keyring, lockedAfter(renamed), {{copy, out, false, false}, {copy, in, true, true, unlock}, {old, in}, {copy, out}}},
            {"copied, then the original renamed; the keyring absent", "none", Kept::File, renamed, {{copy, in, true}, {old, in}, {copy, out}}},
        };
    }

    void runTwins(const Twins& row) {
        RefusingPrompter prompter;
        ASSERT_TRUE(prompter.ok());
        const fs::path data = folder_.path() / "twins" / "data";
        fs::create_directories(data);
        const std::vector<std::pair<std::string, std::string>> secrets = {{"account.password", "owner's"}, {"storage.key", "k"}};
        if (row.kept == Kept::Keyring) {
            startIn(data);
            ASSERT_TRUE(chain.usesSecretService());
        } else {
            chain.useFile();
            foundation::Folders::setDataFolder(data);
        }
        ASSERT_EQ(chain.store(secrets), keychain::StatusSuccess);
        chain.useFile();
        foundation::Folders::setDataFolder(folder_.path());
        row.change();
        if (HasFatalFailure()) return;
        std::vector<fs::path> started;
        for (std::size_t i = 0; i < row.turns.size(); ++i) {
            const Turn& turn = row.turns[i];
            SCOPED_TRACE("start " + std::to_string(i + 1) + ", in " + turn.folder.filename().string());
            if (turn.before) turn.before();
            if (HasFatalFailure()) return;
            startIn(turn.folder);
            EXPECT_EQ(chain.available(), turn.readable);
            EXPECT_EQ(chain.value("account.password"), turn.seen);
            if (turn.seen) {
                EXPECT_EQ(chain.value("storage.key"), "k");
            }
            if (turn.signsOut) {
                EXPECT_EQ(chain.remove("account.password"), keychain::StatusSuccess);
            }
            if (std::find(started.begin(), started.end(), turn.folder) == started.end()) started.push_back(turn.folder);
        }
        // Each folder that took an identity has one of its own.
        for (std::size_t i = 0; i < started.size(); ++i)
            for (std::size_t j = i + 1; j < started.size(); ++j) {
                const auto one = Keychain::identity(started[i]), other = Keychain::identity(started[j]);
                if (one && other) {
                    EXPECT_NE(*one, *other) << started[i] << " and " << started[j];
                }
            }
        chain.useFile();
        foundation::Folders::setDataFolder(folder_.path());
    }

    Output onPrivateBus(const std::string& busCase, const std::string& filter, const std::string& road = "",
                        const char* roadVariable = kRoadVariable) {
        const fs::path home = folder_.path() / "home";
        fs::create_directories(home / "runtime");
        fs::permissions(home / "runtime", fs::perms::owner_all);
        const fs::path config = folder_.path() / "session.conf";
        // A bus that can start no service: only what the test starts is on it.
        std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
                                 " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                 "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
                                 "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                 "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
        std::string inside;
        if (busCase == "keyring" || busCase == "spellings" || busCase == "moves" || busCase == "locked" ||
            busCase == "older libsecret")
            inside = "printf secret | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 90; ";
        // A keyring that has no default collection yet.
        if (busCase == "new keyring") inside = "gnome-keyring-daemon --start --components=secrets >/dev/null || exit 90; ";
        // The daemon goes on starting after its first process returns: the case begins once it
        // serves on the bus.
        if (!inside.empty()) inside += "gdbus wait --session --timeout 60 org.freedesktop.secrets || exit 91; ";
        // A libsecret older than the program's floor in place of the system's, for this program only.
        std::string libraries;
#ifdef MENOLIA_FAKE_LIBRARIES
        if (busCase == "older libsecret") {
            const fs::path older = folder_.path() / "older-libraries";
            fs::create_directories(older);
            fs::create_symlink(fs::path(MENOLIA_FAKE_LIBRARIES) / "libsecret-1.so.0", older / "libsecret-1.so.0");
            libraries = "env LD_LIBRARY_PATH=" + shellWord(older.string()) + " ";
        }
#endif
        inside += "exec " + libraries + shellWord(fs::read_symlink("/proc/self/exe").string()) + " --gtest_filter=" + filter;
        const std::string env = "env HOME=" + shellWord(home.string()) + " XDG_DATA_HOME=" + shellWord((home / "data").string()) +
                                " XDG_CONFIG_HOME=" + shellWord((home / "config").string()) +
                                " XDG_RUNTIME_DIR=" + shellWord((home / "runtime").string());
        const std::string roadEnv = road.empty() ? std::string() : std::string(" ") + roadVariable + "=" + shellWord(road);
        return shell(env + roadEnv + " " + kBusCaseVariable + "=" + shellWord(busCase) + " timeout 120 dbus-run-session --config-file=" + shellWord(config.string()) + " -- sh -c " +
                     shellWord(inside));
    }

    // OnThePrivateBus run on a bus set up for `busCase`: it passes.
    Output passesOnPrivateBus(const std::string& busCase, const std::string& road = "",
                              const char* roadVariable = kRoadVariable) {
        auto r = onPrivateBus(busCase, "SecretServiceKeychainTest.OnThePrivateBus", road, roadVariable);
        EXPECT_EQ(r.status, 0) << r.text;
        EXPECT_NE(r.text.find("[  PASSED  ] 1 test"), std::string::npos) << r.text;
        return r;
    }
};

TEST_F(SecretServiceKeychainTest, WithoutASessionBusTheFileStaysTheStore) {
    const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::optional<std::string> address = saved ? std::optional<std::string>(saved) : std::nullopt;
    const char* savedRuntime = std::getenv("XDG_RUNTIME_DIR");
    const std::optional<std::string> runtime = savedRuntime ? std::optional<std::string>(savedRuntime) : std::nullopt;
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    setenv("XDG_RUNTIME_DIR", folder_.path().c_str(), 1);
    ASSERT_EQ(chain.add("account.password", "hunter2"), keychain::StatusSuccess);
    EXPECT_FALSE(chain.useSecretService());
    EXPECT_FALSE(chain.usesSecretService());
    EXPECT_EQ(chain.value("account.password"), "hunter2");
    EXPECT_NE(foundation::readFile(Keychain::file())->find("hunter2"), std::string::npos);
    EXPECT_FALSE(libsecretLoaded());
    if (address) setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);
    if (runtime) setenv("XDG_RUNTIME_DIR", runtime->c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
}

TEST_F(SecretServiceKeychainTest, ARealSecretServiceTakesTheItems) {
    passesOnPrivateBus("keyring");
}

TEST_F(SecretServiceKeychainTest, ItemsBelongToTheFolderNotToHowItWasNamed) {
    passesOnPrivateBus("spellings");
}

TEST_F(SecretServiceKeychainTest, SecretsFollowTheFolderWhereverItMoves) {
    passesOnPrivateBus("moves");
}

TEST_F(SecretServiceKeychainTest, ALockedKeyringAsksOnlyForTheSecretsItHoldsAndOnce) {
    passesOnPrivateBus("locked");
}

TEST_F(SecretServiceKeychainTest, ANewKeyringIsNotAskedForItsFirstPasswordWithNothingToMove) {
    passesOnPrivateBus("new keyring");
}

TEST_F(SecretServiceKeychainTest, ABusWithoutASecretServiceKeepsTheFile) {
    passesOnPrivateBus("none");
}

// A libsecret older than the one the program calls is refused as it loads, said once, and the
// file stays the store: the run does not end at the first call of a function it lacks.
TEST_F(SecretServiceKeychainTest, AnOlderLibsecretKeepsTheFile) {
#ifndef MENOLIA_FAKE_LIBRARIES
    GTEST_SKIP() << "the libraries are linked as usual in this build";
#else
    auto r = passesOnPrivateBus("older libsecret");
    const std::string said = "menolia: libsecret is older than 0.18";
    const auto first = r.text.find(said);
    EXPECT_NE(first, std::string::npos) << r.text;
    EXPECT_EQ(r.text.find(said, first + 1), std::string::npos) << r.text;
#endif
}

// One case a road, each on a bus and keyring of its own, so that each has its own time on a busy
// machine.
constexpr std::size_t kRoadCount = 18;
class SecretServiceRoadTest : public SecretServiceKeychainTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(SecretServiceRoadTest, EachRoadOfTheOwnerShowsTheRightSecretsInTheRightFolderAndChangesNoOtherFolder) {
    const auto all = roads();
    ASSERT_EQ(all.size(), kRoadCount) << "every road has its case";
    const std::size_t i = GetParam();
    SCOPED_TRACE(all[i].name);
    passesOnPrivateBus(all[i].bus, std::to_string(i));
}

INSTANTIATE_TEST_SUITE_P(EveryRoad, SecretServiceRoadTest, ::testing::Range<std::size_t>(0, kRoadCount));

// One row a bus and keyring of its own, as for the roads.
constexpr std::size_t kTwinsCount = 12;
class SecretServiceTwinsTest : public SecretServiceKeychainTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(SecretServiceTwinsTest, AFolderAndItsCopyKeepTheirSignInWhateverTheOtherDoes) {
    const auto all = twins();
    ASSERT_EQ(all.size(), kTwinsCount) << "every row has its case";
    const std::size_t i = GetParam();
    SCOPED_TRACE(all[i].name);
    passesOnPrivateBus(all[i].bus, std::to_string(i), kTwinsVariable);
}

INSTANTIATE_TEST_SUITE_P(EveryOrder, SecretServiceTwinsTest, ::testing::Range<std::size_t>(0, kTwinsCount));

// The case that runs on the private bus, in the copy of this program started above.
TEST_F(SecretServiceKeychainTest, OnThePrivateBus) {
    const char* busCase = std::getenv(kBusCaseVariable);
    if (!busCase) GTEST_SKIP() << "runs on the private bus the other cases start";
    if (const char* row = std::getenv(kTwinsVariable)) {
        const auto all = twins();
        const std::size_t i = std::stoul(row);
        ASSERT_LT(i, all.size());
        SCOPED_TRACE(all[i].name);
        runTwins(all[i]);
        return;
    }
    if (const char* road = std::getenv(kRoadVariable)) {
        const auto all = roads();
        const std::size_t i = std::stoul(road);
        ASSERT_LT(i, all.size());
        SCOPED_TRACE(all[i].name);
        runRoad(all[i]);
        return;
    }
    if (std::string(busCase) == "spellings") {
        folderSpellings();
        return;
    }
    if (std::string(busCase) == "moves") {
        foldersMoved();
        pathItemsMoveOnce();
        return;
    }
    if (std::string(busCase) == "locked") {
        lockedKeyring();
        return;
    }
    if (std::string(busCase) == "new keyring") {
        // With nothing to move, the keyring is not asked to make its first collection (it would
        // have the person choose its password at the first secret stored, with the application
        // waiting): the file stays the store for now.
        ASSERT_TRUE(keychain::SecretService::isOffered());
        EXPECT_FALSE(chain.useSecretService());
        EXPECT_EQ(chain.add("account.password", "hunter2"), keychain::StatusSuccess);
        EXPECT_EQ(chain.value("account.password"), "hunter2");
        EXPECT_NE(foundation::readFile(Keychain::file())->find("hunter2"), std::string::npos);
        return;
    }
    // Items written while the file was the store.
    ASSERT_EQ(chain.store({{"account.password", "hunter2"}, {"storage.key", "0123456789abcdef"}}), keychain::StatusSuccess);

    if (std::string(busCase) == "older libsecret") {
        EXPECT_FALSE(keychain::SecretService::isOffered());
        EXPECT_FALSE(chain.useSecretService());
        EXPECT_EQ(chain.value("account.password"), "hunter2");
        EXPECT_NE(foundation::readFile(Keychain::file())->find("hunter2"), std::string::npos);
        return;
    }
    if (std::string(busCase) == "none") {
        EXPECT_FALSE(keychain::SecretService::isOffered());
        EXPECT_FALSE(chain.useSecretService());
        EXPECT_EQ(chain.value("account.password"), "hunter2");
        EXPECT_NE(foundation::readFile(Keychain::file())->find("hunter2"), std::string::npos);
        EXPECT_FALSE(libsecretLoaded());
        return;
    }

    ASSERT_TRUE(keychain::SecretService::isOffered());
    ASSERT_TRUE(chain.useSecretService());
    // Moved: nothing of them stays in the data folder.
    EXPECT_FALSE(fs::exists(Keychain::file()));
    for (const auto& entry : fs::recursive_directory_iterator(folder_.path())) {
        if (!entry.is_regular_file()) continue;
        EXPECT_EQ(foundation::readFile(entry.path())->find("hunter2"), std::string::npos) << entry.path();
    }
    EXPECT_EQ(chain.value("account.password"), "hunter2");
    EXPECT_EQ(chain.value("storage.key"), "0123456789abcdef");
    std::string value;
    EXPECT_EQ(keychain::SecretService(Keychain::identity(folder_.path()).value_or("")).lookup("account.password", value), keychain::SecretService::Answer::Done);
    EXPECT_EQ(value, "hunter2");

    // The statuses are those of the file.
    EXPECT_EQ(chain.add("account.password", "other"), keychain::StatusDuplicateItem);
    EXPECT_EQ(chain.value("account.password"), "hunter2");
    EXPECT_EQ(chain.add("token", "t1"), keychain::StatusSuccess);
    EXPECT_EQ(chain.store({{"token", "t2"}, {"device", "d"}}), keychain::StatusSuccess);
    EXPECT_EQ(chain.value("token"), "t2");
    EXPECT_EQ(chain.remove("device"), keychain::StatusSuccess);
    EXPECT_EQ(chain.remove("device"), keychain::StatusItemNotFound);
    EXPECT_EQ(chain.lookup("device", value), keychain::StatusItemNotFound);
    chain.failNextWrite();
    EXPECT_EQ(chain.store({{"token", "t3"}}), keychain::StatusFailure);
    EXPECT_EQ(chain.value("token"), "t2");
    EXPECT_FALSE(fs::exists(Keychain::file()));

    // A name or value that is not text is refused with an answer: the service could keep neither
    // exactly, and the start after would not find it.
    const std::string notText = std::string("Tageb\xfc") + "cher";
    EXPECT_EQ(chain.add(notText, "v"), keychain::StatusFailure);
    EXPECT_EQ(chain.add("odd", notText), keychain::StatusFailure);
    EXPECT_EQ(chain.store({{"token", "t4"}, {"odd", notText}}), keychain::StatusFailure);
    EXPECT_EQ(chain.store({{notText, "t4"}}), keychain::StatusFailure);
    EXPECT_EQ(chain.value("token"), "t2");
    EXPECT_EQ(chain.value("odd"), std::nullopt);
    EXPECT_EQ(chain.remove(notText), keychain::StatusItemNotFound);
    const keychain::SecretService mine(Keychain::identity(folder_.path()).value_or(""));
    EXPECT_EQ(mine.lookup("token", value), keychain::SecretService::Answer::Done);
    EXPECT_EQ(value, "t2");
    EXPECT_EQ(mine.lookup("odd", value), keychain::SecretService::Answer::NotFound);
    std::map<std::string, std::string> underOddPath;
    EXPECT_EQ(keychain::SecretService::underPath(notText).readAll(underOddPath), keychain::SecretService::Answer::Done);
    EXPECT_TRUE(underOddPath.empty());
    EXPECT_EQ(keychain::SecretService::underPath(notText).store("a", "b"), keychain::SecretService::Answer::Failed);

    // Another data folder has items of its own.
    const fs::path other = folder_.path() / "other";
    fs::create_directories(other);
    foundation::Folders::setDataFolder(other);
    EXPECT_EQ(chain.value("account.password"), std::nullopt);
    EXPECT_EQ(chain.add("account.password", "elsewhere"), keychain::StatusSuccess);
    foundation::Folders::setDataFolder(folder_.path());
    EXPECT_EQ(chain.value("account.password"), "hunter2");
}

} // namespace
