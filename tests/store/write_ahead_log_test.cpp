// The workspace connection's write-ahead log: a command's commit never checkpoints (the
// connection's commit hook, which takes the place of SQLite's automatic checkpoint, sees every
// commit, and every restart of the log follows a checkpoint job), the log stays bounded under a
// stream of captures, and a checkpoint job runs once the connection is idle after a write.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <thread>

#include "platform/uuid.h"
#include "store/open_database.h"
#include "store/planning/capture.h"
#include "store/planning/planning_payloads.h"
#include "store/store_fixture.h"

using namespace store_test;

namespace {

CaptureCommand capture(int index) {
    return CaptureCommand{
        new_uuid_v4(), new_uuid_v4(), new_uuid_v4(),         "任务 " + std::to_string(index),
        "2026-06-15",  "UTC",         "2026-06-15T02:00:00Z"};
}

// The log's checkpoint sequence number (its header's bytes 12-15, big-endian): SQLite raises
// it each time it starts the log over after a complete checkpoint.
std::uint32_t log_restarts(const std::filesystem::path& log) {
    std::ifstream in(log, std::ios::binary);
    unsigned char header[16] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    EXPECT_TRUE(in.good()) << log;
    return (std::uint32_t{header[12]} << 24) | (std::uint32_t{header[13]} << 16) |
           (std::uint32_t{header[14]} << 8) | header[15];
}

// The activity once a checkpoint past `seen` has run, waiting up to 5 s.
WalActivity activity_after(const OpenDatabase& opened, std::uint64_t seen) {
    for (int i = 0; i < 500 && opened.pool->wal_activity().checkpoints <= seen; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return opened.pool->wal_activity();
}

TEST(WriteAheadLog, CapturesNeverCheckpointInTheirCommitAndTheLogStaysBounded) {
    TempDir dir;
    auto opened = open_local_database(dir / "tavrin.db");
    ASSERT_TRUE(opened) << opened.error().text();
    ASSERT_TRUE(capture_task_step(*opened, capture(0)));
    const auto log = dir / "tavrin.db-wal";
    const auto restarts_before = log_restarts(log);
    const auto before = opened->pool->wal_activity();

    for (int i = 1; i <= 1000; ++i) {
        auto row = capture_task_step(*opened, capture(i));
        ASSERT_TRUE(row) << row.error().text();
    }
    const auto after = opened->pool->wal_activity();
    const auto restarts = log_restarts(log) - restarts_before;
    const auto checkpoints = after.checkpoints - before.checkpoints;

    // The connection's own hook saw every commit, so SQLite's automatic one never ran.
    EXPECT_GE(after.commits - before.commits, 1000u);
    // The log passed its size and was checkpointed and started over, each time by a job.
    EXPECT_GE(restarts, 1u);
    EXPECT_LE(restarts, checkpoints);
    const int bound = 2 * opened->pool->options().checkpoint_wal_pages;
    EXPECT_LT(after.largest_log_pages, bound);
    EXPECT_LT(std::filesystem::file_size(log), static_cast<std::uintmax_t>(bound) * 4096u);
}

TEST(WriteAheadLog, AnIdleConnectionCheckpointsAfterAWriteAndNotAfterAReadOnlyJob) {
    TempDir dir;
    auto opened = open_local_database(dir / "tavrin.db");
    ASSERT_TRUE(opened) << opened.error().text();
    auto after_checkpoint = [&](std::uint64_t seen) { return activity_after(*opened, seen); };
    const auto opened_activity = after_checkpoint(0);  // the open step wrote
    ASSERT_GE(opened_activity.checkpoints, 1u);
    ASSERT_TRUE(capture_task_step(*opened, capture(1)));
    const auto written = after_checkpoint(opened_activity.checkpoints);
    EXPECT_EQ(written.checkpoints, opened_activity.checkpoints + 1);
    EXPECT_EQ(query_integer(*opened->pool, "SELECT count(*) FROM tasks"), 1);
    std::this_thread::sleep_for(opened->pool->options().checkpoint_idle_delay * 10);
    EXPECT_EQ(opened->pool->wal_activity().checkpoints, written.checkpoints);
}

// A job that holds the connection past the idle delay after a write: no checkpoint runs while
// it holds, and one follows once it lets go.
TEST(WriteAheadLog, ACheckpointFollowsAJobThatHeldTheConnectionPastTheIdleDelay) {
    TempDir dir;
    auto opened = open_local_database(dir / "tavrin.db");
    ASSERT_TRUE(opened) << opened.error().text();
    const auto opened_checkpoints = activity_after(*opened, 0).checkpoints;
    ASSERT_TRUE(capture_task_step(*opened, capture(1)));
    {
        auto held = opened->pool->acquire();
        ASSERT_TRUE(held) << held.error().text();
        std::this_thread::sleep_for(opened->pool->options().checkpoint_idle_delay * 5);
        EXPECT_EQ(opened->pool->wal_activity().checkpoints, opened_checkpoints);
    }
    EXPECT_EQ(activity_after(*opened, opened_checkpoints).checkpoints, opened_checkpoints + 1);
}

}  // namespace
