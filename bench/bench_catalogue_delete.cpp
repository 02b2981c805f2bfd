// Deleting a custom symptom on the data of a user who has been through every screen for 2, 20
// and 80 years: the symptom's editor shown in a window, its delete row tapped and the alert's
// Delete pressed as a person presses it, timed from the press to the stored answer (the removal
// posted to the screens), with the main thread's longest turn from the press until every piece
// of work the deletion started has run (the goal is one frame, 16 ms), and the time until then,
// every rewritten note's news told, beside it with its ratio to the floor. Its floor: the same
// rewrite of the same notes in one transaction with plain SQLite (every note's symptoms read,
// those that hold the symptom written back without it, the symptom's row deleted).
//
// Each round copies the user's folder afresh for the deletion and for the floor, which
// alternate so that a busy machine disturbs both alike; the least and the median of each and
// their ratio are printed.
//
//   build/bench/bench_catalogue_delete [rounds] [years ...]

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "bench/BenchSupport.h"
#include "calendar/AddCustomSymptomViewController.h"
#include "model/MNModelNotifications.h"
#include "model/Symptom.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OutsideWork.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point begin) { return std::chrono::duration<double, std::milli>(Clock::now() - begin).count(); }

constexpr const char* kDeleted = "Custom symptom 0";

struct Road {
    double total = -1; // ms from the press to the stored answer
    double hold = 0;   // the main thread's longest turn meanwhile and until the work has all run
    double told = 0;   // ms from the press until the work has all run (every note's news told)
    int notes = 0;     // notes that held the symptom
};

int notesHolding(std::int64_t pk) {
    int n = 0;
    ResultSet rs = MNNote2::database()->executeQuery("SELECT symptoms FROM ptnotes2");
    const std::string id = std::to_string(pk);
    while (rs.next()) {
        const std::string text = "," + rs.stringForColumnIndex(0);
        n += text.find("," + id + ":") != std::string::npos;
    }
    return n;
}

using bench::clearScreen;

Road deleteOnTheScreen(const std::filesystem::path& folder) {
    Road road;
    bench::openReadyStore(folder);
    Symptom::preload();
    std::optional<Symptom> symptom = Symptom::symptomWithName(kDeleted);
    if (!symptom) std::abort();
    road.notes = notesHolding(symptom->primaryKey());

    auto editor = std::make_shared<AddCustomSymptomViewController>();
    editor->setEntryCopy(*symptom);
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(std::make_shared<ui::NavigationController>(editor));
    window->makeKeyAndVisible();
    auto& loop = foundation::RunLoop::main();
    loop.runUntilIdle();
    // The delete row, as a person taps it.
    editor->didSelectRow(*editor->tableView(), ui::IndexPath{2, 0});
    loop.runUntilIdle();
    ui::AlertBox* alert = ui::AlertBox::current();
    std::optional<int> button = alert ? alert->indexOfButton("Delete") : std::nullopt;
    if (!button) std::abort();

    bool stored = false;
    foundation::ObserverToken observer = foundation::NotificationCenter::defaultCenter().addObserver(
        MNCustomSymptomDidRemove, [&](const foundation::Notification&) { stored = true; });
    const auto begin = Clock::now();
    auto turn = Clock::now();
    alert->pressButton(*button);
    road.hold = msSince(turn);
    // The alert's slide out, in which its button's handler runs.
    turn = Clock::now();
    loop.advance(ui::AlertBox::kDismissDuration + 0.05);
    road.hold = std::max(road.hold, msSince(turn));
    while (!stored || foundation::OutsideWork::count() > 0 || loop.hasPendingWork()) {
        if (msSince(begin) > 120000) std::abort();
        turn = Clock::now();
        loop.runUntilIdle();
        road.hold = std::max(road.hold, msSince(turn));
        if (stored && road.total < 0) road.total = msSince(begin);
        if (!stored || foundation::OutsideWork::count() > 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    if (road.total < 0) road.total = msSince(begin);
    road.told = msSince(begin);
    if (Symptom::symptomWithName(kDeleted) || notesHolding(symptom->primaryKey()) != 0) {
        std::fprintf(stderr, "the deletion left the symptom behind\n");
        std::abort();
    }
    clearScreen();
    MNDataStore::resetForTesting();
    return road;
}

// The same rewrite with plain SQLite: ms.
double floorRewrite(const std::string& file, int& notes) {
    const auto begin = Clock::now();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) std::abort();
    auto prepare = [db](const char* sql) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) std::abort();
        return stmt;
    };
    if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
    sqlite3_stmt* find = prepare("SELECT pk FROM symptoms WHERE name=?");
    sqlite3_bind_text(find, 1, kDeleted, -1, SQLITE_STATIC);
    if (sqlite3_step(find) != SQLITE_ROW) std::abort();
    const std::int64_t pk = sqlite3_column_int64(find, 0);
    sqlite3_finalize(find);
    const std::string id = std::to_string(pk);
    sqlite3_stmt* read = prepare("SELECT pk, symptoms FROM ptnotes2");
    sqlite3_stmt* write = prepare("UPDATE ptnotes2 SET symptoms=? WHERE pk=?");
    notes = 0;
    while (sqlite3_step(read) == SQLITE_ROW) {
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(read, 1));
        if (!text) continue;
        std::string kept;
        bool held = false;
        std::string_view rest(text);
        while (!rest.empty()) {
            const std::size_t comma = rest.find(',');
            const std::string_view piece = rest.substr(0, comma);
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
            if (piece.substr(0, piece.find(':')) == id) {
                held = true;
                continue;
            }
            if (!kept.empty()) kept += ',';
            kept += piece;
        }
        if (!held) continue;
        ++notes;
        sqlite3_bind_text(write, 1, kept.c_str(), static_cast<int>(kept.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(write, 2, sqlite3_column_int64(read, 0));
        if (sqlite3_step(write) != SQLITE_DONE) std::abort();
        sqlite3_reset(write);
    }
    sqlite3_finalize(read);
    sqlite3_finalize(write);
    sqlite3_stmt* remove = prepare("DELETE FROM symptoms WHERE pk=?");
    sqlite3_bind_int64(remove, 1, pk);
    if (sqlite3_step(remove) != SQLITE_DONE) std::abort();
    sqlite3_finalize(remove);
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
    sqlite3_close(db);
    return msSince(begin);
}

void copyFolder(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::filesystem::remove_all(to);
    std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
}

} // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
    if (rounds < 1) rounds = 1;
    std::vector<int> ages;
    for (int i = 2; i < argc; ++i) ages.push_back(std::atoi(argv[i]));
    if (ages.empty()) ages = {2, 20, 80};

    testsupport::TempFolder scratch;
    std::printf("%-6s %6s | %-10s %9s %9s | %-9s %8s %8s | %-8s %7s %7s | %-9s %7s %7s | %-9s %7s %7s | %-9s %7s "
                "%7s\n",
                "years", "notes", "delete", "least", "median", "floor", "least", "median", "ratio", "least", "median",
                "hold ms", "least", "median", "all told", "least", "median", "its ratio", "least", "median");
    for (int years : ages) {
        const std::filesystem::path user = scratch.path() / ("user" + std::to_string(years));
        const std::string storeFile = bench::writeUserFolder(user, years);
        const std::filesystem::path relative = std::filesystem::relative(storeFile, user);
        std::vector<double> totals, floors, holds, told;
        int notes = 0, floorNotes = 0;
        for (int round = 0; round < rounds; ++round) {
            const std::filesystem::path work = scratch.path() / "work";
            const bool floorFirst = round % 2 == 1;
            for (int part = 0; part < 2; ++part) {
                copyFolder(user, work);
                if ((part == 0) == floorFirst) {
                    floors.push_back(floorRewrite((work / relative).string(), floorNotes));
                } else {
                    const Road road = deleteOnTheScreen(work);
                    totals.push_back(road.total);
                    holds.push_back(road.hold);
                    told.push_back(road.told);
                    notes = road.notes;
                }
            }
        }
        if (notes != floorNotes) {
            std::fprintf(stderr, "the floor rewrote %d notes, the deletion %d\n", floorNotes, notes);
            return 1;
        }
        std::printf("%-6d %6d | %-10s %9.1f %9.1f | %-9s %8.1f %8.1f | %-8s %7.2f %7.2f | %-9s %7.1f %7.1f | %-9s %7.1f "
                    "%7.1f | %-9s %7.2f %7.2f\n",
                    years, notes, "", bench::least(totals), bench::median(totals), "", bench::least(floors),
                    bench::median(floors), "", bench::least(totals) / bench::least(floors),
                    bench::median(totals) / bench::median(floors), "", bench::least(holds), bench::median(holds), "",
                    bench::least(told), bench::median(told), "", bench::least(told) / bench::least(floors),
                    bench::median(told) / bench::median(floors));
        std::fflush(stdout);
    }
    return 0;
}
