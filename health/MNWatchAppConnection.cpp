/*
 * Answers the watch app's requests from the phone's store and pushes the countdown to the watch. A
 * message arrives in didReceiveMessage, is checked by its function number and queued to the main
 * thread, where handleRequest reads or changes the store and replies in JSON. Changes are refused
 * while the store is opening. Once activate has run, a store that becomes ready or a changed
 * application mode sends a new countdown. Weight and temperature are stored in pounds and Celsius
 * and converted at this border. Tests can replace both the shared connection and the calls that
 * start and stop services.
 */
#include "health/MNWatchAppConnection.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "fertility/MNDataHelper.h"
#include "fertility/MNTtcService.h"
#include "model/Environment.h"
#include "model/MNApplicationConfiguration.h"
#include "model/MNDataStore.h"
#include "model/MNNote2.h"
#include "model/MNPill.h"
#include "model/ModelErrors.h"
#include "model/Mood.h"
#include "model/Period.h"
#include "model/SettingKeys.h"
#include "model/Symptom.h"
#include "model/TextFunctions.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/Mutex.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSeams.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "reminders/MNNotificationService.h"

using nlohmann::json;

namespace {

foundation::Mutex standInMutex;
std::shared_ptr<MNWatchAppConnection> standIn GUARDED_BY(standInMutex);

// A static inside the function is built on first use, so it does not depend on the order in which
// globals are initialized.
MNWatchAppConnection::ServiceCall& serviceCall() {
    static MNWatchAppConnection::ServiceCall call;
    return call;
}

void callService(const char* service, bool start) {
    // A call set by a test takes over completely; the real services are then not touched.
    if (auto& call = serviceCall()) {
        call(service, start);
        return;
    }
    if (std::string(service) == "notification") {
        start ? MNNotificationService::sharedService().start() : MNNotificationService::sharedService().stop();
    } else {
        start ? MNTtcService::sharedService().start() : MNTtcService::sharedService().stop();
    }
}

// ---- Request fields: a field of the wrong type reads as missing (0, false or none) ----

const json* field(const json& object, const char* name) {
    // The result points into the given object, so it must not be used after that object is gone or
    // changed.
    if (!object.is_object()) return nullptr;
    auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

// A number, integer or real; a boolean is no number here, and neither is an infinity.
std::optional<double> numberField(const json& object, const char* name) {
    const json* value = field(object, name);
    if (!value || !value->is_number()) return std::nullopt;
    double number = value->get<double>();
    if (!std::isfinite(number)) return std::nullopt;
    return number;
}

// Read with its integer value: a real is cut towards zero.
long integerField(const json& object, const char* name) {
    const json* value = field(object, name);
    if (!value) return 0;
    if (value->is_number_integer()) return value->get<long>();
    if (value->is_number_unsigned()) {
        auto number = value->get<unsigned long>();
        return number > static_cast<unsigned long>(std::numeric_limits<long>::max())
                   ? std::numeric_limits<long>::max()
                   : static_cast<long>(number);
    }
    auto number = numberField(object, name);
    if (!number) return 0;
    // As a double, the largest 64-bit long rounds up to 2^63, one past the range. Equality must
    // therefore be caught too, since casting a value out of range is undefined. Within the range
    // 36.9 becomes 36 and -1.5 becomes -1.
    if (*number >= static_cast<double>(std::numeric_limits<long>::max())) return std::numeric_limits<long>::max();
    if (*number <= static_cast<double>(std::numeric_limits<long>::min())) return std::numeric_limits<long>::min();
    return static_cast<long>(*number);
}

// Values beyond an int are held at its limits instead of wrapping: 3000000000 reads as 2147483647
// where int has 32 bits.
int intField(const json& object, const char* name) {
    long value = integerField(object, name);
    if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

// Just a JSON true counts; the number 1 and the string "true" both read as false.
bool boolField(const json& object, const char* name) {
    const json* value = field(object, name);
    return value && value->is_boolean() && value->get<bool>();
}

// The field when it has the wanted kind, else null.
json typedField(const json& object, const char* name, bool (json::*kind)() const noexcept) {
    const json* value = field(object, name);
    // The kind is a member test such as json::is_array, called on the found value. A missing field
    // and one of another kind both come back as JSON null.
    return value && ((*value).*kind)() ? *value : json();
}

// A single-precision value as the real it stands for: 36.5 °C gives 97.7, not 97.69999694824219.
json realNumber(float value) {
    char text[32];
    // With no precision given, to_chars writes the shortest digits that read back as the same
    // float. Parsing those as a double drops the tail a direct widening would show. They need far
    // fewer than 32 characters, so there is room for the terminator.
    auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    if (ec != std::errc()) return static_cast<double>(value);
    *end = '\0';
    return std::strtod(text, nullptr);
}

foundation::Date now() { return foundation::Clock::now(); }

json catalogueList(const auto& entries) {
    // Started as an array so that an empty catalogue is sent as [] and not as null.
    json list = json::array();
    for (const auto& entry : entries) list.push_back({{"id", entry.primaryKey()}, {"name", entry.name()}});
    return list;
}

json idList(const std::vector<std::string>& ids) { return json(ids); }

bool applicationIsActive() { return ui::Application::shared().state() == ui::ApplicationState::Active; }

} // namespace

MNWatchAppConnection& MNWatchAppConnection::sharedConnection() {
    {
        foundation::MutexLock lock(standInMutex);
        if (standIn) return *standIn;
    }
    struct Shared : MNWatchAppConnection {};
    // Held by a shared pointer so that the session can hold it weakly; kept for the process.
    static const std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    return *shared;
}

void MNWatchAppConnection::setSharedConnectionForTesting(std::shared_ptr<MNWatchAppConnection> connection) {
    foundation::MutexLock lock(standInMutex);
    foundation::testseams::note("MNWatchAppConnection::setSharedConnectionForTesting", connection != nullptr);
    standIn = std::move(connection);
}

// An empty call brings back the real services.
void MNWatchAppConnection::setServiceCallForTesting(ServiceCall call) {
    foundation::testseams::note("MNWatchAppConnection::setServiceCallForTesting", call != nullptr);
    serviceCall() = std::move(call);
}

// ---- Activation and the countdown push ----------------------------------------------------------

void MNWatchAppConnection::activate() {
    // The flag is set after the support checks, so a call that fails them can be repeated later,
    // while a second successful call would not register the observers twice.
    if (activated_ || !IsSystemVersion9OrLater() || !watch::Session::isSupported()) return;
    activated_ = true;
    auto& session = watch::Session::defaultSession();
    // Set before activating, so that the delegate is in place for the first callbacks.
    // weak_from_this needs this object to be owned by a shared pointer.
    session.setDelegate(weak_from_this());
    session.activate();
    auto& center = foundation::NotificationCenter::defaultCenter();
    // The callback holds a plain this, so the observation must not outlive the connection; its
    // token is kept in a member.
    storeStatusObserver_ = center.addObserver(MNDataStoreStatusChangedNotification,
                                              [this](const foundation::Notification& n) { dataStoreStatusChanged(n); });
    modeObserver_ = center.addObserver(MNApplicationModeChangedNotification,
                                       [this](const foundation::Notification&) { applicationModeChanged(); });
}

void MNWatchAppConnection::sendCountdownUpdate() {
    // A push is dropped silently unless the system supports it, the session is activated, and a
    // paired watch has the app installed.
    if (!IsSystemVersion9OrLater() || !watch::Session::isSupported()) return;
    auto& session = watch::Session::defaultSession();
    if (session.activationState() != watch::ActivationState::Activated) return;
    if (!session.isPaired() || !session.isWatchAppInstalled()) return;
    // Building the countdown asserts the main thread, so pushes must be made from there. While the
    // store is opening, the data sent is the error answer.
    json message = {{"function", MNWatchFunctionCountdownUpdate}, {"data", handleGetCountdown()}};
    if (session.isReachable())
        session.sendMessage(message);
    else
        (void)session.updateApplicationContext(message); // nothing is retried; the next push replaces it
}

void MNWatchAppConnection::dataStoreStatusChanged(const foundation::Notification& notification) {
    const json* status = field(notification.userInfo.json(), "status");
    // Other states are ignored: a push during opening would carry an error in place of a
    // countdown.
    if (status && status->is_number_integer() && status->get<long>() == DataStoreStatusReady) sendCountdownUpdate();
}

// The countdown data carries the companion flag, so a changed mode makes the watch's last copy
// stale.
void MNWatchAppConnection::applicationModeChanged() { sendCountdownUpdate(); }

// ---- Services and notifications ----------------------------------------------------------------

void MNWatchAppConnection::startDependentServices() {
    callService("notification", true);
    callService("ttc", true);
}

void MNWatchAppConnection::stopDependentServices() {
    callService("notification", false);
    callService("ttc", false);
}

void MNWatchAppConnection::notifyWatchAppInitiatedPeriodUpdate() {
    // In other application states the change is made without this notification.
    if (applicationIsActive())
        foundation::NotificationCenter::defaultCenter().post(MNWatchAppInitiatedPeriodUpdateNotification, nullptr,
                                                             this);
}

void MNWatchAppConnection::notifyWatchAppInitiatedNoteUpdate() {
    if (applicationIsActive())
        foundation::NotificationCenter::defaultCenter().post(MNWatchAppInitiatedNoteUpdateNotification, nullptr, this);
}

// ---- The countdown -----------------------------------------------------------------------------

json MNWatchAppConnection::handleGetCountdown() {
    MENOLIA_ASSERT_MAIN_THREAD();
    // Checked before the display mode and the periods are read. The watch gets the same {"error":
    // 1} when it asks for a change during opening.
    if (MNDataStore::defaultStore().status() == DataStoreStatusOpening) return {{"error", 1}};
    // The mode is sent back as countdown_display_mode, which tells the watch which fields to
    // expect: 1 and 2 for these two cases, 0 for the default.
    switch (MNDataHelper::countdownDisplayMode()) {
    case 1: return getPregnancyCountdownData();
    case 2: return getFreshFromPregnancyCountdownData();
    default: return getPeriodCountdownData();
    }
}

json MNWatchAppConnection::getPregnancyCountdownData() {
    MENOLIA_ASSERT_MAIN_THREAD();
    // Without due information the day and week are sent as 0, so the fields are still present.
    auto info = Period::pregnancyDueInfo();
    return {{"countdown_display_mode", 1},
            {"day", info ? info->day : 0},
            {"week", info ? info->week : 0},
            {"companion_mode", MNApplicationConfiguration::isCompanionMode()}};
}

json MNWatchAppConnection::getFreshFromPregnancyCountdownData() {
    MENOLIA_ASSERT_MAIN_THREAD();
    return {{"countdown_display_mode", 2}, {"companion_mode", MNApplicationConfiguration::isCompanionMode()}};
}

json MNWatchAppConnection::getPeriodCountdownData() {
    MENOLIA_ASSERT_MAIN_THREAD();
    const foundation::OptionalDate next = Period::nextPeriodDate();
    // With no next period known, the days left stay 0; the fertility check receives the missing
    // date as well and can tell this from a period due today.
    const std::int32_t daysLeft = next ? Period::daysLeftUntilNextPeriod() : 0;
    const bool showFertile = MNDataHelper::shouldShowFertilityFlowerImageWhenDaysLeft(daysLeft, next);
    const foundation::Date today = now();
    json data = {{"countdown_display_mode", 0},
                 {"show_fertile", showFertile},
                 {"companion_mode", MNApplicationConfiguration::isCompanionMode()}};
    const std::int32_t passed = Period::daysPassedSinceLastPeriod(today);
    // A period day needs three things: today lies in the period with its allowance, no end is
    // recorded for today, and the last start is not ahead. Recording an end today therefore
    // switches the watch to days left at once.
    if (Period::isDatePeriodDayWithAllowance(today) && !Period::containsPeriodEndDate(today) && passed >= 0) {
        data["type"] = "periodDay";
        // Days are counted from one: a period that started today has passed 0 and shows day 1, and
        // one that started two days ago shows day 3.
        data["value"] = passed + 1;
    } else {
        data["type"] = "periodDaysLeft";
        data["value"] = daysLeft;
    }
    return data;
}

// ---- Today's signs -----------------------------------------------------------------------------

json MNWatchAppConnection::handleGetSymptomsNote() {
    MENOLIA_ASSERT_MAIN_THREAD();
    // Reading asks for today's note without creating one, unlike the changes below. With no note
    // the selection is an empty object, the same shape updateSymptomsNote accepts.
    auto note = MNNote2::todayNote();
    return {{"symptoms", catalogueList(Symptom::allVisibleSymptoms())},
            {"selected_symptoms", note ? note->symptomsIDValueDictionary() : json::object()}};
}

json MNWatchAppConnection::handleGetMoodsNote() {
    MENOLIA_ASSERT_MAIN_THREAD();
    auto note = MNNote2::todayNote();
    return {{"moods", catalogueList(Mood::allVisibleMoods())},
            {"selected_moods", note ? idList(note->moodsIDArray()) : json::array()}};
}

json MNWatchAppConnection::handleGetPillsNote() {
    MENOLIA_ASSERT_MAIN_THREAD();
    auto note = MNNote2::todayNote();
    // The selection goes out as an array of ids, the shape updatePillsNote takes back.
    return {{"pills", catalogueList(MNPill::allVisiblePills())},
            {"selected_pills", note ? idList(note->pillsIDArray()) : json::array()}};
}

json MNWatchAppConnection::handleGetIntimateNote() {
    MENOLIA_ASSERT_MAIN_THREAD();
    auto note = MNNote2::todayNote();
    // The three details are sent as 0 unless the day is marked intimate, whatever the note still
    // holds in them.
    const bool intimate = note && note->intimate();
    return {{"intimate", intimate},
            {"intimate_protected", intimate ? note->intimateProtected() : 0},
            {"intimate_orgasm", intimate ? note->intimateOrgasm() : 0},
            {"intimate_position", intimate ? note->intimatePosition() : 0}};
}

json MNWatchAppConnection::handleGetFertilityNote() {
    MENOLIA_ASSERT_MAIN_THREAD();
    auto note = MNNote2::todayNote();
    // The answer joins two records: ovulation is a Period entry of the day, while cm is a field of
    // the note. updateFertilityNote writes both.
    return {{"ovulated_today", Period::containsOvulationDate(now())}, {"cm", note ? note->cm() : 0}};
}

json MNWatchAppConnection::handleGetWeight() {
    MENOLIA_ASSERT_MAIN_THREAD();
    auto note = MNNote2::todayNote();
    const long unit = foundation::UserDefaults::standard().integerForKey(WeightUnitKey);
    // The store holds pounds, and unit 1 asks for kilograms: 100 pounds go out as about 45.4.
    // Other unit values send the stored number unchanged.
    auto inUnit = [unit](float pounds) { return unit == 1 && pounds > 0 ? PoundsToKilograms(pounds) : pounds; };
    return {{"weight", realNumber(inUnit(note ? note->weight() : 0))},
            {"latest_weight", realNumber(inUnit(MNNote2::latestWeight()))},
            {"weight_unit", unit}};
}

json MNWatchAppConnection::handleGetTemp() {
    MENOLIA_ASSERT_MAIN_THREAD();
    auto note = MNNote2::todayNote();
    const long unit = foundation::UserDefaults::standard().integerForKey(TempUnitKey);
    // Zero means no reading here and must stay zero; converted, it would reach the watch as 32 °F.
    // Unit 1 asks for Fahrenheit, other values leave the stored Celsius.
    auto inUnit = [unit](float celsius) { return unit == 1 && celsius != 0 ? CelsiusToFahrenheit(celsius) : celsius; };
    return {{"temp", realNumber(inUnit(note ? note->temperature() : 0))},
            {"latest_temp", realNumber(inUnit(MNNote2::latestTemperature()))},
            {"temp_unit", unit}};
}

// ---- Changes -----------------------------------------------------------------------------------

std::optional<foundation::Error> MNWatchAppConnection::startPeriod() {
    // An empty result means success; otherwise handleRequest sends the error's code to the watch.
    MENOLIA_ASSERT_MAIN_THREAD();
    Period start;
    start.setType(Period::PeriodStart);
    start.setDate(now());
    if (start.saveWithValidation()) return std::nullopt;
    // A refused write is among the collected errors (MNErrorSaveFailed).
    if (start.errors().empty()) return foundation::Error(MNErrorDomain, MNErrorSaveFailed);
    // Validation can collect several errors, but the answer has room for one code, so the last is
    // taken.
    return start.errors().back();
}

std::optional<foundation::Error> MNWatchAppConnection::endPeriod() {
    MENOLIA_ASSERT_MAIN_THREAD();
    // The watch may end a period that is not open, so the end is not validated; but a request
    // the watch sends again must not leave a second end on the day.
    if (Period::containsPeriodEndDate(now())) return std::nullopt;
    Period end;
    end.setType(Period::PeriodEnd);
    end.setDate(now());
    // Plain save skips the validation used for a start, so a failure is reported with the general
    // code of a failed write.
    if (!end.save()) return foundation::Error(MNErrorDomain, MNErrorSaveFailed);
    return std::nullopt;
}

bool MNWatchAppConnection::updateSymptomsNote(const json& data) {
    MENOLIA_ASSERT_MAIN_THREAD();
    MNNote2 note = MNNote2::createTodayNoteOrUseExisting();
    // A selection that is missing or not an object is passed on as JSON null, so the setter does
    // not meet a string or an array.
    note.setSymptomsWithIDValueDictionary(typedField(data, "selected_symptoms", &json::is_object));
    return note.save();
}

bool MNWatchAppConnection::updateMoodsNote(const json& data) {
    MENOLIA_ASSERT_MAIN_THREAD();
    MNNote2 note = MNNote2::createTodayNoteOrUseExisting();
    // Here the ids come as an array; a field of another kind becomes null.
    note.setMoodsWithIDArray(typedField(data, "selected_moods", &json::is_array));
    return note.save();
}

bool MNWatchAppConnection::updatePillsNote(const json& data) {
    MENOLIA_ASSERT_MAIN_THREAD();
    MNNote2 note = MNNote2::createTodayNoteOrUseExisting();
    note.setPillsWithIDArray(typedField(data, "selected_pills", &json::is_array));
    return note.save();
}

bool MNWatchAppConnection::updateIntimacyNote(const json& data) {
    MENOLIA_ASSERT_MAIN_THREAD();
    MNNote2 note = MNNote2::createTodayNoteOrUseExisting();
    // The four fields are set together, and a missing one reads as false or 0. A request holding
    // just "intimate" as true thus resets the other three to 0, so the watch must send the whole
    // state.
    note.setIntimate(boolField(data, "intimate"));
    note.setIntimateProtected(intField(data, "intimate_protected"));
    note.setIntimateOrgasm(intField(data, "intimate_orgasm"));
    note.setIntimatePosition(intField(data, "intimate_position"));
    return note.save();
}

bool MNWatchAppConnection::updateFertilityNote(const json& data) {
    MENOLIA_ASSERT_MAIN_THREAD();
    // Declared before the transaction, so the handle is released after it and the database stays
    // held while the transaction ends.
    const DatabaseHandle db = MNDataStore::defaultStore().currentDB();
    if (!db) return false;
    // The mucus and the ovulation are one answer of the watch: both are stored or neither.
    Database::Transaction unit(*db);
    // Without a running transaction the two writes could not be undone together, so nothing is
    // changed.
    if (!unit.active()) return false;
    MNNote2 note = MNNote2::createTodayNoteOrUseExisting();
    note.setCm(intField(data, "cm"));
    bool saved = note.save();
    const foundation::Date today = now();
    // False, or a missing field, removes today's ovulation if there is one. True adds one unless
    // the day already has it, so a repeated request leaves a single entry.
    if (saved && !boolField(data, "ovulated_today")) {
        if (auto ovulation = Period::ovulationOnDate(today)) saved = ovulation->remove();
    } else if (saved && !Period::containsOvulationDate(today)) {
        Period ovulation;
        ovulation.setType(Period::Ovulation);
        ovulation.setDate(today);
        saved = ovulation.save();
    }
    // A failed step skips the commit, and a failed commit falls through as well: both end in the
    // rollback, which also undoes the saved note.
    if (saved && unit.commit()) return true;
    unit.rollback();
    return false;
}

bool MNWatchAppConnection::updateWeightNote(const json& data) {
    MENOLIA_ASSERT_MAIN_THREAD();
    MNNote2 note = MNNote2::createTodayNoteOrUseExisting();
    // A missing or non-numeric weight becomes 0 and is stored as such.
    auto weight = static_cast<float>(numberField(data, "weight").value_or(0));
    if (!std::isfinite(weight)) weight = 0; // beyond what a float holds
    // The unit comes from the request, not from the phone's setting, so the number is read as the
    // watch meant it: 70 with unit 1 is stored as about 154.3 pounds.
    if (integerField(data, "weight_unit") == 1 && weight > 0) weight = KilogramsToPounds(weight);
    note.setWeight(weight);
    return note.save();
}

bool MNWatchAppConnection::updateTempNote(const json& data) {
    MENOLIA_ASSERT_MAIN_THREAD();
    MNNote2 note = MNNote2::createTodayNoteOrUseExisting();
    auto temp = static_cast<float>(numberField(data, "temp").value_or(0));
    if (!std::isfinite(temp)) temp = 0;
    // Zero is kept as no reading; converted, it would be stored as about -17.8 °C. With unit 1,
    // 98.6 becomes 37.
    if (integerField(data, "temp_unit") == 1 && temp != 0) temp = FahrenheitToCelsius(temp);
    note.setTemperature(temp);
    return note.save();
}

bool MNWatchAppConnection::updateTextNote(const json& data) {
    MENOLIA_ASSERT_MAIN_THREAD();
    MNNote2 note = MNNote2::createTodayNoteOrUseExisting();
    const json* text = field(data, "text");
    // Kept optional to tell a missing text from an empty one: an empty string still adds a line
    // break to an existing remark. With the remark "tired" and the text "headache", the note gets
    // both, one below the other.
    std::optional<std::string> added;
    if (text && text->is_string()) added = text->get<std::string>();
    const std::optional<std::string> remark = note.remark();
    if (remark && !remark->empty()) {
        // Without a text there is nothing to add to the remark.
        if (added) note.setRemark(*remark + "\n" + *added);
    } else {
        // With no earlier remark the text stands alone, without a leading line break; if the text
        // is missing too, the remark is set to none.
        note.setRemark(added);
    }
    return note.save();
}

// ---- The session's delegate ----------------------------------------------------------------------

void MNWatchAppConnection::sessionDidDeactivate(watch::Session& session) { session.activate(); }

void MNWatchAppConnection::sessionReachabilityDidChange(watch::Session& session) {
    // Losing the watch is what matters here; the services start again with a request that needs
    // them.
    if (session.isReachable()) return;
    // The application's state belongs to the main thread: it is read there.
    std::weak_ptr<MNWatchAppConnection> weak = weak_from_this();
    // The connection may be gone by the time the main thread gets to this, so it is held weakly.
    // The services stop just when the application is in the background, since in other states it
    // may still need them running.
    foundation::dispatchMain([weak] {
        auto self = weak.lock();
        if (self && ui::Application::shared().state() == ui::ApplicationState::Background)
            self->stopDependentServices();
    });
}

void MNWatchAppConnection::didReceiveMessage(watch::Session&, const json& message, watch::ReplyHandler reply) {
    const long function = integerField(message, "function");
    // Accepted numbers run from the first read to the text update. The countdown update lies in
    // between but goes from phone to watch, so it is turned away as a request.
    if (function < MNWatchFunctionGetCountdown || function > MNWatchFunctionUpdateText ||
        function == MNWatchFunctionCountdownUpdate)
        return; // no reply: the watch's own time-out applies
    std::weak_ptr<MNWatchAppConnection> weak = weak_from_this();
    // These changes start the notification and ttc services; the start is queued ahead of the
    // request itself.
    if (function == MNWatchFunctionStartOrEndPeriod || function == MNWatchFunctionRemovePeriodStart ||
        function == MNWatchFunctionUpdateFertility || function == MNWatchFunctionUpdateTemp) {
        foundation::dispatchMain([weak] {
            if (auto self = weak.lock()) self->startDependentServices();
        });
    }
    // The message is copied and the reply moved into the task, because the references given to
    // this method may be gone when it runs. If the connection is gone by then, no reply is sent.
    foundation::dispatchMain([weak, function, message, reply = std::move(reply)] {
        if (auto self = weak.lock()) self->handleRequest(function, message, reply);
    });
}

void MNWatchAppConnection::handleRequest(long function, const json& message, const watch::ReplyHandler& reply) {
    // Missing or malformed data becomes null, and its fields then read as missing. An update of
    // the weight without data therefore stores 0 instead of being refused.
    const json data = typedField(message, "data", &json::is_object);
    auto answer = [&reply](const json& dictionary) {
        // The reply handler may be empty when the sender expects no answer; the change is still
        // made.
        if (reply) reply(dictionary);
    };
    const json ok = {{"status", "ok"}};
    // A change the store refused is answered as a refused period start is, with the code of a
    // failed write: the watch must not show an entry that was lost.
    const json saveFailed = {{"error", true}, {"error_code", MNErrorSaveFailed}};
    // While the store opens, its schema may still be brought up to date on a worker: a change
    // could land in a table about to be rebuilt. None is made, and the watch hears "not ready"
    // as it does for the countdown.
    const bool changes = function == MNWatchFunctionStartOrEndPeriod || function == MNWatchFunctionRemovePeriodStart ||
                         function >= MNWatchFunctionUpdateSymptoms;
    // The test for changes relies on the update functions being numbered from
    // MNWatchFunctionUpdateSymptoms upwards. A new changing function with a lower number must be
    // named there, or it would run while the store opens.
    if (changes && MNDataStore::defaultStore().status() == DataStoreStatusOpening) {
        answer({{"error", 1}});
        return;
    }
    bool saved = false;
    // Reads and period changes answer and return inside their case. Note updates set saved and
    // break, to share the answer and the notification after the switch.
    switch (function) {
    case MNWatchFunctionGetCountdown: answer(handleGetCountdown()); return;
    case MNWatchFunctionStartOrEndPeriod: {
        // Type is read from the message itself, not from its data: 0 or a missing type starts a
        // period, other values end one.
        auto failure = integerField(message, "type") == 0 ? startPeriod() : endPeriod();
        // Success is answered with a fresh countdown, so the watch can show the new state without
        // a second request.
        answer(failure ? json{{"error", true}, {"error_code", failure->code}} : handleGetCountdown());
        // Posted after a refusal too, so observers must read the store and not assume that a
        // period changed.
        notifyWatchAppInitiatedPeriodUpdate();
        return;
    }
    case MNWatchFunctionRemovePeriodStart: {
        auto start = Period::periodStartOnDate(now());
        // No start on today counts as done, so a repeated request gets the countdown and not an
        // error.
        answer(!start || start->remove() ? handleGetCountdown() : saveFailed);
        notifyWatchAppInitiatedPeriodUpdate();
        return;
    }
    case MNWatchFunctionGetSymptoms: answer(handleGetSymptomsNote()); return;
    case MNWatchFunctionGetMoods: answer(handleGetMoodsNote()); return;
    case MNWatchFunctionGetPills: answer(handleGetPillsNote()); return;
    case MNWatchFunctionGetIntimacy: answer(handleGetIntimateNote()); return;
    case MNWatchFunctionGetFertility: answer(handleGetFertilityNote()); return;
    case MNWatchFunctionGetWeight: answer(handleGetWeight()); return;
    case MNWatchFunctionGetTemp: answer(handleGetTemp()); return;
    case MNWatchFunctionUpdateSymptoms: saved = updateSymptomsNote(data); break;
    case MNWatchFunctionUpdateMoods: saved = updateMoodsNote(data); break;
    case MNWatchFunctionUpdatePills: saved = updatePillsNote(data); break;
    case MNWatchFunctionUpdateIntimacy: saved = updateIntimacyNote(data); break;
    case MNWatchFunctionUpdateFertility: saved = updateFertilityNote(data); break;
    case MNWatchFunctionUpdateWeight: saved = updateWeightNote(data); break;
    case MNWatchFunctionUpdateTemp: saved = updateTempNote(data); break;
    case MNWatchFunctionUpdateText: saved = updateTextNote(data); break;
    // Numbers without a case end here with no reply and no notification.
    default: return;
    }
    // The answer goes out before the notification, so the watch does not wait for the phone's
    // observers. The notification follows a failed save as well.
    answer(saved ? ok : saveFailed);
    notifyWatchAppInitiatedNoteUpdate();
}
