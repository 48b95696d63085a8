#pragma once
// The connection to one SQLite database file, shared by every store operation of the process.
//
// A `Database` owns one connection. A store operation takes it with `acquire()` for the whole of
// its job (its BEGIN to its COMMIT or rollback) and gives it back when the `Connection` lease goes
// out of scope. Callers are served first in, first out; a caller that waits longer than the bound
// (30 s by default) fails with a time-out text. Jobs never nest: a holder must not ask again.
//
// Every failure is a `StoreError` text:
//   - SQLite:   "error returned from database: (code: <extended code>) <message>";
//   - no row where one was expected: "no rows returned by a query that expected to return at
//     least one row";
//   - a column value of the wrong kind: "error occurred while decoding column ...";
//   - the time-out and a closed database: texts without "(code: " and "(os error ".
//
// Typical job:
//   auto connection = database.acquire();
//   if (!connection) return tl::unexpected(connection.error());
//   auto transaction = connection->begin();
//   if (!transaction) return tl::unexpected(transaction.error());
//   auto insert = connection->prepare("INSERT INTO t(a, b) VALUES (?, ?)");
//   if (!insert) return tl::unexpected(insert.error());
//   if (auto done = insert->bind_all(a, b).run(); !done) return tl::unexpected(done.error());
//   return transaction->commit();
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "store/store_error.h"

struct DatabaseOptions {
    std::filesystem::path file;
    // Read-only connections never create or write the file and set no PRAGMA.
    bool read_only = false;
    // With read_only: the file is known not to change while open, so SQLite takes no locks and
    // creates no companion files (-shm, -wal) beside it.
    bool immutable = false;
    // journal_mode=WAL, foreign_keys=ON, synchronous=FULL and a page cache of `cache_kib` KiB
    // (cache_size=-65536 by default), sent as one batch after connecting. Such a connection also
    // never checkpoints inside a commit: SQLite's automatic checkpoint is off, and a PASSIVE
    // checkpoint runs as a job of its own (see the checkpoint settings below). A job that read a
    // quarter of the cache or more from the file (a whole-table read) leaves the cache empty
    // when it gives the connection back, so that its pages do not stay in memory after it.
    bool workspace_pragmas = true;
    int cache_kib = 65536;
    // After a write, the checkpoint job runs once the connection has stayed free this long (so a
    // burst of commands pays none), when the log has reached `checkpoint_wal_pages` pages (queued
    // behind the jobs already waiting, so the log stays bounded), and at close.
    std::chrono::milliseconds checkpoint_idle_delay{20};
    int checkpoint_wal_pages = 4096;
    std::chrono::milliseconds busy_timeout{5000};
    std::chrono::milliseconds acquire_timeout{30000};
    std::chrono::milliseconds idle_timeout{std::chrono::minutes(10)};
    std::chrono::milliseconds max_age{std::chrono::minutes(30)};
    std::size_t statement_cache_size = 100;
};

// Error texts shared by the core and its tests.
// The failure of a caller that waited the whole `acquire_timeout` for the connection: the
// database was busy, and the caller's work was not started.
inline constexpr std::string_view kConnectionWaitTimedOut =
    "timed out while waiting for the database connection to become available";

inline constexpr std::string_view no_rows_text =
    "no rows returned by a query that expected to return at least one row";
// "error returned from database: (code: N) message" for the connection's last failure.
std::string sqlite_error_text(sqlite3* connection);
std::string sqlite_error_text(int extended_code, std::string_view message);
// "<message> (os error <errno>)".
std::string os_error_text(int error_number);
std::string os_error_text(const std::error_code& error);

// What the workspace connection's write-ahead log went through since the database was opened.
struct WalActivity {
    std::uint64_t commits = 0;      // commits that wrote to the log, seen by its commit hook
    std::uint64_t checkpoints = 0;  // checkpoint jobs run
    int largest_log_pages = 0;      // the most pages the log held after a commit
};

class Database;
class Connection;
struct ConnectionSlot;  // the connection itself and its statement cache (internal)

// What the main database holds, as a held connection sees it inside a transaction after its
// first read. Two marks are equal only when nothing was committed to the main database between
// them, by this connection or any other, and the connection was not reopened in between: the
// pager's data version moves with every commit it sees (its own and those of other connections
// and processes, schema changes included), the connection's change count with every row it
// wrote, and the opening number is new for every connection the process opens (so counters
// that start again after a reconnect, or on another database, never match an earlier mark).
struct ContentMark {
    std::uint64_t opening = 0;
    unsigned int data_version = 0;
    std::int64_t own_changes = 0;
    bool operator==(const ContentMark&) const = default;
};

// One prepared statement on a held connection, taken from the connection's cache and given back
// (reset, bindings cleared) when destroyed. It must not outlive its `Connection`.
class Statement {
  public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    ~Statement();

    // Parameters are numbered from 1. A failed bind is reported by the next step().
    Statement& bind(int index, std::string_view value);
    Statement& bind(int index, const std::string& value) {
        return bind(index, std::string_view(value));
    }
    Statement& bind(int index, const char* value) { return bind(index, std::string_view(value)); }
    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
    Statement& bind(int index, bool value) { return bind(index, static_cast<std::int64_t>(value)); }
    Statement& bind(int index, double value);
    Statement& bind(int index, std::nullptr_t);
    Statement& bind(int index, std::nullopt_t) { return bind(index, nullptr); }
    Statement& bind_blob(int index, const void* data, std::size_t size);
    template <class T>
    Statement& bind(int index, const std::optional<T>& value) {
        return value ? bind(index, *value) : bind(index, nullptr);
    }
    // Binds the arguments to parameters 1, 2, ... in order.
    template <class... Args>
    Statement& bind_all(const Args&... args) {
        int index = 0;
        (bind(++index, args), ...);
        return *this;
    }

    // Steps once: true when a row is ready, false when the statement has finished.
    StoreResult<bool> step();
    // Steps to the end, ignoring rows.
    StoreResult<void> run();
    // Steps once and fails with `no_rows_text` when there is no row.
    StoreResult<void> step_one();
    // Puts the statement back to its start, keeping the bindings.
    void reset();

    // Columns of the current row. The name map is built once per prepared statement.
    int column_count() const;
    std::optional<int> column_index(std::string_view name) const;
    // Index of a column that must exist, else a decoding failure naming it.
    StoreResult<int> require_column(std::string_view name) const;

    // Strict reads by index: the storage class must fit (a NULL gives "", 0, false or none);
    // text must be valid UTF-8; a list of texts is a JSON array of strings (NULL fails).
    StoreResult<std::string> text(int index) const;
    // The text without a copy, valid until the next step or reset.
    StoreResult<std::optional<std::string_view>> text_view(int index) const;
    StoreResult<std::int64_t> integer(int index) const;
    StoreResult<bool> boolean(int index) const;
    StoreResult<std::optional<std::string>> optional_text(int index) const;
    StoreResult<std::optional<std::int64_t>> optional_integer(int index) const;
    StoreResult<std::vector<std::string>> text_list(int index) const;
    StoreResult<std::vector<std::uint8_t>> blob(int index) const;
    // The same by column name.
    StoreResult<std::string> text(std::string_view name) const;
    StoreResult<std::int64_t> integer(std::string_view name) const;
    StoreResult<bool> boolean(std::string_view name) const;
    StoreResult<std::optional<std::string>> optional_text(std::string_view name) const;
    StoreResult<std::optional<std::int64_t>> optional_integer(std::string_view name) const;
    StoreResult<std::vector<std::string>> text_list(std::string_view name) const;
    StoreResult<std::vector<std::uint8_t>> blob(std::string_view name) const;
    // Overloads for literals, which would otherwise be ambiguous between index and name.
    StoreResult<std::string> text(const char* name) const { return text(std::string_view(name)); }
    StoreResult<std::int64_t> integer(const char* name) const {
        return integer(std::string_view(name));
    }
    StoreResult<bool> boolean(const char* name) const { return boolean(std::string_view(name)); }
    StoreResult<std::optional<std::string>> optional_text(const char* name) const {
        return optional_text(std::string_view(name));
    }
    StoreResult<std::optional<std::int64_t>> optional_integer(const char* name) const {
        return optional_integer(std::string_view(name));
    }
    StoreResult<std::vector<std::string>> text_list(const char* name) const {
        return text_list(std::string_view(name));
    }
    StoreResult<std::vector<std::uint8_t>> blob(const char* name) const {
        return blob(std::string_view(name));
    }

    sqlite3_stmt* raw() const { return statement_; }

  private:
    friend class Connection;
    friend struct ConnectionSlot;
    struct Cached;
    Statement(ConnectionSlot* slot, Cached* cached);
    StoreResult<void> decode_error(int index, std::string_view what) const;

    ConnectionSlot* slot_;
    Cached* cached_;  // lent by the connection's cache, or owned when the cache lent its copy
    sqlite3_stmt* statement_;
    int bind_error_ = SQLITE_OK;
};

// An open transaction on a held connection; rolled back when destroyed without commit().
class Transaction {
  public:
    Transaction(Transaction&& other) noexcept;
    Transaction& operator=(Transaction&&) = delete;
    ~Transaction();
    StoreResult<void> commit();
    StoreResult<void> rollback();

  private:
    friend class Connection;
    explicit Transaction(ConnectionSlot* slot) : slot_(slot) {}
    ConnectionSlot* slot_;
};

// The lease on the one connection. Given back to its `Database` when destroyed.
class Connection {
  public:
    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&&) = delete;
    ~Connection();

    // A statement from the cache (at most `statement_cache_size` kept), prepared when missing.
    StoreResult<Statement> prepare(std::string_view sql);
    // Runs SQL text of one or more statements, without parameters.
    StoreResult<void> execute(std::string_view sql);
    // Plain (deferred) BEGIN, or BEGIN IMMEDIATE to take the write lock at once.
    StoreResult<Transaction> begin();
    StoreResult<Transaction> begin_immediate();

    sqlite3* raw() const;
    // Call inside a transaction, after its first read (the pager updates its data version as a
    // read transaction starts).
    StoreResult<ContentMark> content_mark() const;

  private:
    friend class Database;
    Connection(Database* database, ConnectionSlot* slot) : database_(database), slot_(slot) {}
    Database* database_;
    ConnectionSlot* slot_;
};

// Every trigger of one held connection switched off (SQLite's per-connection switch), for
// writes that must run without the schema's guards and bookkeeping. The schema is not changed:
// the same triggers act again, statements prepared before included, once the switch is back.
// The guard puts the switch back to its earlier state when destroyed, on every exit.
class TriggersSuspended {
  public:
    static StoreResult<TriggersSuspended> suspend(Connection& connection);
    TriggersSuspended(TriggersSuspended&& other) noexcept;
    TriggersSuspended& operator=(TriggersSuspended&&) = delete;
    ~TriggersSuspended();

  private:
    TriggersSuspended(sqlite3* connection, int earlier)
        : connection_(connection), earlier_(earlier) {}
    sqlite3* connection_;
    int earlier_;
};

// Whether the connection's triggers are switched on.
bool triggers_enabled(Connection& connection);

class Database {
  public:
    // Opens the connection at once (and keeps it for the next job), so a file that cannot be
    // opened or created fails here with SQLite's text.
    static StoreResult<std::shared_ptr<Database>> open(DatabaseOptions options);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Waits in arrival order, at most `acquire_timeout`, for the connection. Reconnects when the
    // connection was closed for idleness or age.
    StoreResult<Connection> acquire();
    // Waits for the current holder to finish, closes the connection and refuses later requests.
    void close();

    const DatabaseOptions& options() const { return options_; }
    // Number of callers waiting for the connection (tests use it to order arrivals).
    std::size_t waiting() const;
    // Whether the connection is currently open (tests observe the idle and age limits).
    bool connected() const;
    // The log's commits and checkpoints so far (tests observe that no commit checkpoints).
    WalActivity wal_activity() const;

  private:
    friend class Connection;
    struct State;
    explicit Database(DatabaseOptions options);
    void release();
    void hand_over();
    std::chrono::steady_clock::time_point watcher_due() const;
    void run_checkpoint_job(std::unique_lock<std::mutex>& lock);
    void watch();
    DatabaseOptions options_;
    std::unique_ptr<State> state_;
};

// Prepares `sql`, binds `args` to its parameters in order and steps it to the end.
template <class... Args>
StoreResult<void> run_statement(Connection& connection, std::string_view sql, const Args&... args) {
    auto statement = connection.prepare(sql);
    if (!statement) return tl::unexpected(statement.error());
    return statement->bind_all(args...).run();
}

// The 0/1 value of a one-row query such as "SELECT EXISTS(...)" with `args` bound in order.
template <class... Args>
StoreResult<bool> query_flag(Connection& connection, std::string_view sql, const Args&... args) {
    auto statement = connection.prepare(sql);
    if (!statement) return tl::unexpected(statement.error());
    statement->bind_all(args...);
    if (auto found = statement->step_one(); !found) return tl::unexpected(found.error());
    return statement->boolean(0);
}

// The first column's text of a query's first row with `args` bound in order, or none when it
// answers no row.
template <class... Args>
StoreResult<std::optional<std::string>> query_optional_text(Connection& connection,
                                                            std::string_view sql,
                                                            const Args&... args) {
    auto statement = connection.prepare(sql);
    if (!statement) return tl::unexpected(statement.error());
    statement->bind_all(args...);
    auto row = statement->step();
    if (!row) return tl::unexpected(row.error());
    if (!*row) return std::optional<std::string>();
    auto text = statement->text(0);
    if (!text) return tl::unexpected(text.error());
    return std::optional<std::string>(std::move(*text));
}

// Runs `job(Connection&)` holding the connection; returns what it returns.
template <class Job>
auto with_connection(Database& database, Job&& job) -> decltype(job(std::declval<Connection&>())) {
    auto connection = database.acquire();
    if (!connection) return tl::unexpected(connection.error());
    return job(*connection);
}

// Runs `job(Connection&)` inside one transaction: committed when the job succeeds, rolled back
// when it fails.
template <class Job>
auto in_transaction(Database& database, Job&& job) -> decltype(job(std::declval<Connection&>())) {
    auto connection = database.acquire();
    if (!connection) return tl::unexpected(connection.error());
    auto transaction = connection->begin();
    if (!transaction) return tl::unexpected(transaction.error());
    auto result = job(*connection);
    if (!result) return result;
    if (auto committed = transaction->commit(); !committed)
        return tl::unexpected(committed.error());
    return result;
}

// Runs `job(Connection&)` inside one transaction that is always rolled back: a read that sees one
// state of every table it touches and leaves nothing behind, whether it succeeds or fails.
template <class Job>
auto in_read_transaction(Database& database, Job&& job)
    -> decltype(job(std::declval<Connection&>())) {
    auto connection = database.acquire();
    if (!connection) return tl::unexpected(connection.error());
    auto transaction = connection->begin();
    if (!transaction) return tl::unexpected(transaction.error());
    auto result = job(*connection);
    if (auto rolled_back = transaction->rollback(); !rolled_back && result)
        return tl::unexpected(rolled_back.error());
    return result;
}
