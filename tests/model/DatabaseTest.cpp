#include <unistd.h>

#include <fstream>
#include <functional>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "model/Database.h"
#include "tests/support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;

class DatabaseTest : public ::testing::Test {
protected:
    testsupport::TempFolder folder_;
    fs::path file(const std::string& name) const { return folder_.path() / name; }

    DatabaseHandle fresh() {
        DatabaseHandle db = Database::open(file("t.sqlite"), Database::OpenMode::ReadWriteCreate);
        EXPECT_TRUE(db);
        EXPECT_TRUE(db->executeUpdate("CREATE TABLE t ('pk' INTEGER PRIMARY KEY, 'name' TEXT, 'n' INTEGER)"));
        return db;
    }
    static int count(Database& db) {
        ResultSet rs = db.executeQuery("SELECT count(*) FROM t");
        return rs.next() ? static_cast<int>(rs.longForColumnIndex(0)) : -1;
    }
    // A file of 400 rows whose names are `length` characters long, and an empty small table.
    void freshOfManyPages(std::size_t length) {
        DatabaseHandle db = fresh();
        Database::Transaction unit(*db);
        for (int i = 0; i < 400; ++i)
            ASSERT_TRUE(db->executeUpdate("INSERT INTO t (name, n) values (?, ?)", {std::string(length, 'a' + i % 26), i}));
        ASSERT_TRUE(unit.commit());
        ASSERT_TRUE(db->executeUpdate("CREATE TABLE small (x)"));
    }
};

TEST_F(DatabaseTest, BoundTextIsStoredVerbatimAndNeverRunAsSql) {
    DatabaseHandle db = fresh();
    const std::string hostile = "x'); DROP TABLE t; --";
    ASSERT_TRUE(db->executeUpdate("INSERT INTO t (name, n) values (?, ?)", {hostile, 7}));
    EXPECT_EQ(db->lastInsertRowId(), 1);
    ResultSet rs = db->executeQuery("SELECT * FROM t WHERE name=?", {hostile});
    ASSERT_TRUE(rs.next());
    EXPECT_EQ(rs.stringForColumn("NAME"), hostile); // column names ignore case
    EXPECT_EQ(rs.intForColumn("n"), 7);
    EXPECT_EQ(rs.intForColumn("missing"), 0);
    EXPECT_TRUE(db->tableExists("t"));
}

TEST_F(DatabaseTest, FailuresAreReportedNotThrown) {
    DatabaseHandle db = fresh();
    auto before = db->failureCount();
    EXPECT_FALSE(db->executeUpdate("INSERT INTO nowhere (a) values (?)", {1}));
    EXPECT_NE(db->lastErrorMessage().find("no such table"), std::string::npos);
    EXPECT_FALSE(db->executeUpdate("INSERT INTO t (name) values (?)", {})); // wrong argument count
    ResultSet rs = db->executeQuery("SELECT * FROM nowhere");
    EXPECT_FALSE(rs.next());
    EXPECT_TRUE(rs.failed());
    EXPECT_EQ(db->failureCount(), before + 3);
}

TEST_F(DatabaseTest, TransactionRollsBackUnlessCommittedAndNests) {
    DatabaseHandle db = fresh();
    {
        Database::Transaction outer(*db);
        ASSERT_TRUE(outer.active());
        EXPECT_TRUE(db->executeUpdate("INSERT INTO t (name) values (?)", {"kept"}));
        {
            Database::Transaction inner(*db);
            EXPECT_TRUE(db->executeUpdate("INSERT INTO t (name) values (?)", {"dropped"}));
        } // rolled back on leaving the scope
        EXPECT_EQ(count(*db), 1);
        EXPECT_TRUE(outer.commit());
    }
    EXPECT_EQ(count(*db), 1);
    {
        Database::Transaction lost(*db);
        EXPECT_TRUE(db->executeUpdate("INSERT INTO t (name) values (?)", {"lost"}));
    }
    EXPECT_EQ(count(*db), 1);
}

TEST_F(DatabaseTest, OpenRefusesWhatIsNoDatabaseAndReadOnlyNeverCreates) {
    {
        std::ofstream garbage(file("garbage.sqlite"));
        garbage << std::string(4096, 'x');
    }
    std::string why;
    EXPECT_FALSE(Database::open(file("garbage.sqlite"), Database::OpenMode::ReadWrite, &why));
    EXPECT_FALSE(why.empty());

    EXPECT_FALSE(Database::open(file("absent.sqlite"), Database::OpenMode::ReadOnly));
    EXPECT_FALSE(Database::open(file("absent.sqlite"), Database::OpenMode::ReadWrite));
    EXPECT_FALSE(fs::exists(file("absent.sqlite")));

    fresh();
    DatabaseHandle ro = Database::open(file("t.sqlite"), Database::OpenMode::ReadOnly);
    ASSERT_TRUE(ro);
    EXPECT_FALSE(ro->executeUpdate("INSERT INTO t (name) values (?)", {"no"}));
}

TEST_F(DatabaseTest, WritableOpenRefusesAFileItMayNotWrite) {
    if (geteuid() == 0) GTEST_SKIP() << "file permissions do not bind the superuser";
    fresh();
    fs::permissions(file("t.sqlite"), fs::perms::owner_read);
    EXPECT_FALSE(Database::open(file("t.sqlite"), Database::OpenMode::ReadWrite));
    EXPECT_TRUE(Database::open(file("t.sqlite"), Database::OpenMode::ReadOnly));
}

TEST_F(DatabaseTest, SameQueryNestedAndRepeatedReusesStatementsSafely) {
    DatabaseHandle db = fresh();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(db->executeUpdate("INSERT INTO t (n) values (?)", {i}));
    // The same text open twice at once needs two statements; afterwards both are reused.
    int pairs = 0;
    ResultSet outer = db->executeQuery("SELECT n FROM t WHERE n>=?", {0});
    while (outer.next()) {
        ResultSet inner = db->executeQuery("SELECT n FROM t WHERE n>=?", {outer.longForColumnIndex(0)});
        while (inner.next()) ++pairs;
    }
    outer.close();
    EXPECT_EQ(pairs, 3 + 2 + 1);
    auto prepared = db->preparedStatementCount();
    for (int i = 0; i < 50; ++i) db->executeQuery("SELECT n FROM t WHERE n>=?", {i}).next();
    EXPECT_EQ(db->preparedStatementCount(), prepared);
}

// A copy in memory is the database as it was, of its own, and the file is free while the copy
// is read: another connection takes it whole without waiting.
TEST_F(DatabaseTest, ACopyInMemoryIsTheDatabaseAsItWasAndLeavesTheFileFree) {
    DatabaseHandle db = fresh();
    {
        Database::Transaction unit(*db);
        for (int i = 0; i < 2000; ++i)
            ASSERT_TRUE(db->executeUpdate("INSERT INTO t (name, n) values (?, ?)", {std::string(200, 'a' + i % 26), i}));
        ASSERT_TRUE(unit.commit());
    }
    DatabaseHandle copy = db->copyInMemory();
    ASSERT_TRUE(copy);
    ASSERT_TRUE(db->executeUpdate("DELETE FROM t WHERE n >= 1000"));
    EXPECT_EQ(count(*copy), 2000);

    ResultSet reading = copy->executeQuery("SELECT n FROM t ORDER BY n");
    ASSERT_TRUE(reading.next());
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file("t.sqlite").c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE; DELETE FROM t WHERE n >= 500; COMMIT", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(other);
    int rows = 1;
    while (reading.next()) ++rows;
    EXPECT_EQ(rows, 2000);

    ASSERT_TRUE(copy->executeUpdate("DELETE FROM t"));
    EXPECT_EQ(count(*db), 500);
}

// A copy made a few pages at a time while the database is written between its steps: it is the
// database as it was at its last step, each unit of work in it whole or not at all, and it
// knows when the database has been written after it was done.
TEST_F(DatabaseTest, ACopyMadeInStepsIsTheDatabaseAtItsLastStep) {
    struct Case {
        const char* what;
        // Run between the first and second step, on the handle copied or another connection.
        std::function<void(Database& db, sqlite3* other)> between;
        int rows;
        std::int64_t sumOfN;
    } cases[] = {
        {"nothing", [](Database&, sqlite3*) {}, 400, 79800},
        {"an update through the handle",
         [](Database& db, sqlite3*) { ASSERT_TRUE(db.executeUpdate("UPDATE t SET n = n + 1 WHERE n < 10")); }, 400, 79810},
        {"a unit of work that grows the file",
         [](Database& db, sqlite3*) {
             Database::Transaction unit(db);
             for (int i = 0; i < 300; ++i)
                 ASSERT_TRUE(db.executeUpdate("INSERT INTO t (name, n) values (?, 1)", {std::string(300, 'z')}));
             ASSERT_TRUE(unit.commit());
         },
         700, 80100},
        {"a unit of work that grows the file by more than it was",
         [](Database& db, sqlite3*) {
             Database::Transaction unit(db);
             for (int i = 0; i < 6000; ++i)
                 ASSERT_TRUE(db.executeUpdate("INSERT INTO t (name, n) values (?, 2)", {std::string(400, 'y')}));
             ASSERT_TRUE(unit.commit());
         },
         6400, 91800},
        {"a unit of work rolled back",
         [](Database& db, sqlite3*) {
             Database::Transaction unit(db);
             ASSERT_TRUE(db.executeUpdate("DELETE FROM t WHERE n < 200"));
             unit.rollback();
         },
         400, 79800},
        {"a delete by another connection",
         [](Database&, sqlite3* other) {
             ASSERT_EQ(sqlite3_exec(other, "DELETE FROM t WHERE n >= 200", nullptr, nullptr, nullptr), SQLITE_OK);
         },
         200, 19900},
    };
    for (const auto& c : cases) {
        std::error_code ignored;
        fs::remove(file("t.sqlite"), ignored);
        DatabaseHandle db = fresh();
        {
            Database::Transaction unit(*db);
            for (int i = 0; i < 400; ++i)
                ASSERT_TRUE(db->executeUpdate("INSERT INTO t (name, n) values (?, ?)", {std::string(300, 'a' + i % 26), i}));
            ASSERT_TRUE(unit.commit());
        }
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open_v2(file("t.sqlite").c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        auto copying = db->beginCopyInMemory();
        ASSERT_TRUE(copying) << c.what;
        EXPECT_FALSE(copying->copy()) << c.what;
        ASSERT_EQ(copying->step(4), Database::MemoryCopy::Progress::Copying) << c.what;
        c.between(*db, other);
        int steps = 0;
        auto progress = Database::MemoryCopy::Progress::Copying;
        while (progress == Database::MemoryCopy::Progress::Copying && ++steps < 1000) progress = copying->step(4);
        ASSERT_EQ(progress, Database::MemoryCopy::Progress::Done) << c.what;
        sqlite3_close(other);
        EXPECT_FALSE(copying->sourceWrittenSinceDone()) << c.what;
        DatabaseHandle copy = copying->copy();
        ASSERT_TRUE(copy) << c.what;
        ResultSet rs = copy->executeQuery("SELECT count(*), sum(n) FROM t");
        ASSERT_TRUE(rs.next()) << c.what;
        EXPECT_EQ(rs.longForColumnIndex(0), c.rows) << c.what;
        EXPECT_EQ(rs.longForColumnIndex(1), c.sumOfN) << c.what;
        rs.close();
        ResultSet check = copy->executeQuery("PRAGMA integrity_check");
        ASSERT_TRUE(check.next()) << c.what;
        EXPECT_EQ(check.stringForColumnIndex(0), "ok") << c.what;
        check.close();
        // Written after it was done: the copy says so and keeps what it had.
        ASSERT_TRUE(db->executeUpdate("DELETE FROM t"));
        EXPECT_TRUE(copying->sourceWrittenSinceDone()) << c.what;
        EXPECT_EQ(count(*copy), c.rows) << c.what;
    }
}

} // namespace

namespace {

// Every page passes through the copied handle's cache on its way into the copy: the cache is
// left as small as it was (in a process just started, filling it is fresh memory, which cost the
// first copy twice a later one's time), and it grows again with what is read afterwards.
TEST_F(DatabaseTest, ACopyInStepsLeavesTheHandlesCacheAsItWas) {
    ASSERT_NO_FATAL_FAILURE(freshOfManyPages(3000));
    DatabaseHandle db = Database::open(file("t.sqlite"), Database::OpenMode::ReadWrite);
    ASSERT_TRUE(db);
    auto cacheSize = [&] {
        ResultSet rs = db->executeQuery("PRAGMA cache_size");
        return rs.next() ? rs.longForColumnIndex(0) : 0;
    };
    const auto setting = cacheSize();
    {
        ResultSet rs = db->executeQuery("SELECT count(*) FROM small");
        ASSERT_TRUE(rs.next());
    }
    const long before = static_cast<long>(sqlite3_memory_used());
    {
        auto copying = db->beginCopyInMemory();
        ASSERT_TRUE(copying);
        int steps = 0;
        auto progress = Database::MemoryCopy::Progress::Copying;
        while (progress == Database::MemoryCopy::Progress::Copying && ++steps < 1000) progress = copying->step(16);
        ASSERT_EQ(progress, Database::MemoryCopy::Progress::Done);
        DatabaseHandle copy = copying->copy();
        ASSERT_TRUE(copy);
        EXPECT_EQ(count(*copy), 400);
    }
    EXPECT_LE(static_cast<long>(sqlite3_memory_used()) - before, 512L * 1024);
    EXPECT_EQ(cacheSize(), setting);
    ResultSet rs = db->executeQuery("SELECT sum(length(name)) FROM t");
    ASSERT_TRUE(rs.next());
    EXPECT_GE(static_cast<long>(sqlite3_memory_used()) - before, 200L * 4096);
}

// The pages pass through both handles' caches on their way into the copy's own buffer, each once
// and in order: caches that keep many of them are fresh memory taken for nothing, the first
// copy after the start above all.
TEST_F(DatabaseTest, ACopyInStepsTakesLittleMemoryBesideItsBuffer) {
    ASSERT_NO_FATAL_FAILURE(freshOfManyPages(3000));
    DatabaseHandle db = Database::open(file("t.sqlite"), Database::OpenMode::ReadWrite);
    ASSERT_TRUE(db);
    auto copying = db->beginCopyInMemory();
    ASSERT_TRUE(copying);
    sqlite3_int64 before = 0, highest = 0;
    ASSERT_EQ(sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &before, &highest, 1), SQLITE_OK);
    int steps = 0;
    auto progress = Database::MemoryCopy::Progress::Copying;
    while (progress == Database::MemoryCopy::Progress::Copying && ++steps < 1000) progress = copying->step(256);
    ASSERT_EQ(progress, Database::MemoryCopy::Progress::Done);
    sqlite3_int64 now = 0;
    ASSERT_EQ(sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &now, &highest, 0), SQLITE_OK);
    EXPECT_LT(highest - before, 256 * 1024) << "the copy took " << (highest - before) / 1024 << " KB at most";
    // The copy then reads as well as it did.
    DatabaseHandle copy = copying->copy();
    ASSERT_TRUE(copy);
    ResultSet rs = copy->executeQuery("SELECT count(*), sum(length(name)) FROM t");
    ASSERT_TRUE(rs.next());
    EXPECT_EQ(rs.longForColumnIndex(0), 400);
    EXPECT_EQ(rs.longForColumnIndex(1), 400 * 3000);
}

// A small file opened and read takes cache for the pages it reads, not a bulk of twenty pages
// set aside (and written to) for each connection: three are opened at every launch. The cache
// still grows with what is read: a file of many pages read whole holds many.
TEST_F(DatabaseTest, AConnectionTakesCacheForThePagesItReads) {
    ASSERT_NO_FATAL_FAILURE(freshOfManyPages(400));
    struct Case {
        const char* query;
        long least, most;
    };
    for (const Case& c : {Case{"SELECT count(*) FROM small", 0, 40 * 1024},
                          Case{"SELECT sum(length(name)) FROM t", 40 * 4096, 1L << 30}}) {
        SCOPED_TRACE(c.query);
        const long before = static_cast<long>(sqlite3_memory_used());
        DatabaseHandle db = Database::open(file("t.sqlite"), Database::OpenMode::ReadOnly);
        ASSERT_TRUE(db);
        ResultSet rs = db->executeQuery(c.query);
        ASSERT_TRUE(rs.next());
        const long held = static_cast<long>(sqlite3_memory_used()) - before;
        EXPECT_GE(held, c.least);
        EXPECT_LE(held, c.most);
    }
}

} // namespace
