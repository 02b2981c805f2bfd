#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "model/Database.h"
#include "model/TextValues.h"

// How often each symptom id is named in the symptoms column of all notes, counted as
// MNNote2::mostUsedSymptomIds counts it, so that the symptoms chart's first choice reads no note.
//
// The count is taken a slice of notes at a time (by key), each slice in one unit of work on the
// handle, so no turn holds the handle long; meanwhile and afterwards it follows every write of a
// note's symptoms through a log that temporary triggers of the connection fill, whoever writes
// (a save, a catalogue clean-up, an import, plain SQL). The triggers and the log live in the
// connection's temporary schema: the file, its copies and the backup document are unchanged.
// Once done, a rollback on the handle since the last turn may have undone writes already taken
// from the log: the count then fails and is taken again. One thread at a time.
class SymptomUse {
public:
    using Counts = std::map<std::int64_t, std::int64_t>; // symptom id -> times named
    enum class Progress { Counting, Done, Failed };
    // Notes a turn reads: a few milliseconds on a busy machine.
    static constexpr std::size_t kNotesATurn = 500;

    // `wanted` is asked inside each turn: a count given up stops before it takes anything more
    // from the log, which a newer count of the same handle then owns.
    SymptomUse(std::weak_ptr<Database> db, std::function<bool()> wanted);

    // Counts up to `notes` more notes with symptoms, after the writes logged since the last turn.
    // Not inside a unit of work of the calling thread: a rollback of it would undo what the turn
    // took from the log.
    Progress step(std::size_t notes);
    // Once done: takes in the writes logged since the last turn. False when the count can no
    // longer be trusted (it has failed: count again).
    bool catchUp();

    Progress progress() const { return progress_; }
    const Counts& counts() const { return counts_; }

    // Calls `each` with the id of every piece of a symptoms text that names one: a piece
    // between commas holding exactly one colon, the id being the number the text before it
    // starts with.
    template <typename Each>
    static void forEachSymptomID(std::string_view text, Each each);

private:
    bool takeLog(Database& db);
    Progress endTurn(Database::Transaction& unit, Database& db, Progress progress);
    void add(std::string_view text, std::int64_t sign);

    std::weak_ptr<Database> db_;
    std::function<bool()> wanted_;
    Progress progress_ = Progress::Counting;
    bool started_ = false;
    // The highest key counted so far: a logged write of a note above it is left to the slice
    // that reads that note.
    std::optional<std::int64_t> through_;
    std::uint64_t rollbacks_ = 0;
    Counts counts_;
};

template <typename Each>
void SymptomUse::forEachSymptomID(std::string_view text, Each each) {
    std::size_t start = 0;
    while (start <= text.size() && !text.empty()) {
        std::size_t end = text.find(',', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view piece = text.substr(start, end - start);
        const std::size_t colon = piece.find(':');
        if (colon != std::string_view::npos && piece.find(':', colon + 1) == std::string_view::npos)
            each(TextLongValue(std::string(piece.substr(0, colon))));
        start = end + 1;
    }
}
