// `content_snapshot` over 50,000 `content_events` rows, 5,000 records with links, 10,000 tasks
// (one in ten a subtask), 1,000 captures with their resolutions and 100 project contexts,
// against a baseline in the same run on the same connection and pragmas: the plainest SQLite
// form of the same six reads, every column of every row read as text (links through the
// `record_links` key, the leaf flag through `task_parent`, weekly reviews through their key).
// Prints both medians and their ratio, marked "OVER" when the snapshot, answer text included,
// takes more than 1.5 times the baseline. `--quick` runs three rounds and only checks that both
// sides do their work.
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
#include "store/content/content_snapshot.h"
#include "store/database.h"
#include "store/open_database.h"

namespace {

using bench::Clock;

// These sizes drive both the seed and the checks on what each side read back, so changing one
// moves both. kRecords and kCaptures must stay at or below kTasks, because seed_content() builds
// task ids straight from the record and capture numbers.
constexpr int kEvents = 50000;
constexpr int kRecords = 5000;
constexpr int kTasks = 10000;
constexpr int kCaptures = 1000;
constexpr int kProjects = 100;

using bench::id_of;

// Runs before seed_content(), whose links and capture outputs name the project and task ids
// written here.
StoreResult<void> seed_projects_and_tasks(Connection& connection, const std::string& owner) {
    for (int p = 0; p < kProjects; ++p) {
        TRY(run_statement(connection,
                          "INSERT INTO projects(id,owner_id,name,outcome,priority,version,"
                          "created_at) VALUES(?,?,?,'',0,0,'2024-01-01T00:00:00Z')",
                          id_of("aaaaaaaa", p), owner, "项目 " + std::to_string(p)));
        TRY(run_statement(connection,
                          "INSERT INTO project_context(project_id,definition_of_done,"
                          "review_date,updated_at) VALUES(?,'完成的样子','2024-06-01',"
                          "'2024-04-01T00:00:00Z')",
                          id_of("aaaaaaaa", p)));
    }
    for (int t = 0; t < kTasks; ++t) {
        // Task 19 becomes a child of task 10. It takes its project from t - 9 as well, so parent
        // and child both land in project 10, and the parent row is already there when the child is
        // inserted.
        const bool child = t % 10 == 9;
        // The seconds run from 10 to 59, so they have two digits and sort as text. Only 50
        // different times exist for 10,000 tasks, which leaves 200 tasks on each and makes the id
        // decide their order in the baseline's ORDER BY.
        TRY(run_statement(
            connection,
            "INSERT INTO tasks(id,owner_id,title,project_id,parent_task_id,status,"
            "source,created_at) VALUES(?,?,'一项任务',?,?,'todo','temporary',?)",
            id_of("bbbbbbbb", t), owner, id_of("aaaaaaaa", (child ? t - 9 : t) % kProjects),
            child ? std::optional<std::string>(id_of("bbbbbbbb", t - 9)) : std::nullopt,
            "2024-01-01T00:00:" + std::to_string(10 + t % 50) + "Z"));
    }
    return {};
}

StoreResult<void> seed_content(Connection& connection, const std::string& owner) {
    for (int c = 0; c < kCaptures; ++c) {
        const std::string capture = id_of("cccccccc", c);
        TRY(run_statement(connection,
                          "INSERT INTO captures(id,owner_id,raw_text,state,version,created_at,"
                          "resolution_id) VALUES(?,?,'买牛奶，问房东','processed',1,"
                          "'2024-04-02T00:00:00Z',?)",
                          capture, owner, id_of("ffffffff", c)));
        // One resolution per capture, under the id the capture row already carries. The row check
        // in Baseline::once() counts on this pairing when it doubles kCaptures.
        TRY(run_statement(connection,
                          "INSERT INTO resolutions(id,capture_id,outputs,created_at) "
                          "VALUES(?,?,?,'2024-04-02T00:00:00Z')",
                          id_of("ffffffff", c), capture,
                          R"([{"id":")" + id_of("bbbbbbbb", c) +
                              R"(","kind":"task","title":"打电话","body":"问房东"}])"));
    }
    for (int r = 0; r < kRecords; ++r) {
        const std::string id = id_of("eeeeeeee", r);
        TRY(run_statement(connection,
                          "INSERT INTO records(id,owner_id,title,body,record_type,created_at,"
                          "updated_at) VALUES(?,?,'记录','一段正文，写下一些想法。','note',"
                          "'2024-04-25T00:00:00Z','2024-04-25T00:00:00Z')",
                          id, owner));
        TRY(run_statement(connection,
                          "INSERT INTO record_links(record_id,target_type,target_id) "
                          "VALUES(?,'project',?)",
                          id, id_of("aaaaaaaa", r % kProjects)));
        // Even records get a second link, which makes 7,500 links in all. Subtask numbers end in 9
        // and are odd, so these links reach top-level tasks only.
        if (r % 2 == 0) {
            TRY(run_statement(connection,
                              "INSERT INTO record_links(record_id,target_type,target_id) "
                              "VALUES(?,'task',?)",
                              id, id_of("bbbbbbbb", r)));
        }
    }
    // Events go round the records in turn: event 5,003 belongs to record 3, and each record ends
    // up with ten. They all carry the same time, so the baseline orders them by rowid instead.
    for (int e = 0; e < kEvents; ++e) {
        TRY(run_statement(connection,
                          "INSERT INTO content_events(id,owner_id,entity_id,kind,occurred_at,"
                          "payload) VALUES(?,?,?,'content','2024-04-20T10:00:00Z',?)",
                          id_of("dddddddd", e), owner, id_of("eeeeeeee", e % kRecords),
                          R"({"operationId":")" + id_of("dddddddd", e) +
                              R"(","occurredAt":"2024-04-20T10:00:00Z","action":{"type":)"
                              R"("capture","id":"x","rawText":"一些内容"}})"));
    }
    return {};
}

// All rows go in under one transaction, which spares a commit for each insert. ANALYZE comes last
// because it has to count the finished tables; the query planner uses those figures for the
// measured reads.
StoreResult<void> seed(OpenDatabase& database) {
    auto connection = TRY(database.pool->acquire());
    auto transaction = TRY(connection.begin());
    TRY(seed_projects_and_tasks(connection, database.owner_id));
    TRY(seed_content(connection, database.owner_id));
    TRY(transaction.commit());
    return connection.execute("ANALYZE");
}

// The clock covers the read and the writing of the answer text, and stops before the row checks.
// The result is used right after the error test, so bench::fail must not return.
double snapshot_once(OpenDatabase& database, std::size_t& bytes) {
    const auto start = Clock::now();
    auto snapshot = read_content_snapshot(database);
    if (!snapshot) bench::fail("snapshot failed: " + snapshot.error().text());
    const std::string text = payload::write_text(*snapshot);
    const double elapsed = bench::elapsed_ms(start);
    // Subtasks count as tasks here, so all 10,000 are expected. Comparing the counts keeps a
    // snapshot that dropped rows from passing as a fast one.
    if (snapshot->events.size() != kEvents || snapshot->records.size() != kRecords ||
        snapshot->tasks.size() != kTasks) {
        bench::fail("snapshot lost rows");
    }
    bytes = text.size();
    return elapsed;
}

// The six plain reads, each statement prepared once, every column copied out.
struct Baseline {
    // Owned by this struct and tied to the connection they were prepared on, so they must be
    // finalized before that connection closes.
    std::vector<sqlite3_stmt*> statements;

    explicit Baseline(sqlite3* db) {
        // Each statement takes the owner as ?1, the only parameter once() binds. A read added here
        // also has to be added to the row total there. The task read's last column is the leaf
        // flag: 0 for task 10, which has child 19, and 1 for task 19.
        for (const char* sql : {
                 "SELECT id,raw_text,state,version,created_at,resolution_id,retained_outputs "
                 "FROM captures WHERE owner_id=?1 AND sync_deleted=0 ORDER BY created_at DESC,id",
                 "SELECT r.id,r.title,r.body,r.record_type,EXISTS(SELECT 1 FROM weekly_reviews w "
                 "WHERE w.record_id=r.id),r.version,r.source_capture_id,r.updated_at,(SELECT "
                 "group_concat(l.target_type||':'||l.target_id) FROM record_links l WHERE "
                 "l.record_id=r.id) FROM records r WHERE r.owner_id=?1 AND r.deleted_at IS NULL "
                 "ORDER BY r.updated_at DESC,r.id",
                 "SELECT t.id,t.title,t.project_id,t.status,t.waiting,t.version,"
                 "t.source_capture_id,NOT EXISTS(SELECT 1 FROM tasks c WHERE "
                 "c.owner_id=t.owner_id AND c.parent_task_id=t.id AND c.deleted_at IS NULL) FROM "
                 "tasks t WHERE t.owner_id=?1 AND t.deleted_at IS NULL ORDER BY t.created_at,t.id",
                 "SELECT c.project_id,c.definition_of_done,c.blocker_text,c.review_date,"
                 "c.next_action_task_id,c.last_context,c.restart_hint,c.waiting_note,"
                 "c.updated_at,c.version,c.next_action_cleared FROM project_context c JOIN "
                 "projects p ON p.id=c.project_id WHERE p.owner_id=?1 AND p.deleted_at IS NULL",
                 "SELECT id,entity_id,kind,occurred_at,payload FROM content_events WHERE "
                 "owner_id=?1 ORDER BY rowid DESC",
                 "SELECT r.id,r.capture_id,r.outputs,r.undone_at,r.kept FROM resolutions r JOIN "
                 "captures c ON c.id=r.capture_id WHERE c.owner_id=?1 ORDER BY r.rowid DESC",
             }) {
            sqlite3_stmt* out = nullptr;
            // The persistent flag tells SQLite that the statement will be kept and run many times,
            // as it is in every round.
            if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &out, nullptr) !=
                SQLITE_OK) {
                bench::fail(std::string("prepare failed: ") + sqlite3_errmsg(db));
            }
            statements.push_back(out);
        }
    }
    ~Baseline() {
        for (auto* statement : statements) sqlite3_finalize(statement);
    }

    // Runs all the reads inside one transaction, so they see the same state of the database. The
    // copied values are freed after the elapsed time is taken, which keeps the clean-up out of the
    // figure.
    double once(sqlite3* db, const std::string& owner) {
        const auto start = Clock::now();
        std::vector<std::string> values;
        // The reads give 388,100 values, 250,000 of them from the events (50,000 rows of 5
        // columns). Room for 524,288 means the vector never has to grow and move its strings
        // during the timing.
        values.reserve(1 << 19);
        std::size_t rows = 0;
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (auto* statement : statements) {
            // SQLITE_STATIC makes SQLite keep the pointer without copying, so the owner string
            // must stay alive and unchanged while the statement runs.
            sqlite3_bind_text(statement, 1, owner.c_str(), -1, SQLITE_STATIC);
            while (sqlite3_step(statement) == SQLITE_ROW) {
                ++rows;
                for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                    // The text pointer holds only until the next step or reset, so the value is
                    // copied at once. SQL NULL comes back as a null pointer and is stored as an
                    // empty string.
                    const auto* text = sqlite3_column_text(statement, c);
                    values.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
                }
            }
            // Ends the read before COMMIT and makes the statement ready to run again in the next
            // round.
            sqlite3_reset(statement);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        const double elapsed = bench::elapsed_ms(start);
        // With the sizes above this is 67,100 rows. Captures count twice, once for themselves and
        // once for their resolutions. Links add no rows, since they are folded into one column of
        // their record.
        if (rows != kCaptures * 2 + kRecords + kTasks + kProjects + kEvents)
            bench::fail("baseline lost rows");
        return elapsed;
    }
};

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    auto fresh = bench::open_fresh_database("bench_content_snapshot", "tavrin-bench-content-");
    const auto& dir = fresh.dir;
    OpenDatabase* database = &fresh.database;
    if (auto seeded = seed(*database); !seeded)
        bench::fail("seed failed: " + seeded.error().text());

    std::size_t bytes = 0;
    std::vector<double> ours, baseline;
    // The two sides take turns, round by round, so a busy machine slows both alike.
    sqlite3* raw = nullptr;
    // Declared outside the lease's block because the prepared statements are used in every round,
    // long after the first lease has ended.
    std::optional<Baseline> plain;
    {
        auto lease = database->pool->acquire();
        if (!lease) bench::fail("no connection");
        // Later rounds step the statements on this same handle, not on the one their own lease
        // holds, so the pool has to keep this connection open until plain is reset.
        raw = lease->raw();
        plain.emplace(raw);
        // A first run whose time is thrown away, as with the snapshot below, so that neither
        // side's first reads enter the medians.
        plain->once(raw, database->owner_id);
    }
    snapshot_once(*database, bytes);
    const int rounds = quick ? 3 : 21;
    for (int round = 0; round < rounds; ++round) {
        {
            // The lease ends with this block, before snapshot_once() turns to the same pool.
            auto lease = database->pool->acquire();
            if (!lease) bench::fail("no connection");
            baseline.push_back(plain->once(raw, database->owner_id));
        }
        ours.push_back(snapshot_once(*database, bytes));
    }
    // The statements must be finalized while their connection is still open, so this goes before
    // closing the pool.
    plain.reset();
    database->pool->close();
    // This divides one median by the other; it is not the median of the ratios of single rounds.
    const double ratio = bench::median(ours) / bench::median(baseline);
    std::printf("content_snapshot, %d journal rows, %d records, %d tasks (%zu answer bytes)\n",
                kEvents, kRecords, kTasks, bytes);
    std::printf("| measure | median ms | target | result |\n|---|---|---|---|\n");
    std::printf("| content_snapshot | %.3f | | |\n", bench::median(ours));
    std::printf("| plain SQLite reads | %.3f | | |\n", bench::median(baseline));
    // The mark comes from the unrounded ratio: 1.504 prints as 1.50 but is marked "OVER". The mark
    // does not change the exit code.
    std::printf("| ratio | %.2f | <= 1.50 | %s |\n", ratio, ratio <= 1.5 ? "ok" : "OVER");
    std::filesystem::remove_all(dir);
    return 0;
}
