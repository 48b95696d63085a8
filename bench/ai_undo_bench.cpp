// `undo_ai_plan` of an eight-task application (a new project, a chain of dependencies, a reward)
// in a workspace of 100,000 tasks, 1,000,000 `domain_events` rows, 200,000 plan items and 50,000
// record links, against the plainest SQLite form of the same tests and writes: owner-filtered
// statements on the same indexes, prepared once on a bare connection to the same file with the
// same pragmas, the stored texts read and the receipt rewritten with nlohmann::json, in one
// BEGIN IMMEDIATE transaction. Each round applies two plans (untimed) and undoes one on each side.
// Target: the median within 1.3x of the baseline's.
//
//   bench_ai_undo [--quick]
// --quick: small sizes and few rounds; CI runs it to see that both sides undo their plan.
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_set>
#include <vector>

#include "driver_app.h"
#include "driver_support.h"
#include "runtime/clock.h"
#include "store/ai/ai_apply.h"
#include "store/ai/ai_undo.h"
#include "store/database.h"
#include "store/storage_log.h"

namespace {

using bench::Clock;
using bench::fail;

// The quick run fills these fields by position. Plan item i belongs to task i/2, so plan_items
// must not exceed twice the tasks; the default of 200,000 uses that range fully.
struct Sizes {
    int tasks = 100000;
    int events = 1000000;
    int plan_items = 200000;
    int links = 50000;
    int rounds = 21;
};

// Also the stride of the task ids in command_of, so that two applications do not share a task.
constexpr int kSteps = 8;

using bench::id_of;

// The workspace rows, written by recursive selects; every task is loose, so no project's plan
// version moves while seeding.
StoreResult<void> seed(OpenDatabase& database, const Sizes& sizes) {
    auto connection = TRY(database.pool->acquire());
    auto transaction = TRY(connection.begin());
    const std::string& owner = database.owner_id;
    // Yields the numbers 0 to ?2-1, one per row to insert: ?2=3 gives 0, 1 and 2. The first row
    // does not depend on ?2, so a count of 0 would still insert one row.
    const std::string numbers =
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<?2-1) ";
    // An unfinished SQL expression: each use appends a number and the closing parenthesis. Sharing
    // it keeps the task ids in the other tables equal to those in tasks.
    const std::string task_of = "'bbbbbbbb-4e5f-4a6b-8c7d-'||printf('%012d',";
    TRY(run_statement(connection,
                      numbers + "INSERT INTO tasks(id,owner_id,title,source,created_at) SELECT " +
                          task_of + "i),?1,'任务','temporary','2026-01-01T00:00:00Z' FROM n",
                      owner, sizes.tasks));
    // The modulus deals the events out evenly, ten to each task in both the full and the quick
    // sizes.
    TRY(run_statement(connection,
                      numbers +
                          "INSERT INTO domain_events(id,owner_id,task_id,kind,occurred_at,payload) "
                          "SELECT 'e'||i,?1," +
                          task_of + "i%?3),'task_captured','2026-01-01T00:00:00Z','{}' FROM n",
                      owner, sizes.events, sizes.tasks));
    // Integer division gives each task two neighbouring items: 0 and 1 go to task 0, dated January
    // 1 and January 2.
    TRY(run_statement(connection,
                      numbers +
                          "INSERT INTO daily_plan_items(id,owner_id,task_id,execution_date,"
                          "time_zone,created_at) SELECT 'p'||i,?1," +
                          task_of +
                          "i/2),printf('2026-01-%02d',1+i%2),'UTC','2026-01-01T00:00:00Z' "
                          "FROM n",
                      owner, sizes.plan_items));
    TRY(run_statement(connection,
                      numbers +
                          "INSERT INTO records(id,owner_id,title,body,record_type,created_at,"
                          "updated_at) SELECT 'r'||i,?1,'记录','','note','2026-01-01T00:00:00Z',"
                          "'2026-01-01T00:00:00Z' FROM n",
                      owner, sizes.links));
    // The factor 7 spreads the links over the table, so record 20000 links to task 40000. It
    // shares no divisor with 100,000 or 2,000, so no two links of a run meet at one task.
    TRY(run_statement(connection,
                      numbers +
                          "INSERT INTO record_links(record_id,target_type,target_id) SELECT "
                          "'r'||i,'task'," +
                          task_of + "(i*7)%?3) FROM n",
                      owner, sizes.links, sizes.tasks));
    TRY(transaction.commit());
    // Runs before the baseline connection is opened, so its statements are planned with these
    // statistics too.
    return connection.execute("ANALYZE");
}

// Application n: a new project, eight chained steps and a reward.
AiApplyCommand command_of(int n) {
    AiApplyCommand command;
    // All ids derive from n, so each application needs an n of its own. Main later finds the
    // application again by this operation id.
    command.operation_id = id_of("a0000000", n);
    command.run_id = id_of("a1000000", n);
    command.input = "整理搬家计划";
    command.new_project = AiNewProject{id_of("a2000000", n), "搬家", "月底前入住"};
    for (int step = 0; step < kSteps; ++step) {
        AiTask task;
        // Application 3 takes task numbers 24 to 31 and application 4 starts at 32.
        task.id = id_of("a3000000", n * kSteps + step);
        task.key = "s" + std::to_string(step + 1);
        task.title = "步骤 " + std::to_string(step + 1);
        task.criteria = "完成";
        // Dependencies name keys, not ids. Keys count from 1 while step counts from 0, so at step
        // 3 the task s4 depends on s3; the first task has none.
        if (step > 0) task.depends_on.push_back("s" + std::to_string(step));
        command.tasks.push_back(std::move(task));
    }
    command.reward = AiReward{"奶茶", "搬完当天"};
    return command;
}

// The same tests and writes as hand-written statements on their own connection.
class Baseline {
  public:
    // The statements share one numbering: ?1 is the owner and ?2 the main id, with ?3 for a
    // further text. This lets bound serve them all; only a ?4 is bound by hand in undo.
    Baseline(const std::filesystem::path& file, std::string owner)
        : direct_(file), owner_(std::move(owner)) {
        application_ = prepare(
            "SELECT receipt_json,reward_record_id,command_json FROM ai_applications WHERE "
            "owner_id=?1 AND operation_id=?2");
        agreement_ = prepare(
            "SELECT 1 FROM cultivation_reward_agreements WHERE owner_id=?1 AND "
            "source_application_id=?2");
        // Looks for the task in goals, in achievements and inside the JSON id lists of reward
        // agreements. One row from any branch is enough to refuse the undo.
        cultivation_ = prepare(
            "SELECT 1 FROM cultivation_goal_tasks WHERE owner_id=?1 AND task_id=?2 UNION ALL "
            "SELECT 1 FROM cultivation_achievement_tasks WHERE owner_id=?1 AND task_id=?2 UNION "
            "ALL SELECT 1 FROM cultivation_reward_agreements a,json_each(a.task_ids) j WHERE "
            "a.owner_id=?1 AND json_type(a.task_ids)='array' AND j.value=?2");
        task_ = prepare("SELECT version,status,deleted_at FROM tasks WHERE id=?2 AND owner_id=?1");
        // Finds any trace of later use: a plan item, schedule, record link, next action, child
        // task or journal event. The limit lets the search end at the first hit, but an untouched
        // task, the case measured here, has to pass through all six branches.
        touched_ = prepare(
            "SELECT 1 FROM daily_plan_items WHERE owner_id=?1 AND task_id=?2 UNION ALL SELECT 1 "
            "FROM project_schedules WHERE owner_id=?1 AND task_id=?2 UNION ALL SELECT 1 FROM "
            "record_links WHERE target_type='task' AND target_id=?2 UNION ALL SELECT 1 FROM "
            "project_context WHERE next_action_task_id=?2 UNION ALL SELECT 1 FROM tasks WHERE "
            "owner_id=?1 AND parent_task_id=?2 UNION ALL SELECT 1 FROM domain_events WHERE "
            "owner_id=?1 AND task_id=?2 LIMIT 1");
        // Reads both directions, because a task outside the plan may depend on one inside it as
        // well as the reverse.
        dependencies_ = prepare(
            "SELECT task_id,predecessor_id FROM task_dependencies WHERE owner_id=?1 AND "
            "(task_id=?2 OR predecessor_id=?2)");
        // Matches only while the capture is still as the application left it: processed, tied to
        // that operation and at the expected version.
        capture_ = prepare(
            "SELECT 1 FROM captures WHERE id=?2 AND owner_id=?1 AND state='processed' AND "
            "resolution_id=?3 AND version=?4 AND sync_deleted=0");
        record_ = prepare(
            "SELECT 1 FROM records WHERE id=?2 AND owner_id=?1 AND version=0 AND deleted_at IS "
            "NULL");
        // Deletes by the dependent side alone. That is enough, since undo has checked that both
        // ends of each pair belong to the plan and runs this for each of its tasks.
        dependency_delete_ =
            prepare("DELETE FROM task_dependencies WHERE owner_id=?1 AND task_id=?2");
        task_cancel_ = prepare(
            "UPDATE tasks SET deleted_at=?3,status='cancelled',version=version+1 WHERE id=?2 AND "
            "owner_id=?1");
        record_trash_ = prepare(
            "UPDATE records SET deleted_at=?3,version=version+1 WHERE id=?2 AND owner_id=?1");
        resolution_ = prepare("UPDATE resolutions SET undone_at=?3 WHERE id=?2");
        capture_return_ = prepare(
            "UPDATE captures SET state='pending',resolution_id=NULL,version=version+1 WHERE id=?2 "
            "AND owner_id=?1");
        plan_version_ =
            prepare("UPDATE projects SET plan_version=plan_version+1 WHERE id=?2 AND owner_id=?1");
        receipt_ = prepare(
            "UPDATE ai_applications SET receipt_json=?3 WHERE owner_id=?1 AND operation_id=?2");
        // The device id comes from the owner's local_profile row, so the number of rows inserted
        // follows the number of matching profiles.
        outbox_ = prepare(
            "INSERT INTO sync_outbox(operation_id,owner_id,device_id,protocol_version,kind,"
            "payload,created_at) SELECT ?2,owner_id,device_id,1,'ai_undo',?3,?4 FROM "
            "local_profile WHERE owner_id=?1");
    }
    // Runs before the members are destroyed, so the connection is still open when its statements
    // are finalized.
    ~Baseline() {
        for (auto* statement : statements_) sqlite3_finalize(statement);
    }

    bool undo(const std::string& operation_id, const std::string& apply_id) {
        // IMMEDIATE takes the write lock before the first read, so no other connection can change
        // the tested rows between the checks and the writes. All checks come before the first
        // write, and a refusal returns false.
        direct_.exec("BEGIN IMMEDIATE");
        sqlite3_stmt* read = bound(application_, apply_id);
        if (sqlite3_step(read) != SQLITE_ROW) fail("baseline: no application");
        // The ordered variant keeps the receipt's keys in their stored order when it is written
        // back below. The command is only read, so plain json does for it.
        auto receipt = nlohmann::ordered_json::parse(column(read, 0));
        const std::string reward = column(read, 1);
        const auto command = nlohmann::json::parse(column(read, 2));
        sqlite3_reset(read);
        // The version the capture should have now: 1 when the command named no source, otherwise
        // one above the version it named, so a source at version 4 is expected at 5. The command
        // is const, so its "source" key must exist, if only as null.
        const std::int64_t capture_version =
            command["source"].is_null() ? 1 : command["source"]["version"].get<std::int64_t>() + 1;
        // An undo that already happened counts as success and writes nothing, so repeating it is
        // harmless to the version counters.
        if (receipt["undone"].get<bool>()) return finish();
        if (exists(bound(agreement_, apply_id))) return refuse();
        const auto ids = receipt["taskIds"].get<std::vector<std::string>>();
        // Makes the membership test for each dependency pair a hash lookup instead of a scan of
        // the id list.
        const std::unordered_set<std::string> own(ids.begin(), ids.end());
        for (const std::string& task : ids) {
            if (exists(bound(cultivation_, task))) return refuse();
            sqlite3_stmt* row = bound(task_, task);
            const bool fresh = sqlite3_step(row) == SQLITE_ROW &&
                               sqlite3_column_int64(row, 0) == 0 && column(row, 1) == "todo" &&
                               sqlite3_column_type(row, 2) == SQLITE_NULL;
            sqlite3_reset(row);
            if (!fresh || exists(bound(touched_, task))) return refuse();
            sqlite3_stmt* pairs = bound(dependencies_, task);
            bool outside = false;
            // In the middle of the chain, s4 brings the pairs s4-s3 and s5-s4, both inside the
            // plan. A pair with either end elsewhere would mean that cancelling the task affects
            // work outside it.
            while (sqlite3_step(pairs) == SQLITE_ROW)
                outside =
                    outside || !own.contains(column(pairs, 0)) || !own.contains(column(pairs, 1));
            sqlite3_reset(pairs);
            if (outside) return refuse();
        }
        const std::string capture = receipt["sourceCaptureId"];
        sqlite3_stmt* processed = bound(capture_, capture);
        // The version is a number, and bound handles texts only, so ?4 is set here, next to ?3.
        sqlite3_bind_text(processed, 3, apply_id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(processed, 4, capture_version);
        if (!exists(processed)) return refuse();
        if (!reward.empty() && !exists(bound(record_, reward))) return refuse();
        // Taken once, so that the tasks, the reward record, the resolution and the outbox row
        // carry the same time.
        const std::string now = format_log_time(current_time());
        for (const std::string& task : ids) {
            run(bound(dependency_delete_, task));
            run(bound(task_cancel_, task, now));
        }
        if (!reward.empty()) run(bound(record_trash_, reward, now));
        run(bound(resolution_, apply_id, now));
        run(bound(capture_return_, capture));
        // An application without a new project has no id here and so no plan version to raise.
        if (receipt["projectId"].is_string())
            run(bound(plan_version_, receipt["projectId"].get<std::string>()));
        receipt["undone"] = true;
        run(bound(receipt_, apply_id, receipt.dump()));
        // The payload is a temporary string that ends with this statement, which is why bound has
        // SQLite copy it. The fourth parameter, the creation time, follows separately.
        sqlite3_stmt* queued =
            bound(outbox_, operation_id, nlohmann::json{{"applyOperationId", apply_id}}.dump());
        sqlite3_bind_text(queued, 4, now.c_str(), -1, SQLITE_TRANSIENT);
        run(queued);
        return finish();
    }

  private:
    // Registers each statement for the destructor, so a new one must be prepared through here to
    // be finalized.
    sqlite3_stmt* prepare(const char* sql) {
        statements_.push_back(direct_.prepare(sql));
        return statements_.back();
    }
    // The statement with the owner as ?1, then the given texts as ?2, ?3.
    sqlite3_stmt* bound(sqlite3_stmt* statement, const std::string& second,
                        const std::string& third = {}) {
        // The owner lives as long as the statements and needs no copy; the other texts are often
        // temporaries, so SQLite makes its own.
        sqlite3_bind_text(statement, 1, owner_.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(statement, 2, second.c_str(), -1, SQLITE_TRANSIENT);
        // Bindings outlive a reset, so leaving out the third text keeps the previous call's ?3.
        // Statements that use it must be given a value on each call.
        if (!third.empty()) sqlite3_bind_text(statement, 3, third.c_str(), -1, SQLITE_TRANSIENT);
        return statement;
    }
    static std::string column(sqlite3_stmt* statement, int index) {
        const auto* text = sqlite3_column_text(statement, index);
        return text ? reinterpret_cast<const char*>(text) : "";
    }
    // Steps once and resets, so the statement is ready for the next task and holds no read open.
    static bool exists(sqlite3_stmt* statement) {
        const bool found = sqlite3_step(statement) == SQLITE_ROW;
        sqlite3_reset(statement);
        return found;
    }
    // A write that matches no row also ends in SQLITE_DONE and passes; the checks in undo are what
    // establish that the rows are there.
    void run(sqlite3_stmt* statement) {
        if (sqlite3_step(statement) != SQLITE_DONE)
            fail(std::string("baseline write: ") + sqlite3_errmsg(direct_.raw()));
        sqlite3_reset(statement);
    }
    bool finish() {
        direct_.exec("COMMIT");
        return true;
    }
    // Nothing has been written when this is reached, so the rollback just ends the transaction and
    // frees the write lock.
    bool refuse() {
        direct_.exec("ROLLBACK");
        return false;
    }

    // Declared first and therefore destroyed last of the members.
    bench::DirectConnection direct_;
    std::string owner_;
    std::vector<sqlite3_stmt*> statements_;
    sqlite3_stmt *application_, *agreement_, *cultivation_, *task_, *touched_, *dependencies_,
        *capture_, *record_, *dependency_delete_, *task_cancel_, *record_trash_, *resolution_,
        *capture_return_, *plan_version_, *receipt_, *outbox_;
};

}  // namespace

int main(int argc, char** argv) {
    Sizes sizes;
    if (argc > 1 && std::strcmp(argv[1], "--quick") == 0) sizes = Sizes{2000, 20000, 4000, 1000, 3};
    auto app = bench::start_driver_app("bench_ai_undo", "tavrin-bench-ai-undo-");
    OpenDatabase& database = *app.database;
    if (auto seeded = seed(database, sizes); !seeded) fail("seed: " + seeded.error().text());
    Baseline plain(database.pool->options().file, database.owner_id);

    std::vector<double> ours, theirs;
    for (int round = 0; round <= sizes.rounds; ++round) {
        // Two fresh numbers per round: round 3 uses 6 and 7. Each undo therefore meets an
        // application that has not been undone.
        const int mine = 2 * round, other = 2 * round + 1;
        // Both plans are applied before either clock starts, so the two undos work on a workspace
        // holding the same rows apart from what the first undo changed.
        for (int n : {mine, other}) {
            if (auto applied = apply_ai_plan(database, command_of(n)); !applied)
                fail("apply: " + applied.error().text());
        }
        auto start = Clock::now();
        // A refusal would skip the writes and make the baseline look too fast, so it ends the run.
        if (!plain.undo(id_of("a4000000", other), id_of("a0000000", other)))
            fail("baseline: the undo was refused");
        const double plain_ms = bench::elapsed_ms(start);
        start = Clock::now();
        if (auto undone = undo_ai_plan(database, id_of("a4000000", mine), id_of("a0000000", mine));
            !undone)
            fail("undo: " + undone.error().text());
        const double our_ms = bench::elapsed_ms(start);
        if (round == 0) continue;  // warms both sides up
        theirs.push_back(plain_ms);
        ours.push_back(our_ms);
    }
    const double our_median = bench::percentile(ours, 0.5);
    const double plain_median = bench::percentile(theirs, 0.5);
    // Both medians come from the same rounds, so slow drift of the machine touches both. A ratio
    // over the target is printed as OVER, while the exit code stays 0.
    const double ratio = our_median / plain_median;
    std::printf("ai_undo of %d tasks, %d tasks, %d journal rows, %d plan items, %d record links\n",
                kSteps, sizes.tasks, sizes.events, sizes.plan_items, sizes.links);
    std::printf("| measure | median ms | target | result |\n|---|---|---|---|\n");
    std::printf("| undo_ai_plan | %.3f | | |\n", our_median);
    std::printf("| plain SQLite tests and writes | %.3f | | |\n", plain_median);
    std::printf("| ratio | %.2f | <= 1.30 | %s |\n", ratio, ratio <= 1.3 ? "ok" : "OVER");
    std::filesystem::remove_all(bench::driver_run().root);
    return 0;
}
