// `cultivation_snapshot` at 1,000, 10,000 and 50,000 tasks (30% of them top-level, a third of
// the packages complete, the rest spread under them up to three levels deep), 200 reward
// agreements, 25 achievements and an open goal of the second rule set, against a baseline in the
// same run: the same statements prepared once on a bare connection to the same file with the
// same pragmas, in one BEGIN IMMEDIATE transaction, the package walk done in plain maps and the
// answer built with nlohmann and written as text. Both sides take turns round by round. Prints
// each size's medians and ratio, marked "OVER" above 1.3, and the time per task at the largest
// size against the smallest (a linear cost keeps it near 1). `--quick` runs the two smaller
// sizes for three rounds and only checks that both sides do their work.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "driver_support.h"
#include "store/cultivation/cultivation_snapshot.h"
#include "store/database.h"
#include "store/json_values.h"
#include "store/open_database.h"

namespace {

using bench::Clock;
using nlohmann::json;

// kAchievements must not exceed kAgreements, since achievement a names agreement a as its reward.
// It is above 20 so that the LIMIT 20 of the baseline's achievement read has rows to cut off.
constexpr int kAgreements = 200;
constexpr int kAchievements = 25;
constexpr int kProjects = 20;

using bench::id_of;

// Gives fixed-width times, so their text order is their time order within the month: day 2 and
// second 75 become 2026-01-02T00:01:15+00:00. Hours wrap at 24 without moving to the next day, so
// seconds should stay below 86,400.
std::string at_second(int day, int second) {
    char text[40];
    std::snprintf(text, sizeof text, "2026-01-%02dT%02d:%02d:%02d+00:00", day, second / 3600 % 24,
                  second / 60 % 60, second % 60);
    return text;
}

// Tasks numbered below `roots` are top-level and the others are subtasks. Every parent has a lower
// number than its child, so the parent row is already written and no loop can form.
StoreResult<void> seed(OpenDatabase& database, int tasks) {
    auto connection = TRY(database.pool->acquire());
    // The seed writes rows as they are; the triggers' checks and plan counters are not measured.
    sqlite3_db_config(connection.raw(), SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    auto transaction = TRY(connection.begin());
    const std::string& owner = database.owner_id;
    for (int p = 0; p < kProjects; ++p) {
        TRY(run_statement(connection,
                          "INSERT INTO projects(id,owner_id,name,outcome,priority,version,"
                          "created_at) VALUES(?,?,?,'',0,0,'2026-01-01T00:00:00Z')",
                          id_of("aaaaaaaa", p), owner, "项目 " + std::to_string(p)));
    }
    // 10,000 tasks give 3,000 packages. It must be above zero because the package draw below takes
    // a remainder by it; measure() expects this same number of packages back.
    const int roots = tasks * 3 / 10;
    // The fixed seed gives the same tree on every run. The draws share one sequence, so adding,
    // removing or skipping one changes all the rows after it.
    std::mt19937_64 random(65);
    // Every task of a package shares the root's project and, in a complete package, its status.
    std::vector<int> package_of;
    package_of.reserve(tasks);
    for (int t = 0; t < tasks; ++t) {
        const bool root = t < roots;
        const int package = root ? t : static_cast<int>(random() % roots);
        package_of.push_back(package);
        std::optional<std::string> parent;
        if (!root) {
            // Under the root or under an earlier subtask of the same package.
            parent = id_of("bbbbbbbb", package);
            // Looks 1 to 50 places back. The first test keeps out top-level tasks and keeps the
            // index in range; the second keeps a subtask inside its own package. Only when both
            // hold is the last draw made, and half of those subtasks go one level deeper.
            const int earlier = t - 1 - static_cast<int>(random() % 50);
            if (earlier >= roots && package_of[earlier] == package && random() % 2 == 0)
                parent = id_of("bbbbbbbb", earlier);
        }
        const bool complete = package % 3 == 0;
        const char* status = complete ? "completed" : (root || random() % 2 ? "todo" : "completed");
        // Only 997 different titles exist, so many packages share one and the sort in build() has
        // to fall back on the id. Every fourth package has no project, which gives the LEFT JOIN
        // rows with a NULL project name.
        TRY(run_statement(connection,
                          "INSERT INTO tasks(id,owner_id,title,project_id,status,source,"
                          "created_at,parent_task_id) VALUES(?,?,?,?,?,'temporary',"
                          "'2026-01-01T00:00:00Z',?)",
                          id_of("bbbbbbbb", t), owner, "行动 " + std::to_string(random() % 997),
                          package % 4 == 0
                              ? std::nullopt
                              : std::optional<std::string>(id_of("aaaaaaaa", package % kProjects)),
                          status, parent));
    }
    // The four statuses take turns, 50 agreements each, and only a wish gets the "wish" binding
    // mode. Each has its own second, so created_at alone settles their order.
    for (int a = 0; a < kAgreements; ++a) {
        const char* statuses[] = {"wish", "paused", "available", "claimed"};
        TRY(run_statement(connection,
                          "INSERT INTO cultivation_reward_agreements(id,owner_id,milestone,reward,"
                          "status,binding_mode,task_ids,created_at) VALUES(?,?,'阶段','奖励',?,?,"
                          "'[]',?)",
                          id_of("cccccccc", a), owner, statuses[a % 4], a % 4 == 0 ? "wish" : "all",
                          at_second(2, a)));
    }
    for (int a = 0; a < kAchievements; ++a) {
        TRY(run_statement(connection,
                          "INSERT INTO cultivation_achievements(id,owner_id,milestone,reward,"
                          "created_at,reward_id) VALUES(?,?,'阶段','奖励',?,?)",
                          id_of("dddddddd", a), owner, at_second(3, a), id_of("cccccccc", a)));
    }
    // The goal's agreement is one more on top of the 200. Its time is the latest, so it is the
    // first row of the newest-first agreement read.
    const std::string goal = id_of("eeeeeeee", 0);
    TRY(run_statement(connection,
                      "INSERT INTO cultivation_reward_agreements(id,owner_id,milestone,reward,"
                      "status,binding_mode,created_at) VALUES(?,?,'读书','电影','locked','all',"
                      "'2026-01-04T00:00:00+00:00')",
                      goal, owner));
    // Makes that agreement the owner's current goal: build() finds the goal's reward status by
    // matching this goal_id against the agreement ids.
    TRY(run_statement(connection,
                      "INSERT INTO cultivation_state(owner_id,milestone,reward,target,goal_id,"
                      "rules_version) VALUES(?,'读书','电影',100,?,2)",
                      owner, goal));
    TRY(transaction.commit());
    // The switch belongs to the connection, which goes back to the pool after this, so triggers
    // must be on again for whoever takes it next.
    sqlite3_db_config(connection.raw(), SQLITE_DBCONFIG_ENABLE_TRIGGER, 1, nullptr);
    // Runs after the commit so that the planner's figures describe the full tables.
    return connection.execute("ANALYZE");
}

// Times the snapshot together with writing it as text. The package and byte counts are taken after
// the clock has stopped; measure() compares the package count with the baseline's.
double snapshot_once(OpenDatabase& database, std::size_t& packages, std::size_t& bytes) {
    const auto start = Clock::now();
    auto snapshot = cultivation_snapshot_store(database);
    if (!snapshot) bench::fail("snapshot failed: " + snapshot.error().text());
    const std::string text = compact_json(*snapshot);
    const double elapsed = bench::elapsed_ms(start);
    packages = (*snapshot)["availableTasks"].size();
    bytes = text.size();
    return elapsed;
}

// The same statements, prepared once, on the baseline's own connection.
class Baseline {
  public:
    // Opens its own connection and prepares everything up front, so preparing is never timed. In
    // every statement ?1 is the owner; only the two per-package credit statements take more.
    explicit Baseline(const std::filesystem::path& file) : db_(file) {
        // Deleted tasks are read too, because the walk up from a live leaf may pass through one or
        // end at one.
        tasks_ = db_.prepare(
            "SELECT t.id,t.parent_task_id,t.status,t.deleted_at,t.title,p.name AS project_name "
            "FROM tasks t LEFT JOIN projects p ON p.id=t.project_id AND p.owner_id=t.owner_id "
            "WHERE t.owner_id=?1");
        // Takes credit away from live tasks that are subtasks or cancelled, since only a package's
        // top task may hold an active one.
        deactivate_all_ = db_.prepare(
            "UPDATE cultivation_credits SET active=0 WHERE owner_id=?1 AND task_id IN (SELECT id "
            "FROM tasks WHERE owner_id=?1 AND deleted_at IS NULL AND (parent_task_id IS NOT NULL "
            "OR status='cancelled'))");
        // A credit that already exists is only switched on again and keeps its first awarded_at,
        // which the eligible read sorts by.
        upsert_ = db_.prepare(
            "INSERT INTO cultivation_credits(owner_id,task_id,awarded_at,active) "
            "VALUES(?1,?2,?3,1) ON CONFLICT(owner_id,task_id) DO UPDATE SET active=1");
        deactivate_ =
            db_.prepare("UPDATE cultivation_credits SET active=0 WHERE owner_id=?1 AND task_id=?2");
        count_ =
            db_.prepare("SELECT count(*) FROM cultivation_credits WHERE owner_id=?1 AND active=1");
        state_insert_ = db_.prepare("INSERT OR IGNORE INTO cultivation_state(owner_id) VALUES(?1)");
        state_ = db_.prepare(
            "SELECT version,breakthroughs,baseline,target,milestone,reward,achieved_at,claimed_at,"
            "goal_id,source_application_id,rules_version FROM cultivation_state WHERE owner_id=?1");
        // Starts from the tasks spent on achievements and adds all their ancestors. UNION drops
        // ids already found, so shared ancestors appear once and the recursion ends even if
        // parents form a loop.
        used_ = db_.prepare(
            "WITH RECURSIVE used(id) AS (SELECT task_id FROM cultivation_achievement_tasks WHERE "
            "owner_id=?1 UNION SELECT t.parent_task_id FROM tasks t JOIN used u ON t.id=u.id "
            "WHERE t.owner_id=?1 AND t.parent_task_id IS NOT NULL) SELECT id FROM used");
        goal_tasks_ = db_.prepare(
            "SELECT task_id FROM cultivation_goal_tasks WHERE owner_id=?1 ORDER BY task_id");
        // Leaves out credits counted before the goal began and those spent directly. Credits spent
        // through a task further down are taken out later, in build().
        eligible_ = db_.prepare(
            "SELECT c.task_id FROM cultivation_credits c WHERE c.owner_id=?1 AND c.active=1 AND "
            "NOT EXISTS(SELECT 1 FROM cultivation_goal_baseline_tasks b WHERE "
            "b.owner_id=c.owner_id AND b.task_id=c.task_id) AND NOT EXISTS(SELECT 1 FROM "
            "cultivation_achievement_tasks a WHERE a.owner_id=c.owner_id AND a.task_id=c.task_id) "
            "ORDER BY c.awarded_at,c.task_id");
        achievements_ = db_.prepare(
            "SELECT id,milestone,reward,created_at,claimed_at FROM cultivation_achievements WHERE "
            "owner_id=?1 ORDER BY created_at DESC LIMIT 20");
        agreements_ = db_.prepare(
            "SELECT id,milestone,reward,status,binding_mode,task_ids,source_application_id,"
            "created_at,unlocked_at,claimed_at FROM cultivation_reward_agreements WHERE "
            "owner_id=?1 ORDER BY created_at DESC,id");
        // A new statement has to be listed here as well: once() binds the owner and the destructor
        // finalizes through this list.
        all_ = {tasks_, deactivate_all_, upsert_,     deactivate_, count_,        state_insert_,
                state_, used_,           goal_tasks_, eligible_,   achievements_, agreements_};
    }
    // This body runs before the members are destroyed, so the statements are finalized while db_
    // is still there.
    ~Baseline() {
        for (auto* statement : all_) sqlite3_finalize(statement);
    }

    // One timed round. BEGIN IMMEDIATE takes the write lock at the start, as refresh() is going to
    // write. The text is written after the commit, so the lock is not held for it, but it still
    // counts in the time.
    double once(const std::string& owner, std::size_t& packages) {
        const auto start = Clock::now();
        db_.exec("BEGIN IMMEDIATE");
        for (auto* statement : all_) {
            sqlite3_bind_text(statement, 1, owner.data(), static_cast<int>(owner.size()),
                              SQLITE_STATIC);
        }
        const json answer = build();
        db_.exec("COMMIT");
        const std::string text = compact_json(answer);
        const double elapsed = bench::elapsed_ms(start);
        packages = answer["availableTasks"].size();
        if (text.empty()) bench::fail("baseline wrote nothing");
        return elapsed;
    }

  private:
    struct Row {
        std::string id;
        std::optional<std::string> parent;
        std::string status;
        bool deleted = false;
        std::string title;
        std::optional<std::string> project;
    };
    // One package, stored under its top task's id. `completed` starts true and turns false for
    // good at the first leaf that is not completed.
    struct Candidate {
        std::string title;
        std::optional<std::string> project;
        bool completed = true;
    };

    // SQL NULL becomes nullopt, so callers that dereference the result at once rely on the column
    // holding a value. The text is copied because SQLite's pointer ends with the next step or
    // reset. The length is asked for after the text, so it is the length of that same UTF-8 form.
    static std::optional<std::string> column(sqlite3_stmt* statement, int c) {
        const auto* text = sqlite3_column_text(statement, c);
        if (!text) return std::nullopt;
        return std::string(reinterpret_cast<const char*>(text),
                           static_cast<std::size_t>(sqlite3_column_bytes(statement, c)));
    }
    static json nullable(const std::optional<std::string>& text) {
        return text ? json(*text) : json(nullptr);
    }
    // Runs a statement to its end, ignoring any rows, and resets it so it can be used again.
    static void run(sqlite3_stmt* statement) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
        }
        sqlite3_reset(statement);
    }
    // Collects the first column of every row, which must not be NULL.
    static std::vector<std::string> texts(sqlite3_stmt* statement) {
        std::vector<std::string> out;
        while (sqlite3_step(statement) == SQLITE_ROW) out.push_back(*column(statement, 0));
        sqlite3_reset(statement);
        return out;
    }

    // Works out the packages in memory, then brings the credits into line with them. A package is
    // a live, uncancelled top-level task, and it is complete when every live leaf below it is. A
    // top-level task without live children is its own leaf.
    std::unordered_map<std::string, Candidate> refresh() {
        std::vector<Row> rows;
        while (sqlite3_step(tasks_) == SQLITE_ROW) {
            rows.push_back(Row{*column(tasks_, 0), column(tasks_, 1), *column(tasks_, 2),
                               sqlite3_column_type(tasks_, 3) != SQLITE_NULL, *column(tasks_, 4),
                               column(tasks_, 5)});
        }
        sqlite3_reset(tasks_);
        // The views point into the strings in `rows`, so nothing may be added to `rows` from here
        // on.
        std::unordered_map<std::string_view, std::size_t> index;
        for (std::size_t i = 0; i < rows.size(); ++i) index.emplace(rows[i].id, i);
        // Only live children make a task a parent. One whose children are all deleted therefore
        // counts as a leaf.
        std::unordered_set<std::string_view> live_parents;
        for (const auto& row : rows) {
            if (!row.deleted && row.parent) live_parents.insert(*row.parent);
        }
        std::unordered_map<std::string, Candidate> candidates;
        for (const auto& leaf : rows) {
            if (leaf.deleted || live_parents.contains(leaf.id)) continue;
            // Each leaf walks up on its own, and the set holds the parents met so far. Meeting one
            // twice means the parents form a loop, which would otherwise keep the walk going
            // forever.
            std::unordered_set<std::size_t> visited;
            const Row* at = &leaf;
            while (at->parent) {
                const auto parent = index.find(*at->parent);
                // If the parent is not among the owner's tasks, the walk stops at a task that
                // still names one, and the test after the loop drops that leaf.
                if (parent == index.end()) break;
                if (!visited.insert(parent->second).second) bench::fail("baseline met a loop");
                at = &rows[parent->second];
            }
            // Only the end of the walk is tested. A deleted or cancelled task halfway up does not
            // take the leaf out of its package.
            if (at->deleted || at->parent || at->status == "cancelled") continue;
            auto [candidate, added] = candidates.try_emplace(at->id);
            if (added) candidate->second = Candidate{at->title, at->project, true};
            candidate->second.completed = candidate->second.completed && leaf.status == "completed";
        }
        // Has to run before the loop, which then switches credits on or off for each package
        // found.
        run(deactivate_all_);
        // Used only when a credit is first inserted, since the upsert leaves awarded_at alone on a
        // conflict.
        const std::string now = "2026-01-05T08:00:00+00:00";
        for (const auto& [id, candidate] : candidates) {
            sqlite3_stmt* statement = candidate.completed ? upsert_ : deactivate_;
            // No copy is made: the id is the map's own key and `now` outlives the loop, so both
            // hold until run() has finished with them.
            sqlite3_bind_text(statement, 2, id.data(), static_cast<int>(id.size()), SQLITE_STATIC);
            if (candidate.completed)
                sqlite3_bind_text(statement, 3, now.data(), static_cast<int>(now.size()),
                                  SQLITE_STATIC);
            run(statement);
        }
        return candidates;
    }

    // refresh() must come first, because the credit count and the eligible read depend on the rows
    // it has just written. Every read copies its values out before the reset that would end them.
    json build() {
        const auto candidates = refresh();
        sqlite3_step(count_);
        const std::int64_t active = sqlite3_column_int64(count_, 0);
        sqlite3_reset(count_);
        // Makes sure the owner has a state row, so the step below finds one to read.
        run(state_insert_);
        sqlite3_step(state_);
        // The column numbers follow the order of the SELECT in the constructor, so a change there
        // has to be made here too.
        json goal = {{"id", nullable(column(state_, 8))},
                     {"target", sqlite3_column_int64(state_, 3)},
                     {"milestone", *column(state_, 4)},
                     {"reward", *column(state_, 5)},
                     {"achievedAt", nullable(column(state_, 6))},
                     {"claimedAt", nullable(column(state_, 7))},
                     {"sourceApplicationId", nullable(column(state_, 9))}};
        const std::int64_t version = sqlite3_column_int64(state_, 0);
        const std::int64_t breakthroughs = sqlite3_column_int64(state_, 1);
        const auto goal_id = column(state_, 8);
        sqlite3_reset(state_);
        std::unordered_set<std::string> consumed;
        for (auto& id : texts(used_)) consumed.insert(std::move(id));
        const auto goal_tasks = texts(goal_tasks_);
        auto eligible = texts(eligible_);
        // `consumed` also holds the ancestors of spent tasks. If a subtask was spent on an
        // achievement, its package's credit no longer counts towards the goal.
        std::erase_if(eligible, [&](const std::string& id) { return consumed.contains(id); });
        goal["progress"] = static_cast<std::int64_t>(eligible.size());
        goal["bindingMode"] = goal_tasks.empty() ? "all" : "tasks";
        goal["taskIds"] = goal_tasks;
        goal["taskProgress"] = json::array();

        json achievements = json::array();
        while (sqlite3_step(achievements_) == SQLITE_ROW) {
            achievements.push_back({{"id", *column(achievements_, 0)},
                                    {"milestone", *column(achievements_, 1)},
                                    {"reward", *column(achievements_, 2)},
                                    {"achievedAt", *column(achievements_, 3)},
                                    {"claimedAt", nullable(column(achievements_, 4))}});
        }
        sqlite3_reset(achievements_);
        json agreements = json::array();
        // Stays null unless the goal's own agreement turns up with a reward that is not empty; the
        // first match is kept.
        json reward_status = nullptr;
        while (sqlite3_step(agreements_) == SQLITE_ROW) {
            const std::string id = *column(agreements_, 0);
            const std::string reward = *column(agreements_, 2);
            const std::string status = *column(agreements_, 3);
            if (reward_status.is_null() && goal_id && id == *goal_id && !reward.empty())
                reward_status = status;
            // With exceptions turned off, broken JSON gives a discarded value instead of a throw.
            // That is not an array, so it becomes an empty list, as does valid JSON of another
            // kind.
            json task_ids = json::parse(*column(agreements_, 5), nullptr, false);
            if (!task_ids.is_array()) task_ids = json::array();
            agreements.push_back({{"id", id},
                                  {"milestone", *column(agreements_, 1)},
                                  {"reward", reward},
                                  {"status", status},
                                  {"bindingMode", *column(agreements_, 4)},
                                  {"taskIds", std::move(task_ids)},
                                  {"sourceApplicationId", nullable(column(agreements_, 6))},
                                  {"createdAt", *column(agreements_, 7)},
                                  {"unlockedAt", nullable(column(agreements_, 8))},
                                  {"claimedAt", nullable(column(agreements_, 9))}});
        }
        sqlite3_reset(agreements_);
        goal["rewardStatus"] = reward_status;

        // Sorts pointers to the map's entries, which spares copying titles and ids. The map is not
        // changed while they are in use.
        std::vector<const std::pair<const std::string, Candidate>*> sorted;
        for (const auto& entry : candidates) sorted.push_back(&entry);
        // Orders by the title's bytes, then by id. Ids are unique, so the order is fully settled
        // whatever order the map gives.
        std::stable_sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) {
            return a->second.title != b->second.title ? a->second.title < b->second.title
                                                      : a->first < b->first;
        });
        json available = json::array();
        for (const auto* entry : sorted) {
            available.push_back({{"id", entry->first},
                                 {"title", entry->second.title},
                                 {"projectName", nullable(entry->second.project)},
                                 {"completed", entry->second.completed},
                                 {"consumed", consumed.contains(entry->first)}});
        }
        const char* stages[] = {"炼气", "筑基", "结丹", "元婴", "化神"};
        // The stage index stops at 4: 2 breakthroughs give the third stage, and 4 or more give the
        // last. A negative number turns into a huge unsigned one and also lands on the last.
        return {{"version", version},
                {"breakthroughs", breakthroughs},
                {"realm",
                 stages[std::min<std::uint64_t>(static_cast<std::uint64_t>(breakthroughs), 4)]},
                {"experience", 10 * active},
                {"completedPackages", active},
                {"goal", std::move(goal)},
                {"availableTasks", std::move(available)},
                {"rewardAgreements", std::move(agreements)},
                {"achievements", std::move(achievements)}};
    }

    // Declared first so that it is opened before the constructor prepares anything and closed
    // after everything else is gone.
    bench::DirectConnection db_;
    sqlite3_stmt* tasks_ = nullptr;
    sqlite3_stmt* deactivate_all_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* deactivate_ = nullptr;
    sqlite3_stmt* count_ = nullptr;
    sqlite3_stmt* state_insert_ = nullptr;
    sqlite3_stmt* state_ = nullptr;
    sqlite3_stmt* used_ = nullptr;
    sqlite3_stmt* goal_tasks_ = nullptr;
    sqlite3_stmt* eligible_ = nullptr;
    sqlite3_stmt* achievements_ = nullptr;
    sqlite3_stmt* agreements_ = nullptr;
    std::vector<sqlite3_stmt*> all_;
};

// Both times are medians in milliseconds for the whole call; main() divides them by `tasks` to get
// the time per task.
struct SizeResult {
    int tasks;
    double ours;
    double baseline;
};


// Each size gets a directory and database file of its own, so no rows carry over from one size to
// the next.
SizeResult measure(const std::filesystem::path& root, int tasks, int rounds) {
    const auto dir = root / std::to_string(tasks);
    std::filesystem::create_directories(dir);
    auto database = open_local_database(dir / "tavrin.db");
    if (!database) bench::fail("open failed: " + database.error().text());
    if (auto seeded = seed(*database, tasks); !seeded)
        bench::fail("seed failed: " + seeded.error().text());
    // The first snapshot awards the credits; every later call of either side rewrites them.
    std::size_t packages = 0, bytes = 0, plain_packages = 0;
    snapshot_once(*database, packages, bytes);
    std::vector<double> ours, baseline;
    {
        // Confined to a block so that its statements and connection are gone before the pool
        // closes. Its first run is not timed.
        Baseline plain(dir / "tavrin.db");
        plain.once(database->owner_id, plain_packages);
        for (int round = 0; round < rounds; ++round) {
            baseline.push_back(plain.once(database->owner_id, plain_packages));
            ours.push_back(snapshot_once(*database, packages, bytes));
        }
    }
    database->pool->close();
    // The seed deletes and cancels nothing, so every top-level task must be listed: 300 for 1,000
    // tasks and 15,000 for 50,000. The baseline has to agree, or the two times would not be for
    // the same work.
    if (packages != static_cast<std::size_t>(tasks * 3 / 10) || plain_packages != packages)
        bench::fail("the sides listed different packages");
    std::printf("%d tasks: %zu packages, %zu answer bytes\n", tasks, packages, bytes);
    return {tasks, bench::median(ours), bench::median(baseline)};
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    // The process id in the name keeps runs at the same time apart. A directory left by an earlier
    // process with the same id is removed before the start.
    const auto root = std::filesystem::temp_directory_path() /
                      ("tavrin-bench-cultivation-" + std::to_string(::getpid()));
    bench::driver_run() = {"bench_cultivation_snapshot", root};
    std::filesystem::remove_all(root);
    // Must stay in rising order, because the growth figure takes the first result as the smallest
    // size and the last as the largest.
    const std::vector<int> sizes =
        quick ? std::vector<int>{1000, 10000} : std::vector<int>{1000, 10000, 50000};
    std::vector<SizeResult> results;
    for (int tasks : sizes) results.push_back(measure(root, tasks, quick ? 3 : 21));

    std::printf(
        "| tasks | cultivation_snapshot ms | plain SQLite ms | ratio | target | result |\n"
        "|---|---|---|---|---|---|\n");
    for (const auto& r : results) {
        const double ratio = r.ours / r.baseline;
        std::printf("| %d | %.3f | %.3f | %.2f | <= 1.30 | %s |\n", r.tasks, r.ours, r.baseline,
                    ratio, ratio <= 1.3 ? "ok" : "OVER");
    }
    const auto& small = results.front();
    const auto& large = results.back();
    // If 1,000 tasks take 2 ms and 50,000 take 150 ms, that is 0.002 against 0.003 ms per task, so
    // this gives 1.50. With `--quick` the larger size is 10,000.
    const double growth = (large.ours / large.tasks) / (small.ours / small.tasks);
    std::printf("time per task at %d against %d tasks: %.2f (1.00 is linear)\n", large.tasks,
                small.tasks, growth);
    std::filesystem::remove_all(root);
    return 0;
}
