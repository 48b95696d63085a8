// The day list and task capture against the same statements on a bare SQLite connection with the
// same PRAGMAs, in the same run. The workspace holds 100,000 historical plan items and 50 items
// on the listed day; the day list's filter cannot use a date index alone, so it visits them all.
// Each store median should stay within 1.3x of its bare counterpart.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "payload/payload.h"
#include "platform/uuid.h"
#include "store/capture.h"
#include "store/database.h"
#include "store/day_rows.h"
#include "store/open_database.h"
#include "store/planning/planning_payloads.h"

namespace {

constexpr const char* kDay = "2026-01-05";

std::filesystem::path bench_file() {
    auto dir = std::filesystem::temp_directory_path() /
               ("tavrin-planning-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir / "tavrin.db";
}

// 100,000 tasks with one item each on earlier days (every tenth completed on its day), and 50
// open tasks on the listed day.
constexpr const char* kSeed = R"(
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<100000)
INSERT INTO tasks(id,owner_id,title,status,source,created_at)
  SELECT 'h'||i,?1,'history '||i,'todo','temporary','2020-01-01T00:00:00Z' FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<100000)
INSERT INTO daily_plan_items(id,owner_id,task_id,execution_date,time_zone,created_at)
  SELECT 'ph'||i,?1,'h'||i,date('2020-01-01','+'||(i%2000)||' days'),'UTC',
         '2020-01-01T00:00:00Z' FROM n;
WITH RECURSIVE n(i) AS (SELECT 10 UNION ALL SELECT i+10 FROM n WHERE i<100000)
INSERT INTO execution_records(id,owner_id,task_id,plan_id,execution_date,time_zone,occurred_at)
  SELECT 'eh'||i,?1,'h'||i,'ph'||i,date('2020-01-01','+'||(i%2000)||' days'),'UTC',
         '2020-01-01T00:00:00Z' FROM n;
UPDATE tasks SET status='completed',active_completion_id='e'||id
  WHERE owner_id=?1 AND 'e'||id IN (SELECT id FROM execution_records);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<50)
INSERT INTO tasks(id,owner_id,title,status,source,created_at)
  SELECT 'd'||i,?1,'today '||i,'todo','temporary','2026-01-05T00:00:00Z' FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<50)
INSERT INTO daily_plan_items(id,owner_id,task_id,execution_date,time_zone,created_at)
  SELECT 'pd'||i,?1,'d'||i,'2026-01-05','UTC','2026-01-05T00:00:00Z' FROM n;
)";

struct Workspace {
    OpenDatabase database;
    bool ready = false;
};

Workspace& workspace() {
    static Workspace shared = [] {
        Workspace made;
        auto opened = open_local_database(bench_file());
        if (!opened) return made;
        made.database = std::move(*opened);
        auto seeded = with_connection(*made.database.pool, [&](Connection& c) -> StoreResult<void> {
            // Several statements share the owner parameter, so run them one by one.
            std::string_view rest = kSeed;
            while (true) {
                const auto end = rest.find(";\n");
                if (end == std::string_view::npos) return {};
                auto statement = c.prepare(rest.substr(0, end));
                if (!statement) return tl::unexpected(statement.error());
                if (auto done = statement->bind(1, made.database.owner_id).run(); !done)
                    return done;
                rest.remove_prefix(end + 2);
            }
        });
        made.ready = seeded.has_value();
        return made;
    }();
    return shared;
}

sqlite3* bare_connection() {
    sqlite3* db = nullptr;
    sqlite3_open_v2(workspace().database.pool->options().file.c_str(), &db,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_busy_timeout(db, 5000);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON; PRAGMA synchronous=FULL;",
                 nullptr, nullptr, nullptr);
    return db;
}

void bind_text(sqlite3_stmt* statement, int index, std::string_view text) {
    sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void list_day_store(benchmark::State& state) {
    auto& space = workspace();
    if (!space.ready) return state.SkipWithError("seeding failed");
    for (auto _ : state) {
        // What the command does: the read job, then the answer text.
        auto rows = list_day_rows(space.database, kDay);
        if (!rows || rows->size() != 50) return state.SkipWithError("list failed");
        benchmark::DoNotOptimize(payload::write_text(*rows));
    }
}

void list_day_bare(benchmark::State& state) {
    auto& space = workspace();
    if (!space.ready) return state.SkipWithError("seeding failed");
    sqlite3* db = bare_connection();
    const std::string sql = day_row_sql(kListDayFilter);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &select, nullptr);
    for (auto _ : state) {
        bind_text(select, 1, space.database.owner_id);
        bind_text(select, 2, kDay);
        bind_text(select, 3, kDay);
        int rows = 0;
        while (sqlite3_step(select) == SQLITE_ROW) {
            for (int column = 0; column < sqlite3_column_count(select); ++column) {
                if (sqlite3_column_type(select, column) == SQLITE_TEXT) {
                    benchmark::DoNotOptimize(std::string(
                        reinterpret_cast<const char*>(sqlite3_column_text(select, column)),
                        sqlite3_column_bytes(select, column)));
                } else {
                    benchmark::DoNotOptimize(sqlite3_column_int64(select, column));
                }
            }
            ++rows;
        }
        sqlite3_reset(select);
        if (rows != 50) return state.SkipWithError("bare list failed");
    }
    sqlite3_finalize(select);
    sqlite3_close_v2(db);
}

CaptureCommand fresh_capture() {
    return CaptureCommand{new_uuid_v4(),
                          new_uuid_v4(),
                          new_uuid_v4(),
                          "买菜",
                          "2026-01-06",
                          "Asia/Shanghai",
                          "2026-01-06T08:00:00.000Z"};
}

void capture_store(benchmark::State& state) {
    auto& space = workspace();
    if (!space.ready) return state.SkipWithError("seeding failed");
    for (auto _ : state) {
        state.PauseTiming();
        const auto command = fresh_capture();
        state.ResumeTiming();
        if (!capture_task_step(space.database, command)) return state.SkipWithError("capture");
    }
}

// The capture step's statements, in its order, on the bare connection.
void capture_bare(benchmark::State& state) {
    auto& space = workspace();
    if (!space.ready) return state.SkipWithError("seeding failed");
    sqlite3* db = bare_connection();
    const char* texts[] = {
        "SELECT payload FROM sync_outbox WHERE operation_id = ? AND owner_id = ?",
        "INSERT INTO tasks(id, owner_id, title, status, source, created_at)\n"
        "            VALUES (?, ?, ?, 'todo', 'temporary', ?)",
        "INSERT INTO daily_plan_items(id, owner_id, task_id, execution_date, time_zone, "
        "created_at)\n            VALUES (?, ?, ?, ?, ?, ?)",
        "INSERT INTO domain_events(id, owner_id, task_id, kind, occurred_at, payload)\n"
        "            VALUES (?, ?, ?, 'task_captured', ?, ?)",
        "INSERT INTO sync_outbox(operation_id, owner_id, device_id, protocol_version, kind, "
        "payload, created_at)\n            VALUES (?, ?, ?, 1, 'capture_task', ?, ?)",
    };
    sqlite3_stmt* statements[6] = {};
    for (int i = 0; i < 5; ++i) {
        sqlite3_prepare_v3(db, texts[i], -1, SQLITE_PREPARE_PERSISTENT, &statements[i], nullptr);
    }
    const std::string row_sql = day_row_sql(" WHERE p.id = ? AND p.owner_id = ?");
    sqlite3_prepare_v3(db, row_sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &statements[5], nullptr);
    const std::string& owner = space.database.owner_id;
    const std::string& device = space.database.device_id;
    for (auto _ : state) {
        state.PauseTiming();
        const auto c = fresh_capture();
        const std::string payload =
            R"({"operationId":")" + c.operation_id + R"(","taskId":")" + c.task_id +
            R"(","planId":")" + c.plan_id +
            R"(","title":"买菜","executionDate":"2026-01-06",)"
            R"("timeZone":"Asia/Shanghai","occurredAt":"2026-01-06T08:00:00.000Z"})";
        state.ResumeTiming();
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        const std::string_view binds[6][7] = {
            {c.operation_id, owner},
            {c.task_id, owner, c.title, c.occurred_at},
            {c.plan_id, owner, c.task_id, c.execution_date, c.time_zone, c.occurred_at},
            {c.operation_id, owner, c.task_id, c.occurred_at, payload},
            {c.operation_id, owner, device, payload, c.occurred_at},
            {c.plan_id, owner},
        };
        const int counts[6] = {2, 4, 6, 5, 5, 2};
        bool ok = true;
        for (int i = 0; i < 6; ++i) {
            for (int k = 0; k < counts[i]; ++k) bind_text(statements[i], k + 1, binds[i][k]);
            const int step = sqlite3_step(statements[i]);
            ok = ok && (i == 0   ? step == SQLITE_DONE
                        : i == 5 ? step == SQLITE_ROW
                                 : step == SQLITE_DONE);
            sqlite3_reset(statements[i]);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        if (!ok) return state.SkipWithError("bare capture failed");
    }
    for (auto* statement : statements) sqlite3_finalize(statement);
    sqlite3_close_v2(db);
}

}  // namespace

BENCHMARK(list_day_bare)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(list_day_store)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(capture_bare)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(capture_store)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
