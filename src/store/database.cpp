#include "store/database.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <list>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <unordered_map>

#include "payload/payload.h"
#include "payload/utf8.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr std::string_view closed_text = "the database connection has been closed";

const char* storage_class_name(int type) {
    switch (type) {
        case SQLITE_INTEGER:
            return "INTEGER";
        case SQLITE_FLOAT:
            return "REAL";
        case SQLITE_TEXT:
            return "TEXT";
        case SQLITE_BLOB:
            return "BLOB";
        default:
            return "NULL";
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Error texts

std::string sqlite_error_text(int extended_code, std::string_view message) {
    std::string text = "error returned from database: (code: ";
    text += std::to_string(extended_code);
    text += ") ";
    text += message;
    return text;
}

std::string sqlite_error_text(sqlite3* connection) {
    return sqlite_error_text(sqlite3_extended_errcode(connection), sqlite3_errmsg(connection));
}

std::string os_error_text(int error_number) {
    return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) +
           ")";
}

std::string os_error_text(const std::error_code& error) {
    return error.message() + " (os error " + std::to_string(error.value()) + ")";
}

// ---------------------------------------------------------------------------------------------
// The connection and its statement cache

struct Statement::Cached {
    std::string sql;
    sqlite3_stmt* statement = nullptr;
    std::vector<std::string> column_names;
    bool kept = false;    // owned by the cache; otherwise by the statement that uses it
    bool in_use = false;  // a kept statement lent to a `Statement`
};

struct ConnectionSlot {
    using Entries = std::list<std::unique_ptr<Statement::Cached>>;

    sqlite3* connection = nullptr;
    std::uint64_t opening = 0;  // see ContentMark
    SteadyClock::time_point opened_at{};
    SteadyClock::time_point last_used{};
    std::size_t cache_limit = 100;
    // The pages SQLite's page cache holds; 0 where the cache is left as SQLite manages it.
    int cache_pages = 0;
    // The write-ahead log as its commit hook reports it: pages after the last commit, whether a
    // commit wrote since the last checkpoint, and the running counts.
    int log_pages = 0;
    bool log_written = false;
    WalActivity activity;
    // Most recently taken first. A kept statement stays in the cache while it is lent, so that
    // taking it looks its text up once and giving it back is a flag: no node is freed or made.
    Entries cache;
    std::unordered_map<std::string_view, Entries::iterator> cache_index;

    void give_back(Statement::Cached* entry) {
        if (entry->kept) {
            entry->in_use = false;
            return;
        }
        sqlite3_finalize(entry->statement);
        delete entry;
    }

    void disconnect() {
        for (auto& entry : cache) sqlite3_finalize(entry->statement);
        cache_index.clear();
        cache.clear();
        // Closing the last connection checkpoints the log and removes it.
        if (connection) sqlite3_close_v2(connection);
        connection = nullptr;
        log_pages = 0;
        log_written = false;
    }

    // The cached statement of `sql`, or a new one with its column names: kept by the cache when
    // the text is not cached yet, owned by its user when the cached one is lent already.
    StoreResult<Statement::Cached*> prepared(std::string_view sql) {
        const auto found = cache_index.find(sql);
        if (found != cache_index.end() && !(*found->second)->in_use) {
            cache.splice(cache.begin(), cache, found->second);
            Statement::Cached* entry = found->second->get();
            entry->in_use = true;
            return entry;
        }
        auto entry = TRY(prepare_new(sql));
        if (found != cache_index.end() || cache_limit == 0) return entry.release();
        entry->kept = entry->in_use = true;
        cache.push_front(std::move(entry));
        cache_index.emplace(cache.front()->sql, cache.begin());
        evict_beyond_limit();
        return cache.front().get();
    }

    StoreResult<std::unique_ptr<Statement::Cached>> prepare_new(std::string_view sql) {
        auto entry = std::make_unique<Statement::Cached>();
        entry->sql = std::string(sql);
        const int rc =
            sqlite3_prepare_v3(connection, entry->sql.data(), static_cast<int>(entry->sql.size()),
                               SQLITE_PREPARE_PERSISTENT, &entry->statement, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(entry->statement);
            return store_failure(sqlite_error_text(connection));
        }
        if (entry->statement == nullptr) return store_failure("the SQL text holds no statement");
        const int count = sqlite3_column_count(entry->statement);
        entry->column_names.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            const char* name = sqlite3_column_name(entry->statement, i);
            entry->column_names.emplace_back(name ? name : "");
        }
        return entry;
    }

    // Drops the least recently taken statements beyond the limit; a lent one stays until the
    // next look, past the limit while it is in use.
    void evict_beyond_limit() {
        auto it = cache.end();
        while (cache.size() > cache_limit && it != cache.begin()) {
            --it;
            if ((*it)->in_use) continue;
            cache_index.erase((*it)->sql);
            sqlite3_finalize((*it)->statement);
            it = cache.erase(it);
        }
    }

    // Runs a statement without parameters or rows (BEGIN, COMMIT, ROLLBACK) from the cache, so
    // that SQLite does not parse it again for every transaction. The failure text is read
    // before the statement is reset.
    StoreResult<void> run_kept(std::string_view sql) {
        Statement::Cached* entry = TRY(prepared(sql));
        const int rc = sqlite3_step(entry->statement);
        StoreResult<void> result;
        if (rc != SQLITE_DONE) result = store_failure(sqlite_error_text(connection));
        sqlite3_reset(entry->statement);
        give_back(entry);
        return result;
    }

    void checkpoint() {
        sqlite3_wal_checkpoint_v2(connection, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        log_written = false;
        ++activity.checkpoints;
    }
};

// ---------------------------------------------------------------------------------------------
// Statement

Statement::Statement(ConnectionSlot* slot, Cached* cached)
    : slot_(slot), cached_(cached), statement_(cached_->statement) {}

Statement::Statement(Statement&& other) noexcept
    : slot_(other.slot_),
      cached_(other.cached_),
      statement_(other.statement_),
      bind_error_(other.bind_error_) {
    other.slot_ = nullptr;
    other.cached_ = nullptr;
    other.statement_ = nullptr;
}

Statement::~Statement() {
    if (!cached_) return;
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
    slot_->give_back(cached_);
}

namespace {
int remember(int& first_error, int rc) {
    if (rc != SQLITE_OK && first_error == SQLITE_OK) first_error = rc;
    return rc;
}
}  // namespace

Statement& Statement::bind(int index, std::string_view value) {
    // An empty view may have no data pointer, which SQLite would bind as NULL, not as "".
    const char* data = value.data() ? value.data() : "";
    remember(bind_error_, sqlite3_bind_text64(statement_, index, data, value.size(),
                                              SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
    remember(bind_error_, sqlite3_bind_int64(statement_, index, value));
    return *this;
}

Statement& Statement::bind(int index, double value) {
    remember(bind_error_, sqlite3_bind_double(statement_, index, value));
    return *this;
}

Statement& Statement::bind(int index, std::nullptr_t) {
    remember(bind_error_, sqlite3_bind_null(statement_, index));
    return *this;
}

Statement& Statement::bind_blob(int index, const void* data, std::size_t size) {
    remember(bind_error_, sqlite3_bind_blob64(statement_, index, data, size, SQLITE_TRANSIENT));
    return *this;
}

StoreResult<bool> Statement::step() {
    if (bind_error_ != SQLITE_OK) {
        return store_failure(sqlite_error_text(bind_error_, sqlite3_errstr(bind_error_)));
    }
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return store_failure(sqlite_error_text(slot_->connection));
}

StoreResult<void> Statement::run() {
    for (;;) {
        auto row = step();
        if (!row) return tl::unexpected(row.error());
        if (!*row) return {};
    }
}

StoreResult<void> Statement::step_one() {
    auto row = step();
    if (!row) return tl::unexpected(row.error());
    if (!*row) return store_failure(std::string(no_rows_text));
    return {};
}

void Statement::reset() { sqlite3_reset(statement_); }

int Statement::column_count() const { return static_cast<int>(cached_->column_names.size()); }

std::optional<int> Statement::column_index(std::string_view name) const {
    const auto& names = cached_->column_names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) return static_cast<int>(i);
    }
    return std::nullopt;
}

StoreResult<int> Statement::require_column(std::string_view name) const {
    if (auto index = column_index(name)) return *index;
    return store_failure("no column found for name: " + std::string(name));
}

StoreResult<void> Statement::decode_error(int index, std::string_view what) const {
    std::string text = "error occurred while decoding column ";
    if (index >= 0 && index < column_count()) {
        text += "\"" + cached_->column_names[static_cast<std::size_t>(index)] + "\"";
    } else {
        text += std::to_string(index);
    }
    text += ": ";
    text += what;
    return store_failure(std::move(text));
}

namespace {
std::string mismatch(const char* expected, int found) {
    return std::string("mismatched types; expected ") + expected + ", found " +
           storage_class_name(found);
}
}  // namespace

StoreResult<std::optional<std::string_view>> Statement::text_view(int index) const {
    if (index < 0 || index >= column_count()) {
        return tl::unexpected(decode_error(index, "column index out of range").error());
    }
    const int type = sqlite3_column_type(statement_, index);
    if (type == SQLITE_NULL) return std::optional<std::string_view>{};
    if (type != SQLITE_TEXT) {
        return tl::unexpected(decode_error(index, mismatch("TEXT", type)).error());
    }
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement_, index));
    const std::string_view value(data ? data : "",
                                 static_cast<std::size_t>(sqlite3_column_bytes(statement_, index)));
    if (!payload::is_valid_utf8(value)) {
        return tl::unexpected(decode_error(index, "invalid UTF-8 in text value").error());
    }
    return std::optional<std::string_view>(value);
}

StoreResult<std::optional<std::string>> Statement::optional_text(int index) const {
    auto value = text_view(index);
    if (!value) return tl::unexpected(value.error());
    if (!*value) return std::optional<std::string>{};
    return std::optional<std::string>(std::in_place, **value);
}

StoreResult<std::string> Statement::text(int index) const {
    auto value = text_view(index);
    if (!value) return tl::unexpected(value.error());
    return *value ? std::string(**value) : std::string();
}

StoreResult<std::optional<std::int64_t>> Statement::optional_integer(int index) const {
    if (index < 0 || index >= column_count()) {
        return tl::unexpected(decode_error(index, "column index out of range").error());
    }
    const int type = sqlite3_column_type(statement_, index);
    if (type == SQLITE_NULL) return std::optional<std::int64_t>{};
    if (type != SQLITE_INTEGER) {
        return tl::unexpected(decode_error(index, mismatch("INTEGER", type)).error());
    }
    return std::optional<std::int64_t>(sqlite3_column_int64(statement_, index));
}

StoreResult<std::int64_t> Statement::integer(int index) const {
    auto value = optional_integer(index);
    if (!value) return tl::unexpected(value.error());
    return value->value_or(0);
}

StoreResult<bool> Statement::boolean(int index) const {
    auto value = optional_integer(index);
    if (!value) return tl::unexpected(value.error());
    return value->value_or(0) != 0;
}

StoreResult<std::vector<std::string>> Statement::text_list(int index) const {
    auto value = text_view(index);
    if (!value) return tl::unexpected(value.error());
    if (!*value) return tl::unexpected(decode_error(index, mismatch("TEXT", SQLITE_NULL)).error());
    // The payload reader fills the list straight from the text, without a value tree between.
    auto list = payload::decode_text<std::vector<std::string>>(**value);
    if (!list) {
        return tl::unexpected(decode_error(index, "expected a JSON array of strings").error());
    }
    return std::move(*list);
}

StoreResult<std::vector<std::uint8_t>> Statement::blob(int index) const {
    if (index < 0 || index >= column_count()) {
        return tl::unexpected(decode_error(index, "column index out of range").error());
    }
    const int type = sqlite3_column_type(statement_, index);
    if (type == SQLITE_NULL) return std::vector<std::uint8_t>{};
    if (type != SQLITE_BLOB)
        return tl::unexpected(decode_error(index, mismatch("BLOB", type)).error());
    const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, index));
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement_, index));
    return std::vector<std::uint8_t>(data, data + size);
}

#define TAVRIN_BY_NAME(type, function)                                   \
    StoreResult<type> Statement::function(std::string_view name) const { \
        auto index = require_column(name);                               \
        if (!index) return tl::unexpected(index.error());                \
        return function(*index);                                         \
    }
TAVRIN_BY_NAME(std::string, text)
TAVRIN_BY_NAME(std::int64_t, integer)
TAVRIN_BY_NAME(bool, boolean)
TAVRIN_BY_NAME(std::optional<std::string>, optional_text)
TAVRIN_BY_NAME(std::optional<std::int64_t>, optional_integer)
TAVRIN_BY_NAME(std::vector<std::string>, text_list)
TAVRIN_BY_NAME(std::vector<std::uint8_t>, blob)
#undef TAVRIN_BY_NAME

// ---------------------------------------------------------------------------------------------
// Transaction

Transaction::Transaction(Transaction&& other) noexcept : slot_(other.slot_) {
    other.slot_ = nullptr;
}

Transaction::~Transaction() {
    if (slot_) (void)rollback();
}

StoreResult<void> Transaction::commit() {
    if (!slot_) return store_failure("the transaction has already ended");
    // On a failure the transaction is still open; the destructor rolls it back.
    TRY(slot_->run_kept("COMMIT"));
    slot_ = nullptr;
    return {};
}

StoreResult<void> Transaction::rollback() {
    if (!slot_) return {};
    ConnectionSlot* slot = slot_;
    slot_ = nullptr;
    if (sqlite3_get_autocommit(slot->connection)) return {};  // already undone by SQLite itself
    return slot->run_kept("ROLLBACK");
}

// ---------------------------------------------------------------------------------------------
// Connection (the lease)

Connection::Connection(Connection&& other) noexcept
    : database_(other.database_), slot_(other.slot_) {
    other.database_ = nullptr;
    other.slot_ = nullptr;
}

Connection::~Connection() {
    // A lease is never given back with the triggers off, whatever its holder left behind.
    if (slot_ && slot_->connection)
        sqlite3_db_config(slot_->connection, SQLITE_DBCONFIG_ENABLE_TRIGGER, 1, nullptr);
    if (database_) database_->release();
}

StoreResult<TriggersSuspended> TriggersSuspended::suspend(Connection& connection) {
    sqlite3* raw = connection.raw();
    int earlier = 1;
    if (sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_TRIGGER, -1, &earlier) != SQLITE_OK)
        return store_failure(sqlite_error_text(raw));
    int now = 1;
    if (sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, &now) != SQLITE_OK || now != 0)
        return store_failure(sqlite_error_text(raw));
    return TriggersSuspended(raw, earlier);
}

TriggersSuspended::TriggersSuspended(TriggersSuspended&& other) noexcept
    : connection_(other.connection_), earlier_(other.earlier_) {
    other.connection_ = nullptr;
}

TriggersSuspended::~TriggersSuspended() {
    if (connection_)
        sqlite3_db_config(connection_, SQLITE_DBCONFIG_ENABLE_TRIGGER, earlier_, nullptr);
}

bool triggers_enabled(Connection& connection) {
    int now = 1;
    sqlite3_db_config(connection.raw(), SQLITE_DBCONFIG_ENABLE_TRIGGER, -1, &now);
    return now != 0;
}

sqlite3* Connection::raw() const { return slot_->connection; }

StoreResult<ContentMark> Connection::content_mark() const {
    ContentMark mark{.opening = slot_->opening,
                     .own_changes = sqlite3_total_changes64(slot_->connection)};
    if (const int code = sqlite3_file_control(slot_->connection, "main",
                                              SQLITE_FCNTL_DATA_VERSION, &mark.data_version);
        code != SQLITE_OK)
        return store_failure(sqlite_error_text(code, sqlite3_errstr(code)));
    return mark;
}

StoreResult<Statement> Connection::prepare(std::string_view sql) {
    return Statement(slot_, TRY(slot_->prepared(sql)));
}

StoreResult<void> Connection::execute(std::string_view sql) {
    const std::string text(sql);
    if (sqlite3_exec(slot_->connection, text.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        return store_failure(sqlite_error_text(slot_->connection));
    }
    return {};
}

StoreResult<Transaction> Connection::begin() {
    TRY(slot_->run_kept("BEGIN"));
    return Transaction(slot_);
}

StoreResult<Transaction> Connection::begin_immediate() {
    TRY(slot_->run_kept("BEGIN IMMEDIATE"));
    return Transaction(slot_);
}

// ---------------------------------------------------------------------------------------------
// Database: one connection, a first-in-first-out queue of waiters, and a watcher that runs the
// checkpoint jobs and closes the connection once it has been idle too long or has grown too old.

namespace {
struct Waiter {
    std::condition_variable wake;
    bool granted = false;
};
}  // namespace

struct Database::State {
    mutable std::mutex mutex;
    std::condition_variable changed;  // the holder left, the database closed, or the slot changed
    std::deque<Waiter*> queue;
    bool held = false;
    bool closed = false;
    // When the watcher wakes next on its own (max: only when notified); a holder leaving notifies
    // it only when it is wanted earlier, so a stream of jobs does not wake it for each.
    SteadyClock::time_point watcher_wakes_at = SteadyClock::time_point::max();
    ConnectionSlot slot;
    std::thread watcher;
};

namespace {

// "file:" URI of a path with the immutable flag; every byte but unreserved ones and "/" escaped.
std::string immutable_uri(const std::filesystem::path& file) {
    static const char* hex = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const unsigned char c : file.string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri + "?mode=ro&immutable=1";
}

// The commit hook of a workspace connection: it only notes the log's size. Installing it removes
// SQLite's own hook, the one that runs the automatic checkpoint inside a commit.
int note_log_commit(void* context, sqlite3*, const char*, int pages) {
    auto& slot = *static_cast<ConnectionSlot*>(context);
    slot.log_pages = pages;
    slot.log_written = true;
    ++slot.activity.commits;
    slot.activity.largest_log_pages = std::max(slot.activity.largest_log_pages, pages);
    return SQLITE_OK;
}

// How many pages a cache of `cache_kib` KiB holds at the connection's page size.
int cache_pages(sqlite3* connection, int cache_kib) {
    sqlite3_stmt* statement = nullptr;
    int page_size = 4096;
    if (sqlite3_prepare_v2(connection, "PRAGMA page_size", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
        page_size = std::max(512, sqlite3_column_int(statement, 0));
    }
    sqlite3_finalize(statement);
    return static_cast<int>(std::int64_t{cache_kib} * 1024 / page_size);
}

// Called by the job holding the connection as it gives it back; the miss count starts again at
// every job. A job that read a quarter of the cache or more from the file was a whole-table read
// (the commands of the main road read a few hundred pages at most): the cache now holds mostly
// its pages, which the next commands do not read, and which another such read would push out
// before reading them again. The cache is emptied and its memory freed; the few pages the
// next small reads need come back from the system's file cache.
void empty_cache_after_sweep(ConnectionSlot& slot) {
    if (slot.connection == nullptr || slot.cache_pages <= 0) return;
    int misses = 0;
    int most = 0;
    if (sqlite3_db_status(slot.connection, SQLITE_DBSTATUS_CACHE_MISS, &misses, &most, 1) !=
        SQLITE_OK)
        return;
    if (misses >= slot.cache_pages / 4) sqlite3_db_release_memory(slot.connection);
}

StoreResult<void> connect(const DatabaseOptions& options, ConnectionSlot& slot) {
    sqlite3* connection = nullptr;
    const bool immutable = options.read_only && options.immutable;
    const int flags =
        (options.read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
        (immutable ? SQLITE_OPEN_URI : 0) | SQLITE_OPEN_NOMUTEX;
    const std::string path = immutable ? immutable_uri(options.file) : options.file.string();
    if (sqlite3_open_v2(path.c_str(), &connection, flags, nullptr) != SQLITE_OK) {
        std::string text = connection ? sqlite_error_text(connection)
                                      : sqlite_error_text(SQLITE_NOMEM, "out of memory");
        sqlite3_close_v2(connection);
        return store_failure(std::move(text));
    }
    sqlite3_extended_result_codes(connection, 1);
    sqlite3_busy_timeout(connection, static_cast<int>(options.busy_timeout.count()));
    if (options.workspace_pragmas && !options.read_only) {
        const std::string batch =
            "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON; PRAGMA synchronous=FULL; "
            "PRAGMA cache_size=-" +
            std::to_string(options.cache_kib) + ";";
        if (sqlite3_exec(connection, batch.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            std::string text = sqlite_error_text(connection);
            sqlite3_close_v2(connection);
            return store_failure(std::move(text));
        }
        // In this order: turning the automatic checkpoint off sets SQLite's hook to none, and
        // setting a hook afterwards keeps it off.
        sqlite3_wal_autocheckpoint(connection, 0);
        sqlite3_wal_hook(connection, note_log_commit, &slot);
        slot.cache_pages = cache_pages(connection, options.cache_kib);
    }
    static std::atomic<std::uint64_t> openings{0};
    slot.connection = connection;
    slot.opening = ++openings;
    slot.opened_at = slot.last_used = SteadyClock::now();
    slot.cache_limit = options.statement_cache_size;
    return {};
}

bool expired(const DatabaseOptions& options, const ConnectionSlot& slot,
             SteadyClock::time_point now) {
    return now - slot.last_used >= options.idle_timeout || now - slot.opened_at >= options.max_age;
}

}  // namespace

Database::Database(DatabaseOptions options)
    : options_(std::move(options)), state_(std::make_unique<State>()) {}

Database::~Database() { close(); }

StoreResult<std::shared_ptr<Database>> Database::open(DatabaseOptions options) {
    std::shared_ptr<Database> database(new Database(std::move(options)));
    if (auto connected = connect(database->options_, database->state_->slot); !connected) {
        return tl::unexpected(connected.error());
    }
    database->state_->watcher = std::thread([raw = database.get()] { raw->watch(); });
    return database;
}

StoreResult<Connection> Database::acquire() {
    State& state = *state_;
    {
        std::unique_lock lock(state.mutex);
        if (state.closed) return store_failure(std::string(closed_text));
        if (state.held || !state.queue.empty()) {
            Waiter waiter;
            state.queue.push_back(&waiter);
            const auto deadline = SteadyClock::now() + options_.acquire_timeout;
            const bool woken = waiter.wake.wait_until(
                lock, deadline, [&] { return waiter.granted || state.closed; });
            if (!waiter.granted) {
                std::erase(state.queue, &waiter);
                return store_failure(std::string(woken ? closed_text : kConnectionWaitTimedOut));
            }
        } else {
            state.held = true;
        }
        // Held from here on. Drop a connection past its idle or age limit before use.
        if (state.slot.connection && expired(options_, state.slot, SteadyClock::now())) {
            state.slot.disconnect();
        }
    }
    Connection lease(this, &state.slot);
    if (state.slot.connection == nullptr) {
        if (auto connected = connect(options_, state.slot); !connected) {
            return tl::unexpected(connected.error());  // the lease gives the slot back
        }
    }
    return lease;
}

void Database::release() {
    State& state = *state_;
    empty_cache_after_sweep(state.slot);
    std::lock_guard lock(state.mutex);
    const auto now = SteadyClock::now();
    if (state.slot.connection) {
        state.slot.last_used = now;
        if (now - state.slot.opened_at >= options_.max_age) state.slot.disconnect();
    }
    hand_over();
}

// With the mutex held, by the one holding the connection: gives it to the first waiter, or frees
// it.
void Database::hand_over() {
    State& state = *state_;
    if (!state.closed && !state.queue.empty()) {
        Waiter* next = state.queue.front();
        state.queue.pop_front();
        next->granted = true;  // handed over directly; `held` stays true
        next->wake.notify_one();
    } else {
        state.held = false;
    }
    if (state.closed || watcher_due() < state.watcher_wakes_at) state.changed.notify_all();
}

// With the mutex held: when the watcher has work next (a checkpoint, or a look at the idle and
// age limits); max while there is no connection.
SteadyClock::time_point Database::watcher_due() const {
    const ConnectionSlot& slot = state_->slot;
    if (slot.connection == nullptr) return SteadyClock::time_point::max();
    if (slot.log_written) {
        return slot.log_pages >= options_.checkpoint_wal_pages
                   ? SteadyClock::time_point::min()
                   : slot.last_used + options_.checkpoint_idle_delay;
    }
    return std::min(slot.last_used + options_.idle_timeout, slot.opened_at + options_.max_age);
}

// With the mutex held and the connection free or queued for: takes the connection in turn, runs
// a PASSIVE checkpoint outside the mutex, and hands the connection on.
void Database::run_checkpoint_job(std::unique_lock<std::mutex>& lock) {
    State& state = *state_;
    if (state.held || !state.queue.empty()) {
        Waiter waiter;
        state.queue.push_back(&waiter);
        waiter.wake.wait(lock, [&] { return waiter.granted || state.closed; });
        if (!waiter.granted) {
            std::erase(state.queue, &waiter);
            return;
        }
    } else {
        state.held = true;
    }
    if (state.slot.connection && state.slot.log_written) {
        lock.unlock();
        state.slot.checkpoint();
        lock.lock();
    }
    hand_over();
}

// The watcher thread: runs the checkpoint jobs, and closes the connection once it has been idle
// too long or has grown too old.
void Database::watch() {
    State& state = *state_;
    const DatabaseOptions& opts = options_;
    std::unique_lock lock(state.mutex);
    const auto sleep = [&](SteadyClock::time_point until) {
        state.watcher_wakes_at = until;
        if (until == SteadyClock::time_point::max())
            state.changed.wait(lock);
        else
            state.changed.wait_until(lock, until);
        state.watcher_wakes_at = SteadyClock::time_point::max();
    };
    while (!state.closed) {
        ConnectionSlot& slot = state.slot;
        if (slot.connection == nullptr) {
            sleep(SteadyClock::time_point::max());
            continue;
        }
        if (slot.log_written && slot.log_pages >= opts.checkpoint_wal_pages) {
            run_checkpoint_job(lock);
            continue;
        }
        const auto now = SteadyClock::now();
        if (state.held || !state.queue.empty()) {
            // Until the holder's last release makes work due: while commands follow each
            // other, their releases then need not wake this thread. Work already due waits
            // for the next release.
            const auto due = watcher_due();
            sleep(due > now ? due : SteadyClock::time_point::max());
            continue;
        }
        if (expired(opts, slot, now)) {
            slot.disconnect();
            continue;
        }
        if (slot.log_written && now >= slot.last_used + opts.checkpoint_idle_delay) {
            run_checkpoint_job(lock);
            continue;
        }
        sleep(watcher_due());
    }
}

void Database::close() {
    State& state = *state_;
    {
        std::unique_lock lock(state.mutex);
        if (!state.closed) {
            state.closed = true;
            for (Waiter* waiter : state.queue) waiter->wake.notify_one();
        }
        state.changed.notify_all();
        state.changed.wait(lock, [&] { return !state.held; });
        if (state.slot.connection && state.slot.log_written) state.slot.checkpoint();
        state.slot.disconnect();
    }
    if (state.watcher.joinable() && state.watcher.get_id() != std::this_thread::get_id()) {
        state.watcher.join();
    }
}

std::size_t Database::waiting() const {
    std::lock_guard lock(state_->mutex);
    return state_->queue.size();
}

bool Database::connected() const {
    std::lock_guard lock(state_->mutex);
    return state_->slot.connection != nullptr;
}

WalActivity Database::wal_activity() const {
    std::lock_guard lock(state_->mutex);
    return state_->slot.activity;
}
