// A row the service gives back exactly as it is stored (the receipt of our own upload, the
// pull of its batch, a recovery after a reset) keeps its version and writes no journal row, so
// that a command sent with the version just read is never refused for it.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "fakes/service_environment.h"
#include "fakes/sync_service.h"
#include "lan_sync/sync_workspace.h"
#include "platform/uuid.h"
#include "store/planning/capture.h"
#include "store/planning/completion.h"
#include "store/planning/planning_payloads.h"

namespace {

using nlohmann::json;
using sync_test::kToken;

constexpr const char* kOwner = "owner-w";
constexpr const char* kDevice = "dddddddd-0000-4000-8000-000000000001";
constexpr const char* kTask = "7a5e0000-0000-4000-8000-000000000001";
constexpr const char* kPlan = "7a5e0001-0000-4000-8000-000000000001";

class EchoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        service_.start();
        environment_.emplace(service_.base_url());
        ws_.pair(Pairing{service_.base_url() + "/", kOwner, kDevice, kToken, service_.ca_pem()});
        auto captured = capture_task_step(
            ws_.db(), CaptureCommand{new_uuid_v4(), kTask, kPlan, "买菜", "2026-01-05", "UTC",
                                     "2026-01-05T08:00:00.000Z"});
        ASSERT_TRUE(captured) << captured.error().text();
    }

    std::int64_t version() {
        return ws_.number(std::string("SELECT version FROM tasks WHERE id='") + kTask + "'");
    }
    // The task row, its plan item and the count of every journal table.
    std::string state() {
        return ws_.row(std::string("SELECT t.*,p.* FROM tasks t JOIN daily_plan_items p ON "
                                   "p.task_id=t.id WHERE t.id='") +
                       kTask + "'") +
               "|" +
               ws_.text("SELECT (SELECT count(*) FROM domain_events)||','||(SELECT count(*) FROM "
                        "project_events)||','||(SELECT count(*) FROM content_events)||','||"
                        "(SELECT count(*) FROM day_events)||','||(SELECT count(*) FROM "
                        "habit_events)||','||(SELECT count(*) FROM sync_outbox)");
    }
    void expect_online() { EXPECT_EQ(json::parse(ws_.pass())["state"], "online"); }

    fakes::SyncService service_{kToken};
    std::optional<fakes::LoopbackServices> environment_;
    sync_test::SyncWorkspace ws_;
};

TEST_F(EchoTest, AReceiptAPullAndARecoveryLeaveAnUnchangedTaskAsStored) {
    const std::string before = state();
    expect_online();  // the upload, its receipt and the pull of its batch
    EXPECT_TRUE(service_.entity(kTask).has_value());
    EXPECT_EQ(state(), before);
    EXPECT_EQ(version(), 0);

    // A new generation with the same entities: the recovery applies the whole snapshot.
    service_.reset(true);
    const auto recoveries = service_.requests_to(fakes::kSnapshotPath).size();
    expect_online();
    EXPECT_GT(service_.requests_to(fakes::kSnapshotPath).size(), recoveries);
    EXPECT_EQ(state(), before);
    EXPECT_EQ(version(), 0);
}

// Every tenth completion or undo is sent with the version read before a pass that uploads the
// ones before it: the pass's echo must not move the version under it. (A pass between every two
// would take minutes; each of these passes carries an upload, its receipt and its pull.)
TEST_F(EchoTest, EveryCompletionSentWithTheVersionReadBeforeAPassIsAccepted) {
    constexpr int kCompletions = 1000;
    expect_online();
    std::string completion_id;
    for (int i = 0; i < kCompletions; ++i) {
        const std::int64_t read = version();
        if (i % 10 == 0) expect_online();
        CompletionCommand command;
        command.operation_id = new_uuid_v4();
        command.task_id = kTask;
        command.plan_id = kPlan;
        command.action = i % 2 == 0 ? "complete" : "undo";
        command.expected_version = read;
        if (i % 2 == 1) command.completion_id = completion_id;
        command.execution_date = "2026-01-05";
        command.time_zone = "UTC";
        command.occurred_at = "2026-01-05T09:00:00.000Z";
        auto changed = change_task_completion(ws_.db(), command);
        ASSERT_TRUE(changed) << "completion " << i << ": " << changed.error().text();
        completion_id = command.operation_id;
        ASSERT_EQ(version(), read + 1) << "completion " << i;
    }
    expect_online();
    EXPECT_EQ(version(), kCompletions);
    EXPECT_EQ(ws_.number("SELECT count(*) FROM lan_entity_pending"), 0);
    EXPECT_EQ(service_.entity(kTask)->at("data").value("status", ""), "todo");
}

}  // namespace
