// The conflict list the sidebar polls: `lan_entity_conflicts` through the dispatcher on a
// workspace of 20,000 tasks (each with a plan item, the year's earlier ones completed with an
// execution record), with one blocked operation on one task against the same poll with none
// blocked, both sides taking turns block by block on the same program. The idle poll reads one
// index and answers "[]", so the row's floor is printed beside it: the idle poll plus the least
// work of the blocked answer done by plain statements on a connection of its own (the blocked
// row read and its payload parsed by nlohmann::json, the named task's row, its latest plan day
// and its labels read by key, the record written by nlohmann::json). Beside it, for scale, the
// same list built from the whole-workspace export. The poll answers its last list again while
// nothing was written, so each block's first blocked poll, which follows the write that blocks
// the operation, builds the list: those polls are counted with the rest and also printed on their
// own. Prints the medians and 99th percentiles and the ratio, marked "OVER" above 2. `--quick` seeds 500 tasks, runs three blocks and only checks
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
#include "store/open_database.h"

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
    std::vector<double> plain;
    std::vector<double> rebuilt;  // the blocked side's first poll after a write
};

std::string column_text(sqlite3_stmt* stmt, int i) {
    const auto* text = sqlite3_column_text(stmt, i);
    return text ? std::string(reinterpret_cast<const char*>(text),
                              static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)))
                : std::string();
}

// The blocked answer's own work by plain statements: answers its text.
struct PlainBlocked {
    explicit PlainBlocked(bench::DirectConnection& db)
        : db(db),
          pending(db.prepare("SELECT operation_id,payload,remote,message FROM lan_entity_pending "
                             "WHERE blocked=1 ORDER BY rowid")),
          task(db.prepare("SELECT title,status,version,created_at,priority_level,waiting,notes "
                          "FROM tasks WHERE id=?")),
          day(db.prepare("SELECT max(execution_date) FROM daily_plan_items WHERE task_id=? AND "
                         "removed=0")),
          labels(db.prepare("SELECT l.name FROM labels l JOIN task_labels tl ON "
                            "tl.label_id=l.id WHERE tl.task_id=? ORDER BY l.name")) {}
    ~PlainBlocked() {
        for (sqlite3_stmt* s : {pending, task, day, labels}) sqlite3_finalize(s);
    }
    std::string text() {
        db.exec("BEGIN");
        nlohmann::json records = nlohmann::json::array();
        while (sqlite3_step(pending) == SQLITE_ROW) {
            const nlohmann::json command = nlohmann::json::parse(column_text(pending, 1));
            nlohmann::json local = nlohmann::json::array();
            for (const auto& change : command["changes"]) {
                const std::string id = change["id"];
                auto bind = [&](sqlite3_stmt* stmt) {
                    sqlite3_reset(stmt);
                    sqlite3_bind_text(stmt, 1, id.c_str(), -1, SQLITE_TRANSIENT);
                };
                bind(task);
                if (sqlite3_step(task) != SQLITE_ROW) continue;
                bind(day);
                sqlite3_step(day);
                bind(labels);
                nlohmann::json tags = nlohmann::json::array();
                while (sqlite3_step(labels) == SQLITE_ROW) tags.push_back(column_text(labels, 0));
                local.push_back({{"id", id},
                                 {"kind", "task"},
                                 {"version", sqlite3_column_int64(task, 2) + 1},
                                 {"createdAt", column_text(task, 3)},
                                 {"data",
                                  {{"title", column_text(task, 0)},
                                   {"status", column_text(task, 1)},
                                   {"priority", sqlite3_column_int64(task, 4)},
                                   {"waiting", sqlite3_column_int64(task, 5) == 1},
                                   {"notes", column_text(task, 6)},
                                   {"executionDate", column_text(day, 0)},
                                   {"tags", std::move(tags)}}}});
            }
            nlohmann::json token = {{"local", local}, {"remote", nlohmann::json::array()}};
            records.push_back({{"local", std::move(local)},
                               {"message", column_text(pending, 3)},
                               {"operationId", column_text(pending, 0)},
                               {"remote", nlohmann::json::array()},
                               {"token", token.dump()}});
        }
        sqlite3_reset(pending);
        db.exec("COMMIT");
        return records.dump();
    }
    bench::DirectConnection& db;
    sqlite3_stmt *pending, *task, *day, *labels;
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

    bench::DirectConnection direct(state.database.database_file);
    PlainBlocked plain(direct);

    Sides sides;
    std::mt19937_64 random(20260101);
    auto run_block = [&](bool blocked, bool record) {
        set_blocked(*app.database, blocked);
        for (int i = 0; i < block; ++i) {
            const auto start = Clock::now();
            poll(state);
            const double took = elapsed_ms(start);
            if (record) (blocked ? sides.blocked : sides.none).push_back(took);
            if (!blocked) continue;
            if (record && i == 0) sides.rebuilt.push_back(took);
            const auto plain_start = Clock::now();
            if (plain.text().find(kBlockedTask) == std::string::npos)
                fail("the plain side did not read the blocked operation's task");
            if (record) sides.plain.push_back(elapsed_ms(plain_start));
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
    const double floor = none + percentile(sides.plain, 0.5);
    std::printf("| measure | p50 | p99 | baseline | baseline p50 | baseline p99 | ratio p50 | "
                "target | result |\n|---|---|---|---|---|---|---|---|---|\n");
    std::printf(
        "| lan_entity_conflicts, %d tasks, one blocked operation | %.3f ms | %.3f ms | the same, "
        "none blocked | %.3f ms | %.3f ms | %.2f | <= 2.00 | %s |\n",
        tasks, ours, percentile(sides.blocked, 0.99), none, percentile(sides.none, 0.99),
        ours / none, ours / none <= 2.0 ? "ok" : "OVER");
    std::printf("| floor: the idle poll + the blocked answer by plain statements and nlohmann::json "
                "| %.3f ms | - | - | - | - | ours / floor %.2f | - | - |\n",
                floor, ours / floor);
    std::printf("| the first blocked poll after a write, which builds the list | %.3f ms | %.3f ms | "
                "- | - | - | - | - | - |\n",
                percentile(sides.rebuilt, 0.5), percentile(sides.rebuilt, 0.99));
    std::printf("| (for scale) the whole-workspace export, %d tasks | %.3f ms | %.3f ms | - | - | "
                "- | - | - | - |\n",
                tasks, percentile(sides.whole, 0.5), percentile(sides.whole, 0.99));
    return 0;
}
