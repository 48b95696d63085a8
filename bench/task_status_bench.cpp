// The "status" action completing a leaf task and the "undoStatus" action putting it back, in a
// workspace of 10,000 live tasks, each call carrying all 10,000 [id, version] pairs. Ours goes
// through the dispatcher with the page's argument text; the baseline, on its own connection to
// the same file with the same pragmas, parses the same argument text with nlohmann::json and
// runs the same reads and writes as plain prepared statements in one transaction on another
// task (the whole live list read and compared on both sides). Both sides alternate block by
// block. Target: each median within 1.5x of its baseline.
//
//   bench_task_status [--quick]
// --quick: small sizes and few calls; CI runs it to see that both sides do their work.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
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
#include "store/database_handle.h"

namespace {

using bench::Clock;
using bench::elapsed_ms;
using bench::fail;
using bench::percentile;

using nlohmann::json;

// Plain ints in a fixed order, because main replaces them all at once with Sizes{200, 3, 2}. The
// first pair of blocks is not recorded, so a side gets (21 - 1) * 5 = 100 samples by default and
// (3 - 1) * 2 = 4 with --quick.
struct Sizes {
    int tasks = 10000;
    int blocks = 21;  // the first pair of blocks warms up
    // Rounds that one side runs in a row before the other side gets its turn.
    int block = 5;
};

// The number is padded to twelve digits, so text order is also number order: task 7 ends in
// 000000000007. The text is 36 characters long and fits the buffer with its terminator.
std::string task_id(int i) {
    char text[40];
    std::snprintf(text, sizeof text, "0000aaaa-0000-4000-8000-%012d", i);
    return text;
}
// `side` is 1 and 2 for our completion and undo, 3 and 4 for the baseline's. With the running
// number it keeps ids apart; a repeated id would stop the baseline at its replay check.
std::string operation_id(int side, int n) {
    char text[40];
    std::snprintf(text, sizeof text, "0000dddd-%04d-4000-8000-%012d", side, n);
    return text;
}

// One fixed moment for both sides. It is 18:00 in Asia/Shanghai, the workspace's zone, so the
// local date is also 2026-01-05, the execution date the baseline writes.
constexpr const char* kAt = "2026-01-05T10:00:00Z";

// The baseline's connection; the statements it prepares are finalized with it.
class Direct : public bench::DirectConnection {
  public:
    using DirectConnection::DirectConnection;
    // A derived destructor's body runs before the base destructor, so the statements are finalized
    // while the connection part of the object still exists.
    ~Direct() {
        for (sqlite3_stmt* s : statements_) sqlite3_finalize(s);
    }
    // The returned pointer is borrowed: this object finalizes it, so callers must not.
    sqlite3_stmt* prepare(const char* sql) {
        statements_.push_back(DirectConnection::prepare(sql));
        return statements_.back();
    }

  private:
    std::vector<sqlite3_stmt*> statements_;
};

// SQLITE_STATIC means SQLite keeps the pointer and makes no copy. The string must stay alive and
// unchanged for as long as the statement is stepped with it.
void bind(sqlite3_stmt* stmt, int index, const std::string& value) {
    sqlite3_bind_text(stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
}
void bind(sqlite3_stmt* stmt, int index, std::int64_t value) {
    sqlite3_bind_int64(stmt, index, value);
}
// Lets a plain nullptr in the argument list of `step` store SQL NULL, as `undo` does for the two
// completion columns.
void bind(sqlite3_stmt* stmt, int index, std::nullptr_t) { sqlite3_bind_null(stmt, index); }

// Binds, steps once (a row or the end), answers whether there was a row; the statement stays
// on that row until `done`.
template <class... Args>
bool step(sqlite3_stmt* stmt, const Args&... args) {
    // SQLite refuses to bind to a statement that is still on a row, so the reset comes first. It
    // keeps the old bindings, but the arguments below replace them.
    sqlite3_reset(stmt);
    // Parameters count from 1 and the fold runs left to right: step(version, id, owner) binds id
    // to the first ? and owner to the second.
    int index = 0;
    (bind(stmt, ++index, args), ...);
    const int rc = sqlite3_step(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) fail(sqlite3_errmsg(sqlite3_db_handle(stmt)));
    return rc == SQLITE_ROW;
}
// Copies the value out, since SQLite's pointer lasts only until the statement moves on or is
// reset. NULL becomes an empty string. The text is asked for before its byte count, so the count
// belongs to the UTF-8 form.
std::string text(sqlite3_stmt* stmt, int column) {
    const auto* t = sqlite3_column_text(stmt, column);
    return t ? std::string(reinterpret_cast<const char*>(t),
                           static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)))
             : std::string();
}

// The pairs of the live list against the argument's pairs, both sorted.
bool same_list(sqlite3_stmt* live, const std::string& owner, const json& expected) {
    std::vector<std::pair<std::string, std::int64_t>> sent;
    sent.reserve(expected.size());
    for (const auto& pair : expected) sent.emplace_back(pair[0], pair[1]);
    // Pairs sort by id first, which matches the ORDER BY id of the live query and lets the loop
    // compare both lists in one pass.
    std::sort(sent.begin(), sent.end());
    std::size_t at = 0;
    bool same = true;
    // `step` binds the owner and gives the first row; the later rows come from plain sqlite3_step
    // calls, which keep that binding.
    for (bool row = step(live, owner); row; row = sqlite3_step(live) == SQLITE_ROW) {
        // The bound is tested first, so sent[at] is not read past the end when the table has more
        // rows than the argument has pairs.
        if (at == sent.size() || text(live, 0) != sent[at].first ||
            sqlite3_column_int64(live, 1) != sent[at].second) {
            same = false;
            break;
        }
        ++at;
    }
    sqlite3_reset(live);
    // Catches a table with fewer rows: with three pairs sent and two rows read, `at` stops at 2
    // and the lists differ.
    return same && at == sent.size();
}

// Holds the plain statements, prepared once so that the timed calls do not pay for compiling SQL.
// Completing adds 2 to a task's version and restoring adds 1, so a round takes version v to v+2
// and then to v+3.
struct Baseline {
    // Preparing needs the tables to exist, so the driver app must have set up the database before
    // this runs.
    explicit Baseline(Direct& d)
        : direct(d),
          replay(d.prepare("SELECT kind,payload FROM sync_outbox WHERE operation_id=? AND "
                           "owner_id=?")),
          snapshot(d.prepare(
              "SELECT json_object('status',status,'waiting',waiting,'statusReason',status_reason,"
              "'completedAt',completed_at,'completionId',active_completion_id) FROM tasks WHERE "
              "id=? AND owner_id=? AND deleted_at IS NULL")),
          live(d.prepare("SELECT id,version FROM tasks WHERE owner_id=? AND deleted_at IS NULL "
                         "ORDER BY id")),
          version(d.prepare("SELECT version FROM tasks WHERE id=? AND owner_id=? AND "
                            "deleted_at IS NULL")),
          children(d.prepare("SELECT EXISTS(SELECT 1 FROM tasks WHERE parent_task_id=? AND "
                             "owner_id=? AND deleted_at IS NULL)")),
          zone(d.prepare("SELECT time_zone FROM workspace_settings WHERE owner_id=?")),
          task(d.prepare("SELECT status,plan_value,active_completion_id FROM tasks WHERE id=? "
                         "AND owner_id=?")),
          predecessors(
              d.prepare("SELECT EXISTS(SELECT 1 FROM task_dependencies d JOIN tasks p ON "
                        "p.id=d.predecessor_id AND p.owner_id=d.owner_id WHERE d.task_id=? AND "
                        "d.owner_id=? AND p.status<>'completed')")),
          item(d.prepare("INSERT INTO daily_plan_items(id,owner_id,task_id,execution_date,"
                         "time_zone,created_at) VALUES(?,?,?,?,?,?) ON "
                         "CONFLICT(owner_id,task_id,execution_date) DO UPDATE SET removed=0,"
                         "is_summary=0 RETURNING id")),
          record(d.prepare("INSERT INTO execution_records(id,owner_id,task_id,plan_id,"
                           "execution_date,time_zone,occurred_at) VALUES(?,?,?,?,?,?,?)")),
          complete(d.prepare("UPDATE tasks SET status='completed',status_reason='',"
                             "active_completion_id=?,completed_at=?,waiting=0,"
                             "version=version+2 WHERE id=? AND owner_id=?")),
          journal(d.prepare("INSERT INTO content_events(id,owner_id,entity_id,kind,occurred_at,"
                            "payload) VALUES(?,?,?,'productivity',?,?)")),
          outbox(d.prepare("INSERT INTO sync_outbox(operation_id,owner_id,device_id,"
                           "protocol_version,kind,payload,created_at) "
                           "VALUES(?,?,?,1,'productivity',?,?)")),
          record_row(d.prepare("SELECT payload FROM content_events WHERE id=? AND owner_id=? AND "
                               "entity_id=? AND kind='productivity'")),
          revoke(d.prepare("UPDATE execution_records SET revoked_at=? WHERE id=? AND owner_id=?")),
          restore(d.prepare("UPDATE tasks SET status=?,waiting=?,status_reason=?,"
                            "completed_at=?,active_completion_id=?,version=version+1 WHERE "
                            "id=? AND owner_id=?")) {}

    // Completes the leaf `id` as the status action does; answers the journal row's id.
    void complete_leaf(const std::string& argument, const std::string& owner,
                       const std::string& device) {
        // `command` and `action` are references into `parsed`, which therefore has to live to the
        // end of the method.
        const json parsed = json::parse(argument);
        const json& command = parsed["command"];
        const json& action = command["action"];
        const std::string id = action["id"], op = command["operationId"];
        // Takes the write lock at the start, so no other writer can change the list or the version
        // between the checks and the updates.
        direct.exec("BEGIN IMMEDIATE");
        if (step(replay, op, owner)) fail("baseline replay");
        // Read before the update, because these old values are what `undo` later puts back.
        step(snapshot, id, owner);
        const std::string before = text(snapshot, 0);
        if (!same_list(live, owner, action["expectedTasks"])) fail("baseline list");
        // The version column may be read only if the step found a row; the short-circuit keeps
        // that order.
        if (!step(version, id, owner) ||
            sqlite3_column_int64(version, 0) != action["expectedVersion"].get<std::int64_t>())
            fail("baseline version");
        step(zone, owner);
        const std::string time_zone = text(zone, 0);
        step(children, id, owner);
        // EXISTS yields one row holding 0 or 1, so the result of the step itself says nothing
        // about children.
        if (sqlite3_column_int(children, 0) != 0) fail("baseline leaf");
        // This read and the next are run for their cost; nothing below depends on their answers.
        step(task, id, owner);
        step(predecessors, id, owner);
        // The undo leaves the plan item in place, so from the second round on the same owner, task
        // and date conflict. The row is then updated, and RETURNING gives the id stored in the
        // first round instead of this round's op + "-i".
        if (!step(item, op + "-i", owner, id, std::string("2026-01-05"), time_zone,
                  std::string(kAt)))
            fail("baseline item");
        const std::string item_id = text(item, 0);
        sqlite3_reset(item);
        // The record's id is the operation id, the same value that the next update stores as
        // active_completion_id. `undo` finds the record to revoke through it.
        step(record, op, owner, id, item_id, std::string("2026-01-05"), time_zone,
             std::string(kAt));
        step(complete, op, std::string(kAt), id, owner);
        // Read again after the update: a task completed at version 3 gives 5 as afterVersion.
        step(version, id, owner);
        // A copy, so that personalUndo goes into the journal row while the outbox text is still
        // the command as it was sent.
        json journal_value = command;
        journal_value["personalUndo"] = {{"afterVersion", sqlite3_column_int64(version, 0)},
                                         {"before", json::parse(before)}};
        const std::string outbox_text = command.dump();
        step(journal, op, owner, id, std::string(kAt), journal_value.dump());
        step(outbox, op, owner, device, outbox_text, std::string(kAt));
        commit();
    }

    // Reverses complete_leaf with the help of its journal row. The action must carry the version
    // the completion left behind, the current pairs and the completion's operation id.
    void undo(const std::string& argument, const std::string& owner, const std::string& device) {
        const json parsed = json::parse(argument);
        const json& command = parsed["command"];
        const json& action = command["action"];
        const std::string id = action["id"], op = command["operationId"];
        direct.exec("BEGIN IMMEDIATE");
        if (step(replay, op, owner)) fail("baseline replay");
        if (!same_list(live, owner, action["expectedTasks"])) fail("baseline undo list");
        if (!step(version, id, owner) ||
            sqlite3_column_int64(version, 0) != action["expectedVersion"].get<std::int64_t>())
            fail("baseline undo version");
        // The completion's operation id is also its journal row's id, so this finds the values
        // saved before the task was completed.
        if (!step(record_row, action["originalOperationId"].get<std::string>(), owner, id))
            fail("baseline undo record");
        const json record_value = json::parse(text(record_row, 0));
        const json& before = record_value["personalUndo"]["before"];
        // The active completion id has to be read before `restore` sets it to NULL, or there would
        // be no key for the revoke.
        step(task, id, owner);
        const std::string active = text(task, 2);
        step(revoke, std::string(kAt), active, owner);
        // The get<> calls turn json values into types that have a `bind` overload. The two
        // nullptrs clear completed_at and active_completion_id.
        step(restore, before["status"].get<std::string>(), before["waiting"].get<std::int64_t>(),
             before["statusReason"].get<std::string>(), nullptr, nullptr, id, owner);
        const std::string outbox_text = command.dump();
        step(journal, op, owner, id, std::string(kAt), outbox_text);
        step(outbox, op, owner, device, outbox_text, std::string(kAt));
        commit();
    }

    // Statements left on a row would keep the read snapshot open past the commit.
    void commit() {
        // Lists the class's statements by hand, so a statement added to the class has to be added
        // here as well.
        for (sqlite3_stmt* s :
             {replay, snapshot, live, version, children, zone, task, predecessors, item, record,
              complete, journal, outbox, record_row, revoke, restore})
            sqlite3_reset(s);
        direct.exec("COMMIT");
    }

    Direct& direct;
    // Borrowed from `direct`, which finalizes them and must outlive this object.
    sqlite3_stmt *replay, *snapshot, *live, *version, *children, *zone, *task, *predecessors, *item,
        *record, *complete, *journal, *outbox, *record_row, *revoke, *restore;
};

// Every live task with its current version, as the page holds them.
json live_pairs(sqlite3_stmt* live, const std::string& owner) {
    json pairs = json::array();
    for (bool row = step(live, owner); row; row = sqlite3_step(live) == SQLITE_ROW) {
        // json::array makes the pair a two-element array explicitly; nested braces that start with
        // a string can be taken for an object member.
        pairs.push_back(json::array({text(live, 0), sqlite3_column_int64(live, 1)}));
    }
    sqlite3_reset(live);
    return pairs;
}
std::int64_t version_of(sqlite3_stmt* version, const std::string& id, const std::string& owner) {
    if (!step(version, id, owner)) fail("no task " + id);
    const std::int64_t value = sqlite3_column_int64(version, 0);
    // The statement is still on its row here. Outside a transaction the reset is what ends its
    // read, so the next command does not meet an open one.
    sqlite3_reset(version);
    return value;
}

// nlohmann::json sorts object keys, so the text reads action, occurredAt, operationId inside
// "command". Both sides get their text from here and parse the same shape.
std::string argument(const std::string& op, const json& action) {
    return json{{"command", {{"operationId", op}, {"occurredAt", kAt}, {"action", action}}}}.dump();
}

}  // namespace

int main(int argc, char** argv) {
    Sizes sizes;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) sizes = Sizes{200, 3, 2};
    }
    bench::DriverApp app = bench::start_driver_app("bench_task_status", "tavrin-bench-status-");
    AppState& state = *app.state;
    const std::string owner = app.database->owner_id;
    const std::string device = app.database->device_id;
    {
        // Seeding borrows a pool connection for this block alone, so it is not held while the
        // commands are timed.
        auto connection = app.database->pool->acquire();
        if (!connection) fail(connection.error().text());
        auto run = [&](const std::string& sql) {
            if (auto done = connection->execute(sql); !done) fail(sql + ": " + done.error().text());
        };
        run("BEGIN");
        run("INSERT INTO workspace_settings(owner_id,time_zone) VALUES('" + owner +
            "','Asia/Shanghai')");
        // The tasks get no parent, so tasks 0 and 1 are leaves. One transaction around the inserts
        // avoids a commit per row.
        for (int i = 0; i < sizes.tasks; ++i) {
            run("INSERT INTO tasks(id,owner_id,title,source,created_at) VALUES('" + task_id(i) +
                "','" + owner + "','任务 " + std::to_string(i) +
                "','temporary','2026-01-01T00:00:00Z')");
        }
        run("COMMIT");
        // Gathers planner statistics before `direct` opens the file, so that connection loads them
        // together with the schema.
        run("ANALYZE");
    }
    Direct direct(state.database.database_file);
    Baseline baseline(direct);

    // Ours works on task 0, the baseline on task 1; each round completes, then undoes.
    std::vector<double> ours_status, ours_undo, base_status, base_undo;
    // Shared by both sides and raised once a round, so no operation id comes up twice.
    int n = 0;
    auto ours_round = [&](bool record) {
        // The first declarator raises n and the second uses the new value, so a completion and its
        // undo share a number.
        const std::string done = operation_id(1, ++n), undone = operation_id(2, n);
        // Built before the clock starts. The pairs are read afresh because the round before
        // changed a version.
        const std::string complete =
            argument(done, {{"type", "status"},
                            {"id", task_id(0)},
                            {"status", "completed"},
                            {"confirmRelated", false},
                            {"expectedTasks", live_pairs(baseline.live, owner)},
                            {"expectedVersion", version_of(baseline.version, task_id(0), owner)}});
        auto start = Clock::now();
        CommandAnswer first = dispatch_and_wait(state, "productivity_command", complete);
        const double status_ms = elapsed_ms(start);
        if (!first.result) fail("status: " + first.result.error());
        // The completion has moved task 0's version, so the undo needs new pairs and a new
        // expected version. Reading them falls between the two timed spans.
        const std::string undo =
            argument(undone, {{"type", "undoStatus"},
                              {"id", task_id(0)},
                              {"expectedVersion", version_of(baseline.version, task_id(0), owner)},
                              {"originalOperationId", done},
                              {"expectedTasks", live_pairs(baseline.live, owner)}});
        start = Clock::now();
        CommandAnswer second = dispatch_and_wait(state, "productivity_command", undo);
        const double undo_ms = elapsed_ms(start);
        if (!second.result) fail("undoStatus: " + second.result.error());
        if (record) {
            ours_status.push_back(status_ms);
            ours_undo.push_back(undo_ms);
        }
    };
    // The same steps and argument shape as ours_round, but on task 1 and run directly on this
    // thread over the baseline's connection.
    auto base_round = [&](bool record) {
        const std::string done = operation_id(3, ++n), undone = operation_id(4, n);
        const std::string complete =
            argument(done, {{"type", "status"},
                            {"id", task_id(1)},
                            {"status", "completed"},
                            {"confirmRelated", false},
                            {"expectedTasks", live_pairs(baseline.live, owner)},
                            {"expectedVersion", version_of(baseline.version, task_id(1), owner)}});
        auto start = Clock::now();
        baseline.complete_leaf(complete, owner, device);
        const double status_ms = elapsed_ms(start);
        const std::string undo =
            argument(undone, {{"type", "undoStatus"},
                              {"id", task_id(1)},
                              {"expectedVersion", version_of(baseline.version, task_id(1), owner)},
                              {"originalOperationId", done},
                              {"expectedTasks", live_pairs(baseline.live, owner)}});
        start = Clock::now();
        baseline.undo(undo, owner, device);
        const double undo_ms = elapsed_ms(start);
        if (record) {
            base_status.push_back(status_ms);
            base_undo.push_back(undo_ms);
        }
    };
    // A fixed seed gives the same order of sides in each run.
    std::mt19937_64 random(20260105);
    for (int b = 0; b < sizes.blocks; ++b) {
        const bool record = b > 0;
        const bool ours_first = random() & 1;
        for (int side = 0; side < 2; ++side) {
            for (int i = 0; i < sizes.block; ++i) {
                // With ours_first true, side 0 runs ours and side 1 the baseline; with false it is
                // the other way round. Both sides run once per pair of blocks.
                if ((side == 0) == ours_first) {
                    ours_round(record);
                } else {
                    base_round(record);
                }
            }
        }
    }
    // Both tasks end where they began, each round journaled twice.
    if (version_of(baseline.version, task_id(0), owner) == 0 ||
        version_of(baseline.version, task_id(1), owner) == 0)
        fail("a side changed nothing");

    std::cout << "| measure | ours p50 | ours p99 | baseline p50 | baseline p99 | p50 ratio | "
                 "target | result |\n|---|---|---|---|---|---|---|---|\n";
    const std::string label = std::to_string(sizes.tasks) + " live tasks and pairs";
    // The sample vectors are held by reference, so the table must be printed while they are in
    // scope.
    const struct {
        std::string name;
        const std::vector<double>& ours;
        const std::vector<double>& base;
    } rows[] = {{"status completed, leaf, " + label, ours_status, base_status},
                {"undoStatus, " + label, ours_undo, base_undo}};
    for (const auto& row : rows) {
        // The ratio is median over median: 3.0 ms against 2.5 ms gives 1.20 and "ok", 4.0 ms gives
        // 1.60 and "OVER". The verdict is printed and does not change the exit status.
        const double om = percentile(row.ours, 0.5), bm = percentile(row.base, 0.5);
        std::printf("| %s | %.3f ms | %.3f ms | %.3f ms | %.3f ms | %.2f | <= 1.5 | %s |\n",
                    row.name.c_str(), om, percentile(row.ours, 0.99), bm,
                    percentile(row.base, 0.99), om / bm, om / bm > 1.5 ? "OVER" : "ok");
    }
    std::filesystem::remove_all(bench::driver_run().root);
    return 0;
}
