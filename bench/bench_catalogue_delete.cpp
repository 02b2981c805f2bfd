// Deleting a custom symptom, mood or pill on the data of a user who has been through every screen
// for 2, 20 and 80 years, in each way the program can be set up when it happens: plain; TTC mode
// on with every cycle's ovulation row stored; sharing with a partner; the health integration on;
// signed in; and all of these at once. Each mode is set up as the program sets it up: its
// services started, their settings in the folder's defaults, the account signed in on the
// stand-ins on 127.0.0.1.
//
// The entry's editor is shown in a window, its delete row tapped and the alert's Delete pressed as
// a person presses it. Printed for each:
//  - the answer: from the press to the stored answer (the removal posted to the screens), least
//    and median, with the ratio to the floor's;
//  - the main thread's longest hold from the press until every listener is done (a probe of the
//    first rank on the main loop, bench/HoldProbe.h; the goal is one frame, 16 ms);
//  - "done": from the press until every listener is done: every rewritten note's news told, the
//    TTC answers stored, the partner's count written, the health export done, all outside work
//    finished;
//  - the syncs from the press until then: fsync and fdatasync calls on the store (its file, its
//    journal, its folder), on the settings file and on any other file (the health store's, say),
//    with the renames that replace a file counted with it, counted in this process as the calls
//    are made (the program's own calls and SQLite's go through the definitions below);
// against the floor, measured in the same run: the same rewrite of the same notes in one
// transaction with plain SQLite (every note's list read, those that hold the entry written back
// without it, the entry's row deleted). Deletion and floor alternate, each on a fresh copy of the
// folder, so that a busy machine disturbs both alike.
//
//   build/bench/bench_catalogue_delete [--rounds N] [--years 2,20,80]
//       [--modes plain,ttc,sharing,health,signed-in,all] [--items symptom,mood,pill]

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <glib.h>
#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include "bench/BenchAccount.h"
#include "bench/BenchSupport.h"
#include "bench/HoldProbe.h"
#include "bench/StandInProcess.h"
#include "calendar/AddCustomMoodViewController.h"
#include "calendar/AddCustomSymptomViewController.h"
#include "fertility/MNTtcService.h"
#include "fertility/MNTtcUpdater.h"
#include "health/MNHealthKitIntegrationService.h"
#include "health/MNPillsViewController.h"
#include "model/MNApplicationConfiguration.h"
#include "model/MNModelNotifications.h"
#include "model/MNOvulation.h"
#include "model/MNPill.h"
#include "model/Mood.h"
#include "model/Period.h"
#include "model/SettingKeys.h"
#include "model/Symptom.h"
#include "online/MNAccountService.h"
#include "online/MNDataShareService.h"
#include "online/MNServiceConfiguration.h"
#include "online/MNWebService.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OutsideWork.h"
#include "platform/foundation/Reachability.h"
#include "platform/healthstore/HealthStore.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/web/WebKitWebView.h"
#include "tests/support/MakerApiStandIn.h"
#include "tests/support/ScratchHome.h"
#include "tests/support/StorageStandIn.h"
#include "tests/support/TokenVendingStandIn.h"

// ---- The syncs, counted as they are called ------------------------------------------------------

namespace syncs {

enum Kind { Store, Settings, Other, Kinds };

std::mutex mutex;
bool counting = false;
std::string storeFile;    // the store's file; its journal and folder count with it
std::string settingsFile; // the defaults' file; its temporary twin counts with it
long counted[Kinds] = {};

Kind kindOf(const std::string& path) {
    const std::string folder = std::filesystem::path(storeFile).parent_path().string();
    if (!storeFile.empty() && (path.rfind(storeFile, 0) == 0 || path == folder)) return Store;
    if (!settingsFile.empty() && path.rfind(settingsFile, 0) == 0) return Settings;
    return Other;
}

std::string pathOfDescriptor(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

void count(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex);
    if (counting) ++counted[kindOf(path)];
}

void countDescriptor(int fd) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!counting) return;
    }
    count(pathOfDescriptor(fd));
}

void start(const std::string& store, const std::string& settings) {
    std::lock_guard<std::mutex> lock(mutex);
    storeFile = std::filesystem::weakly_canonical(store).string();
    settingsFile = std::filesystem::weakly_canonical(settings).string();
    std::fill(std::begin(counted), std::end(counted), 0);
    counting = true;
}

std::array<long, Kinds> stop() {
    std::lock_guard<std::mutex> lock(mutex);
    counting = false;
    return {counted[Store], counted[Settings], counted[Other]};
}

template <class Function>
Function real(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace syncs

extern "C" {
int fsync(int fd) {
    static const auto call = syncs::real<int (*)(int)>("fsync");
    syncs::countDescriptor(fd);
    return call(fd);
}
int fdatasync(int fd) {
    static const auto call = syncs::real<int (*)(int)>("fdatasync");
    syncs::countDescriptor(fd);
    return call(fd);
}
int rename(const char* from, const char* to) noexcept {
    static const auto call = syncs::real<int (*)(const char*, const char*)>("rename");
    if (to) syncs::count(std::filesystem::weakly_canonical(std::filesystem::absolute(to)).string());
    return call(from, to);
}
}

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point begin) { return std::chrono::duration<double, std::milli>(Clock::now() - begin).count(); }

// ---- What is deleted ----------------------------------------------------------------------------

enum class Item { Symptom, Mood, Pill };

struct ItemKind {
    Item item;
    const char* name;
    const char* entry;  // the custom entry deleted
    const char* table;  // its catalogue
    const char* column; // the notes' list of them
};

constexpr ItemKind kItems[] = {
    {Item::Symptom, "symptom", "Custom symptom 0", "symptoms", "symptoms"},
    {Item::Mood, "mood", "Custom mood 0", "moods", "moods"},
    {Item::Pill, "pill", "Pill 0", "pills", "pills"},
};

// ---- The modes ----------------------------------------------------------------------------------

struct Mode {
    const char* name;
    bool ttc = false;
    bool sharing = false;
    bool health = false;
    bool signedIn = false;
};

constexpr Mode kModes[] = {
    {"plain"},
    {"ttc", true},
    {"sharing", false, true, false, true},
    {"health", false, false, true},
    {"signed-in", false, false, false, true},
    {"all", true, true, true, true},
};

// ---- The stand-ins, in a process of their own ----------------------------------------------------

constexpr const char* kBucket = "menolia-bench-bucket";
constexpr const char* kSharer = "sharer@example.com";
constexpr const char* kSigned = "ann@example.com";
constexpr const char* kPassword = "secret1";

// The sharer's partner has accepted: the program shares with her.
void addAccounts(testsupport::MakerApiStandIn& api) {
    api.addAccount({kSharer, kPassword, 200, 7, {{"language", "en"}, {"companion_status", 0}},
                    {{"companion_info", {{"email", "viewer@example.com"}, {"companion_name", "Vi"}}}}});
    api.addAccount({kSigned, kPassword, 200, 7, {{"language", "en"}}});
}

bench::StandInProcess& standIns() {
    static bench::StandInProcess process(kBucket);
    return process;
}

// ---- Driving the loop -----------------------------------------------------------------------------

// One turn of the run loop and one of GLib's, as the window's loop takes them.
void turn() {
    foundation::RunLoop::main().runUntilIdle();
    g_main_context_iteration(nullptr, FALSE);
}

bool ttcAsksLeft() {
    return foundation::UserDefaults::standard().objectForKey("TTCOvulationsToComputeKey").is_object();
}

// Nothing left to do: no outside work, no task of the loop, no TTC computation asked and not stored.
bool quiet() {
    return foundation::OutsideWork::count() == 0 && !foundation::RunLoop::main().hasPendingWork() && !ttcAsksLeft();
}

void settle(const char* what, double seconds = 600) {
    const auto begin = Clock::now();
    while (!quiet()) {
        if (msSince(begin) > seconds * 1000) {
            std::fprintf(stderr, "%s did not settle\n", what);
            std::abort();
        }
        turn();
        if (!quiet()) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

// ---- A mode set up and taken down as the program does it -----------------------------------------

void startServices(const Mode& mode) {
    auto& defaults = foundation::UserDefaults::standard();
    if (mode.signedIn) {
        const char* email = mode.sharing ? kSharer : kSigned;
        if (!bench::logInAt(standIns().configuration(), email, kPassword)) {
            std::fprintf(stderr, "cannot sign in as %s\n", email);
            std::abort();
        }
        if (mode.sharing != MNApplicationConfiguration::isDataSharingToPartner()) {
            std::fprintf(stderr, "the sign-in left sharing %s\n", mode.sharing ? "off" : "on");
            std::abort();
        }
    }
    if (mode.health) {
        using healthstore::HealthStore;
        HealthStore::reset();
        if (HealthStore::shared().setFile(foundation::Folders::data() / "healthstore.json")) std::abort();
        HealthStore::shared().requestAuthorization(MNHealthKitIntegrationService::dataTypesToWrite(), {}, {});
        HealthStore::shared().waitUntilIdle();
        MNHealthKitIntegrationService::sharedService().setEnabledIntegration(true);
    }
    defaults.setBool(TTCModeKey, mode.ttc);
    defaults.synchronize();
    // In the order the program starts them on activation.
    if (mode.signedIn) MNAccountService::sharedService().start();
    if (mode.ttc) MNTtcService::sharedService().start();
    if (mode.health) MNHealthKitIntegrationService::sharedService().start();
    MNDataShareService::sharedService().start();
    // The store is ready: what its ready notice asks of the TTC updater.
    if (auto updater = MNTtcService::sharedService().activeUpdater()) updater->matchStartPeriodsWithOvulations();
    settle("the start");
}

void stopServices() {
    // Out of the sharing first: a stop while sharing uploads the copy, which is no part of this.
    MNApplicationConfiguration::setMode(MNApplicationModeStandard);
    MNDataShareService::sharedService().stop();
    MNHealthKitIntegrationService::sharedService().setEnabledIntegration(false);
    MNHealthKitIntegrationService::sharedService().stop();
    MNTtcService::sharedService().stop();
    MNTtcService::sharedService().resetForTesting();
    MNAccountService::sharedService().stop();
    MNAccountService::sharedService().clearAllAccountInfo();
    settle("the stop", 60);
    healthstore::HealthStore::reset();
}

void copyFolder(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::filesystem::remove_all(to);
    std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
}

// The user's folder with TTC mode on and every cycle's ovulation row stored, as the program
// leaves it once the mode's first match is stored.
void storeEveryRow(const std::filesystem::path& folder) {
    bench::openReadyStore(folder);
    startServices(Mode{"ttc", true});
    const std::size_t starts = Period::startPeriodsYYYYMMDDSet().size();
    if (MNOvulation::ovulationsCycleSet().size() != starts) {
        std::fprintf(stderr, "the match left %zu of %zu cycles without a row\n",
                     starts - MNOvulation::ovulationsCycleSet().size(), starts);
        std::abort();
    }
    stopServices();
    foundation::UserDefaults::standard().synchronize();
    MNDataStore::resetForTesting();
}

// ---- The deletion on the screen -------------------------------------------------------------------

struct Road {
    double answer = -1; // ms from the press to the stored answer
    double hold = 0;    // the main thread's longest hold from the press until done
    double done = 0;    // ms from the press until every listener is done
    std::array<long, syncs::Kinds> syncs{};
    int notes = 0;      // notes that held the entry
};

std::optional<std::int64_t> keyOf(const ItemKind& kind) {
    switch (kind.item) {
    case Item::Symptom:
        Symptom::preload();
        if (auto s = Symptom::symptomWithName(kind.entry)) return s->primaryKey();
        break;
    case Item::Mood:
        Mood::preload();
        if (auto m = Mood::moodWithName(kind.entry)) return m->primaryKey();
        break;
    case Item::Pill:
        MNPill::preload();
        if (auto p = MNPill::pillWithName(kind.entry)) return p->primaryKey();
        break;
    }
    return std::nullopt;
}

int notesHolding(const ItemKind& kind, std::int64_t pk) {
    int n = 0;
    ResultSet rs = MNNote2::database()->executeQuery(std::string("SELECT ") + kind.column + " FROM ptnotes2");
    const std::string id = std::to_string(pk);
    while (rs.next()) {
        std::stringstream list(rs.stringForColumnIndex(0));
        for (std::string piece; std::getline(list, piece, ',');)
            if (piece.substr(0, piece.find(':')) == id) {
                ++n;
                break;
            }
    }
    return n;
}

// The entry's editor in a window, its delete row tapped and the alert's Delete shown.
struct Editor {
    std::shared_ptr<ui::ViewController> screen;
    std::shared_ptr<ui::Window> window;
    const char* removed = nullptr;
};

Editor openEditor(const ItemKind& kind) {
    Editor editor;
    ui::IndexPath deleteRow{2, 0};
    std::function<void()> tap;
    switch (kind.item) {
    case Item::Symptom: {
        auto screen = std::make_shared<AddCustomSymptomViewController>();
        screen->setEntryCopy(*Symptom::symptomWithName(kind.entry));
        tap = [screen, deleteRow] { screen->didSelectRow(*screen->tableView(), deleteRow); };
        editor.screen = screen;
        editor.removed = MNCustomSymptomDidRemove;
        break;
    }
    case Item::Mood: {
        auto screen = std::make_shared<AddCustomMoodViewController>();
        screen->setEntryCopy(*Mood::moodWithName(kind.entry));
        tap = [screen, deleteRow] { screen->didSelectRow(*screen->tableView(), deleteRow); };
        editor.screen = screen;
        editor.removed = CustomMoodDidRemove;
        break;
    }
    case Item::Pill: {
        auto screen = std::make_shared<MNEditPillsViewController>();
        screen->setPill(MNPill::pillWithName(kind.entry));
        tap = [screen] { screen->didSelectRow(*screen->tableView(), ui::IndexPath{1, 0}); };
        editor.screen = screen;
        editor.removed = MNPillDidRemove;
        break;
    }
    }
    editor.window = std::make_shared<ui::Window>();
    editor.window->setRootViewController(std::make_shared<ui::NavigationController>(editor.screen));
    editor.window->makeKeyAndVisible();
    foundation::RunLoop::main().runUntilIdle();
    // The delete row, as a person taps it.
    tap();
    foundation::RunLoop::main().runUntilIdle();
    return editor;
}

Road deleteOnTheScreen(const std::filesystem::path& folder, const Mode& mode, const ItemKind& kind) {
    Road road;
    bench::openReadyStore(folder);
    startServices(mode);
    const std::optional<std::int64_t> pk = keyOf(kind);
    if (!pk) std::abort();
    road.notes = notesHolding(kind, *pk);

    Editor editor = openEditor(kind);
    ui::AlertBox* alert = ui::AlertBox::current();
    std::optional<int> button = alert ? alert->indexOfButton("Delete") : std::nullopt;
    if (!button) std::abort();

    bool stored = false;
    foundation::ObserverToken observer = foundation::NotificationCenter::defaultCenter().addObserver(
        editor.removed, [&](const foundation::Notification&) { stored = true; });
    auto& loop = foundation::RunLoop::main();
    syncs::start(MNDataStore::defaultStore().currentDBPath(), foundation::UserDefaults::standard().file().string());
    bench::HoldProbe probe;
    const auto begin = Clock::now();
    probe.restart();
    alert->pressButton(*button);
    // The alert's slide out, in which its button's handler runs.
    loop.advance(ui::AlertBox::kDismissDuration + 0.05);
    for (;;) {
        if (msSince(begin) > 1800e3) {
            std::fprintf(stderr, "the deletion's listeners did not finish in half an hour\n");
            std::abort();
        }
        turn();
        if (stored && road.answer < 0) road.answer = msSince(begin);
        if (stored && quiet()) {
            // Whatever the TTC updater was asked, stored.
            if (!mode.ttc || MNOvulation::askedCycles().empty()) break;
        }
        if (!stored || !quiet()) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    road.done = msSince(begin);
    road.hold = probe.stop();
    road.syncs = syncs::stop();
    if (keyOf(kind) || notesHolding(kind, *pk) != 0) {
        std::fprintf(stderr, "the deletion left the %s behind\n", kind.name);
        std::abort();
    }
    if (mode.sharing && MNDataShareService::sharedService().uploadDataRequestCount() < 1) {
        std::fprintf(stderr, "the partner's count was not written\n");
        std::abort();
    }
    observer = foundation::ObserverToken();
    bench::clearScreen();
    stopServices();
    MNDataStore::resetForTesting();
    return road;
}

// ---- The floor ------------------------------------------------------------------------------------

// The same rewrite with plain SQLite, in one transaction: ms.
double floorRewrite(const std::string& file, const ItemKind& kind, int& notes) {
    const auto begin = Clock::now();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) std::abort();
    auto prepare = [db](const std::string& sql) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) std::abort();
        return stmt;
    };
    if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
    sqlite3_stmt* find = prepare(std::string("SELECT pk FROM ") + kind.table + " WHERE name=?");
    sqlite3_bind_text(find, 1, kind.entry, -1, SQLITE_STATIC);
    if (sqlite3_step(find) != SQLITE_ROW) std::abort();
    const std::int64_t pk = sqlite3_column_int64(find, 0);
    sqlite3_finalize(find);
    const std::string id = std::to_string(pk);
    sqlite3_stmt* read = prepare(std::string("SELECT pk, ") + kind.column + " FROM ptnotes2");
    sqlite3_stmt* write = prepare(std::string("UPDATE ptnotes2 SET ") + kind.column + "=? WHERE pk=?");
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
    sqlite3_stmt* remove = prepare(std::string("DELETE FROM ") + kind.table + " WHERE pk=?");
    sqlite3_bind_int64(remove, 1, pk);
    if (sqlite3_step(remove) != SQLITE_DONE) std::abort();
    sqlite3_finalize(remove);
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
    sqlite3_close(db);
    return msSince(begin);
}

// ---- The command line -----------------------------------------------------------------------------

std::vector<std::string> listOf(const std::string& text) {
    std::vector<std::string> list;
    std::stringstream in(text);
    for (std::string piece; std::getline(in, piece, ',');)
        if (!piece.empty()) list.push_back(piece);
    return list;
}

struct Options {
    int rounds = 5;
    std::vector<int> years{2, 20, 80};
    std::vector<const Mode*> modes;
    std::vector<const ItemKind*> items;
};

[[noreturn]] void usage(const char* self) {
    std::fprintf(stderr,
                 "usage: %s [--rounds N] [--years 2,20,80] [--modes plain,ttc,sharing,health,signed-in,all] "
                 "[--items symptom,mood,pill]\n",
                 self);
    std::exit(2);
}

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (i + 1 >= argc) usage(argv[0]);
        const std::string value = argv[++i];
        if (flag == "--rounds") {
            options.rounds = std::max(1, std::atoi(value.c_str()));
        } else if (flag == "--years") {
            options.years.clear();
            for (const std::string& y : listOf(value))
                if (int years = std::atoi(y.c_str()); years > 0) options.years.push_back(years);
        } else if (flag == "--modes") {
            for (const std::string& name : listOf(value)) {
                auto it = std::find_if(std::begin(kModes), std::end(kModes), [&](const Mode& m) { return name == m.name; });
                if (it == std::end(kModes)) usage(argv[0]);
                options.modes.push_back(&*it);
            }
        } else if (flag == "--items") {
            for (const std::string& name : listOf(value)) {
                auto it = std::find_if(std::begin(kItems), std::end(kItems), [&](const ItemKind& k) { return name == k.name; });
                if (it == std::end(kItems)) usage(argv[0]);
                options.items.push_back(&*it);
            }
        } else {
            usage(argv[0]);
        }
    }
    if (options.years.empty()) usage(argv[0]);
    if (options.modes.empty())
        for (const Mode& m : kModes) options.modes.push_back(&m);
    if (options.items.empty())
        for (const ItemKind& k : kItems) options.items.push_back(&k);
    return options;
}

double medianOf(const std::vector<long>& values) {
    std::vector<double> d(values.begin(), values.end());
    return bench::median(d);
}

} // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    // Before any thread starts: the stand-ins' process is a plain copy of this one.
    if (!standIns().start(addAccounts)) {
        std::fprintf(stderr, "cannot start the stand-ins\n");
        return 1;
    }
    testsupport::ScratchHome home;
    if (!home.ok()) return 1;
    setenv("LANG", "en_US.UTF-8", 1);
    foundation::Reachability::setInternetStatus(foundation::Reachability::Status::ViaWiFi);
    // The toolkit is up before any of this in the user's program (its window shows).
    web::WebKitWebView::displayAvailable();
    // Every request goes to the stand-ins, the signed-out modes' too.
    MNWebService::sharedService().setConfiguration(standIns().configuration());

    testsupport::TempFolder scratch;
    std::printf("%-5s %-9s %-7s %5s | %-6s %8s %8s | %-5s %7s %7s | %-5s %5s %5s | %-8s %7s %7s | %-7s %8s %8s "
                "| %-26s %9s %9s\n",
                "years", "mode", "entry", "notes", "answer", "least", "median", "floor", "least", "median", "ratio",
                "least", "median", "hold ms", "least", "median", "done ms", "least", "median", "syncs store/settings/other",
                "least", "median");
    for (int years : options.years) {
        const std::filesystem::path user = scratch.path() / ("user" + std::to_string(years));
        const std::string storeFile = bench::writeUserFolder(user, years);
        const std::filesystem::path relative = std::filesystem::relative(storeFile, user);
        // TTC's folder: every cycle's row stored first.
        const std::filesystem::path ttcUser = scratch.path() / ("ttc" + std::to_string(years));
        const bool anyTtc = std::any_of(options.modes.begin(), options.modes.end(), [](const Mode* m) { return m->ttc; });
        if (anyTtc) {
            copyFolder(user, ttcUser);
            storeEveryRow(ttcUser);
        }
        for (const Mode* mode : options.modes) {
            for (const ItemKind* kind : options.items) {
                const std::filesystem::path& from = mode->ttc ? ttcUser : user;
                std::vector<double> answers, floors, holds, done;
                std::vector<long> storeSyncs, settingsSyncs, otherSyncs;
                int notes = 0, floorNotes = 0;
                for (int round = 0; round < options.rounds; ++round) {
                    const std::filesystem::path work = scratch.path() / "work";
                    const bool floorFirst = round % 2 == 1;
                    for (int part = 0; part < 2; ++part) {
                        copyFolder(from, work);
                        if ((part == 0) == floorFirst) {
                            floors.push_back(floorRewrite((work / relative).string(), *kind, floorNotes));
                        } else {
                            const Road road = deleteOnTheScreen(work, *mode, *kind);
                            answers.push_back(road.answer);
                            holds.push_back(road.hold);
                            done.push_back(road.done);
                            storeSyncs.push_back(road.syncs[syncs::Store]);
                            settingsSyncs.push_back(road.syncs[syncs::Settings]);
                            otherSyncs.push_back(road.syncs[syncs::Other]);
                            notes = road.notes;
                        }
                    }
                }
                if (notes != floorNotes) {
                    std::fprintf(stderr, "the floor rewrote %d notes, the deletion %d\n", floorNotes, notes);
                    return 1;
                }
                char syncsLeast[48], syncsMedian[48];
                std::snprintf(syncsLeast, sizeof syncsLeast, "%ld/%ld/%ld",
                              *std::min_element(storeSyncs.begin(), storeSyncs.end()),
                              *std::min_element(settingsSyncs.begin(), settingsSyncs.end()),
                              *std::min_element(otherSyncs.begin(), otherSyncs.end()));
                std::snprintf(syncsMedian, sizeof syncsMedian, "%.0f/%.0f/%.0f", medianOf(storeSyncs),
                              medianOf(settingsSyncs), medianOf(otherSyncs));
                std::printf("%-5d %-9s %-7s %5d | %-6s %8.1f %8.1f | %-5s %7.1f %7.1f | %-5s %5.2f %5.2f | %-8s %7.1f "
                            "%7.1f | %-7s %8.1f %8.1f | %-26s %9s %9s\n",
                            years, mode->name, kind->name, notes, "", bench::least(answers), bench::median(answers), "",
                            bench::least(floors), bench::median(floors), "", bench::least(answers) / bench::least(floors),
                            bench::median(answers) / bench::median(floors), "", bench::least(holds),
                            bench::median(holds), "", bench::least(done), bench::median(done), "", syncsLeast,
                            syncsMedian);
                std::fflush(stdout);
            }
        }
    }
    return 0;
}
