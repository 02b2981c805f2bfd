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
    bool missed = false;  // came due while the program was not running (not kept)
};

struct SavedState {
    std::vector<PendingEntry> pending;
    std::vector<Delivery> delivered;
    int badge = 0;
    std::uint64_t nextIdentifier = 1;
    foundation::OptionalDate seen; // the wall clock when it was written: tells a clock set back
};

std::string encodeState(const SavedState& state);
// None when the text is not a state this version wrote whole: bad JSON, a missing or mistyped
// field, an unknown repetition, an identifier given twice. A file of an earlier version (no
// wall clock, no occurrence) takes them from its dates on the current zone's clock.
std::optional<SavedState> decodeState(const std::string& text);

} // namespace notifications
