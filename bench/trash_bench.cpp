// `trash_command` deleting a three-level tree ("cascade") in a workspace of 10,000 live tasks,
// each call carrying all 10,000 [id, version] pairs, and `trash_snapshot` over the same tasks with
// 1,000 open batches. Ours goes through the dispatcher with the page's argument text (decoding
// included); the baseline, on its own connection to the same file with the same pragmas, parses
// the same argument with nlohmann::json and runs the same reads and writes as plain prepared
// statements (the open batches through `trash_owner`, the template and link counts per project
// through their keys). Both sides alternate round by round, each on a fresh tree of its own.
// The snapshot's baseline writes the same answer by nlohmann::json (checked to write the same
// bytes first). Target: each median within 1.5x of its baseline. The delete also prints its
// floor: the baseline's delete run on a command worker, on a third tree each round. Then the live tasks grow to
// 100,000 and the whole `trash_snapshot` is measured against the same plain form; target 1.3x.
//
//   bench_trash [--quick]
// --quick: small sizes and few rounds; CI runs it to see that both sides do their work.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/dispatcher.h"
#include "driver_app.h"
#include "driver_support.h"
#include "platform/process_defaults.h"
#include "runtime/clock.h"
#include "store/restore.h"
#include "store/trash/trash_rows.h"
#include "store/trash/trash_snapshot.h"
#include "time/instant.h"

namespace {

using bench::Clock;
using bench::elapsed_ms;
using bench::fail;
using nlohmann::json;

// Seven ints in a fixed order, because --quick replaces them in one braced list. `tasks` must
// exceed the size of a tree, 1 + 10 + 100 = 111 by default, since `seed` leaves that many out.
struct Sizes {
    int tasks = 10000;
    int batches = 1000;
    int projects = 100;
    int fanout = 10;  // a tree: one root, `fanout` children, `fanout`² grandchildren
    int rounds = 21;  // the first round warms up
    // Has to be above `tasks`, because the added rows are numbered from `tasks` up to one below
    // this value.
    int large_tasks = 100000;  // the whole-snapshot row's live tasks, grown from the first
    int large_rounds = 11;
};

constexpr const char* kAt = "2024-04-28T10:00:00Z";

// The eight-character prefix keeps the kinds of row apart: 0000aaaa for plain tasks, 0000bbbb for
// projects, 0000cccc for tree tasks, 0000dddd for operations. The padded number makes text order
// follow number order, which remove_tree's search profits from.
std::string id_of(const char* prefix, int n) {
    char text[40];
    std::snprintf(text, sizeof text, "%s-0000-4000-8000-%012d", prefix, n);
    return text;
}

// Owns the statements prepared through it; the pointers it hands out are borrowed and end with it.
class Direct : public bench::DirectConnection {
  public:
    using DirectConnection::DirectConnection;
    // Runs before the base destructor, so the statements go while the connection part still
    // exists.
    ~Direct() {
        for (sqlite3_stmt* s : statements_) sqlite3_finalize(s);
    }
    sqlite3_stmt* prepare(const char* sql) {
        statements_.push_back(DirectConnection::prepare(sql));
        return statements_.back();
    }
    // Resets whatever was prepared here, finished or not. Both the delete and the reads call it
    // just before COMMIT, so that no statement stays on a row and keeps its read open past the
    // transaction.
    void reset_all() {
        for (sqlite3_stmt* s : statements_) sqlite3_reset(s);
    }

  private:
    std::vector<sqlite3_stmt*> statements_;
};

// The pointer is bound without a copy, so the string has to outlive the stepping, including later
// calls of `next`.
void bind(sqlite3_stmt* stmt, int index, const std::string& value) {
    sqlite3_bind_text(stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
}

// Starts a statement afresh: resets it, binds all the arguments as text and fetches the first row.
// True means a row is ready to read, false that there is none. Further rows come from `next`.
template <class... Args>
bool step(sqlite3_stmt* stmt, const Args&... args) {
    sqlite3_reset(stmt);
    // Parameters count from 1: step(dependencies, owner, row.id) binds the owner to ?1 and the
    // task to ?2, which that query uses twice.
    int index = 0;
    (bind(stmt, ++index, args), ...);
    const int rc = sqlite3_step(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) fail(sqlite3_errmsg(sqlite3_db_handle(stmt)));
    return rc == SQLITE_ROW;
}
// Moves on without rebinding, so the strings given to `step` must still be alive. An error ends
// the run instead of looking like the end of the rows.
bool next(sqlite3_stmt* stmt) {
    const int rc = sqlite3_step(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) fail(sqlite3_errmsg(sqlite3_db_handle(stmt)));
    return rc == SQLITE_ROW;
}
// Returns a copy, because SQLite's pointer ends with the next step or reset. NULL reads as an
// empty string here; use `nullable` where the two must stay apart.
std::string text(sqlite3_stmt* stmt, int column) {
    const auto* t = sqlite3_column_text(stmt, column);
    return t ? std::string(reinterpret_cast<const char*>(t),
                           static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)))
             : std::string();
}
// Keeps SQL NULL as JSON null. The tree search relies on it to tell a task without a parent, and
// the answers write it out as null.
json nullable(sqlite3_stmt* stmt, int column) {
    if (sqlite3_column_type(stmt, column) == SQLITE_NULL) return nullptr;
    return text(stmt, column);
}

// A deadline as the answer writes it (to the millisecond, cut).
std::string millis_text(const UtcInstant& instant) {
    return trash_clock_text(Instant(instant.seconds) + std::chrono::nanoseconds(instant.nanoseconds));
}

// Project, parent and section are json values, so a NULL column passes into the saved payload as
// null without a separate flag.
struct LiveRow {
    std::string id, title;
    std::int64_t version = 0;
    json project, parent, section;
};

// The plain-statement side of the comparison: one delete and two forms of the snapshot, all on
// statements prepared once. It borrows the connection, and its methods open and close their own
// transactions, so they must not be called inside one.
struct Baseline {
    explicit Baseline(Direct& d)
        : direct(d),
          replay(d.prepare("SELECT kind,payload FROM sync_outbox WHERE owner_id=? AND "
                           "operation_id=?")),
          live(d.prepare("SELECT id,title,version,project_id,parent_task_id,section_id FROM tasks "
                         "WHERE owner_id=? AND deleted_at IS NULL ORDER BY id")),
          dependencies(d.prepare("SELECT task_id,predecessor_id FROM task_dependencies WHERE "
                                 "owner_id=?1 AND (task_id=?2 OR predecessor_id=?2)")),
          dependencies_delete(d.prepare("DELETE FROM task_dependencies WHERE owner_id=?1 AND "
                                        "(task_id=?2 OR predecessor_id=?2)")),
          links(d.prepare("SELECT record_id FROM record_links WHERE target_type=? AND "
                          "target_id=?")),
          links_delete(d.prepare("DELETE FROM record_links WHERE target_type=? AND target_id=?")),
          tombstone(d.prepare(
              "INSERT INTO deletion_tombstones(entity_type,entity_id,operation_id,deleted_at,"
              "restored_at) VALUES(?,?,?,?,NULL) ON CONFLICT(entity_type,entity_id) DO UPDATE SET "
              "operation_id=excluded.operation_id,deleted_at=excluded.deleted_at,"
              "restored_at=NULL")),
          mark(d.prepare("UPDATE tasks SET deleted_at=?,version=version+1 WHERE id=?")),
          batch(d.prepare("INSERT INTO trash_batches(id,owner_id,target_type,target_id,title,"
                          "deleted_at,restored_at,payload,recovery_started_at) "
                          "VALUES(?,?,'task',?,?,?,NULL,?,?)")),
          journal(d.prepare("INSERT INTO content_events(id,owner_id,entity_id,kind,occurred_at,"
                            "payload) VALUES(?,?,?,'trash',?,?)")),
          outbox(d.prepare("INSERT INTO sync_outbox(operation_id,owner_id,device_id,"
                           "protocol_version,kind,payload,created_at) "
                           "VALUES(?,?,?,1,'trash',?,?)")),
          settings(d.prepare("SELECT recovery_days,version FROM trash_settings WHERE owner_id=?")),
          projects(d.prepare("SELECT id,name,version FROM projects WHERE owner_id=? AND "
                             "deleted_at IS NULL ORDER BY name,id")),
          templates(d.prepare("SELECT count(*) FROM recurrence_templates WHERE owner_id=? AND "
                              "project_id=? AND enabled=1")),
          project_links(d.prepare("SELECT count(*) FROM record_links WHERE target_type='project' "
                                  "AND target_id=?")),
          batches(d.prepare(
              "SELECT id,target_id,target_type,title,deleted_at,recovery_started_at,"
              "json_array_length(payload,'$.deletedIds'),json_array_length(payload,'$.tasks'),"
              "json_extract(payload,'$.tasks[0].parentTaskId') FROM trash_batches WHERE "
              "owner_id=? AND restored_at IS NULL ORDER BY deleted_at DESC,id")),
          target(d.prepare("SELECT version,deleted_at,project_id FROM tasks WHERE id=? AND "
                           "owner_id=?")) {}

    // The rows come back in id order, which remove_tree needs for its comparison with the sorted
    // pairs. They are copied out, so other statements can run freely while the list is in use.
    std::vector<LiveRow> read_live(const std::string& owner) {
        std::vector<LiveRow> rows;
        for (bool row = step(live, owner); row; row = next(live)) {
            rows.push_back(LiveRow{text(live, 0), text(live, 1), sqlite3_column_int64(live, 2),
                                   nullable(live, 3), nullable(live, 4), nullable(live, 5)});
        }
        return rows;
    }

    // Deletes the task `action.id` with everything below it and stores what a restore would need
    // in one batch row. `started` is the moment from which the recovery time counts; it is passed
    // in so that the caller fixes it before the clock runs.
    void remove_tree(const std::string& argument, const std::string& owner,
                     const std::string& device, const std::string& started) {
        // `command` and `action` point into `parsed`, so it must live as long as they are used.
        const json parsed = json::parse(argument);
        const json& command = parsed["command"];
        const json& action = command["action"];
        const std::string op = command["operationId"], root = action["id"];
        // The write lock is taken before the checks, so the list that was compared is the list
        // that gets changed.
        direct.exec("BEGIN IMMEDIATE");
        if (step(replay, owner, op)) fail("baseline replay");
        const std::vector<LiveRow> rows = read_live(owner);
        std::vector<std::pair<std::string, std::int64_t>> sent;
        sent.reserve(action["expectedTasks"].size());
        for (const auto& pair : action["expectedTasks"]) sent.emplace_back(pair[0], pair[1]);
        std::sort(sent.begin(), sent.end());
        // Equal sizes are settled first, so sent[i] stays in range, and the loop stops at the
        // first pair that differs.
        bool same = sent.size() == rows.size();
        for (std::size_t i = 0; same && i < rows.size(); ++i)
            same = sent[i].first == rows[i].id && sent[i].second == rows[i].version;
        if (!same) fail("baseline list");
        // The iterator points into `rows`, which is const and therefore stays valid until the
        // title is used for the batch.
        const auto found = std::find_if(rows.begin(), rows.end(),
                                        [&](const LiveRow& row) { return row.id == root; });
        if (found == rows.end() || found->version != action["expectedVersion"]) fail("target");
        // `ids` keeps the order of discovery with the root first and becomes deletedIds; `members`
        // answers quickly whether a task is already in the tree.
        std::vector<std::string> ids{root};
        std::set<std::string> members{root};
        // Sweeps over the list until a sweep adds nothing, so the result does not depend on row
        // order. plant_tree numbers parents below their children, so in id order one sweep finds
        // the other 110 tasks of a 111-task tree and a second one confirms the end.
        for (bool added = true; added;) {
            added = false;
            for (const LiveRow& row : rows) {
                // The type is tested first, because asking a null parent for a string would throw.
                // The test against `members` keeps a task from being added twice and lets the loop
                // end.
                if (row.parent.is_string() && members.count(row.parent.get<std::string>()) &&
                    !members.count(row.id)) {
                    members.insert(row.id);
                    ids.push_back(row.id);
                    added = true;
                }
            }
        }
        json saved_tasks = json::array(), saved_links = json::array();
        std::vector<std::pair<std::string, std::string>> pairs;
        for (const LiveRow& row : rows) {
            if (!members.count(row.id)) continue;
            // Saved before the tasks are marked, so the payload holds the versions from before the
            // delete. The snapshot later reads the length of this array and the parent of its
            // first entry.
            saved_tasks.push_back({{"id", row.id},
                                   {"title", row.title},
                                   {"version", row.version},
                                   {"projectId", row.project},
                                   {"parentTaskId", row.parent},
                                   {"sectionId", row.section}});
            // The rows are read out before the next statement deletes them; after that the batch
            // payload is where they are kept. The seeded data has no dependencies, so what is
            // measured here is the cost of the lookups.
            for (bool r = step(dependencies, owner, row.id); r; r = next(dependencies))
                pairs.emplace_back(text(dependencies, 0), text(dependencies, 1));
            step(dependencies_delete, owner, row.id);
        }
        // A named string, because it is bound without a copy and must last through the `next`
        // calls of the loop below.
        const std::string type = "task";
        for (const std::string& id : ids) {
            for (bool r = step(links, type, id); r; r = next(links))
                saved_links.push_back(
                    {{"recordId", text(links, 0)}, {"targetType", type}, {"targetId", id}});
            step(links_delete, type, id);
            // An earlier tombstone of the same task is overwritten and its restored_at cleared, so
            // an id that is deleted again does not fail on the key.
            step(tombstone, type, id, op, std::string(kAt));
        }
        // Setting deleted_at takes the tasks out of the live list, and the version goes up by one,
        // from 0 to 1 for a freshly planted task.
        for (const std::string& id : ids) step(mark, std::string(kAt), id);
        // std::unique removes equal neighbours only, hence the sort before it. It also gives the
        // payload a fixed order.
        std::sort(pairs.begin(), pairs.end());
        pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
        const json payload = {{"tasks", saved_tasks},
                              {"deletedIds", ids},
                              {"links", saved_links},
                              {"dependencies", pairs},
                              {"mode", "cascade"}};
        // The operation id serves as the batch id. deleted_at gets the command's fixed time, while
        // recovery_started_at gets `started`, the column the snapshot works its deadline out from.
        step(batch, op, owner, root, found->title, std::string(kAt), payload.dump(), started);
        // From here on `text` is this string and hides the column reader of the same name. Journal
        // and outbox store the same text.
        const std::string text = command.dump();
        step(journal, op, owner, op, std::string(kAt), text);
        step(outbox, op, owner, device, text, std::string(kAt));
        direct.reset_all();
        direct.exec("COMMIT");
    }

    // Copies every value out; answers the number of open batches.
    std::size_t snapshot(const std::string& owner, Instant now) {
        // Collects the values as json so that they are really copied out of SQLite; the list
        // itself is dropped at the end.
        std::vector<json> values;
        values.reserve(16384);
        // Puts all the reads into one transaction, so live tasks, projects and batches come from
        // the same state of the file.
        direct.exec("BEGIN");
        for (const LiveRow& row : read_live(owner)) values.push_back(row.id);
        // The recovery time is 30 days when the owner has no settings row.
        std::int64_t days = 30;
        if (step(settings, owner)) days = sqlite3_column_int64(settings, 0);
        for (bool r = step(projects, owner); r; r = next(projects)) {
            const std::string id = text(projects, 0);
            // A bare count(*) yields exactly one row even for zero matches, so the results of
            // these two steps need no test.
            step(templates, owner, id);
            step(project_links, id);
            values.push_back(json::array({id, text(projects, 1), sqlite3_column_int64(projects, 2),
                                          sqlite3_column_int64(templates, 0),
                                          sqlite3_column_int64(project_links, 0)}));
        }
        std::size_t open = 0;
        for (bool r = step(batches, owner); r; r = next(batches)) {
            ++open;
            const std::string target_id = text(batches, 1);
            json version = nullptr, project = nullptr;
            // The target may have no row, as with the seeded batches, whose target ids are not in
            // the tasks table. Version and project then stay null.
            if (step(target, target_id, owner)) {
                // The version is filled in only while the task is still deleted; a live task
                // leaves it null.
                if (sqlite3_column_type(target, 1) != SQLITE_NULL)
                    version = sqlite3_column_int64(target, 0);
                project = nullable(target, 2);
            }
            auto deadline = parse_restore_time(text(batches, 5), days);
            if (!deadline) fail("baseline deadline");
            // Simple means one saved task without a parent. json_extract turns a JSON null into
            // SQL NULL, so a seeded batch counts as simple, while a planted tree with its 111
            // saved tasks does not.
            const bool simple = sqlite3_column_int64(batches, 7) == 1 &&
                                sqlite3_column_type(batches, 8) == SQLITE_NULL;
            values.push_back(json::array(
                {text(batches, 0), target_id, version, project, text(batches, 2), text(batches, 3),
                 text(batches, 4), text(batches, 5), sqlite3_column_int64(batches, 6), simple,
                 utc_text(*deadline), before_deadline(now, *deadline)}));
        }
        direct.reset_all();
        direct.exec("COMMIT");
        return open;
    }

    // The whole answer by the same statements, written by nlohmann::json in the answer's member
    // order (each open batch's members in byte order, as the core keeps them).
    std::string snapshot_text(const std::string& owner, Instant now) {
        using ordered = nlohmann::ordered_json;
        // ordered_json keeps members in the order they are added. Plain json would sort them, and
        // the byte comparison in main would fail.
        ordered answer = ordered::object();
        direct.exec("BEGIN");
        ordered tasks = ordered::array();
        // Writes the rows straight into the answer, without the LiveRow list in between.
        for (bool r = step(live, owner); r; r = next(live)) {
            tasks.push_back(ordered{{"id", text(live, 0)},
                                    {"title", text(live, 1)},
                                    {"version", sqlite3_column_int64(live, 2)},
                                    {"projectId", nullable(live, 3)},
                                    {"parentTaskId", nullable(live, 4)},
                                    {"sectionId", nullable(live, 5)}});
        }
        // Without a settings row the answer carries 30 days and version 0.
        std::int64_t days = 30, version = 0;
        if (step(settings, owner)) {
            days = sqlite3_column_int64(settings, 0);
            version = sqlite3_column_int64(settings, 1);
        }
        ordered projects_list = ordered::array();
        for (bool r = step(projects, owner); r; r = next(projects)) {
            const std::string id = text(projects, 0);
            step(templates, owner, id);
            step(project_links, id);
            projects_list.push_back(ordered{{"id", id},
                                            {"title", text(projects, 1)},
                                            {"version", sqlite3_column_int64(projects, 2)},
                                            {"templateCount", sqlite3_column_int64(templates, 0)},
                                            {"linkCount", sqlite3_column_int64(project_links, 0)}});
        }
        ordered entries = ordered::array();
        for (bool r = step(batches, owner); r; r = next(batches)) {
            const std::string target_id = text(batches, 1);
            ordered task_version = nullptr, project = nullptr;
            if (step(target, target_id, owner)) {
                if (sqlite3_column_type(target, 1) != SQLITE_NULL)
                    task_version = sqlite3_column_int64(target, 0);
                project = nullable(target, 2);
            }
            auto deadline = parse_restore_time(text(batches, 5), days);
            if (!deadline) fail("baseline deadline");
            const bool simple = sqlite3_column_int64(batches, 7) == 1 &&
                                sqlite3_column_type(batches, 8) == SQLITE_NULL;
            // The order of these members is the order in the text, so moving one changes the
            // bytes. simpleTask is written as 1 or 0, whereas canRestore is a JSON boolean.
            entries.push_back(ordered{{"canRestore", before_deadline(now, *deadline)},
                                      {"deletedAt", text(batches, 4)},
                                      {"expiresAt", millis_text(*deadline)},
                                      {"id", text(batches, 0)},
                                      {"projectId", std::move(project)},
                                      {"recoveryStartedAt", text(batches, 5)},
                                      {"simpleTask", simple ? 1 : 0},
                                      {"targetType", text(batches, 2)},
                                      {"taskCount", sqlite3_column_int64(batches, 6)},
                                      {"taskId", target_id},
                                      {"title", text(batches, 3)},
                                      {"version", std::move(task_version)}});
        }
        direct.reset_all();
        direct.exec("COMMIT");
        // The members are added in the answer's order, not in the order of reading: settings were
        // read second but come fourth.
        answer["tasks"] = std::move(tasks);
        answer["projects"] = std::move(projects_list);
        answer["entries"] = std::move(entries);
        answer["settings"] = ordered{{"recoveryDays", days}, {"version", version}};
        answer["recoveryPolicy"] = kRecoveryPolicy;
        return answer.dump();
    }

    Direct& direct;
    // Borrowed from `direct`, which finalizes them; this object must not be used after it is gone.
    sqlite3_stmt *replay, *live, *dependencies, *dependencies_delete, *links, *links_delete,
        *tombstone, *mark, *batch, *journal, *outbox, *settings, *projects, *templates,
        *project_links, *batches, *target;
};

// A fresh three-level tree under project 0, named by `tree`; answers its root.
std::string plant_tree(Direct& direct, const std::string& owner, const Sizes& sizes, int tree) {
    // Prepared anew for each tree and owned by the given Direct until that is destroyed.
    sqlite3_stmt* insert = direct.prepare(
        "INSERT INTO tasks(id,owner_id,title,project_id,parent_task_id,source,created_at) "
        "VALUES(?,?,'树',?,?,'temporary','2024-04-01T00:00:00Z')");
    const std::string project = id_of("0000bbbb", 0);
    // Each tree has a range of 100,000 numbers to itself: node 12 of tree 4 is number 400012. A
    // tree must stay smaller than that, or it would run into the next one's ids.
    const auto node = [&](int n) { return id_of("0000cccc", tree * 100000 + n); };
    // A null `parent` marks the root. The strings are bound without a copy, so the callers pass
    // names that live through the call.
    const auto add = [&](const std::string& id, const std::string* parent) {
        sqlite3_reset(insert);
        bind(insert, 1, id);
        bind(insert, 2, owner);
        bind(insert, 3, project);
        if (parent) {
            bind(insert, 4, *parent);
        } else {
            sqlite3_bind_null(insert, 4);
        }
        if (sqlite3_step(insert) != SQLITE_DONE) fail(sqlite3_errmsg(direct.raw()));
    };
    direct.exec("BEGIN");
    const std::string root = node(0);
    add(root, nullptr);
    // Numbers run depth first. With a fanout of 10 the root is 0, the first child 1 with
    // grandchildren 2 to 11, the second child 12, and the last node is 110.
    int n = 1;
    for (int c = 0; c < sizes.fanout; ++c) {
        const std::string child = node(n++);
        add(child, &root);
        for (int g = 0; g < sizes.fanout; ++g) add(node(n++), &child);
    }
    direct.exec("COMMIT");
    sqlite3_reset(insert);
    return root;
}

void seed(Direct& direct, const std::string& owner, const Sizes& sizes) {
    // The size of one tree, kept free below so that seeded tasks and a planted tree together make
    // up sizes.tasks.
    const int tree = 1 + sizes.fanout + sizes.fanout * sizes.fanout;
    // Gathers the whole seed in one script with a single transaction, so there is no commit per
    // row.
    std::string sql = "BEGIN;";
    // Each project gets a recurrence template and a linked record, so the snapshot's counts per
    // project have rows to look at.
    for (int p = 0; p < sizes.projects; ++p) {
        const std::string id = id_of("0000bbbb", p);
        sql +=
            "INSERT INTO projects(id,owner_id,name,outcome,priority,version,created_at) "
            "VALUES('" +
            id + "','" + owner + "','项目 " + std::to_string(p) +
            "','',0,0,'2024-01-01T00:00:00Z');";
        sql +=
            "INSERT INTO recurrence_templates(id,owner_id,title,project_id,start_date,"
            "time_zone,interval_days) VALUES('" +
            id_of("0000eeee", p) + "','" + owner + "','模板','" + id + "','2024-01-01','UTC',1);";
        sql +=
            "INSERT INTO records(id,owner_id,title,body,record_type,created_at,updated_at) "
            "VALUES('" +
            id_of("0000ffff", p) + "','" + owner +
            "','记录','','note','2024-01-01T00:00:00Z','2024-01-01T00:00:00Z');";
        sql += "INSERT INTO record_links(record_id,target_type,target_id) VALUES('" +
               id_of("0000ffff", p) + "','project','" + id + "');";
    }
    // With the default sizes this makes 10,000 - 111 = 9,889 tasks, dealt out to the projects in
    // turn: task 205 goes to project 5 of 100.
    for (int t = 0; t < sizes.tasks - tree; ++t) {
        sql += "INSERT INTO tasks(id,owner_id,title,project_id,source,created_at) VALUES('" +
               id_of("0000aaaa", t) + "','" + owner + "','任务','" +
               id_of("0000bbbb", t % sizes.projects) + "','temporary','2024-01-01T00:00:00Z');";
    }
    for (int b = 0; b < sizes.batches; ++b) {
        char started[32];
        // The day runs from 01 to 28 and starts over, so batch 28 has the same time as batch 0.
        // Many batches share a time, and the list orders them by id within it.
        std::snprintf(started, sizeof started, "2024-04-%02dT08:30:00.000Z", 1 + b % 28);
        // No task is created for this id, so these batches take the snapshot's path for a target
        // that is not found.
        const std::string target = id_of("00009999", b);
        // The payload is written by hand in the shape remove_tree stores, with one task and a null
        // parent. A change to the fields the batch query reads has to be made in both places.
        sql +=
            "INSERT INTO trash_batches(id,owner_id,target_type,target_id,title,deleted_at,"
            "payload,recovery_started_at) VALUES('" +
            id_of("00008888", b) + "','" + owner + "','task','" + target + "','已删','" + started +
            "','{\"tasks\":[{\"id\":\"" + target +
            "\",\"title\":\"已删\",\"version\":0,\"projectId\":null,\"parentTaskId\":null,"
            "\"sectionId\":null}],\"deletedIds\":[\"" +
            target + "\"],\"links\":[],\"dependencies\":[],\"mode\":\"cascade\"}','" + started +
            "');";
    }
    // ANALYZE comes after the commit, so the planner's statistics describe the seeded tables.
    sql += "COMMIT;ANALYZE;";
    direct.exec(sql);
}

// SQLite builds the whole list as one JSON text in a single row, which is parsed here. The
// aggregate gives a row even when no task is live.
json live_pairs(sqlite3_stmt* pairs, const std::string& owner) {
    step(pairs, owner);
    const json list = json::parse(text(pairs, 0));
    // Ends the read on this connection, which would otherwise stay open while the timed commands
    // run.
    sqlite3_reset(pairs);
    return list;
}

// expectedVersion is fixed at 0, so the root has to be a freshly planted task that nothing has
// changed yet.
std::string argument(const std::string& op, const std::string& root, const json& pairs) {
    const json action = {{"type", "delete"},      {"targetType", "task"}, {"id", root},
                         {"expectedVersion", 0},  {"mode", "cascade"},    {"confirmAll", false},
                         {"expectedTasks", pairs}};
    return json{{"command", {{"operationId", op}, {"occurredAt", kAt}, {"action", action}}}}.dump();
}


// Compares medians, so a few slow rounds hardly count. With a target of 1.5, 3.0 ms against 2.5 ms
// gives 1.20 and "ok"; a ratio equal to the target still passes. It only prints and leaves the
// exit status alone.
void report(const char* what, const std::vector<double>& ours, const std::vector<double>& base,
            double target) {
    const double ratio = bench::median(ours) / bench::median(base);
    std::printf("| %s | %.3f | %.3f | %.2f | <= %.2f | %s |\n", what, bench::median(ours),
                bench::median(base), ratio, target, ratio <= target ? "ok" : "OVER");
}

}  // namespace

int main(int argc, char** argv) {
    Sizes sizes;
    for (int i = 1; i < argc; ++i) {
        // In member order: 300 tasks, 20 batches, 5 projects, fanout 3, 3 rounds, 600 large tasks,
        // 3 large rounds. A tree then has 1 + 3 + 9 = 13 tasks.
        if (std::strcmp(argv[i], "--quick") == 0) sizes = Sizes{300, 20, 5, 3, 3, 600, 3};
    }
    // The commands run under the program's own process settings (its one allocator heap for all
    // threads above all), so that they cost what they cost in the program.
    apply_process_defaults();
    bench::DriverApp app = bench::start_driver_app("bench_trash", "tavrin-bench-trash-");
    AppState& state = *app.state;
    const std::string owner = app.database->owner_id;
    const std::string device = app.database->device_id;
    // Opened after the driver app has set up the database, and declared before `baseline`, which
    // borrows it.
    Direct direct(state.database.database_file);
    seed(direct, owner, sizes);
    Baseline baseline(direct);
    // Trees are planted and the argument's pairs read on a connection of their own: on the
    // baseline's, its page cache would hold the task pages the pairs just read, where the core's
    // connection, which did not write, starts each call from the file.
    Direct fixture(state.database.database_file);
    // The inner query sorts first, so the aggregate takes its rows in id order.
    sqlite3_stmt* pairs = fixture.prepare(
        "SELECT json_group_array(json_array(id,version)) FROM (SELECT id,version FROM tasks WHERE "
        "owner_id=? AND deleted_at IS NULL ORDER BY id)");

    // The snapshot's plain form must write the same bytes as the command.
    auto same_snapshot_answer = [&] {
        // The two sides read one after the other and nothing writes in between, so a difference in
        // the bytes comes from how an answer is made.
        CommandAnswer read = dispatch_and_wait(state, "trash_snapshot", "{}");
        if (!read.result) fail("trash_snapshot: " + read.result.error());
        const std::string base = baseline.snapshot_text(owner, current_time());
        if (*read.result != base)
            fail("trash_snapshot and the plain statements wrote different answers (" +
                 std::to_string(read.result->size()) + " and " + std::to_string(base.size()) +
                 " bytes)");
    };
    // Checked before anything is timed: a comparison of different answers would mean nothing.
    same_snapshot_answer();

    std::vector<double> ours_delete, base_delete, floor_delete, ours_read, base_read;
    std::size_t answer_bytes = 0;
    // Round r uses the numbers 3r, 3r+1 and 3r+2 for its trees and operations, so round 5 has 15,
    // 16 and 17 and no id is used twice.
    for (int round = 0; round < sizes.rounds; ++round) {
        const bool record = round > 0;
        // Ours.
        std::string root = plant_tree(fixture, owner, sizes, 3 * round);
        // The pairs are read after planting, because the list must include the new tree. Planting,
        // reading and writing the argument all stay outside the timed span.
        std::string text = argument(id_of("0000dddd", 3 * round), root, live_pairs(pairs, owner));
        auto start = Clock::now();
        CommandAnswer deleted = dispatch_and_wait(state, "trash_command", text);
        const double delete_ms = elapsed_ms(start);
        // A delete that worked answers with the text "null"; anything else ends the run.
        if (!deleted.result || *deleted.result != "null")
            fail("trash_command: " + (deleted.result ? *deleted.result : deleted.result.error()));
        // Read straight after the delete, so the answer already includes the batch just made.
        start = Clock::now();
        CommandAnswer read = dispatch_and_wait(state, "trash_snapshot", "{}");
        const double read_ms = elapsed_ms(start);
        if (!read.result) fail("trash_snapshot: " + read.result.error());
        answer_bytes = read.result->size();
        if (record) {
            ours_delete.push_back(delete_ms);
            ours_read.push_back(read_ms);
        }
        // The baseline, on a tree of its own.
        root = plant_tree(fixture, owner, sizes, 3 * round + 1);
        text = argument(id_of("0000dddd", 3 * round + 1), root, live_pairs(pairs, owner));
        const std::string started = trash_clock_text(current_time());
        start = Clock::now();
        baseline.remove_tree(text, owner, device, started);
        const double base_delete_ms = elapsed_ms(start);
        start = Clock::now();
        if (baseline.snapshot_text(owner, current_time()).empty()) fail("empty baseline answer");
        const double base_read_ms = elapsed_ms(start);
        // Counts the seeded batches, three from each earlier round and two from this one: 1,002 in
        // round 0 and 1,005 in round 1 with the default sizes. This second read is not timed.
        if (baseline.snapshot(owner, current_time()) !=
            static_cast<std::size_t>(sizes.batches + 3 * round + 2))
            fail("baseline lost batches");
        if (record) {
            base_delete.push_back(base_delete_ms);
            base_read.push_back(base_read_ms);
        }
        // The delete's floor: the baseline's delete run on a command worker, on a third tree.
        root = plant_tree(fixture, owner, sizes, 3 * round + 2);
        text = argument(id_of("0000dddd", 3 * round + 2), root, live_pairs(pairs, owner));
        const std::string floor_started = trash_clock_text(current_time());
        start = Clock::now();
        // The baseline's connection is used from another thread here while this one waits. The
        // lambda refers to locals of this loop, so the call must not return before it has run.
        bench::run_on_command_worker(
            state, [&] { baseline.remove_tree(text, owner, device, floor_started); });
        if (record) floor_delete.push_back(elapsed_ms(start));
    }
    // The whole snapshot of a larger workspace against the same statements written by
    // nlohmann::json, which must write the same bytes.
    direct.exec("WITH RECURSIVE n(i) AS (SELECT " + std::to_string(sizes.tasks) +
                " UNION ALL SELECT i+1 FROM n WHERE i+1<" + std::to_string(sizes.large_tasks) +
                ") INSERT INTO tasks(id,owner_id,title,project_id,source,created_at) SELECT "
                "printf('0000aaaa-0000-4000-8000-%012d',i),'" + owner +
                "','任务',printf('0000bbbb-0000-4000-8000-%012d',i%" +
                std::to_string(sizes.projects) +
                "),'temporary','2024-01-01T00:00:00Z' FROM n; ANALYZE;");
    // Checked again, since the larger list gives a new answer that has not been compared yet.
    same_snapshot_answer();
    std::vector<double> ours_large, base_large;
    // These rounds only read, so they need no fresh trees. Round 0 warms up both sides and is not
    // recorded.
    for (int round = 0; round < sizes.large_rounds; ++round) {
        auto start = Clock::now();
        CommandAnswer read = dispatch_and_wait(state, "trash_snapshot", "{}");
        const double read_ms = elapsed_ms(start);
        if (!read.result) fail("trash_snapshot: " + read.result.error());
        start = Clock::now();
        if (baseline.snapshot_text(owner, current_time()).empty()) fail("empty baseline answer");
        const double base_ms = elapsed_ms(start);
        if (round > 0) {
            ours_large.push_back(read_ms);
            base_large.push_back(base_ms);
        }
    }
    // Closes the app's connections before the results are printed and the run's directory is
    // removed.
    app.database->pool->close();
    const int tree = 1 + sizes.fanout + sizes.fanout * sizes.fanout;
    // The plus sign after the batch count is there because every round adds three more open
    // batches to the seeded ones.
    std::printf(
        "trash: %d live tasks, a cascade of %d tasks, %d+ open batches, %d projects "
        "(%zu snapshot bytes)\n",
        sizes.tasks, tree, sizes.batches, sizes.projects, answer_bytes);
    std::printf(
        "| measure | ours ms | baseline ms | ratio | target | result |\n"
        "|---|---|---|---|---|---|\n");
    report("trash_command delete (cascade)", ours_delete, base_delete, 1.5);
    // Sets our delete against the same plain statements run on a worker, so the cost of handing a
    // call over and waiting for its answer is on both sides of this ratio.
    const double floor = bench::median(floor_delete), over_floor = bench::median(ours_delete) / floor;
    std::printf("| floor: the baseline's delete run on a command worker, answered back through a "
                "promise | - | %.3f | ours / floor %.2f | <= 1.50 | %s |\n",
                floor, over_floor, over_floor <= 1.5 ? "ok" : "OVER");
    report("trash_snapshot (baseline: plain statements + nlohmann::json)", ours_read, base_read,
           1.5);
    // The label is a temporary string that lives until the end of the whole call, so its c_str()
    // stays valid inside `report`.
    report(("trash_snapshot, " + std::to_string(sizes.large_tasks) +
            " live tasks (baseline: plain statements + nlohmann::json)")
               .c_str(),
           ours_large, base_large, 1.3);
    std::filesystem::remove_all(bench::driver_run().root);
    return 0;
}
