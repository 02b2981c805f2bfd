// Deleting a custom symptom, a custom mood or a pill from its editor, as a person does it over
// the day editor: every note that holds the entry is rewritten without it (a note left with
// nothing is deleted), each rewritten note is told to the notes' delegate as its own save would
// tell it, the store's work runs off the main thread, and a write that fails part-way leaves
// every note, the entry and the delegate's news as they were.

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <thread>

#include "calendar/AddCustomSymptomViewController.h"
#include "health/MNPillsViewController.h"
#include "model/DatabaseTesting.h"
#include "model/MNModelNotifications.h"
#include "model/MNNote2.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "tests/calendar/DayEditorFixture.h"
#include "tests/support/DayKeys.h"

using testsupport::LocalDate;

namespace cataloguedeletion {
namespace {

using testsupport::Key;
using testsupport::ok;

// Keys above the standard lists': the entry deleted and one kept.
constexpr std::int64_t kGone = 642, kKept = 607;

class CatalogueDeletionTest : public dayeditortest::DayEditorTest {
protected:
    static Database& db() { return *MNNote2::database(); }
    // The note's column, or "(no note)".
    static std::string stored(const std::string& column, DayKey key) {
        ResultSet rs = db().executeQuery("SELECT " + column + " FROM ptnotes2 WHERE yyyymmdd=?", {key});
        return rs.next() ? rs.stringForColumnIndex(0) : std::string("(no note)");
    }
    static void storeNote(DayKey key, const std::string& column, const std::string& list, const std::string& remark) {
        ASSERT_TRUE(db().executeUpdate("INSERT INTO ptnotes2 (yyyymmdd, remark, symptoms, moods, pills, other_data) "
                                       "VALUES (?, ?, '', '', '', '')",
                                       {key, remark}));
        ASSERT_TRUE(db().executeUpdate("UPDATE ptnotes2 SET " + column + "=? WHERE yyyymmdd=?", {list, key}));
    }

    // The three catalogues, each with an entry to delete and one to keep.
    struct Catalogue {
        const char* name;    // of the entry deleted
        const char* column;  // of the notes
        const char* tab;     // the editor's tab that opens its list
        const char* opener;  // the list's row on that tab
        int deleteSection;   // of the entry's editor
        const char* notification;
        std::string (*piece)(std::int64_t pk); // how a list names the key
        bool (*exists)(std::int64_t pk);
    };
    static const std::vector<Catalogue>& catalogues() {
        static const std::vector<Catalogue> all = {
            {"Hot flushes", "symptoms", "Symptoms", "add symptom", 2, MNCustomSymptomDidRemove,
             [](std::int64_t pk) { return std::to_string(pk) + ":1"; },
             [](std::int64_t pk) { return Symptom::symptomWithId(pk).has_value(); }},
            {"Wistful", "moods", "Moods", "add mood", 2, CustomMoodDidRemove,
             [](std::int64_t pk) { return std::to_string(pk); },
             [](std::int64_t pk) { return Mood::moodWithId(pk).has_value(); }},
            {"Folic acid", "pills", "Lifestyle", "Add/Edit Pills", 1, MNPillDidRemove,
             [](std::int64_t pk) { return std::to_string(pk); },
             [](std::int64_t pk) { return MNPill::pillWithId(pk).has_value(); }},
        };
        return all;
    }
    // The entry of each catalogue deleted and the one kept.
    void addEntries() {
        for (std::int64_t pk : {kGone, kKept}) {
            const std::string suffix = pk == kGone ? "" : " kept";
            ASSERT_TRUE(db().executeUpdate("INSERT INTO symptoms (pk, name, hidden, custom, value_map, image_name) "
                                           "VALUES (?, ?, 0, 1, 'light,medium,heavy', 'symptom03-')",
                                           {pk, "Hot flushes" + suffix}));
            ASSERT_TRUE(db().executeUpdate("INSERT INTO moods (pk, name, hidden, custom, image_name) VALUES (?, ?, 0, 1, 'mood02')",
                                           {pk, "Wistful" + suffix}));
            ASSERT_TRUE(db().executeUpdate("INSERT INTO pills (pk, name, hidden, image_name) VALUES (?, ?, 0, 'pill')",
                                           {pk, "Folic acid" + suffix}));
        }
        Symptom::preload();
        Mood::preload();
        MNPill::preload();
    }
    void deleteOnItsEditor(const Catalogue& c) {
        ASSERT_TRUE(ok(driver.tap(c.tab)));
        driver.scroll(-1000);
        ASSERT_TRUE(ok(driver.tap(c.opener)));
        ASSERT_TRUE(ok(driver.tap(c.name)));
        ASSERT_TRUE(ok(driver.tapRow(c.deleteSection, 0)));
        ASSERT_TRUE(ok(driver.pressAlertButton("Delete")));
        // The rewrite runs on a worker; the screen answers once it is stored.
        ASSERT_TRUE(waitForOutsideWork());
        driver.settle();
    }
};

// The notes of each shape, for each catalogue: the list after the deletion ("(no note)" when the
// note went) and what the notes' delegate was told of its day.
TEST_F(CatalogueDeletionTest, EveryNoteHoldingTheEntryIsRewrittenAndToldOnce) {
    launchAt(LocalDate(2018, 4, 2, 9));
    addEntries();
    struct Shape {
        const char* what;
        DayKey day;
        std::vector<std::int64_t> list; // keys named by the note's list
        const char* remark;
        std::vector<std::int64_t> after; // "(no note)" when empty and the note is gone
        bool gone;
        std::vector<std::string> told;
    };
    const DayKey d1 = Key(2018, 3, 1), d2 = Key(2018, 3, 2), d3 = Key(2018, 3, 3), d4 = Key(2018, 3, 4),
                 d5 = Key(2018, 3, 5), d6 = Key(2018, 3, 6);
    auto day = [](DayKey d) { return std::to_string(d); };
    const Shape shapes[] = {
        {"alone, with a remark", d1, {kGone}, "x", {}, false, {"save " + day(d1)}},
        {"alone, nothing else", d2, {kGone}, "", {}, true, {"save " + day(d2), "remove " + day(d2)}},
        {"among others", d3, {kKept, kGone}, "x", {kKept}, false, {"save " + day(d3)}},
        {"named twice", d4, {kGone, kGone}, "x", {}, false, {"save " + day(d4)}},
        {"not at all", d5, {kKept}, "x", {kKept}, false, {}},
        {"none", d6, {}, "x", {}, false, {}},
    };
    open(foundation::Clock::now());
    for (const Catalogue& c : catalogues()) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(db().executeUpdate("DELETE FROM ptnotes2"));
        auto listText = [&](const std::vector<std::int64_t>& keys) {
            std::string text;
            for (std::int64_t k : keys) text += (text.empty() ? "" : ",") + c.piece(k);
            return text;
        };
        for (const Shape& s : shapes) storeNote(s.day, c.column, listText(s.list), s.remark);
        auto recorder = recordTells();
        foundation::ObserverToken posted = foundation::NotificationCenter::defaultCenter().addObserver(
            c.notification, [&](const foundation::Notification&) { recorder->told.push_back("posted"); });
        deleteOnItsEditor(c);
        ASSERT_FALSE(c.exists(kGone));
        EXPECT_TRUE(c.exists(kKept));
        std::vector<std::string> told;
        for (const Shape& s : shapes) {
            SCOPED_TRACE(s.what);
            EXPECT_EQ(stored(c.column, s.day), s.gone ? std::string("(no note)") : listText(s.after));
            told.insert(told.end(), s.told.begin(), s.told.end());
        }
        // The removal is posted once stored; every note is told, in the order of the days.
        std::vector<std::string> notesTold;
        for (const std::string& t : recorder->told)
            if (t != "posted") notesTold.push_back(t);
        EXPECT_EQ(notesTold, told);
        EXPECT_EQ(std::count(recorder->told.begin(), recorder->told.end(), "posted"), 1);
        ASSERT_TRUE(ok(driver.back()));
    }
}

// Many notes, told over several reads and turns: each is told as it is stored when told, so a
// note written after the answer is told as written then, and one deleted then is not told at all
// (its own removal told of it).
TEST_F(CatalogueDeletionTest, ManyNotesAreToldAsTheyAreStoredWhenTold) {
    launchAt(LocalDate(2018, 4, 2, 9));
    addEntries();
    open(foundation::Clock::now());
    const Catalogue& c = catalogues().front();
    ASSERT_TRUE(db().executeUpdate("DELETE FROM ptnotes2"));
    constexpr int kNotes = 150;
    const DayKey first = Key(2017, 1, 1);
    std::vector<DayKey> days;
    for (int i = 0; i < kNotes; ++i) {
        days.push_back(DayKeyFromDate(DateByAddingDaysKeepingLocalTime(*DateFromDayKey(first), i)));
        // Every third note holds nothing but the entry and goes with it.
        storeNote(days.back(), c.column, c.piece(kGone), i % 3 == 0 ? "" : "x" + std::to_string(i));
    }
    const DayKey edited = days[kNotes - 10], deleted = days[kNotes - 5];
    auto recorder = recordTells();
    foundation::ObserverToken posted = foundation::NotificationCenter::defaultCenter().addObserver(
        c.notification, [&](const foundation::Notification&) {
            ASSERT_TRUE(db().executeUpdate("UPDATE ptnotes2 SET remark='written since' WHERE yyyymmdd=?", {edited}));
            ASSERT_TRUE(db().executeUpdate("DELETE FROM ptnotes2 WHERE yyyymmdd=?", {deleted}));
        });
    deleteOnItsEditor(c);
    std::vector<std::string> expected;
    for (int i = 0; i < kNotes; ++i) {
        const std::string day = std::to_string(days[i]);
        if (i % 3 == 0) {
            expected.insert(expected.end(), {"save " + day, "remove " + day});
        } else if (days[i] != deleted) {
            expected.push_back("save " + day);
        }
    }
    EXPECT_EQ(recorder->told, expected);
    EXPECT_EQ(recorder->remarkSaved[edited], "written since");
    EXPECT_EQ(recorder->remarkSaved[days[kNotes - 4]], "x" + std::to_string(kNotes - 4));
    EXPECT_EQ(stored("symptoms", days[1]), "");
    ASSERT_TRUE(ok(driver.back()));
}

// The notes are read and written by a worker: however many hold the entry, the main thread
// goes on answering meanwhile.
TEST_F(CatalogueDeletionTest, TheNotesAreRewrittenOffTheMainThread) {
    launchAt(LocalDate(2018, 4, 2, 9));
    addEntries();
    open(foundation::Clock::now());
    for (const Catalogue& c : catalogues()) {
        SCOPED_TRACE(c.name);
        for (DayKey d : {Key(2018, 3, 1), Key(2018, 3, 2)}) {
            ASSERT_TRUE(db().executeUpdate("DELETE FROM ptnotes2 WHERE yyyymmdd=?", {d}));
            storeNote(d, c.column, c.piece(kGone), "x");
        }
        const std::thread::id main = std::this_thread::get_id();
        std::mutex lock;
        int onMain = 0, elsewhere = 0;
        database_testing::setStepObserver(db(), [&](database_testing::Step step, const std::string& sql) {
            if (step != database_testing::Step::Writing || sql.find("ptnotes2") == std::string::npos) return;
            std::lock_guard<std::mutex> held(lock);
            ++(std::this_thread::get_id() == main ? onMain : elsewhere);
        });
        deleteOnItsEditor(c);
        database_testing::setStepObserver(db(), nullptr);
        EXPECT_EQ(onMain, 0);
        EXPECT_EQ(elsewhere, 2);
        EXPECT_EQ(stored(c.column, Key(2018, 3, 2)), "");
        ASSERT_TRUE(ok(driver.back()));
    }
}

// The screens' answer ends its turn: the notes' news comes in the turns after, so that a window
// draws the answer's frame without waiting for it.
TEST_F(CatalogueDeletionTest, TheAnswerComesBeforeTheNotesNews) {
    launchAt(LocalDate(2018, 4, 2, 9));
    addEntries();
    open(foundation::Clock::now());
    for (const Catalogue& c : catalogues()) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(db().executeUpdate("DELETE FROM ptnotes2"));
        for (DayKey d : {Key(2018, 3, 1), Key(2018, 3, 2)}) storeNote(d, c.column, c.piece(kGone), "x");
        auto recorder = recordTells();
        std::optional<std::size_t> toldInTheAnswersTurn;
        foundation::ObserverToken posted = foundation::NotificationCenter::defaultCenter().addObserver(
            c.notification, [&](const foundation::Notification&) {
                // Runs after the answer, in the same turn.
                foundation::RunLoop::main().post([&] { toldInTheAnswersTurn = recorder->told.size(); });
            });
        deleteOnItsEditor(c);
        ASSERT_TRUE(toldInTheAnswersTurn.has_value());
        EXPECT_EQ(*toldInTheAnswersTurn, 0u);
        EXPECT_EQ(recorder->told.size(), 2u);
        ASSERT_TRUE(ok(driver.back()));
    }
}

// A note that cannot be written, after others were: nothing changes, nobody hears of a change,
// and the person is told.
TEST_F(CatalogueDeletionTest, AFailurePartWayLeavesEveryNoteAsItWas) {
    launchAt(LocalDate(2018, 4, 2, 9));
    addEntries();
    const DayKey days[] = {Key(2018, 3, 1), Key(2018, 3, 2), Key(2018, 3, 3)};
    open(foundation::Clock::now());
    for (const Catalogue& c : catalogues()) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(db().executeUpdate("DELETE FROM ptnotes2"));
        for (DayKey d : days) storeNote(d, c.column, c.piece(kKept) + "," + c.piece(kGone), d == days[1] ? "" : "x");
        ASSERT_TRUE(db().executeUpdate("CREATE TRIGGER refuse_last BEFORE UPDATE ON ptnotes2 WHEN old.yyyymmdd=" +
                                       std::to_string(days[2]) + " BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        auto recorder = recordTells();
        foundation::ObserverToken posted = foundation::NotificationCenter::defaultCenter().addObserver(
            c.notification, [&](const foundation::Notification&) { recorder->told.push_back("posted"); });
        deleteOnItsEditor(c);
        EXPECT_EQ(alertTitle(), "The entry could not be deleted.");
        ASSERT_TRUE(ok(driver.pressAlertButton("OK")));
        EXPECT_TRUE(recorder->told.empty());
        for (DayKey d : days) EXPECT_EQ(stored(c.column, d), c.piece(kKept) + "," + c.piece(kGone));
        EXPECT_TRUE(c.exists(kGone));
        ASSERT_TRUE(db().executeUpdate("DROP TRIGGER refuse_last"));
        ASSERT_TRUE(ok(driver.back()));
        ASSERT_TRUE(ok(driver.back()));
    }
}

} // namespace
} // namespace cataloguedeletion
