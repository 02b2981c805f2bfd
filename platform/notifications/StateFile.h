#pragma once
// The centre's file: its pending requests, delivered notifications, badge and next identifier
// as JSON.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/notifications/Center.h"

namespace notifications {

struct PendingEntry {
    Request request;
    foundation::Date due; // the next occurrence to deliver, on the current zone's clock
    long occurrence = 0;  // its index (0: the request's first date)
    // Shown as missed: it came due while the program was not running, or reached it a while
    // after its time (not kept).
    bool missed = false;
    bool whileClosed = false; // missed while the program was not running: waits for it in front (not kept)
    std::optional<std::string> missedText = std::nullopt; // shown for the missed occurrence (not kept)
    // When this run scheduled it: one scheduled after its time is not late (not kept).
    foundation::OptionalDate scheduledAt = std::nullopt;
};

struct SavedState {
    std::vector<PendingEntry> pending;
    std::vector<Delivery> delivered;
    int badge = 0;
    std::uint64_t nextIdentifier = 1;
    foundation::OptionalDate seen; // the wall clock when it was written: tells a clock set back

    // As read, never written: some of the file could not be read (and was left out), and
    // whether a pending request was among it.
    bool damaged = false;
    bool pendingLost = false;
};

std::string encodeState(const SavedState& state);
// None when the text is no state of this version at all: no JSON object, or another format. An
// entry that cannot be read (a missing or mistyped field, an unknown repetition, an identifier
// given twice) is left out and the state marked damaged; so is a header field, which takes its
// default. Stray bytes that are not UTF-8 are repaired. A file of an earlier version (no wall
// clock, no occurrence) takes them from its dates on the current zone's clock.
std::optional<SavedState> decodeState(const std::string& text);
// A state written by a later version (a format above this one's).
bool isLaterFormat(const std::string& text);

} // namespace notifications
