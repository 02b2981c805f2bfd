#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/foundation/Mutex.h"

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_backup;

// One value bound to a statement's "?" placeholder. Every statement takes its values this way;
// nothing from outside is ever pasted into SQL text.
class SqlValue {
public:
    using Storage = std::variant<std::nullptr_t, std::int64_t, double, std::string>;

    SqlValue() : value_(nullptr) {}
    SqlValue(std::nullptr_t) : value_(nullptr) {}
    SqlValue(bool v) : value_(static_cast<std::int64_t>(v ? 1 : 0)) {}
    SqlValue(int v) : value_(static_cast<std::int64_t>(v)) {}
    SqlValue(long v) : value_(static_cast<std::int64_t>(v)) {}
    SqlValue(long long v) : value_(static_cast<std::int64_t>(v)) {}
    SqlValue(unsigned v) : value_(static_cast<std::int64_t>(v)) {}
    SqlValue(unsigned long v) : value_(static_cast<std::int64_t>(v)) {}
    SqlValue(unsigned long long v) : value_(static_cast<std::int64_t>(v)) {}
    SqlValue(float v) : value_(static_cast<double>(v)) {}
    SqlValue(double v) : value_(v) {}
    SqlValue(const char* v) : value_(v ? Storage(std::string(v)) : Storage(nullptr)) {}
    SqlValue(std::string v) : value_(std::move(v)) {}
    SqlValue(const std::optional<std::string>& v) : value_(v ? Storage(*v) : Storage(nullptr)) {}

    const Storage& storage() const { return value_; }

private:
    Storage value_;
};

using SqlArgs = std::vector<SqlValue>;

class Database;

// The rows of one query. Columns are read by name, without regard to case; a missing column or
// a NULL reads as 0, false, 0.0 or an empty text. A result set that failed to prepare has no rows.
class ResultSet {
public:
    ResultSet() = default;
    ResultSet(ResultSet&& other) noexcept;
    ResultSet& operator=(ResultSet&& other) noexcept;
    ResultSet(const ResultSet&) = delete;
    ResultSet& operator=(const ResultSet&) = delete;
    ~ResultSet();

    // Steps to the next row; false at the end or on an error (see failed()).
    bool next();
    // Gives the statement back early; the destructor does so too.
    void close();

    bool failed() const { return failed_; }
    bool isValid() const { return stmt_ != nullptr; }

    int columnCount() const;
    int columnIndex(const std::string& name) const; // -1 when absent
    bool columnIsNull(const std::string& name) const;

    int intForColumn(const std::string& name) const;
    std::int64_t longForColumn(const std::string& name) const;
    bool boolForColumn(const std::string& name) const;
    double doubleForColumn(const std::string& name) const;
    std::string stringForColumn(const std::string& name) const;
    std::optional<std::string> optionalStringForColumn(const std::string& name) const;

    std::int64_t longForColumnIndex(int index) const;
    double doubleForColumnIndex(int index) const;
    std::string stringForColumnIndex(int index) const;
    // The same text without a copy; valid until the next step. Empty for NULL.
    std::string_view textForColumnIndex(int index) const;
    bool columnIndexIsNull(int index) const;
    bool columnIndexIsText(int index) const;

private:
    friend class Database;
    ResultSet(std::shared_ptr<Database> db, sqlite3_stmt* stmt, std::string sql);
    bool hasColumn(int index) const;

    std::shared_ptr<Database> db_;
    sqlite3_stmt* stmt_ = nullptr;
    std::string sql_;
    // The columns' names in lower case with their indexes, in order, read at the first lookup.
    struct Column {
        std::string name;
        int index;
    };
    mutable std::optional<std::vector<Column>> columns_;
    bool failed_ = false;
    bool done_ = false;
};

// A thin handle on one open SQLite database file. Shared by the record classes; the file is
// closed when the last holder lets go. Calls on one handle are serialised by SQLite itself;
// callers keep a multi-statement unit together with a Transaction.
class Database : public std::enable_shared_from_this<Database> {
public:
    enum class OpenMode {
        ReadWriteCreate, // creates the file when missing
        ReadWrite,       // the file must exist
        ReadOnly,        // never writes or creates
    };

    // Opens the file and runs a probe query, so that a file that is no database (or cannot be
    // read) is refused here and not at the first save. nullptr on failure, with the reason in
    // *errorMessage when given.
    static std::shared_ptr<Database> open(const std::filesystem::path& path, OpenMode mode,
                                          std::string* errorMessage = nullptr);

    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Whether the handle named is closed, once the copies of it under way (which a worker makes
    // to the end without the caller's thread) have let it go, for at most `limit`. False at once
    // when something else holds it.
    static bool waitUntilClosed(const std::weak_ptr<Database>& db, std::chrono::milliseconds limit);

    const std::filesystem::path& path() const { return path_; }

    // Runs a query with bound arguments. On a prepare or bind error the result set has no rows
    // and failed() is true.
    ResultSet executeQuery(const std::string& sql, const SqlArgs& args = {});
    // Runs a statement that returns no rows; true when it completed.
    [[nodiscard]] bool executeUpdate(const std::string& sql, const SqlArgs& args = {});

    // Writes one consistent picture of the whole database, taken through this connection with
    // SQLite's online backup, to a new file at `destination` (replacing what is there). A copy
    // of the file itself could be torn beside a live journal. False with the reason in
    // *errorMessage and nothing left at `destination` on failure.
    bool backupTo(const std::filesystem::path& destination, std::string* errorMessage = nullptr,
                  std::error_code* cause = nullptr);
    // The same picture in a new database in memory, of its own: the file is read only while its
    // pages are copied, so writers never wait for what is then done with the copy. nullptr with
    // the reason in *errorMessage on failure.
    std::shared_ptr<Database> copyInMemory(std::string* errorMessage = nullptr);

    // The same picture made a few pages at a time, so that no call holds this handle for long
    // however large the file: writes made through this handle between two steps go into the
    // copy too (SQLite's backup keeps the copied pages up to date), and other connections'
    // writes start it over. Once done it is the database as it was at its last step.
    class MemoryCopy {
    public:
        enum class Progress { Copying, Done, Failed };
        ~MemoryCopy();
        MemoryCopy(const MemoryCopy&) = delete;
        MemoryCopy& operator=(const MemoryCopy&) = delete;

        // Copies up to `pages` more pages in one turn of the source handle (waiting for another
        // thread's unit of work to end). Done once every page is in; Failed for good.
        Progress step(int pages);
        // Whether the source has been written through its handle since the copy was done: the
        // copy is then older than the source.
        bool sourceWrittenSinceDone() const;
        // The copy, once done; nullptr before.
        std::shared_ptr<Database> copy() const;

    private:
        friend class Database;
        MemoryCopy() = default;
        void finish();
        // Lets go of the source once every page is in (or the copy failed).
        void releaseSource();
        // Held while pages are copied; once done, only named, so that the copy does not keep
        // the source open.
        std::shared_ptr<Database> source_;
        std::weak_ptr<Database> doneSource_;
        std::shared_ptr<Database> target_;
        sqlite3_backup* backup_ = nullptr;
        Progress progress_ = Progress::Copying;
        std::int64_t writesAtDone_ = -1;
        bool pagesInOneBuffer_ = false;
    };
    // Starts such a copy; nullptr with the reason in *errorMessage when it cannot. One thread at
    // a time may use it; it keeps this handle open until it goes.
    std::unique_ptr<MemoryCopy> beginCopyInMemory(std::string* errorMessage = nullptr);

    std::int64_t lastInsertRowId() const;
    int changes() const;
    // The last failure of a statement run by the calling thread.
    int lastErrorCode() const;
    std::string lastErrorMessage() const;
    // How many statements the calling thread has had fail on this handle so far; a unit of work
    // compares it before and after to learn whether anything inside it failed. Another
    // thread's failures (a screen reading while the schema is brought up to date) are not its own.
    std::uint64_t failureCount() const;
    // How many units of work have been rolled back on this handle so far; a cache of rows
    // written or read inside one compares it to learn that those rows may be gone.
    std::uint64_t rollbackCount() const;

    bool tableExists(const std::string& table);
    bool columnExists(const std::string& table, const std::string& column);

    // A unit of work that commits only when commit() is called and rolls back otherwise.
    // Nested transactions become savepoints inside the outer one.
    class Transaction {
    public:
        explicit Transaction(Database& db);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        bool active() const { return active_; }
        [[nodiscard]] bool commit();
        void rollback();

    private:
        Database& db_;
        std::string name_;
        bool active_ = false;
    };

    // Tests and benchmarks: how many statements were prepared (cache misses).
    std::size_t preparedStatementCount() const;

private:
    friend class ResultSet;
    Database() = default;
    sqlite3_stmt* prepare(const std::string& sql);
    void giveBack(const std::string& sql, sqlite3_stmt* stmt);
    bool bind(sqlite3_stmt* stmt, const SqlArgs& args);
    struct Failure {
        int code = 0;
        std::string message;
        std::uint64_t count = 0;
    };
    // Runs one SQLite call whose result code is `rc`-checked by `failed`, under the connection's
    // own lock, so that the message read after a failure is that call's and not another thread's.
    template <typename Call, typename Failed>
    int runChecked(Call call, Failed failed);
    void rememberFailure(int code, std::string message);
    // A unit of work holds the turn from its savepoint to its end, across calls the analysis
    // does not follow: its commit and rollback say so with this, which checks nothing.
    void unitHoldsTurn() const ASSERT_CAPABILITY(mutex_) {}

    sqlite3* db_ = nullptr;
    std::filesystem::path path_;
    // The thread's turn on the connection (see Database.cpp).
    mutable foundation::RecursiveMutex mutex_;
    // Idle prepared statements by SQL text, reused by later calls with the same text.
    std::unordered_multimap<std::string, sqlite3_stmt*> idle_ GUARDED_BY(mutex_);
    std::size_t prepared_ GUARDED_BY(mutex_) = 0;
    int savepointCounter_ GUARDED_BY(mutex_) = 0;
    std::unordered_map<std::thread::id, Failure> failures_ GUARDED_BY(mutex_);
    std::uint64_t rollbacks_ GUARDED_BY(mutex_) = 0;
};

using DatabaseHandle = std::shared_ptr<Database>;

// Which database some work was asked on, without keeping it open: work that outlives a turn
// holds this, so that the store can close its file (a restore puts another in its place).
class DatabaseIdentity {
public:
    DatabaseIdentity() = default;
    DatabaseIdentity(const DatabaseHandle& db) : db_(db) {}
    // Whether `db` is the database named: never an empty handle, nor one opened after it closed
    // (even at the same address).
    bool is(const DatabaseHandle& db) const { return db && !db_.owner_before(db) && !db.owner_before(db_); }

private:
    std::weak_ptr<Database> db_;
};
