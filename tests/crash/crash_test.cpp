// Crash safety of capture: a child process stands up the core on a temporary data directory
// and captures tasks 0..999 through the dispatcher, acknowledging each answer on a pipe; the
// parent kills it with SIGKILL on a schedule drawn from the seed (at offsets from the start of
// the open, or after a number of acknowledged captures), checks the database file after every
// kill, and restarts it at the first unacknowledged capture. At the end every capture is
// replayed through the dispatcher and must answer exactly what was acknowledged.
//
// TAVRIN_CRASH_SEED=<n> runs a given seed again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/command_row.h"
#include "app/dispatcher.h"
#include "platform/uuid.h"
#include "private_home.h"
#include "store/database_handle.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kCaptures = 1000;
constexpr int kMinimumKills = 20;
constexpr int kKillsNearOpen = 8;  // the first kills aim at the open and its migrations
constexpr int kCaptureKills = 24;
constexpr int kLastCapturePoint = 700;

std::string self_executable;

// ---- the captures: ids and times derived from the seed and the index ---------------------

struct Capture {
    std::string operation_id;
    std::string task_id;
    std::string plan_id;
    std::string args;  // the argument JSON text as the page sends it
};

Capture capture_of(std::uint64_t seed, int index) {
    UuidBytes space{};
    for (int i = 0; i < 8; ++i) space[i] = static_cast<std::uint8_t>(seed >> (8 * i));
    const std::string n = std::to_string(index);
    Capture c{uuid_v5(space, "operation-" + n),
              uuid_v5(space, "task-" + n),
              uuid_v5(space, "plan-" + n),
              {}};
    // One day in UTC; a second per capture keeps every capture on it.
    char occurred[32];
    std::snprintf(occurred, sizeof occurred, "2026-06-15T08:%02d:%02d.%03dZ", index / 60 % 60,
                  index % 60, index % 1000);
    const nlohmann::json command = {{"operationId", c.operation_id}, {"taskId", c.task_id},
                                    {"planId", c.plan_id},           {"title", "崩溃测试任务 " + n},
                                    {"executionDate", "2026-06-15"}, {"timeZone", "UTC"},
                                    {"occurredAt", occurred}};
    c.args = nlohmann::json{{"command", command}}.dump();
    return c;
}

AppDirectories directories_in(const std::filesystem::path& root) {
    return AppDirectories{root / "data", root / "logs"};
}

std::filesystem::path database_file_in(const std::filesystem::path& root) {
    return root / "data" / "tavrin.db";
}

// ---- the child -----------------------------------------------------------------------------

void write_line(int fd, const std::string& line) {
    const std::string text = line + "\n";
    // One write(2) per line: a pipe write of at most PIPE_BUF bytes is never split.
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(3);
}

int run_child(const std::filesystem::path& root, std::uint64_t seed, int start) {
    const int fd = 3;
    auto state = setup_app(directories_in(root));
    if (!state) {
        write_line(fd, "fail setup " + state.error());
        return 2;
    }
    write_line(fd, "opening");
    if (auto open = database_handle((*state)->database); !open) {
        write_line(fd, "fail open " + open.error().text());
        return 2;
    }
    write_line(fd, "opened");
    for (int i = start; i < kCaptures; ++i) {
        const Capture c = capture_of(seed, i);
        CommandAnswer answer = dispatch_and_wait(**state, "capture_task", c.args);
        if (!answer.result && answer.result.error() == kCommandNotBuilt) {
            write_line(fd, "unbuilt");
            return 0;
        }
        if (!answer.result) {
            write_line(fd, "fail " + std::to_string(i) + " " + answer.result.error());
            return 2;
        }
        write_line(fd, "ack " + std::to_string(i) + " " + *answer.result);
    }
    return 0;
}

// ---- the parent's view of one child --------------------------------------------------------

class Child {
  public:
    Child(const std::filesystem::path& root, std::uint64_t seed, int start) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        read_fd_ = fds[0];
        std::vector<std::string> args = {self_executable, "--crash-child", root.string(),
                                         std::to_string(seed), std::to_string(start)};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        const int failed =
            posix_spawn(&pid_, self_executable.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (failed != 0) throw std::runtime_error("could not start the child");
    }
    ~Child() {
        if (pid_ > 0) kill_and_wait();
        ::close(read_fd_);
    }

    // The next complete line, waiting until `deadline`; none at the deadline or at the end.
    std::optional<std::string> next_line(Clock::time_point deadline) {
        for (;;) {
            if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return line;
            }
            if (ended_) return std::nullopt;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd p{read_fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char chunk[8192];
            const ssize_t n = ::read(read_fd_, chunk, sizeof chunk);
            if (n <= 0) {
                ended_ = true;
            } else {
                buffer_.append(chunk, static_cast<std::size_t>(n));
            }
        }
    }

    bool ended() const { return ended_ && buffer_.find('\n') == std::string::npos; }

    void kill_and_wait() {
        ::kill(pid_, SIGKILL);
        wait();
    }
    int wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

  private:
    pid_t pid_ = -1;
    int read_fd_ = -1;
    std::string buffer_;
    bool ended_ = false;
};

// ---- checks of the database file with no process holding it ------------------------------

class Sqlite {
  public:
    explicit Sqlite(const std::filesystem::path& file) {
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            throw std::runtime_error("cannot open " + file.string());
        }
    }
    ~Sqlite() { sqlite3_close(db_); }

    // The first column of every row, as text.
    std::vector<std::string> column(const std::string& sql,
                                    const std::vector<std::string>& params = {}) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            throw std::runtime_error(sql + ": " + sqlite3_errmsg(db_));
        }
        for (std::size_t i = 0; i < params.size(); ++i) {
            sqlite3_bind_text(stmt, static_cast<int>(i + 1), params[i].c_str(), -1,
                              SQLITE_TRANSIENT);
        }
        std::vector<std::string> out;
        int rc = 0;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            const auto* text = sqlite3_column_text(stmt, 0);
            out.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
        }
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE) throw std::runtime_error(sql + ": " + sqlite3_errmsg(db_));
        return out;
    }
    long long count(const std::string& sql, const std::vector<std::string>& params = {}) {
        auto rows = column(sql, params);
        return rows.empty() ? -1 : std::stoll(rows[0]);
    }

  private:
    sqlite3* db_ = nullptr;
};

// A task without its plan item, its event or its outbox row.
constexpr const char* kTasksMissingRows =
    "SELECT count(*) FROM tasks t WHERE"
    " NOT EXISTS(SELECT 1 FROM daily_plan_items p WHERE p.task_id = t.id AND p.owner_id = "
    "t.owner_id)"
    " OR NOT EXISTS(SELECT 1 FROM domain_events e WHERE e.task_id = t.id AND e.kind = "
    "'task_captured')"
    " OR NOT EXISTS(SELECT 1 FROM sync_outbox o WHERE o.kind = 'capture_task'"
    " AND json_extract(o.payload, '$.taskId') = t.id)";

// An event, a plan item or a capture outbox row without its task.
constexpr const char* kRowsMissingTasks =
    "SELECT (SELECT count(*) FROM domain_events e WHERE NOT EXISTS(SELECT 1 FROM tasks t WHERE "
    "t.id = e.task_id))"
    " + (SELECT count(*) FROM daily_plan_items p WHERE NOT EXISTS(SELECT 1 FROM tasks t WHERE "
    "t.id = p.task_id))"
    " + (SELECT count(*) FROM sync_outbox o WHERE o.kind = 'capture_task' AND NOT EXISTS("
    "SELECT 1 FROM tasks t WHERE t.id = json_extract(o.payload, '$.taskId')))";

// The file as a kill left it, copied with its write-ahead log (not its shared-memory index),
// so that checking it does not checkpoint or recover the original before the next start.
std::filesystem::path snapshot(const std::filesystem::path& db, const std::filesystem::path& dir) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto copy = dir / "check.db";
    for (const char* suffix : {"", "-wal"}) {
        const std::filesystem::path from = db.string() + suffix;
        if (std::filesystem::exists(from)) {
            std::filesystem::copy_file(from, copy.string() + suffix);
        }
    }
    return copy;
}

void check_after_kill(const std::filesystem::path& root, std::uint64_t seed, int acked,
                      int kill_number) {
    SCOPED_TRACE("after kill " + std::to_string(kill_number) + " with " + std::to_string(acked) +
                 " acknowledged");
    const auto db = database_file_in(root);
    if (!std::filesystem::exists(db)) {
        EXPECT_EQ(acked, 0);
        return;
    }
    const auto copy = snapshot(db, root / "check");
    Sqlite sql(copy);
    EXPECT_EQ(sql.column("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    const bool migrated = sql.count(
                              "SELECT count(*) FROM sqlite_schema WHERE name IN "
                              "('tasks','daily_plan_items','domain_events','sync_outbox')") == 4;
    if (!migrated) {
        EXPECT_EQ(acked, 0) << "tables missing after an acknowledged capture";
        return;
    }
    for (int i = 0; i < acked; ++i) {
        const Capture c = capture_of(seed, i);
        EXPECT_EQ(sql.count("SELECT count(*) FROM tasks WHERE id = ?", {c.task_id}), 1) << i;
        EXPECT_EQ(sql.count("SELECT count(*) FROM daily_plan_items WHERE id = ? AND task_id = ?",
                            {c.plan_id, c.task_id}),
                  1)
            << i;
        EXPECT_EQ(sql.count("SELECT count(*) FROM domain_events WHERE id = ? AND task_id = ? AND "
                            "kind = 'task_captured'",
                            {c.operation_id, c.task_id}),
                  1)
            << i;
        EXPECT_EQ(sql.count("SELECT count(*) FROM sync_outbox WHERE operation_id = ? AND kind = "
                            "'capture_task'",
                            {c.operation_id}),
                  1)
            << i;
    }
    EXPECT_EQ(sql.count(kTasksMissingRows), 0);
    EXPECT_EQ(sql.count(kRowsMissingTasks), 0);
}

std::uint64_t crash_seed() {
    if (const char* text = std::getenv("TAVRIN_CRASH_SEED"))
        return std::strtoull(text, nullptr, 10);
    std::random_device random;
    return (static_cast<std::uint64_t>(random()) << 32) ^ random();
}

// One kill of the schedule. An open kill lands `delay` after the child says "opening", or when
// it says "opened" if that comes first, so that it falls inside the open and its migrations
// whenever they take that long. A capture kill lands `delay` after the child has acknowledged
// `captures` captures in all (at least one more than when this run started).
struct Kill {
    bool at_open = false;
    int captures = 0;
    std::chrono::microseconds delay{0};
};

// The kills are a pure function of the seed, never of how fast the machine is: the same seed
// gives the same schedule, and every kill of it happens unless the child fails.
std::vector<Kill> kill_schedule(std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::vector<Kill> kills;
    for (int i = 0; i < kKillsNearOpen; ++i) {
        kills.push_back(
            {true, 0,
             std::chrono::microseconds(std::uniform_int_distribution<int>(0, 40'000)(random))});
    }
    // Capture points leave room at the end for the captures a kill's delay lets through.
    std::vector<int> points;
    for (int i = 0; i < kCaptureKills; ++i)
        points.push_back(std::uniform_int_distribution<int>(1, kLastCapturePoint)(random));
    std::sort(points.begin(), points.end());
    for (int point : points) {
        kills.push_back(
            {false, point,
             std::chrono::microseconds(std::uniform_int_distribution<int>(0, 2'000)(random))});
    }
    return kills;
}

std::string describe(const std::vector<Kill>& schedule) {
    std::string text;
    for (const Kill& kill : schedule) {
        if (!text.empty()) text += ", ";
        text += kill.at_open ? "open" : "capture " + std::to_string(kill.captures);
        text += " +" + std::to_string(kill.delay.count()) + "us";
    }
    return text;
}

// What the child said: "opened", or "ack <index> <answer>" in order. False on anything else.
bool take_line(const std::string& line, std::vector<std::string>& acks, bool& opened) {
    if (line == "opened") {
        opened = true;
        return true;
    }
    if (line.rfind("ack ", 0) != 0) {
        ADD_FAILURE() << line;
        return false;
    }
    const auto space = line.find(' ', 4);
    if (std::stoi(line.substr(4, space - 4)) != static_cast<int>(acks.size())) {
        ADD_FAILURE() << "acknowledged out of order: " << line;
        return false;
    }
    acks.push_back(line.substr(space + 1));
    return true;
}

TEST(CrashSafety, KilledCapturesLeaveAConsistentFileAndReplayExactly) {
    const std::uint64_t seed = crash_seed();
    std::cout << "crash test seed: " << seed << " (TAVRIN_CRASH_SEED=" << seed << " runs it again)"
              << std::endl;
    const std::vector<Kill> schedule = kill_schedule(seed);
    std::cout << "kill schedule: " << describe(schedule) << std::endl;

    const auto root = std::filesystem::temp_directory_path() /
                      ("tavrin-crash-" + std::to_string(seed) + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);

    std::vector<std::string> acks;  // acks[i]: the answer of capture i
    int kills = 0;
    int kills_inside_open = 0;
    while (static_cast<int>(acks.size()) < kCaptures) {
        const int start = static_cast<int>(acks.size());
        Child child(root, seed, start);
        auto first = child.next_line(Clock::now() + 60s);
        ASSERT_TRUE(first.has_value()) << "the child said nothing";
        if (*first == "unbuilt") GTEST_SKIP() << "capture_task is not built yet";
        ASSERT_EQ(*first, "opening");
        const auto opening_at = Clock::now();

        const Kill* kill = kills < static_cast<int>(schedule.size()) ? &schedule[kills] : nullptr;
        std::optional<Clock::time_point> kill_at;
        if (kill != nullptr && kill->at_open) kill_at = opening_at + kill->delay;
        const int target = kill != nullptr ? std::max(kill->captures, start + 1) : kCaptures;
        bool opened = false;
        bool finished = false;
        for (;;) {
            if (kill_at && Clock::now() >= *kill_at) break;
            // Without a kill time yet, a child that says nothing for a minute has hung.
            auto line = child.next_line(kill_at.value_or(Clock::now() + 60s));
            if (!line) {
                if (child.ended()) {
                    finished = true;
                    break;
                }
                ASSERT_TRUE(kill_at.has_value()) << "the child stopped answering";
                continue;
            }
            if (*line == "unbuilt") GTEST_SKIP() << "capture_task is not built yet";
            ASSERT_TRUE(take_line(*line, acks, opened));
            if (kill != nullptr && kill->at_open && opened) break;
            if (kill != nullptr && !kill->at_open && !kill_at &&
                static_cast<int>(acks.size()) >= target) {
                kill_at = Clock::now() + kill->delay;
            }
        }
        if (finished) {
            const int status = child.wait();
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
            break;
        }
        child.kill_and_wait();
        // Lines written before the kill are still in the pipe.
        while (auto line = child.next_line(Clock::now() + 1s)) {
            if (*line == "unbuilt") GTEST_SKIP() << "capture_task is not built yet";
            ASSERT_TRUE(take_line(*line, acks, opened));
        }
        ++kills;
        if (!opened) ++kills_inside_open;
        check_after_kill(root, seed, static_cast<int>(acks.size()), kills);
        if (HasFailure()) return;
    }
    std::cout << "kills: " << kills << " of " << schedule.size()
              << ", inside the open and its migrations: " << kills_inside_open << std::endl;
    EXPECT_GE(kills, kMinimumKills);

    // The replay: every command again through the dispatcher, in-process.
    {
        auto state = setup_app(directories_in(root));
        ASSERT_TRUE(state.has_value());
        for (int i = 0; i < kCaptures; ++i) {
            CommandAnswer answer =
                dispatch_and_wait(**state, "capture_task", capture_of(seed, i).args);
            ASSERT_TRUE(answer.result.has_value()) << i << ": " << answer.result.error();
            ASSERT_EQ(*answer.result, acks[i]) << "capture " << i;
        }
    }
    Sqlite sql(database_file_in(root));
    for (const char* table : {"tasks", "daily_plan_items", "domain_events", "sync_outbox"}) {
        EXPECT_EQ(sql.count(std::string("SELECT count(*) FROM ") + table), kCaptures) << table;
    }
    EXPECT_EQ(sql.count("SELECT count(*) FROM _schema_migrations WHERE success"), 24);
    EXPECT_EQ(sql.column("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    if (!HasFailure()) std::filesystem::remove_all(root);
}

}  // namespace

int main(int argc, char** argv) {
    self_executable = std::filesystem::canonical("/proc/self/exe").string();
    if (argc == 5 && std::strcmp(argv[1], "--crash-child") == 0) {
        return run_child(argv[2], std::strtoull(argv[3], nullptr, 10), std::atoi(argv[4]));
    }
    // The children inherit the parent's private HOME.
    const test_support::PrivateHome home;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
