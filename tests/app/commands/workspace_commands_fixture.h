/*
 * Each helper here writes rows with direct SQL, so a test can reach a state without running other
 * commands first. SetUp() runs the base set-up before its own statements, and the other helpers
 * rely on the project it inserts. A test can read plan_version() and journal_rows() before and
 * after a command to see whether the plan moved or records were written.
 */
#pragma once
// The project workspace command called through the dispatcher on a fresh workspace holding one
// active project, with row-writing helpers for its tasks and plan items.
#include <cstdint>
#include <optional>
#include <string>

#include "app/commands/planning_commands_fixture.h"

namespace workspace_test {

inline constexpr const char* kT0 = "2026-01-05T08:00:00.000Z";
inline constexpr const char* kConflict = "ERR:安排已发生变化，请刷新后重试。";
inline constexpr const char* kRetry = "ERR:未能确认操作结果，请重试；相同操作不会重复保存。";

// Padding with 10 + n keeps the last group at twelve digits for n from 0 to 89: op(0) ends in
// 000000000110 and op(5) in 000000000115.
inline std::string op(int n) {
    return "0d4c2e4a-5b1f-4c3e-9a1d-0000000001" + std::to_string(10 + n);
}
inline const std::string kJ1 = "1a000000-0000-4000-8000-000000000001";
// Adds the quotes without escaping, so the text must hold no apostrophe.
inline std::string quoted(const std::string& text) { return "'" + text + "'"; }

class WorkspaceFixture : public planning_test::CommandFixture {
  protected:
    void SetUp() override {
        CommandFixture::SetUp();
        project_row(kJ1);
        sql("UPDATE projects SET version=0");
    }

    void project_row(const std::string& id) {
        sql("INSERT INTO projects(id,owner_id,name,outcome,priority,version,created_at) VALUES(" +
            quoted(id) + ",'$OWNER','项目','',0,0," + quoted(kT0) + ")");
    }
    // Both extra texts are appended as they stand, so each starts with a comma and they list the
    // same number of items. Passing std::nullopt as the project stores NULL, a task outside any
    // project.
    void task_row(const std::string& id, const std::optional<std::string>& project = kJ1,
                  const std::string& extra_columns = "", const std::string& extra_values = "") {
        sql("INSERT INTO tasks(id,owner_id,title,project_id,source,created_at" + extra_columns +
            ") VALUES(" + quoted(id) + ",'$OWNER','任务'," + (project ? quoted(*project) : "NULL") +
            ",'temporary'," + quoted(kT0) + extra_values + ")");
    }
    // The id is made of the task and the date, so a second item for the same task and day would
    // repeat it.
    void plan_item(const std::string& task_id, const std::string& date, int summary = 0) {
        sql("INSERT INTO daily_plan_items(id,owner_id,task_id,execution_date,time_zone,created_at,"
            "is_summary) VALUES(" +
            quoted(task_id + "/" + date) + ",'$OWNER'," + quoted(task_id) + "," + quoted(date) +
            ",'Asia/Shanghai'," + quoted(kT0) + "," + std::to_string(summary) + ")");
    }
    void trash(const std::string& task_id) {
        sql("UPDATE tasks SET deleted_at=" + quoted(kT0) + " WHERE id=" + quoted(task_id));
    }
    std::int64_t plan_version(const std::string& project = kJ1) {
        return number("SELECT plan_version FROM projects WHERE id=" + quoted(project));
    }

    // One sum over four tables: an equal count before and after a command shows that it added no
    // row to any of them, provided it deleted none.
    std::int64_t journal_rows() {
        return number(
            "SELECT (SELECT count(*) FROM sync_outbox)+(SELECT count(*) FROM "
            "project_events)+(SELECT count(*) FROM domain_events)+(SELECT count(*) FROM "
            "execution_records)");
    }
};

}  // namespace workspace_test
