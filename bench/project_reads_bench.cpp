// The two project reads that the project screens repeat on every window focus and sync event:
// `project_tasks` for one project of 2,000 tasks (each with a schedule row, two predecessors
// where the chain allows and two plan items) and `list_projects` for 200 projects. Each command
// goes through the dispatcher with the argument text the page sends and answers its JSON text;
// each baseline is one index-backed SQLite statement on its own connection to the same file,
// with the same pragmas, stepping every row and reading every column. Both sides run in the
// same process in alternating blocks. Target: each median within 1.3x of its baseline. A row
// timed through the dispatcher also prints its floor: the baseline run on a command worker and
// answered back, timed in the same blocks.
//
//   bench_project_reads [--quick]
// --quick: small sizes and few calls; CI runs it to see that both sides answer the same rows.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/dispatcher.h"
#include "driver_app.h"
#include "driver_support.h"
#include "platform/process_defaults.h"
#include "payload/payload.h"
#include "store/database_handle.h"
#include "store/projects/project_tasks.h"
#include "store/projects/projects.h"

namespace {

using bench::Clock;
using bench::elapsed_ms;
using bench::fail;
using bench::percentile;

struct Sizes {
    int tasks = 2000;
    int projects = 200;
    int blocks = 21;  // the first pair of blocks warms up
    int block = 10;
};

using Direct = bench::DirectConnection;

// Steps every row and reads every column the way a reader would (texts copied out); answers
// the number of rows.
std::size_t step_all(sqlite3_stmt* stmt, std::string_view owner, std::string_view project = {}) {
    sqlite3_bind_text(stmt, 1, owner.data(), static_cast<int>(owner.size()), SQLITE_STATIC);
    if (!project.empty()) {
        sqlite3_bind_text(stmt, 2, project.data(), static_cast<int>(project.size()), SQLITE_STATIC);
    }
    std::size_t rows = 0;
    std::string sink;
    std::int64_t sum = 0;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const int columns = sqlite3_column_count(stmt);
        for (int i = 0; i < columns; ++i) {
            if (sqlite3_column_type(stmt, i) == SQLITE_INTEGER) {
                sum += sqlite3_column_int64(stmt, i);
            } else if (const auto* text = sqlite3_column_text(stmt, i)) {
                sink.assign(reinterpret_cast<const char*>(text),
                            static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)));
            }
        }
        ++rows;
    }
    if (rc != SQLITE_DONE) fail("baseline step failed");
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (sum == -1) std::cout << sink;  // keeps the reads
    return rows;
}

// The same rows as the commands read, as plain statements: the tasks through
// `tasks_by_project`, their schedule, predecessors and completion record by primary key, their
// plan items through `plan_owner_task_id`.
constexpr const char* kBaseTasks =
    "SELECT t.status_reason,s.start_date,s.end_date,"
    "(SELECT json_group_array(d.predecessor_id) FROM task_dependencies d "
    "WHERE d.owner_id=t.owner_id AND d.task_id=t.id),t.parent_task_id,t.task_rank,"
    "EXISTS(SELECT 1 FROM daily_plan_items p WHERE p.owner_id=t.owner_id AND p.task_id=t.id "
    "AND p.is_summary=1),t.important,t.id,t.title,t.version,t.created_at,"
    "CASE WHEN t.waiting=1 THEN 'waiting' ELSE t.status END,"
    "i.execution_date,"
    "(SELECT e.execution_date FROM execution_records e WHERE e.id=t.active_completion_id AND "
    "e.owner_id=t.owner_id AND e.revoked_at IS NULL),"
    "coalesce(i.estimated_minutes,t.default_estimated_minutes) "
    "FROM tasks t LEFT JOIN project_schedules s ON s.owner_id=t.owner_id AND s.task_id=t.id "
    "LEFT JOIN daily_plan_items i ON i.rowid=(SELECT p.rowid FROM daily_plan_items p WHERE "
    "p.owner_id=t.owner_id AND p.task_id=t.id AND p.is_summary=0 AND p.removed=0 ORDER BY "
    "p.created_at DESC,p.rowid DESC LIMIT 1) "
    "WHERE t.owner_id=? AND t.project_id=? AND t.deleted_at IS NULL "
    "ORDER BY t.created_at,t.rowid";
constexpr const char* kBaseProjects =
    "SELECT CASE WHEN canceled=1 THEN 'cancelled' ELSE status END,archived_at,focused,"
    "plan_version,id,name,outcome,target_date,priority,version FROM projects "
    "WHERE owner_id=? AND deleted_at IS NULL ORDER BY created_at,id";

std::string id_of(const char* kind, int n) {
    char text[40];
    std::snprintf(text, sizeof text, "%s-%04d-4000-8000-%012d", kind, n / 10000, n);
    return text;
}

// One project "main" of `tasks` tasks and `projects` projects in all, written with SQL in one
// transaction. Task i waits for tasks i-1 and i-2; the links are inserted from the end of the
// chain so that the schema's loop test never has a chain to walk while the fixture is built.
void fill(Connection& connection, const std::string& owner, const Sizes& sizes) {
    auto run = [&](const std::string& sql) {
        if (auto done = connection.execute(sql); !done) fail(sql + ": " + done.error().text());
    };
    const std::string project = id_of("0000face", 0);
    run("BEGIN");
    for (int p = 0; p < sizes.projects; ++p) {
        run("INSERT INTO projects(id,owner_id,name,outcome,target_date,priority,version,"
            "created_at) VALUES('" +
            id_of("0000face", p) + "','" + owner + "','项目 " + std::to_string(p) +
            "','完成的样子',NULL,1,0,'2026-01-0" + std::to_string(1 + p % 9) + "T08:00:00.000Z')");
    }
    for (int i = 0; i < sizes.tasks; ++i) {
        const std::string task = id_of("0000task", i);
        char created[32];
        std::snprintf(created, sizeof created, "2026-01-01T%02d:%02d:%02d.000Z", i / 3600 % 24,
                      i / 60 % 60, i % 60);
        run("INSERT INTO tasks(id,owner_id,title,project_id,source,created_at,task_rank,"
            "default_estimated_minutes) VALUES('" +
            task + "','" + owner + "','任务 " + std::to_string(i) + "','" + project +
            "','temporary','" + created + "'," + std::to_string(i) + ",45)");
        run("INSERT INTO project_schedules(owner_id,task_id,start_date,end_date) VALUES('" + owner +
            "','" + task + "','2026-02-01','2026-02-03')");
        for (int day = 1; day <= 2; ++day) {
            // Every other task's newest item carries its own estimate.
            const std::string estimate = day == 2 && i % 2 == 0 ? "30" : "NULL";
            run("INSERT INTO daily_plan_items(id,owner_id,task_id,execution_date,time_zone,"
                "created_at,estimated_minutes) VALUES('" +
                id_of("0000beef", 2 * i + day) + "','" + owner + "','" + task + "','2026-01-1" +
                std::to_string(day) + "','UTC','" + created + "'," + estimate + ")");
        }
    }
    for (int i = sizes.tasks - 1; i >= 1; --i) {
        for (int back = 1; back <= 2 && i - back >= 0; ++back) {
            run("INSERT INTO task_dependencies(owner_id,task_id,predecessor_id) VALUES('" + owner +
                "','" + id_of("0000task", i) + "','" + id_of("0000task", i - back) + "')");
        }
    }
    run("COMMIT");
    run("ANALYZE");
}

struct Row {
    std::string measure;
    std::vector<double> ours;
    std::vector<double> baseline;
    std::vector<double> floor;  // a dispatched row's baseline, run on a command worker
};

// `same_answer`: the two sides' first answers must be equal (both give 1 for a non-empty read).
// `worker_state`, for a command timed through the dispatcher: the baseline is also timed run on
// a command worker, as a third side, for the row's floor.
Row measure(const std::string& name, const Sizes& sizes, std::mt19937_64& random,
            const std::function<std::size_t()>& ours, const std::function<std::size_t()>& base,
            bool same_answer = true, AppState* worker_state = nullptr) {
    Row row{name, {}, {}, {}};
    if (const std::size_t first = ours(), other = base(); same_answer && first != other)
        fail(name + ": the two sides read different rows");
    auto block = [&](const std::function<std::size_t()>& side, std::vector<double>& out,
                     bool record) {
        for (int i = 0; i < sizes.block; ++i) {
            const auto start = Clock::now();
            side();
            if (record) out.push_back(elapsed_ms(start));
        }
    };
    // The sides take turns in a random order in every block.
    std::vector<std::pair<std::function<std::size_t()>, std::vector<double>*>> sides{
        {ours, &row.ours}, {base, &row.baseline}};
    if (worker_state) {
        sides.emplace_back(
            [&]() -> std::size_t {
                bench::run_on_command_worker(*worker_state, [&] { base(); });
                return 1;
            },
            &row.floor);
    }
    for (int b = 0; b < sizes.blocks; ++b) {
        std::shuffle(sides.begin(), sides.end(), random);
        for (auto& [side, out] : sides) block(side, *out, b > 0);
    }
    return row;
}

}  // namespace

int main(int argc, char** argv) {
    Sizes sizes;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) sizes = Sizes{200, 20, 3, 3};
    }
    // The commands run under the program's own process settings (its one allocator heap for all
    // threads above all), so that they cost what they cost in the program.
    apply_process_defaults();
    bench::DriverApp app = bench::start_driver_app("bench_project_reads", "tavrin-bench-projects-");
    AppState& state = *app.state;
    const std::string owner = app.database->owner_id;
    {
        auto connection = app.database->pool->acquire();
        if (!connection) fail(connection.error().text());
        fill(*connection, owner, sizes);
    }
    Direct direct(state.database.database_file);
    sqlite3_stmt* base_tasks = direct.prepare(kBaseTasks);
    sqlite3_stmt* base_projects = direct.prepare(kBaseProjects);
    const std::string project = id_of("0000face", 0);
    const std::string tasks_args = "{\"projectId\":\"" + project + "\"}";

    auto answer_rows = [&](std::string_view name, const std::string& args) -> std::size_t {
        CommandAnswer answer = dispatch_and_wait(state, name, args);
        if (!answer.result) fail(std::string(name) + ": " + answer.result.error());
        return nlohmann::json::parse(*answer.result).size();
    };
    auto answer_only = [&](std::string_view name, const std::string& args) -> std::size_t {
        CommandAnswer answer = dispatch_and_wait(state, name, args);
        if (!answer.result) fail(std::string(name) + ": " + answer.result.error());
        return answer.result->size();
    };

    std::mt19937_64 random(20260105);
    std::vector<Row> rows;
    // The row counts are compared once (parsing the answer), the timed calls only answer.
    if (answer_rows("project_tasks", tasks_args) != static_cast<std::size_t>(sizes.tasks) ||
        answer_rows("list_projects", "{}") != static_cast<std::size_t>(sizes.projects))
        fail("the commands answered other rows than the fixture holds");
    const std::string task_count = std::to_string(sizes.tasks) + " tasks";
    const std::string project_count = std::to_string(sizes.projects) + " projects";
    auto base_task_rows = [&] { return step_all(base_tasks, owner, project); };
    auto base_project_rows = [&] { return step_all(base_projects, owner); };
    rows.push_back(measure(
        "project_tasks, " + task_count, sizes, random,
        [&] { return answer_only("project_tasks", tasks_args) > 0 ? 1 : 0; },
        [&] { return base_task_rows() > 0 ? 1 : 0; }, true, &state));
    // The same read without the hop to a command thread: the store operation and its answer
    // text on the calling thread.
    rows.push_back(measure(
        "project_tasks, store and answer text, " + task_count, sizes, random,
        [&] {
            return payload::write_text(list_project_tasks(*app.database, project).value()).size();
        },
        [&] { return base_task_rows() > 0 ? std::size_t{1} : 0; }, false));
    rows.push_back(measure(
        "list_projects, " + project_count, sizes, random,
        [&] { return answer_only("list_projects", "{}") > 0 ? 1 : 0; },
        [&] { return base_project_rows() > 0 ? 1 : 0; }, true, &state));
    rows.push_back(measure(
        "list_projects, store and answer text, " + project_count, sizes, random,
        [&] { return payload::write_text(list_projects(*app.database).value()).size(); },
        [&] { return base_project_rows() > 0 ? std::size_t{1} : 0; }, false));
    if (step_all(base_tasks, owner, project) != static_cast<std::size_t>(sizes.tasks))
        fail("the baseline read other rows than the fixture holds");

    std::cout << "| measure | ours p50 | ours p99 | baseline p50 | baseline p99 | p50 ratio | "
                 "target | result |\n|---|---|---|---|---|---|---|---|\n";
    for (const Row& row : rows) {
        const double om = percentile(row.ours, 0.5), bm = percentile(row.baseline, 0.5);
        std::printf("| %s | %.3f ms | %.3f ms | %.3f ms | %.3f ms | %.2f | <= 1.3 | %s |\n",
                    row.measure.c_str(), om, percentile(row.ours, 0.99), bm,
                    percentile(row.baseline, 0.99), om / bm, om / bm > 1.3 ? "OVER" : "ok");
        if (!row.floor.empty()) bench::print_worker_floor(om, row.floor, 1.3);
    }
    sqlite3_finalize(base_tasks);
    sqlite3_finalize(base_projects);
    std::filesystem::remove_all(bench::driver_run().root);
    return 0;
}
