#include "store/inbox/inbox.h"

#include <gtest/gtest.h>

#include "store/inbox/inbox_payloads.h"
#include "store/planning/planning_fixture.h"

namespace {

constexpr const char* kO4 = "6f1c1f1e-0000-4000-8000-000000000004";
constexpr const char* kT4 = "6f1c1f1e-0000-4000-8000-0000000000a4";

class Inbox : public planning_test::WorkspaceFixture {
  protected:
    std::string listed() {
        auto rows = list_inbox_tasks(db_);
        EXPECT_TRUE(rows) << (rows ? "" : rows.error().text());
        std::string out;
        for (const auto& row : rows.value_or(std::vector<InboxTaskRow>{})) {
            if (!out.empty()) out += ",";
            out += row.task_id;
        }
        return out;
    }
    std::string failure(const InboxCommand& command) {
        auto result = capture_inbox_task(db_, command);
        return result ? "ok" : result.error().text();
    }
};

TEST_F(Inbox, CaptureOnceKeepsThePayloadUntrimmed) {
    const InboxCommand command{kO4, kT4, "  读书 ", "2026-01-05T08:00:00.000Z"};
    ASSERT_EQ(failure(command), "ok");
    ASSERT_EQ(failure(command), "ok");
    auto rows = list_inbox_tasks(db_);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ((*rows)[0].title, "读书");
    EXPECT_EQ((*rows)[0].version, 0);
    EXPECT_FALSE((*rows)[0].important);
    EXPECT_EQ((*rows)[0].created_at, "2026-01-05T08:00:00.000Z");
    const std::string payload = std::string(R"({"operationId":")") + kO4 + R"(","taskId":")" + kT4 +
                                R"(","title":"  读书 ","occurredAt":"2026-01-05T08:00:00.000Z"})";
    EXPECT_EQ(text("SELECT count(*)||'|'||kind||'|'||payload FROM domain_events"),
              "1|inbox_captured|" + payload);
    EXPECT_EQ(text("SELECT count(*)||'|'||kind||'|'||payload FROM sync_outbox"),
              "1|capture_inbox|" + payload);
    EXPECT_EQ(number("SELECT count(*) FROM daily_plan_items"), 0);
}

TEST_F(Inbox, RefusalsWriteNothing) {
    ASSERT_EQ(failure({kO4, kT4, "读书", "2026-01-05T08:00:00.000Z"}), "ok");
    const std::pair<InboxCommand, const char*> cases[] = {
        {{"x", kT4, "读书", "2026-01-05T08:00:00.000Z"}, "Invalid operation identifier"},
        {{kO4, kT4, "读书", "2026-01-05T08:00:00"}, "Invalid timestamp"},
        {{kO4, "abc", "读书", "2026-01-05T08:00:00.000Z"}, "Invalid task ID"},
        {{kO4, kT4, "  \u3000", "2026-01-05T08:00:00.000Z"}, "Title required"},
        {{kO4, kT4, "读书2", "2026-01-05T08:00:00.000Z"},
         "Operation reused with different content"},
    };
    for (const auto& [command, expected] : cases) {
        EXPECT_EQ(failure(command), expected) << command.title;
    }
    const std::string other = "6f1c1f1e-0000-4000-8000-000000000005";
    EXPECT_TRUE(failure({other, kT4, "x", "2026-01-05T08:00:00.000Z"})
                    .starts_with("error returned from database: (code: "));
    EXPECT_EQ(number("SELECT count(*) FROM tasks"), 1);
    EXPECT_EQ(number("SELECT count(*) FROM sync_outbox"), 1);
}

TEST_F(Inbox, MembershipIsTheQuery) {
    add_task("a-waiting", ",waiting", ",1");
    add_task("b-removed-item");
    add_item("Pb", "b-removed-item", "2026-01-05", ",removed", ",1");
    add_task("c-summary-item");
    add_item("Pc", "c-summary-item", "2026-01-05", ",is_summary", ",1");
    add_task("d-subtask-parent");
    add_item("Pd", "d-subtask-parent", "2026-01-05");
    add_task("e-subtask", ",parent_task_id", ",'d-subtask-parent'");
    add_task("f-in-progress");
    sql("UPDATE tasks SET status='in_progress' WHERE id='f-in-progress'");
    add_project("J");
    add_task("g-project", ",project_id", ",'J'");
    add_task("h-instant", ",plan_value",
             R"(,'{"kind":"instant","atUtc":"2026-01-05T01:00:00Z","displayTimezone":"UTC"}')");
    add_task("i-deleted");
    sql("UPDATE tasks SET deleted_at='2026-01-05T00:00:00Z' WHERE id='i-deleted'");
    add_task("k-open-item");
    add_item("Pk", "k-open-item", "2026-01-05");
    // Items leave a plan value behind; clear it so only the items decide.
    sql("UPDATE tasks SET plan_value=NULL WHERE id IN ('b-removed-item','c-summary-item',"
        "'k-open-item')");
    add_task("m-same-time-2");
    add_task("m-same-time-1");
    EXPECT_EQ(listed(), "b-removed-item,c-summary-item,e-subtask,m-same-time-1,m-same-time-2");
}

TEST_F(Inbox, EmptyInboxIsEmpty) { EXPECT_EQ(listed(), ""); }

}  // namespace
