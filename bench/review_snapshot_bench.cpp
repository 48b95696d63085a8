// `review_snapshot` over 100 active projects, 100,000 `content_events` rows (one in twenty a
// project-context edit) and 20,000 tasks, against a baseline in the same run on the same
// connection and pragmas: the plainest SQLite reads of the same answer's data (the journal read
// once and grouped by entity, the progress records through their links, each project's completed
// tasks through `tasks_by_project`, the zone, settings, open deadlines and reviews as the store
// reads them). Prints both medians and their ratio, marked "OVER" when the snapshot, answer text
// included, takes more than 1.5 times the baseline. `--quick` runs three rounds and only checks
// that both sides do their work.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "driver_database.h"
#include "driver_support.h"
#include "payload/payload.h"
#include "store/database.h"
#include "store/open_database.h"
#include "store/reviews/review_snapshot.h"

namespace {

using bench::Clock;

// Task and event numbers are spread over the projects by remainder, so these sizes fix the shape
// of the data: each project gets 200 tasks and 50 context edits. `once` and `snapshot_once` also
// check their results against `kProjects`.
constexpr int kProjects = 100;
constexpr int kEvents = 100000;
constexpr int kTasks = 20000;
constexpr int kRecords = 2000;
// A fixed instant keeps the answer independent of the wall clock. The seeded deadlines run from 10
// to 18 May 2024, so they fall on both sides of it.
constexpr const char* kNow = "2024-05-12T04:00:00Z";

using bench::id_of;

// Fills the database inside one transaction, so about 124,000 inserts share a single commit.
StoreResult<void> seed(OpenDatabase& database) {
    auto connection = TRY(database.pool->acquire());
    auto transaction = TRY(connection.begin());
    const std::string& owner = database.owner_id;
    // The constant seed gives the same days, and so the same rows, on each run.
    std::mt19937_64 random(47);
    for (int p = 0; p < kProjects; ++p) {
        TRY(run_statement(connection,
                          "INSERT INTO projects(id,owner_id,name,outcome,priority,version,"
                          "created_at) VALUES(?,?,?,'',0,0,'2024-01-01T00:00:00Z')",
                          id_of("aaaaaaaa", p), owner, "项目 " + std::to_string(p)));
    }
    for (int t = 0; t < kTasks; ++t) {
        const std::string project = id_of("aaaaaaaa", t % kProjects);
        // A third of the tasks are completed. As 100 and 3 share no factor, each project gets 66
        // or 67 of them, so the per-project `completed` read finds a time for each.
        const bool done = t % 3 == 0;
        const int day = 1 + static_cast<int>(random() % 28);
        char at[32];
        std::snprintf(at, sizeof at, "2024-04-%02dT08:00:00Z", day);
        std::optional<std::string> deadline;
        // Only open tasks get a deadline. Because `t % 5` equals the project number modulo 5, the
        // 2,666 deadlines all fall in projects 0, 5, 10 and so on. `10 + day % 9` stays within 10
        // to 18, so the date needs no zero padding.
        if (!done && t % 5 == 0)
            deadline =
                R"({"kind":"date","date":"2024-05-)" + std::to_string(10 + day % 9) + R"("})";
        TRY(run_statement(connection,
                          "INSERT INTO tasks(id,owner_id,title,project_id,status,source,"
                          "created_at,completed_at,deadline_value) VALUES(?,?,'任务',?,?,"
                          "'temporary','2024-01-01T00:00:00Z',?,?)",
                          id_of("bbbbbbbb", t), owner, project, done ? "completed" : "todo",
                          done ? std::optional<std::string>(at) : std::nullopt, deadline));
    }
    for (int e = 0; e < kEvents; ++e) {
        // Context edits are events 0, 20, 40 and so on, 5,000 in all. Dividing by 20 before taking
        // the remainder walks through all projects: event 40 goes to project 2, event 2000 to
        // project 0 again. The baseline's row check needs each project to have at least one.
        const bool context = e % 20 == 0;
        const std::string entity =
            context ? id_of("aaaaaaaa", (e / 20) % kProjects) : id_of("cccccccc", e % 5000);
        TRY(run_statement(connection,
                          "INSERT INTO content_events(id,owner_id,entity_id,kind,occurred_at,"
                          "payload) VALUES(?,?,?,'content','2024-04-20T10:00:00Z',?)",
                          id_of("dddddddd", e), owner, entity,
                          std::string(R"({"operationId":"x","action":{"type":")") +
                              (context ? "context" : "record") + R"(","text":"一些内容"}})"));
    }
    // Even records are progress and `r % kProjects` keeps the parity, so the 50 even-numbered
    // projects get 20 progress records each and the odd ones only notes.
    for (int r = 0; r < kRecords; ++r) {
        const std::string id = id_of("eeeeeeee", r);
        TRY(run_statement(connection,
                          "INSERT INTO records(id,owner_id,title,body,record_type,created_at,"
                          "updated_at) VALUES(?,?,'记录','',?,'2024-04-25T00:00:00Z',"
                          "'2024-04-25T00:00:00Z')",
                          id, owner, r % 2 == 0 ? "progress" : "note"));
        TRY(run_statement(connection,
                          "INSERT INTO record_links(record_id,target_type,target_id) "
                          "VALUES(?,'project',?)",
                          id, id_of("aaaaaaaa", r % kProjects)));
    }
    TRY(transaction.commit());
    // Runs after the rows are in, so the query planner's statistics describe the full tables for
    // both sides.
    return connection.execute("ANALYZE");
}

// Times the read together with turning it into text, as the answer's size is part of the cost
// being compared. The project count is checked after the clock is read, so the check is not timed.
double snapshot_once(OpenDatabase& database, std::size_t& bytes) {
    const auto start = Clock::now();
    auto snapshot = read_review_snapshot(database, kNow);
    if (!snapshot) bench::fail("snapshot failed: " + snapshot.error().text());
    const std::string text = payload::write_text(*snapshot);
    const double elapsed = bench::elapsed_ms(start);
    if (snapshot->projects.size() != kProjects) bench::fail("snapshot lost projects");
    bytes = text.size();
    return elapsed;
}

// The single quotes are part of the value, because it is spliced into SQL as a string literal.
// `%f` writes seconds with three decimals, so "2024-04-20T10:00:00Z" becomes
// "2024-04-20T10:00:00.000Z". With one fixed width, `max` on the text picks the latest time.
constexpr const char* kNormal = "'%Y-%m-%dT%H:%M:%fZ'";

// The plain reads, each statement prepared once, every column copied out.
struct Baseline {
    // Owns the prepared statements. The named pointers below are borrowed from it and must not be
    // finalized on their own.
    std::vector<sqlite3_stmt*> statements;
    sqlite3_stmt* zone = nullptr;
    sqlite3_stmt* settings = nullptr;
    sqlite3_stmt* projects = nullptr;
    sqlite3_stmt* context_edits = nullptr;
    sqlite3_stmt* progress = nullptr;
    sqlite3_stmt* completed = nullptr;
    sqlite3_stmt* deadlines = nullptr;
    sqlite3_stmt* reviews = nullptr;

    explicit Baseline(sqlite3* db) {
        const std::string normal = kNormal;
        zone = prepare(db, "SELECT time_zone FROM workspace_settings WHERE owner_id=?1");
        settings = prepare(db, "SELECT stale_days,version FROM review_settings WHERE owner_id=?1");
        // `once` relies on the id being column 0. The left join keeps projects that have no
        // context row, with NULL in the last two columns.
        projects = prepare(db,
                           "SELECT p.id,p.name,p.status,p.archived_at,p.created_at,c.review_date,"
                           "c.next_action_task_id FROM projects p LEFT JOIN project_context c ON "
                           "c.project_id=p.id WHERE p.owner_id=?1 AND p.deleted_at IS NULL "
                           "ORDER BY p.name,p.id");
        // Reads the owner's journal in one pass and returns a row per project with a context edit,
        // 100 for the seeded data, instead of running a query per project.
        context_edits =
            prepare(db, "SELECT entity_id,max(strftime(" + normal +
                            ",occurred_at)) FROM content_events WHERE owner_id=?1 AND "
                            "json_extract(payload,'$.action.type')='context' GROUP BY entity_id");
        progress = prepare(db, "SELECT l.target_id,max(strftime(" + normal +
                                   ",r.updated_at)) FROM records r JOIN record_links l ON "
                                   "l.record_id=r.id AND l.target_type='project' WHERE "
                                   "r.owner_id=?1 AND r.record_type='progress' AND r.deleted_at "
                                   "IS NULL GROUP BY l.target_id");
        // The only statement with a second parameter: it runs once per project, with the id bound
        // to `?2`.
        completed = prepare(db, "SELECT max(strftime(" + normal +
                                    ",completed_at)) FROM tasks WHERE owner_id=?1 AND "
                                    "project_id=?2 AND status='completed' AND deleted_at IS NULL");
        deadlines = prepare(db,
                            "SELECT project_id,deadline_value FROM tasks WHERE owner_id=?1 AND "
                            "deleted_at IS NULL AND status NOT IN ('completed','cancelled') AND "
                            "project_id IS NOT NULL AND deadline_value IS NOT NULL");
        // `json(...)` around the subquery makes the project ids a nested array rather than a
        // quoted string. The inner select orders the links by rowid before they are grouped.
        reviews = prepare(
            db,
            "SELECT json_object('id',r.id,'version',r.version,'start',w.period_start,'end',"
            "w.period_end,'achievements',w.achievements,'blockers',w.blockers,'stopPause',"
            "w.stop_pause,'nextFocus',w.next_focus,'updatedAt',r.updated_at,'projectIds',"
            "json((SELECT json_group_array(target_id) FROM (SELECT l.target_id FROM record_links "
            "l WHERE l.record_id=r.id AND l.target_type='project' ORDER BY l.rowid)))) FROM "
            "weekly_reviews w JOIN records r ON r.id=w.record_id WHERE r.owner_id=?1 AND "
            "r.deleted_at IS NULL AND r.record_type='review' ORDER BY w.period_start DESC,r.id");
    }
    // Must run while the connection is still open, which is why `main` resets the baseline before
    // closing the pool.
    ~Baseline() {
        for (auto* statement : statements) sqlite3_finalize(statement);
    }
    // The persistent flag tells SQLite that the statement will be kept and reused many times.
    // Adding it to `statements` is what gets it both bound in `once` and finalized.
    sqlite3_stmt* prepare(sqlite3* db, const std::string& sql) {
        sqlite3_stmt* out = nullptr;
        if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &out, nullptr) !=
            SQLITE_OK) {
            bench::fail(std::string("prepare failed: ") + sqlite3_errmsg(db));
        }
        statements.push_back(out);
        return out;
    }
    // Copies every column of every row; answers the number of rows.
    static std::size_t drain(sqlite3_stmt* statement, std::vector<std::string>& out) {
        std::size_t rows = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            ++rows;
            for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                // SQLite returns a null pointer for NULL, stored here as an empty string. The
                // pointer is valid only until the next step or reset, hence the copy.
                const auto* text = sqlite3_column_text(statement, c);
                out.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
            }
        }
        // A statement must be reset before it can be bound again, as `completed` is for the next
        // project.
        sqlite3_reset(statement);
        return rows;
    }

    double once(sqlite3* db, const std::string& owner) {
        const auto start = Clock::now();
        std::vector<std::string> values;
        // The seeded data gives about 6,300 values, mostly two for each of the 2,666 deadlines, so
        // the vector does not regrow while timed.
        values.reserve(8192);
        // One transaction around the reads gives them all the same view of the database.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        // Each statement takes the owner as `?1`. Bindings survive a reset, so `completed` keeps
        // the owner while only its second parameter changes. `SQLITE_STATIC` means SQLite keeps
        // the pointer, so `owner` must outlive the reads.
        for (auto* statement : statements) {
            sqlite3_bind_text(statement, 1, owner.c_str(), -1, SQLITE_STATIC);
        }
        drain(zone, values);
        drain(settings, values);
        // Project ids are collected first because they drive the `completed` loop below. That loop
        // binds pointers into these strings, so `ids` must not change until it ends.
        std::vector<std::string> ids;
        while (sqlite3_step(projects) == SQLITE_ROW) {
            ids.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(projects, 0)));
            for (int c = 1; c < sqlite3_column_count(projects); ++c) {
                const auto* text = sqlite3_column_text(projects, c);
                values.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
            }
        }
        sqlite3_reset(projects);
        const std::size_t edited = drain(context_edits, values);
        drain(progress, values);
        for (const auto& id : ids) {
            sqlite3_bind_text(completed, 2, id.c_str(), -1, SQLITE_STATIC);
            drain(completed, values);
        }
        drain(deadlines, values);
        drain(reviews, values);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        const double elapsed = bench::elapsed_ms(start);
        // Checked after the clock is read. Both counts must be 100, which shows that the project
        // list and the grouped journal were read in full.
        if (ids.size() != kProjects || edited != kProjects) bench::fail("baseline lost rows");
        return elapsed;
    }
};

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    auto fresh = bench::open_fresh_database("bench_review_snapshot", "tavrin-bench-reviews-");
    const auto& dir = fresh.dir;
    OpenDatabase* database = &fresh.database;
    if (auto seeded = seed(*database); !seeded)
        bench::fail("seed failed: " + seeded.error().text());

    std::size_t bytes = 0;
    std::vector<double> ours, baseline;
    // The two sides take turns, round by round, so a busy machine slows both alike.
    sqlite3* raw = nullptr;
    std::optional<Baseline> plain;
    {
        // The statements belong to this connection, and `raw` is kept for the later rounds. The
        // block gives the lease back before the snapshot takes its turn.
        auto lease = database->pool->acquire();
        if (!lease) bench::fail("no connection");
        raw = lease->raw();
        plain.emplace(raw);
        // This run and the snapshot after it are not recorded, so first-time costs such as filling
        // the page cache stay out of the medians.
        plain->once(raw, database->owner_id);
    }
    snapshot_once(*database, bytes);
    const int rounds = quick ? 3 : 31;
    for (int round = 0; round < rounds; ++round) {
        {
            auto lease = database->pool->acquire();
            if (!lease) bench::fail("no connection");
            baseline.push_back(plain->once(raw, database->owner_id));
        }
        ours.push_back(snapshot_once(*database, bytes));
    }
    // Order matters: statements are finalized, then the pool is closed, and only then is the
    // directory removed.
    plain.reset();
    database->pool->close();
    const double ratio = bench::median(ours) / bench::median(baseline);
    std::printf("review_snapshot, %d projects, %d journal rows, %d tasks (%zu answer bytes)\n",
                kProjects, kEvents, kTasks, bytes);
    std::printf("| measure | median ms | target | result |\n|---|---|---|---|\n");
    std::printf("| review_snapshot | %.3f | | |\n", bench::median(ours));
    std::printf("| plain SQLite reads | %.3f | | |\n", bench::median(baseline));
    // The limit is inclusive and uses the unrounded ratio: 6 ms against 4 ms is "ok", while 1.504
    // prints as 1.50 but is marked "OVER". The mark is only printed; the exit status stays 0.
    std::printf("| ratio | %.2f | <= 1.50 | %s |\n", ratio, ratio <= 1.5 ? "ok" : "OVER");
    std::filesystem::remove_all(dir);
    return 0;
}
