// A project's plan as a whole, in three tables.
//
// 1. The schedule validator on chains (each task waits for the next, listed from the first, so
//    the walk goes the whole depth), fan-ins (the first task waits for every other) and fan-outs
//    (every task waits for the first) of 10,000 and 100,000 entries without dates. Baseline: a
//    plain iterative depth-first walk of the same graph with standard hash sets of the same id
//    texts (no dates, no repeat test, no texts of failure). Target: median within 2x at both sizes.
// 2. `project_workspace` "schedule" of a project with 2,000 leaves (dated, in chains of ten),
//    through the dispatcher with the argument text the page sends. Baseline, on its own
//    connection with the same pragmas: the same reads and writes as plain SQLite in one
//    immediate transaction (the replay read, the plan version, the leaves through
//    `tasks_by_project`, both deletes, the rows and links, the plan version update, the event and
//    outbox rows with the same operation text). Target: median within 1.3x.
// 3. `project_workspace` "move" of the last of 1,000 children of a parent before the first, which
//    renumbers the whole group; the baseline runs the same statements (`task_parent` and the
//    primary keys) the same way. Target: median within 1.3x.
// Both sides alternate block by block; the first pair of blocks warms up.
//
//   bench_project_plan [--quick]
// --quick: small sizes and few samples; CI runs it to see that both sides do the same work.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/app_state.h"
#include "app/dispatcher.h"
#include "driver_app.h"
#include "driver_support.h"
#include "platform/uuid.h"
#include "store/workspace/schedule_validation.h"

namespace {

using bench::Clock;
using bench::elapsed_ms;
using bench::fail;
using bench::percentile;

// The fields are filled by position in main (`Sizes{{1000}, 100, 50, 3, 2}`), so their order is
// part of the contract. `blocks` counts pairs of blocks and `block` the runs in one block: with 11
// and 5, ten recorded pairs give 50 samples a side; --quick gives 2 * 2 = 4.
struct Sizes {
    std::vector<int> graphs = {10000, 100000};
    int leaves = 2000;
    int siblings = 1000;
    int blocks = 11;
    int block = 5;
};

// Lays the number out in the 8-4-4-4-12 grouping of a UUID: kind "0000task" and n 12345 give
// "0000task-0001-4000-8000-000000012345". The last group holds the whole of n, so ids of one kind
// never collide. The kind must stay at eight characters to give 36 in all; `text` has room for 40
// with the terminator.
std::string id_of(const char* kind, int n) {
    char text[40];
    std::snprintf(text, sizeof text, "%s-%04d-4000-8000-%012d", kind, n / 10000, n);
    return text;
}

// Runs `ours` and `base` in alternating blocks and answers their medians.
struct Medians {
    // All four values are milliseconds. `measure` fills them by position, medians first and then
    // the 99th percentiles, so a new or moved field needs the same change in its return line.
    double ours = 0;
    double base = 0;
    double ours_p99 = 0;
    double base_p99 = 0;
};
// Each side times itself and returns its milliseconds, so whatever it prepares before starting its
// clock stays out of the samples. The seed is fixed by the caller, which makes the order of the
// blocks repeatable from run to run.
Medians measure(const Sizes& sizes, std::uint64_t seed, const std::function<double()>& ours,
                const std::function<double()>& base) {
    std::mt19937_64 random(seed);
    std::vector<double> our_samples, base_samples;
    auto block = [&](const std::function<double()>& side, std::vector<double>& out, bool record) {
        for (int i = 0; i < sizes.block; ++i) {
            const double ms = side();
            // The side runs in full even when its time is dropped; its effects on the caches and
            // the database are what the unrecorded pair is for.
            if (record) out.push_back(ms);
        }
    };
    for (int b = 0; b < sizes.blocks; ++b) {
        const bool record = b > 0;
        // A coin decides which side goes first within a pair, so neither side always runs on the
        // state the other has just left. Both still run once per pair and end up with equally many
        // samples.
        if (random() & 1) {
            block(ours, our_samples, record);
            block(base, base_samples, record);
        } else {
            block(base, base_samples, record);
            block(ours, our_samples, record);
        }
    }
    return {percentile(our_samples, 0.5), percentile(base_samples, 0.5),
            percentile(our_samples, 0.99), percentile(base_samples, 0.99)};
}

// The verdict compares the unrounded ratio: 1.304 against 1.3 prints as 1.30 and still says OVER,
// while a ratio equal to the target is ok. OVER is only text in the table; it does not change the
// exit code.
void print_row(const std::string& what, const Medians& m, double target) {
    const double ratio = m.ours / m.base;
    std::printf("| %s | %.3f ms | %.3f ms | %.3f ms | %.3f ms | %.2f | <= %.1f | %s |\n",
                what.c_str(), m.ours, m.ours_p99, m.base, m.base_p99, ratio, target,
                ratio > target ? "OVER" : "ok");
}

// Written through std::cout while the rows use std::printf; they come out in the right order
// because the two streams are synchronized by default.
void print_head() {
    std::cout << "| measure | ours p50 | ours p99 | baseline p50 | baseline p99 | p50 ratio | "
                 "target | result |\n|---|---|---|---|---|---|---|---|\n";
}

// ---- 1. the validator ----

enum class Shape { chain, fan_in, fan_out };

// Each shape of n entries has n - 1 links, so the shapes differ in form and not in amount. For
// three entries, the chain is 0 waits for 1 and 1 for 2, the fan-in is 0 waits for 1 and 2, and
// the fan-out is 1 and 2 both wait for 0.
std::vector<ScheduleEntry> graph(Shape shape, int size) {
    std::vector<ScheduleEntry> entries(static_cast<std::size_t>(size));
    // All ids are set in a loop of their own, because a chain entry copies the id of the entry
    // after it, which would still be empty in a single pass.
    for (int i = 0; i < size; ++i) entries[i].task_id = id_of("0000task", i);
    for (int i = 0; i < size; ++i) {
        if (shape == Shape::chain && i + 1 < size) {
            entries[i].dependencies.push_back(entries[i + 1].task_id);
        } else if (shape == Shape::fan_in && i > 0) {
            entries[0].dependencies.push_back(entries[i].task_id);
        } else if (shape == Shape::fan_out && i > 0) {
            entries[i].dependencies.push_back(entries[0].task_id);
        }
    }
    return entries;
}

// The plain walk: every entry once, a cycle found through the set of entries under way.
bool plain_walk(const std::vector<ScheduleEntry>& entries) {
    // The map and both sets hold views into the id texts of `entries` and copy nothing, so the
    // entries must stay unchanged for the whole walk. With a repeated id, emplace keeps the first
    // entry and ignores the later one.
    std::unordered_map<std::string_view, const ScheduleEntry*> map;
    for (const ScheduleEntry& entry : entries) map.emplace(entry.task_id, &entry);
    std::unordered_set<std::string_view> finished, open;
    // One level of the walk: the entry and the index of the dependency to look at next. Keeping
    // the levels in a vector lets a chain of 100,000 go to its full depth without using the call
    // stack.
    struct Frame {
        const ScheduleEntry* entry;
        std::size_t next;
    };
    std::vector<Frame> stack;
    for (const ScheduleEntry& root : entries) {
        // In a chain the first root already finishes every entry, so all later roots end here. In
        // a fan-out each later root is walked on its own but finds its single dependency finished.
        if (finished.contains(root.task_id)) continue;
        // `open` is empty whenever a new root starts, since every entry popped from the stack has
        // also been erased from it.
        open.insert(root.task_id);
        stack.push_back({&root, 0});
        while (!stack.empty()) {
            // This reference dies when `stack` grows. The push_back at the end of the loop body is
            // therefore the last step, and the next round takes the reference anew.
            Frame& frame = stack.back();
            // All dependencies are done, so the entry moves from `open` to `finished`. An entry
            // left in `open` would make a second path to it look like a cycle.
            if (frame.next == frame.entry->dependencies.size()) {
                open.erase(frame.entry->task_id);
                finished.insert(frame.entry->task_id);
                stack.pop_back();
                continue;
            }
            // The index moves on before the walk goes deeper, so the entry continues with its next
            // dependency once the deeper level is popped. `id` refers to the text in the entry and
            // not to the frame, so it outlives the growth of the stack.
            const std::string& id = frame.entry->dependencies[frame.next++];
            const auto found = map.find(id);
            // A dependency that names no entry ends the walk with the same false as a cycle.
            if (found == map.end()) return false;
            if (finished.contains(id)) continue;
            // The insert fails when the id is already under way. With a waiting for b and b for a,
            // the walk opens a, then b, and then meets a again in `open`, which is the cycle.
            if (!open.insert(id).second) return false;
            stack.push_back({found->second, 0});
        }
    }
    return true;
}

// The graph is built once per row and shared by both sides, outside the timed part.
void validator_rows(const Sizes& sizes) {
    const std::pair<Shape, const char*> shapes[] = {
        {Shape::chain, "chain"}, {Shape::fan_in, "fan-in"}, {Shape::fan_out, "fan-out"}};
    for (const auto& [shape, name] : shapes) {
        for (const int size : sizes.graphs) {
            const auto entries = graph(shape, size);
            // Both sides must accept the graph before anything is timed; a refusal could come
            // early and would compare walks of different length.
            if (!validate_schedule_entries(entries)) fail(std::string(name) + ": refused");
            if (!plain_walk(entries)) fail(std::string(name) + ": the plain walk refused");
            const Medians m = measure(
                sizes, 20260105 + size,
                [&] {
                    const auto start = Clock::now();
                    if (!validate_schedule_entries(entries)) fail("refused");
                    return elapsed_ms(start);
                },
                [&] {
                    const auto start = Clock::now();
                    if (!plain_walk(entries)) fail("refused");
                    return elapsed_ms(start);
                });
            print_row(
                "validate_schedule_entries, " + std::string(name) + " of " + std::to_string(size),
                m, 2.0);
        }
    }
}

// ---- 2. and 3. through the dispatcher ----

class Direct : public bench::DirectConnection {
  public:
    using DirectConnection::DirectConnection;
    // Binds the values in order (texts, integers or NULL) and steps the statement to its end;
    // answers the rows it gave.
    template <class... Args>
    std::vector<std::string> run(sqlite3_stmt* stmt, const Args&... args) {
        // Counts up from 1, as SQLite numbers its parameters. The fold over the comma operator
        // runs left to right, so the first argument becomes ?1. Without arguments the fold is
        // empty and the index stays unused.
        [[maybe_unused]] int index = 0;
        (bind(stmt, ++index, args), ...);
        std::vector<std::string> rows;
        for (;;) {
            const int rc = sqlite3_step(stmt);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) fail(sqlite3_errmsg(raw()));
            // Only the first column is kept, and a NULL becomes an empty text, so callers cannot
            // tell the two apart. Writes give no rows and answer an empty vector.
            const auto* value = sqlite3_column_text(stmt, 0);
            rows.emplace_back(value ? reinterpret_cast<const char*>(value) : "");
        }
        // A statement that has been stepped takes no new bindings until it is reset. Clearing the
        // bindings then drops the pointers to the caller's texts, which may be gone by the next
        // call.
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        return rows;
    }
    // For single numbers outside the timed parts: the statement is prepared and finalized on each
    // call. A query without a row is a failure, and a NULL reads as 0.
    std::int64_t integer(const std::string& sql) {
        sqlite3_stmt* stmt = prepare(sql.c_str());
        if (sqlite3_step(stmt) != SQLITE_ROW) fail(sql + ": " + sqlite3_errmsg(raw()));
        const std::int64_t value = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        return value;
    }

  private:
    static void bind(sqlite3_stmt* stmt, int index, std::string_view text) {
        // SQLITE_STATIC makes SQLite keep the pointer instead of copying the text, so the text
        // must live until the statement has been stepped. `run` ensures this: its arguments live
        // through the whole call, even temporaries made at the call.
        sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    }
    // A std::string matches here exactly. A plain `const char*` would fit this overload and the
    // string_view one equally well and not compile, so callers wrap it in std::string_view.
    static void bind(sqlite3_stmt* stmt, int index, const std::string& text) {
        bind(stmt, index, std::string_view(text));
    }
    static void bind(sqlite3_stmt* stmt, int index, std::int64_t value) {
        sqlite3_bind_int64(stmt, index, value);
    }
    static void bind(sqlite3_stmt* stmt, int index, std::nullptr_t) {
        sqlite3_bind_null(stmt, index);
    }
};

// The journal's rows of one workspace operation, written the same way on the baseline's side.
struct JournalStatements {
    // The three statements belong to the connection passed to the constructor. The struct has no
    // destructor, so the function that creates it must finalize them.
    sqlite3_stmt* replay;
    sqlite3_stmt* event;
    sqlite3_stmt* outbox;
    explicit JournalStatements(Direct& direct)
        : replay(
              direct.prepare("SELECT kind FROM sync_outbox WHERE owner_id=?1 AND operation_id=?2")),
          event(direct.prepare("INSERT INTO project_events(id,owner_id,project_id,kind,"
                               "occurred_at,payload) VALUES(?1,?2,?3,?4,?5,?6)")),
          outbox(direct.prepare("INSERT INTO sync_outbox(operation_id,owner_id,device_id,"
                                "protocol_version,kind,payload,created_at) "
                                "VALUES(?1,?2,?3,1,'project_workspace',?4,?5)")) {}
    // Must run inside the caller's open transaction, so that both rows are committed together with
    // the change they describe. The operation id is the key of both rows. `kind` goes into the
    // event only; the outbox row carries a fixed kind and the same payload text.
    void write(Direct& direct, const std::string& owner, const std::string& device,
               const std::string& project, const std::string& operation, const char* kind,
               const std::string& text) {
        direct.run(event, operation, owner, project, std::string_view(kind), kOccurredAt, text);
        direct.run(outbox, operation, owner, device, text, kOccurredAt);
    }
    // Goes into the commands as well as into the baseline's rows, so both sides deal with the same
    // time text.
    static constexpr std::string_view kOccurredAt = "2026-01-05T08:00:00.000Z";
};

// Both sides take their command text from here. An ordered_json keeps its keys in the order they
// were added, so the payload has the same layout on either side.
std::string workspace_text(const nlohmann::ordered_json& command) { return command.dump(); }

// The argument text is complete before the clock starts, and the answer is examined after it
// stops. The time thus covers the whole call through the dispatcher, including the wait for the
// answer. Success is exactly the text "null"; any other answer ends the benchmark as a failure.
double dispatch(AppState& state, const nlohmann::ordered_json& command) {
    const std::string args = R"({"command":)" + workspace_text(command) + "}";
    const auto start = Clock::now();
    CommandAnswer answer = dispatch_and_wait(state, "project_workspace", args);
    const double ms = elapsed_ms(start);
    if (!answer.result || *answer.result != "null") {
        fail("project_workspace: " + (answer.result ? *answer.result : answer.result.error()));
    }
    return ms;
}

// An empty `parent` puts the tasks at the top level of the project; otherwise the parent is
// written first and the tasks become its children.
void fill_project(Direct& direct, const std::string& owner, const std::string& project,
                  const std::vector<std::string>& tasks, const std::string& parent) {
    // One transaction around all inserts, so filling in thousands of tasks costs one commit
    // instead of one for each row.
    direct.exec("BEGIN");
    direct.exec(
        "INSERT INTO projects(id,owner_id,name,outcome,priority,version,created_at) VALUES('" +
        project + "','" + owner + "','项目','',1,0,'2026-01-01T08:00:00.000Z')");
    if (!parent.empty()) {
        direct.exec("INSERT INTO tasks(id,owner_id,title,project_id,source,created_at) VALUES('" +
                    parent + "','" + owner + "','父任务','" + project +
                    "','temporary','2026-01-01T08:00:00.000Z')");
    }
    // The ranks run from 0 in the order of `tasks`. All rows share one creation time, so it is the
    // rank that decides their order.
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        direct.exec(
            "INSERT INTO tasks(id,owner_id,title,project_id,parent_task_id,task_rank,source,"
            "created_at) VALUES('" +
            tasks[i] + "','" + owner + "','任务','" + project + "'," +
            (parent.empty() ? "NULL" : "'" + parent + "'") + "," + std::to_string(i) +
            ",'temporary','2026-01-01T08:00:00.000Z')");
    }
    direct.exec("COMMIT");
    // Gathers the planner's statistics once the rows are in place. The callers prepare the
    // baseline's timed statements after this call, so those are planned with the statistics at
    // hand.
    direct.exec("ANALYZE");
}

// Takes the project first and the owner second, while several other statements here take the owner
// first. `run` binds by position, so a swapped pair would simply find no row.
constexpr const char* kPlanVersion =
    "SELECT plan_version FROM projects WHERE id=?1 AND owner_id=?2";

void schedule_row(AppState& state, Direct& direct, const std::string& owner,
                  const std::string& device, const Sizes& sizes) {
    const std::string project = id_of("0000face", 1);
    std::vector<std::string> tasks;
    for (int i = 0; i < sizes.leaves; ++i) tasks.push_back(id_of("0000leaf", i));
    fill_project(direct, owner, project, tasks, "");

    // Chains of ten: each task starts the day after the one it waits for ends.
    nlohmann::ordered_json entries = nlohmann::ordered_json::array();
    for (int i = 0; i < sizes.leaves; ++i) {
        char start[16], end[16];
        // Position p in its chain (0 to 9) gives month 1 + p and the days 1 + 2p to 2 + 2p:
        // position 0 is 2026-01-01 to 2026-01-02, position 1 is 2026-02-03 to 2026-02-04 and
        // position 9 ends on 2026-10-20. The dates are valid, and each start lies after the end of
        // the task before it.
        std::snprintf(start, sizeof start, "2026-%02d-%02d", 1 + i % 10, 1 + 2 * (i % 10));
        std::snprintf(end, sizeof end, "2026-%02d-%02d", 1 + i % 10, 2 + 2 * (i % 10));
        nlohmann::ordered_json dependencies = nlohmann::ordered_json::array();
        // The first task of each ten waits for nothing, which separates the chains: task 10 has no
        // link to task 9.
        if (i % 10 != 0) dependencies.push_back(tasks[i - 1]);
        entries.push_back(
            {{"taskId", tasks[i]}, {"start", start}, {"end", end}, {"dependencies", dependencies}});
    }
    // The entries are the same in each command; only the operation id and the expected version
    // change between runs.
    auto command = [&](const std::string& operation, std::int64_t version) {
        return nlohmann::ordered_json{{"operationId", operation},
                                      {"occurredAt", JournalStatements::kOccurredAt},
                                      {"kind", "schedule"},
                                      {"projectId", project},
                                      {"expectedPlanVersion", version},
                                      {"entries", entries}};
    };
    const std::string plan_version_sql =
        "SELECT plan_version FROM projects WHERE id='" + project + "'";

    sqlite3_stmt* version = direct.prepare(kPlanVersion);
    // A leaf is a task without a living child. The tasks of this project are all at the top level,
    // so the query must answer each one of them.
    sqlite3_stmt* leaves = direct.prepare(
        "SELECT id FROM tasks t WHERE owner_id=?1 AND project_id=?2 AND deleted_at IS NULL AND "
        "NOT EXISTS(SELECT 1 FROM tasks c WHERE c.owner_id=t.owner_id AND c.parent_task_id=t.id "
        "AND c.deleted_at IS NULL)");
    sqlite3_stmt* links_delete = direct.prepare(
        "DELETE FROM task_dependencies WHERE owner_id=?1 AND task_id IN(SELECT id FROM tasks "
        "WHERE project_id=?2 AND owner_id=?1)");
    sqlite3_stmt* rows_delete = direct.prepare(
        "DELETE FROM project_schedules WHERE owner_id=?1 AND task_id IN(SELECT id FROM tasks "
        "WHERE project_id=?2 AND owner_id=?1 AND deleted_at IS NULL)");
    sqlite3_stmt* row_insert = direct.prepare(
        "INSERT INTO project_schedules(owner_id,task_id,start_date,end_date) VALUES(?1,?2,?3,?4)");
    sqlite3_stmt* link_insert = direct.prepare(
        "INSERT INTO task_dependencies(owner_id,task_id,predecessor_id) VALUES(?1,?2,?3)");
    sqlite3_stmt* bump = direct.prepare(
        "UPDATE projects SET plan_version=plan_version+1 WHERE id=?1 AND owner_id=?2");
    JournalStatements journal(direct);

    auto ours = [&] {
        // The version is read for each run, because every run of either side raises it by one.
        // This read and the new id come before the clock in `dispatch` starts.
        return dispatch(state, command(new_uuid_v4(), direct.integer(plan_version_sql)));
    };
    auto base = [&] {
        const std::string operation = new_uuid_v4();
        const auto expected = direct.integer(plan_version_sql);
        // Building and dumping the command stays outside the timed part, as it does for the other
        // side.
        const std::string text = workspace_text(command(operation, expected));
        const auto start = Clock::now();
        // Takes the write lock at once, so the version read below cannot be overtaken by another
        // writer before the commit.
        direct.exec("BEGIN IMMEDIATE");
        if (!direct.run(journal.replay, owner, operation).empty()) fail("replayed");
        // Reads the version again inside the transaction and compares it as text, since `run`
        // answers texts.
        if (direct.run(version, project, owner) != std::vector{std::to_string(expected)})
            fail("plan version");
        if (direct.run(leaves, owner, project).size() != tasks.size()) fail("leaves");
        direct.run(links_delete, owner, project);
        direct.run(rows_delete, owner, project);
        // The values come from the JSON already in memory, so the baseline's time includes reading
        // its fields but no parsing of the command text.
        for (const auto& entry : entries) {
            const std::string task = entry["taskId"];
            const std::string first = entry["start"], last = entry["end"];
            direct.run(row_insert, owner, task, first, last);
            for (const auto& predecessor : entry["dependencies"]) {
                direct.run(link_insert, owner, task, predecessor.get<std::string>());
            }
        }
        direct.run(bump, project, owner);
        journal.write(direct, owner, device, project, operation, "schedule_changed", text);
        // The commit belongs to the measured work, so the clock is read after it.
        direct.exec("COMMIT");
        return elapsed_ms(start);
    };

    // Packs two counts into one number: schedules times a million plus links, which stays
    // unambiguous below a million links. For 2,000 leaves it is 2,000,001,800, because 200 chains
    // of ten have 1,800 links. Both counts cover the whole tables, so no other project may have a
    // plan at this point.
    const std::string rows_sql =
        "SELECT count(*)*1000000+(SELECT count(*) FROM task_dependencies) FROM project_schedules";
    const std::int64_t expected_rows =
        sizes.leaves * 1000000LL + (sizes.leaves - sizes.leaves / 10);
    // This first run finds no plan and only writes one. From then on each run deletes a full plan
    // and writes it again, so the samples all measure the same replacement.
    ours();
    if (direct.integer(rows_sql) != expected_rows)
        fail("the command wrote other rows than expected");
    base();
    if (direct.integer(rows_sql) != expected_rows)
        fail("the baseline wrote other rows than expected");
    print_row("project_workspace schedule, " + std::to_string(sizes.leaves) + " leaves",
              measure(sizes, 20260106, ours, base), 1.3);
    // Includes the journal's three statements, which nothing else finalizes. sqlite3_close refuses
    // to close a connection that still has statements.
    for (sqlite3_stmt* s : {version, leaves, links_delete, rows_delete, row_insert, link_insert,
                            bump, journal.replay, journal.event, journal.outbox}) {
        sqlite3_finalize(s);
    }
}

void move_row(AppState& state, Direct& direct, const std::string& owner, const std::string& device,
              const Sizes& sizes) {
    const std::string project = id_of("0000face", 2);
    const std::string parent = id_of("0000dada", 0);
    std::vector<std::string> tasks;
    for (int i = 0; i < sizes.siblings; ++i) tasks.push_back(id_of("0000kids", i));
    fill_project(direct, owner, project, tasks, parent);
    const std::string plan_version_sql =
        "SELECT plan_version FROM projects WHERE id='" + project + "'";
    // The last child by rank goes before the first.
    const std::string last_sql = "SELECT id FROM tasks WHERE parent_task_id='" + parent +
                                 "' ORDER BY task_rank DESC,created_at DESC,rowid DESC LIMIT 1";
    const std::string first_sql = "SELECT id FROM tasks WHERE parent_task_id='" + parent +
                                  "' ORDER BY task_rank,created_at,rowid LIMIT 1";
    // For queries that must answer exactly one row; none or several is a failure that reports the
    // query itself.
    auto text_of = [&](const std::string& sql) {
        sqlite3_stmt* stmt = direct.prepare(sql.c_str());
        auto rows = direct.run(stmt);
        sqlite3_finalize(stmt);
        if (rows.size() != 1) fail(sql);
        return rows[0];
    };
    auto command = [&](const std::string& operation, std::int64_t version, const std::string& task,
                       const std::string& before) {
        return nlohmann::ordered_json{{"operationId", operation},
                                      {"occurredAt", JournalStatements::kOccurredAt},
                                      {"kind", "move"},
                                      {"projectId", project},
                                      {"expectedPlanVersion", version},
                                      {"taskId", task},
                                      {"parentTaskId", parent},
                                      {"beforeTaskId", before},
                                      {"confirmSummaryPlan", false}};
    };

    sqlite3_stmt* version = direct.prepare(kPlanVersion);
    sqlite3_stmt* former = direct.prepare(
        "SELECT parent_task_id FROM tasks WHERE id=?1 AND owner_id=?2 AND project_id=?3");
    sqlite3_stmt* status =
        direct.prepare("SELECT status FROM tasks WHERE id=?1 AND owner_id=?2 AND project_id=?3");
    // Collects the moved task and everything below it, then asks whether the new parent is among
    // them. "0" means the move makes no loop. UNION drops ids already collected, so the recursion
    // ends.
    sqlite3_stmt* within = direct.prepare(
        "WITH RECURSIVE descendants(id) AS(SELECT ?1 UNION SELECT t.id FROM tasks t JOIN "
        "descendants d ON t.parent_task_id=d.id WHERE t.owner_id=?2) SELECT EXISTS(SELECT 1 FROM "
        "descendants WHERE id=?3)");
    sqlite3_stmt* linked = direct.prepare(
        "SELECT EXISTS(SELECT 1 FROM task_dependencies WHERE owner_id=?1 AND (task_id=?2 OR "
        "predecessor_id=?2))");
    sqlite3_stmt* planned = direct.prepare(
        "SELECT EXISTS(SELECT 1 FROM daily_plan_items WHERE owner_id=?1 AND task_id=?2 AND "
        "is_summary=0 AND removed=0)");
    sqlite3_stmt* summary =
        direct.prepare("UPDATE daily_plan_items SET is_summary=1 WHERE task_id=?1 AND owner_id=?2");
    sqlite3_stmt* unschedule =
        direct.prepare("DELETE FROM project_schedules WHERE task_id=?1 AND owner_id=?2");
    sqlite3_stmt* bump =
        direct.prepare("UPDATE tasks SET version=version+1 WHERE id=?1 AND owner_id=?2");
    // `IS` instead of `=` lets ?3 be NULL as well as an id. The moved task is left out, because it
    // is put back at its new place by hand.
    sqlite3_stmt* siblings = direct.prepare(
        "SELECT id FROM tasks WHERE owner_id=?1 AND project_id=?2 AND parent_task_id IS ?3 AND "
        "id<>?4 AND deleted_at IS NULL ORDER BY task_rank,created_at,rowid");
    sqlite3_stmt* reparent = direct.prepare(
        "UPDATE tasks SET parent_task_id=?1,version=version+1 WHERE id=?2 AND owner_id=?3");
    sqlite3_stmt* rank = direct.prepare(
        "UPDATE tasks SET task_rank=?1,version=version+1 WHERE id=?2 AND owner_id=?3");
    JournalStatements journal(direct);

    auto ours = [&] {
        // Each run asks again which child is last and which is first, since the run before has
        // changed both. Without this, the second run would move a task that is already in front.
        return dispatch(state, command(new_uuid_v4(), direct.integer(plan_version_sql),
                                       text_of(last_sql), text_of(first_sql)));
    };
    auto base = [&] {
        const std::string operation = new_uuid_v4();
        const auto expected = direct.integer(plan_version_sql);
        const std::string task = text_of(last_sql), before = text_of(first_sql);
        const std::string text = workspace_text(command(operation, expected, task, before));
        const auto start = Clock::now();
        direct.exec("BEGIN IMMEDIATE");
        if (!direct.run(journal.replay, owner, operation).empty()) fail("replayed");
        if (direct.run(version, project, owner) != std::vector{std::to_string(expected)})
            fail("plan version");
        const auto former_parent = direct.run(former, task, owner, project);
        if (direct.run(status, parent, owner, project) != std::vector<std::string>{"todo"})
            fail("parent status");
        if (direct.run(within, task, owner, parent) != std::vector<std::string>{"0"})
            fail("within");
        if (direct.run(linked, owner, parent) != std::vector<std::string>{"0"}) fail("linked");
        if (direct.run(planned, owner, parent) != std::vector<std::string>{"0"}) fail("planned");
        direct.run(summary, parent, owner);
        direct.run(unschedule, parent, owner);
        direct.run(bump, parent, owner);
        auto group = direct.run(siblings, owner, project, parent, task);
        // The group no longer holds the moved task, so `before` must be another child. This needs
        // at least two siblings.
        const auto place = std::find(group.begin(), group.end(), before);
        if (place == group.end()) fail("before");
        group.insert(place, task);
        direct.run(reparent, parent, task, owner);
        // Writes every rank, counting from 0. With A, B, C and C moved before A, the list A, B
        // becomes C, A, B with ranks 0, 1, 2; the next run moves B to the front. The group turns
        // by one place each time, so every rank changes in each run and the work stays equal.
        for (std::size_t i = 0; i < group.size(); ++i) {
            direct.run(rank, static_cast<std::int64_t>(i), group[i], owner);
        }
        // The task stays under the same parent, so there is only this one group to renumber.
        if (former_parent != std::vector{parent}) fail("former parent");
        journal.write(direct, owner, device, project, operation, "task_moved", text);
        direct.exec("COMMIT");
        return elapsed_ms(start);
    };

    // Each side puts the last task first and renumbers the group from 0.
    const std::string moved_sql = "SELECT count(*) FROM tasks WHERE parent_task_id='" + parent +
                                  "' AND task_rank=0 AND version>=2";
    const std::string first_before = text_of(first_sql);
    ours();
    if (text_of(first_sql) == first_before || direct.integer(moved_sql) != 1)
        fail("the command did not move the last task first");
    // Taken again after the command's run, since the baseline starts from the order the command
    // has left.
    const std::string second_before = text_of(first_sql);
    base();
    if (text_of(first_sql) == second_before) fail("the baseline did not move the last task first");
    print_row("project_workspace move, group of " + std::to_string(sizes.siblings),
              measure(sizes, 20260107, ours, base), 1.3);
    for (sqlite3_stmt* s :
         {version, former, status, within, linked, planned, summary, unschedule, bump, siblings,
          reparent, rank, journal.replay, journal.event, journal.outbox}) {
        sqlite3_finalize(s);
    }
}

}  // namespace

int main(int argc, char** argv) {
    Sizes sizes;
    for (int i = 1; i < argc; ++i) {
        // Replaces all sizes at once. The inner braces make a list with the single graph size
        // 1000, not a thousand entries.
        if (std::strcmp(argv[i], "--quick") == 0) sizes = Sizes{{1000}, 100, 50, 3, 2};
    }
    bench::DriverApp app = bench::start_driver_app("bench_project_plan", "tavrin-bench-plan-");
    AppState& state = *app.state;
    const std::string owner = app.database->owner_id;
    const std::string device = app.database->device_id;

    print_head();
    validator_rows(sizes);
    // A second connection to the app's own database file, so both sides work on the same tables.
    // It is opened after the app has started and set `database_file`.
    Direct direct(state.database.database_file);
    schedule_row(state, direct, owner, device, sizes);
    move_row(state, direct, owner, device, sizes);
    std::filesystem::remove_all(bench::driver_run().root);
    return 0;
}
