#include "tests/support/TtcDataFixture.h"

#include <gtest/gtest.h>

#include "model/DBInfo.h"
#include "model/MNDataStore.h"
#include "model/MNNote2.h"
#include "model/Period.h"
#include "model/SettingKeys.h"
#include "platform/foundation/UserDefaults.h"

namespace testsupport {

namespace {

DayKey January(int day) { return 20240100 + day; }

void addEvent(int type, DayKey key) {
    Period p;
    p.setType(type);
    p.setYyyymmdd(key);
    EXPECT_TRUE(p.save()) << key;
}

MNNote2 noteOn(DayKey key) {
    MNNote2 note = MNNote2::noteOnYYYYMMDD(key).value_or(MNNote2());
    note.setYyyymmdd(key);
    return note;
}

} // namespace

void WriteTtcFixtureRecords() {
    addEvent(Period::PeriodStart, January(1));
    addEvent(Period::PeriodEnd, January(5));
    addEvent(Period::PeriodStart, January(29));
    addEvent(Period::PeriodEnd, 20240202);
    const float late[] = {36.7f, 36.8f, 36.7f};
    for (int day = 1; day <= 15; ++day) {
        MNNote2 note = noteOn(January(day));
        note.setTemperature(day <= 12 ? (day % 2 == 1 ? 36.4f : 36.3f) : late[day - 13]);
        if (day == 11) {
            note.setCm(5);
            note.setIntimate(true);
        }
        if (day == 12) note.setTtcOpk(2);
        if (day == 15) note.setPregnancyTest(1);
        EXPECT_TRUE(note.save()) << day;
    }
    auto& defaults = foundation::UserDefaults::standard();
    defaults.setBool(TTCModeKey, true);
    // Through the settings rows, which the TTC module reads, as the settings screen saves it.
    EXPECT_TRUE(DBInfo::setInteger(1, TempUnitKey));
    defaults.synchronize();
}

bool WriteTtcFixtureDataFolder() {
    auto& store = MNDataStore::defaultStore();
    if (!store.useAccount(0, false) || !store.migrateDB()) return false;
    WriteTtcFixtureRecords();
    MNDataStore::resetForTesting();
    return !::testing::Test::HasFailure();
}

std::filesystem::path CopyOfTtcFixtureDataFolder(const std::filesystem::path& folder,
                                                 const std::filesystem::path& fixture, const std::string& name) {
    namespace fs = std::filesystem;
    if (!fs::exists(fixture)) {
        EXPECT_TRUE(WriteTtcFixtureDataFolder());
        fs::create_directories(fixture);
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path() != fixture && entry.path().filename() != "cases")
                fs::copy(entry.path(), fixture / entry.path().filename(), fs::copy_options::recursive);
    }
    const fs::path copy = folder / "cases" / name;
    fs::create_directories(copy.parent_path());
    fs::copy(fixture, copy, fs::copy_options::recursive);
    return copy;
}

} // namespace testsupport
