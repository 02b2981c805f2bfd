#include "model/Database.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <optional>

#include <sqlite3.h>

#include "model/DatabaseTesting.h"
#include "platform/foundation/LargePages.h"

// Every thread shares a handle's one connection. So that a unit of work sees, commits and rolls
// back only its own thread's writes, the handle's own lock is the thread's turn: a unit holds it
// from its savepoint to its end, and every statement takes it (after the unit, when another
// thread holds one). The lock is always taken before SQLite's own, never inside it. And since the
// connection keeps one last row and count for all, each thread's are kept apart here.

namespace {

using database_testing::Step;

// By default SQLite sets aside cache for twenty pages at each connection's first read and
// writes into every one: twenty fresh pages of memory for a file of two, and the launch opens
// three. Pages are taken as they are read instead. It must be set before SQLite starts, which
// the first connection anywhere in the process does: hence at the program's start.
[[maybe_unused]] const bool cacheTakenAsRead = sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0) == SQLITE_OK;

struct LastWrite {
    std::int64_t rowId = 0;
    int changes = 0;
};

// What a handle keeps beside its own fields: each thread's last write, and the tests' observer.
struct HandleExtras {
    std::unordered_map<std::thread::id, LastWrite> writes;
    database_testing::StepObserver observer;
};

foundation::Mutex extrasMutex;
// Handles being closed, for those waiting until one is.
foundation::Mutex closingMutex;
std::condition_variable closedHandle;
int handlesClosing GUARDED_BY(closingMutex) = 0;
// The copies in memory under way, by the handle they hold.
std::unordered_map<const Database*, int>& copiesHolding() REQUIRES(closingMutex) {
    static std::unordered_map<const Database*, int> copies;
    return copies;
}
std::atomic<int> observedHandles{0};

std::unordered_map<const Database*, HandleExtras>& handleExtras() REQUIRES(extrasMutex) {
    static std::unordered_map<const Database*, HandleExtras> extras;
    return extras;
}

void tellStep(const Database* db, Step step, const std::string& sql) {
    if (observedHandles.load(std::memory_order_relaxed) == 0) return;
    database_testing::StepObserver observer;
    {
        foundation::MutexLock lock(extrasMutex);
        auto it = handleExtras().find(db);
        if (it == handleExtras().end() || !it->second.observer) return;
        observer = it->second.observer;
    }
    observer(step, sql);
}

// Takes the thread's turn on the handle whose lock this is.
void takeTurn(const Database* db, foundation::RecursiveMutex& turn, const std::string& sql) ACQUIRE(turn) {
    if (turn.try_lock()) return;
    tellStep(db, Step::Waiting, sql);
    turn.lock();
}

// The thread's turn for one call.
class SCOPED_CAPABILITY Turn {
public:
    Turn(const Database* db, foundation::RecursiveMutex& lock, const std::string& sql = {}) ACQUIRE(lock)
        : lock_(lock) {
        takeTurn(db, lock_, sql);
    }
    ~Turn() RELEASE() { lock_.unlock(); }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

private:
    foundation::RecursiveMutex& lock_;
};

// Column names are ASCII: their case is folded alike whatever the locale.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), lower);
    return text;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// ResultSet

ResultSet::ResultSet(std::shared_ptr<Database> db, sqlite3_stmt* stmt, std::string sql)
    : db_(std::move(db)), stmt_(stmt), sql_(std::move(sql)) {}

ResultSet::ResultSet(ResultSet&& other) noexcept
    : db_(std::move(other.db_)), stmt_(other.stmt_), sql_(std::move(other.sql_)),
      columns_(std::move(other.columns_)), failed_(other.failed_), done_(other.done_) {
    other.stmt_ = nullptr;
}

ResultSet& ResultSet::operator=(ResultSet&& other) noexcept {
    if (this != &other) {
        close();
        db_ = std::move(other.db_);
        stmt_ = other.stmt_;
        sql_ = std::move(other.sql_);
        columns_ = std::move(other.columns_);
        failed_ = other.failed_;
        done_ = other.done_;
        other.stmt_ = nullptr;
    }
    return *this;
}

ResultSet::~ResultSet() { close(); }

void ResultSet::close() {
    if (stmt_ && db_) db_->giveBack(sql_, stmt_);
    stmt_ = nullptr;
    db_.reset();
}

bool ResultSet::next() {
    if (!stmt_ || done_) return false;
    const auto failed = [](int rc) { return rc != SQLITE_ROW && rc != SQLITE_DONE; };
    const int rc = db_ ? db_->runChecked([&] { return sqlite3_step(stmt_); }, failed) : sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    done_ = true;
    failed_ = failed(rc);
    return false;
}

int ResultSet::columnCount() const { return stmt_ ? sqlite3_column_count(stmt_) : 0; }

int ResultSet::columnIndex(const std::string& name) const {
    if (!stmt_) return -1;
    if (!columns_) {
        columns_.emplace();
        int n = sqlite3_column_count(stmt_);
        columns_->reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            const char* col = sqlite3_column_name(stmt_, i);
            if (col) columns_->push_back({lowercase(col), i});
        }
    }
    // Readers ask for a dozen columns of every row: a walk over the few names, most of them told
    // apart by their length, costs less than making and hashing a lower-case copy of each.
    for (const Column& column : *columns_) {
        // The first column of a name wins, as with "SELECT *" over one table.
        if (column.name.size() == name.size() &&
            std::equal(name.begin(), name.end(), column.name.begin(),
                       [](char asked, char stored) { return lower(asked) == stored; }))
            return column.index;
    }
    return -1;
}

bool ResultSet::columnIndexIsNull(int index) const {
    if (!stmt_ || index < 0 || index >= sqlite3_column_count(stmt_)) return true;
    return sqlite3_column_type(stmt_, index) == SQLITE_NULL;
}

bool ResultSet::columnIndexIsText(int index) const {
    if (!stmt_ || index < 0 || index >= sqlite3_column_count(stmt_)) return false;
    return sqlite3_column_type(stmt_, index) == SQLITE_TEXT;
}

bool ResultSet::columnIsNull(const std::string& name) const { return columnIndexIsNull(columnIndex(name)); }

// SQLite reads NULL as 0, 0.0 and no text by itself; asking for the type first would take the
// connection's lock once more for every value, and whole-store readers read hundreds of thousands.
bool ResultSet::hasColumn(int index) const { return stmt_ && index >= 0 && index < sqlite3_column_count(stmt_); }

std::int64_t ResultSet::longForColumnIndex(int index) const {
    return hasColumn(index) ? sqlite3_column_int64(stmt_, index) : 0;
}

double ResultSet::doubleForColumnIndex(int index) const {
    return hasColumn(index) ? sqlite3_column_double(stmt_, index) : 0;
}

std::string ResultSet::stringForColumnIndex(int index) const {
    return std::string(textForColumnIndex(index));
}

std::string_view ResultSet::textForColumnIndex(int index) const {
    if (!hasColumn(index)) return {};
    const unsigned char* text = sqlite3_column_text(stmt_, index);
    int bytes = sqlite3_column_bytes(stmt_, index);
    return text ? std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(bytes)) : std::string_view();
}

int ResultSet::intForColumn(const std::string& name) const {
    return static_cast<int>(longForColumnIndex(columnIndex(name)));
}

std::int64_t ResultSet::longForColumn(const std::string& name) const { return longForColumnIndex(columnIndex(name)); }

bool ResultSet::boolForColumn(const std::string& name) const { return longForColumn(name) != 0; }

double ResultSet::doubleForColumn(const std::string& name) const { return doubleForColumnIndex(columnIndex(name)); }

std::string ResultSet::stringForColumn(const std::string& name) const { return stringForColumnIndex(columnIndex(name)); }

std::optional<std::string> ResultSet::optionalStringForColumn(const std::string& name) const {
    int index = columnIndex(name);
    if (columnIndexIsNull(index)) return std::nullopt;
    return stringForColumnIndex(index);
}

// ---------------------------------------------------------------------------------------------
// Database

std::shared_ptr<Database> Database::open(const std::filesystem::path& path, OpenMode mode,
                                         std::string* errorMessage) {
    int flags = SQLITE_OPEN_FULLMUTEX;
    switch (mode) {
    case OpenMode::ReadWriteCreate: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
    case OpenMode::ReadWrite: flags |= SQLITE_OPEN_READWRITE; break;
    case OpenMode::ReadOnly: flags |= SQLITE_OPEN_READONLY; break;
    }
    sqlite3* handle = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &handle, flags, nullptr);
    auto fail = [&](const std::string& why) -> std::shared_ptr<Database> {
        if (errorMessage) *errorMessage = why;
        if (handle) sqlite3_close_v2(handle);
        return nullptr;
    };
    if (rc != SQLITE_OK) {
        return fail(handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc));
    }
    sqlite3_extended_result_codes(handle, 1);
    sqlite3_busy_timeout(handle, 2000);
    // SQLite reads the file lazily: without a probe a file that is no database opens "fine".
    char* message = nullptr;
    rc = sqlite3_exec(handle, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        std::string why = message ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        return fail(why);
    }
    // SQLite quietly falls back to reading when the file may not be written; every save would
    // then fail later. A handle asked to write must be able to.
    if (mode != OpenMode::ReadOnly && sqlite3_db_readonly(handle, "main") == 1) {
        return fail("the database file cannot be written");
    }
    std::shared_ptr<Database> db(new Database());
    db->db_ = handle;
    db->path_ = path;
    return db;
}

namespace {

// Copies every page of `source` into `target` in one step, which reads `source` in one read
// transaction: one consistent picture. SQLITE_OK, or the failure with its reason in `why`.
int copyPages(sqlite3* source, sqlite3* target, std::string& why) {
    sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
    if (!backup) {
        why = sqlite3_errmsg(target);
        return sqlite3_errcode(target);
    }
    int rc = sqlite3_backup_step(backup, -1);
    const int finished = sqlite3_backup_finish(backup);
    if (rc == SQLITE_DONE) rc = finished;
    if (rc != SQLITE_OK) why = sqlite3_errstr(rc);
    return rc;
}

} // namespace

// The copy is a file of its own with a rollback journal, whatever the source's mode: in
// write-ahead mode it would need a log beside it, and a copy of its bytes would lack the log.
bool Database::backupTo(const std::filesystem::path& destination, std::string* errorMessage, std::error_code* cause) {
    Turn turn(this, mutex_);
    std::error_code ignored;
    std::filesystem::remove(destination, ignored);
    sqlite3* target = nullptr;
    int rc = sqlite3_open_v2(destination.c_str(), &target,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    std::string why;
    if (rc == SQLITE_OK) {
        rc = copyPages(db_, target, why);
    } else {
        why = target ? sqlite3_errmsg(target) : sqlite3_errstr(rc);
    }
    // The copy takes the source's journal mode with its first page; a file that leaves alone
    // keeps nothing in a log beside it.
    if (rc == SQLITE_OK) {
        rc = sqlite3_exec(target, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) why = sqlite3_errmsg(target);
    }
    // The system's word for a failed write or open (ENOSPC for a full device), before the close.
    const int systemError = rc != SQLITE_OK && target ? sqlite3_system_errno(target) : 0;
    if (target) sqlite3_close_v2(target);
    if (rc != SQLITE_OK) {
        if (errorMessage) *errorMessage = why;
        if (cause) {
            const int code = systemError ? systemError : (rc & 0xff) == SQLITE_FULL ? ENOSPC : EIO;
            *cause = std::error_code(code, std::generic_category());
        }
        std::filesystem::remove(destination, ignored);
    }
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        std::filesystem::remove(std::filesystem::path(destination.string() + suffix), ignored);
    return rc == SQLITE_OK;
}

std::shared_ptr<Database> Database::copyInMemory(std::string* errorMessage) {
    std::shared_ptr<Database> copy = open(":memory:", OpenMode::ReadWriteCreate, errorMessage);
    if (!copy) return nullptr;
    Turn turn(this, mutex_);
    std::string why;
    if (copyPages(db_, copy->db_, why) == SQLITE_OK) return copy;
    if (errorMessage) *errorMessage = why;
    return nullptr;
}

namespace {

// While a copy is made, every page passes through the caches of both handles once and in order:
// a few pages of cache serve that as well as many, which were fresh memory taken for nothing (the
// first copy after the start above all). Reads of the done copy get more.
constexpr std::int64_t kPassingCacheKiB = 64;
constexpr std::int64_t kReadingCacheKiB = 256;

// Keeps the pages of the in-memory database `target` in one buffer with room for `bytes` (it
// grows further if need be), rather than in a block of memory each: taking fresh memory a page at
// a time costs more than copying the pages into it. False when the database cannot be moved there.
bool keepPagesInOneBuffer(sqlite3* target, std::uintmax_t bytes) {
    const auto room = static_cast<sqlite3_int64>(bytes + bytes / 8 + (1u << 20));
    auto* buffer = static_cast<unsigned char*>(sqlite3_malloc64(static_cast<sqlite3_uint64>(room)));
    if (!buffer) return false;
    foundation::preferLargePages(buffer, static_cast<std::size_t>(room));
    // The store's pages are copied in at once: taken a fault each, a small store's cost more.
    foundation::takeForFilling(buffer, static_cast<std::size_t>(bytes));
    // SQLite frees the buffer when the connection closes, or at once when this fails.
    if (sqlite3_deserialize(target, "main", buffer, 0, room,
                            SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE) != SQLITE_OK)
        return false;
    // As large as the store may grow meanwhile: pages kept in the cache had no bound either.
    sqlite3_int64 limit = INT64_MAX / 4;
    if (sqlite3_file_control(target, "main", SQLITE_FCNTL_SIZE_LIMIT, &limit) != SQLITE_OK) return false;
    // The pages are read from the buffer: a large cache would be a second copy of them.
    const std::string cache = "PRAGMA cache_size = " + std::to_string(-kPassingCacheKiB);
    return sqlite3_exec(target, cache.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

} // namespace

std::unique_ptr<Database::MemoryCopy> Database::beginCopyInMemory(std::string* errorMessage) {
    std::shared_ptr<Database> target = open(":memory:", OpenMode::ReadWriteCreate, errorMessage);
    if (!target) return nullptr;
    std::error_code noSize;
    const std::uintmax_t bytes = std::filesystem::file_size(path_, noSize);
    const bool inOneBuffer = keepPagesInOneBuffer(target->db_, noSize ? 0 : bytes);
    if (!inOneBuffer) {
        target = open(":memory:", OpenMode::ReadWriteCreate, errorMessage);
        if (!target) return nullptr;
    }
    std::unique_ptr<MemoryCopy> copy(new MemoryCopy());
    copy->pagesInOneBuffer_ = inOneBuffer;
    Turn turn(this, mutex_);
    copy->backup_ = sqlite3_backup_init(target->db_, "main", db_, "main");
    if (!copy->backup_) {
        if (errorMessage) *errorMessage = sqlite3_errmsg(target->db_);
        return nullptr;
    }
    copy->source_ = shared_from_this();
    {
        foundation::MutexLock lock(closingMutex);
        ++copiesHolding()[this];
    }
    copy->target_ = std::move(target);
    return copy;
}

Database::MemoryCopy::~MemoryCopy() {
    finish();
    releaseSource();
}

void Database::MemoryCopy::finish() {
    if (!backup_) return;
    // The source's writes reach the backup under its turn: it is let go under it too.
    Turn turn(source_.get(), source_->mutex_);
    const int rc = sqlite3_backup_finish(backup_);
    backup_ = nullptr;
    if (progress_ == Progress::Done && rc != SQLITE_OK) progress_ = Progress::Failed;
}

namespace {

// The page cache setting of `db`'s main database (in pages, or kibibytes when negative).
std::optional<std::int64_t> cacheSetting(sqlite3* db) {
    sqlite3_stmt* stmt = nullptr;
    std::optional<std::int64_t> setting;
    if (sqlite3_prepare_v2(db, "PRAGMA main.cache_size", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        setting = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return setting;
}

void setCacheSetting(sqlite3* db, std::int64_t setting) {
    const std::string pragma = "PRAGMA main.cache_size = " + std::to_string(setting);
    sqlite3_exec(db, pragma.c_str(), nullptr, nullptr, nullptr);
}

} // namespace

Database::MemoryCopy::Progress Database::MemoryCopy::step(int pages) {
    if (progress_ != Progress::Copying) return progress_;
    {
        // Taken between the source's units of work, never inside one: the copy is never torn.
        Turn turn(source_.get(), source_->mutex_);
        // Every page passes through the source's cache once and is let go: a small cache serves
        // them as well, where a full one would be fresh memory the first time in a process. Set
        // back before the turn ends, so that the handle's own reads keep the cache they had.
        const auto setting = cacheSetting(source_->db_);
        if (setting) setCacheSetting(source_->db_, -kPassingCacheKiB);
        const int rc = sqlite3_backup_step(backup_, pages);
        if (setting) setCacheSetting(source_->db_, *setting);
        if (rc == SQLITE_DONE) {
            progress_ = Progress::Done;
            // A database whose pages live in its cache (no buffer of its own) keeps its setting.
            if (pagesInOneBuffer_) setCacheSetting(target_->db_, -kReadingCacheKiB);
            writesAtDone_ = sqlite3_total_changes64(source_->db_);
        } else if (rc != SQLITE_OK) {
            progress_ = Progress::Failed;
        }
    }
    if (progress_ != Progress::Copying) {
        finish();
        releaseSource();
    }
    return progress_;
}

bool Database::MemoryCopy::sourceWrittenSinceDone() const {
    if (progress_ != Progress::Done) return false;
    // A source closed since (a restore put another file in its place) is newer than the copy.
    const std::shared_ptr<Database> source = doneSource_.lock();
    if (!source) return true;
    Turn turn(source.get(), source->mutex_);
    return sqlite3_total_changes64(source->db_) != writesAtDone_;
}

std::shared_ptr<Database> Database::MemoryCopy::copy() const {
    return progress_ == Progress::Done ? target_ : nullptr;
}

void database_testing::setStepObserver(const Database& db, StepObserver observer) {
    foundation::MutexLock lock(extrasMutex);
    auto& slot = handleExtras()[&db].observer;
    if (static_cast<bool>(slot) != static_cast<bool>(observer)) observedHandles += observer ? 1 : -1;
    slot = std::move(observer);
}

Database::~Database() {
    {
        foundation::MutexLock lock(closingMutex);
        ++handlesClosing;
    }
    {
        foundation::MutexLock lock(extrasMutex);
        auto it = handleExtras().find(this);
        if (it != handleExtras().end()) {
            if (it->second.observer) --observedHandles;
            handleExtras().erase(it);
        }
    }
    for (auto& [sql, stmt] : idle_) sqlite3_finalize(stmt);
    idle_.clear();
    if (db_) sqlite3_close_v2(db_);
    {
        foundation::MutexLock lock(closingMutex);
        --handlesClosing;
    }
    closedHandle.notify_all();
}

bool Database::waitUntilClosed(const std::weak_ptr<Database>& db, std::chrono::milliseconds limit) {
    // The handle's address names its copies; taken and let go before the lock, so that this
    // thread is never the one that closes it under the lock.
    const Database* named = nullptr;
    if (std::shared_ptr<Database> held = db.lock()) named = held.get();
    foundation::MutexLock lock(closingMutex);
    // Waits while only copies hold it; what else holds it is not waited for.
    lock.waitFor(closedHandle, limit, [&]() REQUIRES(closingMutex) {
        if (db.expired()) return handlesClosing == 0;
        return !copiesHolding().count(named);
    });
    return db.expired() && handlesClosing == 0;
}

void Database::MemoryCopy::releaseSource() {
    if (!source_) return;
    doneSource_ = source_;
    // Let go first (outside the closing lock, which its closing takes), then counted off: a
    // close waiting for it never sees it held by nothing but this copy's count.
    const Database* named = source_.get();
    source_.reset();
    {
        foundation::MutexLock lock(closingMutex);
        auto copies = copiesHolding().find(named);
        if (copies != copiesHolding().end() && --copies->second == 0) copiesHolding().erase(copies);
    }
    closedHandle.notify_all();
}

template <typename Call, typename Failed>
int Database::runChecked(Call call, Failed failed) {
    // Our own lock is never taken inside SQLite's: other paths take them the other way round.
    Turn turn(this, mutex_);
    sqlite3_mutex* connection = sqlite3_db_mutex(db_);
    sqlite3_mutex_enter(connection);
    const int rc = call();
    const bool isFailure = failed(rc);
    const int code = isFailure ? sqlite3_extended_errcode(db_) : 0;
    std::string message = isFailure ? sqlite3_errmsg(db_) : "";
    sqlite3_mutex_leave(connection);
    if (isFailure) rememberFailure(code, std::move(message));
    return rc;
}

void Database::rememberFailure(int code, std::string message) {
    Turn turn(this, mutex_);
    Failure& failure = failures_[std::this_thread::get_id()];
    failure.code = code;
    failure.message = std::move(message);
    ++failure.count;
}

sqlite3_stmt* Database::prepare(const std::string& sql) {
    {
        Turn turn(this, mutex_);
        auto it = idle_.find(sql);
        if (it != idle_.end()) {
            sqlite3_stmt* stmt = it->second;
            idle_.erase(it);
            return stmt;
        }
    }
    sqlite3_stmt* stmt = nullptr;
    if (runChecked([&] { return sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr); },
                   [](int rc) { return rc != SQLITE_OK; }) != SQLITE_OK) {
        if (stmt) sqlite3_finalize(stmt);
        return nullptr;
    }
    Turn turn(this, mutex_);
    ++prepared_;
    return stmt;
}

void Database::giveBack(const std::string& sql, sqlite3_stmt* stmt) {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    Turn turn(this, mutex_);
    // A handful per text is plenty; statements with schema changes in between are re-prepared
    // by SQLite itself.
    if (idle_.count(sql) < 4) {
        idle_.emplace(sql, stmt);
    } else {
        sqlite3_finalize(stmt);
    }
}

bool Database::bind(sqlite3_stmt* stmt, const SqlArgs& args) {
    int expected = sqlite3_bind_parameter_count(stmt);
    if (expected != static_cast<int>(args.size())) {
        rememberFailure(SQLITE_RANGE, "wrong number of bound arguments");
        return false;
    }
    for (int i = 0; i < expected; ++i) {
        const auto& v = args[static_cast<size_t>(i)].storage();
        int rc = SQLITE_OK;
        if (std::holds_alternative<std::nullptr_t>(v)) {
            rc = sqlite3_bind_null(stmt, i + 1);
        } else if (auto* n = std::get_if<std::int64_t>(&v)) {
            rc = sqlite3_bind_int64(stmt, i + 1, *n);
        } else if (auto* d = std::get_if<double>(&v)) {
            rc = sqlite3_bind_double(stmt, i + 1, *d);
        } else if (auto* s = std::get_if<std::string>(&v)) {
            rc = sqlite3_bind_text(stmt, i + 1, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK) {
            rememberFailure(rc, sqlite3_errstr(rc));
            return false;
        }
    }
    return true;
}

ResultSet Database::executeQuery(const std::string& sql, const SqlArgs& args) {
    sqlite3_stmt* stmt = prepare(sql);
    if (!stmt) {
        ResultSet failed;
        failed.failed_ = true;
        return failed;
    }
    if (!bind(stmt, args)) {
        giveBack(sql, stmt);
        ResultSet failed;
        failed.failed_ = true;
        return failed;
    }
    return ResultSet(shared_from_this(), stmt, sql);
}

bool Database::executeUpdate(const std::string& sql, const SqlArgs& args) {
    tellStep(this, Step::Writing, sql);
    // The row and count are read in the thread's turn; no row was inserted while the marker stays.
    constexpr std::int64_t noRow = INT64_MIN;
    std::int64_t inserted = noRow;
    int changed = -1;
    const bool ok = [&] {
        sqlite3_stmt* stmt = prepare(sql);
        if (!stmt) return false;
        if (!bind(stmt, args)) {
            giveBack(sql, stmt);
            return false;
        }
        const int rc = runChecked(
            [&] {
                sqlite3_set_last_insert_rowid(db_, noRow);
                int step;
                do {
                    step = sqlite3_step(stmt);
                } while (step == SQLITE_ROW);
                inserted = sqlite3_last_insert_rowid(db_);
                // Statements that change no table (a savepoint, say) leave the count as it was.
                if (!sqlite3_stmt_readonly(stmt)) changed = sqlite3_changes(db_);
                return step;
            },
            [](int step) { return step != SQLITE_DONE; });
        giveBack(sql, stmt);
        return rc == SQLITE_DONE;
    }();
    if (inserted != noRow || changed >= 0) {
        foundation::MutexLock lock(extrasMutex);
        LastWrite& last = handleExtras()[this].writes[std::this_thread::get_id()];
        if (inserted != noRow) last.rowId = inserted;
        if (changed >= 0) last.changes = changed;
    }
    tellStep(this, Step::Written, sql);
    return ok;
}

std::int64_t Database::lastInsertRowId() const {
    foundation::MutexLock lock(extrasMutex);
    auto handle = handleExtras().find(this);
    if (handle == handleExtras().end()) return 0;
    auto it = handle->second.writes.find(std::this_thread::get_id());
    return it == handle->second.writes.end() ? 0 : it->second.rowId;
}

int Database::changes() const {
    foundation::MutexLock lock(extrasMutex);
    auto handle = handleExtras().find(this);
    if (handle == handleExtras().end()) return 0;
    auto it = handle->second.writes.find(std::this_thread::get_id());
    return it == handle->second.writes.end() ? 0 : it->second.changes;
}

int Database::lastErrorCode() const {
    Turn turn(this, mutex_);
    auto it = failures_.find(std::this_thread::get_id());
    return it == failures_.end() ? 0 : it->second.code;
}

std::string Database::lastErrorMessage() const {
    Turn turn(this, mutex_);
    auto it = failures_.find(std::this_thread::get_id());
    return it == failures_.end() ? std::string() : it->second.message;
}

std::uint64_t Database::failureCount() const {
    Turn turn(this, mutex_);
    auto it = failures_.find(std::this_thread::get_id());
    return it == failures_.end() ? 0 : it->second.count;
}

std::uint64_t Database::rollbackCount() const {
    Turn turn(this, mutex_);
    return rollbacks_;
}

std::size_t Database::preparedStatementCount() const {
    Turn turn(this, mutex_);
    return prepared_;
}

bool Database::tableExists(const std::string& table) {
    ResultSet rs = executeQuery("SELECT name FROM sqlite_master WHERE type='table' AND lower(name)=lower(?)",
                                {table});
    return rs.next();
}

bool Database::columnExists(const std::string& table, const std::string& column) {
    ResultSet rs = executeQuery("SELECT name FROM pragma_table_info(?) WHERE lower(name)=lower(?)", {table, column});
    return rs.next();
}

// ---------------------------------------------------------------------------------------------
// Transaction

Database::Transaction::Transaction(Database& db) : db_(db) {
    // The thread's turn, held until the unit ends (see the top of this file).
    takeTurn(&db_, db_.mutex_, "SAVEPOINT");
    name_ = "menolia_unit_" + std::to_string(++db_.savepointCounter_);
    // The name is ours, never outside input; SAVEPOINT takes no bound name.
    active_ = db_.executeUpdate("SAVEPOINT " + name_);
    if (!active_) db_.mutex_.unlock();
}

Database::Transaction::~Transaction() {
    if (active_) rollback();
}

bool Database::Transaction::commit() {
    if (!active_) return false;
    db_.unitHoldsTurn();
    if (db_.executeUpdate("RELEASE " + name_)) {
        active_ = false;
        db_.mutex_.unlock();
        return true;
    }
    rollback();
    return false;
}

void Database::Transaction::rollback() {
    if (!active_) return;
    db_.unitHoldsTurn();
    active_ = false;
    // SQLite may already have rolled back the whole transaction after a hard error; then
    // there is no savepoint left to roll back to or release, and nothing more to undo.
    int code = db_.lastErrorCode();
    std::string message = db_.lastErrorMessage();
    if (db_.executeUpdate("ROLLBACK TO " + name_)) {
        // Nothing is left inside the savepoint: releasing it writes nothing either way.
        [[maybe_unused]] const bool released = db_.executeUpdate("RELEASE " + name_);
    }
    Failure& failure = db_.failures_[std::this_thread::get_id()];
    failure.code = code;
    failure.message = std::move(message);
    ++db_.rollbacks_;
    db_.mutex_.unlock();
}
