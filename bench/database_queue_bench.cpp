// A one-row job (BEGIN, INSERT, COMMIT) through the shared connection's queue, against the same
// statements on a bare connection with the same PRAGMAs. The queue should cost at most 1.3x the
// bare median with one caller, and 8 callers together should reach at least 1/1.3 of the bare
// serial throughput.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "store/database.h"
#include "temporary_directory.h"

namespace {

// Times one-row transactions two ways: raw SQLite calls on a private connection, and jobs handed
// to a Database that every benchmark thread shares. Each run starts from an empty file, so rows
// from earlier repetitions don't weigh on later ones. In the queue case thread 0 opens and drops
// the shared object, relying on the benchmark loop's start and end barriers to keep other threads
// from touching it outside that span.
constexpr const char* kDirectoryPrefix = "tavrin-bench-";

std::filesystem::path fresh_file(const char* tag) {
    auto file = bench::run_directory(kDirectoryPrefix) / (std::string(tag) + ".db");
    // The journal files go too: a leftover -wal beside a new database could be taken for its own.
    // A missing file is no error to remove.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::filesystem::remove(file.string() + suffix);
    }
    return file;
}

constexpr const char* schema =
    "CREATE TABLE IF NOT EXISTS t (id INTEGER PRIMARY KEY, v TEXT NOT NULL)";
constexpr const char* insert_sql = "INSERT INTO t (v) VALUES (?)";

void bare_connection(benchmark::State& state) {
    const auto file = fresh_file("bare");
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_busy_timeout(db, 5000);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON; PRAGMA synchronous=FULL;",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(db, schema, nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v3(db, insert_sql, -1, SQLITE_PREPARE_PERSISTENT, &insert, nullptr);
    for (auto _ : state) {
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_bind_text(insert, 1, "value", -1, SQLITE_STATIC);
        if (sqlite3_step(insert) != SQLITE_DONE) state.SkipWithError("insert failed");
        // Without the reset, the next iteration's bind would be refused as misuse, since the
        // statement has already been stepped.
        sqlite3_reset(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(insert);
    sqlite3_close_v2(db);
    state.SetItemsProcessed(state.iterations());
}

std::shared_ptr<Database> shared_database;
std::atomic<bool> failed{false};

void through_queue(benchmark::State& state) {
    if (state.thread_index() == 0) {
        DatabaseOptions options;
        options.file = fresh_file("queue");
        // An open error collapses to null here, and each thread then reports it inside the loop.
        shared_database = Database::open(options).value_or(nullptr);
        if (shared_database) {
            auto c = shared_database->acquire();
            // A failure here is dropped, but surfaces when the inserts find no table.
            if (c) (void)c->execute(schema);
        }
    }
    for (auto _ : state) {
        if (!shared_database) {
            state.SkipWithError("open failed");
            break;
        }
        auto done = in_transaction(*shared_database, [](Connection& c) -> StoreResult<void> {
            auto insert = c.prepare(insert_sql);
            if (!insert) return tl::unexpected(insert.error());
            return insert->bind(1, "value").run();
        });
        // Jobs keep running after a failure; the flag is atomic because any thread may set it, and
        // it is reported after the loop.
        if (!done) failed = true;
    }
    if (failed) state.SkipWithError("job failed");
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) shared_database.reset();
}

}  // namespace

// Wall time counts waits on disk and on other threads, which the caller's CPU time would miss.
BENCHMARK(bare_connection)->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime();
BENCHMARK(through_queue)->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime();
BENCHMARK(through_queue)->Threads(8)->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime();

int main(int argc, char** argv) {
    return bench::run_then_remove(argc, argv, kDirectoryPrefix, [] { shared_database.reset(); });
}
