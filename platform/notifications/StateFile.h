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
    foundation::Date due; // the next occurrence to deliver
};

struct SavedState {
    std::vector<PendingEntry> pending;
    std::vector<Delivery> delivered;
    int badge = 0;
    std::uint64_t nextIdentifier = 1;
};

std::string encodeState(const SavedState& state);
// None when the text is not a state this version wrote whole: bad JSON, a missing or mistyped
// field, an unknown repetition, an identifier given twice.
std::optional<SavedState> decodeState(const std::string& text);

} // namespace notifications
