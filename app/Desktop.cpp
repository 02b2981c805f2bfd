#include "app/Desktop.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <cairo.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/DesktopDrawing.h"
#include "app/DesktopInput.h"
#include "app/DesktopWebOverlay.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/MainContextLoop.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/DrawingContext.h"
#include "platform/graphics/FramesDrawn.h"
#include "platform/keychain/Keychain.h"
#include "platform/mail/MailClient.h"
#include "platform/notifications/Center.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Driver.h"
#include "platform/ui/KeyInput.h"
#include "platform/ui/ReadyAhead.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Snapshot.h"
#include "platform/web/WebKitWebView.h"

// Last: Xlib's macros (None, Status) would clash with the names above.
#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif

namespace host {
namespace {

// The type of the backup files, as the desktop's shared MIME database learns it from ours.
constexpr const char* kBackupMimeType = "application/x-menolia-backup";
// Seconds the keyring may take to answer before the window says that it waits for it.
constexpr double kKeyringPatience = 1.5;

// What a frame of the window shows.
enum class Look { WaitingForKeyring, KeyringSlow, Away, Screen };

struct Desktop {
    std::ostream* out = nullptr;
    GMainLoop* loop = nullptr;
    GtkWidget* window = nullptr;
    GtkWidget* area = nullptr;
    GtkWidget* fixed = nullptr;
    GtkWidget* menu = nullptr;
    PointerInput pointer;
    std::unique_ptr<DesktopText> text;
    ui::Point dragStart;
    long shownMinute = -1;
    guint clock = 0;
    bool ended = false;
    // Notifications handed to the desktop, by their id there, until opened.
    std::map<std::string, notifications::Delivery> shown;
    unsigned long notificationCount = 0;
    double startUnits = 1; // widget units per point the window opened with
    // Run once the first frame is drawn (then emptied).
    std::function<bool()> afterFrame;
    bool afterFrameQueued = false;
    // The application starts once the keyring has answered; until then the window says what it
    // waits for, and backup files handed to it wait too.
    bool started = false;
    bool keyringSlow = false;
    guint keyringPatience = 0;
    std::vector<std::string> filesToOpen;
    // Addresses of the program's own handed to it (the tracker's return), waiting likewise.
    std::vector<std::string> addressesToOpen;
    // Frames drawn, and turns of the platform's loop that ran work (told with the dump).
    unsigned long framesDrawn = 0;
    unsigned long busyTurns = 0;
    // When the last frame was on its way to the screen (the monotonic clock, ms): the paint
    // that follows the drawing renders it.
    bool painting = false;
    double lastFrameAt = 0;
    // What the last frame showed, at which scale, as which of the screens drawn.
    bool drawn = false;
    bool drawQueued = false;
    Look drawnLook = Look::WaitingForKeyring;
    double drawnScale = 0;
    std::size_t drawnScreens = 0;
    int drawnWidth = 0, drawnHeight = 0; // the drawing area's size then

    // Widget units per point: the phone's screen as large as the window holds it whole.
    double units() const {
        int w = area ? gtk_widget_get_width(area) : 0, h = area ? gtk_widget_get_height(area) : 0;
        ui::Rect screen = ui::Screen::bounds();
        if (w <= 0 || h <= 0) return startUnits;
        return std::min(w / screen.width, h / screen.height);
    }
    // Where the phone's screen begins in the window: centred in the room left over.
    ui::Point origin() const {
        if (!area || gtk_widget_get_width(area) <= 0) return {0, 0};
        ui::Rect screen = ui::Screen::bounds();
        double u = units();
        return {std::floor((gtk_widget_get_width(area) - screen.width * u) / 2),
                std::floor((gtk_widget_get_height(area) - screen.height * u) / 2)};
    }
    ui::Point toPoints(double x, double y) const {
        ui::Point o = origin();
        return {(x - o.x) / units(), (y - o.y) / units()};
    }
    bool away() const { return ui::Application::shared().state() == ui::ApplicationState::Background; }
};

Desktop* gDesktop = nullptr;
GtkApplication* gApplication = nullptr;

// A GtkFixed that is never the target of a point itself, only its children are: laid over the
// drawing area, it lets every point beside a page through to the drawn screen.
struct PassThroughFixed {
    GtkFixed parent;
};
struct PassThroughFixedClass {
    GtkFixedClass parent;
};
G_DEFINE_TYPE(PassThroughFixed, pass_through_fixed, GTK_TYPE_FIXED)
void pass_through_fixed_init(PassThroughFixed*) {}
void pass_through_fixed_class_init(PassThroughFixedClass* c) {
    GTK_WIDGET_CLASS(c)->contains = [](GtkWidget*, double, double) -> gboolean { return FALSE; };
}
GtkWidget* passThroughFixedNew() { return GTK_WIDGET(g_object_new(pass_through_fixed_get_type(), nullptr)); }

Look lookNow(const Desktop& d) {
    if (!d.started) return d.keyringSlow ? Look::KeyringSlow : Look::WaitingForKeyring;
    return d.away() ? Look::Away : Look::Screen;
}

// Whether a frame now could show anything else than the last one. A full frame costs the loop
// tens of milliseconds, which work that changes nothing shown (a page loading behind the screen,
// a reply, a timer) should not pay; when in doubt, it draws.
bool frameMayDiffer(Desktop& d) {
    if (d.drawQueued) return false; // the coming frame shows it
    if (!d.drawn || d.afterFrame || lookNow(d) != d.drawnLook) return true;
    if (d.drawnLook != Look::Screen) return false;
    // The last screen drawn must be the window's own, at its scale now.
    return gfx::screenFramesDrawn() != d.drawnScreens || gfx::screenDiffersFromLast(d.drawnScale);
}

// Something may have changed what the screen shows; `maybe`: only a frame that differs is drawn.
void refresh(bool maybe = false) {
    auto* d = gDesktop;
    if (!d || d->ended) return;
    if (!maybe || frameMayDiffer(*d)) {
        d->drawQueued = true;
        gtk_widget_queue_draw(d->area);
        if (d->text && d->started) d->text->caretMayHaveMoved();
    }
    placeWebViews(d->fixed, d->units(), d->origin(), !d->away());
}

// What waits for a quiet moment hears of each input.
void inputArrived() {
    MENOLIA_ASSERT_MAIN_THREAD();
    web::WebKitWebView::inputArrived();
    ui::ReadyAhead::inputArrived();
}

void afterInput() {
    inputArrived();
    foundation::RunLoop::main().runUntilIdle();
    if (gDesktop->text) gDesktop->text->selectionMayHaveChanged();
    refresh();
}

// Room a window manager's frame takes around the window.
constexpr double kFrameAllowance = 48;

// Widget units per point the window opens with: the screen's scale when one was asked for;
// otherwise the phone's own, made smaller where the monitor's work area cannot hold it.
double startingUnits(const Options& options) {
    GdkDisplay* display = gdk_display_get_default();
    GListModel* monitors = gdk_display_get_monitors(display);
    GdkMonitor* monitor = g_list_model_get_n_items(monitors) > 0 ? GDK_MONITOR(g_list_model_get_item(monitors, 0)) : nullptr;
    int factor = monitor ? std::max(1, gdk_monitor_get_scale_factor(monitor)) : 1;
    double units = ui::Screen::scale() / factor;
    if (!monitor) return units;
    GdkRectangle work;
    gdk_monitor_get_geometry(monitor, &work);
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_MONITOR(monitor)) gdk_x11_monitor_get_workarea(monitor, &work);
#endif
    g_object_unref(monitor);
    if (options.scale > 0 || work.width <= 0 || work.height <= 0) return units;
    ui::Rect screen = ui::Screen::bounds();
    double fits = std::min(work.width / screen.width, (work.height - kFrameAllowance) / screen.height);
    return std::max(0.25, std::min(units, fits));
}

// ---- The platform's run loop inside the toolkit's -------------------------------------------

// Each turn that ran work draws what it changed.
void loopRanWork() {
    if (gDesktop) ++gDesktop->busyTurns;
    refresh(true);
}

// The status bar's clock shows minutes: the window looks again when the next one begins.
gboolean clockTick(gpointer) {
    auto* d = gDesktop;
    double seconds = foundation::Clock::now().timeIntervalSince1970();
    long minute = static_cast<long>(std::floor(seconds / 60));
    if (minute != d->shownMinute) {
        d->shownMinute = minute;
        refresh();
    }
    double untilNext = (static_cast<double>(minute) + 1) * 60 - seconds;
    d->clock = g_timeout_add(static_cast<guint>(std::ceil(untilNext * 1000)) + 5, clockTick, nullptr);
    return G_SOURCE_REMOVE;
}

// ---- Drawing -------------------------------------------------------------------------------

// The window's own notice over the phone's screen: a title and what follows from it.
void drawNotice(gfx::DrawingContext& ctx, const char* title, const char* text, int textLines) {
    ui::Rect screen = ui::Screen::bounds();
    ctx.setFillColor(gfx::Color::rgb(40, 44, 52));
    ctx.fillRect(screen);
    if (!title) return;
    gfx::TextStyle st;
    st.font = gfx::Font::boldSystemFont(17);
    st.color = gfx::Color::whiteColor();
    st.alignment = gfx::TextAlignment::Center;
    ctx.drawText(title, {20, screen.height / 2 - 30, screen.width - 40, 24}, st, 1);
    st.font = gfx::Font::systemFont(14);
    ctx.drawText(text, {20, screen.height / 2 + 4, screen.width - 40, 20.0 * textLines}, st, textLines);
}

// What the phone shows while the application is in the background.
void drawAway(gfx::DrawingContext& ctx) { drawNotice(ctx, "Menolia is in the background", "Ctrl+B brings it back", 1); }

// What the window shows while the keyring has not answered: at first nothing, then why.
void drawWaitingForKeyring(gfx::DrawingContext& ctx, bool slow) {
    drawNotice(ctx, slow ? "Waiting for the keyring" : nullptr,
               "It may be asking for its password in a window of its own: answer or cancel it there, and Menolia "
               "starts. Closing this window quits.", 4);
}

void afterPaint(GdkFrameClock*, gpointer) {
    auto* d = gDesktop;
    if (!d || !d->painting) return;
    d->painting = false;
    using Ms = std::chrono::duration<double, std::milli>;
    d->lastFrameAt = Ms(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void draw(cairo_t* cr, int width, int height) {
    auto* d = gDesktop;
    ++d->framesDrawn;
    d->drawnWidth = width;
    d->drawnHeight = height;
    d->painting = true;
    d->drawQueued = false;
    d->drawn = true;
    d->drawnLook = lookNow(*d);
    double u = d->units();
    ui::Point o = d->origin();
    ui::Rect screen = ui::Screen::bounds();
    cairo_translate(cr, o.x, o.y);
    cairo_scale(cr, u, u);
    cairo_rectangle(cr, 0, 0, screen.width, screen.height);
    cairo_clip(cr);
    gfx::DrawingContext ctx(cr);
    if (!d->started) {
        drawWaitingForKeyring(ctx, d->keyringSlow);
        return;
    }
    if (d->away()) {
        drawAway(ctx);
        return;
    }
    // Drawn at the display's pixels, where what has not changed since the last frame is taken
    // from it; laid one pixel to a pixel.
    d->drawnScale = u * std::max(1, gtk_widget_get_scale_factor(d->area));
    auto picture = gfx::renderScreen(d->drawnScale);
    d->drawnScreens = gfx::screenFramesDrawn();
    ctx.drawImage(*picture, {0, 0, picture->size().width, picture->size().height});
    if (d->afterFrame && !d->afterFrameQueued) {
        // After the frame is on screen, when the loop has nothing sooner to do.
        d->afterFrameQueued = true;
        g_idle_add_full(G_PRIORITY_LOW, +[](gpointer) -> gboolean {
            if (!gDesktop || !gDesktop->afterFrame) return G_SOURCE_REMOVE;
            gDesktop->afterFrameQueued = false;
            if (gDesktop->afterFrame()) gDesktop->afterFrame = nullptr;
            return G_SOURCE_REMOVE;
        }, nullptr, nullptr);
    }
}

// ---- The application's life cycle from the window ------------------------------------------

// The desktop's own windows beside the application's (a push message, a file chooser): whether
// each has the keys and which of its widgets takes them, for what types into it to wait for.
std::string desktopWindows() {
    std::string out;
    GListModel* all = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(all); ++i) {
        auto* w = static_cast<GtkWindow*>(g_list_model_get_item(all, i));
        if (GTK_WIDGET(w) != gDesktop->window && gtk_widget_get_visible(GTK_WIDGET(w))) {
            const char* title = gtk_window_get_title(w);
            GtkWidget* focus = gtk_window_get_focus(w);
            out += std::string("Desktop window \"") + (title ? title : "") + "\"" + (gtk_window_is_active(w) ? " active" : "") +
                   (focus ? std::string(" focus=") + G_OBJECT_TYPE_NAME(focus) : "") + "\n";
        }
        g_object_unref(w);
    }
    return out;
}

void printDump() {
    auto* d = gDesktop;
    ui::Driver driver;
    // Inactive in the window: an address went to another program and the person has not come back.
    const bool inactive = d->started && ui::Application::shared().state() == ui::ApplicationState::Inactive;
    *d->out << driver.dump() << desktopWindows() << (inactive ? "Application inactive\n" : "") << "Frames drawn: " << d->framesDrawn << ", loop turns with work: " << d->busyTurns
            << (d->drawQueued ? ", a frame on its way" : "")
            << (web::WebKitWebView::hasPendingWork() ? ", web work under way" : "") << ", last frame at "
            << std::fixed << d->lastFrameAt << std::defaultfloat << " (" << d->drawnWidth << "x" << d->drawnHeight << ")\n";
    d->out->flush();
}

// Closing the window ends the application as the phone terminates it.
void end() {
    auto* d = gDesktop;
    if (d->ended) return;
    d->pointer.cancel();
    ui::Application::shared().terminate();
    foundation::RunLoop::main().runUntilIdle();
    d->ended = true;
    g_main_loop_quit(d->loop);
}

void toggleBackground() {
    auto& app = ui::Application::shared();
    gDesktop->pointer.cancel();
    if (app.state() == ui::ApplicationState::Background) app.enterForeground();
    else app.enterBackground();
    afterInput();
}

// As on the phone, where a file comes from another application: this one goes to the
// background, then the file opens it.
void openBackupFile(GFile* file) {
    auto& app = ui::Application::shared();
    if (app.state() != ui::ApplicationState::Background) {
        gDesktop->pointer.cancel();
        app.enterBackground();
        foundation::RunLoop::main().runUntilIdle();
    }
    char* uri = g_file_get_uri(file);
    app.deliverURL(uri);
    g_free(uri);
    afterInput();
}

// A backup file given to the program (on its command line, or to a second start) opens as the
// chooser of Ctrl+O opens it, once the application has started; an address of its own reaches
// the application as one opened from outside.
void openWaitingFiles() {
    auto* d = gDesktop;
    if (!d->started) return;
    for (const auto& each : std::exchange(d->filesToOpen, {})) {
        GFile* given = g_file_new_for_uri(each.c_str());
        openBackupFile(given);
        g_object_unref(given);
    }
    for (const auto& each : std::exchange(d->addressesToOpen, {})) {
        d->pointer.cancel();
        ui::Application::shared().deliverURL(each);
        afterInput();
    }
}

// An address handed over by the desktop is outside input: only the program's own is taken.
void openGivenAddress(const std::string& url) {
    if (!isOwnAddress(url)) {
        std::cerr << "menolia: an address that is not one of this program's was handed to it and left unopened\n";
        return;
    }
    gDesktop->addressesToOpen.push_back(url);
    openWaitingFiles();
}

// The person is back in the window after an address went to another program (the application
// resigned active then, as it does on the phone): it becomes active again. Whether it was away.
bool cameBack() {
    auto* d = gDesktop;
    auto& app = ui::Application::shared();
    if (!d || d->ended || !d->started || app.state() != ui::ApplicationState::Inactive) return false;
    d->pointer.cancel();
    app.enterForeground();
    afterInput();
    return true;
}

void addressLaunched(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::function<void(bool)>> done(static_cast<std::function<void(bool)>*>(data));
    GError* error = nullptr;
    const bool opened = g_app_info_launch_default_for_uri_finish(result, &error);
    if (!opened) {
        std::cerr << "menolia: the desktop could not open an address: " << (error ? error->message : "no reason given") << "\n";
        g_clear_error(&error);
    }
    auto* d = gDesktop;
    const bool here = d && !d->ended;
    // The person is in the other program now, as on the phone.
    if (opened && here && d->started && ui::Application::shared().state() == ui::ApplicationState::Active)
        ui::Application::shared().resignActive();
    (*done)(opened);
    if (here) afterInput();
}

// Addresses the application opens go to the desktop's program for their scheme, as any other
// program's do.
class DesktopURLOpener : public ui::Application::URLOpener {
public:
    bool handlesScheme(const std::string& scheme) const override {
        GAppInfo* info = g_app_info_get_default_for_uri_scheme(scheme.c_str());
        if (!info) return false;
        g_object_unref(info);
        return true;
    }
    void open(const std::string& url, std::function<void(bool opened)> done) override {
        GdkAppLaunchContext* context = gdk_display_get_app_launch_context(gdk_display_get_default());
        g_app_info_launch_default_for_uri_async(url.c_str(), G_APP_LAUNCH_CONTEXT(context), nullptr, addressLaunched,
                                                new std::function<void(bool)>(std::move(done)));
        g_object_unref(context);
    }
};

void openGivenFile(GFile* file) {
    char* uri = g_file_get_uri(file);
    gDesktop->filesToOpen.emplace_back(uri);
    g_free(uri);
    openWaitingFiles();
}

void openFile() {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new("Open a Backup File", GTK_WINDOW(gDesktop->window),
                                                                GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel");
    // Backups first; any other file can still be chosen.
    GtkFileFilter* backups = gtk_file_filter_new();
    gtk_file_filter_set_name(backups, "Menolia Backups");
    gtk_file_filter_add_mime_type(backups, kBackupMimeType);
    gtk_file_filter_add_suffix(backups, "backup");
    // Filters match a file's display name: one not in UTF-8 shows U+FFFD for its bytes and ends in
    // " (invalid encoding)", in the person's language, after its suffix.
    gtk_file_filter_add_pattern(backups, "*\xEF\xBF\xBD*.[bB][aA][cC][kK][uU][pP] (*)");
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), backups);
    g_object_unref(backups);
    GtkFileFilter* all = gtk_file_filter_new();
    gtk_file_filter_set_name(all, "All Files");
    gtk_file_filter_add_pattern(all, "*");
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), all);
    g_object_unref(all);
    g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, int response, gpointer) {
                         if (response == GTK_RESPONSE_ACCEPT) {
                             GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog));
                             if (file) {
                                 openBackupFile(file);
                                 g_object_unref(file);
                             }
                         }
                         g_object_unref(dialog);
                     }),
                     nullptr);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
    G_GNUC_END_IGNORE_DEPRECATIONS
}

// ---- Notifications on the desktop -----------------------------------------------------------

const char* const kApplicationId = "com.menolia.app";

// The desktop's notification list finds the desktop file by the bus name of the program that
// sends. Only the default data folder's window has the name the desktop file bears; another
// folder's window sends to the notification server itself, naming the program's desktop file,
// and the server's answer to a click comes back as the same action.
struct ServerNotifications {
    GDBusConnection* bus = nullptr;
    guint subscription = 0;
    std::map<guint32, std::string> ids; // the server's id: ours
};
ServerNotifications gServerNotifications;

bool namedByDesktopFile() {
    return g_strcmp0(g_application_get_application_id(G_APPLICATION(gApplication)), kApplicationId) == 0;
}

void serverSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal, GVariant* parameters, gpointer) {
    auto& server = gServerNotifications;
    guint32 serverId = 0;
    if (g_strcmp0(signal, "ActionInvoked") == 0 && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
        const gchar* action = nullptr;
        g_variant_get(parameters, "(u&s)", &serverId, &action);
        auto it = server.ids.find(serverId);
        if (it == server.ids.end() || g_strcmp0(action, "default") != 0 || !gApplication) return;
        g_action_group_activate_action(G_ACTION_GROUP(gApplication), "open-notification", g_variant_new_string(it->second.c_str()));
    } else if (g_strcmp0(signal, "NotificationClosed") == 0 && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
        guint32 reason = 0;
        g_variant_get(parameters, "(uu)", &serverId, &reason);
        server.ids.erase(serverId);
    }
}

// Without a session bus (a registered application may have none) there is no list to send to.
bool hasDesktopList() {
    return gApplication && g_application_get_is_registered(G_APPLICATION(gApplication)) &&
           g_application_get_dbus_connection(G_APPLICATION(gApplication));
}

// The program's icon as a file of its resources: a notification server finds it whether the
// program is installed where the icon themes look or not.
std::filesystem::path notificationIcon() {
    std::error_code ec;
    const auto icon = foundation::Folders::resources() / "icons" / "hicolor" / "256x256" / "apps" /
                      (std::string(kApplicationId) + ".png");
    return std::filesystem::is_regular_file(icon, ec) ? icon : std::filesystem::path();
}

void sendToDesktop(const std::string& id, const std::string& text) {
    if (!hasDesktopList()) return;
    const auto icon = notificationIcon();
    if (namedByDesktopFile()) {
        GNotification* notification = g_notification_new("Menolia");
        g_notification_set_body(notification, text.c_str());
        GIcon* image = icon.empty() ? g_themed_icon_new(kApplicationId) : nullptr;
        if (!image) {
            GFile* file = g_file_new_for_path(icon.c_str());
            image = g_file_icon_new(file);
            g_object_unref(file);
        }
        g_notification_set_icon(notification, image);
        g_object_unref(image);
        g_notification_set_default_action_and_target(notification, "app.open-notification", "s", id.c_str());
        g_application_send_notification(G_APPLICATION(gApplication), id.c_str(), notification);
        g_object_unref(notification);
        return;
    }
    auto& server = gServerNotifications;
    if (!server.bus) {
        GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(gApplication));
        if (!bus) return;
        server.bus = G_DBUS_CONNECTION(g_object_ref(bus));
        server.subscription = g_dbus_connection_signal_subscribe(bus, "org.freedesktop.Notifications", "org.freedesktop.Notifications", nullptr,
                                                                 "/org/freedesktop/Notifications", nullptr,
                                                                 G_DBUS_SIGNAL_FLAGS_NONE, serverSignal, nullptr, nullptr);
    }
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&actions, "s", "default");
    g_variant_builder_add(&actions, "s", "Open");
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(kApplicationId));
    gchar* iconURI = icon.empty() ? g_strdup(kApplicationId) : g_filename_to_uri(icon.c_str(), nullptr, nullptr);
    g_dbus_connection_call(server.bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                           "org.freedesktop.Notifications", "Notify",
                           g_variant_new("(susssasa{sv}i)", "Menolia", 0u, iconURI ? iconURI : kApplicationId, "Menolia",
                                         text.c_str(), &actions, &hints, -1),
                           G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                           +[](GObject* bus, GAsyncResult* result, gpointer data) {
                               std::unique_ptr<char, decltype(&g_free)> ours(static_cast<char*>(data), g_free);
                               GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
                               if (!reply) return;
                               guint32 serverId = 0;
                               g_variant_get(reply, "(u)", &serverId);
                               g_variant_unref(reply);
                               gServerNotifications.ids[serverId] = ours.get();
                           },
                           g_strdup(id.c_str()));
    g_free(iconURI);
}

void withdrawFromDesktop(const std::string& id) {
    if (!hasDesktopList()) return;
    if (namedByDesktopFile()) {
        g_application_withdraw_notification(G_APPLICATION(gApplication), id.c_str());
        return;
    }
    auto& server = gServerNotifications;
    for (auto it = server.ids.begin(); it != server.ids.end(); ++it) {
        if (it->second != id) continue;
        g_dbus_connection_call(server.bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                               "org.freedesktop.Notifications", "CloseNotification", g_variant_new("(u)", it->first), nullptr,
                               G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
        server.ids.erase(it);
        return;
    }
}

void stopServerNotifications() {
    auto& server = gServerNotifications;
    if (server.subscription) g_dbus_connection_signal_unsubscribe(server.bus, server.subscription);
    g_clear_object(&server.bus);
    server = {};
}

// What a notification says: a reminder's text, a push message's alert.
std::string deliveryText(const notifications::Delivery& delivery) {
    if (!delivery.remote) return delivery.request.alertBody;
    const auto& payload = delivery.request.userInfo;
    if (!payload.is_object() || !payload.contains("aps") || !payload["aps"].is_object()) return {};
    const auto& alert = payload["aps"].value("alert", nlohmann::json());
    if (alert.is_string()) return alert.get<std::string>();
    if (alert.is_object() && alert.contains("body") && alert["body"].is_string()) return alert["body"].get<std::string>();
    return {};
}

// As the phone shows one: in the desktop's list, unless it arrived in front and the application
// said not to show it; in front, also over the application's screen.
void showDelivery(const notifications::Delivery& delivery) {
    auto* d = gDesktop;
    if (!d || d->ended) return;
    // A reminder's text from a store restored from elsewhere may hold stray bytes, which the
    // desktop's notification service refuses.
    const std::string text = notifications::validUtf8(deliveryText(delivery));
    const bool alert = delivery.presentation & notifications::kPresentAlert;
    if (text.empty() || (delivery.inForeground && !alert)) return;
    const std::string id = "delivery-" + std::to_string(++d->notificationCount);
    d->shown[id] = delivery;
    // Without a session bus the desktop has no list to show it in.
    sendToDesktop(id, text);
    if (delivery.inForeground)
        std::make_shared<ui::AlertView>("Menolia", text, nullptr, "OK", std::vector<std::string>{})->show();
    refresh();
}

// The person opened a notification on the desktop: as opening it on the phone.
void openDelivery(GSimpleAction*, GVariant* parameter, gpointer) {
    auto* d = gDesktop;
    if (!d || d->ended) return;
    const std::string id = g_variant_get_string(parameter, nullptr);
    auto it = d->shown.find(id);
    if (it == d->shown.end()) return;
    auto delivery = it->second;
    d->shown.erase(it);
    withdrawFromDesktop(id);
    d->pointer.cancel();
    ui::Application::shared().openNotification(delivery);
    gtk_window_present(GTK_WINDOW(d->window));
    afterInput();
}

// A push message arrives with the payload typed into a small window; "Receive and Open" also
// opens it as a person tapping the notification would.
struct PushWindow {
    GtkWidget* window;
    GtkWidget* entry;
    GtkWidget* error;
};

void deliverPush(PushWindow* p, bool open) {
    auto payload = nlohmann::json::parse(gtk_editable_get_text(GTK_EDITABLE(p->entry)), nullptr, false);
    if (payload.is_discarded() || !payload.is_object()) {
        gtk_label_set_text(GTK_LABEL(p->error), "The payload must be a JSON object.");
        return;
    }
    auto& center = notifications::Center::shared();
    center.receiveRemoteNotification(payload);
    if (open) {
        auto& app = ui::Application::shared();
        if (app.state() == ui::ApplicationState::Background) app.enterForeground();
        auto delivered = center.delivered();
        if (!delivered.empty()) center.open(delivered.back());
    }
    gtk_window_destroy(GTK_WINDOW(p->window));
    afterInput();
}

void askForPush() {
    auto* p = new PushWindow;
    p->window = gtk_window_new();
    gtk_window_set_title(GTK_WINDOW(p->window), "Push Message");
    gtk_window_set_transient_for(GTK_WINDOW(p->window), GTK_WINDOW(gDesktop->window));
    gtk_window_set_modal(GTK_WINDOW(p->window), TRUE);
    g_object_set_data_full(G_OBJECT(p->window), "push", p, [](gpointer data) { delete static_cast<PushWindow*>(data); });
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_widget_set_margin_start(box, 12);
    gtk_widget_set_margin_end(box, 12);
    gtk_widget_set_margin_top(box, 12);
    gtk_widget_set_margin_bottom(box, 12);
    GtkWidget* label = gtk_label_new("The message's payload (JSON):");
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    p->entry = gtk_entry_new();
    gtk_editable_set_text(GTK_EDITABLE(p->entry), R"({"aps": {"alert": "Hello", "badge": 1}})");
    gtk_editable_set_width_chars(GTK_EDITABLE(p->entry), 48);
    p->error = gtk_label_new("");
    gtk_label_set_xalign(GTK_LABEL(p->error), 0);
    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_widget_set_halign(buttons, GTK_ALIGN_END);
    GtkWidget* cancel = gtk_button_new_with_label("Cancel");
    GtkWidget* receive = gtk_button_new_with_label("Receive");
    GtkWidget* open = gtk_button_new_with_label("Receive and Open");
    g_signal_connect_swapped(cancel, "clicked", G_CALLBACK(gtk_window_destroy), p->window);
    g_signal_connect(receive, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) { deliverPush(static_cast<PushWindow*>(data), false); }), p);
    g_signal_connect(open, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) { deliverPush(static_cast<PushWindow*>(data), true); }), p);
    g_signal_connect(p->entry, "activate", G_CALLBACK(+[](GtkEntry*, gpointer data) { deliverPush(static_cast<PushWindow*>(data), false); }), p);
    gtk_box_append(GTK_BOX(buttons), cancel);
    gtk_box_append(GTK_BOX(buttons), receive);
    gtk_box_append(GTK_BOX(buttons), open);
    gtk_box_append(GTK_BOX(box), label);
    gtk_box_append(GTK_BOX(box), p->entry);
    gtk_box_append(GTK_BOX(box), p->error);
    gtk_box_append(GTK_BOX(box), buttons);
    gtk_window_set_child(GTK_WINDOW(p->window), box);
    gtk_window_present(GTK_WINDOW(p->window));
}

// ---- Input ---------------------------------------------------------------------------------

void dragBegin(GtkGestureDrag*, double x, double y, gpointer) {
    auto* d = gDesktop;
    if (!d->started || d->away()) return;
    gtk_widget_grab_focus(d->area);
    // The click that brings the person back only brings the window back.
    if (cameBack()) return;
    d->dragStart = {x, y};
    d->pointer.press(d->toPoints(x, y));
    afterInput();
}

void dragUpdate(GtkGestureDrag*, double dx, double dy, gpointer) {
    auto* d = gDesktop;
    if (!d->pointer.isDown()) return;
    d->pointer.move(d->toPoints(d->dragStart.x + dx, d->dragStart.y + dy));
    afterInput();
}

void dragEnd(GtkGestureDrag*, double dx, double dy, gpointer) {
    auto* d = gDesktop;
    if (!d->pointer.isDown()) return;
    d->pointer.release(d->toPoints(d->dragStart.x + dx, d->dragStart.y + dy));
    afterInput();
}

void dragCancel(GtkGesture*, GdkEventSequence*, gpointer) {
    gDesktop->pointer.cancel();
    afterInput();
}

gboolean wheel(GtkEventControllerScroll* controller, double dx, double dy, gpointer) {
    auto* d = gDesktop;
    if (!d->started || d->away()) return FALSE;
    double x = 0, y = 0;
    // Where the pointer is: the last position the motion controller saw.
    auto* at = static_cast<ui::Point*>(g_object_get_data(G_OBJECT(d->area), "pointer"));
    if (at) {
        x = at->x;
        y = at->y;
    }
    const bool notches = gtk_event_controller_scroll_get_unit(controller) == GDK_SCROLL_UNIT_WHEEL;
    const double step = notches ? 1 : 1 / d->units();
    // Scrolling down brings in what lies below: the content moves up as under a finger.
    d->pointer.wheel(d->toPoints(x, y), -dx * step, -dy * step, notches);
    afterInput();
    return TRUE;
}

void motion(GtkEventControllerMotion*, double x, double y, gpointer) {
    // A pointer on its way to a tap.
    inputArrived();
    auto* at = static_cast<ui::Point*>(g_object_get_data(G_OBJECT(gDesktop->area), "pointer"));
    if (at) *at = {x, y};
}

void pastePrimary(GtkGestureClick*, int, double x, double y, gpointer) {
    auto* d = gDesktop;
    if (!d->started || d->away()) return;
    gtk_widget_grab_focus(d->area);
    if (d->text->pastePrimary(d->toPoints(x, y))) afterInput();
}

void showMenu(GtkGestureClick*, int, double x, double y, gpointer) {
    auto* d = gDesktop;
    if (!d->started) return;
    if (!d->away() && d->text->showMenu(d->toPoints(x, y), x, y)) return;
    GdkRectangle r{static_cast<int>(x), static_cast<int>(y), 1, 1};
    gtk_popover_set_pointing_to(GTK_POPOVER(d->menu), &r);
    gtk_popover_popup(GTK_POPOVER(d->menu));
}

// The keys that move and choose rather than type, with Shift to select and Ctrl to go by words.
std::optional<ui::KeyStroke> movingKey(guint keyval, GdkModifierType state) {
    const bool shift = state & GDK_SHIFT_MASK, control = state & GDK_CONTROL_MASK;
    auto press = [&](ui::Key key) { return std::optional<ui::KeyStroke>(ui::KeyStroke{key, shift, control}); };
    switch (keyval) {
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left: return press(ui::Key::Left);
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right: return press(ui::Key::Right);
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up: return press(ui::Key::Up);
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down: return press(ui::Key::Down);
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home: return press(ui::Key::Home);
    case GDK_KEY_End:
    case GDK_KEY_KP_End: return press(ui::Key::End);
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter: return press(ui::Key::Return);
    case GDK_KEY_Escape: return press(ui::Key::Escape);
    case GDK_KEY_BackSpace: return press(ui::Key::BackSpace);
    case GDK_KEY_Delete:
    case GDK_KEY_KP_Delete: return press(ui::Key::Delete);
    default: return std::nullopt;
    }
}

// Ctrl with a letter runs a command of the window; other keys go to what is being edited.
gboolean keyPressed(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer) {
    MENOLIA_ASSERT_MAIN_THREAD();
    auto* d = gDesktop;
    // Before the application has started there is nothing to act on but quitting.
    if (!d->started) {
        const guint key = gdk_keyval_to_lower(keyval);
        if ((state & GDK_CONTROL_MASK) && (key == GDK_KEY_q || key == GDK_KEY_w)) end();
        return TRUE;
    }
    cameBack();
    if (!d->away() && d->text->shortcut(keyval, state)) {
        afterInput();
        return TRUE;
    }
    if ((state & GDK_CONTROL_MASK) && !d->away()) {
        // Ctrl+A selects all of what is being edited; Ctrl with the moving keys moves by words.
        if (gdk_keyval_to_lower(keyval) == GDK_KEY_a && ui::sendKey({ui::Key::SelectAll})) {
            afterInput();
            return TRUE;
        }
        if (auto key = movingKey(keyval, state)) {
            if (ui::sendKey(*key)) afterInput();
            return TRUE;
        }
    }
    if (state & GDK_CONTROL_MASK) {
        switch (gdk_keyval_to_lower(keyval)) {
        case GDK_KEY_b: toggleBackground(); return TRUE;
        case GDK_KEY_o: openFile(); return TRUE;
        case GDK_KEY_p: askForPush(); return TRUE;
        case GDK_KEY_d: printDump(); return TRUE;
        case GDK_KEY_q:
        case GDK_KEY_w: end(); return TRUE;
        default: return FALSE;
        }
    }
    if (state & (GDK_ALT_MASK | GDK_SUPER_MASK)) return FALSE;
    if (d->away()) return FALSE;
    if (keyval == GDK_KEY_Tab || keyval == GDK_KEY_KP_Tab || keyval == GDK_KEY_ISO_Left_Tab) {
        // The screen's fields take turns; the window's own focus stays on the screen.
        if (ui::moveToNextField(keyval == GDK_KEY_ISO_Left_Tab || (state & GDK_SHIFT_MASK))) afterInput();
        return TRUE;
    }
    bool used = false;
    if (auto key = movingKey(keyval, state)) {
        used = ui::sendKey(*key);
    } else {
        gunichar c = gdk_keyval_to_unicode(keyval);
        if (c >= 0x20 && c != 0x7f && !g_unichar_iscntrl(c)) {
            char buf[8] = {};
            buf[g_unichar_to_utf8(c, buf)] = 0;
            // With nothing edited, a keypad on screen takes it; Space flips the switch last touched.
            used = typeText(buf) || ui::typeOnKeypad(buf) || (c == ' ' && ui::sendKey({ui::Key::Space}));
        }
    }
    if (used) afterInput();
    return used;
}

void addAction(GSimpleActionGroup* group, const char* name, void (*fn)()) {
    GSimpleAction* action = g_simple_action_new(name, nullptr);
    g_signal_connect(action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer fn) {
                         reinterpret_cast<void (*)()>(fn)();
                     }),
                     reinterpret_cast<gpointer>(fn));
    g_action_map_add_action(G_ACTION_MAP(group), G_ACTION(action));
    g_object_unref(action);
}

void addItem(GMenu* menu, const char* label, const char* action, const char* accel) {
    GMenuItem* item = g_menu_item_new(label, action);
    g_menu_item_set_attribute(item, "accel", "s", accel);
    g_menu_append_item(menu, item);
    g_object_unref(item);
}

GtkWidget* buildMenu(GtkWidget* parent) {
    GSimpleActionGroup* group = g_simple_action_group_new();
    addAction(group, "background", &toggleBackground);
    addAction(group, "open", &openFile);
    addAction(group, "push", &askForPush);
    addAction(group, "dump", &printDump);
    addAction(group, "quit", &end);
    gtk_widget_insert_action_group(gDesktop->window, "desktop", G_ACTION_GROUP(group));
    g_object_unref(group);
    GMenu* model = g_menu_new();
    addItem(model, "Background and Back", "desktop.background", "<Control>b");
    addItem(model, "Open a Backup File…", "desktop.open", "<Control>o");
    addItem(model, "Push Message…", "desktop.push", "<Control>p");
    addItem(model, "Print the Screen's Views", "desktop.dump", "<Control>d");
    addItem(model, "Quit", "desktop.quit", "<Control>q");
    GtkWidget* menu = gtk_popover_menu_new_from_model(G_MENU_MODEL(model));
    g_object_unref(model);
    gtk_widget_set_parent(menu, parent);
    gtk_popover_set_has_arrow(GTK_POPOVER(menu), FALSE);
    gtk_widget_set_halign(menu, GTK_ALIGN_START);
    return menu;
}

// The windows show the application's icon, by the name the desktop file gives it; the resources
// carry it for a program that is not installed where the desktop's icon themes look.
void useOwnIcon() {
    GtkIconTheme* theme = gtk_icon_theme_get_for_display(gdk_display_get_default());
    const auto icons = foundation::Folders::resources() / "icons";
    gtk_icon_theme_add_search_path(theme, icons.c_str());
    gtk_window_set_default_icon_name(kApplicationId);
}

// The application's id on the session bus: one to a data folder, the plain one for the default
// folder (which the desktop file names).
std::string applicationId(const Options& options) {
    std::error_code ec;
    auto folder = std::filesystem::weakly_canonical(std::filesystem::absolute(dataFolder(options)), ec);
    auto standard = std::filesystem::weakly_canonical(foundation::Folders::defaultDataFolder(), ec);
    if (folder == standard) return kApplicationId;
    gchar* sum = g_compute_checksum_for_string(G_CHECKSUM_SHA256, folder.c_str(), -1);
    std::string id = std::string(kApplicationId) + ".Folder" + std::string(sum, 16);
    g_free(sum);
    return id;
}

} // namespace

HandOver handOverToRunningWindow(const Options& options, std::ostream& err) {
    if (!gtk_init_check()) {
        const char* display = std::getenv("DISPLAY");
        if (display && *display) err << "menolia: the desktop window cannot open the display \"" << display << "\"";
        else err << "menolia: the desktop window needs a display and DISPLAY is not set";
        err << "; run with --headless, or under xvfb-run -a\n";
        return HandOver::NoDisplay;
    }
    // The window's class and the desktop's name for the program.
    g_set_prgname(kApplicationId);
    g_set_application_name("Menolia");
    const std::string id = applicationId(options);
    gApplication = gtk_application_new(id.c_str(), G_APPLICATION_HANDLES_OPEN);
    // A start elsewhere (the second start, a notification, the dock) asks for the window.
    g_signal_connect(gApplication, "activate", G_CALLBACK(+[](GApplication*, gpointer) {
                         if (gDesktop && gDesktop->window) gtk_window_present(GTK_WINDOW(gDesktop->window));
                     }),
                     nullptr);
    // A second start handing over its backup file (the file manager's start, say), or the
    // tracker's return address (the browser's start of the program for its scheme).
    g_signal_connect(gApplication, "open", G_CALLBACK(+[](GApplication*, GFile** files, gint count, gchar*, gpointer) {
                         if (!gDesktop || !gDesktop->window) return;
                         gtk_window_present(GTK_WINDOW(gDesktop->window));
                         for (gint i = 0; i < count; ++i) {
                             if (g_file_has_uri_scheme(files[i], "file")) {
                                 openGivenFile(files[i]);
                                 continue;
                             }
                             char* uri = g_file_get_uri(files[i]);
                             openGivenAddress(uri ? uri : "");
                             g_free(uri);
                         }
                     }),
                     nullptr);
    GError* error = nullptr;
    // Without a session bus the application runs on its own; the data folder's lock still keeps
    // a second program out.
    if (!g_application_register(G_APPLICATION(gApplication), nullptr, &error)) {
        g_clear_error(&error);
        return HandOver::Start;
    }
    if (!g_application_get_is_remote(G_APPLICATION(gApplication))) return HandOver::Start;
    // The running window takes this start's backup file; what holds only at a start is said
    // not to have been applied.
    std::vector<std::string> unapplied;
    if (options.deletePasscode) unapplied.emplace_back("--delete-passcode");
    if (options.scale > 0) unapplied.emplace_back("--scale");
    if (options.now) unapplied.emplace_back("--now");
    if (options.boot) unapplied.emplace_back("--boot");
    if (options.script) unapplied.emplace_back("--script");
    if (options.commands) unapplied.emplace_back("-e");
    // Run as a remote instance: it opens the file (or activates) in the running window, flushes
    // the bus and unregisters before the object goes.
    std::string name = kApplicationId, path = options.file ? std::filesystem::absolute(*options.file).string() : "";
    std::string address = options.url.value_or("");
    std::vector<char*> argv{name.data()};
    if (options.file) argv.push_back(path.data());
    if (options.url) argv.push_back(address.data());
    argv.push_back(nullptr);
    g_application_run(G_APPLICATION(gApplication), static_cast<int>(argv.size() - 1), argv.data());
    g_clear_object(&gApplication);
    if (unapplied.empty()) return HandOver::Done;
    err << "menolia: a window on this data folder runs already and was brought to the front; not applied there:";
    for (const auto& option : unapplied) err << " " << option;
    err << " (they take effect when the window starts: quit it, then start menolia with them again)\n";
    return HandOver::DoneWithout;
}

int runDesktop(const Options& options, const std::function<void()>& start, std::function<bool()> afterFrame,
               std::ostream& out, std::ostream& err) {
    if (!gApplication) {
        switch (handOverToRunningWindow(options, err)) {
        case HandOver::NoDisplay: return 2;
        case HandOver::Done: return 0;
        case HandOver::DoneWithout: return 2;
        case HandOver::Start: break;
        }
    }
    // Every screen made from here on is drawn: its pictures are decoded ahead.
    gfx::setFramesWillBeDrawn(true);
    Desktop desktop;
    desktop.out = &out;
    desktop.afterFrame = std::move(afterFrame);
    gDesktop = &desktop;
    desktop.loop = g_main_loop_new(nullptr, FALSE);

    useOwnIcon();
    host::drawWithoutShaders(gdk_display_get_default());
    desktop.window = gtk_application_window_new(gApplication);
    gtk_window_set_title(GTK_WINDOW(desktop.window), "Menolia");
    desktop.startUnits = startingUnits(options);
    ui::Rect screen = ui::Screen::bounds();
    const int startWidth = static_cast<int>(std::ceil(screen.width * desktop.startUnits)),
              startHeight = static_cast<int>(std::ceil(screen.height * desktop.startUnits));
    host::keepFrameBuffers(desktop.window);
    gtk_window_set_default_size(GTK_WINDOW(desktop.window), startWidth, startHeight);
    // The drawn screen fills the window; the pages' widgets lie over it at their views' frames:
    // a point on a page reaches the page, any other the drawn screen.
    GtkWidget* overlay = gtk_overlay_new();
    // Round the phone's screen, the room the window has over is black.
    desktop.area = screenAreaNew(
        [](int, int) {
            const ui::Point o = gDesktop->origin();
            const ui::Rect screen = ui::Screen::bounds();
            const double u = gDesktop->units();
            return ScreenPlace{o.x, o.y, screen.width * u, screen.height * u};
        },
        draw);
    gtk_widget_set_focusable(desktop.area, TRUE);
    gtk_widget_set_hexpand(desktop.area, TRUE);
    gtk_widget_set_vexpand(desktop.area, TRUE);
    // Small enough for any screen; a quarter of the phone's size is still usable.
    gtk_widget_set_size_request(desktop.area, static_cast<int>(screen.width / 4), static_cast<int>(screen.height / 4));
    g_signal_connect(desktop.area, "resize", G_CALLBACK(+[](GtkDrawingArea*, int, int, gpointer) { refresh(); }), nullptr);
    g_signal_connect(desktop.area, "realize", G_CALLBACK(+[](GtkWidget* area, gpointer) {
        g_signal_connect(gtk_widget_get_frame_clock(area), "after-paint", G_CALLBACK(afterPaint), nullptr);
    }), nullptr);
    gtk_overlay_set_child(GTK_OVERLAY(overlay), desktop.area);
    desktop.fixed = passThroughFixedNew();
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), desktop.fixed);
    gtk_window_set_child(GTK_WINDOW(desktop.window), overlay);

    GtkGesture* drag = gtk_gesture_drag_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(drag), GDK_BUTTON_PRIMARY);
    g_signal_connect(drag, "drag-begin", G_CALLBACK(dragBegin), nullptr);
    g_signal_connect(drag, "drag-update", G_CALLBACK(dragUpdate), nullptr);
    g_signal_connect(drag, "drag-end", G_CALLBACK(dragEnd), nullptr);
    g_signal_connect(drag, "cancel", G_CALLBACK(dragCancel), nullptr);
    gtk_widget_add_controller(desktop.area, GTK_EVENT_CONTROLLER(drag));

    GtkGesture* middle = gtk_gesture_click_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(middle), GDK_BUTTON_MIDDLE);
    g_signal_connect(middle, "pressed", G_CALLBACK(pastePrimary), nullptr);
    gtk_widget_add_controller(desktop.area, GTK_EVENT_CONTROLLER(middle));

    GtkGesture* right = gtk_gesture_click_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(right), GDK_BUTTON_SECONDARY);
    g_signal_connect(right, "pressed", G_CALLBACK(showMenu), nullptr);
    gtk_widget_add_controller(desktop.area, GTK_EVENT_CONTROLLER(right));

    auto* pointerAt = new ui::Point{};
    g_object_set_data_full(G_OBJECT(desktop.area), "pointer", pointerAt, [](gpointer p) { delete static_cast<ui::Point*>(p); });
    GtkEventController* moves = gtk_event_controller_motion_new();
    g_signal_connect(moves, "motion", G_CALLBACK(motion), nullptr);
    gtk_widget_add_controller(desktop.area, moves);
    GtkEventController* scroll = gtk_event_controller_scroll_new(GTK_EVENT_CONTROLLER_SCROLL_BOTH_AXES);
    g_signal_connect(scroll, "scroll", G_CALLBACK(wheel), nullptr);
    gtk_widget_add_controller(desktop.area, scroll);

    GtkEventController* keys = gtk_event_controller_key_new();
    g_signal_connect(keys, "key-pressed", G_CALLBACK(keyPressed), nullptr);
    gtk_widget_add_controller(desktop.window, keys);
    desktop.text = std::make_unique<DesktopText>(desktop.area, keys, afterInput, [](const ui::Rect& r) {
        const double u = gDesktop->units();
        const ui::Point o = gDesktop->origin();
        return ui::Rect{o.x + r.x * u, o.y + r.y * u, r.width * u, r.height * u};
    });

    desktop.menu = buildMenu(desktop.area);

    GSimpleAction* openNotification = g_simple_action_new("open-notification", G_VARIANT_TYPE_STRING);
    g_signal_connect(openNotification, "activate", G_CALLBACK(openDelivery), nullptr);
    g_action_map_add_action(G_ACTION_MAP(gApplication), G_ACTION(openNotification));
    g_object_unref(openNotification);
    notifications::Center::shared().setDeliveryObserver(showDelivery);

    g_signal_connect(desktop.window, "close-request", G_CALLBACK(+[](GtkWindow*, gpointer) -> gboolean {
                         end();
                         return TRUE;
                     }),
                     nullptr);
    g_unix_signal_add(SIGUSR2, +[](gpointer) -> gboolean {
        printDump();
        return G_SOURCE_CONTINUE;
    }, nullptr);
    for (int sig : {SIGINT, SIGTERM})
        g_unix_signal_add(sig, +[](gpointer) -> gboolean {
            end();
            return G_SOURCE_CONTINUE;
        }, nullptr);

    std::optional<foundation::MainContextLoop> platformLoop(std::in_place, nullptr, loopRanWork);
    clockTick(nullptr);

    // In the window a written mail goes to the desktop's mail program.
    mail::MailClient::setCurrent(std::make_shared<mail::DesktopMailClient>());
    gtk_window_present(GTK_WINDOW(desktop.window));
    gtk_widget_grab_focus(desktop.area);
    if (options.file) {
        GFile* file = g_file_new_for_path(std::filesystem::absolute(*options.file).c_str());
        openGivenFile(file);
        g_object_unref(file);
    }
    if (options.url) openGivenAddress(*options.url);
    ui::Application::shared().setURLOpener(std::make_shared<DesktopURLOpener>());
    // Back from the program an address went to: the window is the person's again.
    g_signal_connect(desktop.window, "notify::is-active", G_CALLBACK(+[](GObject* window, GParamSpec*, gpointer) {
                         if (gtk_window_is_active(GTK_WINDOW(window))) cameBack();
                     }),
                     nullptr);
    // So do the secrets to the session's Secret Service, where it offers one. The keyring may
    // first ask the person for a password in a window of its own, or not answer at all; the
    // application reads its secrets (the account's, and a passcode an older version kept there,
    // which then moves into the data folder) as it launches, so it starts once the keyring has
    // answered.
    auto& secrets = keychain::Keychain::shared();
    secrets.useSecretServiceInBackground([start](bool) {
        auto* d = gDesktop;
        if (!d || d->ended) return;
        if (d->keyringPatience) g_source_remove(std::exchange(d->keyringPatience, 0u));
        // Refused: the application goes on with what it knows, and the keyring is not asked again.
        const bool refused = !keychain::Keychain::shared().available();
        if (refused)
            std::cerr << "menolia: the keyring was not opened, so the secrets it keeps for this data folder (the online "
                         "account) can be neither read nor changed until Menolia starts again\n";
        d->started = true;
        if (start) start();
        foundation::RunLoop::main().runUntilIdle();
        // Said once in the window too; a lock that is up says it in its own words.
        if (refused && !ui::Application::shared().shield())
            std::make_shared<ui::AlertView>(
                "Keyring Not Opened",
                "The online account that the keyring keeps for Menolia can be neither read nor changed. "
                "To use it, quit Menolia, start it again and open the keyring when it asks.",
                nullptr, "OK", std::vector<std::string>{})
                ->show();
        refresh();
        openWaitingFiles();
    });
    desktop.keyringPatience = g_timeout_add(static_cast<guint>(kKeyringPatience * 1000), +[](gpointer) -> gboolean {
        auto* d = gDesktop;
        d->keyringPatience = 0;
        if (d->started) return G_SOURCE_REMOVE;
        d->keyringSlow = true;
        std::cerr << "menolia: waiting for the keyring (the desktop's Secret Service) to answer; it may be asking for its "
                     "password in a window of its own: answer or cancel it there\n";
        refresh();
        return G_SOURCE_REMOVE;
    }, nullptr);

    // Pages this window shows go to it as they are made, never through a window of their own.
    web::WebKitWebView::setHostPlacesPages([] { refresh(true); });
    g_main_loop_run(desktop.loop);
    web::WebKitWebView::setHostPlacesPages(nullptr);
    ui::Application::shared().setURLOpener(nullptr);
    // A keyring still asked is asked no more.
    secrets.stopUsingSecretServiceInBackground();
    if (desktop.keyringPatience) g_source_remove(desktop.keyringPatience);
    mail::MailClient::setCurrent(nullptr);

    notifications::Center::shared().setDeliveryObserver(nullptr);
    stopServerNotifications();
    g_source_remove(desktop.clock);
    platformLoop.reset();
    placeWebViews(desktop.fixed, desktop.units(), desktop.origin(), false);
    gtk_widget_unparent(desktop.menu);
    desktop.text.reset();
    gtk_window_destroy(GTK_WINDOW(desktop.window));
    g_main_loop_unref(desktop.loop);
    gDesktop = nullptr;
    g_clear_object(&gApplication);
    return 0;
}

int showStartProblem(const std::string& problem) {
    if (!gtk_is_initialized() && !gtk_init_check()) return 2;
    foundation::Folders::setResources(foundation::Folders::defaultResources());
    useOwnIcon();
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    GtkWidget* window = gtk_window_new();
    gtk_window_set_title(GTK_WINDOW(window), "Menolia");
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    for (auto margin : {gtk_widget_set_margin_start, gtk_widget_set_margin_end, gtk_widget_set_margin_top, gtk_widget_set_margin_bottom})
        margin(box, 18);
    GtkWidget* title = gtk_label_new(nullptr);
    gtk_label_set_markup(GTK_LABEL(title), "<b>Menolia cannot start</b>");
    gtk_label_set_xalign(GTK_LABEL(title), 0);
    std::string said = problem;
    if (!said.empty()) said[0] = g_ascii_toupper(said[0]);
    GtkWidget* text = gtk_label_new(said.c_str());
    gtk_label_set_wrap(GTK_LABEL(text), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(text), 60);
    gtk_label_set_xalign(GTK_LABEL(text), 0);
    gtk_label_set_selectable(GTK_LABEL(text), TRUE);
    GtkWidget* quit = gtk_button_new_with_mnemonic("_Quit");
    gtk_widget_set_halign(quit, GTK_ALIGN_END);
    gtk_box_append(GTK_BOX(box), title);
    gtk_box_append(GTK_BOX(box), text);
    gtk_box_append(GTK_BOX(box), quit);
    gtk_window_set_child(GTK_WINDOW(window), box);
    auto stop = +[](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_CONTINUE;
    };
    g_signal_connect_swapped(quit, "clicked", G_CALLBACK(stop), loop);
    g_signal_connect_swapped(window, "close-request", G_CALLBACK(stop), loop);
    std::vector<guint> signals;
    for (int sig : {SIGINT, SIGTERM}) signals.push_back(g_unix_signal_add(sig, stop, loop));
    gtk_window_set_default_widget(GTK_WINDOW(window), quit);
    gtk_window_set_focus(GTK_WINDOW(window), quit);
    gtk_window_present(GTK_WINDOW(window));
    g_main_loop_run(loop);
    for (guint source : signals) g_source_remove(source);
    gtk_window_destroy(GTK_WINDOW(window));
    g_main_loop_unref(loop);
    g_clear_object(&gApplication);
    return 2;
}

} // namespace host
