/*
 * Checks the catalogues of symptoms, moods and pills: what the seeding puts in, which of the
 * user's changes outlast another seeding, how names are matched, and when caches and delegates
 * come into play. Opening the store through the fixture seeds it from the resource list and fills
 * the caches. The tests then change entries through the model classes or plain SQL and read them
 * back. Lists and name lookups see the current rows, while cached lookups know only what the last
 * preload found, so a test that adds an entry must preload again before the cache can answer for
 * it.
 */
#include <algorithm>
#include <fstream>

#include <nlohmann/json.hpp>

#include "model/MNPill.h"
#include "model/Mood.h"
#include "model/Symptom.h"
#include "tests/model/StoreFixture.h"

namespace storetest {
namespace {

// The seed list as shipped in resources/AppSettings.plist, in its order.
const std::vector<std::string> kSeedSymptoms = {"Flow Notes", "Cramps",  "Headache", "Backache",
                                                "Bloating",   "Tender Breasts", "Acne", "Nausea",
                                                "Fatigue",    "Cravings", "Trouble Sleeping", "Dizziness"};
const std::vector<std::string> kSeedMoods = {"Happy", "Calm",      "Energetic", "Loving", "Sad",
                                             "Anxious", "Irritable", "Stressed", "Tired", "Moody"};

std::vector<std::string> namesOf(const auto& entries) {
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.name());
    return names;
}

// Gives the order in which allSymptoms is expected, with acne before Backache whatever the letter
// case. The characters are taken as unsigned because tolower is undefined for negative values.
std::vector<std::string> sortedIgnoringCase(std::vector<std::string> names) {
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
            return std::tolower(x) < std::tolower(y);
        });
    });
    return names;
}

class CatalogueTest : public StoreTest {
protected:
    // Opens the same account again, brings its schema up to date and runs the seeding over rows
    // that already exist. The steps depend on each other in this order. An ASSERT that fails here
    // leaves only this helper, not the calling test.
    void reopen() {
        ASSERT_TRUE(store().useAccount(0, false));
        ASSERT_TRUE(store().migrateDB());
        store().updateData();
    }
};

TEST_F(CatalogueTest, SeedingInstallsTheStandardListsInOrder) {
    openStore();
    EXPECT_EQ(column(*store().currentDB(), "SELECT name FROM symptoms ORDER BY pk"), kSeedSymptoms);
    EXPECT_EQ(column(*store().currentDB(), "SELECT name FROM moods ORDER BY pk"), kSeedMoods);
    // The rows lie in seed order by pk, whereas the model returns them by name, hence the two
    // different expectations.
    EXPECT_EQ(namesOf(Symptom::allSymptoms()), sortedIgnoringCase(kSeedSymptoms));
    for (const Symptom& s : Symptom::allSymptoms()) {
        EXPECT_FALSE(s.custom());
        EXPECT_FALSE(s.hidden());
        EXPECT_FALSE(s.image_name().empty());
        // Two commas mean three value names.
        EXPECT_EQ(std::count(s.value_map().begin(), s.value_map().end(), ','), 2) << s.name();
    }
    for (const Mood& m : Mood::allMoods()) EXPECT_EQ(m.image_name(), m.name());
    EXPECT_TRUE(Symptom::standardSymptomWithName("flow notes"));
    EXPECT_TRUE(MNPill::allPills().empty());
    // The caches are ready for the daily notes.
    auto flow = Symptom::standardSymptomWithName("Flow Notes");
    ASSERT_TRUE(flow);
    EXPECT_EQ(Symptom::cachedSymptomWithId(flow->primaryKey())->name(), "Flow Notes");
    EXPECT_TRUE(MNPill::hasCache());
}

TEST_F(CatalogueTest, ReseedingKeepsTheUsersChoicesAndFollowsTheResource) {
    openStore();
    auto cramps = *Symptom::standardSymptomWithName("cramps");
    cramps.setHidden(true);
    // Changes only the letter case, so the seeding must still recognise the row as Cramps and not
    // add a second one.
    cramps.setName("CRAMPS");
    cramps.setValue_map("x,y,z");
    ASSERT_TRUE(cramps.save());
    auto happy = *Mood::moodWithName("happy");
    happy.setHidden(true);
    ASSERT_TRUE(happy.save());
    Symptom custom;
    // A custom entry with the name of a standard one. The seeding must neither take it for the
    // standard Headache nor change its kind, which the two counts below show.
    custom.setName("Headache");
    custom.setCustom(true);
    ASSERT_TRUE(custom.save());

    reopen();
    auto again = Symptom::symptomWithId(cramps.primaryKey());
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->hidden());
    EXPECT_EQ(again->name(), "CRAMPS");
    // The value names follow the resource again and x,y,z is lost, unlike the hidden flag and the
    // spelling of the name, which stay the user's.
    EXPECT_EQ(again->value_map(), "mild,moderate,severe");
    EXPECT_TRUE(Mood::moodWithId(happy.primaryKey())->hidden());
    EXPECT_EQ(Symptom::allStandardSymptoms().size(), kSeedSymptoms.size());
    EXPECT_EQ(Symptom::allCustomSymptoms().size(), 1u);
    // Of the 12 standard symptoms only Cramps is hidden, which leaves 11.
    EXPECT_EQ(Symptom::allVisibleStandardSymptoms().size(), kSeedSymptoms.size() - 1);
}

TEST_F(CatalogueTest, NameLookupsIgnoreLetterCaseAndTellStandardFromCustom) {
    openStore();
    Symptom custom;
    custom.setName("Hot Flashes");
    custom.setCustom(true);
    ASSERT_TRUE(custom.save());
    EXPECT_TRUE(Symptom::customSymptomWithName("hot FLASHES"));
    EXPECT_FALSE(Symptom::standardSymptomWithName("hot flashes"));
    // Without standard or custom in its name, this lookup finds entries of both kinds.
    EXPECT_EQ(Symptom::symptomWithName("HOT FLASHES")->primaryKey(), custom.primaryKey());
    EXPECT_TRUE(Mood::standardMoodWithName("CALM"));
    EXPECT_FALSE(Mood::customMoodWithName("calm"));

    MNPill pill;
    pill.setName("Iron");
    ASSERT_TRUE(pill.save());
    EXPECT_EQ(MNPill::pillWithName("iRON")->primaryKey(), pill.primaryKey());
}

TEST_F(CatalogueTest, EmptyMapsAndTextFlagsReadAsStored) {
    openStore();
    Database& db = *store().currentDB();
    EXPECT_TRUE(db.executeUpdate("INSERT INTO symptoms (name, hidden, value_map, image_name, custom) values ('Odd', 0, '', 'o', 1)"));
    auto odd = Symptom::customSymptomWithName("odd");
    ASSERT_TRUE(odd);
    // An empty map in the row reads as the default names, and saving the entry then writes those
    // names into the row.
    EXPECT_EQ(odd->value_map(), "light,medium,heavy");
    ASSERT_TRUE(odd->save());
    EXPECT_EQ(scalar(db, "SELECT value_map FROM symptoms WHERE name='Odd'"), "light,medium,heavy");

    // The flag is given as text here and as a number in the next row; both must be understood.
    EXPECT_TRUE(db.executeUpdate("INSERT INTO pills (name, image_name, hidden) values ('Text flag', 'p', '1')"));
    EXPECT_TRUE(db.executeUpdate("INSERT INTO pills (name, image_name, hidden) values ('Shown', 'p', 0)"));
    EXPECT_TRUE(MNPill::pillWithName("Text flag")->hidden());
    EXPECT_EQ(namesOf(MNPill::allPills()), (std::vector<std::string>{"Shown", "Text flag"}));
    EXPECT_EQ(namesOf(MNPill::allVisiblePills()), (std::vector<std::string>{"Shown"}));
    // Counts the hidden pill too, unlike allVisiblePills.
    EXPECT_EQ(MNPill::allDataForTTCJS().size(), 2u);
}

TEST_F(CatalogueTest, RemovalsAndTheirDelegateCalls) {
    openStore();
    std::vector<std::string> log;
    // Set only after the store is open, so the log starts with the saves made by this test.
    Symptom::setDelegate(std::make_shared<RecordingDelegate>(&log, "symptom"));
    Symptom custom;
    custom.setName("Custom one");
    custom.setCustom(true);
    ASSERT_TRUE(custom.save());
    ASSERT_TRUE(custom.remove());
    // The id returns to -1, which is how the next save knows that it has to insert a row and not
    // update one.
    EXPECT_EQ(custom.primaryKey(), -1);
    ASSERT_TRUE(custom.save()); // inserted again as a new row
    // Fills the cache on purpose, so that finding none after the removal shows that the removal
    // cleared it.
    Symptom::preload();
    ASSERT_TRUE(Symptom::removeAllCustom());
    EXPECT_FALSE(Symptom::hasCache());
    EXPECT_EQ(Symptom::allSymptoms().size(), kSeedSymptoms.size());
    // Two saves and one single removal make six calls. Removing all custom entries at once adds
    // none, while removeAll below reports one pair for the whole table.
    EXPECT_EQ(log, (std::vector<std::string>{"symptom:willSave", "symptom:didSave", "symptom:willRemove",
                                             "symptom:didRemove", "symptom:willSave", "symptom:didSave"}));
    log.clear();
    ASSERT_TRUE(Symptom::removeAll());
    EXPECT_EQ(log, (std::vector<std::string>{"symptom:willRemoveAll", "symptom:didRemoveAll"}));
    EXPECT_TRUE(Symptom::allSymptoms().empty());
}

TEST_F(CatalogueTest, FailedInsertTakesNoRowIdAndTellsNoDidSave) {
    openStore();
    std::vector<std::string> log;
    MNPill::setDelegate(std::make_shared<RecordingDelegate>(&log, "pill"));
    // Makes SQLite refuse the insert itself, after the delegate has heard willSave. The entry must
    // then keep the id -1 and didSave must not follow.
    EXPECT_TRUE(store().currentDB()->executeUpdate("CREATE TRIGGER refuse BEFORE INSERT ON pills BEGIN SELECT RAISE(ABORT, 'no'); END"));
    MNPill pill;
    pill.setName("Vitamin D");
    EXPECT_FALSE(pill.save());
    EXPECT_EQ(pill.primaryKey(), -1);
    EXPECT_EQ(log, (std::vector<std::string>{"pill:willSave"}));
}

TEST_F(CatalogueTest, CacheAnswersOnlyWhatWasPreloaded) {
    openStore();
    Mood late;
    late.setName("Hopeful");
    late.setCustom(true);
    ASSERT_TRUE(late.save());
    // The row is in the table already, but it was saved after the caches were filled.
    EXPECT_FALSE(Mood::cachedMoodWithId(late.primaryKey()));
    Mood::preload();
    EXPECT_EQ(Mood::cachedMoodWithId(late.primaryKey())->name(), "Hopeful");
    Mood::clearCache();
    EXPECT_FALSE(Mood::cachedMoodWithId(late.primaryKey()));
}

TEST_F(CatalogueTest, MissingSeedListSeedsNothingButFillsTheCaches) {
    testsupport::TempFolder resources;
    // Copies the database file but not AppSettings.plist. The folder has to be set before the
    // store opens, as the seeding looks for the list then.
    fs::copy_file(foundation::Folders::resources() / "menolia.sqlite", resources.path() / "menolia.sqlite");
    foundation::Folders::setResources(resources.path());
    openStore();
    EXPECT_TRUE(Symptom::allSymptoms().empty());
    // A cache that was filled from an empty table still counts as present.
    EXPECT_TRUE(Symptom::hasCache());
    EXPECT_TRUE(Mood::hasCache());

    // An unreadable list is the same as none.
    std::ofstream(resources.path() / "AppSettings.plist") << "<plist><dict><key>moods</key>";
    store().updateData();
    EXPECT_TRUE(Mood::allMoods().empty());
}

TEST_F(CatalogueTest, MigratedMoodsGetTheirImageNamesFromTheSeeding) {
    DatabaseHandle db = versionOneFile();
    EXPECT_TRUE(db->executeUpdate("INSERT INTO moods (pk, name, hidden) values (7, 'calm', 1)"));
    // Lets go of the test's handle to the old file before the store opens and migrates it.
    db.reset();
    openStore();
    auto calm = Mood::moodWithId(7);
    ASSERT_TRUE(calm);
    EXPECT_EQ(calm->name(), "calm");      // the stored name keeps its letter case
    EXPECT_EQ(calm->image_name(), "Calm"); // the image name follows the resource list
    EXPECT_TRUE(calm->hidden());
    // The stored calm was matched with Calm regardless of letter case, so there are 10 moods and
    // not 11.
    EXPECT_EQ(Mood::allMoods().size(), kSeedMoods.size());
}

} // namespace
} // namespace storetest
