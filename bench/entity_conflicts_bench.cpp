// The conflict list the sidebar polls: `lan_entity_conflicts` through the dispatcher on a
// workspace of 20,000 tasks (each with a plan item, the year's earlier ones completed with an
// execution record), with one blocked operation on one task against the same poll with none
// blocked, both sides taking turns block by block on the same program. Beside it, for scale, the
// same list built from the whole-workspace export. Prints the medians and 99th percentiles and
// the ratio, marked "OVER" above 2. `--quick` seeds 500 tasks, runs three blocks and only checks
// that the blocked side lists its operation.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/dispatcher.h"
#include "driver_app.h"
#include "driver_support.h"
#include "store/database.h"
#include "store/entities/entity_export.h"

namespace {

using bench::Clock;
using bench::elapsed_ms;
using bench::fail;
using bench::percentile;

constexpr const char* kBlockedTask = "bbbbbbbb-0000-4000-8000-000000000007";

void seed(OpenDatabase& database, int tasks) {
    auto connection = database.pool->acquire();
    if (!connection) fail(connection.error().text());
    auto run = [&](const std::string& sql) {
        if (auto done = connection->execute(sql); !done) fail(sql + ": " + done.error().text());
    };
    const std::string owner = "'" + database.owner_id + "'";
    const std::string numbers = "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n "
                                "WHERE i+1<" +
                                std::to_string(tasks) + ") ";
    run("BEGIN");
    run("INSERT INTO workspace_settings(owner_id,time_zone) VALUES(" + owner + ",'UTC')");
    run(numbers +
        "INSERT INTO tasks(id,owner_id,title,status,source,created_at) SELECT "
        "printf('bbbbbbbb-0000-4000-8000-%012d',i)," +
        owner + ",'任务 '||i,'todo','temporary',date('2026-01-01','-'||(i%365)||' days')||"
        "'T01:00:00.000Z' FROM n");
    run("INSERT INTO daily_plan_items(id,owner_id,task_id,execution_date,time_zone,created_at) "
        "SELECT printf('cccccccc-0000-4000-8000-%012d',rowid),owner_id,id,substr(created_at,1,10),"
        "'UTC',created_at FROM tasks");
    run("INSERT INTO execution_records(id,owner_id,task_id,plan_id,execution_date,time_zone,"
        "occurred_at) SELECT printf('eeeeeeee-0000-4000-8000-%012d',p.rowid),p.owner_id,"
        "p.task_id,p.id,p.execution_date,'UTC',p.execution_date||'T09:00:00.000Z' FROM "
        "daily_plan_items p WHERE p.execution_date<'2026-01-01'");
    run("UPDATE tasks SET status='completed',active_completion_id=(SELECT e.id FROM "
        "execution_records e WHERE e.task_id=tasks.id) WHERE EXISTS(SELECT 1 FROM "
        "execution_records e WHERE e.task_id=tasks.id)");
    run("COMMIT");
    run("ANALYZE");
}

void set_blocked(OpenDatabase& database, bool blocked) {
    auto connection = database.pool->acquire();
    if (!connection) fail(connection.error().text());
    const std::string payload =
        std::string(R"({"operationId":"x","deviceId":"d","changes":[{"id":")") + kBlockedTask +
        R"(","kind":"task","data":{"title":"改过"},"deleted":false,"createdAt":"c"}]})";
    const std::string sql =
        blocked ? "INSERT OR REPLACE INTO lan_entity_pending(operation_id,payload,blocked,message) VALUES("
                  "'op-blocked','" +
                      payload + "',1,'版本冲突')"
                : "DELETE FROM lan_entity_pending";
    if (auto done = connection->execute(sql); !done) fail(done.error().text());
}

std::string poll(AppState& state) {
    CommandAnswer answer = dispatch_and_wait(state, "lan_entity_conflicts", "{}");
    if (!answer.result) fail("lan_entity_conflicts: " + answer.result.error());
    return *answer.result;
}

struct Sides {
    std::vector<double> blocked;
    std::vector<double> none;
    std::vector<double> whole;
};

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const int tasks = quick ? 500 : 20000;
    const int blocks = quick ? 3 : 21;  // the first block warms up
    const int block = quick ? 2 : 10;
    bench::DriverApp app =
        bench::start_driver_app("bench_entity_conflicts", "tavrin-bench-conflicts-");
    AppState& state = *app.state;
    seed(*app.database, tasks);

    set_blocked(*app.database, true);
    const nlohmann::json listed = nlohmann::json::parse(poll(state));
    if (listed.size() != 1 || listed[0]["local"].size() != 1 ||
        listed[0]["local"][0]["id"] != kBlockedTask)
        fail("the blocked side did not list its one operation with its task: " + listed.dump());
    set_blocked(*app.database, false);
    if (poll(state) != "[]") fail("the idle side listed an operation");

    // The whole-workspace export the list was built from before, timed on the same connection.
    auto whole_export = [&] {
        auto connection = app.database->pool->acquire();
        if (!connection) fail(connection.error().text());
        auto exported = export_lan_entities(*connection);
        if (!exported || exported->size() < static_cast<std::size_t>(tasks))
            fail("the whole export failed");
    };

    Sides sides;
    std::mt19937_64 random(20260101);
    auto run_block = [&](bool blocked, bool record) {
        set_blocked(*app.database, blocked);
        for (int i = 0; i < block; ++i) {
            const auto start = Clock::now();
            poll(state);
            if (record) (blocked ? sides.blocked : sides.none).push_back(elapsed_ms(start));
        }
    };
    for (int b = 0; b < blocks; ++b) {
        const bool record = b > 0;
        const bool blocked_first = random() & 1;
        run_block(blocked_first, record);
        run_block(!blocked_first, record);
        const auto start = Clock::now();
        whole_export();
        if (record) sides.whole.push_back(elapsed_ms(start));
    }
    std::filesystem::remove_all(bench::driver_run().root);

    const double ours = percentile(sides.blocked, 0.5), none = percentile(sides.none, 0.5);
    std::printf("| measure | p50 | p99 | baseline | baseline p50 | baseline p99 | ratio p50 | "
                "target | result |\n|---|---|---|---|---|---|---|---|---|\n");
    std::printf(
        "| lan_entity_conflicts, %d tasks, one blocked operation | %.3f ms | %.3f ms | the same, "
        "none blocked | %.3f ms | %.3f ms | %.2f | <= 2.00 | %s |\n",
        tasks, ours, percentile(sides.blocked, 0.99), none, percentile(sides.none, 0.99),
        ours / none, ours / none <= 2.0 ? "ok" : "OVER");
    std::printf("| (for scale) the whole-workspace export, %d tasks | %.3f ms | %.3f ms | - | - | "
                "- | - | - | - |\n",
                tasks, percentile(sides.whole, 0.5), percentile(sides.whole, 0.99));
    return 0;
}
