// `view_query` over 100,000 live tasks in 200 projects (one holds 5,000), 50 labels, 100,000
// plan items, 5,000 records and 100 habits, for two views saved through `view_command`:
// (a) the 5,000-task project's tasks of priority 1-2 still to do, by deadline, grouped by
// priority; (b) the smart view "零碎处理" over the whole workspace. The baseline of each, in
// the same run on the same connection and pragmas, is the hand-written statement that selects
// the same task rows as the same row objects built by the database's JSON functions (through
// `tasks_by_project` for (a)), every row stepped and its text read. Prints both medians, their
// ratio (marked "OVER" above 1.5) and the rows each returns. `--quick` runs a tenth of the
// workspace for three rounds and only checks that both sides do their work.
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "driver_database.h"
#include "driver_support.h"
#include "payload/payload.h"
#include "runtime/clock.h"
#include "store/database.h"
#include "store/open_database.h"
#include "store/views/view_catalog.h"
#include "store/views/view_command.h"
#include "store/views/view_query.h"
#include "time/instant.h"

namespace {

using bench::Clock;

// Sizes for one run. The seeding arithmetic needs at least two projects, because tasks outside the
// big project are spread by a remainder over projects - 1. The labels, habits and plan-item rule
// are fixed inside seed and do not come from here.
struct Scale {
    int tasks;
    int projects;
    int big_project_tasks;
    int records;
};

using bench::id_of;

// Fills the workspace in one transaction. Values come from the loop index and not from a random
// source, so two runs at the same scale hold the same rows. Projects and labels go in before the
// tasks and links that name their ids.
StoreResult<void> seed(OpenDatabase& database, const Scale& scale) {
    auto connection = TRY(database.pool->acquire());
    auto transaction = TRY(connection.begin());
    const std::string& owner = database.owner_id;
    TRY(run_statement(
        connection, "INSERT INTO workspace_settings(owner_id,time_zone) VALUES(?,'Asia/Shanghai')",
        owner));
    for (int p = 0; p < scale.projects; ++p) {
        TRY(run_statement(connection,
                          "INSERT INTO projects(id,owner_id,name,outcome,priority,version,"
                          "created_at) VALUES(?,?,?,'',0,0,'2024-01-01T00:00:00Z')",
                          id_of("aaaaaaaa", p), owner, "项目 " + std::to_string(p)));
    }
    for (int l = 0; l < 50; ++l) {
        TRY(run_statement(connection, "INSERT INTO labels(id,owner_id,name) VALUES(?,?,?)",
                          id_of("cccccccc", l), owner, "标签 " + std::to_string(l)));
    }
    const int others = scale.tasks - scale.big_project_tasks;
    for (int t = 0; t < scale.tasks; ++t) {
        // The first big_project_tasks tasks go to project 0 and the rest cycle over the others.
        // With 200 projects, task 5000 gives 1 + 5000 % 199 = 26, so project 0 never gets more
        // than its set share.
        const int project = t < scale.big_project_tasks ? 0 : 1 + t % (scale.projects - 1);
        const std::string id = id_of("bbbbbbbb", t);
        std::optional<std::string> deadline;
        // Every third task has a deadline; the others keep nullopt. The day runs from 10 to 28,
        // which keeps it at two digits and inside May: task 21 gives 10 + 21 % 19 = 12, so
        // 2024-05-12.
        if (t % 3 == 0)
            deadline = R"({"kind":"date","date":"2024-05-)" + std::to_string(10 + t % 19) + "\"}";
        // Status and priority both follow t % 4, so the completed tasks are exactly those of
        // priority 4. View (a) therefore selects remainders 0 and 1, which is 2,500 of the 5,000
        // tasks in project 0. Estimates run from 5 to 64 minutes; 8 of every 60 consecutive tasks
        // are both to do and at 15 minutes or less, and these feed view (b).
        TRY(run_statement(connection,
                          "INSERT INTO tasks(id,owner_id,title,notes,project_id,status,source,"
                          "created_at,priority_level,default_estimated_minutes,deadline_value) "
                          "VALUES(?,?,?,'备注',?,?,'temporary','2024-01-01T00:00:00Z',?,?,?)",
                          id, owner, "任务 " + std::to_string(t), id_of("aaaaaaaa", project),
                          t % 4 == 3 ? "completed" : "todo", 1 + t % 4,
                          std::int64_t{5 + (t * 7) % 60}, deadline));
        // Only even tasks get a label, one each, and 50 is even too, so only the even-numbered
        // labels are ever used: task 52 takes label 2.
        if (t % 2 == 0) {
            TRY(run_statement(connection, "INSERT INTO task_labels(task_id,label_id) VALUES(?,?)",
                              id, id_of("cccccccc", t % 50)));
        }
        // One plan item for each task, all on the same day. Neither baseline statement reads this
        // table, nor the records and habits below; they are there as workspace volume.
        TRY(run_statement(connection,
                          "INSERT INTO daily_plan_items(id,owner_id,task_id,execution_date,"
                          "time_zone,created_at) VALUES(?,?,?,'2024-05-01','Asia/Shanghai',"
                          "'2024-05-01T00:00:00Z')",
                          id_of("dddddddd", t), owner, id));
    }
    (void)others;
    for (int r = 0; r < scale.records; ++r) {
        TRY(run_statement(connection,
                          "INSERT INTO records(id,owner_id,title,body,record_type,created_at,"
                          "updated_at) VALUES(?,?,'记录','正文','note','2024-04-25T00:00:00Z',"
                          "'2024-04-25T00:00:00Z')",
                          id_of("eeeeeeee", r), owner));
    }
    for (int h = 0; h < 100; ++h) {
        TRY(run_statement(connection,
                          "INSERT INTO habits(id,owner_id,name,start_date,created_at) "
                          "VALUES(?,?,'习惯','2024-01-01','2024-01-01T00:00:00Z')",
                          id_of("ffffffff", h), owner));
    }
    TRY(transaction.commit());
    // Runs after the commit, so the statistics SQLite's planner gets describe the full tables.
    // Both sides of the comparison are planned from them.
    return connection.execute("ANALYZE");
}

// Common starting point for the two views. main replaces both sort and group_by in each, so the
// values set here do not reach a saved view.
ViewQuery base_query() {
    ViewQuery query;
    query.entity_type = "task";
    query.sort = "title";
    query.group_by = "type";
    return query;
}

// Both the command id and the view id are built from n, so each view needs its own n.
StoreResult<void> save_view(OpenDatabase& database, int n, const std::string& name,
                            const ViewQuery& query) {
    ViewCommand command{id_of("99999999", n), "2024-05-01T00:00:00Z",
                        ViewSave{id_of("88888888", n), std::nullopt, name, query, false}};
    return run_view_command(database, command);
}

// The saved views' queries as the catalogue answers them, read back like any stored view.
std::vector<ViewQuery> stored_queries(OpenDatabase& database) {
    auto catalog = list_view_catalog(database);
    if (!catalog) bench::fail("catalogue failed: " + catalog.error().text());
    std::vector<ViewQuery> queries;
    // Keeps the catalogue's order, which main relies on: element 0 is measured against statement
    // (a) and element 1 against (b).
    for (const auto& view : catalog->views) {
        auto query = payload::decode_value<ViewQuery>(view["query"]);
        if (!query) bench::fail("stored query does not read: " + query.error());
        queries.push_back(*query);
    }
    return queries;
}

// Times one view query together with writing its whole result as JSON text, the counterpart of the
// baseline building and copying its row texts. The clock is read before the rows are counted, and
// freeing the result falls outside the measurement.
double query_once(OpenDatabase& database, const ViewQuery& query, std::size_t& rows) {
    const auto start = Clock::now();
    auto result = query_view(database, query);
    if (!result) bench::fail("view_query failed: " + result.error().text());
    const std::string text = payload::write_text(*result);
    const double elapsed = bench::elapsed_ms(start);
    rows = result->rows.size();
    return elapsed;
}

// The task rows as the database builds them with its JSON functions, members as view_query
// answers them.
constexpr const char* kTaskRowObjects =
    "SELECT json_object('id',t.id,'type','task','title',t.title,'body',t.notes,'projectId',"
    "t.project_id,'projectName',p.name,'status',CASE WHEN t.waiting=1 THEN 'waiting' ELSE "
    "t.status END,'rawStatus',t.status,'priority',t.priority_level,'estimate',"
    "t.default_estimated_minutes,'plan',json(t.plan_value),'deadline',json(t.deadline_value),"
    "'followUp',json(t.follow_up_value),'nextAction',json(CASE WHEN EXISTS(SELECT 1 FROM "
    "project_context c WHERE c.project_id=t.project_id AND c.next_action_task_id=t.id) THEN "
    "'true' ELSE 'false' END),'independent',json(CASE WHEN t.project_id IS NULL THEN 'true' "
    "ELSE 'false' END),'projectActive',json(CASE WHEN p.status IS 'active' AND p.canceled IS 0 "
    "THEN 'true' ELSE 'false' END),'unblocked',json(CASE WHEN t.status<>'blocked' AND NOT "
    "EXISTS(SELECT 1 FROM task_dependencies d JOIN tasks b ON b.id=d.predecessor_id WHERE "
    "d.owner_id=t.owner_id AND d.task_id=t.id AND b.deleted_at IS NULL AND b.status NOT IN "
    "('completed','cancelled')) THEN 'true' ELSE 'false' END),'labels',json((SELECT "
    "json_group_array(l.label_id) FROM task_labels l WHERE l.task_id=t.id)),'archived',CASE "
    "WHEN p.archived_at IS NOT NULL THEN 1 ELSE 0 END,'created',t.created_at) FROM tasks t LEFT "
    "JOIN projects p ON p.id=t.project_id WHERE t.owner_id=?1 AND t.deleted_at IS NULL AND "
    "(p.id IS NULL OR p.deleted_at IS NULL)";

// The hand-written statement: the same row objects, the same rows, the owner and the values
// bound.
struct Baseline {
    // Owned by this object and finalised in the destructor, so a Baseline has to be gone before
    // its connection is closed.
    sqlite3_stmt* statement = nullptr;
    // Bound in order from ?2 on, since ?1 is always the owner. The strings are bound without a
    // copy, so they must stay unchanged while the statement uses them.
    std::vector<std::string> values;

    // The where text is appended directly to a statement that already ends in a condition, so it
    // has to start with " AND" and number its parameters from ?2.
    Baseline(sqlite3* db, const std::string& where, std::vector<std::string> bound)
        : values(std::move(bound)) {
        const std::string sql = std::string(kTaskRowObjects) + where;
        // The persistent flag tells SQLite that the statement will be kept and run many times, as
        // it is once per round. Preparing happens here, outside the time that once measures.
        if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &statement,
                               nullptr) != SQLITE_OK) {
            bench::fail(std::string("prepare failed: ") + sqlite3_errmsg(db));
        }
    }
    ~Baseline() { sqlite3_finalize(statement); }

    // Runs the prepared statement once, with binding, the surrounding transaction and the copying
    // of texts all inside the measured time.
    double once(sqlite3* db, const std::string& owner, std::size_t& rows) {
        const auto start = Clock::now();
        std::vector<std::string> texts;
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_bind_text(statement, 1, owner.c_str(), -1, SQLITE_STATIC);
        for (std::size_t i = 0; i < values.size(); ++i) {
            sqlite3_bind_text(statement, static_cast<int>(i + 2), values[i].c_str(), -1,
                              SQLITE_STATIC);
        }
        while (sqlite3_step(statement) == SQLITE_ROW) {
            // SQLite's text pointer is valid only until the next step, so each row is copied into
            // its own string.
            texts.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        }
        // Needed before the next round: SQLite refuses new bindings on a statement that has been
        // stepped and not reset.
        sqlite3_reset(statement);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        rows = texts.size();
        return bench::elapsed_ms(start);
    }
};

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const Scale scale = quick ? Scale{10000, 50, 500, 500} : Scale{100000, 200, 5000, 5000};
    // Pins the program's clock so that the result does not depend on the day of the run. In the
    // seeded Asia/Shanghai zone this instant is already 04:00 on 2 May.
    set_fixed_time(Instant{parse_instant("2024-05-01T20:00:00Z")->seconds});
    auto fresh = bench::open_fresh_database("bench_view_query", "tavrin-bench-view-query-");
    const auto& dir = fresh.dir;
    OpenDatabase* database = &fresh.database;
    if (auto seeded = seed(*database, scale); !seeded)
        bench::fail("seed failed: " + seeded.error().text());

    // The same prefix and index that seed used for project 0, so this is the id of the big
    // project.
    const std::string big = id_of("aaaaaaaa", 0);
    ViewQuery focused = base_query();
    focused.project_id = big;
    focused.groups = {{{"priority", "lte", "2"}, {"status", "eq", "todo"}}};
    focused.sort = "deadline";
    focused.group_by = "priority";
    ViewQuery small = base_query();
    small.groups = {
        {{"estimate", "lte", "15"}, {"status", "eq", "todo"}, {"unblocked", "eq", "true"}}};
    small.sort = "priority";
    small.group_by = "project";
    if (auto saved = save_view(*database, 1, "a 大项目", focused); !saved)
        bench::fail("save failed: " + saved.error().text());
    if (auto saved = save_view(*database, 2, "b 零碎处理", small); !saved)
        bench::fail("save failed: " + saved.error().text());
    const std::vector<ViewQuery> queries = stored_queries(*database);
    // The fresh database must list these two views and no others, because the cases below pick
    // them by position.
    if (queries.size() != 2) bench::fail("the saved views were not listed");

    sqlite3* raw = nullptr;
    {
        auto lease = database->pool->acquire();
        if (!lease) bench::fail("no connection");
        raw = lease->raw();
    }
    // The query is held by reference, so the vector it points into must outlive the cases and keep
    // its elements in place.
    struct Case {
        const char* name;
        const ViewQuery& query;
        std::string where;
        std::vector<std::string> values;
    };
    const Case cases[] = {
        {"(a) one project, P1-P2 to do, by deadline",
         queries[0],
         " AND p.archived_at IS NULL AND t.project_id=?2 AND t.priority_level<=2 AND "
         "t.status='todo' AND t.waiting=0",
         {big}},
        {"(b) 零碎处理 over the workspace",
         queries[1],
         " AND p.archived_at IS NULL AND t.default_estimated_minutes<=15 AND t.status='todo' AND "
         "t.waiting=0 AND NOT EXISTS(SELECT 1 FROM task_dependencies d JOIN tasks b ON "
         "b.id=d.predecessor_id WHERE d.owner_id=t.owner_id AND d.task_id=t.id AND b.deleted_at "
         "IS NULL AND b.status NOT IN ('completed','cancelled'))",
         {}},
    };
    std::printf("view_query, %d tasks in %d projects (%d in one)\n", scale.tasks, scale.projects,
                scale.big_project_tasks);
    std::printf(
        "| measure | rows | median ms | baseline rows | baseline median ms | ratio | "
        "target | result |\n|---|---|---|---|---|---|---|---|\n");
    // An odd number of rounds leaves a single middle sample for the median.
    const int rounds = quick ? 3 : 21;
    for (const Case& c : cases) {
        // Declared inside the loop, so the statement is finalised at the end of its case, well
        // before the pool is closed.
        Baseline plain(raw, c.where, c.values);
        std::vector<double> ours, baseline;
        std::size_t rows = 0, baseline_rows = 0;
        // An unmeasured first run; its time is dropped so that a cold start does not count against
        // the view query.
        query_once(*database, c.query, rows);
        for (int round = 0; round < rounds; ++round) {
            {
                // The lease ends with this block, so main holds no connection when query_once
                // runs.
                auto lease = database->pool->acquire();
                if (!lease) bench::fail("no connection");
                baseline.push_back(plain.once(raw, database->owner_id, baseline_rows));
            }
            // The two sides alternate within each round, so a slow spell on the machine tends to
            // touch both and not just one.
            ours.push_back(query_once(*database, c.query, rows));
        }
        // Compares the counts of the last round. An empty result fails as well, since two sides
        // that both found nothing would otherwise agree.
        if (rows == 0 || rows != baseline_rows) bench::fail(std::string(c.name) + ": rows differ");
        // The verdict uses the unrounded ratio: 1.504 prints as 1.50 and is still marked OVER. An
        // OVER result does not change the exit code.
        const double ratio = bench::median(ours) / bench::median(baseline);
        std::printf("| %s | %zu | %.3f | %zu | %.3f | %.2f | <= 1.50 | %s |\n", c.name, rows,
                    bench::median(ours), baseline_rows, bench::median(baseline), ratio,
                    ratio <= 1.5 ? "ok" : "OVER");
    }
    set_fixed_time(std::nullopt);
    // The connections are closed before the directory holding the database files is removed.
    database->pool->close();
    std::filesystem::remove_all(dir);
    return 0;
}
