/*
 * Sends trash commands as JSON and returns the answer as text, where a refusal starts with "ERR:",
 * so a test can compare success and failure with the same call. The seeding helpers write rows
 * straight into the tables, which leaves the journal and outbox empty until a command runs.
 * delete_action() reads the live task list while it builds the command, so rows must be in place
 * before it is called. counts() and task_line() then show what a command changed or left alone.
 */
#pragma once
// The trash commands through the dispatcher, with the clock fixed at 2024-05-01T08:30:00Z,
// envelopes stamped 2024-04-28T10:00:00Z, and helpers that write the workspace rows with SQL.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/commands/planning_commands_fixture.h"
#include "runtime/clock.h"
#include "time/instant.h"

namespace trash_test {

// Differs from kOccurredAt by days so that a test can tell which of the two a column was filled
// from: a deletion takes deleted_at from the envelope and recovery_started_at from the clock.
inline constexpr const char* kNow = "2024-05-01T08:30:00Z";
inline constexpr const char* kOccurredAt = "2024-04-28T10:00:00Z";
inline constexpr const char* kConflict = "ERR:内容已更新，请刷新后重试；未保存的输入仍保留。";
inline constexpr const char* kGeneric = "ERR:未能确认保存结果，请重试；同一操作不会重复提交。";
inline constexpr const char* kReadFailed = "ERR:无法读取数据，请重试。";

// A lower-case UUID numbered n.
inline std::string uuid(int n) {
    // Exactly 36 characters and the terminator. The zero padding makes uuid(2) sort before
    // uuid(10), which the id-ordered expectations rely on.
    char text[37];
    std::snprintf(text, sizeof text, "7c1d2e3f-4a5b-4c6d-8e7f-%012d", n);
    return text;
}

// A missing value becomes the bare word NULL. Text is put between quotes without escaping, so it
// must not contain an apostrophe.
inline std::string quoted(const std::optional<std::string>& value) {
    return value ? "'" + *value + "'" : "NULL";
}

// Expects a valid instant, as the parse result is used without a check.
inline Instant instant_of(const std::string& text) {
    const auto read = parse_instant(text);
    return Instant{read->seconds} + std::chrono::nanoseconds(read->nanoseconds);
}

// Tests fill this with designated initializers, which C++ requires in declaration order, so moving
// a field breaks its callers. An optional field left out is written as NULL.
struct TaskRow {
    std::string id;
    std::string title = "任务";
    std::optional<std::string> project = std::nullopt;
    std::optional<std::string> parent = std::nullopt;
    std::optional<std::string> section = std::nullopt;
    std::int64_t version = 0;
    std::string status = "todo";
};

class TrashFixture : public planning_test::CommandFixture {
  protected:
    void SetUp() override {
        // The clock is fixed before the base setup runs, so that whatever starts there already
        // sees kNow.
        set_fixed_time(instant_of(kNow));
        CommandFixture::SetUp();
    }
    // The fixed time is set through a free function and is not part of the fixture object, so it
    // has to be released for the tests that follow.
    void TearDown() override { set_fixed_time(std::nullopt); }

    void at(const std::string& now) { set_fixed_time(instant_of(now)); }

    std::string send(const std::string& operation, const nlohmann::json& action,
                     const std::string& occurred_at = kOccurredAt) {
        const nlohmann::json args = {
            {"command",
             {{"operationId", operation}, {"occurredAt", occurred_at}, {"action", action}}}};
        return call("trash_command", args.dump());
    }
    // A failed read is recorded as a test failure and gives a JSON null, which avoids parsing the
    // "ERR:" text.
    nlohmann::json snapshot() {
        const std::string answer = call("trash_snapshot", "{}");
        EXPECT_FALSE(answer.starts_with("ERR:")) << answer;
        return answer.starts_with("ERR:") ? nlohmann::json() : nlohmann::json::parse(answer);
    }

    // Every live task as an [id, version] pair, in id order.
    nlohmann::json all_pairs() {
        // The inner query fixes the order before the rows are gathered into one array. With no
        // live task the result is an empty array, not NULL.
        return nlohmann::json::parse(text(
            "SELECT json_group_array(json_array(id,version)) FROM (SELECT id,version FROM tasks "
            "WHERE owner_id='$OWNER' AND deleted_at IS NULL ORDER BY id)"));
    }
    // The list in expectedTasks is taken at the time of the call. Tests that need a wrong list
    // change the returned object afterwards.
    nlohmann::json delete_action(const std::string& type, const std::string& id,
                                 std::int64_t version, const std::string& mode,
                                 bool confirm_all = false) {
        return {{"type", "delete"},
                {"targetType", type},
                {"id", id},
                {"expectedVersion", version},
                {"mode", mode},
                {"confirmAll", confirm_all},
                {"expectedTasks", all_pairs()}};
    }

    void project(const std::string& id, const std::string& name = "项目", std::int64_t version = 0,
                 const std::string& status = "active") {
        sql("INSERT INTO projects(id,owner_id,name,outcome,priority,version,created_at,status) "
            "VALUES('" +
            id + "','$OWNER','" + name + "','',0," + std::to_string(version) +
            ",'2024-04-01T00:00:00Z','" + status + "')");
    }
    void section(const std::string& id, const std::string& project) {
        sql("INSERT INTO sections(id,project_id,name) VALUES('" + id + "','" + project +
            "','分区')");
    }
    void task(const TaskRow& row) {
        sql("INSERT INTO tasks(id,owner_id,title,project_id,parent_task_id,section_id,version,"
            "status,source,created_at) VALUES('" +
            row.id + "','$OWNER','" + row.title + "'," + quoted(row.project) + "," +
            quoted(row.parent) + "," + quoted(row.section) + "," + std::to_string(row.version) +
            ",'" + row.status + "','temporary','2024-04-01T00:00:00Z')");
    }
    // The first argument is the task that waits, the second the one it waits for; saved batches
    // list their pairs in the same order.
    void depends(const std::string& task_id, const std::string& predecessor) {
        sql("INSERT INTO task_dependencies(owner_id,task_id,predecessor_id) VALUES('$OWNER','" +
            task_id + "','" + predecessor + "')");
    }
    void record(const std::string& id) {
        sql("INSERT INTO records(id,owner_id,title,body,record_type,created_at,updated_at) "
            "VALUES('" +
            id + "','$OWNER','记录','','note','2024-04-01T00:00:00Z','2024-04-01T00:00:00Z')");
    }
    void link(const std::string& record_id, const std::string& type, const std::string& target) {
        sql("INSERT INTO record_links(record_id,target_type,target_id) VALUES('" + record_id +
            "','" + type + "','" + target + "')");
    }
    void recurrence_template(const std::string& id, const std::string& project, bool enabled) {
        sql("INSERT INTO recurrence_templates(id,owner_id,title,project_id,start_date,time_zone,"
            "interval_days,enabled) VALUES('" +
            id + "','$OWNER','模板','" + project + "','2024-04-01','UTC',1," +
            (enabled ? "1" : "0") + ")");
    }
    // A batch row written directly, for reads and restores of stored batches.
    void batch(const std::string& id, const std::string& target_type, const std::string& target,
               const std::string& payload, const std::optional<std::string>& started,
               const std::string& deleted_at = kOccurredAt) {
        sql("INSERT INTO trash_batches(id,owner_id,target_type,target_id,title,deleted_at,"
            "payload,recovery_started_at) VALUES('" +
            id + "','$OWNER','" + target_type + "','" + target + "','标题','" + deleted_at + "','" +
            payload + "'," + quoted(started) + ")");
    }

    // The rows a trash write touches, counted as one text.
    std::string counts() {
        // The sum of task versions at the end reveals an update that leaves all row counts equal.
        // total() gives 0.0 for an empty table, where sum() would give NULL and turn the whole
        // joined text into NULL.
        return text(
            "SELECT (SELECT count(*) FROM trash_batches)||'|'||(SELECT count(*) FROM "
            "deletion_tombstones)||'|'||(SELECT count(*) FROM trash_settings)||'|'||(SELECT "
            "count(*) FROM content_events)||'|'||(SELECT count(*) FROM sync_outbox)||'|'||(SELECT "
            "count(*) FROM tasks WHERE deleted_at IS NOT NULL)||'|'||(SELECT count(*) FROM "
            "projects WHERE deleted_at IS NOT NULL)||'|'||(SELECT count(*) FROM record_links)||"
            "'|'||(SELECT count(*) FROM task_dependencies)||'|'||(SELECT total(version) FROM "
            "tasks)");
    }
    // One task row's parent, project, section, version and deletion time.
    std::string task_line(const std::string& id) {
        return store_test::first_row_values(
            *db_->pool,
            "SELECT parent_task_id,project_id,section_id,version,deleted_at FROM "
            "tasks WHERE id='" +
                id + "'");
    }
};

}  // namespace trash_test
