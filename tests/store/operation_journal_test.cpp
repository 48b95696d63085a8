#include "store/operation_journal.h"

#include <gtest/gtest.h>

#include "store/database.h"
#include "store/migrations.h"
#include "store/store_fixture.h"

namespace {

constexpr const char* kPayload = R"({"operationId":"O1","title":"买菜"})";

class OperationReplay : public ::testing::Test {
  protected:
    void SetUp() override {
        store_test::make_database_at_version(dir_ / "replay.db", latest_schema_version());
        database_ = store_test::open_database(dir_ / "replay.db");
        ASSERT_EQ(store_test::exec(*database_,
                                   "INSERT INTO local_profile(singleton,owner_id,device_id) "
                                   "VALUES(1,'own','dev')"),
                  "");
        auto connection = database_->acquire();
        ASSERT_TRUE(connection);
        ASSERT_TRUE(append_sync_outbox(profile_, *connection, "O1", "capture_task", kPayload,
                                       "2026-01-05T08:00:00.000Z"));
    }

    store_test::TempDir dir_;
    std::shared_ptr<Database> database_;
    OutboxProfile profile_{"own", "dev"};
};

TEST_F(OperationReplay, TellsUnknownReplayAndReuseApart) {
    auto connection = database_->acquire();
    ASSERT_TRUE(connection);
    auto transaction = connection->begin();
    ASSERT_TRUE(transaction);

    std::string changed = kPayload;
    changed[changed.size() - 3] = 'X';  // one byte of the title
    struct Case {
        const char* owner;
        const char* id;
        const char* kind;
        std::string payload;
        std::optional<bool> replay;  // none: refused
    };
    const Case cases[] = {
        {"own", "O9", "capture_task", kPayload, false},
        {"own", "O1", "capture_task", kPayload, true},
        {"own", "O1", "update_plan", kPayload, std::nullopt},
        {"own", "O1", "capture_task", changed, std::nullopt},
        {"own", "O1", "capture_task", std::string(kPayload) + " ", std::nullopt},
        {"someone", "O1", "capture_task", kPayload, false},  // the lookup filters by owner
    };
    for (const auto& c : cases) {
        auto result = check_operation_replay(*connection, c.owner, c.id, c.kind, c.payload);
        if (c.replay) {
            ASSERT_TRUE(result) << result.error().text();
            EXPECT_EQ(*result, *c.replay) << c.id << " " << c.kind;
        } else {
            ASSERT_FALSE(result) << c.kind;
            EXPECT_EQ(result.error().text(), "Operation reused with different content");
        }
    }
}

TEST_F(OperationReplay, AppendFailuresAreTheDatabaseTextsAndRollBack) {
    {
        auto connection = database_->acquire();
        ASSERT_TRUE(connection);
        auto transaction = connection->begin();
        ASSERT_TRUE(transaction);
        ASSERT_TRUE(append_sync_outbox(profile_, *connection, "O2", "capture_task", "{}", "t"));
        auto not_json =
            append_sync_outbox(profile_, *connection, "O3", "capture_task", "not json", "t");
        ASSERT_FALSE(not_json);
        EXPECT_EQ(not_json.error().text().rfind("error returned from database: (code: 275) ", 0),
                  0u)
            << not_json.error().text();
        auto reused = append_sync_outbox(profile_, *connection, "O1", "capture_task", "{}", "t");
        ASSERT_FALSE(reused);
        EXPECT_NE(reused.error().text().find("(code: 1555)"), std::string::npos);
    }  // dropped without commit
    EXPECT_EQ(store_test::query_integer(*database_, "SELECT count(*) FROM sync_outbox"), 1);
    EXPECT_EQ(store_test::query_text(*database_,
                                     "SELECT kind||'|'||protocol_version||'|'||created_at||'|'||"
                                     "device_id FROM sync_outbox"),
              "capture_task|1|2026-01-05T08:00:00.000Z|dev");
}

// The journal around an operation: writes and rows on a first run, only the answer on a replay,
// nothing at all on a refusal, a failing write or an operation that records nothing.
TEST_F(OperationReplay, JournaledOperationWritesOnceAndAnswersEveryTime) {
    OpenDatabase open{database_, "own", "dev"};
    int writes = 0;
    auto run = [&](std::string_view id, std::string_view payload, Recording recording,
                   bool fail_write = false) {
        const JournalEntry entry{.operation_id = id,
                                 .kind = "set_capacity",
                                 .payload = payload,
                                 .created_at = "2026-01-05T09:00:00.000Z",
                                 .event = EventRow{.table = EventTable::day_events,
                                                   .id = id,
                                                   .kind = "capacity_changed",
                                                   .subject = "2026-01-05",
                                                   .occurred_at = "2026-01-05T09:00:00.000Z",
                                                   .payload = payload}};
        return run_journaled(
            open, entry,
            [&](Connection& connection) -> StoreResult<Recording> {
                ++writes;
                TRY(run_statement(connection,
                                  "INSERT INTO day_preferences(owner_id,date,minutes,version) "
                                  "VALUES('own',?,60,0)",
                                  id));
                if (fail_write) return fail(StoreError::state_conflict("late"));
                return recording;
            },
            [&](Connection& connection) -> StoreResult<std::int64_t> {
                auto count = TRY(connection.prepare("SELECT count(*) FROM day_preferences"));
                TRY(count.step_one());
                return count.integer(0);
            });
    };
    const std::string payload = R"({"operationId":"O5"})";
    auto first = run("O5", payload, Recording::recorded);
    ASSERT_TRUE(first) << first.error().text();
    EXPECT_EQ(*first, 1);
    auto again = run("O5", payload, Recording::recorded);
    ASSERT_TRUE(again) << again.error().text();
    EXPECT_EQ(*again, 1);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(store_test::query_text(*database_,
                                     "SELECT id||'|'||owner_id||'|'||date||'|'||kind||'|'||payload "
                                     "FROM day_events"),
              "O5|own|2026-01-05|capacity_changed|" + payload);

    auto reused = run("O5", R"({"operationId":"O5","x":1})", Recording::recorded);
    ASSERT_FALSE(reused);
    EXPECT_EQ(reused.error().text(), "Operation reused with different content");

    auto failed = run("O6", R"({"operationId":"O6"})", Recording::recorded, true);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text(), "STATE_CONFLICT:late");

    auto quiet = run("O7", R"({"operationId":"O7"})", Recording::not_recorded);
    ASSERT_TRUE(quiet);
    EXPECT_EQ(*quiet, 2);
    EXPECT_EQ(store_test::query_integer(*database_, "SELECT count(*) FROM day_preferences"), 2);
    EXPECT_EQ(store_test::query_integer(*database_, "SELECT count(*) FROM day_events"), 1);
    EXPECT_EQ(
        store_test::query_text(*database_, "SELECT group_concat(operation_id) FROM sync_outbox"),
        "O1,O5");
}

}  // namespace
