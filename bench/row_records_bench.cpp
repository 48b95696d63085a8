// Reading 10,000 PlanItemView rows by column name, against reading the same columns by index
// with the raw column functions. Names are resolved once per statement, so the named read
// should stay within 1.2x of the raw one.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "store/planning/plan_item_view.h"
#include "store/row_records.h"
#include "temporary_directory.h"

namespace {

// The column order is a contract with `by_index`, which reads positions 0 to 19. Moving or adding
// a column here means renumbering there.
constexpr const char* select_sql =
    "SELECT status_reason, project_status, important, deadline, task_id, plan_id, title, "
    "execution_date, created_at, project_id, status, version, active_completion_id, "
    "completion_date, source, is_focus, focus_rank, day_period, day_rank, estimated_minutes "
    "FROM plan_rows ORDER BY rowid";

// `fixture` and `main` must use the same prefix, so that the directory removed at the end is the
// one holding the database.
constexpr const char* kDirectoryPrefix = "tavrin-bench-rows-";

// Made on first use; closed before the run's directory is removed.
std::shared_ptr<Database> fixture_database;

std::shared_ptr<Database> fixture() {
    if (!fixture_database) {
        DatabaseOptions options;
        options.file = bench::run_directory(kDirectoryPrefix) / "rows.db";
        // The table is created without an existence test, so an older file has to go first.
        std::filesystem::remove(options.file);
        auto db = Database::open(options).value();
        auto c = db->acquire().value();
        (void)c.execute(
            "CREATE TABLE plan_rows AS WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 "
            "FROM n WHERE x < 10000) SELECT '' AS status_reason, CASE WHEN x % 3 = 0 THEN "
            "'active' END AS project_status, x % 2 AS important, NULL AS deadline, "
            "printf('task-%08d-0000-4000-8000-000000000000', x) AS task_id, "
            "printf('plan-%08d-0000-4000-8000-000000000000', x) AS plan_id, "
            "'任务标题 ' || x AS title, '2026-01-31' AS execution_date, "
            "'2026-01-31T08:00:00.000Z' AS created_at, NULL AS project_id, 'todo' AS status, "
            "x AS version, NULL AS active_completion_id, NULL AS completion_date, "
            "'temporary' AS source, 0 AS is_focus, 0 AS focus_rank, 'morning' AS day_period, "
            "x AS day_rank, 30 AS estimated_minutes FROM n");
        fixture_database = db;
    }
    return fixture_database;
}

// Keeps NULL apart from empty text: NULL gives no value, '' gives an empty string. The length
// comes from SQLite, so text is not cut at an embedded zero byte.
std::optional<std::string> raw_optional_text(sqlite3_stmt* s, int i) {
    if (sqlite3_column_type(s, i) == SQLITE_NULL) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, i)),
                       static_cast<std::size_t>(sqlite3_column_bytes(s, i)));
}

// For fields without an optional type; here NULL and '' both become an empty string.
std::string raw_text(sqlite3_stmt* s, int i) { return raw_optional_text(s, i).value_or(""); }

// The fixture and connection are set up before the loop and not timed. Preparing is inside it, as
// in `by_index`, so the one-time name lookup is counted but spread over 10,000 rows.
void by_name(benchmark::State& state) {
    auto db = fixture();
    auto c = db->acquire().value();
    for (auto _ : state) {
        auto statement = c.prepare(select_sql).value();
        auto rows = read_records<PlanItemView>(statement);
        // A short or failed read marks the run as an error rather than reporting a misleadingly
        // quick time.
        if (!rows || rows->size() != 10000) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(rows);
    }
}

void by_index(benchmark::State& state) {
    auto db = fixture();
    auto c = db->acquire().value();
    for (auto _ : state) {
        auto statement = c.prepare(select_sql).value();
        // Borrowed from `statement`, which must stay alive through the loop. A new statement is
        // prepared in each iteration, so no reset is needed.
        sqlite3_stmt* s = statement.raw();
        std::vector<PlanItemView> rows;
        while (sqlite3_step(s) == SQLITE_ROW) {
            PlanItemView v;
            v.status_reason = raw_text(s, 0);
            // Set only where x divides by 3, in 3,333 of the rows, so this column takes both the
            // NULL and the text path.
            v.project_status = raw_optional_text(s, 1);
            v.important = sqlite3_column_int64(s, 2) != 0;
            v.deadline = raw_optional_text(s, 3);
            v.task_id = raw_text(s, 4);
            v.plan_id = raw_text(s, 5);
            v.title = raw_text(s, 6);
            v.execution_date = raw_text(s, 7);
            v.created_at = raw_text(s, 8);
            v.project_id = raw_optional_text(s, 9);
            v.status = raw_text(s, 10);
            v.version = sqlite3_column_int64(s, 11);
            v.active_completion_id = raw_optional_text(s, 12);
            v.completion_date = raw_optional_text(s, 13);
            v.source = raw_text(s, 14);
            v.is_focus = sqlite3_column_int64(s, 15) != 0;
            v.focus_rank = sqlite3_column_int64(s, 16);
            v.day_period = raw_text(s, 17);
            v.day_rank = sqlite3_column_int64(s, 18);
            // An integer read turns NULL into 0, so the type is tested first to leave the field at
            // its default. The fixture stores 30 in each row, so the read does happen here.
            if (sqlite3_column_type(s, 19) != SQLITE_NULL)
                v.estimated_minutes = sqlite3_column_int64(s, 19);
            rows.push_back(std::move(v));
        }
        if (rows.size() != 10000) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(rows);
    }
}

}  // namespace

// Each side runs five times and only the aggregates are printed. The ratio is left to the reader:
// with 10 ms here, `by_name` should stay within 12 ms.
BENCHMARK(by_index)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(by_name)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    // The benchmark functions hold their own shared pointers only while they run, so this reset
    // drops the last one.
    return bench::run_then_remove(argc, argv, kDirectoryPrefix, [] { fixture_database.reset(); });
}
