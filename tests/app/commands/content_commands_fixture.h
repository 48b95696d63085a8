/*
 * The builders return just the inner action; send() adds the operation id and a fixed time, calls
 * content_command and returns its answer. capture() and resolve_c1() are built on send() and
 * prepare the starting rows, so a test usually calls one of them first and then sends the action
 * it wants to examine. Ids are small numbers passed through uuid().
 */
#pragma once
// content_command and content_snapshot through the dispatcher: action builders, a clarified
// capture, and one text of every row a content write touches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/commands/review_commands_fixture.h"

namespace content_test {

using nlohmann::json;
using review_test::uuid;

// Every command built by send() happens at this time, so the stored timestamps can be compared
// with it directly.
inline constexpr const char* kAt = "2025-03-05T04:00:00Z";
inline constexpr const char* kConflict = "ERR:内容已变化，请重新读取后再操作；草稿仍保留。";
inline constexpr const char* kGeneric = "ERR:保存未确认，请重试；同一操作不会重复提交。";

// Objects take the numbers 1 to 4 and operations 11 and 12, clear of the ids send() counts up from
// 100. A test that adds its own ids must avoid both.
inline const std::string C1 = uuid(1);
inline const std::string J1 = uuid(2);
inline const std::string T1 = uuid(3);
inline const std::string R1 = uuid(4);
inline const std::string O1 = uuid(11);
inline const std::string O2 = uuid(12);

inline json output(const std::string& id, const std::string& kind, const std::string& title,
                   const std::string& body) {
    return {{"id", id}, {"kind", kind}, {"title", title}, {"body", body}};
}

// The entries of extra are merged over the action, so they can add a project or replace a default
// key.
inline json resolve(const std::string& capture, std::int64_t version, json outputs,
                    json extra = {}) {
    json action = {{"type", "resolve"},
                   {"captureId", capture},
                   {"expectedVersion", version},
                   {"outputs", std::move(outputs)}};
    // The default {} makes a null value, not an empty object, and update() throws on null. The
    // other builders default to json::object() and need no check.
    if (extra.is_object()) action.update(extra);
    return action;
}

inline json undo(const std::string& resolution, bool keep) {
    return {{"type", "undo"}, {"resolutionId", resolution}, {"keepOutputs", keep}};
}

// Fills in every field of the action; extra replaces single ones, for example {{"blockerText",
// "x"}}.
inline json context_action(const std::string& project, json extra = json::object()) {
    json action = {{"type", "context"}, {"projectId", project}, {"definitionOfDone", "完成"},
                   {"blockerText", ""}, {"lastContext", ""},    {"restartHint", ""},
                   {"waitingNote", ""}};
    action.update(extra);
    return action;
}

// links is the whole list, so a single task_link() has to be put into an array first.
inline json record_action(const std::string& id, json links, json extra = json::object()) {
    json action = {{"type", "record"},     {"id", id},
                   {"title", "标题"},      {"body", "正文"},
                   {"recordType", "note"}, {"links", std::move(links)}};
    action.update(extra);
    return action;
}

inline json task_link(const std::string& id) { return {{"targetType", "task"}, {"targetId", id}}; }

class ContentFixture : public review_test::ReviewFixture {
  protected:
    // Starts again at 100 for each test, because gtest creates a new fixture object every time.
    int next_operation_ = 100;

    // Pass an operation id to replay a command or to find its resolution later. Without one, the
    // counter supplies a fresh id, so sending the same action twice makes two separate operations.
    std::string send(const json& action, const std::string& operation = "") {
        const std::string id = operation.empty() ? uuid(next_operation_++) : operation;
        const json args = {
            {"command", {{"operationId", id}, {"occurredAt", kAt}, {"action", action}}}};
        return call("content_command", args.dump());
    }
    void capture(const std::string& id, const std::string& raw = "原文") {
        // The assertion leaves this helper alone: the calling test is marked as failed but carries
        // on. This also applies inside resolve_c1().
        ASSERT_EQ(send({{"type", "capture"}, {"id", id}, {"rawText", raw}}), "null");
    }
    // C1 clarified by O2 into task T1 and record R1, inside a new project J1.
    void resolve_c1() {
        // A new capture has version 0, which the clarification below must name. The blanks around
        // the titles are deliberate input for the trimming checks.
        capture(C1, "  买牛奶\n问房东 ");
        ASSERT_EQ(send(resolve(C1, 0,
                               {output(T1, "task", "  打电话 ", "问房东"),
                                output(R1, "record", "", "想法")},
                               {{"newProject", {{"id", J1}, {"name", " 搬家 "}}}}),
                       O2),
                  "null");
    }
    // Everything a content write touches, as one text.
    std::string state() {
        return text(
            "SELECT (SELECT group_concat(id||state||version||retained_outputs||"
            "ifnull(resolution_id,'-'),',') FROM captures)||'|'||(SELECT "
            "group_concat(id||status||version||ifnull(deleted_at,'-'),',') FROM tasks)||'|'||"
            "(SELECT group_concat(id||version||ifnull(deleted_at,'-'),',') FROM records)||'|'||"
            "(SELECT count(*) FROM projects)||'|'||(SELECT group_concat(id||ifnull(undone_at,'-')"
            "||kept,',') FROM resolutions)||'|'||(SELECT count(*) FROM record_links)||'|'||"
            "(SELECT count(*) FROM project_context)||'|'||(SELECT count(*) FROM content_events)"
            "||'|'||(SELECT count(*) FROM sync_outbox)");
    }
};

}  // namespace content_test
