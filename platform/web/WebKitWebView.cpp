#include "platform/web/WebKitWebView.h"

#include <webkit/webkit.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/WaitObservers.h"
#include "platform/web/NavigationQuestions.h"
#include "platform/web/PageScripts.h"
#include "platform/web/WebKitEngine.h"
#include "platform/web/WebKitFrameLoads.h"
#include "platform/web/WebKitFullScreen.h"
#include "platform/web/WebKitPageContent.h"
#include "platform/web/WebKitPageDialogs.h"
#include "platform/web/WebKitPageLoad.h"
#include "platform/web/WebKitPageLayout.h"
#include "platform/web/WebKitPageNavigations.h"
#include "platform/web/WebKitPagePicture.h"
#include "platform/web/WebKitPageSettle.h"
#include "platform/web/WebKitPageTouch.h"

namespace web {

namespace {

// Whether `path` lies in `folder` (or is it), after resolving "..", links and the like.
bool inside(const std::filesystem::path& folder, const std::filesystem::path& path) {
    std::error_code ec;
    auto base = std::filesystem::weakly_canonical(folder, ec);
    if (ec) return false;
    auto target = std::filesystem::weakly_canonical(path, ec);
    if (ec) return false;
    auto b = base.begin(), t = target.begin();
    for (; b != base.end(); ++b, ++t) {
        if (b->empty() && std::next(b) == base.end()) break; // a trailing separator
        if (t == target.end() || *b != *t) return false;
    }
    return true;
}

enum class LoadKind { Request, HTML, Back, Forward, Reload, Form };

} // namespace

struct WebKitWebView::Impl : std::enable_shared_from_this<Impl> {
    WebKitWebView* owner = nullptr;
    GtkWidget* window = nullptr;
    ::WebKitWebView* view = nullptr;
    std::shared_ptr<PageContent> content; // our scripts and rules in the page, once made
    std::map<std::string, gulong> registered;
    double width = 375, height = 667; // the viewport, in points
    double scale = 1;                  // pixels a point the page is drawn at
    std::shared_ptr<PageLayout> layout; // the size the page is laid out at
    // The app's scripts asked for while the page lays out a new size: they run, in order, once
    // it has, so that what they draw or measure is of the size that is shown.
    std::vector<std::function<void()>> held;
    // A page made while the engine starts is made itself once it has (see the constructor):
    // what needs the engine's view waits here until then, in order.
    std::vector<std::function<void()>> unmade;
    bool ownWindow = true; // shown in a window of its own once made
    bool privateStore = false; // the cookie store the view is made with
    bool processAsked = false; // the page's process was asked to start
    void whenMade(std::function<void()> work) {
        if (view) work();
        else unmade.push_back(std::move(work));
    }

    PageLoad load; // the view's load as the delegate sees it
    WebKitNetworkSession* privateSession = nullptr; // a cookie store of the view's own

    // A load held by the page's dialog waits for the person, not the program.
    void setLoading(bool on) { load.setLoading(on, dialogs && dialogs->holding()); }
    std::shared_ptr<PageNavigations> navigations; // the engine's questions about the page's navigations
    int outstanding = 0;    // evaluations, pictures, measurements

    std::string title;
    double contentHeight = 0;
    std::pair<double, double> scroll{0, 0};
    PagePicture picture;
    // A picture of the page as it loaded, and as the person taps it before the tap reaches the
    // page: what shows under a dialog the page or the tap opens, which holds the page from
    // drawing until answered. (A host window draws the page itself.)
    void keepPicture() {
        if (!window) return;
        ++outstanding;
        std::weak_ptr<Impl> alive = weak_from_this();
        picture.ask(view, width, [alive] {
            if (auto impl = alive.lock()) --impl->outstanding;
        });
    }
    PageTouch touch;
    bool contextMenu = true;    // off: long presses and right clicks open no menu
    bool network = true;        // off: nothing of the page's comes from the network

    // The page's own timers after what ended, waited for as the page runs them.
    std::shared_ptr<PageSettle> settle = std::make_shared<PageSettle>();

    std::shared_ptr<PageDialogs> dialogs; // the page's dialogs held for the person's answer

    bool busy() const {
        // A page holding a dialog waits for the person, not for the program.
        if (dialogs->holding()) return false;
        return load.preparing() || navigations->questions().starting() || navigations->holding() || outstanding > 0 || settle->waiting() || resizing() || !held.empty() ||
               (view && webkit_web_view_is_loading(view)) || frames->loading();
    }

    std::shared_ptr<FrameLoads> frames; // frames' loads the page's own does not cover

    // Whether the page has yet to lay out the size it was given last.
    bool resizing() const { return layout->resizing(); }
    // Runs `work` now, or once the page has laid out the size it was given last.
    void whenLaidOut(std::function<void()> work) {
        if (view && !resizing() && held.empty()) {
            work();
            return;
        }
        held.push_back(std::move(work));
    }
    void runHeld() {
        while (!resizing() && !held.empty()) {
            auto work = std::move(held.front());
            held.erase(held.begin());
            work();
        }
    }

    // Runs `work` on the main run loop while both the engine view and this page are alive.
    void post(std::function<void(WebKitWebView&, Impl&)> work) {
        std::weak_ptr<Impl> alive = weak_from_this();
        owner->onMain([alive, work = std::move(work)](WebView& view) {
            if (auto impl = alive.lock()) work(static_cast<WebKitWebView&>(view), *impl);
        });
    }

    // Asks the page for `script`'s value; `done` hears the JSON text or the error, on GLib.
    void run(const std::string& script, std::function<void(std::string, std::optional<std::string>)> done) {
        ++outstanding;
        auto* data = new std::pair<std::weak_ptr<Impl>, decltype(done)>(weak_from_this(), std::move(done));
        webkit_web_view_evaluate_javascript(
            view, script.c_str(), -1, nullptr, nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer user) {
                std::unique_ptr<std::pair<std::weak_ptr<Impl>, decltype(done)>> data(
                    static_cast<std::pair<std::weak_ptr<Impl>, decltype(done)>*>(user));
                GError* error = nullptr;
                JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
                std::string text = jsonText(value);
                std::optional<std::string> failure;
                if (error) {
                    failure = error->message;
                    g_error_free(error);
                }
                if (value) g_object_unref(value);
                auto impl = data->first.lock();
                if (!impl) return;
                --impl->outstanding;
                impl->settle->afterActivity();
                data->second(text, failure);
            },
            data);
    }

    FullScreenEscape fullScreen;

    void applySize() {
        if (view) layout->apply(view, window, width, height, scale); // else applied when the view is made
    }
    void awaitLayout() { layout->await(window != nullptr); }

    void setTitle(const std::string& now) {
        if (now == title) return;
        title = now;
        post([](WebKitWebView& view, Impl&) {
            if (auto d = view.delegate()) d->webViewDidChangeTitle(view);
        });
    }

    void measure(std::function<void()> then) {
        run("[document.documentElement ? document.documentElement.scrollHeight : 0, window.scrollX, window.scrollY,"
            " document.title]",
            [this, then = std::move(then)](std::string text, std::optional<std::string> error) {
                auto value = nlohmann::json::parse(text, nullptr, false);
                if (!error && value.is_array() && value.size() == 4) {
                    contentHeight = value[0].get<double>();
                    scroll = {value[1].get<double>(), value[2].get<double>()};
                    // The engine may tell of the title after the load's end; the page knows it.
                    setTitle(value[3].is_string() ? value[3].get<std::string>() : "");
                }
                if (then) then();
            });
    }

    // Before a load, side by side: cookies from the shared store, and only the base folder's
    // files. The load starts when both are done.
    void prepare(unsigned long forLoad, std::function<void()> start) {
        load.setPreparing(true);
        std::weak_ptr<Impl> alive = weak_from_this();
        auto left = std::make_shared<int>(2);
        // Shared, not copied into each waiter: an HTML load carries its page, megabytes for a report.
        auto held = std::make_shared<std::function<void()>>(std::move(start));
        auto done = [alive, forLoad, left, held] {
            auto impl = alive.lock();
            if (!impl || --*left > 0) return;
            impl->load.setPreparing(false);
            if (impl->load.current(forLoad)) (*held)();
        };
        Engine::shared().syncCookies(done);
        content->restrict(load.baseFolder(), network, done);
    }

    void beginLoad(LoadKind kind, URLRequest request, std::string html) {
        const unsigned long forLoad = load.begin();
        setLoading(true);
        if (!view) {
            // Shared: an HTML load carries its page, megabytes for a report. A newer load or a
            // stop meanwhile drops it.
            auto waiting = std::make_shared<std::pair<URLRequest, std::string>>(std::move(request), std::move(html));
            unmade.push_back([this, forLoad, kind, waiting] {
                if (load.current(forLoad)) startLoad(forLoad, kind, std::move(waiting->first), std::move(waiting->second));
            });
            return;
        }
        startLoad(forLoad, kind, std::move(request), std::move(html));
    }

    void startLoad(unsigned long forLoad, LoadKind kind, URLRequest request, std::string html) {
        if (!processAsked) {
            // The page's process starts with the first thing asked of it, which for a load is
            // only after its preparation: asked now, it starts meanwhile (a second or more on a
            // busy machine), and the load finds it.
            processAsked = true;
            webkit_web_view_evaluate_javascript(view, "0", -1, kFramesWorld, nullptr, nullptr, nullptr, nullptr);
        }
        prepare(forLoad, [this, kind, request = std::move(request), html = std::move(html)] {
            navigations->questions().ownLoadLetGo();
            switch (kind) {
            case LoadKind::Request: {
                WebKitURIRequest* r = webkit_uri_request_new(request.url.c_str());
                if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(r))
                    for (auto& [name, value] : request.headers) soup_message_headers_replace(headers, name.c_str(), value.c_str());
                webkit_web_view_load_request(view, r);
                g_object_unref(r);
                break;
            }
            case LoadKind::HTML:
                webkit_web_view_load_html(view, html.c_str(), request.url.c_str());
                break;
            case LoadKind::Form: sendForm(request); break;
            case LoadKind::Back: webkit_web_view_go_back(view); break;
            case LoadKind::Forward: webkit_web_view_go_forward(view); break;
            case LoadKind::Reload: webkit_web_view_reload(view); break;
            }
        });
    }

    // Has the page send the form it was asked about (kSendFormHere); a page that no longer holds
    // it ends the load as a refused one.
    void sendForm(const URLRequest& request) {
        const std::string script = std::string(kSendFormHere) + "(" + foundation::jsonForReaders(nlohmann::json(request.url)) +
                                   ", " + foundation::jsonForReaders(nlohmann::json(request.httpMethod)) + ")";
        const unsigned long forLoad = load.ticket();
        ++outstanding;
        using Sent = std::pair<std::weak_ptr<Impl>, unsigned long>;
        webkit_web_view_evaluate_javascript(
            view, script.c_str(), -1, kFramesWorld, nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer user) {
                std::unique_ptr<Sent> sent(static_cast<Sent*>(user));
                JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
                const bool went = value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
                if (value) g_object_unref(value);
                auto impl = sent->first.lock();
                if (!impl) return;
                ++engineSteps;
                --impl->outstanding;
                if (went || !impl->load.current(sent->second)) return;
                impl->navigations->questions().ownLoadDropped();
                const auto error = foundation::Error::withDescription(WebViewErrorDomain, WebViewErrorLoadFailed,
                                                                      "The page no longer holds the form it sent.");
                impl->load.refuse(error);
                impl->post([error](WebKitWebView& view, Impl& impl) {
                    impl.setLoading(false);
                    if (auto d = view.delegate()) d->webViewDidFailNavigation(view, error, LoadFailureKind::Provisional);
                });
            },
            new Sent(weak_from_this(), forLoad));
    }

    // The desktop's back and forward over the page (setBackForwardInput).
    bool backForwardInput = false;
    void goInHistory(bool back) {
        if (!backForwardInput) return;
        if (back ? webkit_web_view_can_go_back(view) : webkit_web_view_can_go_forward(view))
            owner->beginLoadOf(back);
    }
    // BackSpace goes back unless what has the keyboard in the page takes text; the page hears
    // the key either way.
    void backSpaced() {
        if (!backForwardInput) return;
        ++outstanding;
        using Asked = std::weak_ptr<Impl>;
        webkit_web_view_evaluate_javascript(
            view, kFocusEditable, -1, kFramesWorld, nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer user) {
                std::unique_ptr<Asked> alive(static_cast<Asked*>(user));
                JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
                // No answer: taken for an editable field, which keeps the key.
                const bool editable = !value || !jsc_value_is_boolean(value) || jsc_value_to_boolean(value);
                if (value) g_object_unref(value);
                auto impl = alive->lock();
                if (!impl) return;
                ++engineSteps;
                --impl->outstanding;
                if (!editable) impl->goInHistory(true);
            },
            new Asked(weak_from_this()));
    }

    gboolean decidePolicy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
        ++engineSteps;
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            // What the page cannot show (a download) is not taken.
            const bool shown = webkit_response_policy_decision_is_mime_type_supported(response);
            if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) {
                // A frame's load that brings no document ends here.
                const guint status = webkit_uri_response_get_status_code(webkit_response_policy_decision_get_response(response));
                if (!shown || status == 204 || status == 205) frames->ended();
            }
            // The page's own document sent as an attachment, or of a type no page shows: a
            // download, which the delegate may hand on.
            WebKitURIResponse* answer = webkit_response_policy_decision_get_response(response);
            char* disposition = nullptr;
            SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(answer);
            const bool attachment = headers && soup_message_headers_get_content_disposition(headers, &disposition, nullptr) &&
                                    g_ascii_strcasecmp(disposition, "attachment") == 0;
            g_free(disposition);
            if (webkit_response_policy_decision_is_main_frame_main_resource(response) && (!shown || attachment)) {
                const char* uri = webkit_uri_response_get_uri(answer);
                const bool byPage = !navigations->questions().followedLoad();
                post([url = std::string(uri ? uri : ""), byPage](WebKitWebView& view, Impl&) {
                    if (auto d = view.delegate()) d->webViewDidReceiveDownload(view, url, byPage);
                });
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
            if (!shown) {
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
            return FALSE;
        }
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        NavigationAction asked = PageNavigations::navigationAction(action);
        if (asked.request.url.rfind("file:", 0) == 0) {
            auto path = pathFromFileURL(asked.request.url);
            if (!path || !load.baseFolder() || !inside(*load.baseFolder(), *path)) {
                webkit_policy_decision_ignore(decision);
                auto error = foundation::Error::withDescription(WebViewErrorDomain, WebViewErrorFileNotAllowed,
                                                                "The page may not open " + asked.request.url + ".");
                load.refuse(error);
                post([error](WebKitWebView& view, Impl& impl) {
                    impl.setLoading(false);
                    if (auto d = view.delegate()) d->webViewDidFailNavigation(view, error, LoadFailureKind::Provisional);
                });
                return TRUE;
            }
        }
        navigations->ask(decision, std::move(asked), type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION,
                         webkit_navigation_action_is_user_gesture(action));
        return TRUE;
    }

    void loadChanged(WebKitLoadEvent event) {
        ++engineSteps;
        using LoadEvent = NavigationQuestions::LoadEvent;
        navigations->questions().mainLoadChanged(event == WEBKIT_LOAD_STARTED      ? LoadEvent::Started
                                                 : event == WEBKIT_LOAD_REDIRECTED ? LoadEvent::Redirected
                                                 : event == WEBKIT_LOAD_COMMITTED  ? LoadEvent::Committed
                                                                                   : LoadEvent::Finished);
        if (event == WEBKIT_LOAD_COMMITTED) {
            WebKitWebResource* main = webkit_web_view_get_main_resource(view);
            WebKitURIResponse* response = main ? webkit_web_resource_get_response(main) : nullptr;
            const char* uri = response ? webkit_uri_response_get_uri(response) : nullptr;
            bool http = uri && (g_str_has_prefix(uri, "http:") || g_str_has_prefix(uri, "https:"));
            load.setStatus(http ? static_cast<int>(webkit_uri_response_get_status_code(response)) : 0);
        }
        if (event == WEBKIT_LOAD_REDIRECTED) {
            // The delegate allowed the redirect; it hears the new address.
            const char* uri = webkit_web_view_get_uri(view);
            post([url = std::string(uri ? uri : "")](WebKitWebView& view, Impl& impl) {
                if (impl.load.quiet()) return;
                if (auto d = view.delegate()) d->webViewDidReceiveServerRedirect(view, url);
            });
        }
        if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_COMMITTED) {
            // The old document's timers and frames are gone with it; the new one is waited for
            // by its load.
            settle->documentGone();
            frames->gone();
        }
        // A wait for the layout of a new size went with the old document: the new one is asked.
        if (event == WEBKIT_LOAD_COMMITTED && resizing()) awaitLayout();
        if (event == WEBKIT_LOAD_COMMITTED) picture.newDocument();
        if (event == WEBKIT_LOAD_STARTED) {
            load.started();
            setLoading(true);
            load.setStatus(0);
            post([](WebKitWebView& view, Impl& impl) {
                if (auto d = view.delegate()) d->webViewDidStartLoad(view);
            });
        } else if (event == WEBKIT_LOAD_FINISHED) {
            if (load.quiet()) return;
            const bool failed = load.refusal().has_value();
            measure([this, failed] {
                keepPicture();
                post([failed](WebKitWebView& view, Impl& impl) {
                    if (!impl.load.loading() || failed || impl.load.quiet()) return;
                    impl.setLoading(false);
                    if (auto d = view.delegate()) d->webViewDidFinishLoad(view);
                });
            });
            // What the page's replies set goes to the shared store.
            Engine::shared().syncCookies(nullptr);
        }
    }

    // The server could not be reached or went away: a missing route, a refused connection, an
    // unknown name, a broken TLS session. Policies, plug-ins and unknown schemes are others.
    static bool transportError(const GError* error) {
        if (error->domain == WEBKIT_NETWORK_ERROR)
            return error->code == WEBKIT_NETWORK_ERROR_TRANSPORT || error->code == WEBKIT_NETWORK_ERROR_FAILED;
        return error->domain == G_IO_ERROR || error->domain == G_RESOLVER_ERROR || error->domain == G_TLS_ERROR ||
               error->domain == SOUP_SESSION_ERROR;
    }

    gboolean loadFailed(WebKitLoadEvent event, const char* uri, GError* error) {
        ++engineSteps;
        navigations->questions().mainLoadChanged(NavigationQuestions::LoadEvent::Failed);
        if (load.quiet() || load.refusal()) return TRUE;
        // A load we cancelled ends without a word.
        if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
            post([](WebKitWebView&, Impl& impl) { impl.setLoading(false); });
            load.refuse(foundation::Error(WebViewErrorDomain, WebViewErrorLoadFailed));
            return TRUE;
        }
        // One the delegate refused under way (a cancelled redirect) ends as an interruption,
        // which delegates tell from a failure.
        if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
            const auto interruption = foundation::Error::withDescription(
                WebViewErrorDomain, WebViewErrorInterruptedByPolicy, std::string(uri ? uri : "") + ": " + error->message);
            load.refuse(interruption);
            post([interruption](WebKitWebView& view, Impl& impl) {
                impl.setLoading(false);
                if (auto d = view.delegate())
                    d->webViewDidFailNavigation(view, interruption, LoadFailureKind::InterruptedByPolicy);
            });
            return TRUE;
        }
        auto failure = foundation::Error::withDescription(WebViewErrorDomain,
                                                          transportError(error) ? WebViewErrorNetwork : WebViewErrorLoadFailed,
                                                          std::string(uri ? uri : "") + ": " + error->message);
        load.refuse(failure);
        const LoadFailureKind kind = event == WEBKIT_LOAD_COMMITTED ? LoadFailureKind::Committed : LoadFailureKind::Provisional;
        post([failure, kind](WebKitWebView& view, Impl& impl) {
            impl.setLoading(false);
            if (auto d = view.delegate()) d->webViewDidFailNavigation(view, failure, kind);
        });
        return TRUE;
    }
};

namespace {

// No developer tools, no file page reaching other files, nothing of the pages' console printed.
WebKitSettings* pageSettings() {
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
    return settings;
}

// What the engine tells of the page goes to its parts.
void connectSignals(WebKitWebView::Impl* impl) {
    using Impl = WebKitWebView::Impl;
    g_signal_connect(impl->view, "decide-policy", G_CALLBACK(+[](::WebKitWebView*, WebKitPolicyDecision* decision,
                                                                 WebKitPolicyDecisionType type, gpointer user) {
                         return static_cast<Impl*>(user)->decidePolicy(decision, type);
                     }),
                     impl);
    g_signal_connect(impl->view, "load-changed", G_CALLBACK(+[](::WebKitWebView*, WebKitLoadEvent event, gpointer user) {
                         static_cast<Impl*>(user)->loadChanged(event);
                     }),
                     impl);
    g_signal_connect(impl->view, "load-failed", G_CALLBACK(+[](::WebKitWebView*, WebKitLoadEvent event, const char* uri,
                                                               GError* error, gpointer user) {
                         return static_cast<Impl*>(user)->loadFailed(event, uri, error);
                     }),
                     impl);
    g_signal_connect(impl->view, "script-dialog", G_CALLBACK(+[](::WebKitWebView*, WebKitScriptDialog* dialog, gpointer user) -> gboolean {
                         auto* impl = static_cast<Impl*>(user);
                         return impl->dialogs->ask(dialog, *impl->owner, GTK_WIDGET(impl->view));
                     }),
                     impl);
    g_signal_connect(impl->view, "create", G_CALLBACK(+[](::WebKitWebView*, WebKitNavigationAction* action, gpointer user) -> GtkWidget* {
                         static_cast<Impl*>(user)->navigations->createWindow(action);
                         return nullptr;
                     }),
                     impl);
    // The program prints no pages: a page's print returns at once, and the engine's own dialog
    // (which would hold the page, and the program, until answered) never opens.
    g_signal_connect(impl->view, "print", G_CALLBACK(+[](::WebKitWebView*, WebKitPrintOperation*, gpointer) -> gboolean {
                         ++engineSteps;
                         return TRUE;
                     }),
                     nullptr);
    g_signal_connect(impl->view, "enter-fullscreen", G_CALLBACK(+[](::WebKitWebView*, gpointer user) -> gboolean {
                         auto* impl = static_cast<Impl*>(user);
                         impl->fullScreen.changed(impl->view, true);
                         return FALSE;
                     }),
                     impl);
    g_signal_connect(impl->view, "leave-fullscreen", G_CALLBACK(+[](::WebKitWebView*, gpointer user) -> gboolean {
                         auto* impl = static_cast<Impl*>(user);
                         impl->fullScreen.changed(impl->view, false);
                         return FALSE;
                     }),
                     impl);
    g_signal_connect(impl->view, "context-menu", G_CALLBACK(+[](::WebKitWebView*, WebKitContextMenu*, gpointer, gpointer user) {
                         return static_cast<Impl*>(user)->contextMenu ? FALSE : TRUE;
                     }),
                     impl);
    g_signal_connect(impl->view, "resource-load-started",
                     G_CALLBACK(+[](::WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest* request, gpointer user) {
                         static_cast<Impl*>(user)->frames->resourceStarted(resource, request);
                     }),
                     impl);
    g_signal_connect(webkit_web_view_get_back_forward_list(impl->view), "changed",
                     G_CALLBACK(+[](WebKitBackForwardList*, WebKitBackForwardListItem*, gpointer, gpointer user) {
                         ++engineSteps;
                         static_cast<Impl*>(user)->post([](WebKitWebView& view, Impl&) {
                             if (auto d = view.delegate()) d->webViewDidChangeHistory(view);
                         });
                     }),
                     impl);
    // The desktop's back and forward, before the page hears them: Alt with the arrows,
    // BackSpace (which the page hears as well), and the mouse's side buttons.
    GtkEventController* keys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    g_signal_connect(keys, "key-pressed", G_CALLBACK(+[](GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer user) -> gboolean {
                         auto* impl = static_cast<Impl*>(user);
                         if (!impl->backForwardInput) return FALSE;
                         const auto mods = state & (GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK);
                         const bool left = keyval == GDK_KEY_Left || keyval == GDK_KEY_KP_Left;
                         const bool right = keyval == GDK_KEY_Right || keyval == GDK_KEY_KP_Right;
                         if (mods == GDK_ALT_MASK && (left || right)) {
                             ++engineSteps;
                             impl->goInHistory(left);
                             return TRUE;
                         }
                         if (mods == 0 && keyval == GDK_KEY_BackSpace) {
                             ++engineSteps;
                             impl->backSpaced();
                         }
                         return FALSE;
                     }),
                     impl);
    gtk_widget_add_controller(GTK_WIDGET(impl->view), keys);
    for (const guint button : {8u, 9u}) {
        GtkGesture* side = gtk_gesture_click_new();
        gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(side), button);
        gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(side), GTK_PHASE_CAPTURE);
        g_signal_connect(side, "pressed", G_CALLBACK(+[](GtkGestureClick* gesture, int, double, double, gpointer user) {
                             auto* impl = static_cast<Impl*>(user);
                             if (!impl->backForwardInput) return;
                             ++engineSteps;
                             gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
                             impl->goInHistory(gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(gesture)) == 8);
                         }),
                         impl);
        gtk_widget_add_controller(GTK_WIDGET(impl->view), GTK_EVENT_CONTROLLER(side));
    }
    g_signal_connect(impl->view, "notify::title", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer user) {
                         auto* impl = static_cast<Impl*>(user);
                         const char* title = webkit_web_view_get_title(impl->view);
                         impl->setTitle(title ? title : "");
                     }),
                     impl);
}

} // namespace

bool WebKitWebView::displayAvailable() {
    static const bool available = gtk_init_check();
    return available;
}

const char* WebKitWebView::noDisplayMessage() {
    return "menolia: web pages need a display: set DISPLAY or run under xvfb-run (package xvfb)";
}

bool WebKitWebView::hasPendingWork() {
    if (!displayAvailable()) return false;
    if (EngineStart::shared().underWay()) return true;
    if (!Engine::made()) return false;
    auto& engine = Engine::shared();
    if (engine.busy > 0) return true;
    for (auto* impl : engine.views)
        if (impl->busy()) return true;
    return false;
}

WebKitWebView::WebKitWebView(double width, double height, std::shared_ptr<WebViewConfiguration> configuration, bool ownWindow)
    : impl_(std::make_shared<Impl>()) {
    if (!displayAvailable()) {
        std::fprintf(stderr, "%s\n", noDisplayMessage());
        std::exit(1);
    }
    auto* impl = impl_.get();
    impl->owner = this;
    std::weak_ptr<Impl> answered = impl_;
    const auto settle = [answered] {
        if (auto impl = answered.lock()) impl->settle->afterActivity();
    };
    const auto recount = [answered] {
        if (auto impl = answered.lock()) impl->setLoading(impl->load.loading());
    };
    impl->dialogs = std::make_shared<PageDialogs>([settle, recount] { recount(), settle(); }, recount);
    impl->frames = std::make_shared<FrameLoads>(settle);
    impl->navigations = std::make_shared<PageNavigations>(PageNavigations::Hooks{
        .post =
            [answered](std::function<void(WebView&)> work) {
                if (auto impl = answered.lock()) impl->post([work = std::move(work)](WebKitWebView& view, Impl&) { work(view); });
            },
        .loadEnded =
            [answered] {
                if (auto impl = answered.lock()) impl->setLoading(false);
            },
        .frameLoadBegan =
            [answered](const std::string& url) {
                if (auto impl = answered.lock()) impl->frames->began(url);
            },
        .answered = settle,
    });
    impl->layout = std::make_shared<PageLayout>([answered] {
        if (auto impl = answered.lock()) {
            impl->settle->afterActivity();
            impl->measure(nullptr);
            impl->runHeld();
        }
    });
    impl->width = width;
    impl->height = height;
    impl->ownWindow = ownWindow;
    impl->privateStore = configuration && configuration->cookieStore == WebViewConfiguration::CookieStore::Private;
    if (configuration) WebView::setConfiguration(std::move(configuration));
    if (Engine::made()) {
        makeView();
        return;
    }
    // The first page made starts the engine a piece at a time and is made once it has: the
    // screen that shows it answers meanwhile (the engine's library takes a second to load on a
    // quiet machine, many on a busy one), and the page follows.
    std::weak_ptr<Impl> alive = impl_;
    EngineStart::shared().begin(
        [alive] {
            if (auto impl = alive.lock(); impl && !impl->view) impl->owner->makeView();
        },
        true);
}

std::function<void()>& WebKitWebView::hostPlacesPages() {
    static auto* place = new std::function<void()>();
    return *place;
}

void WebKitWebView::setHostPlacesPages(std::function<void()> place) {
    MENOLIA_ASSERT_MAIN_THREAD();
    hostPlacesPages() = std::move(place);
}

void WebKitWebView::makeView() {
    auto& engine = Engine::shared();
    // The runner's wait of N seconds gives each page N seconds of its own timers (up to half the
    // loop's wait for the engine, which would take a longer one for a stuck page).
    [[maybe_unused]] static const bool waitsTold = [] {
        foundation::addWaitObserver([](double seconds) {
            if (!Engine::made()) return;
            const double horizon = std::min(seconds, foundation::RunLoop::main().externalWaitLimit() / 2) * 1000;
            for (auto* impl : Engine::shared().views) impl->settle->ping(horizon);
        });
        return true;
    }();
    auto* impl = impl_.get();
    const double width = impl->width, height = impl->height;

    WebKitSettings* settings = pageSettings();
    std::weak_ptr<Impl> alive = impl_;
    impl->content = std::make_shared<PageContent>([alive] {
        if (auto impl = alive.lock()) impl->frames->ended();
    });
    if (impl->privateStore)
        impl->privateSession = webkit_network_session_new_ephemeral();
    impl->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session",
                                              impl->privateSession ? impl->privateSession : engine.session, "settings",
                                              settings, "user-content-manager", impl->content->manager(), nullptr));
    g_object_unref(settings);
    g_object_ref_sink(impl->view);
    impl->settle->setView(impl->view);
    impl->navigations->setView(impl->view);

    connectSignals(impl);
    gtk_widget_set_size_request(GTK_WIDGET(impl->view), static_cast<int>(width), static_cast<int>(height));
    if (PageLayout::loadStyles()) gtk_widget_add_css_class(GTK_WIDGET(impl->view), PageLayout::kPageStyle);
    // The page is the size asked for, in a window that may stay larger when it shrinks.
    gtk_widget_set_halign(GTK_WIDGET(impl->view), GTK_ALIGN_START);
    gtk_widget_set_valign(GTK_WIDGET(impl->view), GTK_ALIGN_START);
    // A host that shows the page takes it now (detachFromOwnWindow); one it does not gets a
    // window of its own.
    if (impl->ownWindow && hostPlacesPages()) hostPlacesPages()();
    if (impl->ownWindow) returnToOwnWindow();
    // A window of another display scale (the host's) takes the page: the units a point change.
    g_signal_connect(impl->view, "notify::scale-factor", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer user) {
                         static_cast<Impl*>(user)->applySize();
                     }),
                     impl);
    engine.views.insert(impl);
    if (this->configuration()) setConfiguration(this->configuration());
    scriptMessageHandlersChanged();
    impl->applySize();
    // What was asked of the page meanwhile, in order; a load among it starts here.
    auto waiting = std::move(impl->unmade);
    impl->unmade.clear();
    for (auto& work : waiting) work();
    impl->runHeld();
}

void WebKitWebView::makeNow() {
    if (impl_->view) return;
    finishEngineStart();
    makeView();
}

WebKitWebView::~WebKitWebView() {
    auto* impl = impl_.get();
    if (!impl->view) {
        impl->setLoading(false);
        return;
    }
    Engine::shared().views.erase(impl);
    // A dialog still held is dismissed: its page goes with the view.
    impl->dialogs = std::make_shared<PageDialogs>(nullptr);
    impl->fullScreen.changed(impl->view, false);
    g_signal_handlers_disconnect_by_data(impl->view, impl);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_back_forward_list(impl->view), impl);
    impl->navigations->refuseHeld();
    webkit_web_view_stop_loading(impl->view);
    if (impl->window) gtk_window_destroy(GTK_WINDOW(impl->window));
    else if (gtk_widget_get_parent(GTK_WIDGET(impl->view))) gtk_widget_unparent(GTK_WIDGET(impl->view));
    g_object_unref(impl->view);
    impl->content.reset();
    if (impl->privateSession) g_object_unref(impl->privateSession);
    impl->setLoading(false);
}

GtkWidget* WebKitWebView::gtkWidget() const { return impl_->view ? GTK_WIDGET(impl_->view) : nullptr; }

void WebKitWebView::returnToOwnWindow() {
    impl_->ownWindow = true;
    if (!impl_->view) return;
    GtkWidget* widget = GTK_WIDGET(impl_->view);
    if (impl_->window || gtk_widget_get_parent(widget)) return;
    // The engine lays out and draws only a page that is shown: an invisible window of the
    // viewport's size shows it until a host window takes the widget.
    int w = 0, h = 0;
    gtk_widget_get_size_request(widget, &w, &h);
    impl_->window = gtk_window_new();
    gtk_window_set_decorated(GTK_WINDOW(impl_->window), FALSE);
    gtk_widget_set_opacity(impl_->window, 0);
    gtk_widget_set_can_target(impl_->window, FALSE);
    gtk_window_set_default_size(GTK_WINDOW(impl_->window), std::max(1, w), std::max(1, h));
    gtk_window_set_child(GTK_WINDOW(impl_->window), widget);
    gtk_window_present(GTK_WINDOW(impl_->window));
    if (impl_->layout->stale()) impl_->awaitLayout();
}

void WebKitWebView::showInHostOrOwnWindow() {
    MENOLIA_ASSERT_MAIN_THREAD();
    if (!hostPlacesPages() || impl_->window) returnToOwnWindow();
}

void WebKitWebView::detachFromOwnWindow() {
    impl_->ownWindow = false;
    if (!impl_->window) return;
    gtk_window_set_child(GTK_WINDOW(impl_->window), nullptr); // the view keeps its own reference
    gtk_window_destroy(GTK_WINDOW(impl_->window));
    impl_->window = nullptr;
    // The host sizes the page from now on: nothing waits for the size asked last.
    impl_->layout->hostSizes();
    impl_->runHeld();
}

void WebKitWebView::loadRequest(const URLRequest& request) {
    // The engine asks for a page with GET and nothing else: another method or a body would be
    // dropped on the way, so such a load fails, as a refused one does.
    if (request.httpMethod != "GET" || !request.body.empty() || !request.formFields.empty()) {
        stopLoading();
        impl_->load.asked(request.url, impl_->load.baseFolder());
        const auto error = foundation::Error::withDescription(
            WebViewErrorDomain, WebViewErrorLoadFailed, "A page is loaded with GET and no body, not as this " + request.httpMethod + " request.");
        impl_->post([error](WebKitWebView& view, Impl&) {
            if (auto d = view.delegate()) d->webViewDidFailNavigation(view, error, LoadFailureKind::Provisional);
        });
        return;
    }
    auto path = pathFromFileURL(request.url);
    impl_->load.asked(request.url, path ? std::optional(path->parent_path()) : std::nullopt);
    impl_->beginLoad(LoadKind::Request, request, {});
    if (request.timeoutInterval > 0) {
        // Still this load when the time is up: it ends as a time-out.
        std::weak_ptr<Impl> alive = impl_;
        const unsigned long forLoad = impl_->load.ticket();
        foundation::dispatchAfter(request.timeoutInterval, [alive, forLoad] {
            auto impl = alive.lock();
            if (!impl || !impl->load.current(forLoad) || !impl->load.loading()) return;
            WebKitWebView& view = *impl->owner;
            view.stopLoading();
            if (auto d = view.delegate())
                d->webViewDidFailNavigation(view, foundation::Error::withDescription(WebViewErrorDomain, WebViewErrorTimedOut,
                                                                                     "The request timed out."),
                                            LoadFailureKind::Provisional);
        });
    }
}

void WebKitWebView::loadHTMLString(const std::string& html, const std::filesystem::path& baseFolder) {
    URLRequest base;
    base.url = baseFolder.empty() ? "about:blank" : fileURLForPath(baseFolder / "");
    impl_->load.asked(base.url, baseFolder.empty() ? std::nullopt : std::optional(std::filesystem::absolute(baseFolder)));
    impl_->beginLoad(LoadKind::HTML, base, html);
}

void WebKitWebView::stopLoading() {
    impl_->load.stop();
    impl_->navigations->questions().stopped();
    impl_->setLoading(false);
    if (impl_->view) webkit_web_view_stop_loading(impl_->view);
}

bool WebKitWebView::isLoading() const { return impl_->load.loading(); }

int WebKitWebView::httpStatusCode() const { return impl_->load.status(); }

void WebKitWebView::setConfiguration(std::shared_ptr<WebViewConfiguration> configuration) {
    WebView::setConfiguration(configuration);
    if (!impl_->view) return; // the view takes it when made
    // The engine's own agent, then the application's name after a space.
    WebKitSettings* settings = webkit_web_view_get_settings(impl_->view);
    webkit_settings_set_user_agent(settings, nullptr);
    if (configuration && !configuration->applicationNameForUserAgent.empty()) {
        std::string agent = webkit_settings_get_user_agent(settings);
        webkit_settings_set_user_agent(settings, (agent + " " + configuration->applicationNameForUserAgent).c_str());
    }
}

std::string WebKitWebView::userAgent() const {
    const_cast<WebKitWebView*>(this)->makeNow();
    const char* agent = webkit_settings_get_user_agent(webkit_web_view_get_settings(impl_->view));
    return agent ? agent : "";
}

std::string WebKitWebView::url() const {
    if (!impl_->view) return impl_->load.requestedURL();
    const char* uri = webkit_web_view_get_uri(impl_->view);
    return uri && *uri ? uri : impl_->load.requestedURL();
}

std::string WebKitWebView::evaluate(const std::string& script) {
    // Held by the reply as well: a wait that gives up on a stuck page leaves the reply to come.
    struct Answer {
        bool done = false;
        std::string text;
    };
    auto answer = std::make_shared<Answer>();
    // The caller waits for the answer anyway: the engine is wanted now.
    makeNow();
    // After the scripts asked for before it, at the size shown.
    spinUntil([&] { return !impl_->resizing() && impl_->held.empty(); });
    impl_->run(script, [answer](std::string text, std::optional<std::string> error) {
        answer->done = true;
        if (error) return;
        auto value = nlohmann::json::parse(text, nullptr, false);
        if (value.is_discarded() || value.is_null()) return;
        answer->text = value.is_string() ? value.get<std::string>() : value.dump();
    });
    spinUntil([&] { return answer->done; });
    return answer->done ? answer->text : std::string();
}

void WebKitWebView::evaluateJavaScript(const std::string& script, JavaScriptCompletion completion) {
    std::weak_ptr<Impl> alive = impl_;
    impl_->whenLaidOut([alive, script, completion = std::move(completion)]() mutable {
        auto impl = alive.lock();
        if (!impl) return;
        impl->run(script, [alive, completion = std::move(completion)](std::string text, std::optional<std::string> error) {
            auto impl = alive.lock();
            if (!impl) return;
            impl->post([text, error, completion](WebKitWebView&, Impl&) {
                if (!completion) return;
                if (error) {
                    completion(nullptr, foundation::Error::withDescription(WebViewErrorDomain, WebViewErrorJavaScript, *error));
                    return;
                }
                auto value = nlohmann::json::parse(text, nullptr, false);
                completion(value.is_discarded() ? nlohmann::json() : value, std::nullopt);
            });
        });
    });
}

bool WebKitWebView::canGoBack() const { return impl_->view && webkit_web_view_can_go_back(impl_->view); }
bool WebKitWebView::canGoForward() const { return impl_->view && webkit_web_view_can_go_forward(impl_->view); }

void WebKitWebView::goBack() {
    if (canGoBack()) beginLoadOf(true);
}

void WebKitWebView::goForward() {
    if (canGoForward()) beginLoadOf(false);
}

void WebKitWebView::beginLoadOf(bool back) { impl_->beginLoad(back ? LoadKind::Back : LoadKind::Forward, {}, {}); }

void WebKitWebView::sendFormHere(const NavigationAction& action) {
    if (!impl_->view || (action.request.formFields.empty() && action.request.httpMethod == "GET")) {
        loadRequest(action.request);
        return;
    }
    impl_->load.asked(action.request.url, std::nullopt);
    impl_->beginLoad(LoadKind::Form, action.request, {});
}

void WebKitWebView::setBackForwardInput(bool on) { impl_->backForwardInput = on; }

void WebKitWebView::reload() {
    // A page not made yet has only its first load to come, which is no older than now.
    if (impl_->view) impl_->beginLoad(LoadKind::Reload, {}, {});
}

std::string WebKitWebView::title() const { return impl_->title; }
double WebKitWebView::contentHeight() const { return impl_->contentHeight; }
std::pair<double, double> WebKitWebView::scrollOffset() const { return impl_->scroll; }

void WebKitWebView::setScrollOffset(double x, double y) {
    impl_->scroll = {x, y};
    if (!impl_->view) return; // a page made later starts at its top anyway
    impl_->run("window.scrollTo(" + std::to_string(x) + ", " + std::to_string(y) + ")", [this](std::string, std::optional<std::string>) {
        impl_->measure(nullptr);
    });
}

void WebKitWebView::setViewportSize(double width, double height) {
    int w = std::max(1, static_cast<int>(width)), h = std::max(1, static_cast<int>(height));
    if (w == static_cast<int>(impl_->width) && h == static_cast<int>(impl_->height)) return;
    impl_->width = w;
    impl_->height = h;
    impl_->applySize();
}

void WebKitWebView::setScale(double pixelsPerPoint) {
    if (!(pixelsPerPoint > 0) || pixelsPerPoint == impl_->scale) return;
    impl_->scale = pixelsPerPoint;
    impl_->applySize();
}

void WebKitWebView::setPointerScrolls(bool on) { impl_->touch.setPointerScrolls(on); }
void WebKitWebView::setContextMenuEnabled(bool on) { impl_->contextMenu = on; }

void WebKitWebView::setPageScriptsEnabled(bool on) {
    // The markup's scripts only: the app's evaluations (measuring, pictures) still run.
    impl_->whenMade([impl = impl_.get(), on] { webkit_settings_set_enable_javascript_markup(webkit_web_view_get_settings(impl->view), on); });
}

void WebKitWebView::setNetworkEnabled(bool on) { impl_->network = on; }

void WebKitWebView::sendPointer(PointerPhase phase, double x, double y) {
    auto& impl = *impl_;
    if (!impl.view) return; // nothing is shown to touch yet
    const auto step = impl.touch.touched(phase, x, y);
    if (step.script.empty()) return;
    if (step.picture) impl.keepPicture();
    impl.run(step.script, [this, step, x, y](const std::string& answer, const std::optional<std::string>&) {
        // A touch that met only a frame of another site reaches nothing there: it says so.
        if (step.told && answer == "false")
            std::fprintf(stderr, "menolia: the touch at %.0f, %.0f of the page met a frame of another site, which the program cannot touch\n", x, y);
        if (step.measure) impl_->measure(nullptr);
    });
}

std::shared_ptr<const gfx::Image> WebKitWebView::takeSnapshot() {
    auto& impl = *impl_;
    if (g_main_depth() > 0 || !impl.view || !impl.window) return impl.picture.last();
    // A page held by its dialog draws nothing until the person answers: it shows its last
    // picture (keepPicture), as the window shows its last frame.
    const auto held = [&] { return impl.dialogs->holding(); };
    // A picture of the page as it is laid out at its present size and scale.
    spinUntil([&] { return !impl.resizing() || held(); });
    if (!held()) {
        // Held by the reply as well, which may come after a wait that gave up.
        auto done = std::make_shared<bool>(false);
        ++impl.outstanding;
        std::weak_ptr<Impl> alive = impl_;
        impl.picture.ask(impl.view, impl.width, [alive, done] {
            *done = true;
            if (auto impl = alive.lock()) --impl->outstanding;
        });
        spinUntil([&] { return *done || held(); });
    }
    return held() ? impl.picture.underDialog(url()) : impl.picture.last();
}

void WebKitWebView::scriptMessageHandlersChanged() {
    auto* impl = impl_.get();
    if (!impl->content) return; // registered when the view is made
    auto* manager = impl->content->manager();
    auto names = scriptMessageHandlerNames();
    for (auto it = impl->registered.begin(); it != impl->registered.end();) {
        if (std::find(names.begin(), names.end(), it->first) != names.end()) {
            ++it;
            continue;
        }
        g_signal_handler_disconnect(manager, it->second);
        webkit_user_content_manager_unregister_script_message_handler(manager, it->first.c_str(), nullptr);
        it = impl->registered.erase(it);
    }
    for (auto& name : names) {
        if (impl->registered.count(name)) continue;
        if (!webkit_user_content_manager_register_script_message_handler(manager, name.c_str(), nullptr)) continue;
        struct Binding {
            Impl* impl;
            std::string name;
        };
        gulong id = g_signal_connect_data(
            manager, ("script-message-received::" + name).c_str(),
            G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, gpointer user) {
                auto* binding = static_cast<Binding*>(user);
                ++engineSteps;
                auto body = nlohmann::json::parse(jsonText(value), nullptr, false);
                if (body.is_discarded()) body = nullptr;
                // Only the top document has the handlers (kMuteFramesScript): the view's address
                // is the poster's.
                const char* page = webkit_web_view_get_uri(binding->impl->view);
                binding->impl->owner->postScriptMessage(ScriptMessage{binding->name, std::move(body), page ? page : ""});
            }),
            new Binding{impl, name}, [](gpointer data, GClosure*) { delete static_cast<Binding*>(data); },
            GConnectFlags(0));
        impl->registered[name] = id;
    }
}

} // namespace web
