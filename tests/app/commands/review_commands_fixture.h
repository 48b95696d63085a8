/*
 * Test base that seeds workspace rows straight into the database and then reads or changes them
 * through named commands, so a test compares JSON answers with rows it wrote itself. A test writes
 * its rows first, then calls snapshot() to read or send() to run an action. The clock is state
 * shared by the whole process: SetUp fixes it, at() moves it during a test and TearDown releases
 * it. The SQL helpers bypass the commands, so they can also store states such as unreadable
 * deadlines.
 */
#pragma once
// The review commands through the dispatcher, with the clock fixed at 2024-05-12T04:00:00Z and
// helpers that write projects, tasks and progress evidence with SQL.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/commands/planning_commands_fixture.h"
#include "runtime/clock.h"
#include "time/instant.h"

namespace review_test {

inline constexpr const char* kNow = "2024-05-12T04:00:00Z";
inline constexpr const char* kConflict = "ERR:回顾已更新，请重新读取后重试；输入仍保留。";
inline constexpr const char* kGeneric = "ERR:未能确认保存结果，请重试；同一操作不会重复提交。";
inline constexpr const char* kReadFailed = "ERR:无法读取项目检查和周回顾，请重试。";

// A lower-case UUID numbered n.
inline std::string uuid(int n) {
    // The fixed prefix has 24 characters and %012d adds 12, so 36 plus the closing zero fill the
    // buffer. Because of the zero padding, ids sort as text in the order of n: uuid(9) comes
    // before uuid(10).
    char text[37];
    std::snprintf(text, sizeof text, "9a1b2c3d-4e5f-4a6b-8c7d-%012d", n);
    return text;
}

// The value goes between the quotes unescaped, so it must not hold a single quote itself. No value
// becomes the bare word NULL, which SQL reads as a null and not as text.
inline std::string quoted(const std::optional<std::string>& value) {
    return value ? "'" + *value + "'" : "NULL";
}

// The parse result is dereferenced unchecked, so the text must be a readable instant.
inline Instant instant_of(const std::string& text) { return Instant{parse_instant(text)->seconds}; }

class ReviewFixture : public planning_test::CommandFixture {
  protected:
    void SetUp() override {
        // The clock is fixed before the base set-up, so whatever that set-up dates already sees
        // kNow.
        set_fixed_time(instant_of(kNow));
        CommandFixture::SetUp();
    }
    void TearDown() override { set_fixed_time(std::nullopt); }

    void at(const std::string& now) { set_fixed_time(instant_of(now)); }

    // The default for occurred_at stays kNow even after at() has moved the clock; a test that
    // needs both to agree passes it.
    std::string send(const std::string& operation, const nlohmann::json& action,
                     const std::string& occurred_at = kNow) {
        const nlohmann::json args = {
            {"command",
             {{"operationId", operation}, {"occurredAt", occurred_at}, {"action", action}}}};
        return call("review_command", args.dump());
    }
    nlohmann::json snapshot() {
        const std::string answer = call("review_snapshot", "{}");
        // The expectation records the failure but lets the test run on, so a null value is
        // returned in place of parsing the error text as JSON, which would throw.
        EXPECT_FALSE(answer.starts_with("ERR:")) << answer;
        return answer.starts_with("ERR:") ? nlohmann::json() : nlohmann::json::parse(answer);
    }

    void project(const std::string& id, const std::string& name = "项目",
                 const std::string& created_at = "2024-05-02T04:00:00Z",
                 const std::string& status = "active",
                 const std::optional<std::string>& archived_at = std::nullopt,
                 const std::optional<std::string>& deleted_at = std::nullopt) {
        sql("INSERT INTO projects(id,owner_id,name,outcome,priority,version,created_at,status,"
            "archived_at,deleted_at) VALUES('" +
            id + "','$OWNER','" + name + "','',0,0,'" + created_at + "','" + status + "'," +
            quoted(archived_at) + "," + quoted(deleted_at) + ")");
    }
    void task(const std::string& id, const std::optional<std::string>& project,
              const std::string& status = "todo",
              const std::optional<std::string>& deadline = std::nullopt,
              const std::optional<std::string>& completed_at = std::nullopt,
              const std::optional<std::string>& deleted_at = std::nullopt) {
        sql("INSERT INTO tasks(id,owner_id,title,project_id,status,source,created_at,"
            "deadline_value,completed_at,deleted_at) VALUES('" +
            id + "','$OWNER','任务'," + quoted(project) + ",'" + status +
            "','temporary','2024-05-01T00:00:00Z'," + quoted(deadline) + "," +
            quoted(completed_at) + "," + quoted(deleted_at) + ")");
    }
    // A context row of the project; with a next action, that task is written too.
    void context(const std::string& project, bool next_action,
                 const std::optional<std::string>& review_date = std::nullopt) {
        // The task id is the project id plus "-next", so a test can predict it without a lookup.
        // The task is written before the context row that refers to it.
        const std::string next = project + "-next";
        if (next_action) task(next, project);
        sql("INSERT INTO project_context(project_id,review_date,next_action_task_id,updated_at) "
            "VALUES('" +
            project + "'," + quoted(review_date) + "," +
            quoted(next_action ? std::optional<std::string>(next) : std::nullopt) +
            ",'2024-05-01T00:00:00Z')");
    }
    // A record linked to one target.
    void record(const std::string& id, const std::string& type, const std::string& updated_at,
                const std::string& target_type, const std::string& target,
                const std::optional<std::string>& deleted_at = std::nullopt) {
        // One instant fills both created_at and updated_at.
        sql("INSERT INTO records(id,owner_id,title,body,record_type,created_at,updated_at,"
            "deleted_at) VALUES('" +
            id + "','$OWNER','记录','','" + type + "','" + updated_at + "','" + updated_at + "'," +
            quoted(deleted_at) + ")");
        sql("INSERT INTO record_links(record_id,target_type,target_id) VALUES('" + id + "','" +
            target_type + "','" + target + "')");
    }
    void content_event(const std::string& id, const std::string& entity,
                       const std::string& occurred_at, const std::string& action_type) {
        // The kind column is fixed here; what varies is the action type inside the payload, which
        // the project query reads with json_extract.
        sql("INSERT INTO content_events(id,owner_id,entity_id,kind,occurred_at,payload) VALUES('" +
            id + "','$OWNER','" + entity + "','content','" + occurred_at +
            "','{\"action\":{\"type\":\"" + action_type + "\"}}')");
    }
    void zone(const std::string& name) {
        sql("INSERT INTO workspace_settings(owner_id,time_zone) VALUES('$OWNER','" + name + "')");
    }
};

}  // namespace review_test
