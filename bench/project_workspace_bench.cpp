// The workspace's lifecycle "remove": pausing one project of 5,000 tasks with three open plan
// items each, from the day of the first item on, through the dispatcher with the argument text
// the page sends. The baseline, on its own connection to the same file with the same pragmas,
// is the best plain SQLite form of the same writes in one immediate transaction: the tasks'
// versions through `tasks_by_project`, their items through `plan_owner_task_id`, the project's
// update (the schema's triggers fire on both sides). Before every sample, untimed, the items are
// opened again and the project made active. Both sides alternate block by block.
// Target: the command's median within 1.3x of the baseline's.
//
//   bench_project_workspace [--quick]
// --quick: small sizes and few calls; CI runs it to see that both sides change the same rows.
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
#include <random>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/dispatcher.h"
#include "driver_app.h"
#include "driver_support.h"
#include "platform/uuid.h"
#include "store/database_handle.h"

namespace {

using bench::Clock;
using bench::elapsed_ms;
using bench::fail;
using bench::percentile;

struct Sizes {
    int tasks = 5000;
    int blocks = 11;  // the first pair of blocks warms up
    int block = 5;
};

std::string id_of(const char* kind, int n) {
    char text[40];
    std::snprintf(text, sizeof text, "%s-%04d-4000-8000-%012d", kind, n / 10000, n);
    return text;
}

// The baseline's connection, with the statement runs this benchmark times.
class Direct : public bench::DirectConnection {
  public:
    using DirectConnection::DirectConnection;
    // Binds the texts in order, runs the statement to its end and answers the changed rows.
    int run(sqlite3_stmt* stmt, const std::vector<std::string_view>& texts) {
        for (std::size_t i = 0; i < texts.size(); ++i) {
            sqlite3_bind_text(stmt, static_cast<int>(i + 1), texts[i].data(),
                              static_cast<int>(texts[i].size()), SQLITE_STATIC);
        }
        if (sqlite3_step(stmt) != SQLITE_DONE) fail(sqlite3_errmsg(raw()));
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        return changes();
    }
    std::int64_t integer(const std::string& sql) {
        sqlite3_stmt* stmt = prepare(sql.c_str());
        if (sqlite3_step(stmt) != SQLITE_ROW) fail(sql + ": " + sqlite3_errmsg(raw()));
        const std::int64_t value = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        return value;
    }
};

constexpr const char* kBaseVersions =
    "UPDATE tasks SET version=version+1 WHERE owner_id=?1 AND project_id=?2 AND deleted_at IS "
    "NULL AND status NOT IN ('completed','cancelled') AND EXISTS(SELECT 1 FROM daily_plan_items p "
    "WHERE p.owner_id=tasks.owner_id AND p.task_id=tasks.id AND p.execution_date>=?3 AND "
    "p.is_summary=0 AND p.removed=0)";
constexpr const char* kBaseItems =
    "UPDATE daily_plan_items SET removed=1 WHERE owner_id=?1 AND is_summary=0 AND removed=0 AND "
    "execution_date>=?3 AND task_id IN (SELECT id FROM tasks WHERE owner_id=?1 AND "
    "project_id=?2 AND deleted_at IS NULL AND status NOT IN ('completed','cancelled'))";
constexpr const char* kBaseProject =
    "UPDATE projects SET status='paused',focused=0,version=version+1,plan_version=plan_version+1 "
    "WHERE id=?2 AND owner_id=?1";

void fill(Direct& direct, const std::string& owner, const std::string& project,
          const Sizes& sizes) {
    direct.exec("BEGIN");
    direct.exec(
        "INSERT INTO projects(id,owner_id,name,outcome,priority,version,created_at) "
        "VALUES('" +
        project + "','" + owner + "','项目','',1,0,'2026-01-01T08:00:00.000Z')");
    for (int i = 0; i < sizes.tasks; ++i) {
        const std::string task = id_of("0000task", i);
        direct.exec("INSERT INTO tasks(id,owner_id,title,project_id,source,created_at) VALUES('" +
                    task + "','" + owner + "','任务','" + project +
                    "','temporary','2026-01-01T08:00:00.000Z')");
        for (int day = 1; day <= 3; ++day) {
            direct.exec(
                "INSERT INTO daily_plan_items(id,owner_id,task_id,execution_date,"
                "time_zone,created_at) VALUES('" +
                id_of("0000beef", 3 * i + day) + "','" + owner + "','" + task + "','2026-01-1" +
                std::to_string(day) + "','UTC','2026-01-01T08:00:00.000Z')");
        }
    }
    direct.exec("COMMIT");
    direct.exec("ANALYZE");
}

}  // namespace

int main(int argc, char** argv) {
    Sizes sizes;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) sizes = Sizes{200, 3, 2};
    }
    bench::DriverApp app =
        bench::start_driver_app("bench_project_workspace", "tavrin-bench-workspace-");
    AppState& state = *app.state;
    const std::string owner = app.database->owner_id;
    const std::string project = id_of("0000face", 0);
    const std::string from = "2026-01-11";

    Direct direct(state.database.database_file);
    fill(direct, owner, project, sizes);
    sqlite3_stmt* versions = direct.prepare(kBaseVersions);
    sqlite3_stmt* items = direct.prepare(kBaseItems);
    sqlite3_stmt* update = direct.prepare(kBaseProject);

    auto reset = [&] {
        direct.exec("UPDATE daily_plan_items SET removed=0; UPDATE projects SET status='active'");
    };
    auto removed_items = [&] {
        return direct.integer("SELECT count(*) FROM daily_plan_items WHERE removed=1");
    };
    auto ours = [&] {
        const std::int64_t version = direct.integer("SELECT version FROM projects");
        const std::string args =
            R"({"command":{"operationId":")" + new_uuid_v4() +
            R"(","occurredAt":"2026-01-11T08:00:00.000Z","kind":"lifecycle","projectId":")" +
            project + R"(","expectedVersion":)" + std::to_string(version) +
            R"(,"status":"paused","focused":false,"arrangements":"remove","date":")" + from +
            R"("}})";
        const auto start = Clock::now();
        CommandAnswer answer = dispatch_and_wait(state, "project_workspace", args);
        const auto end = Clock::now();
        if (!answer.result || *answer.result != "null") {
            fail("project_workspace: " + (answer.result ? *answer.result : answer.result.error()));
        }
        return std::chrono::duration<double, std::milli>(end - start).count();
    };
    auto base = [&] {
        const auto start = Clock::now();
        direct.exec("BEGIN IMMEDIATE");
        direct.run(versions, {owner, project, from});
        direct.run(items, {owner, project, from});
        direct.run(update, {owner, project, from});
        direct.exec("COMMIT");
        return elapsed_ms(start);
    };

    // Both sides take the same items off the days.
    const std::int64_t expected = 3LL * sizes.tasks;
    reset();
    ours();
    if (removed_items() != expected) fail("the command removed other items than expected");
    reset();
    base();
    if (removed_items() != expected) fail("the baseline removed other items than expected");

    std::mt19937_64 random(20260111);
    std::vector<double> our_samples, base_samples;
    auto block = [&](const std::function<double()>& side, std::vector<double>& out, bool record) {
        for (int i = 0; i < sizes.block; ++i) {
            reset();
            const double ms = side();
            if (record) out.push_back(ms);
        }
    };
    for (int b = 0; b < sizes.blocks; ++b) {
        const bool record = b > 0;
        if (random() & 1) {
            block(ours, our_samples, record);
            block(base, base_samples, record);
        } else {
            block(base, base_samples, record);
            block(ours, our_samples, record);
        }
    }

    std::cout << "| measure | ours p50 | ours p99 | baseline p50 | baseline p99 | p50 ratio | "
                 "target | result |\n|---|---|---|---|---|---|---|---|\n";
    const double om = percentile(our_samples, 0.5), bm = percentile(base_samples, 0.5);
    std::printf(
        "| project_workspace lifecycle remove, %d tasks x 3 items | %.3f ms | %.3f ms | "
        "%.3f ms | %.3f ms | %.2f | <= 1.3 | %s |\n",
        sizes.tasks, om, percentile(our_samples, 0.99), bm, percentile(base_samples, 0.99), om / bm,
        om / bm > 1.3 ? "OVER" : "ok");
    sqlite3_finalize(versions);
    sqlite3_finalize(items);
    sqlite3_finalize(update);
    std::filesystem::remove_all(bench::driver_run().root);
    return 0;
}
