// The sync driver: `prepare_entity_operations`, the step before every pass, on a workspace of
// 10,000 syncable rows (2,500 tasks, each with a plan item, an execution record and a journal
// row), in two states: all in step with the mirror (an idle pass records nothing), and 5,000 rows
// changed since (the tasks and their plan items), which records one operation of 5,000 changes
// that is taken out again after each run. The baseline, in the same run on the same file with the
// same pragmas and in one transaction, reads the same rows with plain prepared statements:
// every syncable table's rows as JSON, the mirror rows with their data and kept local forms, the
// batches' kept copies and the pending operations, every JSON text parsed; in the changed state it
// also inserts the same operation text. Both sides take turns round by round. Prints each state's
// median and 99th percentile, rows per second and the ratio, marked "OVER" above 2. `--quick` seeds
// a tenth of the rows, runs three rounds and only checks that both sides do their work.
//
// Then the reading of a changes page and of a snapshot from the loopback sync service
// (bench/sync_reading.cpp), with a table of its own.
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "driver_database.h"
#include "driver_mirror.h"
#include "driver_plain_reads.h"
#include "driver_support.h"
#include "payload/payload.h"
#include "store/database.h"
#include "store/entities/entity_export.h"
#include "store/entities/entity_local_data.h"
#include "store/entities/entity_mirror.h"
#include "store/entity_identity/native_rows.h"
#include "store/entity_identity/native_tables.h"
#include "store/json_values.h"
#include "store/lan/entity_uploads.h"
#include "sync_reading.h"

namespace {

constexpr const char* kDevice = "dddddddd-4e5f-4a6b-8c7d-000000000001";

StoreResult<void> seed(OpenDatabase& database, int tasks) {
    auto connection = TRY(database.pool->acquire());
    // Rows are written as they are; the triggers' checks are not what is measured.
    sqlite3_db_config(connection.raw(), SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    auto transaction = TRY(connection.begin());
    const std::string& owner = database.owner_id;
    constexpr const char* numbers =
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i+1<?) ";
    TRY(run_statement(connection,
                      std::string(numbers) +
                          "INSERT INTO tasks(id,owner_id,title,status,source,created_at,version) "
                          "SELECT printf('bbbbbbbb-0000-4000-8000-%012d',i),?,'任务 '||i,'todo',"
                          "'temporary','2026-01-01T00:00:00Z',2 FROM n",
                      tasks, owner));
    TRY(run_statement(connection,
                      std::string(numbers) +
                          "INSERT INTO daily_plan_items(id,owner_id,task_id,execution_date,"
                          "time_zone,created_at) SELECT printf('dddddddd-0000-4000-8000-%012d',i),"
                          "?,printf('bbbbbbbb-0000-4000-8000-%012d',i),printf('2026-01-%02d',"
                          "1+i%28),'UTC','2026-01-01T00:00:00Z' FROM n",
                      tasks, owner));
    TRY(run_statement(connection,
                      std::string(numbers) +
                          "INSERT INTO execution_records(id,owner_id,task_id,plan_id,"
                          "execution_date,time_zone,occurred_at,revoked_at) SELECT "
                          "printf('cccccccc-0000-4000-8000-%012d',i),?,"
                          "printf('bbbbbbbb-0000-4000-8000-%012d',i),"
                          "printf('dddddddd-0000-4000-8000-%012d',i),printf('2026-01-%02d',"
                          "1+i%28),'UTC','2026-01-02T00:00:00Z','2026-01-03T00:00:00Z' FROM n",
                      tasks, owner));
    TRY(run_statement(connection,
                      std::string(numbers) +
                          "INSERT INTO domain_events(id,owner_id,task_id,kind,occurred_at,payload) "
                          "SELECT printf('eeeeeeee-0000-4000-8000-%012d',i),?,"
                          "printf('bbbbbbbb-0000-4000-8000-%012d',i),'task_captured',"
                          "'2026-01-01T00:00:00Z','{}' FROM n",
                      tasks, owner));
    return transaction.commit();
}

// The state after a completed sync: every exported entity mirrored at version 1 with its native
// key and its kept copy, as a batch leaves it, and its local form kept.
StoreResult<void> bring_in_step(OpenDatabase& database) {
    auto connection = TRY(database.pool->acquire());
    auto transaction = TRY(connection.begin());
    std::set<std::string> ids;
    for (auto& [id, entity] : TRY(export_lan_entities(connection))) {
        entity.version = 1;
        TRY(bench::mirror_with_kept_copy(connection, entity));
        ids.insert(id);
    }
    TRY(set_entity_local_data(connection, ids));
    return transaction.commit();
}

StoreResult<void> change_rows(OpenDatabase& database) {
    auto connection = TRY(database.pool->acquire());
    sqlite3_db_config(connection.raw(), SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    auto transaction = TRY(connection.begin());
    TRY(run_statement(connection, "UPDATE tasks SET title=title||' 改'"));
    TRY(run_statement(connection, "UPDATE daily_plan_items SET day_rank=day_rank+1"));
    return transaction.commit();
}

// One preparation; `changes` is the size of the operation it recorded (taken out again, outside
// the measured time), `text` its payload.
double prepare_once(OpenDatabase& database, std::size_t& changes, std::string& text) {
    auto start = bench::Clock::now();
    auto batch = prepare_entity_operations(database, kDevice);
    const double ms = bench::elapsed_ms(start);
    if (!batch) bench::fail("prepare failed: " + batch.error().text());
    changes = batch->empty() ? 0 : batch->front().changes.size();
    text = batch->empty() ? std::string() : payload::write_text(batch->front());
    auto connection = database.pool->acquire();
    if (!connection) bench::fail(connection.error().text());
    if (auto removed = run_statement(*connection, "DELETE FROM lan_entity_pending"); !removed)
        bench::fail(removed.error().text());
    return ms;
}

// The plain reads: every statement prepared once on a bare connection.
class Baseline {
  public:
    explicit Baseline(const std::filesystem::path& file) : db_(file) {
        for (const NativeTable& entry : kNativeTables)
            reads_.push_back(bench::prepare_json_rows(db_, entry.table));
        reads_.push_back(
            db_.prepare("SELECT id,kind,version,data,deleted,created_at,updated_at,"
                        "local_data FROM lan_entities"));
        reads_.push_back(db_.prepare("SELECT payload FROM lan_entity_local"));
        reads_.push_back(db_.prepare("SELECT payload FROM lan_entity_pending"));
        insert_ = db_.prepare("INSERT INTO lan_entity_pending(operation_id,payload) VALUES(?,?)");
    }
    ~Baseline() {
        for (auto* statement : reads_) sqlite3_finalize(statement);
        sqlite3_finalize(insert_);
    }
    // `operation` is inserted when not empty, and taken out again outside the measured time.
    double once(const std::string& operation, std::size_t& rows) {
        auto start = bench::Clock::now();
        db_.exec("BEGIN");
        rows = 0;
        for (auto* statement : reads_) rows += bench::step_parsing_json(statement);
        if (!operation.empty()) {
            sqlite3_bind_text(insert_, 1, kDevice, -1, SQLITE_STATIC);
            sqlite3_bind_text(insert_, 2, operation.c_str(), static_cast<int>(operation.size()),
                              SQLITE_STATIC);
            if (sqlite3_step(insert_) != SQLITE_DONE) bench::fail("baseline insert failed");
            sqlite3_reset(insert_);
        }
        db_.exec("COMMIT");
        const double ms = bench::elapsed_ms(start);
        if (!operation.empty()) db_.exec("DELETE FROM lan_entity_pending");
        return ms;
    }

  private:
    bench::DirectConnection db_;
    std::vector<sqlite3_stmt*> reads_;
    sqlite3_stmt* insert_ = nullptr;
};

struct StateResult {
    const char* state;
    std::size_t changes;
    double ours_p50, ours_p99, baseline_p50, baseline_p99;
};

StateResult measure(OpenDatabase& database, const std::filesystem::path& file, const char* state,
                    std::size_t expected_changes, int rounds) {
    std::size_t changes = 0, rows = 0;
    std::string operation;
    std::vector<double> ours, baseline;
    Baseline plain(file);
    prepare_once(database, changes, operation);
    if (changes != expected_changes)
        bench::fail(std::string(state) + ": " + std::to_string(changes) + " changes recorded");
    plain.once(operation, rows);
    for (int round = 0; round < rounds; ++round) {
        baseline.push_back(plain.once(operation, rows));
        ours.push_back(prepare_once(database, changes, operation));
    }
    if (rows == 0) bench::fail(std::string("the baseline read nothing: ") + state);
    return {state,
            changes,
            bench::percentile(ours, 0.5),
            bench::percentile(ours, 0.99),
            bench::percentile(baseline, 0.5),
            bench::percentile(baseline, 0.99)};
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const int tasks = quick ? 250 : 2500;
    const int rounds = quick ? 3 : 21;
    auto fresh = bench::open_fresh_database("bench_sync", "tavrin-bench-sync-");
    const auto file = fresh.dir / "tavrin.db";
    std::vector<StateResult> results;
    {
        OpenDatabase& database = fresh.database;
        if (auto seeded = seed(database, tasks); !seeded)
            bench::fail("seed failed: " + seeded.error().text());
        if (auto done = bring_in_step(database); !done)
            bench::fail("mirroring failed: " + done.error().text());
        results.push_back(measure(database, file, "all in step", 0, rounds));
        if (auto changed = change_rows(database); !changed)
            bench::fail("changing rows failed: " + changed.error().text());
        results.push_back(
            measure(database, file, "rows changed", static_cast<std::size_t>(2 * tasks), rounds));
        database.pool->close();
    }
    const int rows = 4 * tasks;
    std::printf(
        "| state | syncable rows | changes | prepare p50/p99 ms | rows/s | plain p50/p99 ms "
        "| rows/s | ratio p50 | target | result |\n|---|---|---|---|---|---|---|---|---|---|\n");
    for (const auto& r : results) {
        const double ratio = r.ours_p50 / r.baseline_p50;
        std::printf(
            "| %s | %d | %zu | %.1f / %.1f | %.0f | %.1f / %.1f | %.0f | %.2f | <= 2.00 | %s "
            "|\n",
            r.state, rows, r.changes, r.ours_p50, r.ours_p99, rows * 1000.0 / r.ours_p50,
            r.baseline_p50, r.baseline_p99, rows * 1000.0 / r.baseline_p50, ratio,
            ratio <= 2.0 ? "ok" : "OVER");
    }
    std::filesystem::remove_all(fresh.dir);
    std::printf("\n");
    report_sync_reading(quick);
    return 0;
}
