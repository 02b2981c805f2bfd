#pragma once
// The application launched at a chosen moment, with helpers to read back what the pregnancy
// screens store: the pregnancy records, the setting's database row and the delivery records.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fertility/PregnancyModeViewController.h"
#include "model/DBInfo.h"
#include "model/Database.h"
#include "model/MNNote2.h"
#include "model/SettingKeys.h"
#include "tests/charts/ChartsFixture.h"

namespace pregnancytest {

using chartstest::Day;
using chartstest::Key;

class PregnancyTest : public chartstest::ChartsTest {
protected:
    // Launched on that day with no records and pregnancy mode off (cases of a table share the
    // data folder).
    void freshAt(int y, int m, int d) {
        launchAt(y, m, d);
        ASSERT_TRUE(Period::removeAll());
        ASSERT_TRUE(MNNote2::removeAll());
        setMode(false);
    }
    static Period pregnancy(int y, int m, int d) { return add(Period::Pregnancy, y, m, d); }
    static void setMode(bool on) { EXPECT_TRUE(DBInfo::setBool(on ? 1 : 0, PregnancyModeEnabledKey)); }
    // The setting as the database holds it: "1", "0", or "" without a row.
    static std::string modeRow() {
        auto info = DBInfo::infoForKey(PregnancyModeEnabledKey);
        return info ? info->value() : std::string();
    }
    static std::vector<DayKey> pregnancies() { return stored(Period::Pregnancy); }
    static std::optional<MNPregnancyInfoNote> deliveryOn(DayKey key) {
        auto note = MNNote2::noteOnYYYYMMDD(key);
        return note ? note->pregnancyInfoNote() : std::nullopt;
    }
    // A delivery record of that day, written as the delivery form writes it.
    static void deliveryRecord(int y, int m, int d, const std::string& name) {
        MNNote2 note = MNNote2::createNoteOrUseExistingOnDate(Day(y, m, d));
        MNPregnancyInfoNote record;
        record.setBabyName(name);
        note.setPregnancyInfoNote(record);
        EXPECT_TRUE(note.save());
    }
    static std::int64_t rowCount(const std::string& table) {
        auto rs = Period::database()->executeQuery("SELECT COUNT(*) AS n FROM " + table);
        return rs.next() ? rs.longForColumn("n") : -1;
    }
    static std::string otherData(DayKey key) {
        auto rs = Period::database()->executeQuery("SELECT other_data FROM ptnotes2 WHERE yyyymmdd=?",
                                                   {static_cast<std::int64_t>(key)});
        return rs.next() ? rs.stringForColumn("other_data") : std::string();
    }

    // The pregnancy screen as the settings screen shows it, at the root of its own navigation.
    PregnancyModeViewController& openModeScreen() {
        mode_ = std::make_shared<PregnancyModeViewController>();
        return showInNavigation(mode_);
    }
    ui::ViewController* top() const { return nav_ ? nav_->topViewController() : nullptr; }

    std::shared_ptr<PregnancyModeViewController> mode_;
};

} // namespace pregnancytest
