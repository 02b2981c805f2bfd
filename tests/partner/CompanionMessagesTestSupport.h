#pragma once
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "partner/MNCompanionMessagesViewController.h"
#include "partner/MNRealTimeService.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/realtime/RealtimeClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Driver.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/Window.h"
#include "tests/partner/DataShareTestSupport.h"

namespace messagestest {

using nlohmann::json;

// A realtime client that keeps its subscriptions and bindings in memory and delivers what the
// test (or the API stand-in's announcements) sends to a subscribed channel.
class ChannelClient : public realtime::Client {
public:
    // Publishes itself through the caller's pointer, because the factory hands ownership away and
    // the test would otherwise have no way to reach the client.
    explicit ChannelClient(ChannelClient** current) : current_(current) { *current_ = this; }
    ~ChannelClient() override {
        // Clears the pointer only while it still names this object. If a replacement was built
        // before this one is destroyed, the pointer already names the replacement and must stay.
        if (*current_ == this) *current_ = nullptr;
    }
    void connect() override { connected_ = true; }
    void disconnect() override { connected_ = false; }
    bool connected() const override { return connected_; }
    void subscribe(const std::string& channel) override { subscribed.insert(channel); }
    // Drops the handlers along with the subscription, so a later subscribe to the same channel
    // delivers nothing until handlers are bound again.
    void unsubscribe(const std::string& channel) override {
        subscribed.erase(channel);
        bindings.erase(channel);
    }
    void bind(const std::string& channel, const std::string& event, realtime::EventHandler handler) override {
        bindings[channel][event].push_back(std::move(handler));
    }
    // Handlers reached.
    int deliver(const std::string& channel, const std::string& event, const json& data) {
        // Handlers may be bound before the channel is subscribed, but they get nothing until then.
        // The connected flag is not consulted here.
        if (!subscribed.count(channel)) return 0;
        // A copy, so a handler that binds or unsubscribes while running cannot invalidate the
        // loop. A handler added during delivery first runs on the next event. An event with no
        // handlers yields an empty list and a count of 0.
        auto handlers = bindings[channel][event];
        for (auto& handler : handlers) handler(data);
        return static_cast<int>(handlers.size());
    }

    std::set<std::string> subscribed;
    std::map<std::string, std::map<std::string, std::vector<realtime::EventHandler>>> bindings;

private:
    ChannelClient** current_;
    bool connected_ = false;
};

// The sharer signed in with the viewer as her partner, the realtime service on an in-memory
// channel that carries the API stand-in's announcements, and a window whose root presents the
// messages screen in its own navigation controller.
class CompanionMessagesTest : public datasharetest::DataShareTest {
protected:
    // Has no leading slash; fetches() adds one before comparing with the recorded request paths.
    static constexpr const char* kMessagesPath = "api/v2/companion_messages.json";
    static constexpr const char* kEvent = "companion-message-create";

    CompanionMessagesTest() {
        // The two addresses and the names Vic and Sher recur in write(), message() and
        // partnerID(), so change them together.
        api.addAccount({"viewer@example.com",
                        "viewer1",
                        200,
                        7,
                        {{"companion_status", 2}, {"companion_name", "Vic"}},
                        {{"companion_info",
                          {{"email", "sharer@example.com"}, {"companion_name", "Sher"}, {"status", 2},
                           {"shared_data_types", "Period,Weight"}}}}});
        // Must be in place before the service starts, since that is when signInWithChannel()
        // expects a client to exist. The connection options and the delegate are ignored.
        realtime::Client::setFactory([this](const realtime::Client::Options&, realtime::ClientDelegate&) {
            return std::unique_ptr<realtime::Client>(std::make_unique<ChannelClient>(&client));
        });
        api.setMessageAnnouncer([this](const std::string& channel, const json& data) {
            // Delivery waits for the main loop, so the channel and data are captured by value. The
            // client is looked up only when the block runs, and an announcement is dropped if
            // there is none by then.
            foundation::dispatchMain([this, channel, data] {
                if (client) client->deliver(channel, kEvent, data);
            });
        });
        // The picker and keyboard state is shared by the whole process, so it is reset here and
        // again in the destructor to keep tests independent.
        ui::ImagePickerController::reset();
        ui::Keyboard::reset();
        root = std::make_shared<ui::TableViewController>(ui::TableViewStyle::Grouped);
        nav = std::make_shared<ui::NavigationController>(root);
        nav->navigationBar().setTranslucent(false);
        window = std::make_shared<ui::Window>();
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        driver.settle();
    }
    ~CompanionMessagesTest() override {
        // The announcer and the factory both capture this fixture, so both are removed before it
        // goes away.
        api.setMessageAnnouncer(nullptr);
        api.server().release();
        ui::AlertBox::dismissAllForTests();
        screen.reset();
        window.reset();
        MNRealTimeService::sharedService().stop();
        realtime::Client::setFactory(nullptr);
        ui::ImagePickerController::reset();
        ui::Keyboard::reset();
        // Runs last in the body, while the members still exist, because blocks already queued by
        // the announcer use this fixture.
        runLoop();
    }

    // Signs the sharer in and starts the realtime service (mode 2: it connects).
    void signInWithChannel() {
        signIn();
        MNRealTimeService::sharedService().start();
        // A fatal assertion returns from this helper only; the test itself carries on unless it
        // checks for the failure.
        ASSERT_TRUE(client);
    }
    std::string ownChannel() const { return "private-channel-user-" + userID(); }
    std::string partnerID() const { return std::to_string(api.accountID("viewer@example.com")); }

    // Presents the screen as the home screen does; waits for the newest page (or its failure)
    // unless told not to.
    MNCompanionMessagesViewController& open(bool waitForPage = true) {
        screen = std::make_shared<MNCompanionMessagesViewController>();
        screenNav = std::make_shared<ui::NavigationController>(screen);
        nav->presentViewController(screenNav, false);
        driver.settle();
        if (waitForPage) {
            // Waits for a non-zero status and for no fetch in flight. A timeout is recorded as a
            // failure, yet the screen is still returned.
            EXPECT_TRUE(waitFor([&] { return screen->messagesFetchStatus() != 0 && !screen->fetchMessagesTask(); }));
            driver.settle();
        }
        return *screen;
    }
    bool screenShown() const { return nav->presentedViewController() != nullptr; }

    // Messages in the stand-in's conversation, as the sharer ("own") or the viewer wrote them.
    json write(bool own, const std::string& content) {
        return api.addCompanionMessage(own ? "sharer@example.com" : "viewer@example.com", content);
    }
    void writeMany(int count, const std::string& prefix = "m") {
        // Odd numbers come from the viewer and even ones from the sharer: a count of 3 gives m1
        // from the viewer, m2 from the sharer, m3 from the viewer. Numbering restarts at 1 on each
        // call, so pass another prefix to keep texts distinct.
        for (int i = 1; i <= count; ++i) write(i % 2 == 0, prefix + std::to_string(i));
    }
    static std::string idOf(const json& message) { return std::to_string(message["id"].get<std::int64_t>()); }

    // A message object as the service sends it.
    json message(std::int64_t id, bool own, const std::string& content = "text",
                 std::optional<std::int64_t> previous = std::nullopt, bool withImage = false) const {
        const std::string from = own ? userID() : partnerID();
        // The ID text must be numeric or the conversion throws. The creation time is the same for
        // every message, so tests can tell order only by id and previous_id. Without a previous id
        // the field is sent as an explicit null.
        json m = {{"id", id},
                  {"content", content},
                  {"from_user",
                   {{"id", std::stoll(from)},
                    {"email", own ? "sharer@example.com" : "viewer@example.com"},
                    {"companion_name", own ? "Sher" : "Vic"}}},
                  {"created_at", "2018-04-02T13:00:00Z"},
                  {"previous_id", previous ? json(*previous) : json(nullptr)},
                  {"partner_last_companion_message_id", 0}};
        if (withImage)
            m["media_item"] = {{"medium_url", api.baseURL() + "media/" + std::to_string(id) + "/medium"},
                               {"small_url", api.baseURL() + "media/" + std::to_string(id) + "/small"},
                               {"large_url", api.baseURL() + "media/" + std::to_string(id) + "/large"}};
        return m;
    }
    static json page(const std::vector<json>& messages, bool previous = false) {
        // Created as an array so that an empty page serialises as [] and not null. Messages keep
        // the order given.
        json list = json::array();
        for (const auto& m : messages) list.push_back({{"companion_message", m}});
        return {{"companion_messages", list}, {"previous", previous}};
    }
    // Sends an event on the user's channel, as the service announces a message.
    int announce(const json& messageObject) {
        // Delivers at once, without the queue the announcer uses. The result is 0 when there is no
        // client or the channel is not subscribed.
        const int reached = client ? client->deliver(ownChannel(), kEvent, {{"companion_message", messageObject}}) : 0;
        driver.settle();
        return reached;
    }

    // The fetches the stand-in was asked for, as "after_id=..&before_id=..".
    std::vector<std::string> fetches() {
        std::vector<std::string> queries;
        for (const auto& request : api.server().requests())
            if (request.path == std::string("/") + kMessagesPath && request.method == "GET") queries.push_back(request.query);
        return queries;
    }
    std::vector<std::string> shownContents() const {
        std::vector<std::string> texts;
        // Needs open() first, as the other readers of the screen do. A message without content
        // appears as an empty string, which keeps positions aligned with shownIDs().
        for (const auto& m : screen->messages()) texts.push_back(m.content.value_or(""));
        return texts;
    }
    std::vector<std::string> shownIDs() const {
        std::vector<std::string> ids;
        for (const auto& m : screen->messages()) ids.push_back(m.uniqueID.value_or(""));
        return ids;
    }
    // A status change as the account service announces it.
    static void setStatus(std::uint64_t status) {
        // The account is updated before the notification goes out, so observers that read the
        // account see the new status.
        account().setAccountStatusForTesting(status);
        foundation::NotificationCenter::defaultCenter().post(MNAccountStatusChangedNotification, {{"accountStatus", status}});
    }
    // The screen's position of a row of the conversation (its top edge less the scroll offset).
    double screenY(int row) const {
        // Conversation rows are in section 1. A row whose top is at 500 with a scroll offset of
        // 440 gives 60; a negative result means its top edge lies above the visible origin.
        return screen->tbView()->rectForRow({1, row}).y - screen->tbView()->contentOffset().y;
    }
    void snapshot(const std::string& name) {
        EXPECT_TRUE(gfx::snapshotScreen(folder_.path() / name));
        // When the variable is set, it must name an existing directory, because a failed copy
        // throws. An earlier image of the same name is replaced.
        if (const char* keep = std::getenv("MENOLIA_KEEP_SNAPSHOTS"))
            std::filesystem::copy_file(folder_.path() / name, std::filesystem::path(keep) / name,
                                       std::filesystem::copy_options::overwrite_existing);
    }

    // Not owned. Null until the factory builds a client, and null again once that client is
    // destroyed.
    ChannelClient* client = nullptr;
    // A bubble for the calls its buttons make.
    std::shared_ptr<WTConversationView> bubble = std::make_shared<WTConversationView>(ui::Rect{0, 0, 375, 60});
    ui::Driver driver;
    std::shared_ptr<ui::TableViewController> root;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::Window> window;
    // Null until open() is called; a second call replaces it, so references returned earlier
    // should not be kept.
    std::shared_ptr<MNCompanionMessagesViewController> screen;
    std::shared_ptr<ui::NavigationController> screenNav;
};

} // namespace messagestest
