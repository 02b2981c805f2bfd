#pragma once
#include <functional>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/watch/Session.h"

// Posted (connection as object, no user info) after the watch started, ended or removed today's
// period, and after it changed today's note; only while the application is active.
inline constexpr const char* MNWatchAppInitiatedPeriodUpdateNotification = "MNWatchAppInitiatedPeriodUpdateNotification";
inline constexpr const char* MNWatchAppInitiatedNoteUpdateNotification = "MNWatchAppInitiatedNoteUpdateNotification";

// The requests of the watch application ("function").
enum MNWatchFunction : long {
    MNWatchFunctionGetCountdown = 0,
    MNWatchFunctionCountdownUpdate = 1, // phone to watch only
    MNWatchFunctionStartOrEndPeriod = 2,
    MNWatchFunctionRemovePeriodStart = 3,
    MNWatchFunctionGetSymptoms = 4,
    MNWatchFunctionGetMoods = 5,
    MNWatchFunctionGetPills = 6,
    MNWatchFunctionGetIntimacy = 7,
    MNWatchFunctionGetFertility = 8,
    MNWatchFunctionGetWeight = 9,
    MNWatchFunctionGetTemp = 10,
    MNWatchFunctionUpdateSymptoms = 11,
    MNWatchFunctionUpdateMoods = 12,
    MNWatchFunctionUpdatePills = 13,
    MNWatchFunctionUpdateIntimacy = 14,
    MNWatchFunctionUpdateFertility = 15,
    MNWatchFunctionUpdateWeight = 16,
    MNWatchFunctionUpdateTemp = 17,
    MNWatchFunctionUpdateText = 18,
};

// The link with the application on the user's paired watch: answers its requests about today
// and pushes a fresh countdown whenever the cycle or the store changes. It keeps no state of
// its own beyond its observers; it works on the device's watch session.
class MNWatchAppConnection : public watch::SessionDelegate,
                             public std::enable_shared_from_this<MNWatchAppConnection> {
public:
    // The one watch link of the process (or the stand-in a test put in its place).
    static MNWatchAppConnection& sharedConnection();
    // Tests: puts a stand-in (a recording double) in place of the shared link; none restores it.
    static void setSharedConnectionForTesting(std::shared_ptr<MNWatchAppConnection> connection);

    ~MNWatchAppConnection() override = default;

    // Pushes a fresh countdown to the paired watch: as a message when it is reachable, else as
    // the application context. Nothing while no watch with the application is paired to an
    // activated session.
    virtual void sendCountdownUpdate();
    // Becomes the delegate of the device's watch session and activates it, once at launch;
    // nothing on a device without watch sessions.
    virtual void activate();

    // The reminder and TTC services, which the application stops in the background, run while
    // the watch changes the cycle.
    void startDependentServices();
    void stopDependentServices();
    // Tests: every start and stop of those services goes to `call` instead ("notification" or
    // "ttc"); none: back to the services.
    using ServiceCall = std::function<void(const char* service, bool start)>;
    static void setServiceCallForTesting(ServiceCall call);

    void notifyWatchAppInitiatedPeriodUpdate();
    void notifyWatchAppInitiatedNoteUpdate();
    void dataStoreStatusChanged(const foundation::Notification& notification);
    void applicationModeChanged();

    // ---- Replies (main thread) ----
    nlohmann::json handleGetCountdown();
    nlohmann::json getPregnancyCountdownData();
    nlohmann::json getFreshFromPregnancyCountdownData();
    nlohmann::json getPeriodCountdownData();
    nlohmann::json handleGetSymptomsNote();
    nlohmann::json handleGetMoodsNote();
    nlohmann::json handleGetPillsNote();
    nlohmann::json handleGetIntimateNote();
    nlohmann::json handleGetFertilityNote();
    nlohmann::json handleGetWeight();
    nlohmann::json handleGetTemp();

    // ---- Changes (main thread) ----
    // The last error the save collected (MNErrorSaveFailed when the store refused the write), or
    // none.
    std::optional<foundation::Error> startPeriod();
    std::optional<foundation::Error> endPeriod();
    // Each takes the request's "data" (anything but an object reads as no fields); false when the
    // store refused the change, which then left nothing changed.
    [[nodiscard]] bool updateSymptomsNote(const nlohmann::json& data);
    [[nodiscard]] bool updateMoodsNote(const nlohmann::json& data);
    [[nodiscard]] bool updatePillsNote(const nlohmann::json& data);
    [[nodiscard]] bool updateIntimacyNote(const nlohmann::json& data);
    [[nodiscard]] bool updateFertilityNote(const nlohmann::json& data);
    [[nodiscard]] bool updateWeightNote(const nlohmann::json& data);
    [[nodiscard]] bool updateTempNote(const nlohmann::json& data);
    [[nodiscard]] bool updateTextNote(const nlohmann::json& data);

    // ---- The session's delegate (its worker thread) ----
    void activationDidComplete(watch::Session&, watch::ActivationState,
                               const std::optional<foundation::Error>&) override {}
    void sessionDidBecomeInactive(watch::Session&) override {}
    void sessionDidDeactivate(watch::Session& session) override;
    void sessionWatchStateDidChange(watch::Session&) override {}
    void sessionReachabilityDidChange(watch::Session& session) override;
    void didReceiveMessage(watch::Session& session, const nlohmann::json& message,
                           watch::ReplyHandler reply) override;

protected:
    MNWatchAppConnection() = default;

private:
    // The work of one request on the main loop: its reply, then its notification.
    void handleRequest(long function, const nlohmann::json& message, const watch::ReplyHandler& reply);

    bool activated_ = false;
    foundation::ObserverToken storeStatusObserver_;
    foundation::ObserverToken modeObserver_;
};
