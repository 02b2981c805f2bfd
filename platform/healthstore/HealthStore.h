#pragma once
// The device's health data store: samples of cycle signs, body measurements and activity that
// several applications write and read, with the user's permission per type. The headless
// stand-in keeps its samples and permissions in a file of the data folder, answers every
// request on a worker thread as a phone's store does, and can be steered: available or not,
// how the next authorisation request is answered, answers held back and released one at a
// time, one type's queries failing.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"

namespace healthstore {

enum class SampleType {
    basalBodyTemperature,
    cervicalMucusQuality,
    menstrualFlow,
    ovulationTestResult,
    sexualActivity,
    intermenstrualBleeding,
    bodyMass,
    dietaryEnergy,
    sleepAnalysis,
    stepCount,
    distanceWalkingRunning,
    workout,
};
const std::vector<SampleType>& allSampleTypes();
const char* typeName(SampleType type);
std::optional<SampleType> typeNamed(std::string_view name);
// Quantity types carry a quantity; the workout type its own figures; the rest a category value.
bool isQuantityType(SampleType type);

enum class Unit { degreeCelsius, degreeFahrenheit, pound, kilogram, kilocalorie, count, mile, kilometer };
const char* unitSymbol(Unit unit); // "degC", "degF", "lb", "kg", "kcal", "count", "mi", "km"
std::optional<Unit> unitNamed(std::string_view symbol);
// Whether a quantity of `type` may be given in `unit` (temperature, mass, energy, count, length).
bool unitFits(SampleType type, Unit unit);

struct Quantity {
    double value = 0;
    Unit unit = Unit::count;
    // The same amount in another unit of its kind; NaN across kinds.
    double doubleValue(Unit in) const;
    bool operator==(const Quantity&) const = default;
};

using MetadataValue = std::variant<bool, std::int64_t>;
using Metadata = std::map<std::string, MetadataValue>;

// The platform's own metadata keys.
inline constexpr const char* MetadataKeyMenstrualCycleStart = "MenstrualCycleStart";
inline constexpr const char* MetadataKeySexualActivityProtectionUsed = "SexualActivityProtectionUsed";

// Category values of sleep analysis.
enum SleepValue : int { SleepInBed = 0, SleepAsleep = 1, SleepAwake = 2 };

struct WorkoutFigures {
    int activityType = 0;
    double duration = 0; // seconds
    std::optional<Quantity> totalEnergyBurned;
    bool operator==(const WorkoutFigures&) const = default;
};

struct Sample {
    std::string identifier; // given by the store when saved
    SampleType type = SampleType::stepCount;
    std::optional<Quantity> quantity; // quantity types
    int value = 0;                    // category types
    foundation::Date startDate;
    foundation::Date endDate;
    Metadata metadata;
    std::string source; // the bundle identifier of the application that wrote it
    std::optional<WorkoutFigures> workout;

    static Sample quantitySample(SampleType type, Quantity quantity, foundation::Date start, foundation::Date end,
                                 Metadata metadata = {});
    static Sample categorySample(SampleType type, int value, foundation::Date start, foundation::Date end,
                                 Metadata metadata = {});
    static Sample workoutSample(int activityType, foundation::Date start, foundation::Date end,
                                std::optional<Quantity> energy = std::nullopt);
    std::optional<MetadataValue> metadataValue(const std::string& key) const;
};

// JSON form of a sample: "id", "type", "value" (with "unit" for quantities), "start", "end",
// "metadata" (texts to booleans or integers), "source", "workout" {"activityType", "duration",
// "energy" in kilocalories}. Dates are seconds since 1970, or with `readableDates` local times
// like "2018-04-01T07:10:00"; both are read back.
nlohmann::json sampleToJSON(const Sample& sample, bool readableDates = false);
// None, with the reason in `problem`, when the object is not a sample.
std::optional<Sample> sampleFromJSON(const nlohmann::json& json, std::string* problem = nullptr);

// Which samples a query, a deletion or a sum looks at; clauses joined with && must all hold.
class Predicate {
public:
    Predicate() = default; // every sample
    static Predicate startAtOrAfter(foundation::Date date);
    // start in [from, before)
    static Predicate startWithin(foundation::Date from, foundation::Date before);
    static Predicate sourceIs(std::string bundleIdentifier);
    static Predicate sourceIsNot(std::string bundleIdentifier);
    static Predicate metadataEquals(std::string key, MetadataValue value);
    // Holds when one of `choices` holds (none: never).
    static Predicate anyOf(std::vector<Predicate> choices);
    Predicate operator&&(const Predicate& other) const;
    bool matches(const Sample& sample) const;

private:
    std::vector<std::function<bool(const Sample&)>> clauses_;
};

// Where an anchored query continues; kept by callers as text.
class Anchor {
public:
    explicit Anchor(std::uint64_t position = 0) : position_(position) {}
    std::string text() const;
    // None for a text this store did not give.
    static std::optional<Anchor> fromText(const std::string& text);
    std::uint64_t position() const { return position_; }
    bool operator==(const Anchor&) const = default;

private:
    std::uint64_t position_;
};

struct AnchoredResult {
    std::vector<Sample> samples;          // added after the anchor, oldest first
    std::vector<std::string> deletedIds;  // deleted after the anchor
    Anchor newAnchor{0};
};

// Cumulative sums per interval of one day, aligned to the anchor date's local time of day.
class StatisticsCollection {
public:
    struct Day {
        foundation::Date start;
        foundation::Date end;
        std::optional<Quantity> sum; // none when no sample started in the day
    };
    // Every day from the one holding `from` to the one holding `to`, in order.
    std::vector<Day> days(foundation::Date from, foundation::Date to) const;

    // Built by the store.
    StatisticsCollection(foundation::Date anchorDate, Unit unit, std::vector<std::pair<foundation::Date, double>> starts);

private:
    foundation::Date anchor_;
    Unit unit_;
    std::vector<std::pair<foundation::Date, double>> starts_; // sample start, amount in unit_
};

enum class SharingStatus { notDetermined = 0, sharingDenied = 1, sharingAuthorized = 2 };
enum class AuthorizationAnswer { grant, deny, fail };

inline constexpr const char* ErrorDomain = "HealthStoreErrorDomain";
enum ErrorCode : long {
    ErrorNotAvailable = 1,
    ErrorAuthorizationFailed = 2,
    ErrorInvalidArgument = 3,
    ErrorNotAuthorized = 4,
    ErrorQueryFailed = 5,
};
// What the stand-in answers to a failed authorisation request.
inline constexpr const char* AuthorizationFailedDescription = "The health data could not be reached. Please try again.";

struct AuthorizationRequest {
    std::set<SampleType> share;
    std::set<SampleType> read;
    // What the platform would show the user about reading and about writing.
    std::string readUsage;
    std::string shareUsage;
};

class HealthStore {
public:
    using Done = std::function<void(bool success, const std::optional<foundation::Error>& error)>;
    using DeleteDone = std::function<void(bool success, std::size_t deleted, const std::optional<foundation::Error>&)>;
    using SamplesDone = std::function<void(std::vector<Sample> samples, const std::optional<foundation::Error>&)>;
    using AnchoredDone = std::function<void(AnchoredResult result, const std::optional<foundation::Error>&)>;
    using StatisticsDone =
        std::function<void(std::optional<StatisticsCollection> statistics, const std::optional<foundation::Error>&)>;

    static HealthStore& shared();

    // Whether this device keeps health data (available unless steered otherwise).
    static bool isHealthDataAvailable();
    static void setHealthDataAvailable(bool available);
    // Tests: a fresh store in memory, available and granting; held answers are dropped.
    static void reset();

    // The source this application's samples carry.
    static std::string ownSource();

    // ---- Requests; every answer comes on a worker thread ----
    // Asks the user for sharing and reading; answered as steered (by default granted).
    void requestAuthorization(const std::set<SampleType>& share, const std::set<SampleType>& read, Done done);
    SharingStatus authorizationStatus(SampleType type) const;
    // The application's own words for why it reads and why it writes health data, shown by the
    // platform when it asks; the stand-in records them with each request.
    void setUsageDescriptions(std::string read, std::string share);
    // Saves as this application's samples; fails unless sharing of each type is authorised.
    void save(std::vector<Sample> samples, Done done);
    // Deletes this application's samples of the type that match; the others stay.
    void deleteObjects(SampleType type, const Predicate& predicate, DeleteDone done);
    // limit 0: no limit. Oldest first.
    void querySamples(SampleType type, const Predicate& predicate, std::size_t limit, SamplesDone done);
    void anchoredQuery(SampleType type, const Predicate& predicate, std::optional<Anchor> anchor, std::size_t limit,
                       AnchoredDone done);
    // Daily cumulative sums of a quantity type over the samples that match.
    void statisticsCollection(SampleType type, const Predicate& predicate, foundation::Date anchorDate,
                              StatisticsDone done);

    // ---- Steering (tests and the headless runner) ----
    // Where the state is kept (empty: memory only); replaces the state by the file's. A file
    // that cannot be read is moved aside (".unreadable") and the store starts empty; the
    // answer says so.
    std::optional<foundation::Error> setFile(const std::filesystem::path& file);
    void setAuthorizationAnswer(AuthorizationAnswer answer);
    AuthorizationAnswer authorizationAnswer() const;
    // Samples of other applications (a sample without a source gets kOtherSource), saved at
    // once; answers the stored samples with their identifiers.
    static constexpr const char* kOtherSource = "org.example.healthsource";
    std::vector<Sample> addSamples(std::vector<Sample> samples);
    // Every stored sample, oldest first; of one type when given.
    std::vector<Sample> samples(std::optional<SampleType> type = std::nullopt) const;
    std::vector<AuthorizationRequest> authorizationRequests() const;

    // Held answers wait until released, oldest first.
    void setHoldsAnswers(bool hold);
    std::size_t heldAnswerCount() const;
    bool releaseNextAnswer();
    // Queries (sample, anchored, statistics) of the type answer with an error.
    void setQueriesFail(SampleType type, bool fail);
    // Waits until every released request has been answered.
    void waitUntilIdle();

    struct Impl;

private:
    HealthStore();
    std::shared_ptr<Impl> impl_;
};

} // namespace healthstore
