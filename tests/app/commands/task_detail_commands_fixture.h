#pragma once
// One captured task T1 ("买菜", version 0, plan item P1 on 2026-01-05) for the task-detail and
// subtask commands, with the ids and sentences their checks use.
#include <string>

#include "app/commands/planning_commands_fixture.h"

namespace task_detail_test {

inline const std::string kT1 = "3c000000-0000-4000-8000-0000000000a1";
inline const std::string kP1 = "3c000000-0000-4000-8000-0000000000b1";
inline const std::string kT9 = "2026-01-05T09:00:00.000Z";
inline const std::string kConflict = "ERR:安排已发生变化，请刷新后重试。";
inline const std::string kRetry = "ERR:未能确认操作结果，请重试；相同操作不会重复保存。";

// Distinct lower-case UUIDs for operations and tasks.
inline std::string op(int n) {
    return "3c000000-0000-4000-8000-0000000001" + std::to_string(10 + n);
}
inline std::string task(int n) {
    return "3c000000-0000-4000-8000-0000000002" + std::to_string(10 + n);
}
inline std::string quoted(const std::string& text) { return "'" + text + "'"; }

class TaskFixture : public planning_test::CommandFixture {
  protected:
    void SetUp() override {
        planning_test::CommandFixture::SetUp();
        const std::string capture =
            R"({"command":{"operationId":")" + op(0) + R"(","taskId":")" + kT1 + R"(","planId":")" +
            kP1 +
            R"(","title":"买菜","executionDate":"2026-01-05","timeZone":"Asia/Shanghai",)"
            R"("occurredAt":"2026-01-05T08:00:00.000Z"}})";
        ASSERT_EQ(call("capture_task", capture).substr(0, 1), "{");
    }

    // The journal rows of every kind the two features write.
    std::int64_t journal_rows() {
        return number(
            "SELECT (SELECT count(*) FROM sync_outbox)+(SELECT count(*) FROM "
            "domain_events)");
    }
};

}  // namespace task_detail_test
