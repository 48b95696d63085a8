// Opening a healthy version-25 workspace file that holds 100,000 tasks, against PRAGMA quick_check
// alone on the same file. Opening runs the check, compares the recorded migrations and reads the
// profile; it should stay within 1.3x of the check alone (median over the same run).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "store/database.h"
#include "store/open_database.h"

namespace {

constexpr int task_count = 100000;

std::filesystem::path workspace_file() {
    static const std::filesystem::path file = [] {
        auto dir = std::filesystem::temp_directory_path() /
                   ("tavrin-open-bench-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        return dir / "tavrin.db";
    }();
    return file;
}

// Creates the file through the real open, then fills it with tasks in one transaction.
bool make_workspace() {
    auto opened = open_local_database(workspace_file());
    if (!opened) return false;
    auto filled = in_transaction(*opened->pool, [&](Connection& connection) -> StoreResult<void> {
        auto insert = connection.prepare(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
            "INSERT INTO tasks (id, owner_id, title, source, created_at, notes) "
            "SELECT printf('00000000-0000-4000-8000-%012d', i), ?, 'Task ' || i, 'temporary', "
            "'2024-01-01T00:00:00.000Z', 'Some notes on task ' || i FROM n");
        if (!insert) return tl::unexpected(insert.error());
        return insert->bind_all(task_count, opened->owner_id).run();
    });
    opened->pool->close();
    return filled.has_value();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The check alone: a bare connection to the file, PRAGMA quick_check, close.
bool quick_check_alone() {
    sqlite3* db = nullptr;
    bool ok =
        sqlite3_open_v2(workspace_file().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    sqlite3_stmt* check = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &check, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_step(check) == SQLITE_ROW &&
         std::string(reinterpret_cast<const char*>(sqlite3_column_text(check, 0))) == "ok";
    sqlite3_finalize(check);
    sqlite3_close_v2(db);
    return ok;
}

bool open_workspace() {
    auto opened = open_local_database(workspace_file());
    if (!opened) return false;
    opened->pool->close();
    return true;
}

// Each iteration times one check alone and one open, so both see the same machine state; the
// iteration's own time is the open's.
void open_against_quick_check(benchmark::State& state) {
    static const bool made = make_workspace();
    if (!made) {
        state.SkipWithError("could not make the workspace file");
        return;
    }
    std::vector<double> checks, opens;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (!quick_check_alone()) state.SkipWithError("quick_check failed");
        checks.push_back(seconds_since(start));
        start = std::chrono::steady_clock::now();
        if (!open_workspace()) state.SkipWithError("open failed");
        opens.push_back(seconds_since(start));
        state.SetIterationTime(opens.back());
    }
    const double check_median = median(checks), open_median = median(opens);
    state.counters["quick_check_ms"] = check_median * 1e3;
    state.counters["open_ms"] = open_median * 1e3;
    state.counters["ratio"] = check_median > 0 ? open_median / check_median : 0;
    state.SetLabel(open_median <= 1.3 * check_median ? "within 1.3x of quick_check"
                                                     : "ABOVE 1.3x of quick_check");
}

BENCHMARK(open_against_quick_check)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(workspace_file().parent_path(), ignored);
    return 0;
}
