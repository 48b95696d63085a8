// The main-road benchmark: capture_task, list_day (today and 200 days ago on a large
// workspace), prepare_daily_tasks as a no-op, the day list in the page and its memory, cold
// start and memory. Each command of ours goes
// through the dispatcher entry that the web view's message handler calls, with the argument
// text as the page sends it; each baseline runs the same statements directly on SQLite with
// the same library and settings, in the same run and temporary directory, in alternating
// blocks: each baseline is the best plain form of the same work (the list's index-backed
// two-half query, the rollover's candidate read and the check that nothing moves, four inserts
// and a commit), on a connection with the program's settings and the same indexes. The growth
// rows set ours on the large workspace against ours on one a tenth of its size that holds the same
// day, in alternating blocks. The page rows run the real program on a copy of the large workspace
// (bench/main_road_browser.cpp). The workspaces carry ids of the program's own form, random
// version-4 UUIDs. One table; a row whose ratio of medians or of p99s is above its target says
// "OVER" in its last column. Under capture_task and the page's day list, "floor:" rows give
// what ours cannot go below in this design (the same plain work behind the command pool's
// thread hops; the page's channel carrying an answer as large), measured in the same run.
//
//   bench_main_road [--quick] [--page | --core] [--seed N] [--fail-over]
// --quick: small sizes and one start-up per side; CI runs it to see that every row prints.
// --page: only the page rows, on the same large workspace.
// --core: only the rows of the core's commands (no page rows, no start-up).
// --fail-over: exit with status 1 when a row is over its target (otherwise the status is 0
// whatever the numbers are, and 2 only when a measure could not be made).
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app_state.h"
#include "app/command_row.h"
#include "app/dispatcher.h"
#include "bench/main_road.h"
#include "driver_support.h"
#include "driver_workspace.h"
#include "payload/payload.h"
#include "payload/time_value.h"
#include "platform/process_defaults.h"
#include "platform/uuid.h"
#include "store/open_database.h"
#include "store/planning/day_rows.h"
#include "store/planning/planning_payloads.h"
#include "store/rollover/rollover.h"

namespace main_road {
namespace {

using bench::Clock;
using bench::elapsed_ms;
using bench::fail;
using bench::percentile;
using bench::workspace_statements;
using bench::WorkspaceShape;
using nlohmann::json;

struct Sizes {
    int capture_warmup = 100;
    int captures = 2000;
    int capture_block = 100;
    int tasks = 100000;
    int small_tasks = 10000;  // the growth rows' smaller workspace, holding the same day
    int future_tasks = 1000;
    int trashed_tasks = 5000;
    int cancelled_tasks = 2000;
    int calls = 1000;  // the p99 is then the tenth-largest sample, not one stray hiccup
    int call_block = 20;
    int page_samples = 100;
    int page_sample_calls = 10;
    int page_block_samples = 10;
    int page_memory_runs = 5;
    StartupOptions startup;
};

Sizes quick_sizes() {
    Sizes s;
    s.capture_warmup = 10;
    s.captures = 40;
    s.capture_block = 10;
    s.tasks = 3650;
    s.small_tasks = 365;
    s.future_tasks = 100;
    s.trashed_tasks = 100;
    s.cancelled_tasks = 100;
    s.calls = 20;
    s.call_block = 5;
    s.page_samples = 4;
    s.page_sample_calls = 2;
    s.page_block_samples = 2;
    s.page_memory_runs = 1;
    s.startup.runs_per_side = 1;
    s.startup.drop_first = false;
    return s;
}

// ---- the table -----------------------------------------------------------------------------

std::string number(double v) {
    if (std::isnan(v)) return "n/a";
    char text[32];
    std::snprintf(text, sizeof text, v >= 100 ? "%.1f" : "%.3f", v);
    return text;
}

double ratio(double ours, double base) {
    if (std::isnan(ours) || std::isnan(base) || base <= 0) return NAN;
    return ours / base;
}

std::string ratio_text(double r) {
    if (std::isnan(r)) return "n/a";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", r);
    return text;
}

// Prints the row; true when it is over its target.
bool print_row(const Row& row) {
    const double om = percentile(row.ours, 0.5), op = percentile(row.ours, 0.99);
    const double bm = percentile(row.baseline, 0.5), bp = percentile(row.baseline, 0.99);
    const double median_ratio = ratio(om, bm), p99_ratio = ratio(op, bp);
    const bool over = median_ratio > row.target || p99_ratio > row.target;
    const bool measured = !std::isnan(median_ratio) || !std::isnan(p99_ratio);
    char target[32];
    std::snprintf(target, sizeof target, "<= %.1f", row.target);
    std::cout << "| " << row.measure << " | " << number(om) << " " << row.unit << " | "
              << number(op) << " " << row.unit << " | " << number(bm) << " " << row.unit << " | "
              << number(bp) << " " << row.unit << " | " << ratio_text(median_ratio) << " | "
              << ratio_text(p99_ratio) << " | " << target << " | "
              << (over       ? "OVER"
                  : measured ? "ok"
                             : "n/a")
              << " |";
    if (!row.note.empty()) std::cout << " " << row.note;
    std::cout << std::endl;
    for (const Floor& floor : row.floors) {
        const double fm = percentile(floor.samples, 0.5), fp = percentile(floor.samples, 0.99);
        std::cout << "| floor: " << floor.measure << " | " << number(fm) << " " << row.unit
                  << " | " << number(fp) << " " << row.unit << " | - | - | ours / floor "
                  << ratio_text(ratio(om, fm)) << " | ours / floor " << ratio_text(ratio(op, fp))
                  << " | - | - | (floor / baseline " << ratio_text(ratio(fm, bm)) << " and "
                  << ratio_text(ratio(fp, bp)) << (floor.note.empty() ? "" : "; " + floor.note)
                  << ")" << std::endl;
    }
    return over;
}

// The file system type of the directory, from the longest mount point that holds it.
std::string file_system_of(const std::filesystem::path& dir) {
    std::ifstream mounts("/proc/self/mounts");
    std::string device, point, type, rest;
    std::string best_type = "unknown";
    std::size_t best = 0;
    const std::string path = std::filesystem::canonical(dir).string();
    while (mounts >> device >> point >> type && std::getline(mounts, rest)) {
        const bool inside = path == point || (path.rfind(point, 0) == 0 &&
                                              (point == "/" || path[point.size()] == '/'));
        if (inside && point.size() >= best) {
            best = point.size();
            best_type = type;
        }
    }
    return best_type;
}

// ---- SQLite directly, as the baselines use it ------------------------------------------------

class Direct {
  public:
    explicit Direct(const std::filesystem::path& file) {
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            fail("cannot open " + file.string());
        sqlite3_busy_timeout(db_, 5000);
        // The program's connection settings: its PRAGMA batch, and no checkpoint inside a
        // commit (the baselines checkpoint between their blocks, outside the timing).
        exec(
            "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON; PRAGMA synchronous=FULL; "
            "PRAGMA cache_size=-65536;");
        sqlite3_wal_autocheckpoint(db_, 0);
    }
    void checkpoint() {
        sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }
    ~Direct() { sqlite3_close_v2(db_); }
    void exec(const char* sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            std::string text = error ? error : "?";
            sqlite3_free(error);
            fail(std::string(sql) + ": " + text);
        }
    }
    sqlite3_stmt* prepare(std::string_view sql) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                               SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
            fail(std::string(sql) + ": " + sqlite3_errmsg(db_));
        return stmt;
    }
    long long count(const char* table) {
        sqlite3_stmt* stmt = prepare(std::string("SELECT count(*) FROM ") + table);
        sqlite3_step(stmt);
        const long long n = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        return n;
    }
    sqlite3* handle() { return db_; }

  private:
    sqlite3* db_ = nullptr;
};

void bind_text(sqlite3_stmt* stmt, int index, std::string_view text) {
    if (sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK)
        fail("bind " + std::to_string(index) + " failed in " + sqlite3_sql(stmt));
}

// Runs a statement to its end; fails the driver on an error.
void run(sqlite3_stmt* stmt, sqlite3* db) {
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) fail(std::string("statement failed: ") + sqlite3_errmsg(db));
    sqlite3_reset(stmt);
}

// The day row read into a plain record, every column by name.
struct DayRow {
    std::string task_id, plan_id, title, status_reason, project_status, deadline, execution_date,
        day_period, created_at, project_id, status, source, active_completion_id, completion_date;
    bool project_status_null = true, deadline_null = true, project_id_null = true,
         completion_id_null = true, completion_date_null = true, estimate_null = true;
    long long important = 0, is_focus = 0, focus_rank = 0, day_rank = 0, estimated_minutes = 0,
              version = 0;
};

DayRow read_day_row(sqlite3_stmt* stmt) {
    DayRow r;
    const int n = sqlite3_column_count(stmt);
    for (int c = 0; c < n; ++c) {
        const std::string_view name = sqlite3_column_name(stmt, c);
        const bool null = sqlite3_column_type(stmt, c) == SQLITE_NULL;
        auto text = [&] {
            const auto* t = sqlite3_column_text(stmt, c);
            return t ? std::string(reinterpret_cast<const char*>(t), sqlite3_column_bytes(stmt, c))
                     : std::string();
        };
        const long long i = sqlite3_column_int64(stmt, c);
        if (name == "task_id")
            r.task_id = text();
        else if (name == "plan_id")
            r.plan_id = text();
        else if (name == "title")
            r.title = text();
        else if (name == "status_reason")
            r.status_reason = text();
        else if (name == "project_status")
            r.project_status = text(), r.project_status_null = null;
        else if (name == "important")
            r.important = i;
        else if (name == "deadline")
            r.deadline = text(), r.deadline_null = null;
        else if (name == "execution_date")
            r.execution_date = text();
        else if (name == "is_focus")
            r.is_focus = i;
        else if (name == "focus_rank")
            r.focus_rank = i;
        else if (name == "day_period")
            r.day_period = text();
        else if (name == "day_rank")
            r.day_rank = i;
        else if (name == "estimated_minutes")
            r.estimated_minutes = i, r.estimate_null = null;
        else if (name == "created_at")
            r.created_at = text();
        else if (name == "project_id")
            r.project_id = text(), r.project_id_null = null;
        else if (name == "status")
            r.status = text();
        else if (name == "source")
            r.source = text();
        else if (name == "version")
            r.version = i;
        else if (name == "active_completion_id")
            r.active_completion_id = text(), r.completion_id_null = null;
        else if (name == "completion_date")
            r.completion_date = text(), r.completion_date_null = null;
    }
    return r;
}

// The day row in its JSON keys, for the field-by-field comparison with ours.
json day_row_json(const DayRow& r) {
    auto opt = [](bool null, const std::string& v) { return null ? json(nullptr) : json(v); };
    return json{{"statusReason", r.status_reason},
                {"projectStatus", opt(r.project_status_null, r.project_status)},
                {"important", r.important != 0},
                {"deadline", opt(r.deadline_null, r.deadline)},
                {"taskId", r.task_id},
                {"planId", r.plan_id},
                {"title", r.title},
                {"executionDate", r.execution_date},
                {"createdAt", r.created_at},
                {"projectId", opt(r.project_id_null, r.project_id)},
                {"status", r.status},
                {"version", r.version},
                {"activeCompletionId", opt(r.completion_id_null, r.active_completion_id)},
                {"completionDate", opt(r.completion_date_null, r.completion_date)},
                {"source", r.source},
                {"isFocus", r.is_focus != 0},
                {"focusRank", r.focus_rank},
                {"dayPeriod", r.day_period},
                {"dayRank", r.day_rank},
                {"estimatedMinutes", r.estimate_null ? json(nullptr) : json(r.estimated_minutes)}};
}

// ---- ours ------------------------------------------------------------------------------------

std::unique_ptr<AppState> start_core(const std::filesystem::path& root) {
    auto state = setup_app(AppDirectories{root / "data", root / "logs"});
    if (!state) fail("setup: " + state.error());
    return std::move(*state);
}

// One command through the dispatcher, timed from the call to the answer.
struct Answer {
    double ms = 0;
    CommandResult result;
};
Answer call(AppState& state, std::string_view name, const std::string& args) {
    const auto start = Clock::now();
    CommandAnswer answer = dispatch_and_wait(state, name, args);
    return Answer{elapsed_ms(start), std::move(answer.result)};
}

bool not_built(const CommandResult& result) {
    return !result && result.error() == kCommandNotBuilt;
}

using Side = std::function<void(bool record)>;

// Rounds of one block per side, the sides in a seeded random order in each round. The first
// `warmup_blocks` rounds warm up and are not recorded.
void alternate(std::mt19937_64& random, int blocks, int warmup_blocks, std::vector<Side> sides) {
    for (int b = 0; b < blocks; ++b) {
        const bool record = b >= warmup_blocks;
        std::shuffle(sides.begin(), sides.end(), random);
        for (const Side& side : sides) side(record);
    }
}

// ---- capture_task ------------------------------------------------------------------------------

CaptureCommand capture_command(std::uint64_t seed, int index) {
    UuidBytes space{};
    for (int i = 0; i < 8; ++i) space[i] = static_cast<std::uint8_t>(seed >> (8 * i));
    space[8] = 0xca;
    const std::string n = std::to_string(index);
    return CaptureCommand{uuid_v5(space, "operation-" + n),
                          uuid_v5(space, "task-" + n),
                          uuid_v5(space, "plan-" + n),
                          "基准任务 " + n,
                          "2026-06-15",
                          "Asia/Shanghai",
                          "2026-06-15T02:00:00.000Z"};
}

// The plain statements of one capture on the baseline's connection: four inserts and a commit,
// and with `checks` what the command does besides them, the replay lookup by operation id
// before the writes and the read of the day row it answers.
class PlainCapture {
  public:
    PlainCapture(Direct& base, std::string owner, std::string device)
        : base_(base), owner_(std::move(owner)), device_(std::move(device)) {
        insert_task_ = base.prepare(
            "INSERT INTO tasks(id, owner_id, title, status, source, created_at)\n"
            "            VALUES (?, ?, ?, 'todo', 'temporary', ?)");
        insert_plan_ = base.prepare(
            "INSERT INTO daily_plan_items(id, owner_id, task_id, execution_date, "
            "time_zone, created_at)\n            VALUES (?, ?, ?, ?, ?, ?)");
        insert_event_ = base.prepare(
            "INSERT INTO domain_events(id, owner_id, task_id, kind, occurred_at, "
            "payload)\n            VALUES (?, ?, ?, 'task_captured', ?, ?)");
        insert_outbox_ = base.prepare(
            "INSERT INTO sync_outbox(operation_id, owner_id, device_id, "
            "protocol_version, kind, payload, created_at)\n            VALUES (?, ?, ?, "
            "1, 'capture_task', ?, ?)");
        replay_ = base.prepare(
            "SELECT kind, payload FROM sync_outbox WHERE owner_id = ? AND operation_id = ?");
        day_row_ = base.prepare(day_row_sql(" WHERE p.id = ? AND p.owner_id = ?"));
        begin_ = base.prepare("BEGIN");
        commit_ = base.prepare("COMMIT");
    }
    ~PlainCapture() {
        for (auto* s : {insert_task_, insert_plan_, insert_event_, insert_outbox_, replay_,
                        day_row_, begin_, commit_})
            sqlite3_finalize(s);
    }
    PlainCapture(const PlainCapture&) = delete;
    PlainCapture& operator=(const PlainCapture&) = delete;

    void run_one(const CaptureCommand& c, const std::string& payload, bool checks) {
        sqlite3* db = base_.handle();
        run(begin_, db);
        if (checks) {
            bind_text(replay_, 1, owner_), bind_text(replay_, 2, c.operation_id);
            if (sqlite3_step(replay_) != SQLITE_DONE) fail("a capture's operation id was used");
            sqlite3_reset(replay_);
        }
        bind_text(insert_task_, 1, c.task_id), bind_text(insert_task_, 2, owner_);
        bind_text(insert_task_, 3, c.title), bind_text(insert_task_, 4, c.occurred_at);
        run(insert_task_, db);
        bind_text(insert_plan_, 1, c.plan_id), bind_text(insert_plan_, 2, owner_);
        bind_text(insert_plan_, 3, c.task_id), bind_text(insert_plan_, 4, c.execution_date);
        bind_text(insert_plan_, 5, c.time_zone), bind_text(insert_plan_, 6, c.occurred_at);
        run(insert_plan_, db);
        bind_text(insert_event_, 1, c.operation_id), bind_text(insert_event_, 2, owner_);
        bind_text(insert_event_, 3, c.task_id), bind_text(insert_event_, 4, c.occurred_at);
        bind_text(insert_event_, 5, payload);
        run(insert_event_, db);
        bind_text(insert_outbox_, 1, c.operation_id), bind_text(insert_outbox_, 2, owner_);
        bind_text(insert_outbox_, 3, device_), bind_text(insert_outbox_, 4, payload);
        bind_text(insert_outbox_, 5, c.occurred_at);
        run(insert_outbox_, db);
        if (checks) (void)day_row(c);
        run(commit_, db);
    }

    // The day row of a capture, as a plain record.
    DayRow day_row(const CaptureCommand& c) {
        bind_text(day_row_, 1, c.plan_id), bind_text(day_row_, 2, owner_);
        if (sqlite3_step(day_row_) != SQLITE_ROW) fail("baseline day row missing");
        DayRow r = read_day_row(day_row_);
        sqlite3_reset(day_row_);
        return r;
    }

  private:
    Direct& base_;
    std::string owner_, device_;
    sqlite3_stmt *insert_task_, *insert_plan_, *insert_event_, *insert_outbox_, *replay_,
        *day_row_, *begin_, *commit_;
};

// Runs `work` as a job on `pool` and waits for it as a command's caller waits for its answer
// (dispatch_and_wait): the two thread hops of a pool command around plain work.
void run_on_pool(ThreadPool& pool, const std::function<void()>& work) {
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    pool.submit([done, &work] {
        work();
        done->set_value();
    });
    future.get();
}

Row measure_capture(const std::filesystem::path& root, const Sizes& sizes, std::uint64_t seed,
                    std::mt19937_64& random) {
    Row row{"capture_task", "ms", 1.2, {}, {}, {}, {}};
    const int total = sizes.capture_warmup + sizes.captures;
    // Ours and the baseline capture the same tasks in their own files; the two floors write
    // tasks of their own into the baseline's file.
    constexpr int kCommandSets = 3;
    std::vector<CaptureCommand> commands;
    std::vector<std::string> args, payloads;
    for (int i = 0; i < kCommandSets * total; ++i) {
        commands.push_back(capture_command(seed, i));
        args.push_back("{\"command\":" + payload::write_text(commands.back()) + "}");
        payloads.push_back(payload::write_text(commands.back()));
    }
    auto ours = start_core(root / "ours-capture");
    // The baseline file: the same open step, then a connection of its own.
    const auto base_file = root / "baseline-capture" / "tavrin.db";
    std::string owner, device;
    {
        auto opened = open_local_database(base_file);
        if (!opened) fail("open: " + opened.error().text());
        owner = opened->owner_id;
        device = opened->device_id;
    }
    Direct base(base_file);
    PlainCapture plain(base, owner, device);

    int next_ours = 0, next_base = 0;
    json first_ours, first_base;
    bool built = true;
    // Each side starts its block with its log checkpointed, outside the timing: the baseline
    // checkpoints at the end of its block, ours waits for the checkpoint job that follows its
    // block once the connection is idle. Without the wait, two blocks of ours that follow each
    // other (the coin allows it) time a checkpoint that the baseline never pays.
    std::uint64_t ours_checkpoints = 0;
    auto ours_log_checkpointed = [&] {
        if (!ours->database.opened) return;
        const Database& pool = *ours->database.open->pool;
        const auto until = Clock::now() + std::chrono::seconds(5);
        while (pool.wal_activity().checkpoints <= ours_checkpoints && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    auto ours_block = [&](bool record) {
        ours_log_checkpointed();
        for (int k = 0; k < sizes.capture_block && built; ++k) {
            const int i = next_ours++;
            Answer a = call(*ours, "capture_task", args[i]);
            if (not_built(a.result)) {
                built = false;
                return;
            }
            if (!a.result) fail("capture_task: " + a.result.error());
            if (i == 0) first_ours = json::parse(*a.result);
            if (record) row.ours.push_back(a.ms);
        }
        if (ours->database.opened) ours_checkpoints = ours->database.open->pool->wal_activity().checkpoints;
    };
    auto base_block = [&](bool record) {
        for (int k = 0; k < sizes.capture_block; ++k) {
            const int i = next_base++;
            const auto start = Clock::now();
            plain.run_one(commands[i], payloads[i], false);
            const double ms = elapsed_ms(start);
            if (i == 0) first_base = day_row_json(plain.day_row(commands[i]));
            if (record) row.baseline.push_back(ms);
        }
        base.checkpoint();
    };
    row.floors = {
        {"the baseline's statements as a job on the command pool (a command's two thread hops)",
         {},
         {}},
        {"the same job with the command's replay lookup and the read of its answer's day row",
         {},
         {}}};
    auto floor_block = [&](std::size_t which) {
        auto next = std::make_shared<int>(static_cast<int>(1 + which) * total);
        return [&, which, next](bool record) {
            for (int k = 0; k < sizes.capture_block; ++k) {
                const int i = (*next)++;
                const auto start = Clock::now();
                run_on_pool(ours->command_pool,
                            [&] { plain.run_one(commands[i], payloads[i], which == 1); });
                if (record) row.floors[which].samples.push_back(elapsed_ms(start));
            }
            base.checkpoint();
        };
    };
    const int blocks = total / sizes.capture_block;
    const int warmup_blocks = sizes.capture_warmup / sizes.capture_block;
    alternate(random, blocks, warmup_blocks, {ours_block, base_block, floor_block(0), floor_block(1)});
    if (!built) {
        row.ours.clear();
        row.floors.clear();
        row.note = "(ours: capture_task is not built yet)";
        return row;
    }
    for (const auto& [key, value] : first_base.items()) {
        if (!first_ours.contains(key) || first_ours[key] != value)
            fail("first day row differs in `" + key + "`: " + first_ours.dump() + " vs " +
                 first_base.dump());
    }
    if (first_ours.size() != first_base.size()) fail("first day row has other keys");
    row.note = "(first day row equal field by field)";
    return row;
}

// ---- the large workspace ---------------------------------------------------------------------

struct Workspace {
    std::filesystem::path ours_root;
    std::filesystem::path baseline_file;
    std::string owner;
    std::string today;
};

// The workspace's day is `today`: a run that crosses midnight UTC still compares one day.
Workspace make_workspace(const std::filesystem::path& root, const std::string& name,
                         const WorkspaceShape& shape, const std::string& today) {
    Workspace w{root / ("ours-" + name), root / ("baseline-" + name) / "tavrin.db", {}, today};
    const auto ours_file = w.ours_root / "data" / "tavrin.db";
    const std::string error = bench::make_workspace_file(ours_file, w.today, shape, w.owner);
    if (!error.empty()) fail(error);
    std::filesystem::create_directories(w.baseline_file.parent_path());
    std::filesystem::copy_file(ours_file, w.baseline_file);
    return w;
}

std::string days_before(const std::string& date, int days) {
    std::tm tm{};
    strptime(date.c_str(), "%Y-%m-%d", &tm);
    std::time_t t = timegm(&tm) - static_cast<std::time_t>(days) * 86400;
    gmtime_r(&t, &tm);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
    return text;
}

// ---- list_day ----------------------------------------------------------------------------------

// The baseline's list: the day's rows by the best plain query (`list_day_sql()` prepared).
std::vector<DayRow> plain_day_rows(sqlite3_stmt* select, const std::string& owner,
                                   const std::string& date) {
    bind_text(select, 1, owner);
    bind_text(select, 2, date);
    std::vector<DayRow> rows;
    int rc;
    while ((rc = sqlite3_step(select)) == SQLITE_ROW) rows.push_back(read_day_row(select));
    if (rc != SQLITE_DONE) fail("baseline list failed");
    sqlite3_reset(select);
    return rows;
}

Row measure_list_day(AppState& ours, Direct& base, const Workspace& w, const std::string& date,
                     const std::string& label, const Sizes& sizes, std::mt19937_64& random) {
    Row row{label, "ms", 1.3, {}, {}, {}, {}};
    const std::string args = json{{"date", date}}.dump();
    sqlite3_stmt* select = base.prepare(list_day_sql());
    std::size_t base_rows = 0;
    json first_ours, first_base = json::array();
    bool built = true;
    auto ours_block = [&](bool record) {
        for (int k = 0; k < sizes.call_block && built; ++k) {
            Answer a = call(ours, "list_day", args);
            if (not_built(a.result)) {
                built = false;
                return;
            }
            if (!a.result) fail("list_day: " + a.result.error());
            if (first_ours.is_null()) first_ours = json::parse(*a.result);
            if (record) row.ours.push_back(a.ms);
        }
    };
    auto base_block = [&](bool record) {
        for (int k = 0; k < sizes.call_block; ++k) {
            const auto start = Clock::now();
            const std::vector<DayRow> rows = plain_day_rows(select, w.owner, date);
            if (record) row.baseline.push_back(elapsed_ms(start));
            base_rows = rows.size();
            if (first_base.empty())
                for (const auto& r : rows) first_base.push_back(day_row_json(r));
        }
    };
    // The first block of each side warms up (ours opens the database in its first call).
    alternate(random, sizes.calls / sizes.call_block + 1, 1, {ours_block, base_block});
    sqlite3_finalize(select);
    if (!built) {
        row.ours.clear();
        row.note = "(ours: list_day is not built yet; baseline reads " + std::to_string(base_rows) +
                   " rows)";
        return row;
    }
    if (first_ours != first_base)
        fail(label + ": ours answers " + std::to_string(first_ours.size()) +
             " rows, the baseline reads " + std::to_string(first_base.size()) +
             ", or a field differs");
    row.note = "(" + std::to_string(base_rows) + " rows each, equal field by field)";
    return row;
}

// Copies the workspace `from` to `to` and writes, as the notes of task `task_id` there, the
// JSON text of `rows` with its quotes and backslashes made apostrophes, so that the notes keep
// the same length once written in a JSON answer. Answers that length in UTF-16 units.
std::size_t write_notes_as_long_as(const std::filesystem::path& from,
                                   const std::filesystem::path& to, const std::string& owner,
                                   const std::string& task_id, const std::vector<DayRow>& rows) {
    json answer = json::array();
    for (const DayRow& r : rows) answer.push_back(day_row_json(r));
    std::string notes = answer.dump();
    std::replace(notes.begin(), notes.end(), '"', '\'');
    std::replace(notes.begin(), notes.end(), '\\', '\'');
    std::filesystem::copy_file(from, to);
    {
        Direct file(to);
        sqlite3_stmt* update = file.prepare("UPDATE tasks SET notes = ? WHERE id = ? AND owner_id = ?");
        bind_text(update, 1, notes), bind_text(update, 2, task_id), bind_text(update, 3, owner);
        run(update, file.handle());
        sqlite3_finalize(update);
        if (sqlite3_changes(file.handle()) != 1) fail("the notes' task is missing");
    }
    std::size_t units = 0;
    for (unsigned char c : notes)
        if ((c & 0xC0) != 0x80) units += c >= 0xF0 ? 2 : 1;
    return units;
}

// One command on two cores in alternating blocks, after a warm-up block on each, so that the
// growth rows set the large workspace's calls against the small one's made in the same stretch
// of time. Answers the large one's samples and the small one's.
std::pair<Samples, Samples> time_on_both(AppState& large, AppState& small, std::string_view name,
                                         const std::string& args, const Sizes& sizes,
                                         std::mt19937_64& random) {
    std::pair<Samples, Samples> samples;
    const auto side = [&](AppState& ours, Samples& into) {
        return [&, name](bool record) {
            for (int k = 0; k < sizes.call_block; ++k) {
                Answer a = call(ours, name, args);
                if (!a.result) fail(std::string(name) + ": " + a.result.error());
                if (record) into.push_back(a.ms);
            }
        };
    };
    alternate(random, sizes.calls / sizes.call_block + 1, 1,
              {side(large, samples.first), side(small, samples.second)});
    return samples;
}

// ---- prepare_daily_tasks, no-op -------------------------------------------------------------

struct JournalCounts {
    long long domain = 0, content = 0, outbox = 0;
    bool operator==(const JournalCounts&) const = default;
};
JournalCounts journal_counts(Direct& db) {
    return {db.count("domain_events"), db.count("content_events"), db.count("sync_outbox")};
}

Row measure_prepare_daily(AppState& ours, Direct& base, Direct& ours_reader, const Workspace& w,
                          const Sizes& sizes, std::mt19937_64& random) {
    Row row{"prepare_daily_tasks, no-op", "ms", 1.3, {}, {}, {}, {}};
    const std::string args = R"({"timeZone":"UTC"})";
    sqlite3_stmt* begin = base.prepare("BEGIN");
    sqlite3_stmt* commit = base.prepare("COMMIT");
    sqlite3_stmt* zone_insert = base.prepare(
        "INSERT INTO workspace_settings(owner_id,time_zone) VALUES(?,?) ON CONFLICT(owner_id) DO "
        "NOTHING");
    sqlite3_stmt* zone_read =
        base.prepare("SELECT time_zone FROM workspace_settings WHERE owner_id=?");
    sqlite3_stmt* replay =
        base.prepare("SELECT kind,payload FROM sync_outbox WHERE owner_id=? AND operation_id=?");
    sqlite3_stmt* candidates = base.prepare(kRolloverCandidatesQuery.data());
    auto read_zone = [&] {
        bind_text(zone_read, 1, w.owner);
        std::string zone = "UTC";
        if (sqlite3_step(zone_read) == SQLITE_ROW)
            zone = reinterpret_cast<const char*>(sqlite3_column_text(zone_read, 0));
        sqlite3_reset(zone_read);
        return zone;
    };
    bool built = true;
    std::size_t candidate_count = 0;
    auto ours_block = [&](bool) {
        const JournalCounts before = journal_counts(ours_reader);
        for (int k = 0; k < sizes.call_block && built; ++k) {
            Answer a = call(ours, "prepare_daily_tasks", args);
            if (not_built(a.result)) {
                built = false;
                return;
            }
            if (!a.result) fail("prepare_daily_tasks: " + a.result.error());
            row.ours.push_back(a.ms);
        }
        if (built && !(journal_counts(ours_reader) == before)) fail("ours wrote journal rows");
    };
    auto base_block = [&](bool) {
        const JournalCounts before = journal_counts(base);
        for (int k = 0; k < sizes.call_block; ++k) {
            const std::string operation_id = new_uuid_v4();
            const auto start = Clock::now();
            // The default-zone transaction.
            run(begin, base.handle());
            bind_text(zone_insert, 1, w.owner);
            bind_text(zone_insert, 2, "UTC");
            run(zone_insert, base.handle());
            run(commit, base.handle());
            const std::string zone = read_zone();
            // The rollover's transaction.
            run(begin, base.handle());
            bind_text(replay, 1, w.owner);
            bind_text(replay, 2, operation_id);
            run(replay, base.handle());
            if (read_zone() != zone) fail("zone changed");
            bind_text(candidates, 1, w.owner);
            bind_text(candidates, 2, w.today);
            bind_text(candidates, 3, w.today);
            std::size_t seen = 0;
            while (sqlite3_step(candidates) == SQLITE_ROW) {
                ++seen;
                const auto* text = sqlite3_column_text(candidates, 1);
                if (!text) continue;
                auto value = payload::decode_text<TimeValue>(reinterpret_cast<const char*>(text));
                if (!value) fail("plan value: " + value.error());
                auto local = local_date_of_time_value(*value, zone);
                if (!local) fail("plan value date: " + local.error().text());
                if (*local <= w.today) fail("a candidate that the no-op would move");
            }
            sqlite3_reset(candidates);
            run(commit, base.handle());
            row.baseline.push_back(elapsed_ms(start));
            candidate_count = seen;
        }
        if (!(journal_counts(base) == before)) fail("the baseline wrote journal rows");
    };
    alternate(random, sizes.calls / sizes.call_block, 0, {ours_block, base_block});
    for (auto* s : {begin, commit, zone_insert, zone_read, replay, candidates}) sqlite3_finalize(s);
    if (!built) {
        row.ours.clear();
        row.note = "(ours: prepare_daily_tasks is not built yet; baseline skips " +
                   std::to_string(candidate_count) + " candidates)";
        return row;
    }
    row.note = "(" + std::to_string(candidate_count) + " candidates skipped; journals unchanged)";
    return row;
}

}  // namespace
}  // namespace main_road

int main(int argc, char** argv) {
    using namespace main_road;
    // The core's rows run under the program's own process settings (its allocator heaps above
    // all), so that they time what the program's commands cost.
    apply_process_defaults();
    bool quick = false, fail_over = false, page_only = false, core_only = false;
    std::uint64_t seed = std::random_device{}();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0)
            quick = true;
        else if (std::strcmp(argv[i], "--fail-over") == 0)
            fail_over = true;
        else if (std::strcmp(argv[i], "--page") == 0)
            page_only = true;
        else if (std::strcmp(argv[i], "--core") == 0)
            core_only = true;
        else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc)
            seed = std::strtoull(argv[++i], nullptr, 10);
        else
            fail(std::string("unknown argument ") + argv[i]);
    }
    if (page_only && core_only) fail("--page and --core exclude each other");
    const Sizes sizes = quick ? quick_sizes() : Sizes{};
    std::mt19937_64 random(seed);
    const auto root =
        std::filesystem::temp_directory_path() / ("tavrin-main-road-" + std::to_string(::getpid()));
    bench::driver_run() = {"bench_main_road", root};
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);

    std::cout << "main road" << (quick ? " (quick)" : "") << ": SQLite " << sqlite3_libversion()
              << ", temporary directory " << root.parent_path().string() << " on "
              << file_system_of(root) << ", " << std::thread::hardware_concurrency()
              << " CPUs, seed " << seed << ", captures " << sizes.captures << " per side after "
              << sizes.capture_warmup << " warm-ups in blocks of " << sizes.capture_block
              << ", workspace " << sizes.tasks << " planned tasks (" << sizes.tasks / 365
              << " open today, UUID ids) + " << sizes.future_tasks << " rollover candidates + "
              << sizes.trashed_tasks << " trashed + " << sizes.cancelled_tasks << " cancelled, "
              << sizes.calls << " calls per side in blocks of " << sizes.call_block
              << ", start-up runs " << sizes.startup.runs_per_side << " per side"
              << (sizes.startup.drop_first ? " (first dropped)" : "") << std::endl;
    std::cout << "| measure | ours median | ours p99 | baseline median | baseline p99 | ratio of "
                 "medians | ratio of p99s | target | result |"
              << std::endl;
    std::cout << "|---|---|---|---|---|---|---|---|---|" << std::endl;

    bool over = !page_only && print_row(measure_capture(root, sizes, seed, random));
    const int today_rows = sizes.tasks / 365;
    const auto shape = [&](int planned, int scale) {
        return WorkspaceShape{planned, today_rows, sizes.future_tasks,
                              sizes.cancelled_tasks / scale, sizes.trashed_tasks / scale};
    };
    const Workspace w =
        make_workspace(root, "day", shape(sizes.tasks, 1), bench::workspace_today_utc());
    if (!page_only) {
        auto ours = start_core(w.ours_root);
        Direct base(w.baseline_file);
        Direct ours_reader(w.ours_root / "data" / "tavrin.db");
        over |= print_row(measure_list_day(
            *ours, base, w, w.today,
            "list_day, today (" + std::to_string(sizes.tasks) + "-task workspace)", sizes, random));
        over |= print_row(measure_list_day(*ours, base, w, days_before(w.today, 200),
                                           "list_day, 200 days ago", sizes, random));
        over |= print_row(measure_prepare_daily(*ours, base, ours_reader, w, sizes, random));
    }
    if (!core_only) {
        // The page lists the large workspace's today from a copy of the closed baseline file;
        // the baseline's plain query reads the file itself.
        const auto page_file = root / "page-workspace.db";
        std::filesystem::copy_file(w.baseline_file, page_file);
        Direct base(w.baseline_file);
        sqlite3_stmt* select = base.prepare(list_day_sql());
        PageOptions page;
        page.workspace = page_file;
        page.date = w.today;
        page.empty_date = days_before(w.today, 3650);
        page.rows = plain_day_rows(select, w.owner, w.today).size();
        if (!plain_day_rows(select, w.owner, page.empty_date).empty())
            fail("the day without rows has rows");
        const std::vector<DayRow> day = plain_day_rows(select, w.owner, w.today);
        page.timing_workspace = root / "page-timing-workspace.db";
        page.notes_task_id = day.front().task_id;
        page.notes_length = write_notes_as_long_as(page_file, page.timing_workspace, w.owner,
                                                   page.notes_task_id, day);
        page.samples = sizes.page_samples;
        page.sample_calls = sizes.page_sample_calls;
        page.block_samples = sizes.page_block_samples;
        page.memory_runs = sizes.page_memory_runs;
        page.plain_list = [&] {
            const auto start = Clock::now();
            (void)plain_day_rows(select, w.owner, w.today);
            return elapsed_ms(start);
        };
        for (const Row& row : measure_page(page, random)) over |= print_row(row);
        sqlite3_finalize(select);
    }
    if (!page_only) {
        // The same day and the same open tasks in a workspace a tenth of the size.
        const Workspace small = make_workspace(root, "small", shape(sizes.small_tasks, 10), w.today);
        auto large_core = start_core(w.ours_root);
        auto small_core = start_core(small.ours_root);
        const std::string note = "(ours at " + std::to_string(sizes.tasks) + " tasks against " +
                                 std::to_string(sizes.small_tasks) +
                                 " in alternating blocks, the same " +
                                 std::to_string(today_rows) + " rows of the day)";
        auto [large_list, small_list] = time_on_both(
            *large_core, *small_core, "list_day", json{{"date", w.today}}.dump(), sizes, random);
        over |= print_row(Row{"growth: list_day, today", "ms", 2.0, large_list, small_list, note, {}});
        auto [large_prepare, small_prepare] =
            time_on_both(*large_core, *small_core, "prepare_daily_tasks",
                         R"({"timeZone":"UTC"})", sizes, random);
        over |= print_row(Row{"growth: prepare_daily_tasks, no-op", "ms", 2.0, large_prepare,
                              small_prepare, note, {}});
    }
    if (!page_only && !core_only)
        for (const Row& row : measure_startup(sizes.startup)) over |= print_row(row);
    std::filesystem::remove_all(root);
    return fail_over && over ? 1 : 0;
}
