/*
 * Turns the centre's saved state into JSON text and back. Pending and delivered entries share one
 * request encoding, and each kind adds its own keys to the same object. Decoding first requires a
 * JSON object of the right format and otherwise gives nothing. After that, the reading helpers
 * throw on a bad value and readEntry turns the exception into a false, so one bad entry is dropped
 * or one field reset while the rest is kept. Those helpers must therefore be called inside
 * readEntry.
 */
#include "platform/notifications/StateFile.h"

#include <cmath>
#include <set>

#include "platform/foundation/JsonText.h"

namespace notifications {
namespace {

using nlohmann::json;

// decodeState accepts only this number, and isLaterFormat reports those above it, so raising it
// makes decodeState refuse files already written.
constexpr int kFormat = 1;

// Thrown by the reading helpers and caught in readEntry. It carries nothing, since the caller only
// learns that the read failed.
struct Damaged {};

json encodeRequest(const Request& r) {
    json out = {{"identifier", r.identifier},
                {"fireDate", r.fireDate.timeIntervalSince1970()},
                {"repeat", static_cast<unsigned>(r.repeat)},
                {"alertBody", r.alertBody},
                {"sound", r.sound},
                {"userInfo", r.userInfo}};
    // The optional keys are written only when set; decodeRequest takes an absent key as unset, not
    // as damage.
    if (r.badgeNumber) out["badgeNumber"] = *r.badgeNumber;
    if (!r.thread.empty()) out["thread"] = r.thread;
    if (r.wallClock) {
        const WallClock& w = *r.wallClock;
        // Seconds and fraction travel as one number, 5 and 0.25 as 5.25, and wallClockField splits
        // them again.
        out["wallClock"] = {w.year, w.month, w.day, w.hour, w.minute, w.second + w.fraction};
    }
    return out;
}

template <typename T>
T field(const json& object, const char* name) {
    auto it = object.find(name);
    if (it == object.end()) throw Damaged{};
    return it->get<T>(); // a mistyped value throws json's own exception
}

foundation::Date dateField(const json& object, const char* name) {
    double seconds = field<double>(object, name);
    if (!std::isfinite(seconds)) throw Damaged{};
    return foundation::Date(seconds);
}

// A whole number within [low, high], read without casting a value out of range.
long boundedNumber(const json& value, long low, long high) {
    if (!value.is_number()) throw Damaged{};
    const double number = value.get<double>();
    // Written as a negated test so that NaN, which fails every comparison, is refused as well. A
    // number such as 2.5 differs from its floor and is refused too.
    if (!(number >= static_cast<double>(low) && number <= static_cast<double>(high)) || number != std::floor(number))
        throw Damaged{};
    return static_cast<long>(number);
}

WallClock wallClockField(const json& in) {
    // The size is checked before any element is indexed. The seconds may have a fraction, so they
    // cannot go through boundedNumber and are checked apart.
    if (!in.is_array() || in.size() != 6 || !in[5].is_number()) throw Damaged{};
    WallClock w;
    w.year = boundedNumber(in[0], 1, 9999);
    w.month = static_cast<int>(boundedNumber(in[1], 1, 12));
    w.day = static_cast<int>(boundedNumber(in[2], 1, 31));
    w.hour = static_cast<int>(boundedNumber(in[3], 0, 23));
    w.minute = static_cast<int>(boundedNumber(in[4], 0, 59));
    const double seconds = in[5].get<double>();
    // Second 60 is allowed because the C library's time fields admit a leap second.
    if (!(seconds >= 0 && seconds < 61)) throw Damaged{};
    w.second = static_cast<int>(seconds);
    w.fraction = seconds - w.second;
    return w;
}

Request decodeRequest(const json& in) {
    if (!in.is_object()) throw Damaged{};
    Request r;
    r.identifier = field<std::uint64_t>(in, "identifier");
    r.fireDate = dateField(in, "fireDate");
    const auto unit = field<unsigned>(in, "repeat");
    r.repeat = repeatFromUnit(unit);
    // An unknown unit converts to None, which is 0, so comparing the numbers tells it from a
    // stored 0: 24 comes back as 0 and the entry is damaged, while 0 passes.
    if (static_cast<unsigned>(r.repeat) != unit) throw Damaged{};
    r.alertBody = field<std::string>(in, "alertBody");
    r.sound = field<std::string>(in, "sound");
    if (in.contains("badgeNumber")) r.badgeNumber = field<int>(in, "badgeNumber");
    r.userInfo = in.contains("userInfo") ? in["userInfo"] : json();
    if (in.contains("thread")) r.thread = field<std::string>(in, "thread");
    if (in.contains("wallClock")) r.wallClock = wallClockField(in["wallClock"]);
    return r;
}

} // namespace

std::string encodeState(const SavedState& state) {
    json pending = json::array();
    for (const PendingEntry& entry : state.pending) {
        json item = encodeRequest(entry.request);
        item["due"] = entry.due.timeIntervalSince1970();
        item["occurrence"] = entry.occurrence;
        pending.push_back(std::move(item));
    }
    json delivered = json::array();
    for (const Delivery& delivery : state.delivered) {
        json item = encodeRequest(delivery.request);
        // In a delivered entry this key holds the instant it fired, in seconds; in a pending entry
        // the same key holds an index.
        item["occurrence"] = delivery.fireDate.timeIntervalSince1970();
        item["remote"] = delivery.remote;
        item["inForeground"] = delivery.inForeground;
        item["presentation"] = delivery.presentation;
        delivered.push_back(std::move(item));
    }
    json out = {{"format", kFormat},
                {"nextIdentifier", state.nextIdentifier},
                {"badge", state.badge},
                {"pending", std::move(pending)},
                {"delivered", std::move(delivered)}};
    if (state.seen) out["seen"] = state.seen->timeIntervalSince1970();
    // A text that is not UTF-8 is written with replacement characters rather than lost.
    return foundation::jsonForReaders(out, 1, '\t');
}

namespace {

// The document, or null when the text is no JSON. Stray bytes in its texts (written elsewhere)
// are repaired rather than costing the whole file.
json parseState(const std::string& text) {
    // With exceptions turned off, a failed parse yields a discarded value. The repair is tried
    // only then, so a text that parses is taken as it stands.
    json in = json::parse(text, nullptr, false);
    if (in.is_discarded()) in = json::parse(validUtf8(text), nullptr, false);
    return in.is_discarded() ? json() : in;
}

// Reads one entry; false when it is damaged.
template <typename Read>
bool readEntry(Read read) {
    // A failed read may leave its target half filled, so callers must reset or drop it. Exceptions
    // of other kinds pass through.
    try {
        read();
        return true;
    } catch (const Damaged&) {
        return false;
    } catch (const json::exception&) {
        return false;
    }
}

} // namespace

std::optional<SavedState> decodeState(const std::string& text) {
    const json in = parseState(text);
    if (!in.is_object()) return std::nullopt;
    const auto format = in.find("format");
    // The type is tested before get, which would otherwise throw here, outside readEntry.
    if (format == in.end() || !format->is_number() || format->get<double>() != kFormat) return std::nullopt;

    // Each entry and field that cannot be read costs itself alone.
    SavedState state;
    if (!readEntry([&] { state.nextIdentifier = field<std::uint64_t>(in, "nextIdentifier"); })) {
        state.nextIdentifier = 1; // the centre goes past every identifier it reads
        state.damaged = true;
    }
    if (!readEntry([&] { state.badge = field<int>(in, "badge"); })) {
        state.badge = 0;
        state.damaged = true;
    }
    // An absent time is no damage; one that is present but unreadable is.
    if (in.contains("seen") && !readEntry([&] { state.seen = dateField(in, "seen"); })) {
        state.seen.reset();
        state.damaged = true;
    }

    const auto pending = in.find("pending");
    if (pending == in.end() || !pending->is_array()) {
        // With no list at all it cannot be told which requests were pending, so they count as
        // lost.
        state.damaged = state.pendingLost = true;
    } else {
        std::set<std::uint64_t> identifiers;
        for (const json& item : *pending) {
            PendingEntry entry;
            const bool read = readEntry([&] {
                entry.request = decodeRequest(item);
                entry.due = dateField(item, "due");
                if (item.contains("occurrence")) {
                    // Daily for more than a million years is out of range.
                    entry.occurrence = boundedNumber(item["occurrence"], 0, 1L << 30);
                } else {
                    // Without a stored index, it is found from the due date by the request's own
                    // repetition rules, and is 0 when the due date precedes the first date.
                    entry.occurrence = lastOccurrence(entry.request, entry.due).value_or(0);
                }
                // A one-shot request has no occurrence but its first.
                if (entry.request.repeat == Repeat::None && entry.occurrence != 0) throw Damaged{};
                // Of two entries with one identifier, the first that reads well is kept.
                if (entry.request.identifier == 0 || identifiers.contains(entry.request.identifier)) throw Damaged{};
            });
            if (!read) {
                state.damaged = state.pendingLost = true;
                continue;
            }
            // Recorded only after a good read, so a damaged entry does not shut out a later sound
            // one with the same identifier.
            identifiers.insert(entry.request.identifier);
            state.pending.push_back(std::move(entry));
        }
    }

    const auto delivered = in.find("delivered");
    if (delivered == in.end() || !delivered->is_array()) {
        state.damaged = true;
    } else {
        for (const json& item : *delivered) {
            Delivery delivery;
            const bool read = readEntry([&] {
                delivery.request = decodeRequest(item);
                delivery.fireDate = dateField(item, "occurrence");
                delivery.remote = field<bool>(item, "remote");
                delivery.inForeground = field<bool>(item, "inForeground");
                delivery.presentation = field<unsigned>(item, "presentation");
            });
            // Identifiers are not compared here, so several deliveries of one request all come
            // back. A loss here leaves pendingLost alone.
            if (read) state.delivered.push_back(std::move(delivery));
            else state.damaged = true;
        }
    }
    return state;
}

// Lets a caller tell a newer file from an unreadable one when decodeState gives none for both; a
// text that is no JSON object gives false.
bool isLaterFormat(const std::string& text) {
    const json in = parseState(text);
    if (!in.is_object()) return false;
    const auto format = in.find("format");
    return format != in.end() && format->is_number() && format->get<double>() > kFormat;
}

} // namespace notifications
