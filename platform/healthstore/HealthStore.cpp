/*
 * Keeps health samples, deletions and sharing permissions in memory, with an optional JSON file
 * behind them. Saving, deleting, querying and asking for authorization become closures in one
 * queue, and a background worker runs them one after another: each locks the state, works, lets
 * the lock go and then calls its callback. Samples and deletions draw positions from one rising
 * counter, on which an anchor marks a place. A change is counted by save() under the lock and
 * reaches the disk through writeFile() after it. Setup calls such as setFile and addSamples act at
 * once on the calling thread.
 */
#include "platform/healthstore/HealthStore.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>

#include <glib.h>

#include "platform/device/Device.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/MainContextLoop.h"
#include "platform/foundation/Mutex.h"
#include "platform/foundation/RunLoop.h"

namespace healthstore {

using foundation::Date;
using foundation::Error;
using nlohmann::json;

// ---- Types and units ----

namespace {

struct TypeInfo {
    SampleType type;
    const char* name;
};
// The names are written to the store's file and looked up again on reading. decode refuses a file
// with an unknown sample type, so renaming an entry makes files that hold the old name unreadable.
constexpr TypeInfo kTypes[] = {
    {SampleType::basalBodyTemperature, "basalBodyTemperature"},
    {SampleType::cervicalMucusQuality, "cervicalMucusQuality"},
    {SampleType::menstrualFlow, "menstrualFlow"},
    {SampleType::ovulationTestResult, "ovulationTestResult"},
    {SampleType::sexualActivity, "sexualActivity"},
    {SampleType::intermenstrualBleeding, "intermenstrualBleeding"},
    {SampleType::bodyMass, "bodyMass"},
    {SampleType::dietaryEnergy, "dietaryEnergy"},
    {SampleType::sleepAnalysis, "sleepAnalysis"},
    {SampleType::stepCount, "stepCount"},
    {SampleType::distanceWalkingRunning, "distanceWalkingRunning"},
    {SampleType::workout, "workout"},
};

// What a unit measures. Two units convert into each other only when their kinds are equal; none
// marks the types that carry no quantity.
enum class Kind { temperature, mass, energy, count, length, none };

Kind unitKind(Unit unit) {
    switch (unit) {
    case Unit::degreeCelsius:
    case Unit::degreeFahrenheit: return Kind::temperature;
    case Unit::pound:
    case Unit::kilogram: return Kind::mass;
    case Unit::kilocalorie: return Kind::energy;
    case Unit::count: return Kind::count;
    case Unit::mile:
    case Unit::kilometer: return Kind::length;
    }
    return Kind::none;
}

// Types that fall to the default hold a category value or a workout. isQuantityType rests on this,
// so a new quantity type needs its case here or its samples are treated as categories.
Kind typeKind(SampleType type) {
    switch (type) {
    case SampleType::basalBodyTemperature: return Kind::temperature;
    case SampleType::bodyMass: return Kind::mass;
    case SampleType::dietaryEnergy: return Kind::energy;
    case SampleType::stepCount: return Kind::count;
    case SampleType::distanceWalkingRunning: return Kind::length;
    default: return Kind::none;
    }
}

// The unit sums are kept in.
Unit baseUnit(SampleType type) {
    // The default serves step counts; types without a quantity land there too, but
    // statisticsCollection refuses those before it asks for a unit.
    switch (typeKind(type)) {
    case Kind::temperature: return Unit::degreeCelsius;
    case Kind::mass: return Unit::kilogram;
    case Kind::energy: return Unit::kilocalorie;
    case Kind::length: return Unit::kilometer;
    default: return Unit::count;
    }
}

constexpr double kKilogramsPerPound = 0.45359237;
constexpr double kKilometersPerMile = 1.609344;

// To the kind's base unit (°C, kg, kcal, count, km) and back.
double toBase(double value, Unit unit) {
    // 98.6 degF gives (98.6 - 32) * 5 / 9 = 37 degC, and 150 lb gives 68.0388555 kg. Units that
    // are already the base of their kind pass through unchanged.
    switch (unit) {
    case Unit::degreeFahrenheit: return (value - 32.0) * 5.0 / 9.0;
    case Unit::pound: return value * kKilogramsPerPound;
    case Unit::mile: return value * kKilometersPerMile;
    default: return value;
    }
}

// The inverse of toBase, so both switches must list the same units: 37 degC gives 37 * 9 / 5 + 32
// = 98.6 degF.
double fromBase(double value, Unit unit) {
    switch (unit) {
    case Unit::degreeFahrenheit: return value * 9.0 / 5.0 + 32.0;
    case Unit::pound: return value / kKilogramsPerPound;
    case Unit::mile: return value / kKilometersPerMile;
    default: return value;
    }
}

// ---- Local time ----

std::tm localParts(Date date) {
    // floor, not a plain cast, keeps times before 1970 in the right second: -0.5 belongs to second
    // -1, while a cast would give 0.
    std::time_t t = static_cast<std::time_t>(std::floor(date.timeIntervalSince1970()));
    std::tm parts{};
    localtime_r(&t, &parts);
    return parts;
}

// Takes the month as 1 to 12 and the full year. mktime carries fields that are out of range, which
// days() relies on: day 0 is the last day of the month before, and day 32 of January is 1
// February.
Date localDate(int year, int month, int day, int hour, int minute, int second) {
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // A negative value lets mktime work out whether summer time holds at that date; 0 would read
    // summer times as standard time and shift them.
    parts.tm_isdst = -1;
    return Date(static_cast<double>(mktime(&parts)));
}

// Local time without a zone and without fractions of a second, in the form that dateFromJSON reads
// back.
std::string readableDate(Date date) {
    std::tm parts = localParts(date);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    return text;
}

// Takes seconds since 1970 or a local time, with or without seconds; anything else gives nullopt.
std::optional<Date> dateFromJSON(const json& value) {
    if (value.is_number()) {
        double seconds = value.get<double>();
        if (!std::isfinite(seconds)) return std::nullopt;
        return Date(seconds);
    }
    if (!value.is_string()) return std::nullopt;
    const std::string text = value.get<std::string>();
    // s starts at 0 because the form without seconds never sets it.
    int y, mo, d, h, mi, s = 0;
    char tail = 0;
    // The last %c catches trailing text: a clean time with seconds fills 6 fields, and
    // "2018-04-01T07:10:30Z" fills 7 and is refused.
    int n = std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail);
    if (n == 5) {
        // Five fields can also mean that the text broke off after the minutes. This second scan
        // puts the tail right behind them, so "2018-04-01T07:10" still gives 5, while
        // "2018-04-01T07:10x" gives 6 and is refused.
        n = std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d%c", &y, &mo, &d, &h, &mi, &tail);
        if (n != 5) return std::nullopt;
    } else if (n != 6) {
        return std::nullopt;
    }
    // Needed because mktime would carry such fields instead of refusing them: month 13 would
    // quietly become January of the next year.
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59)
        return std::nullopt;
    return localDate(y, mo, d, h, mi, s);
}

} // namespace

// Built once on first use from kTypes, in the table's order, so a type added there shows up here
// as well.
const std::vector<SampleType>& allSampleTypes() {
    static const std::vector<SampleType> all = [] {
        std::vector<SampleType> out;
        for (const auto& info : kTypes) out.push_back(info.type);
        return out;
    }();
    return all;
}

// Gives an empty text for a type that kTypes lacks.
const char* typeName(SampleType type) {
    for (const auto& info : kTypes)
        if (info.type == type) return info.name;
    return "";
}

std::optional<SampleType> typeNamed(std::string_view name) {
    for (const auto& info : kTypes)
        if (name == info.name) return info.type;
    return std::nullopt;
}

bool isQuantityType(SampleType type) { return typeKind(type) != Kind::none; }

// These symbols go into the JSON of samples, and unitNamed finds units by comparing with them, so
// a changed symbol no longer matches what was written before.
const char* unitSymbol(Unit unit) {
    switch (unit) {
    case Unit::degreeCelsius: return "degC";
    case Unit::degreeFahrenheit: return "degF";
    case Unit::pound: return "lb";
    case Unit::kilogram: return "kg";
    case Unit::kilocalorie: return "kcal";
    case Unit::count: return "count";
    case Unit::mile: return "mi";
    case Unit::kilometer: return "km";
    }
    return "";
}

std::optional<Unit> unitNamed(std::string_view symbol) {
    // A unit missing from this list could be written through unitSymbol but not read back.
    for (Unit unit : {Unit::degreeCelsius, Unit::degreeFahrenheit, Unit::pound, Unit::kilogram, Unit::kilocalorie,
                      Unit::count, Unit::mile, Unit::kilometer})
        if (symbol == unitSymbol(unit)) return unit;
    return std::nullopt;
}

// The first test keeps out types without a quantity, whatever the unit.
bool unitFits(SampleType type, Unit unit) { return isQuantityType(type) && typeKind(type) == unitKind(unit); }

// Converts by way of the kind's base unit, so each unit needs only one factor. Asking across
// kinds, such as kilograms of a distance, gives NaN.
double Quantity::doubleValue(Unit in) const {
    if (unitKind(in) != unitKind(unit)) return std::nan("");
    // Returns the stored number itself: going to the base unit and back could change its last
    // digits.
    if (in == unit) return value;
    return fromBase(toBase(value, unit), in);
}

// ---- Samples ----

Sample Sample::quantitySample(SampleType type, Quantity quantity, Date start, Date end, Metadata metadata) {
    Sample s;
    s.type = type;
    s.quantity = quantity;
    s.startDate = start;
    s.endDate = end;
    s.metadata = std::move(metadata);
    return s;
}

// Leaves quantity unset, which save() demands of every type that is not a quantity type.
Sample Sample::categorySample(SampleType type, int value, Date start, Date end, Metadata metadata) {
    Sample s;
    s.type = type;
    s.value = value;
    s.startDate = start;
    s.endDate = end;
    s.metadata = std::move(metadata);
    return s;
}

Sample Sample::workoutSample(int activityType, Date start, Date end, std::optional<Quantity> energy) {
    Sample s;
    s.type = SampleType::workout;
    s.startDate = start;
    s.endDate = end;
    // The duration is the whole span from start to end, in seconds. A sample read from JSON may
    // state a different one.
    s.workout = WorkoutFigures{activityType, end.timeIntervalSince(start), energy};
    return s;
}

std::optional<MetadataValue> Sample::metadataValue(const std::string& key) const {
    auto it = metadata.find(key);
    if (it == metadata.end()) return std::nullopt;
    return it->second;
}

// The counterpart of sampleFromJSON. With readableDates the dates are local times cut to whole
// seconds; otherwise they are seconds since 1970 and keep their fractions.
json sampleToJSON(const Sample& sample, bool readableDates) {
    auto date = [&](Date d) -> json {
        if (readableDates) return readableDate(d);
        return d.timeIntervalSince1970();
    };
    json out = {{"id", sample.identifier}, {"type", typeName(sample.type)}};
    if (sample.quantity) {
        out["value"] = sample.quantity->value;
        // A quantity keeps the unit it was stored in; nothing is converted to the base unit here.
        out["unit"] = unitSymbol(sample.quantity->unit);
    } else if (sample.type != SampleType::workout) {
        out["value"] = sample.value;
    }
    out["start"] = date(sample.startDate);
    out["end"] = date(sample.endDate);
    json metadata = json::object();
    // The visit writes each value with its own type, a boolean as true or false and an integer as
    // a number, and sampleFromJSON picks the type back from that.
    for (const auto& [key, value] : sample.metadata)
        std::visit([&metadata, &key = key](auto v) { metadata[key] = v; }, value);
    out["metadata"] = std::move(metadata);
    out["source"] = sample.source;
    if (sample.workout) {
        json w = {{"activityType", sample.workout->activityType}, {"duration", sample.workout->duration}};
        // Energy goes out in kilocalories whatever unit it holds, since the field carries no unit
        // and sampleFromJSON takes it as kilocalories.
        if (sample.workout->totalEnergyBurned)
            w["energy"] = sample.workout->totalEnergyBurned->doubleValue(Unit::kilocalorie);
        out["workout"] = std::move(w);
    }
    return out;
}

// Stops at the first thing that does not fit, puts the reason in problem if the caller gave one,
// and returns nullopt. Fields it does not know are ignored, which lets encode put a "position"
// beside the sample's own.
std::optional<Sample> sampleFromJSON(const json& in, std::string* problem) {
    auto fail = [&](const std::string& why) -> std::optional<Sample> {
        if (problem) *problem = why;
        return std::nullopt;
    };
    if (!in.is_object()) return fail("a sample is a JSON object");
    Sample s;
    if (!in.contains("type") || !in["type"].is_string()) return fail("a sample needs a \"type\"");
    auto type = typeNamed(in["type"].get<std::string>());
    if (!type) return fail("unknown sample type \"" + in["type"].get<std::string>() + "\"");
    s.type = *type;
    // The identifier may be missing here and then stays empty; decode is stricter and refuses a
    // stored sample without one.
    if (in.contains("id")) {
        if (!in["id"].is_string()) return fail("\"id\" is a text");
        s.identifier = in["id"].get<std::string>();
    }
    if (!in.contains("start")) return fail("a sample needs a \"start\"");
    auto start = dateFromJSON(in["start"]);
    if (!start) return fail("\"start\" is seconds since 1970 or a local time like 2018-04-01T07:10");
    s.startDate = *start;
    if (in.contains("end")) {
        auto end = dateFromJSON(in["end"]);
        if (!end) return fail("\"end\" is seconds since 1970 or a local time like 2018-04-01T07:10");
        s.endDate = *end;
    } else {
        // Without an end the sample is a single moment.
        s.endDate = s.startDate;
    }
    if (s.endDate < s.startDate) return fail("a sample cannot end before it starts");
    if (isQuantityType(s.type)) {
        if (!in.contains("value") || !in["value"].is_number()) return fail("a quantity sample needs a number \"value\"");
        if (!in.contains("unit") || !in["unit"].is_string()) return fail("a quantity sample needs a \"unit\"");
        // Unknown units and units of another kind are refused alike, so a quantity that gets
        // through can be converted to the type's base unit.
        auto unit = unitNamed(in["unit"].get<std::string>());
        if (!unit || !unitFits(s.type, *unit)) return fail("\"unit\" does not fit the sample type");
        double value = in["value"].get<double>();
        if (!std::isfinite(value)) return fail("\"value\" must be finite");
        s.quantity = Quantity{value, *unit};
    } else if (s.type == SampleType::workout) {
        WorkoutFigures w;
        if (in.contains("workout")) {
            const json& f = in["workout"];
            if (!f.is_object()) return fail("\"workout\" is an object");
            if (f.contains("activityType")) {
                if (!f["activityType"].is_number_integer()) return fail("\"activityType\" is an integer");
                w.activityType = f["activityType"].get<int>();
            }
            if (f.contains("duration")) {
                if (!f["duration"].is_number() || !std::isfinite(f["duration"].get<double>()) ||
                    f["duration"].get<double>() < 0)
                    return fail("\"duration\" is seconds");
                // A stated duration is kept even when it differs from the span between start and
                // end.
                w.duration = f["duration"].get<double>();
            } else {
                // From 07:00 to 07:45 this gives 2700 seconds.
                w.duration = s.endDate.timeIntervalSince(s.startDate);
            }
            // A null energy counts as none given.
            if (f.contains("energy") && !f["energy"].is_null()) {
                if (!f["energy"].is_number() || !std::isfinite(f["energy"].get<double>()))
                    return fail("\"energy\" is kilocalories");
                w.totalEnergyBurned = Quantity{f["energy"].get<double>(), Unit::kilocalorie};
            }
        } else {
            w.duration = s.endDate.timeIntervalSince(s.startDate);
        }
        s.workout = w;
    } else {
        if (!in.contains("value") || !in["value"].is_number_integer()) return fail("a category sample needs an integer \"value\"");
        s.value = in["value"].get<int>();
    }
    if (in.contains("metadata")) {
        const json& m = in["metadata"];
        if (!m.is_object()) return fail("\"metadata\" is an object");
        // Values are limited to the two kinds written here. A text or a fraction fails the whole
        // sample rather than being dropped.
        for (const auto& [key, value] : m.items()) {
            if (value.is_boolean()) s.metadata[key] = value.get<bool>();
            else if (value.is_number_integer()) s.metadata[key] = value.get<std::int64_t>();
            else return fail("metadata values are booleans or integers");
        }
    }
    if (in.contains("source")) {
        if (!in["source"].is_string()) return fail("\"source\" is a text");
        s.source = in["source"].get<std::string>();
    }
    return s;
}

// ---- Predicates ----

Predicate Predicate::startAtOrAfter(Date date) {
    Predicate p;
    p.clauses_.push_back([date](const Sample& s) { return s.startDate >= date; });
    return p;
}

// Takes in from and leaves out before, so neighbouring ranges that share a bound never both match
// the same sample.
Predicate Predicate::startWithin(Date from, Date before) {
    Predicate p;
    p.clauses_.push_back([from, before](const Sample& s) { return s.startDate >= from && s.startDate < before; });
    return p;
}

Predicate Predicate::sourceIs(std::string bundleIdentifier) {
    Predicate p;
    p.clauses_.push_back([id = std::move(bundleIdentifier)](const Sample& s) { return s.source == id; });
    return p;
}

Predicate Predicate::sourceIsNot(std::string bundleIdentifier) {
    Predicate p;
    p.clauses_.push_back([id = std::move(bundleIdentifier)](const Sample& s) { return s.source != id; });
    return p;
}

Predicate Predicate::metadataEquals(std::string key, MetadataValue value) {
    Predicate p;
    p.clauses_.push_back([key = std::move(key), value](const Sample& s) {
        auto found = s.metadataValue(key);
        // A sample without the key never matches, not even when the value asked for is false or 0.
        if (!found) return false;
        // A boolean stored as 0 or 1 equals the same boolean, as the platform's numbers do.
        auto number = [](const MetadataValue& v) {
            return std::visit([](auto x) { return static_cast<std::int64_t>(x); }, v);
        };
        return number(*found) == number(value);
    });
    return p;
}

// The choices become one clause, so the result can still be joined to others with &&. An empty
// list matches nothing.
Predicate Predicate::anyOf(std::vector<Predicate> choices) {
    Predicate p;
    p.clauses_.push_back([choices = std::move(choices)](const Sample& s) {
        return std::any_of(choices.begin(), choices.end(), [&](const Predicate& choice) { return choice.matches(s); });
    });
    return p;
}

// Both sides' clauses are put in one list of a new predicate; neither operand changes.
Predicate Predicate::operator&&(const Predicate& other) const {
    Predicate p = *this;
    p.clauses_.insert(p.clauses_.end(), other.clauses_.begin(), other.clauses_.end());
    return p;
}

// All clauses must hold. A predicate without clauses therefore matches every sample, because
// all_of is true for an empty list.
bool Predicate::matches(const Sample& sample) const {
    return std::all_of(clauses_.begin(), clauses_.end(), [&](const auto& clause) { return clause(sample); });
}

// ---- Anchors ----

namespace {
// Anchor::fromText demands this exact start, so changing it makes anchor texts that were handed
// out earlier unreadable.
constexpr const char* kAnchorPrefix = "healthstore-anchor:";
}

std::string Anchor::text() const { return kAnchorPrefix + std::to_string(position_); }

std::optional<Anchor> Anchor::fromText(const std::string& text) {
    const std::string prefix = kAnchorPrefix;
    // The size test also refuses the bare prefix, so at least one digit is left for stoull, which
    // throws on an empty text.
    if (text.size() <= prefix.size() || text.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    const std::string digits = text.substr(prefix.size());
    // stoull throws on overflow. The largest number of 19 digits, 9999999999999999999, is below
    // the 64-bit limit of 18446744073709551615, so this length always fits. The digit test also
    // keeps out signs and spaces, which stoull would accept.
    if (digits.size() > 19 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return Anchor(std::stoull(digits));
}

// ---- Statistics ----

StatisticsCollection::StatisticsCollection(Date anchorDate, Unit unit, std::vector<std::pair<Date, double>> starts)
    : anchor_(anchorDate), unit_(unit), starts_(std::move(starts)) {
    // days() searches starts_ by bisection, which needs this order; the pairs come in the order
    // the samples were stored.
    std::sort(starts_.begin(), starts_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

// Returns one entry for each day from the one holding `from` to the one holding `to`, both
// included. The anchor lends only its time of day, which is where every day begins; its date plays
// no part.
std::vector<StatisticsCollection::Day> StatisticsCollection::days(Date from, Date to) const {
    // Days follow the calendar, not 86,400 seconds: a day across a clock change is 23 or 25 hours.
    const std::tm anchorParts = localParts(anchor_);
    auto startOfDayHolding = [&](Date date) {
        std::tm parts = localParts(date);
        Date start = localDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, anchorParts.tm_hour,
                               anchorParts.tm_min, anchorParts.tm_sec);
        // With days that start at 04:00, 02:30 on 5 April comes before that day's start, so it
        // belongs to the day that began on 4 April at 04:00.
        if (start > date) {
            start = localDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday - 1, anchorParts.tm_hour,
                              anchorParts.tm_min, anchorParts.tm_sec);
        }
        return start;
    };
    // Steps by the calendar and sets the anchor's time of day anew, so an hour gained or lost in
    // one day is not carried into the next ones.
    auto nextDay = [&](Date start) {
        std::tm parts = localParts(start);
        return localDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday + 1, anchorParts.tm_hour,
                         anchorParts.tm_min, anchorParts.tm_sec);
    };
    std::vector<Day> out;
    if (to < from) return out;
    for (Date start = startOfDayHolding(from); start <= to;) {
        Date end = nextDay(start);
        // Guards against an endless loop should the next start ever fail to lie later than this
        // one.
        if (!(end > start)) break;
        auto first = std::lower_bound(starts_.begin(), starts_.end(), start,
                                      [](const auto& item, Date d) { return item.first < d; });
        Day day{start, end, std::nullopt};
        double sum = 0;
        bool any = false;
        // A day holds its start but not its end, so a sample right at the boundary counts once, in
        // the later day. The whole value goes to the day the sample starts in, even if it ends in
        // the next.
        for (auto it = first; it != starts_.end() && it->first < end; ++it) {
            sum += it->second;
            any = true;
        }
        // A day without samples has no sum at all, which tells it apart from a day whose values
        // add up to 0.
        if (any) day.sum = Quantity{sum, unit_};
        out.push_back(day);
        start = end;
    }
    return out;
}

// ---- The store ----

namespace {

// decode refuses a file with any other number, so it has to change when the layout does.
constexpr int kFormat = 1;

// These words go into the file, and decode compares with the same three.
const char* answerName(AuthorizationAnswer answer) {
    switch (answer) {
    case AuthorizationAnswer::grant: return "grant";
    case AuthorizationAnswer::deny: return "deny";
    case AuthorizationAnswer::fail: return "fail";
    }
    return "grant";
}

Error storeError(long code, const std::string& description) {
    return Error::withDescription(ErrorDomain, code, description);
}

} // namespace

// Everything the worker needs. It is held by shared_ptr, and each queued closure and the running
// drain hold one too, so it outlives the work under way. One mutex guards the state and another
// the queue; requests run with the queue's lock free, so new ones can be submitted meanwhile.
struct HealthStore::Impl : std::enable_shared_from_this<HealthStore::Impl> {
    struct Stored {
        Sample sample;
        std::uint64_t position = 0;
    };
    // What stays of a deleted sample, so that an anchored query can report its identifier later.
    struct Deleted {
        std::string id;
        SampleType type;
        std::uint64_t position = 0;
    };
    // What the file holds. Replacing it with a fresh State starts the store anew; held requests,
    // failing types and the current usage texts live outside it.
    struct State {
        bool available = true;
        AuthorizationAnswer answer = AuthorizationAnswer::grant;
        std::map<SampleType, SharingStatus> sharing;
        std::set<SampleType> readDenied;
        std::vector<Stored> samples;
        std::vector<Deleted> deleted;
        // The last position given out. Additions and deletions each take the next one, so their
        // order can be compared.
        std::uint64_t position = 0;
        // Saved with the state, so identifiers go on after a file is loaded instead of repeating
        // ones already used.
        std::uint64_t nextId = 1;
        std::vector<AuthorizationRequest> requests;
    };

    mutable foundation::Mutex mutex; // the state and the file
    // Changes of the state, and as many as the file holds.
    std::uint64_t changes GUARDED_BY(mutex) = 0, written GUARDED_BY(mutex) = 0;
    // Orders the file's writes: each writes the newest state.
    foundation::Mutex fileMutex;
    State state GUARDED_BY(mutex);
    std::filesystem::path file GUARDED_BY(mutex);
    // Types whose queries are made to fail. They are not written to the file, and setFile leaves
    // them as they are; only reset and setQueriesFail change them.
    std::set<SampleType> failing GUARDED_BY(mutex);
    std::string readUsage GUARDED_BY(mutex), shareUsage GUARDED_BY(mutex);

    // Requests waiting for the worker, held back, or under way.
    foundation::Mutex queueMutex;
    std::condition_variable queueChanged;
    std::deque<std::function<void()>> ready GUARDED_BY(queueMutex);
    std::deque<std::function<void()>> held GUARDED_BY(queueMutex);
    bool holding GUARDED_BY(queueMutex) = false;
    // True from the moment a drain is dispatched until it finds the queue empty. It keeps a second
    // drain from starting, and with that the requests from overlapping.
    bool draining GUARDED_BY(queueMutex) = false;
    // Counts requests that are ready or running, but not held ones, so waiting for idle does not
    // hang on answers that are held back.
    std::size_t inFlight GUARDED_BY(queueMutex) = 0;
    bool answered GUARDED_BY(queueMutex) = false; // an answer came since the main loop last looked

    // ---- Persistence (call with `mutex` held) ----

    static json encode(const State& state) {
        json sharing = json::object();
        for (const auto& [type, status] : state.sharing) sharing[typeName(type)] = static_cast<int>(status);
        json readDenied = json::array();
        for (SampleType type : state.readDenied) readDenied.push_back(typeName(type));
        json samples = json::array();
        for (const Stored& stored : state.samples) {
            // The position is added beside the sample's own fields, since sampleToJSON knows
            // nothing of it.
            json item = sampleToJSON(stored.sample);
            item["position"] = stored.position;
            samples.push_back(std::move(item));
        }
        json deleted = json::array();
        for (const Deleted& d : state.deleted)
            deleted.push_back({{"id", d.id}, {"type", typeName(d.type)}, {"position", d.position}});
        json requests = json::array();
        for (const AuthorizationRequest& r : state.requests) {
            json share = json::array(), read = json::array();
            for (SampleType t : r.share) share.push_back(typeName(t));
            for (SampleType t : r.read) read.push_back(typeName(t));
            requests.push_back({{"share", share}, {"read", read}, {"readUsage", r.readUsage}, {"shareUsage", r.shareUsage}});
        }
        return {{"format", kFormat},
                {"available", state.available},
                {"authorizationAnswer", answerName(state.answer)},
                {"sharing", sharing},
                {"readDenied", readDenied},
                {"position", state.position},
                {"nextId", state.nextId},
                {"samples", samples},
                {"deleted", deleted},
                {"authorizationRequests", requests}};
    }

    // Takes the file as a whole or not at all: a missing key, a wrong type or an unknown sample
    // type gives nullopt, and setFile then moves the file aside.
    static std::optional<State> decode(const std::string& text) {
        json in = foundation::parseKeepingBytes(text);
        if (!in.is_object() || in.value("format", json()) != kFormat) return std::nullopt;
        // at() and get() throw on missing keys and wrong types, so the catch below covers whatever
        // is not tested by hand.
        try {
            State s;
            s.available = in.at("available").get<bool>();
            const std::string answer = in.at("authorizationAnswer").get<std::string>();
            if (answer == "grant") s.answer = AuthorizationAnswer::grant;
            else if (answer == "deny") s.answer = AuthorizationAnswer::deny;
            else if (answer == "fail") s.answer = AuthorizationAnswer::fail;
            else return std::nullopt;
            for (const auto& [name, status] : in.at("sharing").items()) {
                auto type = typeNamed(name);
                int value = status.get<int>();
                if (!type || value < 0 || value > 2) return std::nullopt;
                s.sharing[*type] = static_cast<SharingStatus>(value);
            }
            for (const json& name : in.at("readDenied")) {
                auto type = typeNamed(name.get<std::string>());
                if (!type) return std::nullopt;
                s.readDenied.insert(*type);
            }
            s.position = in.at("position").get<std::uint64_t>();
            s.nextId = in.at("nextId").get<std::uint64_t>();
            std::set<std::string> ids;
            for (const json& item : in.at("samples")) {
                auto sample = sampleFromJSON(item);
                // Identifiers must be present and unique; insert reports a repeated one through
                // its second value.
                if (!sample || sample->identifier.empty() || !ids.insert(sample->identifier).second) return std::nullopt;
                const auto position = item.at("position").get<std::uint64_t>();
                // The counter can never be behind a stored sample. If it were, new samples would
                // get positions already used, and anchors past them would miss those samples.
                if (position > s.position) return std::nullopt;
                s.samples.push_back({std::move(*sample), position});
            }
            for (const json& item : in.at("deleted")) {
                auto type = typeNamed(item.at("type").get<std::string>());
                if (!type) return std::nullopt;
                s.deleted.push_back({item.at("id").get<std::string>(), *type, item.at("position").get<std::uint64_t>()});
            }
            for (const json& item : in.at("authorizationRequests")) {
                AuthorizationRequest r;
                // Unknown names are skipped here rather than failing the file: these entries only
                // record what was asked for and decide no permission.
                for (const json& n : item.at("share"))
                    if (auto t = typeNamed(n.get<std::string>())) r.share.insert(*t);
                for (const json& n : item.at("read"))
                    if (auto t = typeNamed(n.get<std::string>())) r.read.insert(*t);
                r.readUsage = item.value("readUsage", std::string());
                r.shareUsage = item.value("shareUsage", std::string());
                s.requests.push_back(std::move(r));
            }
            return s;
        } catch (const json::exception&) {
            return std::nullopt;
        }
    }

    // The state changed: the file is written by writeFile, after the lock is let go.
    void save() REQUIRES(mutex) { ++changes; }

    // Writes the newest state to the file: copied under the state's lock, encoded and written
    // outside it, so that readers of the state (the main loop's) never wait for the disk.
    void writeFile() {
        // Taken before the state's lock, as in setFile; taking the two in opposite orders could
        // deadlock.
        foundation::MutexLock writing(fileMutex);
        State copy;
        std::filesystem::path to;
        std::uint64_t version = 0;
        {
            foundation::MutexLock lock(mutex);
            // With nothing new, or with no file set, there is nothing to write. Callers can
            // therefore call this after any request, failed ones included.
            if (changes == written || file.empty()) {
                written = changes;
                return;
            }
            copy = state;
            to = file;
            version = changes;
        }
        // Other applications' texts are kept byte for byte, UTF-8 or not.
        foundation::writeFileAtomically(to, foundation::jsonKeepingBytes(encode(copy), 1, '\t'));
        foundation::MutexLock lock(mutex);
        // Stores the version that was copied, not the current count. If the copy was taken at
        // change 7 and change 8 came during the write, written becomes 7 and the next call still
        // sees something to write.
        written = version;
    }

    std::string newIdentifier() REQUIRES(mutex) { return "sample-" + std::to_string(state.nextId++); }

    // ---- Requests ----

    void submit(std::function<void()> request) {
        foundation::MutexLock lock(queueMutex);
        if (holding) {
            held.push_back(std::move(request));
            return;
        }
        start(std::move(request));
    }

    // Queues a request and makes sure that a drain is under way. inFlight rises under the same
    // lock, so pending() and waitUntilIdle() know of the request as soon as it is queued.
    void start(std::function<void()> request) REQUIRES(queueMutex) {
        ready.push_back(std::move(request));
        ++inFlight;
        if (draining) return;
        draining = true;
        // The closure holds the Impl, so the drain can finish even if the HealthStore is gone by
        // then.
        foundation::dispatchBackground([self = shared_from_this()] { self->drain(); });
    }

    void drain() {
        for (;;) {
            std::function<void()> request;
            {
                foundation::MutexLock lock(queueMutex);
                if (ready.empty()) {
                    // Cleared under the same lock that found the queue empty. A request started
                    // before this is still picked up here, and one started after it dispatches a
                    // new drain, so none is stranded.
                    draining = false;
                    return;
                }
                request = std::move(ready.front());
                ready.pop_front();
            }
            // Runs without the queue's lock, because the request's callback may submit the next
            // request, and submit takes that lock.
            request();
            {
                foundation::MutexLock lock(queueMutex);
                // Both change under one lock, so pending() never sees a moment with nothing in
                // flight and no answer noted, and the loop does not stop before it has looked at
                // the answer.
                --inFlight;
                answered = true;
            }
            queueChanged.notify_all();
            // A main loop waiting for it in the toolkit's context looks again.
            g_main_context_wakeup(nullptr);
        }
    }

    // The main loop waits for an answer by turning the toolkit's context, never by sleeping
    // here: its timers and frames go on while the worker writes the file.
    bool pump(double maxWait) {
        // Waits only outside a dispatch and only while an answer is still due. If the answer comes
        // between this test and the wait, the wakeup sent by drain makes the coming wait return at
        // once.
        if (maxWait > 0 && g_main_depth() == 0 && waitingForAnswer()) {
            foundation::turnDefaultContext(maxWait);
        }
        foundation::MutexLock lock(queueMutex);
        // Tells the loop whether an answer came since the last call, and resets the mark so that
        // each one is reported once.
        bool was = answered;
        answered = false;
        return was;
    }

    bool waitingForAnswer() {
        foundation::MutexLock lock(queueMutex);
        return !answered && inFlight > 0;
    }

    // Inside a dispatch of the toolkit's loop that loop delivers the answers (they post to the
    // main loop, which wakes it): waiting there would hold the window.
    bool pending() {
        if (g_main_depth() > 0) return false;
        foundation::MutexLock lock(queueMutex);
        return inFlight > 0 || answered;
    }

    // Blocks the calling thread until nothing is ready or running. It must not be called from a
    // request's callback: that request still counts as in flight, so the wait would never end.
    void waitUntilIdle() {
        foundation::MutexLock lock(queueMutex);
        lock.wait(queueChanged, [&]() REQUIRES(queueMutex) { return inFlight == 0; });
    }

    std::optional<Error> unavailable() const REQUIRES(mutex) {
        if (state.available) return std::nullopt;
        return storeError(ErrorNotAvailable, "Health data is not available on this device.");
    }

    // Gives samples in the order they were stored, not by date. A type whose reading is denied
    // gives an empty list and no error, so a caller cannot tell it from a type without data.
    std::vector<Sample> matching(SampleType type, const Predicate& predicate) const REQUIRES(mutex) {
        std::vector<Sample> out;
        if (state.readDenied.count(type)) return out;
        for (const Stored& stored : state.samples)
            if (stored.sample.type == type && predicate.matches(stored.sample)) out.push_back(stored.sample);
        return out;
    }
};

HealthStore::HealthStore() : impl_(std::make_shared<Impl>()) {
    // The loop waits for answers under way, so tests and scripts need no sleeps.
    std::weak_ptr<Impl> weak = impl_;
    // The closures hold the Impl weakly, so being registered with the loop does not keep the store
    // alive; once it is gone they report no work.
    foundation::RunLoop::main().addExternalWorkSource({
        [weak](double maxWait) {
            auto impl = weak.lock();
            return impl ? impl->pump(maxWait) : false;
        },
        [weak] {
            auto impl = weak.lock();
            return impl ? impl->pending() : false;
        },
        {},
        {},
        [] { g_main_context_wakeup(nullptr); },
    });
}

HealthStore& HealthStore::shared() {
    // Created on first use and never deleted, so the worker and the main loop can still use it
    // while the program's static objects are being destroyed.
    static HealthStore* store = new HealthStore();
    return *store;
}

bool HealthStore::isHealthDataAvailable() {
    auto& impl = *shared().impl_;
    foundation::MutexLock lock(impl.mutex);
    return impl.state.available;
}

void HealthStore::setHealthDataAvailable(bool available) {
    auto& impl = *shared().impl_;
    {
        foundation::MutexLock lock(impl.mutex);
        impl.state.available = available;
        impl.save();
    }
    impl.writeFile();
}

// Drops held requests without calling their callbacks, lets running ones end and then empties the
// state. The file on disk stays as it is: the path is forgotten, so later changes are kept in
// memory only.
void HealthStore::reset() {
    auto& impl = *shared().impl_;
    {
        foundation::MutexLock lock(impl.queueMutex);
        impl.held.clear();
        // Done in a block of its own because waitUntilIdle takes the same lock.
        impl.holding = false;
    }
    // Comes before the clearing, or a request still running could put its samples into the emptied
    // state.
    impl.waitUntilIdle();
    foundation::MutexLock lock(impl.mutex);
    impl.state = Impl::State{};
    // Positions and identifiers start again from the beginning, so anchors taken before a reset do
    // not fit the new state.
    impl.file.clear();
    impl.failing.clear();
    impl.readUsage.clear();
    impl.shareUsage.clear();
}

std::string HealthStore::ownSource() { return device::ApplicationInfo::main().bundleIdentifier(); }

// Applies the answer set beforehand by setAuthorizationAnswer to all the types at once. With fail
// the permissions stay as they were, but the request is still recorded and saved.
void HealthStore::requestAuthorization(const std::set<SampleType>& share, const std::set<SampleType>& read, Done done) {
    impl_->submit([impl = impl_, share, read, done = std::move(done)] {
        std::optional<Error> error;
        {
            foundation::MutexLock lock(impl->mutex);
            error = impl->unavailable();
            if (!error) {
                // The usage texts are copied as they stand when the request runs, so later changes
                // to them do not alter the record.
                impl->state.requests.push_back({share, read, impl->readUsage, impl->shareUsage});
                switch (impl->state.answer) {
                case AuthorizationAnswer::grant:
                    for (SampleType t : share) impl->state.sharing[t] = SharingStatus::sharingAuthorized;
                    // Reading is allowed unless a type is in readDenied, so granting removes it
                    // from there; sharing is the other way round and needs an entry of its own.
                    for (SampleType t : read) impl->state.readDenied.erase(t);
                    break;
                case AuthorizationAnswer::deny:
                    for (SampleType t : share) impl->state.sharing[t] = SharingStatus::sharingDenied;
                    for (SampleType t : read) impl->state.readDenied.insert(t);
                    break;
                case AuthorizationAnswer::fail:
                    error = storeError(ErrorAuthorizationFailed, AuthorizationFailedDescription);
                    break;
                }
                impl->save();
            }
        }
        impl->writeFile();
        // Called with the state's lock free, so the callback may use methods that take it, such as
        // authorizationStatus. The same holds for the callbacks of the other requests.
        if (done) done(!error, error);
    });
}

void HealthStore::setUsageDescriptions(std::string read, std::string share) {
    foundation::MutexLock lock(impl_->mutex);
    impl_->readUsage = std::move(read);
    impl_->shareUsage = std::move(share);
}

// Speaks of sharing only. Denied reading is not told here; it shows merely as queries that find
// nothing.
SharingStatus HealthStore::authorizationStatus(SampleType type) const {
    foundation::MutexLock lock(impl_->mutex);
    auto it = impl_->state.sharing.find(type);
    return it == impl_->state.sharing.end() ? SharingStatus::notDetermined : it->second;
}

// Saves all the samples or none: each is checked before the first is stored, and the first that
// fails decides the error.
void HealthStore::save(std::vector<Sample> samples, Done done) {
    impl_->submit([impl = impl_, samples = std::move(samples), done = std::move(done)]() mutable {
        std::optional<Error> error;
        {
            foundation::MutexLock lock(impl->mutex);
            error = impl->unavailable();
            for (const Sample& s : samples) {
                // Also skips the checks when the store is unavailable, so that error is not
                // replaced by a later one.
                if (error) break;
                auto status = impl->state.sharing.find(s.type);
                if (status == impl->state.sharing.end() || status->second != SharingStatus::sharingAuthorized)
                    error = storeError(ErrorNotAuthorized, std::string("Not authorized to share ") + typeName(s.type) + ".");
                else if (s.endDate < s.startDate)
                    error = storeError(ErrorInvalidArgument, "A sample cannot end before it starts.");
                else if (isQuantityType(s.type) != s.quantity.has_value() ||
                         (s.quantity && (!unitFits(s.type, s.quantity->unit) || !std::isfinite(s.quantity->value))))
                    error = storeError(ErrorInvalidArgument, std::string("The quantity does not fit ") + typeName(s.type) + ".");
            }
            if (!error && !samples.empty()) {
                const std::string source = ownSource();
                for (Sample& s : samples) {
                    // The store sets identifier and source itself, whatever the caller filled in;
                    // deleteObjects later goes by this source.
                    s.identifier = impl->newIdentifier();
                    s.source = source;
                    impl->state.samples.push_back({std::move(s), ++impl->state.position});
                }
                impl->save();
            }
        }
        impl->writeFile();
        if (done) done(!error, error);
    });
}

void HealthStore::deleteObjects(SampleType type, const Predicate& predicate, DeleteDone done) {
    impl_->submit([impl = impl_, type, predicate, done = std::move(done)] {
        std::optional<Error> error;
        std::size_t count = 0;
        {
            foundation::MutexLock lock(impl->mutex);
            error = impl->unavailable();
            // Deleting needs the same permission as sharing.
            auto status = impl->state.sharing.find(type);
            if (!error && (status == impl->state.sharing.end() || status->second != SharingStatus::sharingAuthorized))
                error = storeError(ErrorNotAuthorized, std::string("Not authorized to delete ") + typeName(type) + ".");
            if (!error) {
                // Only what this application wrote may go; another app's samples are not ours.
                const std::string own = ownSource();
                auto& samples = impl->state.samples;
                // The stable form keeps the remaining samples in rising position, which
                // anchoredQuery needs when it stops at its limit.
                auto kept = std::stable_partition(samples.begin(), samples.end(), [&](const Impl::Stored& s) {
                    return !(s.sample.type == type && s.sample.source == own && predicate.matches(s.sample));
                });
                // Each deletion takes a new position: with the counter at 10, two deleted samples
                // get 11 and 12, so an anchor taken at 10 reports both next time.
                for (auto it = kept; it != samples.end(); ++it)
                    impl->state.deleted.push_back({it->sample.identifier, type, ++impl->state.position});
                count = static_cast<std::size_t>(samples.end() - kept);
                samples.erase(kept, samples.end());
                if (count > 0) impl->save();
            }
        }
        impl->writeFile();
        if (done) done(!error, count, error);
    });
}

void HealthStore::querySamples(SampleType type, const Predicate& predicate, std::size_t limit, SamplesDone done) {
    impl_->submit([impl = impl_, type, predicate, limit, done = std::move(done)] {
        std::optional<Error> error;
        std::vector<Sample> found;
        {
            foundation::MutexLock lock(impl->mutex);
            error = impl->unavailable();
            if (!error && impl->failing.count(type))
                error = storeError(ErrorQueryFailed, std::string("The query of ") + typeName(type) + " failed.");
            if (!error) {
                found = impl->matching(type, predicate);
                // Keeps those stored first, not the latest by date. A limit of 0 means no limit.
                if (limit > 0 && found.size() > limit) found.resize(limit);
            }
        }
        if (done) done(std::move(found), error);
    });
}

// Gives what was added or deleted after the anchor, and a new anchor to go on from. Without an
// anchor it starts at 0, before the first position.
void HealthStore::anchoredQuery(SampleType type, const Predicate& predicate, std::optional<Anchor> anchor,
                                std::size_t limit, AnchoredDone done) {
    impl_->submit([impl = impl_, type, predicate, anchor, limit, done = std::move(done)] {
        std::optional<Error> error;
        AnchoredResult result;
        {
            foundation::MutexLock lock(impl->mutex);
            error = impl->unavailable();
            if (!error && impl->failing.count(type))
                error = storeError(ErrorQueryFailed, std::string("The query of ") + typeName(type) + " failed.");
            if (!error) {
                const std::uint64_t after = anchor ? anchor->position() : 0;
                std::uint64_t reached = impl->state.position;
                if (!impl->state.readDenied.count(type)) {
                    for (const Impl::Stored& s : impl->state.samples) {
                        if (s.position <= after || s.sample.type != type || !predicate.matches(s.sample)) continue;
                        // Tested only once a further match is at hand, so exactly `limit` matches
                        // count as complete and the anchor moves to the newest position. With
                        // matches at 3, 5 and 8 and a limit of 2, the query returns 3 and 5,
                        // reached becomes 7, and the next one begins with 8.
                        if (limit > 0 && result.samples.size() == limit) {
                            // The next query continues where this one stopped.
                            reached = s.position - 1;
                            break;
                        }
                        result.samples.push_back(s.sample);
                    }
                    // Deletions past reached wait for the next query, because the new anchor does
                    // not cover them yet.
                    for (const Impl::Deleted& d : impl->state.deleted)
                        if (d.type == type && d.position > after && d.position <= reached) result.deletedIds.push_back(d.id);
                }
                // An anchor ahead of the counter, for instance one kept from before a reset, is
                // handed back unchanged rather than moved backwards.
                result.newAnchor = Anchor(std::max(after, reached));
            }
        }
        if (done) done(std::move(result), error);
    });
}

void HealthStore::statisticsCollection(SampleType type, const Predicate& predicate, Date anchorDate, StatisticsDone done) {
    impl_->submit([impl = impl_, type, predicate, anchorDate, done = std::move(done)] {
        std::optional<Error> error;
        std::optional<StatisticsCollection> statistics;
        {
            foundation::MutexLock lock(impl->mutex);
            error = impl->unavailable();
            if (!error && !isQuantityType(type))
                error = storeError(ErrorInvalidArgument, std::string("No sums of ") + typeName(type) + ".");
            if (!error && impl->failing.count(type))
                error = storeError(ErrorQueryFailed, std::string("The query of ") + typeName(type) + " failed.");
            if (!error) {
                // All values are brought to one unit before they are summed, so body masses saved
                // in pounds and in kilograms can stand in the same collection.
                const Unit unit = baseUnit(type);
                std::vector<std::pair<Date, double>> starts;
                for (const Sample& s : impl->matching(type, predicate))
                    starts.emplace_back(s.startDate, s.quantity->doubleValue(unit));
                statistics.emplace(anchorDate, unit, std::move(starts));
            }
        }
        if (done) done(std::move(statistics), error);
    });
}

// Switches to another file and loads it, dropping the state held so far. A missing file is a fresh
// start and no error; it is created by the first change that is written.
std::optional<Error> HealthStore::setFile(const std::filesystem::path& file) {
    // A write under way ends first: it would land over the file read here.
    foundation::MutexLock writing(impl_->fileMutex);
    foundation::MutexLock lock(impl_->mutex);
    impl_->file = file;
    impl_->state = Impl::State{};
    // The fresh or loaded state counts as written, so nothing goes to the new file until something
    // changes.
    impl_->written = impl_->changes;
    if (file.empty()) return std::nullopt;
    std::error_code ec;
    // When the check itself fails, the file may well exist, so the code goes on to read it instead
    // of taking it for missing.
    if (!std::filesystem::exists(file, ec) && !ec) return std::nullopt;
    if (auto text = foundation::readFile(file)) {
        if (auto state = Impl::decode(*text)) {
            impl_->state = std::move(*state);
            return std::nullopt;
        }
    }
    // Kept for whoever can mend it; the store starts empty beside it.
    const auto aside = foundation::keepFileAside(file, ".unreadable");
    if (aside.empty()) {
        // Without the path, later changes cannot overwrite the file that could be neither read nor
        // moved.
        impl_->file.clear();
        return storeError(ErrorInvalidArgument, "The health store file " + file.string() +
                                                    " could not be read nor moved aside; the store is kept in memory only.");
    }
    return storeError(ErrorInvalidArgument,
                      "The health store file could not be read and was kept as " + aside.string() + "; the store starts empty.");
}

void HealthStore::setAuthorizationAnswer(AuthorizationAnswer answer) {
    {
        foundation::MutexLock lock(impl_->mutex);
        impl_->state.answer = answer;
        impl_->save();
    }
    impl_->writeFile();
}

AuthorizationAnswer HealthStore::authorizationAnswer() const {
    foundation::MutexLock lock(impl_->mutex);
    return impl_->state.answer;
}

// Puts samples in directly, on the calling thread and without asking for availability or
// permission. An empty source becomes kOtherSource, while a given one is kept. Returns the samples
// with their new identifiers.
std::vector<Sample> HealthStore::addSamples(std::vector<Sample> samples) {
    {
        foundation::MutexLock lock(impl_->mutex);
        for (Sample& s : samples) {
            s.identifier = impl_->newIdentifier();
            if (s.source.empty()) s.source = kOtherSource;
            // Takes positions from the same counter as save(), so anchored queries report these
            // samples too. The sample is copied because the list is returned as well.
            impl_->state.samples.push_back({s, ++impl_->state.position});
        }
        impl_->save();
    }
    impl_->writeFile();
    return samples;
}

// Looks straight at the state: denied reading, unavailability and failing queries make no
// difference here.
std::vector<Sample> HealthStore::samples(std::optional<SampleType> type) const {
    foundation::MutexLock lock(impl_->mutex);
    std::vector<Sample> out;
    for (const Impl::Stored& s : impl_->state.samples)
        if (!type || s.sample.type == *type) out.push_back(s.sample);
    return out;
}

std::vector<AuthorizationRequest> HealthStore::authorizationRequests() const {
    foundation::MutexLock lock(impl_->mutex);
    return impl_->state.requests;
}

// Affects requests submitted from now on. Turning it off does not start those already held; they
// stay until releaseNextAnswer takes them or reset drops them.
void HealthStore::setHoldsAnswers(bool hold) {
    foundation::MutexLock lock(impl_->queueMutex);
    impl_->holding = hold;
}

std::size_t HealthStore::heldAnswerCount() const {
    foundation::MutexLock lock(impl_->queueMutex);
    return impl_->held.size();
}

// Starts the oldest held request, even while holding is still on, and returns false when there is
// none. The request itself has not run until now, so it works on the state as it is at its
// release.
bool HealthStore::releaseNextAnswer() {
    foundation::MutexLock lock(impl_->queueMutex);
    if (impl_->held.empty()) return false;
    auto request = std::move(impl_->held.front());
    impl_->held.pop_front();
    impl_->start(std::move(request));
    return true;
}

// Makes sample, anchored and statistics queries of this type end in ErrorQueryFailed; saving and
// deleting are not affected. The mark is looked at when a query runs, not when it is submitted.
void HealthStore::setQueriesFail(SampleType type, bool fail) {
    foundation::MutexLock lock(impl_->mutex);
    if (fail) impl_->failing.insert(type);
    else impl_->failing.erase(type);
}

void HealthStore::waitUntilIdle() { impl_->waitUntilIdle(); }

} // namespace healthstore
