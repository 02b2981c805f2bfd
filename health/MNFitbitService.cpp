/*
 * Imports exercise, sleep, nutrition, steps and distance from Fitbit into the day notes and
 * manages the permission for it. Turning a kind on asks the application's own service for an
 * authorisation page; the browser's return address then sets the switches and starts a read.
 * Exercise and sleep arrive as paged lists, the other kinds as one date series each. The savers
 * check every element and edit notes through a batch, and the last read date moves only after a
 * successful commit. Switches and dates live in the user defaults, and a notification tells
 * observers when the import status may have changed.
 */
#include "health/MNFitbitService.h"

#include <algorithm>
#include <any>
#include <cmath>
#include <cstdlib>
#include <utility>

#include <curl/curl.h>

#include "health/MNImportNoteBatch.h"
#include "model/Database.h"
#include "model/DateFunctions.h"
#include "model/MNDataStore.h"
#include "model/MNExercise.h"
#include "model/MNExerciseNote.h"
#include "model/MNNutritionNote.h"
#include "model/MNStepNote.h"
#include "model/TextFunctions.h"
#include "online/MNAccountService.h"
#include "online/MNServiceConfiguration.h"
#include "online/MNWebService.h"
#include "platform/device/Device.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"

using foundation::Date;
using foundation::Localized;
using nlohmann::json;

namespace {

foundation::UserDefaults& defaults() { return foundation::UserDefaults::standard(); }

void setBoolSynchronized(const char* key, bool on) {
    defaults().setBool(key, on);
    defaults().synchronize();
}

const char* switchKey(MNFitbitService::Kind kind) {
    switch (kind) {
    case MNFitbitService::Exercise: return MNFitbitService::EnabledExerciseImportKey;
    case MNFitbitService::Nutrition: return MNFitbitService::EnabledNutritionImportKey;
    case MNFitbitService::Sleep: return MNFitbitService::EnabledSleepImportKey;
    // Steps and distance share one switch, because the person turns them on and off together.
    case MNFitbitService::Step:
    case MNFitbitService::Distance: return MNFitbitService::EnabledStepImportKey;
    }
    return MNFitbitService::EnabledStepImportKey;
}

const char* dateKey(MNFitbitService::Kind kind) {
    switch (kind) {
    case MNFitbitService::Exercise: return MNFitbitService::ExerciseLastAfterReadDateKey;
    case MNFitbitService::Nutrition: return MNFitbitService::NutritionLastReadDateKey;
    case MNFitbitService::Sleep: return MNFitbitService::SleepLastAfterReadDateKey;
    // Unlike the switch, the dates of steps and distance are separate: they are two requests, and
    // one may succeed while the other fails.
    case MNFitbitService::Step: return MNFitbitService::StepLastReadDateKey;
    case MNFitbitService::Distance: return MNFitbitService::DistanceLastReadDateKey;
    }
    return MNFitbitService::DistanceLastReadDateKey;
}

const char* apiPath(MNFitbitService::Kind kind) {
    switch (kind) {
    case MNFitbitService::Exercise: return "/1/user/-/activities/list.json";
    case MNFitbitService::Sleep: return "/1.2/user/-/sleep/list.json";
    case MNFitbitService::Nutrition: return "/1/user/-/foods/log/caloriesIn/date/";
    case MNFitbitService::Step: return "/1/user/-/activities/steps/date/";
    case MNFitbitService::Distance: return "/1/user/-/activities/distance/date/";
    }
    return "";
}

// The name of the array in the reply that holds a kind's elements; replyArray treats a reply
// without it as a failed read.
const char* arrayKey(MNFitbitService::Kind kind) {
    switch (kind) {
    case MNFitbitService::Exercise: return "activities";
    case MNFitbitService::Sleep: return "sleep";
    case MNFitbitService::Nutrition: return "foods-log-caloriesIn";
    case MNFitbitService::Step: return "activities-steps";
    case MNFitbitService::Distance: return "activities-distance";
    }
    return "";
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) text += (text.empty() ? "" : ",") + name;
    return text;
}

// Keeps empty parts, so "a,,b" gives three parts. A text without the separator comes back whole as
// the only part, and the result is never an empty list.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    while (true) {
        const auto at = text.find(separator, from);
        parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) break;
        from = at + 1;
    }
    return parts;
}

// Replies are outside input: a number may come as its text ("8042").
std::optional<double> numberOf(const json& value) {
    if (value.is_number()) {
        const double number = value.get<double>();
        return std::isfinite(number) ? std::optional(number) : std::nullopt;
    }
    if (!value.is_string()) return std::nullopt;
    const std::string& text = value.get_ref<const std::string&>();
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    // The whole text must be a number: "8042" passes, while "8042 steps" stops at the space and is
    // refused. The finite test also drops "inf" and "nan", which strtod accepts.
    if (end != text.c_str() + text.size() || !std::isfinite(number)) return std::nullopt;
    return number;
}

// Log and activity type ids: whole numbers or digit texts, kept as text.
std::optional<std::string> idOf(const json& value) {
    // The unsigned test has to come first, because the library's integer test is also true for
    // unsigned values, and those above the signed range would be changed by the second conversion.
    // A number with a fraction passes neither test and gives none.
    if (value.is_number_unsigned()) return std::to_string(value.get<std::uint64_t>());
    if (value.is_number_integer()) return std::to_string(value.get<std::int64_t>());
    if (!value.is_string()) return std::nullopt;
    const std::string& text = value.get_ref<const std::string&>();
    // Twenty digits are enough for the largest unsigned 64-bit number, so longer texts are
    // refused.
    if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return text;
}

// A missing key or a value that is no object yields a shared null, so calls can be nested without
// checks in between. The result is a reference into the object passed in, which must outlive it;
// do not pass a temporary.
const json& member(const json& object, const char* key) {
    static const json none;
    if (!object.is_object()) return none;
    const auto it = object.find(key);
    return it == object.end() ? none : *it;
}

std::string textOf(const json& value) { return value.is_string() ? value.get<std::string>() : std::string(); }

// The day of a "yyyy-mm-dd" text; 0 when it is no real day.
DayKey dayKeyOf(const json& value) {
    const std::string text = textOf(value);
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return 0;
    int year = 0, month = 0, day = 0;
    ParseYearMonthDayString(text, &year, &month, &day);
    if (year < 1 || !DateFromMonthDayYear(month, day, year)) return 0;
    // Packs the date into one number that sorts by day: 2024-03-05 becomes 20240000 + 300 + 5 =
    // 20240305. No real day gives 0, which is why callers can test the key as a condition.
    return static_cast<DayKey>(year) * 10000 + month * 100 + day;
}

} // namespace

// Created on the first call and kept until the program ends, so the callbacks of this one instance
// may hold a plain this.
MNFitbitService& MNFitbitService::sharedService() {
    struct Shared : MNFitbitService {};
    static Shared shared;
    return shared;
}

MNFitbitService::~MNFitbitService() = default;

// ---- Switches and dates ----

bool MNFitbitService::enabledExerciseImport() const { return defaults().boolForKey(EnabledExerciseImportKey); }
bool MNFitbitService::enabledNutritionImport() const { return defaults().boolForKey(EnabledNutritionImportKey); }
bool MNFitbitService::enabledSleepImport() const { return defaults().boolForKey(EnabledSleepImportKey); }
bool MNFitbitService::enabledStepImport() const { return defaults().boolForKey(EnabledStepImportKey); }
void MNFitbitService::setEnabledExerciseImport(bool on) { setBoolSynchronized(EnabledExerciseImportKey, on); }
void MNFitbitService::setEnabledNutritionImport(bool on) { setBoolSynchronized(EnabledNutritionImportKey, on); }
void MNFitbitService::setEnabledSleepImport(bool on) { setBoolSynchronized(EnabledSleepImportKey, on); }
void MNFitbitService::setEnabledStepImport(bool on) { setBoolSynchronized(EnabledStepImportKey, on); }
void MNFitbitService::setSwitch(Kind kind, bool on) { setBoolSynchronized(switchKey(kind), on); }

foundation::OptionalDate MNFitbitService::lastReadDate(Kind kind) const { return defaults().dateForKey(dateKey(kind)); }

void MNFitbitService::setLastReadDate(Kind kind, foundation::OptionalDate date) {
    if (date) defaults().setDate(dateKey(kind), *date);
    else defaults().removeObjectForKey(dateKey(kind));
    defaults().synchronize();
}

bool MNFitbitService::hasSavedLocallyReadDataFromFitbit() const { return defaults().boolForKey(HasSavedLocallyReadDataKey); }

// The null test matters for the first call with false: without it, an unset key that reads as
// false would look unchanged and nothing would be stored.
void MNFitbitService::setHasSavedLocallyReadDataFromFitbit(bool saved) {
    // Set after every saved page: the file is written again only when it changes.
    if (!defaults().objectForKey(HasSavedLocallyReadDataKey).is_null() && hasSavedLocallyReadDataFromFitbit() == saved) return;
    setBoolSynchronized(HasSavedLocallyReadDataKey, saved);
}

std::vector<std::string> MNFitbitService::currentEnabledTypes() const {
    std::vector<std::string> names;
    if (enabledNutritionImport()) names.push_back(LifestyleKindName(Nutrition));
    if (enabledExerciseImport()) names.push_back(LifestyleKindName(Exercise));
    if (enabledSleepImport()) names.push_back(LifestyleKindName(Sleep));
    if (enabledStepImport()) names.push_back(LifestyleKindName(Step));
    return names;
}

// Names the kinds already on together with the new one, since the request carries the full list. A
// kind that is already on appears twice.
std::vector<std::string> MNFitbitService::currentEnabledTypesAnd(Kind kind) const {
    auto names = currentEnabledTypes();
    names.push_back(LifestyleKindName(kind));
    return names;
}

// Replaces the switches instead of adding to them: all go off first, so a kind missing from the
// list ends up off. Names that match no kind are ignored.
void MNFitbitService::enableImportSettingsGivenEnabledTypes(const std::string& types) {
    disableAllImportSettings();
    for (const std::string& name : split(types, ',')) {
        for (Kind kind : {Exercise, Nutrition, Sleep, Step})
            if (name == LifestyleKindName(kind)) setSwitch(kind, true);
    }
}

void MNFitbitService::disableAllImportSettings() {
    for (Kind kind : {Exercise, Nutrition, Sleep, Step}) setSwitch(kind, false);
}

// Distance is listed here although it has no switch of its own, because it does have its own date.
// Without a date the next read goes back 93 days.
void MNFitbitService::clearAllLastReadDates() {
    for (Kind kind : {Exercise, Nutrition, Sleep, Step, Distance}) setLastReadDate(kind, std::nullopt);
}

void MNFitbitService::post() {
    foundation::NotificationCenter::defaultCenter().post(MNFitbitImportStatusChangedNotification, nullptr,
                                                         std::any(this));
}

// ---- Requests to the maker's service ----

std::shared_ptr<MNServiceTask> MNFitbitService::authorizeFitbitForTypes(const std::vector<std::string>& types,
                                                                        Completion completion, Failure failure) {
    const MNParameters parameters = {{"fitbit[enabled_types]", joined(types)},
                                     {"fitbit[operating_system]", "ios"},
                                     {"fitbit[app_id]", device::ApplicationInfo::main().bundleIdentifier()}};
    auto task = MNWebService::sharedService().post("api/v2/fitbit/authorize.json", parameters, {},
                                                   std::move(completion), std::move(failure));
    authorizeTask_.set(task);
    return task;
}

std::shared_ptr<MNServiceTask> MNFitbitService::disableFitbitForTypes(const std::vector<std::string>& types,
                                                                      Completion completion, Failure failure) {
    auto task = MNWebService::sharedService().post("api/v2/fitbit/disable.json",
                                                   {{"fitbit[disabled_types]", joined(types)}}, {},
                                                   std::move(completion), std::move(failure));
    disableTask_.set(task);
    return task;
}

std::shared_ptr<MNServiceTask> MNFitbitService::disableAllOnCompletion(Completion completion, Failure failure) {
    auto task = MNWebService::sharedService().post("api/v2/fitbit/disable/all.json", {}, {}, std::move(completion),
                                                   std::move(failure));
    disableAllTask_.set(task);
    return task;
}

namespace {
// The authorisation page the reply names: an http(s) address for the browser, or none.
std::optional<std::string> authorizationPage(const json& reply) {
    const std::string url = textOf(member(reply, "url"));
    if (!MNWebService::requestWithURL(url, "GET")) return std::nullopt;
    return url;
}
} // namespace

// Leaves the switch alone while the request and the browser page are under way, and turns it off
// when the request fails, the reply names no page or the page cannot be opened. Turning it on is
// left to resumeAuthorization.
void MNFitbitService::enableImport(Kind kind) {
    authorizeFitbitForTypes(
        currentEnabledTypesAnd(kind),
        [this, kind](const json& reply) {
            // The switch follows the return address, not this reply.
            if (auto page = authorizationPage(reply)) {
                // Ends the wait of an earlier attempt, so that becoming active again does not
                // announce a result for it while the new page is opening.
                awaitingReturn_ = false;
                ui::Application::shared().openURL(*page, [this, kind](bool opened) {
                    if (opened) {
                        awaitReturn();
                        return;
                    }
                    // Nothing took the page (said to the person): the switch goes back off.
                    setSwitch(kind, false);
                    post();
                });
                return;
            }
            // A reply without a usable page is shown like a server failure, through the same alert
            // as a real error 500.
            showImportErrorAlertWithError(foundation::Error(MNWebServiceErrorDomain, 500));
            setSwitch(kind, false);
            post();
        },
        [this, kind](const foundation::Error& error) {
            showImportErrorAlertWithError(error);
            setSwitch(kind, false);
            post();
        });
}

// Renews the permission for the kinds already on. Unlike enableImport it leaves the switches as
// they are when something fails.
void MNFitbitService::reauthorize() {
    authorizeFitbitForTypes(
        currentEnabledTypes(),
        [this](const json& reply) {
            if (auto page = authorizationPage(reply)) ui::Application::shared().openURL(*page);
            else showImportErrorAlertWithError(foundation::Error(MNWebServiceErrorDomain, 500));
        },
        [this](const foundation::Error& error) { showImportErrorAlertWithError(error); });
}

void MNFitbitService::disableImport(Kind kind) {
    disableFitbitForTypes(
        {LifestyleKindName(kind)},
        [this, kind](const json&) {
            setSwitch(kind, false);
            // Forgetting the date makes a later import of this kind start with the long first span
            // again. Steps take the distance date with them, since both hang on one switch.
            setLastReadDate(kind, std::nullopt);
            if (kind == Step) setLastReadDate(Distance, std::nullopt);
            post();
        },
        [this](const foundation::Error&) {
            showDisableErrorAlert();
            // The switch is unchanged here, but observers are still told, so that a control
            // already moved by the person can go back to the stored state.
            post();
        });
}

// Accepts the scheme followed by "://fitbit", at most one slash, and then the end, a query or a
// fragment. So "://fitbit/?status=" passes, while "://fitbitx" and "://fitbit/other" do not.
// Spaces, control characters and anything beyond ASCII are refused before that.
bool MNFitbitService::isReturnAddress(const std::string& url) {
    if (url.size() > 4096) return false;
    for (unsigned char c : url)
        if (c <= ' ' || c >= 0x7f) return false;
    const std::string start = std::string(ReturnScheme) + "://fitbit";
    if (url.compare(0, start.size(), start) != 0) return false;
    std::string rest = url.substr(start.size());
    if (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
    return rest.empty() || rest[0] == '?' || rest[0] == '#';
}

// Covers a person who comes back from the browser without finishing. If the return address did
// arrive, resumeAuthorization has cleared the flag and the observer stays silent.
void MNFitbitService::awaitReturn() {
    awaitingReturn_ = true;
    // The return address arrives before the application becomes active again.
    returnObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
        ui::ApplicationDidBecomeActiveNotification, [this](const foundation::Notification&) {
            // Reads and clears the flag in one step, so one wait announces at most once although
            // the observer stays registered.
            if (!std::exchange(awaitingReturn_, false)) return;
            post();
        });
}

void MNFitbitService::resumeAuthorization(const std::string& url) {
    awaitingReturn_ = false;
    std::string query;
    if (const auto mark = url.find('?'); mark != std::string::npos) query = url.substr(mark + 1);
    // Drops a fragment, which would otherwise stick to the value of the last field.
    query = query.substr(0, query.find('#'));
    const auto fields = ParseQueryString(query);
    // Three outcomes follow. An authorised status takes over the kinds named in the address and
    // reads them, any other given status turns every import off and forgets the dates, and an
    // address without a status changes nothing. Observers are told in all three cases.
    int status = StatusNone;
    if (const auto it = fields.find("status"); it != fields.end()) status = std::atoi(it->second.c_str());
    if (status == StatusAuthorized) {
        const auto types = fields.find("enabled_types");
        takeEnabledTypesAndRead(types == fields.end() ? std::string() : types->second);
    } else if (status != StatusNone) {
        disableAllImportSettings();
        clearAllLastReadDates();
        showImportErrorAlertWithStatus(status);
    }
    post();
}

// ---- Alerts ----

namespace {
void show(const std::string& title, const std::string& message) {
    std::make_shared<ui::AlertView>(title, message, nullptr, Localized("OK"), std::vector<std::string>{})->show();
}
const char* kSignInRequired = "To import from Fitbit, you must be signed in with a Menolia account.";
} // namespace

void MNFitbitService::showSignInRequiredAlert() {
    // Goes through the 401 case of the general error alert, so the sign-in text is kept in one
    // place.
    showImportErrorAlertWithError(foundation::Error(MNWebServiceErrorDomain, 401));
}

void MNFitbitService::showReauthorizeAlert() {
    auto alert = std::make_shared<ui::AlertView>(
        "", Localized("You need to login into your Fitbit account again to continue importing data from Fitbit."),
        ui::Weak<ui::AlertViewDelegate>(this), Localized("Disable"), std::vector<std::string>{Localized("Continue")});
    // Kept only to recognise the alert when it is dismissed; it does not own it.
    reauthorizeAlert_ = alert.get();
    alert->show();
}

void MNFitbitService::showDisableErrorAlert() { show(Localized("Fitbit Disable Failed"), ""); }

// A status not listed here still shows the alert, with its title and no explanation.
void MNFitbitService::showImportErrorAlertWithStatus(int status) {
    std::string message;
    if (status == StatusAccessDenied) message = Localized("Access Denied");
    else if (status == StatusAccountTaken) message = Localized("Fitbit account already taken");
    else if (status == StatusInvalidToken || status == StatusReauthorize) message = Localized("Invalid Token");
    show(Localized("Fitbit Import Failed"), message);
}

void MNFitbitService::showImportErrorAlertWithError(const foundation::Error& error) {
    // This test has to stay ahead of the next one, which accepts every code of the same domain and
    // would show a missing sign-in as a server problem.
    if (error.domain == MNWebServiceErrorDomain && error.code == 401) {
        show(Localized("Error"), Localized(kSignInRequired));
    } else if (error.domain == MNWebServiceErrorDomain) {
        show(Localized("Error") + " " + std::to_string(error.code),
             std::string("There was a problem communicating with the server.  Please try again.") + "\n\n" +
                 MNServiceConfiguration::installedOrProduction()->statusPageSentence());
    } else {
        show(Localized("Fitbit Import Failed"), error.localizedDescription());
    }
}

void MNFitbitService::didDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) {
    if (&alert != reauthorizeAlert_) return;
    // Cleared first, because the alert is finished and its address must not match a later one.
    reauthorizeAlert_ = nullptr;
    if (buttonIndex == alert.firstOtherButtonIndex()) {
        reauthorize();
        return;
    }
    // Any button other than Continue turns the import off. Switches and dates change only once the
    // service has confirmed, so a failure leaves the import as it was.
    disableAllOnCompletion(
        [this](const json&) {
            disableAllImportSettings();
            clearAllLastReadDates();
        },
        [this](const foundation::Error&) { showDisableErrorAlert(); });
}

// ---- Addresses ----

std::string MNFitbitService::trackerBase() const {
    auto configuration = MNWebService::sharedService().configuration();
    std::string base = configuration ? configuration->fitbitHost()
                                     : MNServiceConfiguration::installedOrProduction()->fitbitHost();
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

Date MNFitbitService::readFromDate(foundation::OptionalDate lastRead) {
    const Date now = foundation::Clock::now();
    if (!lastRead) return DateByAddingDaysKeepingLocalTime(now, -93);
    // Reads at least the last 30 days again, so entries that reached the tracker late are still
    // picked up. A last read 5 days ago starts 30 days back, one 60 days ago starts 60 days back,
    // and no earlier read starts 93 days back.
    return std::min(*lastRead, DateByAddingDaysKeepingLocalTime(now, -30));
}

// Ascending order matters: readList takes the last element of a page as the newest one and stores
// its date as progress.
std::string MNFitbitService::readLaterURLForType(Kind kind) const {
    return trackerBase() + apiPath(kind) + "?afterDate=" + YearMonthDayStringFromDate(readFromDate(lastReadDate(kind))) +
           "&sort=asc&limit=" + std::to_string(PageSize) + "&offset=0";
}

// The path from apiPath ends in "date/", so the first and last day are simply appended, with today
// as the last.
std::string MNFitbitService::readTimeSeriesURLForType(Kind kind) const {
    return trackerBase() + apiPath(kind) + YearMonthDayStringFromDate(readFromDate(lastReadDate(kind))) + "/" +
           YearMonthDayStringFromDate(foundation::Clock::now()) + ".json";
}

namespace {
struct Origin {
    std::string scheme, host, port;
    bool operator==(const Origin&) const = default;
};
std::optional<Origin> originOf(const std::string& address) {
    CURLU* url = curl_url();
    if (!url) return std::nullopt;
    std::optional<Origin> origin;
    if (curl_url_set(url, CURLUPART_URL, address.c_str(), 0) == CURLUE_OK) {
        char *scheme = nullptr, *host = nullptr, *port = nullptr;
        if (curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(url, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
            curl_url_get(url, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
            origin = Origin{scheme, host, port};
            // Host names do not depend on case, but the comparison of Origin does.
            for (char& c : origin->host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        // All three pointers start as null and are freed on every path, since an early failure may
        // leave only some of them filled.
        curl_free(scheme);
        curl_free(host);
        curl_free(port);
    }
    curl_url_cleanup(url);
    return origin;
}
} // namespace

// Scheme, host and port must all be equal. The same host on another port, or http in place of
// https, is another origin, and an address that cannot be parsed never matches.
bool MNFitbitService::isTrackerAddress(const std::string& url, const std::string& base) {
    const auto next = originOf(url), own = originOf(base);
    return next && own && (next->scheme == "https" || next->scheme == "http") && *next == *own;
}

// ---- Savers ----

bool MNFitbitService::saveActivityFromLog(const json& log, MNImportNoteBatch& batch) {
    if (!log.is_object()) return false;
    const auto logID = idOf(member(log, "logId"));
    const auto calories = numberOf(member(log, "calories"));
    const auto start = DateFromISO8601MillisString(textOf(member(log, "startTime")));
    // Without an id, a start time and calories above 0 the element is skipped. A missing duration
    // is accepted and counts as 0 minutes.
    if (!logID || !calories || !(*calories > 0) || !start) return false;
    // The duration comes in milliseconds: 1800000 / 60000 gives 30 minutes.
    const double minutes = numberOf(member(log, "duration")).value_or(0) / 60000.0;
    const std::string activityID = idOf(member(log, "activityTypeId")).value_or("");

    // The table of tracker activities keeps the latest name of each type.
    MNExercise exercise;
    // Starting from the stored row keeps its primary key; a type not met before starts as a new
    // exercise marked with the tracker's source type.
    if (auto stored = MNExercise::fitbitExerciseWithActivityID(activityID)) exercise = *stored;
    else exercise.setType(MNLifestyleSourceFitbit);
    exercise.setName(textOf(member(log, "activityName")));
    exercise.setFbActID(activityID);
    if (!exercise.saveFitbit()) {
        // The row only remembers the type's latest name; the entry carries the name itself, so
        // the activity is imported all the same.
    }

    batch.noteOn(*start).editOrAddIfNoneExistsExercise(exercise, static_cast<float>(minutes),
                                                       static_cast<float>(*calories), *logID);
    batch.changed(*start);
    return true;
}

bool MNFitbitService::saveSleepFromSleepLog(const json& log, MNImportNoteBatch& batch) {
    if (!log.is_object()) return false;
    // The note is chosen by the sleep's own day, not by its start. A night that begins on one date
    // and ends on the next is filed under the date the tracker gives.
    const DayKey day = dayKeyOf(member(log, "dateOfSleep"));
    const auto logID = idOf(member(log, "logId"));
    // The tracker writes wall-clock times: read and split in UTC, they keep their digits.
    const auto start = DateFromLocalISO8601MillisString(textOf(member(log, "startTime")));
    const auto end = DateFromLocalISO8601MillisString(textOf(member(log, "endTime")));
    if (!day || !logID || !start || !end) return false;
    MNNote2* note = batch.noteOnDayKey(day);
    if (!note) return false;
    const auto asleep = numberOf(member(log, "minutesAsleep")).value_or(0);
    note->editOrAddIfNoneExistsSleepWithType(MNLifestyleSourceFitbit, DayKeyFromDateUTC(start), TimeKeyFromDateUTC(start),
                                             DayKeyFromDateUTC(end), TimeKeyFromDateUTC(end), *logID,
                                             static_cast<std::int64_t>(asleep) * 60);
    batch.changed(day);
    return true;
}

namespace {
// One element of a date series: its day's note, or none when the element is skipped.
MNNote2* seriesNote(const json& log, MNImportNoteBatch& batch, DayKey& day) {
    if (!log.is_object()) return nullptr;
    day = dayKeyOf(member(log, "dateTime"));
    return day ? batch.noteOnDayKey(day) : nullptr;
}
// The step entry the import keeps up to date (the first of its type, as the note edits it).
const MNStepNote* trackerStepEntry(const MNNote2& note) {
    for (const MNStepNote& entry : note.steps())
        if (entry.type() == MNLifestyleSourceFitbit) return &entry;
    return nullptr;
}
} // namespace

bool MNFitbitService::saveNutritionFromFoodLog(const json& log, MNImportNoteBatch& batch) {
    const auto calories = numberOf(member(log, "value"));
    if (!calories || !(*calories > 0)) return false;
    DayKey day = 0;
    MNNote2* note = seriesNote(log, batch, day);
    if (!note) return false;
    // Every pass reads 30 days again: a day that reads the same is not written again.
    for (const auto& entry : note->nutritions())
        if (entry.type() == MNLifestyleSourceFitbit && entry.calories() == static_cast<float>(*calories)) return false;
    note->editOrAddIfNoneExistsNutritionWithType(MNLifestyleSourceFitbit, static_cast<float>(*calories));
    batch.changed(day);
    return true;
}

bool MNFitbitService::saveStepFromLog(const json& log, MNImportNoteBatch& batch) {
    const auto value = numberOf(member(log, "value"));
    // The limits are checked before the conversion to a whole number. A value below 1 would become
    // 0, and a double too large for the integer type has no defined result.
    if (!value || !(*value >= 1) || *value > 1e12) return false;
    DayKey day = 0;
    MNNote2* note = seriesNote(log, batch, day);
    if (!note) return false;
    if (const MNStepNote* entry = trackerStepEntry(*note); entry && entry->count() == static_cast<std::int64_t>(*value))
        return false;
    // Steps and distance arrive in separate series but belong to one entry of the day, so each
    // saver passes nothing for the half it does not know.
    note->editOrAddIfNoneExistsStepWithType(MNLifestyleSourceFitbit, static_cast<std::int64_t>(*value), std::nullopt);
    batch.changed(day);
    return true;
}

bool MNFitbitService::saveDistanceFromLog(const json& log, MNImportNoteBatch& batch) {
    const auto kilometres = numberOf(member(log, "value"));
    if (!kilometres || !(*kilometres > 0)) return false;
    DayKey day = 0;
    MNNote2* note = seriesNote(log, batch, day);
    if (!note) return false;
    // Converted before the comparison, because the entry holds miles. The same input goes through
    // the same single precision steps each time, so an unchanged day compares equal.
    const float miles = KilometersToMiles(static_cast<float>(*kilometres));
    if (const MNStepNote* entry = trackerStepEntry(*note); entry && entry->distance() == miles) return false;
    note->editOrAddIfNoneExistsStepWithType(MNLifestyleSourceFitbit, std::nullopt, miles);
    batch.changed(day);
    return true;
}

// ---- Reads ----

bool MNFitbitService::canRead() const {
    return MNDataStore::defaultStore().status() != 0 &&
           MNAccountService::sharedService().accountStatus() == MNAccountStatusActive;
}

// Distance is left out on purpose, as it shares the switch of steps; readKinds adds its request.
std::vector<MNFitbitService::Kind> MNFitbitService::kindsOn() const {
    std::vector<Kind> kinds;
    for (Kind kind : {Exercise, Nutrition, Sleep, Step})
        if (defaults().boolForKey(switchKey(kind))) kinds.push_back(kind);
    return kinds;
}

void MNFitbitService::readDataFromFitbit() {
    // The mark is set only once reading is possible, so a call made before the account is active
    // does not use up the single pass. It is set before the requests go out, so a second call
    // meanwhile starts nothing.
    if (hasReadDataFromFitbit_ || !canRead()) return;
    hasReadDataFromFitbit_ = true;
    readKinds(kindsOn());
}

void MNFitbitService::readKinds(const std::vector<Kind>& kinds) {
    auto has = [&](Kind kind) { return std::find(kinds.begin(), kinds.end(), kind) != kinds.end(); };
    if (has(Exercise)) readList(Exercise, readLaterURLForType(Exercise));
    if (has(Nutrition)) readSeries(Nutrition);
    if (has(Sleep)) readList(Sleep, readLaterURLForType(Sleep));
    if (has(Step)) {
        readSeries(Step);
        readSeries(Distance);
    }
}

void MNFitbitService::takeEnabledTypesAndRead(const std::string& types) {
    // Has to be taken before the switches change, or no kind would count as new. If sleep was on
    // and the address names sleep and steps, only steps and their distance are read.
    const std::vector<Kind> before = kindsOn();
    enableImportSettingsGivenEnabledTypes(types);
    if (!hasReadDataFromFitbit_) {
        readDataFromFitbit();
        return;
    }
    // This start's pass ran before these kinds were on: they are read now, once; the kinds it
    // read are not asked again.
    if (!canRead()) return;
    std::vector<Kind> added;
    for (Kind kind : kindsOn())
        if (std::find(before.begin(), before.end(), kind) == before.end()) added.push_back(kind);
    readKinds(added);
}

namespace {
MNHeaderFields bearer() {
    // The token is fetched for each request, so a later page uses the one that is current then.
    return {{"Authorization", "Bearer " + MNAccountService::sharedService().fitbitAccessToken()}};
}
// The reply's array of the kind; none when the reply is not an object holding one, which
// counts as a failed read.
const json* replyArray(const json& reply, MNFitbitService::Kind kind) {
    const json& array = member(reply, arrayKey(kind));
    return array.is_array() ? &array : nullptr;
}
} // namespace

// Counts a read from its request to the end of its reply's work, a next page included.
struct MNFitbitService::ReadUnderWay {
    explicit ReadUnderWay(MNFitbitService& service) : service(&service), generation(service.generation_) {
        ++service.readsUnderWay_;
    }
    ReadUnderWay(const ReadUnderWay&) = delete;
    void finish() {
        // After a stop the count started again from 0.
        if (finished || life.expired() || generation != service->generation_) return;
        finished = true;
        --service->readsUnderWay_;
    }
    MNFitbitService* service;
    std::uint64_t generation;
    // Initialised through service, so it must stay declared after it. It lets a late callback
    // notice that the service is gone before following the pointer.
    std::weak_ptr<const void> life = service->lifetime();
    bool finished = false;
};

namespace {
// Finishes the read when the reply's work returns, unless a next page took it over.
struct FinishRead {
    std::shared_ptr<MNFitbitService::ReadUnderWay> read;
    // Runs on every early return of a reply handler, so none of them has to lower the count
    // itself.
    ~FinishRead() {
        if (read) read->finish();
    }
};
} // namespace

// Reads one page, saves it and asks for the next until the reply names none. A page that cannot be
// saved stops the chain without moving the date, so a later pass covers the same days.
void MNFitbitService::readList(Kind kind, const std::string& url) {
    auto read = std::make_shared<ReadUnderWay>(*this);
    auto task = MNWebService::sharedService().getWithURL(
        url, bearer(),
        [this, kind, read](const json& reply) {
            // Comes before any use of this, which may no longer exist when the reply arrives.
            if (read->life.expired()) return;
            FinishRead finishing{read};
            const json* array = replyArray(reply, kind);
            if (!array) return;
            // The activity names and the notes of one page are written as one unit.
            auto db = MNDataStore::defaultStore().currentDB();
            if (!db) return;
            // Declared after db, so it ends before the connection is released. It is needed
            // because the activity names are saved while the loop runs, but the notes only at the
            // batch's commit; a failure there takes the names back too.
            Database::Transaction unit(*db);
            if (!unit.active()) return;
            MNImportNoteBatch batch;
            for (const json& element : *array) {
                if (kind == Exercise) saveActivityFromLog(element, batch);
                else saveSleepFromSleepLog(element, batch);
            }
            if (!batch.commit() || !unit.commit()) {
                unit.rollback();
                return;
            }
            // Stores progress page by page. If a first import breaks off after a page that ended
            // 50 days ago, the next pass starts there and not 93 days back.
            if (!array->empty()) {
                const json& last = array->back();
                if (kind == Exercise) {
                    if (auto start = DateFromISO8601MillisString(textOf(member(last, "startTime"))))
                        setLastReadDate(kind, start);
                } else if (const DayKey day = dayKeyOf(member(last, "dateOfSleep"))) {
                    setLastReadDate(kind, DateFromDayKey(day));
                }
                setHasSavedLocallyReadDataFromFitbit(true);
            }
            const std::string next = textOf(member(member(reply, "pagination"), "next"));
            if (next.empty()) {
                // Reached only after the last page, when everything up to now has been read.
                setLastReadDate(kind, foundation::Clock::now());
                return;
            }
            // The token goes to the tracker only: any other "next" ends the list unread.
            if (!isTrackerAddress(next, trackerBase())) return;
            // Takes the read away from the guard, so leaving this handler does not count it as
            // finished while another page is due.
            finishing.read.reset();
            foundation::dispatchMain([this, kind, read, next] {
                if (read->life.expired() || read->generation != generation_) return;
                // The next page raises the count before the finished one lowers it, so it goes 1,
                // 2, 1 and does not touch 0 between two pages.
                readList(kind, next);
                read->finish();
            });
        },
        [read](const foundation::Error&) {
            // Dropped: the next pass reads the same span again.
            read->finish();
        });
    readTasks_[kind].set(task);
}

// The whole span comes in one reply, so there are no pages to follow. All the writing goes through
// the batch, so no transaction is opened here.
void MNFitbitService::readSeries(Kind kind) {
    auto read = std::make_shared<ReadUnderWay>(*this);
    auto task = MNWebService::sharedService().getWithURL(
        readTimeSeriesURLForType(kind), bearer(),
        [this, kind, read](const json& reply) {
            if (read->life.expired()) return;
            FinishRead finishing{read};
            const json* array = replyArray(reply, kind);
            if (!array) return;
            MNImportNoteBatch batch;
            for (const json& element : *array) {
                if (kind == Nutrition) saveNutritionFromFoodLog(element, batch);
                else if (kind == Step) saveStepFromLog(element, batch);
                else saveDistanceFromLog(element, batch);
            }
            // A failed commit leaves the date where it was, so the days not saved are still within
            // the next span.
            if (!batch.commit()) return;
            if (!array->empty()) setHasSavedLocallyReadDataFromFitbit(true);
            setLastReadDate(kind, foundation::Clock::now());
        },
        [read](const foundation::Error&) { read->finish(); });
    readTasks_[kind].set(task);
}

void MNFitbitService::cancelAllTasks() {
    readsUnderWay_ = 0;
    for (auto& holder : readTasks_) holder.set(nullptr);
    authorizeTask_.set(nullptr);
    disableTask_.set(nullptr);
    disableAllTask_.set(nullptr);
}
