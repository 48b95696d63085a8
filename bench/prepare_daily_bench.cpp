// The day screen's preparation when there is nothing to move: 10,000 live tasks, 1,000 of them
// planned at an instant after today (so each is a candidate that is read and skipped). One call
// (default-zone step and rollover) is compared with the same statements run directly on SQLite
// with the same pragmas; its median should stay within 1.5x of theirs (same run).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/clock.h"
#include "store/database.h"
#include "store/open_database.h"
#include "store/rollover/rollover.h"
#include "store/validation.h"

namespace {

constexpr int task_count = 10000;
constexpr int instant_every = 10;

std::filesystem::path workspace_file() {
    static const std::filesystem::path file = [] {
        auto dir = std::filesystem::temp_directory_path() /
                   ("tavrin-prepare-bench-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        return dir / "tavrin.db";
    }();
    return file;
}

StoreResult<OpenDatabase> make_workspace() {
    auto opened = open_local_database(workspace_file());
    if (!opened) return opened;
    auto filled = in_transaction(*opened->pool, [&](Connection& connection) -> StoreResult<void> {
        if (auto zone = connection.prepare(
                "INSERT INTO workspace_settings(owner_id,time_zone) VALUES(?,'Asia/Shanghai')");
            !zone || !zone->bind_all(opened->owner_id).run()) {
            return store_failure("settings");
        }
        auto insert = connection.prepare(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
            "INSERT INTO tasks (id, owner_id, title, source, created_at, plan_value) "
            "SELECT printf('00000000-0000-4000-8000-%012d', i), ?, 'Task ' || i, 'temporary', "
            "'2026-01-01T00:00:00.000Z', CASE WHEN i % ? = 0 THEN "
            "'{\"kind\":\"instant\",\"atUtc\":\"2026-01-07T01:30:00Z\",\"displayTimezone\":"
            "\"Asia/Shanghai\"}' ELSE '{\"kind\":\"date\",\"date\":\"2026-01-09\"}' END FROM n");
        if (!insert) return tl::unexpected(insert.error());
        return insert->bind_all(task_count, opened->owner_id, instant_every).run();
    });
    if (!filled) return tl::unexpected(filled.error());
    return opened;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The statements of one no-op call on a bare connection, each prepared once.
class DirectStatements {
  public:
    explicit DirectStatements(const std::string& owner) : owner_(owner) {
        sqlite3_open_v2(workspace_file().c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(db_,
                     "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON; PRAGMA synchronous=FULL;",
                     nullptr, nullptr, nullptr);
        auto prepare = [&](const char* sql) {
            sqlite3_stmt* statement = nullptr;
            sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr);
            statements_.push_back(statement);
            return statement;
        };
        insert_zone_ = prepare(
            "INSERT INTO workspace_settings(owner_id,time_zone) VALUES(?,?) ON CONFLICT(owner_id) "
            "DO NOTHING");
        read_zone_ = prepare("SELECT time_zone FROM workspace_settings WHERE owner_id=?");
        replay_ =
            prepare("SELECT kind,payload FROM sync_outbox WHERE owner_id=? AND operation_id=?");
        candidates_ = prepare(
            "SELECT t.id,t.plan_value FROM tasks t WHERE t.owner_id=? AND t.deleted_at IS NULL\n"
            "             AND t.status NOT IN ('completed','cancelled')\n"
            "             AND NOT EXISTS(SELECT 1 FROM tasks c WHERE c.owner_id=t.owner_id AND "
            "c.parent_task_id=t.id AND "
            "c.deleted_at IS NULL)\n"
            "             AND NOT EXISTS(SELECT 1 FROM projects p WHERE p.id=t.project_id AND "
            "(p.deleted_at IS NOT NULL OR p.archived_at IS NOT NULL OR p.canceled=1 OR "
            "p.status<>'active'))\n"
            "             AND ((t.plan_value IS NOT NULL AND (json_extract(t.plan_value,'$.kind')="
            "'instant' OR json_extract(t.plan_value,'$.date')<?))\n"
            "               OR EXISTS(SELECT 1 FROM daily_plan_items p WHERE p.owner_id=t.owner_id "
            "AND p.task_id=t.id AND p.removed=0 AND p.is_summary=0 AND p.execution_date<?))");
        items_ = prepare(
            "SELECT id,execution_date FROM daily_plan_items WHERE owner_id=? AND task_id=? AND "
            "removed=0 AND is_summary=0 ORDER BY execution_date DESC,created_at DESC,id");
    }
    ~DirectStatements() {
        for (auto* statement : statements_) sqlite3_finalize(statement);
        sqlite3_close_v2(db_);
    }

    void run() {
        sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        bind(insert_zone_, {owner_, "Asia/Shanghai"});
        drain(insert_zone_);
        sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        bind(read_zone_, {owner_});
        drain(read_zone_);
        sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        bind(replay_, {owner_, "00000000-0000-4000-8000-ffffffffffff"});
        drain(replay_);
        bind(read_zone_, {owner_});
        drain(read_zone_);
        bind(candidates_, {owner_, "2026-01-05", "2026-01-05"});
        std::vector<std::string> ids;
        while (sqlite3_step(candidates_) == SQLITE_ROW) {
            ids.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(candidates_, 0)));
        }
        sqlite3_reset(candidates_);
        for (const auto& id : ids) {
            bind(items_, {owner_, id});
            drain(items_);
        }
        sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    }

  private:
    static void bind(sqlite3_stmt* statement, std::initializer_list<std::string> values) {
        int index = 0;
        for (const auto& value : values) {
            sqlite3_bind_text(statement, ++index, value.data(), static_cast<int>(value.size()),
                              SQLITE_TRANSIENT);
        }
    }
    static void drain(sqlite3_stmt* statement) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
        }
        sqlite3_reset(statement);
    }

    std::string owner_;
    sqlite3* db_ = nullptr;
    std::vector<sqlite3_stmt*> statements_;
    sqlite3_stmt *insert_zone_, *read_zone_, *replay_, *candidates_, *items_;
};

void prepare_against_direct_statements(benchmark::State& state) {
    auto at = parse_instant("2026-01-05T02:00:00Z");
    set_fixed_time(Instant{at->seconds});
    static auto workspace = make_workspace();
    if (!workspace) {
        state.SkipWithError(workspace.error().text.c_str());
        return;
    }
    DirectStatements direct(workspace->owner_id);
    std::vector<double> baseline, calls;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        direct.run();
        baseline.push_back(seconds_since(start));
        start = std::chrono::steady_clock::now();
        auto zone = store_default_workspace_zone(*workspace, "Asia/Shanghai");
        auto rolled = run_daily_rollover(*workspace);
        calls.push_back(seconds_since(start));
        if (!zone || !rolled) state.SkipWithError("prepare failed");
        state.SetIterationTime(calls.back());
    }
    const double base = median(baseline), call = median(calls);
    state.counters["direct_ms"] = base * 1e3;
    state.counters["prepare_ms"] = call * 1e3;
    state.counters["ratio"] = base > 0 ? call / base : 0;
    state.SetLabel(call <= 1.5 * base ? "within 1.5x of the direct statements"
                                      : "ABOVE 1.5x of the direct statements");
}

BENCHMARK(prepare_against_direct_statements)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(workspace_file().parent_path(), ignored);
    return 0;
}
