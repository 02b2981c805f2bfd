// Every record the store holds goes into the backup document and comes back, on every day from
// the first the date panels offer to the last; a document an earlier version wrote with days
// before 1970 restores; a record the document cannot carry fails the backup instead of being
// left out of it.

#include "model/DBInfo.h"
#include "model/SettingKeys.h"
#include "tests/model/BackupTestFixture.h"

namespace backuptest {
namespace {

// The days of the round trip: the ends of the range the panels offer, the turn of 1970 (where
// the seconds of a day become negative) and days before it.
const struct EveryDayCase {
    const char* what;
    DayKey day;
} kEveryDayCases[] = {
    {"the first day the panels offer", 19000101},
    {"the day after it", 19000102},
    {"a leap day before 1970", 19640229},
    {"6 February 1965", 19650206},
    {"the last day before 1970", 19691231},
    {"1 January 1970", 19700101},
    {"2 January 1970", 19700102},
    {"a day of 2018", 20180401},
    {"the day before the last", 20991230},
    {"the last day the panels offer", 20991231},
};

// A note with every kind of entry on `day`, each lifestyle entry and night on the same day.
std::string everyKindOfOtherData(DayKey day) {
    nlohmann::json other = {
        {"ttc_opk", 1}, {"temp_hhmmss", 71500}, {"intimate_position", 2},
        {"exercise_infos", {{{"type", 0}, {"std_id", 12}, {"compute_mode", 1}, {"minutes", 30.0}, {"calories", 210.5}}}},
        {"nutrition_infos", {{{"type", 1}, {"calories", 1850.0}}}},
        {"sleep_infos",
         {{{"type", 1}, {"start_yyyymmdd", day}, {"start_hhmmss", 3000}, {"end_yyyymmdd", day}, {"end_hhmmss", 73000}}}},
        {"step_infos", {{{"type", 1}, {"count", 9000}, {"distance", 6.5}}}},
        {"water_infos", {{{"amount", 64}}}},
    };
    return other.dump();
}

class BackupEveryDayTest : public BackupTest {
protected:
    // Periods of every type, a note with every field, custom catalogue entries and settings rows.
    void recordEveryKindOn(DayKey day) {
        exec("DELETE FROM periods");
        exec("DELETE FROM ptnotes2");
        exec("DELETE FROM pills WHERE name = 'Iron'");
        for (int type : {0, 1, 3, 4}) exec("INSERT INTO periods (type, yyyymmdd) values (?, ?)", {type, day});
        exec("INSERT INTO pills (pk, name, image_name, hidden) values (77, 'Iron', 'pill_red', 0)");
        EXPECT_TRUE(DBInfo::setDefaultPeriodLength(6));
        EXPECT_TRUE(DBInfo::setFloat(2150.5f, CalorieIntakeGoalKey));
        const std::string symptomId = scalar(live(), "SELECT pk FROM symptoms ORDER BY pk LIMIT 1");
        const std::string moodId = scalar(live(), "SELECT pk FROM moods ORDER BY pk LIMIT 1");
        exec("INSERT INTO ptnotes2 (yyyymmdd, intimate, remark, weight, temp, symptoms, moods, cm, co_position, "
             "co_texture, co_opening, pill, pills, other_data) values (?, 1, 'mine', 150.5, 36.55, ?, ?, 2, 1, 2, 3, 1, "
             "'77', ?)",
             {day, symptomId + ":2", moodId, everyKindOfOtherData(day)});
    }
};

TEST_F(BackupEveryDayTest, EveryKindOfRecordOnEveryDayThePanelsOfferRestoresEqual) {
    for (const EveryDayCase& c : kEveryDayCases) {
        SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(c.day));
        recordEveryKindOn(c.day);
        const auto before = snapshot();
        const std::string document = write();
        const Parsed parsed = parse(document);
        EXPECT_EQ(parsed.entries("periods").size(), 4u);
        EXPECT_EQ(parsed.entries("notes").size(), 1u);
        ASSERT_EQ(restore(document), MNDataRestoreResultRestored);
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(scalar(live(), "SELECT group_concat(DISTINCT yyyymmdd) FROM periods"), std::to_string(c.day));
    }
}

// As an earlier version wrote it, which kept days before 1970: its days must not refuse it.
constexpr const char* kEarlierVersionDocument = R"(<?xml version="1.0"?>
<backup version="1.0">
	<db_infos>
		<db_info>
			<key>PeriodDaysKey</key>
			<value>5</value>
		</db_info>
	</db_infos>
	<periods>
		<period>
			<yyyymmdd>19650211</yyyymmdd>
			<type>1</type>
		</period>
		<period>
			<yyyymmdd>19650206</yyyymmdd>
			<type>0</type>
		</period>
		<period>
			<yyyymmdd>19431130</yyyymmdd>
			<type>0</type>
		</period>
	</periods>
	<symptoms>
	</symptoms>
	<moods>
	</moods>
	<pills>
	</pills>
	<notes>
		<note>
			<yyyymmdd>19650206</yyyymmdd>
			<intimate>1</intimate>
			<weight>120.500000</weight>
			<remark><![CDATA[first day]]></remark>
			<sleep_infos>
				<sleep_info>
					<start_yyyymmdd>19650205</start_yyyymmdd>
					<start_hhmmss>230000</start_hhmmss>
					<end_yyyymmdd>19650206</end_yyyymmdd>
					<end_hhmmss>63000</end_hhmmss>
					<type>1</type>
				</sleep_info>
			</sleep_infos>
		</note>
		<note>
			<yyyymmdd>20180401</yyyymmdd>
			<remark><![CDATA[later]]></remark>
		</note>
	</notes>
</backup>)";

TEST_F(BackupEveryDayTest, ADocumentOfAnEarlierVersionWithDaysBefore1970Restores) {
    ASSERT_EQ(restore(kEarlierVersionDocument), MNDataRestoreResultRestored);
    EXPECT_EQ(scalar(live(), "SELECT group_concat(yyyymmdd || ':' || type) FROM (SELECT * FROM periods ORDER BY yyyymmdd)"),
              "19431130:0,19650206:0,19650211:1");
    EXPECT_EQ(scalar(live(), "SELECT group_concat(yyyymmdd || ':' || remark) FROM (SELECT * FROM ptnotes2 ORDER BY yyyymmdd)"),
              "19650206:first day,20180401:later");
    const nlohmann::json other =
        nlohmann::json::parse(scalar(live(), "SELECT other_data FROM ptnotes2 WHERE yyyymmdd = 19650206"));
    ASSERT_TRUE(other.contains("sleep_infos")) << other.dump();
    EXPECT_EQ(other["sleep_infos"][0]["start_yyyymmdd"], 19650205) << other.dump();
    // And it backs up again with every day.
    const auto before = snapshot();
    ASSERT_EQ(restore(write()), MNDataRestoreResultRestored);
    EXPECT_EQ(snapshot(), before);
}


// The benchmarks' long history: a note a day and a period every four weeks for 80 years from
// 2 April 1938, as bench/BenchSupport.h writes it.
TEST_F(BackupEveryDayTest, EightyYearsFrom1938BackUpAndRestoreEqual) {
    const std::string symptomId = scalar(live(), "SELECT pk FROM symptoms ORDER BY pk LIMIT 1");
    const std::string days = "WITH RECURSIVE d(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM d WHERE n < 29219) ";
    const std::string dayKey = "CAST(strftime('%Y%m%d', '1938-04-02', '+' || n || ' days') AS INTEGER)";
    exec("INSERT INTO ptnotes2 (yyyymmdd, remark, weight, symptoms, other_data) " + days + "SELECT " + dayKey +
             ", 'day ' || n, 120 + n % 7, ? || ':' || (n % 4), ? FROM d",
         {symptomId, std::string(R"({"water_infos":[{"amount":64}]})")});
    exec("INSERT INTO periods (type, yyyymmdd) " + days + "SELECT CASE WHEN n % 28 = 0 THEN 0 ELSE 1 END, " + dayKey +
         " FROM d WHERE n % 28 IN (0, 4)");
    ASSERT_EQ(scalar(live(), "SELECT min(yyyymmdd) || '-' || max(yyyymmdd) FROM ptnotes2"), "19380402-20180401");
    const auto before = snapshot();
    const std::string document = write();
    ASSERT_EQ(restore(document), MNDataRestoreResultRestored);
    EXPECT_EQ(count("ptnotes2"), 29220);
    EXPECT_EQ(scalar(live(), "SELECT count(DISTINCT yyyymmdd / 10000) FROM ptnotes2"), "81");
    EXPECT_TRUE(snapshot() == before);
}

// A record on a real day beyond the record days or on a day that does not exist (put in place from
// a file, say) cannot travel in the document: the writer gives none and names the row and its day
// as the store holds it, so that the backup fails instead of saying it has everything. A day
// that does not exist is any key that names no calendar day and any text that is no key; rows on
// no day at all (NULL, 0 or an empty text) stay out as before.
TEST_F(BackupEveryDayTest, ARecordOnADayBeyondTheRecordDaysGivesNoDocument) {
    const std::string note = "INSERT INTO ptnotes2 (yyyymmdd, other_data) values (20180402, ?)";
    const struct {
        const char* what;
        std::string sql;
        SqlArgs args;
        DayKey beyond;
        bool partner;
        const char* table; // the row named, "" for a day inside a row
        const char* written;
        int type = 0;
    } cases[] = {
        {"a period the day before the first", "INSERT INTO periods (type, yyyymmdd) values (0, 18991231)", {}, 18991231,
         false, "periods", "1899-12-31"},
        {"a note the day after the last", "INSERT INTO ptnotes2 (yyyymmdd) values (21000101)", {}, 21000101, false,
         "ptnotes2", "2100-01-01"},
        {"a night that starts in 1850", note,
         {std::string(R"({"sleep_infos":[{"type":1,"start_yyyymmdd":18500101,"end_yyyymmdd":20180402}]})")}, 18500101,
         false, "", "1850-01-01"},
        {"an ovulation result in 1899", "INSERT INTO ovulations (cycle, ov_opk) values (20180401, 18991230)", {}, 18991230,
         true, "", "1899-12-30"},
        // Days that do not exist, which only a store from elsewhere holds.
        {"a period in the thirteenth month", "INSERT INTO periods (type, yyyymmdd) values (0, 20181301)", {}, 20181301,
         false, "periods", "2018-13-01"},
        {"a period end on the 32nd", "INSERT INTO periods (type, yyyymmdd) values (1, 20231232)", {}, 20231232, false,
         "periods", "2023-12-32", 1},
        {"a note on 30 February", "INSERT INTO ptnotes2 (yyyymmdd) values (20180230)", {}, 20180230, false, "ptnotes2",
         "2018-02-30"},
        {"a partner's copy of an ovulation of a cycle on 31 April",
         "INSERT INTO ovulations (cycle) values (20180431)", {}, 20180431, true, "ovulations", "2018-04-31"},
        {"a pregnancy on a day written as a date", "INSERT INTO periods (type, yyyymmdd) values (3, '2018-04-03')", {}, 0,
         false, "periods", "2018-04-03", 3},
        {"a note on a text that is no day", "INSERT INTO ptnotes2 (yyyymmdd) values ('soon')", {}, 0, false, "ptnotes2",
         "soon"},
        {"a partner's copy of a note on a text that is no day", "INSERT INTO ptnotes2 (yyyymmdd) values ('x')", {}, 0,
         true, "ptnotes2", "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        exec("DELETE FROM periods");
        exec("DELETE FROM ptnotes2");
        exec("DELETE FROM ovulations");
        exec("INSERT INTO periods (type, yyyymmdd) values (0, 20180401)");
        // On no day: left out, no failure.
        exec("INSERT INTO ptnotes2 (yyyymmdd) values (0)");
        exec("INSERT INTO ptnotes2 (yyyymmdd) values (NULL)");
        exec("INSERT INTO ptnotes2 (yyyymmdd) values ('')");
        const nlohmann::json options =
            c.partner ? nlohmann::json{{"companionDataOnly", true}} : nlohmann::json(nullptr);
        // A partner copy of every day, with the ovulations of the TTC mode.
        MNDataCodec::LiveValues values = MNDataCodec::liveValues();
        values.earliestStartAffectingComputation = EarliestRecordDayKey;
        values.ttcMode = true;
        UncarriedRecord uncarried;
        EXPECT_NE(MNDataCodec::xmlEncodedDataOfDatabase(copyOfLive(), options, values, &uncarried), "");
        EXPECT_EQ(uncarried.written, "");
        exec(c.sql, c.args);
        EXPECT_EQ(MNDataCodec::xmlEncodedDataOfDatabase(copyOfLive(), options, values, &uncarried), "");
        EXPECT_EQ(uncarried.day, c.beyond);
        EXPECT_EQ(uncarried.written, c.written);
        EXPECT_EQ(uncarried.table, c.table);
        EXPECT_EQ(uncarried.type, c.type);
        const std::string newest = *c.table ? scalar(live(), std::string("SELECT max(pk) FROM ") + c.table) : "0";
        EXPECT_EQ(std::to_string(uncarried.row), *c.table ? newest : "0");
    }
}

} // namespace
} // namespace backuptest
