/*
 * Builds recurrence actions as JSON and sends them as whole recurrence_command calls, so a test
 * checks the answer text first and the stored rows second. The builders only make an action; send
 * wraps it with an operation id and a time. The versions an action expects can be read back with
 * template_version and expected_tasks, which see the rows as they are at that moment, so such an
 * action has to be built after the last write that changes them.
 */
#pragma once
// The recurrence commands through the dispatcher over a workspace in "Asia/Shanghai", with
// builders of the four template actions and a look at the rows they write.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "app/commands/planning_commands_fixture.h"

namespace recurrence_test {

inline constexpr const char* kConflict = "ERR:内容已更新，请刷新后重试；未保存的输入仍保留。";
inline constexpr const char* kRetry = "ERR:未能确认保存结果，请重试；同一操作不会重复提交。";

// A lower-case UUID numbered n.
inline std::string uuid(int n) {
    // Thirty-six characters and the terminator. The number is padded to twelve digits, so uuid(1)
    // ends in 000000000001 and the ids of non-negative numbers sort by n.
    char text[37];
    std::snprintf(text, sizeof text, "7a1b2c3d-4e5f-4a6b-8c7d-%012d", n);
    return text;
}

inline nlohmann::json create_action(const std::string& id, const std::string& start,
                                    std::int64_t interval = 1,
                                    nlohmann::json weekdays = nlohmann::json::array()) {
    return {{"type", "create"},     {"id", id},           {"title", "晨跑"},
            {"projectId", nullptr}, {"startDate", start}, {"intervalDays", interval},
            {"weekdays", weekdays}};
}

inline nlohmann::json expand_action(const std::string& id, const std::string& through,
                                    int batch = 100) {
    return {{"type", "expand"}, {"id", id}, {"through", through}, {"batchSize", batch}};
}

inline nlohmann::json stop_action(const std::string& id, std::int64_t expected) {
    return {{"type", "stop"}, {"id", id}, {"expectedVersion", expected}};
}

class RecurrenceFixture : public planning_test::CommandFixture {
  protected:
    void SetUp() override {
        CommandFixture::SetUp();
        // Comes after the base SetUp, which has to provide the database this row goes into.
        sql("INSERT INTO workspace_settings(owner_id,time_zone) VALUES('$OWNER','Asia/Shanghai')");
    }

    std::string send(const std::string& operation, const nlohmann::json& action,
                     const std::string& occurred_at) {
        const nlohmann::json args = {
            {"command",
             {{"operationId", operation}, {"occurredAt", occurred_at}, {"action", action}}}};
        return call("recurrence_command", args.dump());
    }
    // Sends under a fresh operation id.
    std::string send(const nlohmann::json& action, const std::string& occurred_at) {
        // Counts up before use, so the first id is uuid(1001), clear of the small numbers tests
        // pick for templates and explicit operations.
        return send(uuid(++operations_), action, occurred_at);
    }

    std::int64_t template_version(const std::string& id) {
        return number("SELECT version FROM recurrence_templates WHERE id='" + id + "'");
    }
    // Every live occurrence of the template as [id, version] pairs, in id order.
    nlohmann::json expected_tasks(const std::string& id) {
        // The inner query fixes the order that the aggregate follows; a template without live
        // occurrences gives an empty array.
        return nlohmann::json::parse(
            text("SELECT json_group_array(json_array(id,version)) FROM (SELECT id,version FROM "
                 "tasks WHERE recurrence_template_id='" +
                 id + "' AND deleted_at IS NULL ORDER BY id)"));
    }
    // "key|title|status|override|version" of each occurrence, in key order.
    std::string occurrences(const std::string& id) {
        // Concatenating no rows gives NULL, which ifnull turns into an empty text. Deleted rows
        // are included here, unlike in expected_tasks.
        return text(
            "SELECT ifnull(group_concat(occurrence_key||'|'||title||'|'||status||'|'||"
            "is_occurrence_override||'|'||version,';'),'') FROM (SELECT * FROM tasks "
            "WHERE recurrence_template_id='" +
            id + "' ORDER BY occurrence_key)");
    }
    std::int64_t row_count(const std::string& table) {
        return number("SELECT count(*) FROM " + table);
    }

    int operations_ = 1000;
};

}  // namespace recurrence_test
