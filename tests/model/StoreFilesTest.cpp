// The files of the store: a database file that holds none of the tables, and who may read
// what the store and the folders create.

#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "model/Database.h"
#include "tests/model/StoreFixture.h"

namespace storetest {
namespace {

unsigned modeOf(const fs::path& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<unsigned>(st.st_mode & 07777) : 0u;
}

std::string bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous_); }

private:
    mode_t previous_;
};

// An empty file (or a database of something else) under the main name opened as an empty
// database and was "migrated" into one without periods, symptoms or moods.
TEST_F(StoreTest, ADatabaseWithoutTheTablesIsKeptAsideAndTheTemplateTakesItsPlace) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        const char* keptAs;
    };
    const Case cases[] = {
        {"an empty file", [](const fs::path& file) { std::ofstream(file, std::ios::binary).flush(); },
         "menolia_0.sqlite.unusable"},
        {"a database of something else",
         [](const fs::path& file) {
             DatabaseHandle db = Database::open(file, Database::OpenMode::ReadWriteCreate);
             ASSERT_TRUE(db);
             ASSERT_TRUE(db->executeUpdate("CREATE TABLE notes (pk INTEGER PRIMARY KEY, text TEXT)"));
             ASSERT_TRUE(db->executeUpdate("INSERT INTO notes (text) values ('keep me')"));
         },
         "menolia_0.sqlite.unusable-2"},
        {"another empty file", [](const fs::path& file) { std::ofstream(file, std::ios::binary).flush(); },
         "menolia_0.sqlite.unusable-3"},
    };
    std::vector<std::pair<fs::path, std::string>> keptBefore;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MNDataStore::resetForTesting();
        RegisterDefaultSettings();
        fs::remove(mainFile());
        c.make(mainFile());
        const std::string bytes = bytesOf(mainFile());

        openStore();
        DatabaseHandle db = store().currentDB();
        EXPECT_EQ(versionOf(*db), "11");
        EXPECT_NE(scalar(*db, "SELECT count(*) FROM moods"), "0");
        EXPECT_NE(scalar(*db, "SELECT count(*) FROM symptoms"), "0");
        EXPECT_TRUE(db->executeUpdate("INSERT INTO periods (type, yyyymmdd) values (0, 20180301)"));

        // Kept under a name of its own; what was kept before stays as it was.
        EXPECT_TRUE(fs::exists(documents() / c.keptAs));
        EXPECT_TRUE(bytesOf(documents() / c.keptAs) == bytes);
        for (const auto& [file, content] : keptBefore) EXPECT_TRUE(bytesOf(file) == content) << file;
        keptBefore.emplace_back(documents() / c.keptAs, bytes);
    }
}

// With the usual umask of 022, a fresh data folder and database were readable by every local
// user. Library code makes its files private whatever the host's umask.
TEST_F(StoreTest, WhatTheStoreAndTheFoldersCreateIsTheOwnersAlone) {
    ScopedUmask umask(022);
    const fs::path data = folder_.path() / "fresh" / "menolia";
    foundation::Folders::setDataFolder(data);
    for (const fs::path& folder : {folder_.path() / "fresh", data, data / "documents", data / "tmp"}) {
        EXPECT_EQ(modeOf(folder), 0700u) << folder;
    }

    openStore();
    ASSERT_TRUE(store().setupExercisesDB());
    EXPECT_EQ(modeOf(mainFile()), 0600u);
    EXPECT_EQ(modeOf(documents() / "standard_exercises.sqlite"), 0600u);
    {
        // SQLite gives its journal the database's mode.
        DatabaseHandle db = store().currentDB();
        Database::Transaction unit(*db);
        ASSERT_TRUE(db->executeUpdate("INSERT INTO periods (type, yyyymmdd) values (0, 20180301)"));
        EXPECT_EQ(modeOf(mainFile().string() + "-journal"), 0600u);
        EXPECT_TRUE(unit.commit());
    }

    // The stand-ins' files under the data folder.
    ASSERT_TRUE(foundation::writeFileAtomically(data / "pasteboards" / "board.pasteboard", "{}"));
    EXPECT_EQ(modeOf(data / "pasteboards"), 0700u);
    EXPECT_EQ(modeOf(data / "pasteboards" / "board.pasteboard"), 0600u);

    // Made readable to all by an earlier version: private again from the next opening.
    MNDataStore::resetForTesting();
    fs::permissions(mainFile(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                    fs::perms::others_read);
    fs::permissions(documents(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    foundation::Folders::setDataFolder(data);
    EXPECT_EQ(modeOf(documents()), 0700u);
    ASSERT_TRUE(store().useAccount(0, false));
    EXPECT_EQ(modeOf(mainFile()), 0600u);
}

} // namespace
} // namespace storetest
