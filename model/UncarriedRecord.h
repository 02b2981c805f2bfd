#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "model/DateFunctions.h"

// A row of the store on a day that no backup document or partner copy can carry: a day that
// does not exist (20231232, month 13, 30 February, a text that is no day key) or a real day
// outside the record days. Only a store from elsewhere holds one; the program never writes one.
// A day of NULL or 0 (an old schema's row never dated) is no day at all: such a row stays out of
// the document, as it always has.
struct UncarriedRecord {
    std::string table;     // "periods", "ptnotes2" or "ovulations"; empty for a day inside a row
    std::int64_t row = 0;  // the row's pk
    int type = 0;          // of a period event
    DayKey day = 0;        // the key as read; 0 for a text that is no number
    std::string written;   // the day as the store holds it: "2023-12-32" for a key, else the text

    // A real calendar day (beyond the record days); false for a day that does not exist.
    bool isCalendarDay() const { return day != 0 && DayKeyIsCalendarDay(day); }
    // What the person calls it: "period start", "day note", ... ("record" when unknown).
    std::string kindName() const;
    // Whether it is a row that can be removed alone.
    bool isRemovable() const;
    nlohmann::json toJSON() const;
    static std::optional<UncarriedRecord> fromJSON(const nlohmann::json& json);

    // The day key of a stored day column as written, year, month and day: "2023-12-32".
    static std::string writtenKey(DayKey key);

    // Main thread: removes the row through its record class, so that every listener hears of it
    // as of any edit; every other row stays. False when the store refused or the row has changed
    // since (another day, or gone).
    [[nodiscard]] bool remove() const;
};
