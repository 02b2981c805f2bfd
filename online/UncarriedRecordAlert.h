#pragma once
#include <functional>
#include <optional>
#include <string>

#include "model/UncarriedRecord.h"
#include "platform/foundation/Error.h"

// What was refused for a record on a day no document carries, which the alert says was not sent.
enum class UncarriedDoor {
    OnlineBackup, // Backup Now, the automatic backup, a companion's own backup
    PartnerCopy,  // the copy the partner reads
};

// The record an error of a refusal names (its user info "record"), if any.
std::optional<UncarriedRecord> UncarriedRecordOfError(const foundation::Error& error);

// "A period start is kept on a day that does not exist (2023-12-32), so nothing was sent. ..."
std::string UncarriedRecordReason(const UncarriedRecord& record, UncarriedDoor door);

// Main thread only. Names the record and what was not sent (after `lead`, when given), and offers to
// remove that record alone. The removal is told like any edit and then said to the person, and
// `afterRemoval` runs (the refused road again). With a `toldKey` of the defaults, an alert that
// comes without being asked for: not shown while that key holds this record (the person answered
// it) or while it is on screen; the key is written when the person answers "Not Now", so an
// alert covered or ended with the program before it was read comes again.
void ShowUncarriedRecordAlert(const std::string& title, const std::string& lead, const UncarriedRecord& record,
                              UncarriedDoor door, std::function<void()> afterRemoval,
                              const char* toldKey = nullptr);
