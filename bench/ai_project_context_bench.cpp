// The AI planning context of a 100-task project with a context row, in a workspace of 100,000
// tasks, 50,000 records and 100,000 record links (200 of them on the project or its tasks):
// `read_ai_project_context` with its answer text, and its two shared reads (recovery context,
// scoped records) on their own, each against the plainest SQLite form of the same reads:
// hand-written statements prepared once on a bare connection to the same file with the same
// pragmas, in one read transaction, the answer built with nlohmann::json. Both sides take turns
// in the same run. Target: each median within 1.3x of its baseline.
//
//   bench_ai_project_context [--quick]
// --quick: small sizes and few rounds; CI runs it to see that both sides read the same rows.
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "driver_app.h"
#include "driver_support.h"
#include "payload/json_writer.h"
#include "store/ai_context/ai_project_context.h"
#include "store/database.h"

namespace {

using bench::Clock;
using bench::fail;
using nlohmann::json;

// The quick run fills these fields by position, so their order matters. The link targets are taken
// modulo tasks minus kProjectTasks, so tasks must stay above 100.
struct Sizes {
    int tasks = 100000;
    int records = 50000;
    int links = 100000;
    int rounds = 41;
};

// The baseline refuses a project with more than 100 tasks, so this count sits exactly on the
// limit; 101 would end the run with "too many tasks".
constexpr int kProjectTasks = 100;
constexpr int kProjects = 1000;
// Half of these links go to the project row itself and half to its tasks, so both branches of the
// scope test in the records query find rows.
constexpr int kScopedLinks = 200;

using bench::id_of;
// The baseline binds this string's buffer without copying it, so it has to outlive the statements,
// as a namespace-scope constant does.
const std::string kProject = id_of("aaaaaaaa", 0);

// Project 0 holds tasks 0..99, each with a schedule and two plan items, in a chain of
// dependencies. Links 0..199 go to the project and its tasks; the second links of those records
// stay in scope except for one in four; every other link points at other projects' tasks.
StoreResult<void> seed(OpenDatabase& database, const Sizes& sizes) {
    auto connection = TRY(database.pool->acquire());
    auto transaction = TRY(connection.begin());
    const std::string& owner = database.owner_id;
    TRY(run_statement(
        connection, "INSERT INTO workspace_settings(owner_id,time_zone) VALUES(?,'Asia/Shanghai')",
        owner));
    // Projects come before tasks, and tasks before schedules, plan items and links, so each row
    // points at one that already exists.
    for (int p = 0; p < kProjects; ++p) {
        TRY(run_statement(connection,
                          "INSERT INTO projects(id,owner_id,name,outcome,priority,version,"
                          "created_at) VALUES(?,?,?,'月底前完成',1,0,'2024-01-01T00:00:00Z')",
                          id_of("aaaaaaaa", p), owner, "项目 " + std::to_string(p)));
    }
    for (int t = 0; t < sizes.tasks; ++t) {
        // Task 100 goes to project 101 and task 999 to project 1: the modulus is one less than the
        // project count, so no later task lands in project 0.
        const int project = t < kProjectTasks ? 0 : 1 + t % (kProjects - 1);
        char created[32];
        // Days stay within 1 to 28 and hours within 0 to 23, so each timestamp is a real one. Task
        // 100 gets 2024-01-17T04:00:00Z. The pattern repeats after 168 tasks, so the 100 project
        // tasks all have different creation times and sort the same way on each read.
        std::snprintf(created, sizeof created, "2024-01-%02dT%02d:00:00Z", 1 + t % 28, t % 24);
        TRY(run_statement(connection,
                          "INSERT INTO tasks(id,owner_id,title,project_id,source,created_at,"
                          "completion_criteria,default_estimated_minutes) VALUES(?,?,?,?,"
                          "'temporary',?,'做完为止',30)",
                          id_of("bbbbbbbb", t), owner, "任务 " + std::to_string(t),
                          id_of("aaaaaaaa", project), std::string(created)));
        if (t >= kProjectTasks) continue;
        TRY(run_statement(connection,
                          "INSERT INTO project_schedules(owner_id,task_id,start_date,end_date) "
                          "VALUES(?,?,'2024-03-03','2024-03-04')",
                          owner, id_of("bbbbbbbb", t)));
        // Both items share one created_at, so the "latest item" choice falls to the row order: the
        // second item, dated 2024-03-06, wins. Ids t*2+i keep the items of neighbouring tasks
        // apart.
        for (int i = 0; i < 2; ++i) {
            TRY(run_statement(connection,
                              "INSERT INTO daily_plan_items(id,owner_id,task_id,execution_date,"
                              "time_zone,created_at,estimated_minutes) VALUES(?,?,?,?,"
                              "'Asia/Shanghai','2024-03-01T00:00:00Z',45)",
                              id_of("cccccccc", t * 2 + i), owner, id_of("bbbbbbbb", t),
                              "2024-03-0" + std::to_string(5 + i)));
        }
        // Task 0 has no predecessor, which leaves 99 pairs for the 100 tasks.
        if (t > 0) {
            TRY(run_statement(connection,
                              "INSERT INTO task_dependencies(owner_id,task_id,predecessor_id) "
                              "VALUES(?,?,?)",
                              owner, id_of("bbbbbbbb", t), id_of("bbbbbbbb", t - 1)));
        }
    }
    TRY(run_statement(connection,
                      "INSERT INTO project_context(project_id,definition_of_done,blocker_text,"
                      "last_context,version,updated_at) VALUES(?,'全部入住','等钥匙','上次打包',"
                      "3,'2024-02-28T00:00:00Z')",
                      kProject));
    for (int r = 0; r < sizes.records; ++r) {
        char updated[32];
        // Among records 0 to 199, the newest times belong to 167, 139, 111, 83 and 55, all on
        // February 28. None is a multiple of four, so these five stay in scope and fill the
        // baseline's recent records.
        std::snprintf(updated, sizeof updated, "2024-02-%02dT%02d:00:00Z", 1 + r % 28, r % 24);
        TRY(run_statement(connection,
                          "INSERT INTO records(id,owner_id,title,body,record_type,created_at,"
                          "updated_at) VALUES(?,?,'记录','一些正文内容','note',"
                          "'2024-01-01T00:00:00Z',?)",
                          id_of("dddddddd", r), owner, std::string(updated)));
    }
    for (int l = 0; l < sizes.links; ++l) {
        // Links wrap around the records: with 50,000 records, links 8 and 50008 both belong to
        // record 8. This is how a record gets its second link.
        const int record = l % sizes.records;
        std::string type = "task";
        // The default target lies outside project 0, because the offset skips its 100 tasks.
        // Record 8's second link points at task 50108, in project 159, and that one foreign link
        // takes record 8 out of scope.
        std::string target = id_of("bbbbbbbb", kProjectTasks + l % (sizes.tasks - kProjectTasks));
        // Links 0 to 99 name the project and 100 to 199 its tasks. The later branch shifts a
        // second link by one task, so record 150, first linked to task 50, is then linked to task
        // 51 and the two rows differ. Of the 200 linked records 150 remain in scope.
        if (l < kScopedLinks / 2) {
            type = "project";
            target = kProject;
        } else if (l < kScopedLinks) {
            target = id_of("bbbbbbbb", l % kProjectTasks);
        } else if (record < kScopedLinks && record % 4 != 0) {
            // A second link of a scoped record stays in scope, except for one in four.
            target = id_of("bbbbbbbb", (record + 1) % kProjectTasks);
        }
        TRY(run_statement(connection,
                          "INSERT OR IGNORE INTO record_links(record_id,target_type,target_id) "
                          "VALUES(?,?,?)",
                          id_of("dddddddd", record), type, target));
    }
    TRY(transaction.commit());
    // The statistics are stored in the database file, and main opens the baseline connection after
    // this, so both sides plan their queries from the same figures.
    return connection.execute("ANALYZE");
}

// Limits the text by UTF-8 characters, not bytes, and cuts only between characters. With limit 2 a
// string of three Chinese characters keeps its first 6 bytes. The flag is only ever raised, so one
// flag can gather the result of several calls. A NULL column gives an empty string.
std::string cut(const unsigned char* text, std::size_t limit, bool& truncated) {
    std::string value = text ? reinterpret_cast<const char*>(text) : "";
    std::size_t chars = 0, at = 0;
    while (at < value.size()) {
        // The test runs only while bytes remain, so a text of exactly the limit leaves the loop
        // whole and does not raise the flag.
        if (chars == limit) {
            truncated = true;
            return value.substr(0, at);
        }
        const unsigned char lead = static_cast<unsigned char>(value[at]);
        // The lead byte gives the length of the character, which relies on valid UTF-8: below 0x80
        // one byte, below 0xE0 two, below 0xF0 three, otherwise four.
        at += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        ++chars;
    }
    return value;
}
// Keeps SQL NULL as JSON null, where cut would turn it into an empty string. The value is copied,
// so it stays valid after the next step or reset of the statement.
json optional_text(sqlite3_stmt* statement, int column) {
    const auto* text = sqlite3_column_text(statement, column);
    return text ? json(reinterpret_cast<const char*>(text)) : json(nullptr);
}

// The same reads as hand-written statements on their own connection.
struct Baseline {
    // The connection is the first member, so it is destroyed last, after the destructor body has
    // finalized the statements that belong to it.
    bench::DirectConnection direct;
    sqlite3_stmt* project;
    sqlite3_stmt* tasks;
    sqlite3_stmt* dependencies;
    sqlite3_stmt* zone;
    sqlite3_stmt* context;
    sqlite3_stmt* records;
    // Each statement holds a pointer into this string, so it must not be changed or moved once the
    // constructor has run.
    std::string owner;

    Baseline(const std::filesystem::path& file, std::string owner_id)
        : direct(file), owner(std::move(owner_id)) {
        // A deleted, archived, canceled or inactive project gives no row, which snapshot treats as
        // a failure.
        project = direct.prepare(
            "SELECT name,outcome,version,plan_version FROM projects WHERE id=?2 AND owner_id=?1 "
            "AND deleted_at IS NULL AND archived_at IS NULL AND canceled=0 AND status='active'");
        // The inner select packs the minutes and date of the newest live, non-summary plan item
        // into one JSON array, such as [45,"2024-03-06"], so one lookup serves both values. The
        // limit of 101 is one more than allowed, so that snapshot can tell a full project from an
        // overfull one.
        tasks = direct.prepare(
            "SELECT t.id,t.title,t.status,t.waiting,t.waiting_for,t.waiting_note,t.version,"
            "t.parent_task_id,t.default_estimated_minutes,t.completion_criteria,t.status_reason,"
            "s.start_date,s.end_date,t.plan_value,(SELECT json_array(i.estimated_minutes,"
            "i.execution_date) FROM daily_plan_items i WHERE i.owner_id=t.owner_id AND "
            "i.task_id=t.id AND i.removed=0 AND i.is_summary=0 ORDER BY i.created_at DESC,"
            "i.rowid DESC LIMIT 1) FROM tasks t LEFT JOIN project_schedules s ON "
            "s.owner_id=t.owner_id AND s.task_id=t.id WHERE t.owner_id=?1 AND t.project_id=?2 "
            "AND t.deleted_at IS NULL ORDER BY t.created_at,t.id LIMIT 101");
        // The project filter applies to the dependent task only, so a predecessor from another
        // project would still be listed. The order by predecessor carries over into each task's
        // dependency list.
        dependencies = direct.prepare(
            "SELECT d.task_id,d.predecessor_id FROM task_dependencies d JOIN tasks t ON "
            "t.owner_id=d.owner_id AND t.id=d.task_id WHERE d.owner_id=?1 AND t.project_id=?2 "
            "AND t.deleted_at IS NULL ORDER BY d.predecessor_id");
        zone = direct.prepare("SELECT time_zone FROM workspace_settings WHERE owner_id=?1");
        context = direct.prepare(
            "SELECT c.version,c.updated_at,c.definition_of_done,c.blocker_text,c.last_context,"
            "c.restart_hint,c.waiting_note,c.review_date,c.next_action_task_id,"
            "c.next_action_cleared FROM project_context c JOIN projects p ON p.id=c.project_id "
            "WHERE c.project_id=?2 AND p.owner_id=?1 AND p.deleted_at IS NULL");
        // A record needs at least one link to the project or its tasks and must have none to
        // anything else. The inner task selects do not test deleted_at, so links to deleted tasks
        // of the project still count as in scope.
        records = direct.prepare(
            "SELECT r.id,r.version,r.title,r.body,r.record_type,r.updated_at FROM records r "
            "WHERE r.owner_id=?1 AND r.deleted_at IS NULL AND r.id IN (SELECT l.record_id FROM "
            "record_links l WHERE (l.target_type='project' AND l.target_id=?2) OR "
            "(l.target_type='task' AND l.target_id IN (SELECT id FROM tasks WHERE owner_id=?1 "
            "AND project_id=?2))) AND NOT EXISTS (SELECT 1 FROM record_links o WHERE "
            "o.record_id=r.id AND NOT ((o.target_type='project' AND o.target_id=?2) OR "
            "(o.target_type='task' AND o.target_id IN (SELECT id FROM tasks WHERE owner_id=?1 "
            "AND project_id=?2)))) ORDER BY r.updated_at DESC,r.id LIMIT 5");
        // Bindings survive sqlite3_reset, so binding once is enough for all rounds. The zone
        // statement has no ?2; for it the second bind returns SQLITE_RANGE and changes nothing.
        for (auto* statement : {project, tasks, dependencies, zone, context, records}) {
            sqlite3_bind_text(statement, 1, owner.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(statement, 2, kProject.c_str(), -1, SQLITE_STATIC);
        }
    }
    ~Baseline() {
        for (auto* statement : {project, tasks, dependencies, zone, context, records})
            sqlite3_finalize(statement);
    }

    // Returns JSON null when the project has no context row, which recovery_alone counts as 0. The
    // caller opens the transaction.
    json recovery(bool& truncated) {
        json out = nullptr;
        if (sqlite3_step(context) == SQLITE_ROW) {
            out = json::object();
            out["version"] = sqlite3_column_int64(context, 0);
            out["updatedAt"] = optional_text(context, 1);
            const char* names[] = {"definitionOfDone", "blockerText", "lastContext", "restartHint",
                                   "waitingNote"};
            // The names follow the column order of the select from column 2 on: i=3 reads column
            // 5, the restart hint. Changing one list means changing the other.
            for (int i = 0; i < 5; ++i)
                out[names[i]] = cut(sqlite3_column_text(context, 2 + i), 1000, truncated);
            out["reviewDate"] = optional_text(context, 7);
            out["nextActionTaskId"] = optional_text(context, 8);
            out["nextActionCleared"] = sqlite3_column_int64(context, 9) != 0;
        }
        // A statement left in mid-read would hold the read transaction open past COMMIT, so each
        // read ends with a reset.
        sqlite3_reset(context);
        return out;
    }
    json recent_records(bool& truncated) {
        json out = json::array();
        while (sqlite3_step(records) == SQLITE_ROW) {
            // Each record reports its own truncation, so the flag starts fresh here and is merged
            // into the answer's flag afterwards.
            bool cut_here = false;
            json record = {{"id", optional_text(records, 0)},
                           {"version", sqlite3_column_int64(records, 1)},
                           {"title", cut(sqlite3_column_text(records, 2), 120, cut_here)},
                           {"bodyExcerpt", cut(sqlite3_column_text(records, 3), 500, cut_here)},
                           {"recordType", optional_text(records, 4)},
                           {"updatedAt", optional_text(records, 5)}};
            // Added after the object is built, because the title and body cuts inside the
            // initializer are what set the flag.
            record["truncated"] = cut_here;
            truncated = truncated || cut_here;
            out.push_back(std::move(record));
        }
        sqlite3_reset(records);
        return out;
    }

    // All six reads run in one transaction and so see one state of the database. The keys come out
    // sorted, as nlohmann::json does by default; main compares only the length of the text, which
    // key order does not change.
    std::string snapshot() {
        direct.exec("BEGIN");
        bool truncated = false;
        json answer = json::object();
        if (sqlite3_step(project) != SQLITE_ROW) fail("baseline: no project");
        answer["project"] = {{"id", kProject},
                             {"name", cut(sqlite3_column_text(project, 0), 250, truncated)},
                             {"outcome", cut(sqlite3_column_text(project, 1), 2000, truncated)},
                             {"version", sqlite3_column_int64(project, 2)},
                             {"planVersion", sqlite3_column_int64(project, 3)}};
        sqlite3_reset(project);
        // The pairs are loaded in one query and matched to tasks in memory, instead of one query
        // per task. For the seeded project that is 100 tasks against 99 pairs.
        std::vector<std::pair<std::string, std::string>> pairs;
        while (sqlite3_step(dependencies) == SQLITE_ROW) {
            pairs.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(dependencies, 0)),
                               reinterpret_cast<const char*>(sqlite3_column_text(dependencies, 1)));
        }
        sqlite3_reset(dependencies);
        json list = json::array();
        while (sqlite3_step(tasks) == SQLITE_ROW) {
            const std::string id = reinterpret_cast<const char*>(sqlite3_column_text(tasks, 0));
            const bool waiting = sqlite3_column_int64(tasks, 3) == 1;
            // A task with no plan item gets a pair of nulls, so the code below can index item[0]
            // and item[1] without a further test.
            const json item =
                sqlite3_column_type(tasks, 14) == SQLITE_NULL
                    ? json::array({nullptr, nullptr})
                    : json::parse(reinterpret_cast<const char*>(sqlite3_column_text(tasks, 14)));
            json plan = nullptr;
            // With exceptions turned off, malformed text gives a discarded value instead of a
            // throw. That value is not an object, so the plan item's date stays in force.
            if (const auto* value = sqlite3_column_text(tasks, 13))
                plan = json::parse(reinterpret_cast<const char*>(value), nullptr, false);
            json date = item[1];
            // A plan value of kind "date" overrides the date of the latest plan item. If it has no
            // "date" key, the lookup yields null and the date becomes null.
            if (plan.is_object() && plan.value("kind", "") == "date") date = plan["date"];
            json predecessors = json::array();
            for (const auto& [task, predecessor] : pairs)
                if (task == id) predecessors.push_back(predecessor);
            // A waiting task explains itself by whom it waits for plus the note, joined by a
            // space; any other task uses its status reason.
            std::string reason =
                waiting
                    ? std::string(reinterpret_cast<const char*>(sqlite3_column_text(tasks, 4))) +
                          " " + reinterpret_cast<const char*>(sqlite3_column_text(tasks, 5))
                    : reinterpret_cast<const char*>(sqlite3_column_text(tasks, 10));
            json task = json::object();
            task["id"] = id;
            task["title"] = cut(sqlite3_column_text(tasks, 1), 250, truncated);
            // The waiting flag takes precedence over the stored status, which is then not
            // reported.
            task["status"] = waiting ? json("waiting") : optional_text(tasks, 2);
            task["version"] = sqlite3_column_int64(tasks, 6);
            task["parentId"] = optional_text(tasks, 7);
            task["dependencies"] = std::move(predecessors);
            // The latest plan item's estimate comes before the task's default: the seeded tasks
            // report 45 minutes, not 30.
            task["estimatedMinutes"] = item[0].is_null() ? optional_text(tasks, 8) : item[0];
            task["completionCriteria"] = cut(sqlite3_column_text(tasks, 9), 200, truncated);
            task["statusReason"] =
                cut(reinterpret_cast<const unsigned char*>(reason.c_str()), 300, truncated);
            task["plannedStart"] = optional_text(tasks, 11);
            task["plannedEnd"] = optional_text(tasks, 12);
            task["executionDate"] = date;
            list.push_back(std::move(task));
        }
        sqlite3_reset(tasks);
        if (list.size() > 100) fail("baseline: too many tasks");
        if (sqlite3_step(zone) != SQLITE_ROW) fail("baseline: no zone");
        answer["timeZone"] = optional_text(zone, 0);
        sqlite3_reset(zone);
        answer["date"] = "2024-03-02";
        answer["tasks"] = std::move(list);
        answer["source"] = nullptr;
        answer["recovery"] = recovery(truncated);
        answer["recentRecords"] = recent_records(truncated);
        // Written last, because the task loop and both reads above can still raise the flag.
        answer["truncated"] = truncated;
        direct.exec("COMMIT");
        return answer.dump();
    }
    // Gives 1 for a context row and 0 for none, the same count that our_read derives from an
    // optional, so that main can compare the sides.
    std::size_t recovery_alone() {
        direct.exec("BEGIN");
        bool truncated = false;
        const json out = recovery(truncated);
        direct.exec("COMMIT");
        return out.is_null() ? 0 : 1;
    }
    // Gives the number of records, at most five because of the query's limit.
    std::size_t records_alone() {
        direct.exec("BEGIN");
        bool truncated = false;
        const json out = recent_records(truncated);
        direct.exec("COMMIT");
        return out.size();
    }
};

// Each side returns a size: a text length for the snapshot, a row count for the shared reads. Main
// uses it to check that both sides found something and found equally much.
struct Measure {
    const char* name;
    std::function<std::size_t()> ours;
    std::function<std::size_t()> plain;
    // The empty defaults let main list just the label and the two sides.
    std::vector<double> our_samples = {};
    std::vector<double> plain_samples = {};
};

// The size leaves through the reference, so the clock covers just the call to the side and the
// storing of its result.
double timed(const std::function<std::size_t()>& side, std::size_t& size) {
    const auto start = Clock::now();
    size = side();
    return bench::elapsed_ms(start);
}

}  // namespace

int main(int argc, char** argv) {
    Sizes sizes;
    if (argc > 1 && std::strcmp(argv[1], "--quick") == 0) sizes = Sizes{2000, 1000, 2000, 3};
    auto app = bench::start_driver_app("bench_ai_project_context", "tavrin-bench-ai-context-");
    OpenDatabase& database = *app.database;
    if (auto seeded = seed(database, sizes); !seeded) fail("seed: " + seeded.error().text());
    // Opened after seeding, so the tables exist when its statements are prepared.
    Baseline plain(database.pool->options().file, database.owner_id);

    // Runs one shared read in its own transaction on a pooled connection, as the baseline's
    // "alone" methods do with BEGIN and COMMIT, so both sides pay for a transaction.
    const auto our_read = [&](auto read) -> std::size_t {
        auto rows = in_transaction(*database.pool, [&](Connection& connection) {
            return read(connection, database.owner_id, kProject);
        });
        if (!rows) fail("shared read: " + rows.error().text());
        // Chosen at compile time from the read's result type: an optional counts as 0 or 1, a
        // container by its size.
        if constexpr (requires { rows->has_value(); })
            return rows->has_value() ? 1 : 0;
        else
            return rows->size();
    };
    // The lambdas capture by reference; database and plain are declared earlier in main and so
    // outlive this list.
    std::vector<Measure> measures = {
        {"read_ai_project_context",
         [&] {
             auto snapshot = read_ai_project_context(database, kProject);
             if (!snapshot) fail("snapshot: " + snapshot.error().text());
             return payload::write_json(*snapshot).size();
         },
         [&] { return plain.snapshot().size(); }},
        {"recovery-context read", [&] { return our_read(read_recovery_context); },
         [&] { return plain.recovery_alone(); }},
        {"scoped-records read", [&] { return our_read(read_scoped_records); },
         [&] { return plain.records_alone(); }},
    };
    for (Measure& measure : measures) {
        std::size_t ours = 0, theirs = 0;
        // The bound is inclusive because round 0 is dropped: 42 passes give the 41 samples of a
        // full run.
        for (int round = 0; round <= sizes.rounds; ++round) {
            const double plain_ms = timed(measure.plain, theirs);
            const double our_ms = timed(measure.ours, ours);
            if (round == 0) continue;  // warms both sides up
            measure.plain_samples.push_back(plain_ms);
            measure.our_samples.push_back(our_ms);
        }
        // The sizes are those of the last round. Zero is tested first, since two empty answers
        // would pass the equality test below.
        if (ours == 0 || theirs == 0) fail(std::string(measure.name) + ": a side read nothing");
        // The snapshot texts have the same length (the baseline's date is fixed); the shared
        // reads agree on their row counts.
        if (ours != theirs) fail(std::string(measure.name) + ": the sides answer differently");
    }
    std::printf("AI project context, %d tasks, %d records, %d record links (%d in scope)\n",
                sizes.tasks, sizes.records, sizes.links, kScopedLinks);
    std::printf("| read | ours median ms | plain median ms | ratio | target | result |\n");
    std::printf("|---|---|---|---|---|---|\n");
    for (const Measure& measure : measures) {
        const double ours = bench::percentile(measure.our_samples, 0.5);
        const double theirs = bench::percentile(measure.plain_samples, 0.5);
        // A ratio above 1.3 changes the printed verdict but not the exit code; what stops the run
        // are the failed reads and unequal sizes above.
        const double ratio = ours / theirs;
        std::printf("| %s | %.3f | %.3f | %.2f | <= 1.30 | %s |\n", measure.name, ours, theirs,
                    ratio, ratio <= 1.3 ? "ok" : "OVER");
    }
    std::filesystem::remove_all(bench::driver_run().root);
    return 0;
}
