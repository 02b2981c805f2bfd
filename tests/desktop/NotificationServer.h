/*
 * Runs a GLib main loop on a thread of its own; the constructor returns only after that thread has
 * tried to connect, register its object and claim the name. Method calls arrive on that thread in
 * call(), which stores each notification under mutex_ and wakes shown(), waiting on the test's
 * thread. click() goes the other way, sending a signal over the same connection. The destructor
 * has the loop quit and joins the thread.
 */
#pragma once
// A notification server of the test's own on the session bus (org.freedesktop.Notifications):
// it keeps what it is asked to show, and a person's click on one is sent as the server sends it.

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace desktoptest {

class NotificationServer {
public:
    struct Shown {
        guint32 id;
        std::string body;
        std::string desktopEntry;
        std::string icon; // the program's icon, else the notification's image: a name or a file
    };

    // On the session bus of the environment; ok() once it owns the name.
    NotificationServer() {
        std::unique_lock lock(mutex_);
        thread_ = std::thread([this] { run(); });
        changed_.wait(lock, [&] { return ready_; });
    }
    ~NotificationServer() {
        if (loop_) {
            GMainLoop* loop = loop_;
            // The quit runs as a source of the loop's own context. Called straight from here, it
            // could come before g_main_loop_run and be lost, and join() would never return.
            g_main_context_invoke(context_, +[](gpointer loop) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            }, loop);
        }
        thread_.join();
    }
    bool ok() const { return owned_; }

    // Waits for a notification whose body holds `text` while `going` (the sender goes on
    // working) holds; looked at again on each notification.
    std::optional<Shown> shown(const std::string& text, const std::function<bool()>& going) {
        std::optional<Shown> found;
        auto came = [&] {
            // The scan does not stop at a match, so with several the newest is returned; those
            // kept before the call count too.
            for (const auto& each : shown_)
                if (each.body.find(text) != std::string::npos) found = each;
            return found.has_value();
        };
        // going() is asked between waits, with the mutex released. After it says no there is one
        // more look, of up to 250 ms, so a notification sent just before the sender stopped is
        // still found.
        for (bool more = true;; more = going()) {
            std::unique_lock lock(mutex_);
            if (changed_.wait_for(lock, std::chrono::milliseconds(250), came) || !more) return found;
        }
    }

    // The person clicked the notification.
    void click(guint32 id) {
        // Needs bus_, so ok() is to be checked first. With no destination given, the signal is
        // broadcast.
        g_dbus_connection_emit_signal(bus_, nullptr, kPath, kInterface, "ActionInvoked", g_variant_new("(us)", id, "default"), nullptr);
        g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
    }

private:
    static constexpr const char* kPath = "/org/freedesktop/Notifications";
    static constexpr const char* kInterface = "org.freedesktop.Notifications";

    void run() {
        context_ = g_main_context_new();
        // GDBus delivers an object's calls to the context that is the thread's default when it is
        // registered. Without this push they would go to the global default context, which this
        // thread does not run.
        g_main_context_push_thread_default(context_);
        bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (bus_) {
            static const char* xml =
                "<node><interface name='org.freedesktop.Notifications'>"
                "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/><arg type='s' direction='in'/>"
                "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='as' direction='in'/>"
                "<arg type='a{sv}' direction='in'/><arg type='i' direction='in'/><arg type='u' direction='out'/></method>"
                "<method name='CloseNotification'><arg type='u' direction='in'/></method>"
                "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
                "<method name='GetServerInformation'><arg type='s' direction='out'/><arg type='s' direction='out'/>"
                "<arg type='s' direction='out'/><arg type='s' direction='out'/></method>"
                "<signal name='ActionInvoked'><arg type='u'/><arg type='s'/></signal>"
                "<signal name='NotificationClosed'><arg type='u'/><arg type='u'/></signal>"
                "</interface></node>";
            GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, nullptr);
            static const GDBusInterfaceVTable table = {&NotificationServer::call, nullptr, nullptr, {}};
            // Registered before the name is asked for, so a caller who finds the name finds the
            // object. Calls that come before the loop runs wait in context_.
            g_dbus_connection_register_object(bus_, kPath, node->interfaces[0], &table, this, nullptr, nullptr);
            g_dbus_node_info_unref(node);
            GVariant* reply = g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                                          "RequestName", g_variant_new("(su)", "org.freedesktop.Notifications", 4u),
                                                          G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, G_MAXINT, nullptr, nullptr);
            if (reply) {
                guint32 answer = 0;
                g_variant_get(reply, "(u)", &answer);
                owned_ = answer == 1; // the primary owner
                g_variant_unref(reply);
            }
            loop_ = g_main_loop_new(context_, FALSE);
        }
        {
            // Reached without a bus too, or the constructor would wait for ever. bus_, loop_ and
            // owned_ are written before this, so the constructor's thread can read them later
            // without the lock.
            std::lock_guard lock(mutex_);
            ready_ = true;
        }
        changed_.notify_all();
        if (loop_) {
            g_main_loop_run(loop_);
            g_main_loop_unref(loop_);
        }
        if (bus_) g_object_unref(bus_);
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    }

    static void call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
                     GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<NotificationServer*>(data);
        if (g_strcmp0(method, "Notify") == 0) {
            const gchar *body = nullptr, *entry = nullptr, *icon = nullptr;
            GVariant* hints = g_variant_get_child_value(parameters, 6);
            // With &s the strings are borrowed from the message, so they are copied into shown_
            // before hints is released. GDBus checks the arguments against the XML above, so the
            // positions hold.
            g_variant_get_child(parameters, 4, "&s", &body);
            g_variant_get_child(parameters, 2, "&s", &icon);
            // A missing hint leaves its variable as it was: entry stays null and is kept as an
            // empty string.
            g_variant_lookup(hints, "desktop-entry", "&s", &entry);
            if (!icon || !*icon) g_variant_lookup(hints, "image-path", "&s", &icon);
            guint32 id = 0;
            {
                std::lock_guard lock(self->mutex_);
                // Entries are never removed, so ids do not repeat: the first is 7, the second 8.
                id = static_cast<guint32>(self->shown_.size() + 7);
                self->shown_.push_back({id, body ? body : "", entry ? entry : "", icon ? icon : ""});
            }
            g_variant_unref(hints);
            self->changed_.notify_all();
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
        } else if (g_strcmp0(method, "GetCapabilities") == 0) {
            const gchar* capabilities[] = {"actions", "body", nullptr};
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", capabilities));
        } else if (g_strcmp0(method, "GetServerInformation") == 0) {
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "test", "menolia", "1", "1.2"));
        } else {
            // CloseNotification ends up here and gets an empty reply; its entry stays in shown_.
            g_dbus_method_invocation_return_value(invocation, nullptr);
        }
    }

    // Guards ready_ and shown_, the two things changed_ announces.
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ready_ = false;
    bool owned_ = false;
    std::vector<Shown> shown_;
    std::thread thread_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GDBusConnection* bus_ = nullptr;
};

} // namespace desktoptest
