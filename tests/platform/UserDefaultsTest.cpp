/*
 * Checks a store of settings that keeps its values in memory and saves them as one JSON object in
 * a file. Reads take the stored value first and then the registered default, and convert it to the
 * type asked for. synchronize() writes the file, and setFile() reads one in, even when it is the
 * file already in use. A new launch is imitated by saving, resetting and setting the same file
 * again, so the path has to be taken before the reset. The tests work on the process-wide store,
 * and several look at the file directly to see what was really written.
 */
#include <sys/stat.h>

#include <thread>

#include <gtest/gtest.h>

#include "platform/foundation/Folders.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/OutsideBytes.h"
#include "tests/support/TestEnvironment.h"

using namespace foundation;

class UserDefaultsTest : public testsupport::AppTest {
protected:
    // A reference to the one shared store, not a copy: what a test sets is seen through every
    // other use of it, threads included.
    UserDefaults& defaults = UserDefaults::standard();
    // Reads the file past the store. A missing file gives a JSON null, which differs from the
    // empty object of a file without settings, so the two cannot be confused in a comparison.
    nlohmann::json fileContents() {
        auto text = readFile(defaults.file());
        return text ? nlohmann::json::parse(*text) : nlohmann::json();
    }
};

TEST_F(UserDefaultsTest, RegisteredDefaultIsReadButNeverWritten) {
    defaults.registerDefaults({{"PeriodDaysKey", 3}, {"Skin_type_key", "Nature Girl"}});
    EXPECT_EQ(defaults.integerForKey("PeriodDaysKey"), 3);
    EXPECT_EQ(defaults.stringForKey("Skin_type_key"), "Nature Girl");
    EXPECT_FALSE(defaults.hasStoredValue("PeriodDaysKey"));
    defaults.setInteger("Other", 1);
    ASSERT_TRUE(defaults.synchronize());
    // Only the value that was set is in the file. Were registered defaults saved too, they would
    // turn into stored values and hide any default registered differently later.
    EXPECT_EQ(fileContents(), (nlohmann::json{{"Other", 1}}));

    defaults.setInteger("PeriodDaysKey", 5);
    EXPECT_EQ(defaults.integerForKey("PeriodDaysKey"), 5);
    defaults.removeObjectForKey("PeriodDaysKey");
    EXPECT_EQ(defaults.integerForKey("PeriodDaysKey"), 3) << "removing a value shows the registered one again";
}

TEST_F(UserDefaultsTest, TypedReadsConvertLikeThePlatform) {
    struct Case {
        nlohmann::json stored;
        long integer;
        double number;
        bool flag;
        std::string text;
    };
    // The odd rows carry the rules: a fraction is cut off for an integer, so 2.5 reads as 2; "YES"
    // is true as a flag but 0 as a number; a stored flag has no text, though a number does; and a
    // null reads like a missing value.
    const Case cases[] = {
        {7, 7, 7, true, "7"},
        {2.5, 2, 2.5, true, "2.5"},
        {true, 1, 1, true, ""},
        {"12", 12, 12, true, "12"},
        {"YES", 0, 0, true, "YES"},
        {"abc", 0, 0, false, "abc"},
        {nullptr, 0, 0, false, ""},
    };
    for (const auto& c : cases) {
        defaults.setObject("k", c.stored);
        SCOPED_TRACE(c.stored.dump());
        EXPECT_EQ(defaults.integerForKey("k"), c.integer);
        EXPECT_DOUBLE_EQ(defaults.doubleForKey("k"), c.number);
        EXPECT_EQ(defaults.boolForKey("k"), c.flag);
        EXPECT_EQ(defaults.stringForKey("k"), c.text);
    }
}

TEST_F(UserDefaultsTest, ValuesSurviveAReloadFromTheFile) {
    defaults.setDate("LastBackup", Date(1522674000.5));
    defaults.setString("Name", "Ann");
    defaults.setObject("AppleLanguages", {"de", "en"});
    ASSERT_TRUE(defaults.synchronize());
    auto file = defaults.file();
    defaults.reset();
    defaults.setFile(file);
    EXPECT_EQ(defaults.dateForKey("LastBackup"), Date(1522674000.5));
    EXPECT_EQ(defaults.stringForKey("Name"), "Ann");
    EXPECT_EQ(defaults.arrayForKey("AppleLanguages"), (nlohmann::json{"de", "en"}));
    // A text is not turned into a date: the read gives nothing rather than some default moment.
    EXPECT_FALSE(defaults.dateForKey("Name").has_value());
}

TEST_F(UserDefaultsTest, SynchronizeLeavesNoTemporaryFilesAndAnUnreadableFileIsKept) {
    defaults.setInteger("a", 1);
    ASSERT_TRUE(defaults.synchronize());
    auto dir = defaults.file().parent_path();
    int files = 0;
    for (auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.is_regular_file()) ++files;
    // Counts every regular file in the folder, so a temporary file left over from the atomic write
    // would make it two.
    EXPECT_EQ(files, 1);

    auto broken = dir / "broken.json";
    ASSERT_TRUE(writeFileAtomically(broken, "{not json"));
    defaults.setFile(broken);
    // Changing the file drops the values of the earlier one, even when the new file cannot be
    // read; otherwise the next save would put them into the wrong file.
    EXPECT_FALSE(defaults.hasStoredValue("a"));
    EXPECT_TRUE(std::filesystem::exists(dir / "broken.json.unreadable"));
}

TEST_F(UserDefaultsTest, DamagedFilesAreEachKeptAsideAndTheDefaultsStayUsable) {
    const auto file = defaults.file();
    const auto dir = file.parent_path();
    // Two levels, for example, give {"a": [[]]}: well-formed JSON at any depth, so what is refused
    // is the nesting and not the syntax.
    auto nested = [](std::size_t levels) {
        return "{\"a\": " + std::string(levels, '[') + std::string(levels, ']') + "}";
    };
    struct Case {
        const char* name;
        std::string text;
        const char* keptAs;
    };
    // In turn, as damaged files would meet successive launches.
    const Case cases[] = {
        {"nested 200,000 levels deep", nested(200000), "defaults.json.unreadable"},
        {"not JSON", "{not json", "defaults.json.unreadable-2"},
        {"nested a hundred levels deep", nested(100), "defaults.json.unreadable-3"},
        {"a list, not settings", "[1, 2]", "defaults.json.unreadable-4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFileAtomically(file, c.text));
        defaults.setFile(file);
        EXPECT_EQ(defaults.storedValues(), nlohmann::json::object());
        // The damaged file is moved, not copied, which leaves its name free for the save below.
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_EQ(readFile(dir / c.keptAs), c.text);

        defaults.setInteger("a", 1);
        ASSERT_TRUE(defaults.synchronize());
        // Setting the same file again reads it anew, so the value below comes from the disk and
        // not from memory.
        defaults.setFile(file);
        EXPECT_EQ(defaults.integerForKey("a"), 1);
    }
    for (const Case& c : cases) EXPECT_EQ(readFile(dir / c.keptAs), c.text) << c.name << " is still kept";

    // Values that nest a few levels, as lists of dates do, are settings.
    const nlohmann::json dates = {{"days", {{{"$date", 1.0}}, {{"$date", 2.0}}}}, {"list", {{1, {2, {3}}}}}};
    defaults.setObject("nested", dates);
    ASSERT_TRUE(defaults.synchronize());
    defaults.setFile(file);
    EXPECT_EQ(defaults.objectForKey("nested"), dates);
    // No fifth file was set aside, so this nesting was taken as settings; the limit lies above it
    // and below the hundred levels refused earlier.
    EXPECT_FALSE(std::filesystem::exists(dir / "defaults.json.unreadable-5"));
}

TEST_F(UserDefaultsTest, ConcurrentWritersAndReadersAreSafe) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Each thread writes its own key, reads its neighbour's (thread 3 reads k0) and saves
            // at 0, 100, 200, 300 and 400. As no key has two writers, the last value of each must
            // be 499, however the threads interleave.
            for (int i = 0; i < 500; ++i) {
                defaults.setInteger("k" + std::to_string(t), i);
                (void)defaults.integerForKey("k" + std::to_string((t + 1) % 4));
                if (i % 100 == 0) defaults.synchronize();
            }
        });
    for (auto& th : threads) th.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(defaults.integerForKey("k" + std::to_string(t)), 499);
}

TEST_F(UserDefaultsTest, TheFileIsRewrittenOnlyWhenItsContentsChange) {
    // The file's inode number tells whether it was replaced: a save puts a new file in place of
    // the old, so the number changes even if the contents look alike. -1 stands for no file.
    const auto identity = [&] {
        struct stat info {};
        return ::stat(defaults.file().c_str(), &info) == 0 ? static_cast<long>(info.st_ino) : -1L;
    };
    defaults.setInteger("a", 1);
    ASSERT_TRUE(defaults.synchronize());
    const long written = identity();
    defaults.setInteger("a", 1);
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(identity(), written) << "the same values are not written again";

    defaults.setBool("a", true); // the same number, another type: written
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_NE(identity(), written);
    EXPECT_EQ(fileContents(), (nlohmann::json{{"a", true}}));

    // The values are unchanged since the last save, so comparing them alone would skip this one;
    // the save must also notice that the file is gone.
    std::filesystem::remove(defaults.file());
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(fileContents(), (nlohmann::json{{"a", true}})) << "a removed file is written again";

    const auto file = defaults.file();
    defaults.reset();
    defaults.setFile(file);
    const long read = identity();
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(identity(), read) << "what was read is known to be there";
    defaults.removeObjectForKey("a");
    ASSERT_TRUE(defaults.synchronize());
    // Removing the last value writes an empty object; the file itself stays.
    EXPECT_EQ(fileContents(), nlohmann::json::object());
}

TEST_F(UserDefaultsTest, ConcurrentSavesLeaveTheNewestValuesInTheFile) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                defaults.setInteger("k" + std::to_string(t), i);
                // Every change is followed by a save from the same thread, so once all have ended
                // the file must equal the memory. If a save could take its values, wait, and write
                // after a later one, the file might end with k0 at 48 while the store holds 49.
                defaults.synchronize();
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(fileContents(), defaults.storedValues()) << "an older snapshot was written over a newer one";
}

// Settings from elsewhere (a restored name, a hand-edited file) may hold bytes that are not
// UTF-8: saving never ends the program, and every setting reads back as it was.
TEST_F(UserDefaultsTest, TextsThatAreNotUtf8AreSavedAndReadBackAsTheyWere) {
    const auto file = defaults.file();
    for (const auto& bytes : testsupport::outsideBytes()) {
        SCOPED_TRACE(bytes.name);
        defaults.reset();
        defaults.setFile(file);
        defaults.setString("Name", bytes.text);
        defaults.setObject("List", {"a", bytes.text});
        // The bytes serve as a key here as well as a value and a list element, since each is
        // written as a JSON string of its own.
        defaults.setInteger(bytes.text, 7);
        defaults.setString("Other", "kept");
        ASSERT_TRUE(defaults.synchronize());
        defaults.reset();
        defaults.setFile(file);
        EXPECT_EQ(defaults.stringForKey("Name"), bytes.text);
        EXPECT_EQ(defaults.arrayForKey("List"), (nlohmann::json{"a", bytes.text}));
        EXPECT_EQ(defaults.integerForKey(bytes.text), 7);
        EXPECT_EQ(defaults.stringForKey("Other"), "kept");
        EXPECT_FALSE(std::filesystem::exists(file.string() + ".unreadable"));

        // A file written by hand with those bytes in it (a quote there would end the string).
        if (bytes.text.find_first_of("\"\\\n") != std::string::npos) continue;
        // Here the bytes stand raw in the file, not as the store would have written them. The file
        // must still be read and not set aside, with both settings intact.
        ASSERT_TRUE(writeFileAtomically(file, "{\"Name\": \"" + bytes.text + "\", \"Other\": \"kept\"}"));
        defaults.setFile(file);
        EXPECT_EQ(defaults.stringForKey("Other"), "kept");
        EXPECT_EQ(defaults.stringForKey("Name"), bytes.text);
        EXPECT_FALSE(std::filesystem::exists(file.string() + ".unreadable"));
    }
}
