#include "platform/notifications/StateFile.h"

#include <cmath>
#include <set>

namespace notifications {
namespace {

using nlohmann::json;

constexpr int kFormat = 1;

struct Damaged {};

json encodeRequest(const Request& r) {
    json out = {{"identifier", r.identifier},
                {"fireDate", r.fireDate.timeIntervalSince1970()},
                {"repeat", static_cast<unsigned>(r.repeat)},
                {"alertBody", r.alertBody},
                {"sound", r.sound},
                {"userInfo", r.userInfo}};
    if (r.badgeNumber) out["badgeNumber"] = *r.badgeNumber;
    if (!r.thread.empty()) out["thread"] = r.thread;
    if (r.wallClock) {
        const WallClock& w = *r.wallClock;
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
    if (!(number >= static_cast<double>(low) && number <= static_cast<double>(high)) || number != std::floor(number))
        throw Damaged{};
    return static_cast<long>(number);
}

WallClock wallClockField(const json& in) {
    if (!in.is_array() || in.size() != 6 || !in[5].is_number()) throw Damaged{};
    WallClock w;
    w.year = boundedNumber(in[0], 1, 9999);
    w.month = static_cast<int>(boundedNumber(in[1], 1, 12));
    w.day = static_cast<int>(boundedNumber(in[2], 1, 31));
    w.hour = static_cast<int>(boundedNumber(in[3], 0, 23));
    w.minute = static_cast<int>(boundedNumber(in[4], 0, 59));
    const double seconds = in[5].get<double>();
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
    return out.dump(1, '\t', false, json::error_handler_t::replace);
}

std::optional<SavedState> decodeState(const std::string& text) {
    json in = json::parse(text, nullptr, false);
    if (!in.is_object()) return std::nullopt;
    try {
        if (field<int>(in, "format") != kFormat) return std::nullopt;
        SavedState state;
        state.nextIdentifier = field<std::uint64_t>(in, "nextIdentifier");
        state.badge = field<int>(in, "badge");
        if (in.contains("seen")) state.seen = dateField(in, "seen");
        const json& pending = in.at("pending");
        const json& delivered = in.at("delivered");
        if (!pending.is_array() || !delivered.is_array()) return std::nullopt;
        std::set<std::uint64_t> identifiers;
        for (const json& item : pending) {
            PendingEntry entry{decodeRequest(item), dateField(item, "due")};
            if (item.contains("occurrence")) {
                // Daily for more than a million years is out of range.
                entry.occurrence = boundedNumber(item["occurrence"], 0, 1L << 30);
            } else {
                entry.occurrence = lastOccurrence(entry.request, entry.due).value_or(0);
            }
            if (entry.request.repeat == Repeat::None && entry.occurrence != 0) return std::nullopt;
            if (entry.request.identifier == 0 || !identifiers.insert(entry.request.identifier).second)
                return std::nullopt;
            state.pending.push_back(std::move(entry));
        }
        for (const json& item : delivered) {
            Delivery delivery;
            delivery.request = decodeRequest(item);
            delivery.fireDate = dateField(item, "occurrence");
            delivery.remote = field<bool>(item, "remote");
            delivery.inForeground = field<bool>(item, "inForeground");
            delivery.presentation = field<unsigned>(item, "presentation");
            state.delivered.push_back(std::move(delivery));
        }
        return state;
    } catch (const Damaged&) {
        return std::nullopt;
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

} // namespace notifications
