// Every command decodes its arguments, as its row declares them, before its body runs; a failure
// is the whole answer. Calls go through the real dispatcher in-process.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/app_fixture.h"
#include "app/command_table.h"
#include "app/commands/arguments.h"
#include "app/dispatcher.h"

namespace {

class CommandArguments : public AppFixture {
  protected:
    std::string answer(std::string_view name, std::string_view args) {
        auto a = dispatch_and_wait(state_ ? *state_ : start(), name, args);
        EXPECT_TRUE(a.handled) << name;
        return a.result ? "ok: " + *a.result : a.result.error();
    }
};

std::string prefix(std::string_view key, std::string_view command) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: ";
}

const std::string completion =
    R"("operationId":"O","taskId":"T","planId":"P","action":"complete","expectedVersion":0,"executionDate":"d","timeZone":"z","occurredAt":"t")";

struct Refusal {
    std::string command;
    std::string args;
    std::string key;
    std::string message;
};

TEST_F(CommandArguments, RefusalsAreTheWholeAnswer) {
    const std::vector<Refusal> rows = {
        {"capture_task", "{}", "command", "command capture_task missing required key command"},
        {"capture_task", R"({"command":null})", "command",
         "invalid type: null, expected struct CaptureCommand"},
        {"capture_task_on_date", R"({"command":5})", "command",
         "invalid type: integer `5`, expected struct CaptureCommand"},
        {"change_completion", "{\"command\":{" + completion + ",\"completionId\":5}}", "command",
         "invalid type: integer `5`, expected a string"},
        {"add_subtasks",
         R"({"command":{"operationId":"o","parentTaskId":"p","expectedVersion":0,"tasks":[],"occurredAt":"t"}})",
         "command", "missing field `confirmSummaryPlan`"},
        {"assign_project",
         R"({"command":{"operationId":"o","projectId":"p","taskId":"t","expectedVersion":null,"occurredAt":"t"}})",
         "command", "invalid type: null, expected i64"},
        {"capture_inbox", R"({"command":[]})", "command",
         "invalid length 0, expected struct InboxCommand with 4 elements"},
        {"schedule_task",
         R"({"command":{"operationId":"o","taskId":"t","expectedVersion":0,"executionDate":"d","occurredAt":"t"}})",
         "command", "missing field `planId`"},
        {"save_task_details",
         R"({"command":{"operationId":"o","taskId":"t","expectedVersion":0,"title":"x","notes":"","completionCriteria":"","important":false,"estimatedMinutes":30.0,"occurredAt":"t"}})",
         "command", "invalid type: floating point `30.0`, expected i64"},
        {"project_workspace", R"({"command":[]})", "command",
         "invalid type: sequence, expected struct WorkspaceCommand"},
        {"project_workspace",
         R"({"command":{"operationId":"o","occurredAt":"t","action":{"kind":"status","taskId":"t","expectedVersion":1,"status":"todo","reason":"","date":"d","timeZone":"UTC"}}})",
         "command", "missing field `kind`"},
        {"project_workspace", R"({"command":{"operationId":"o","occurredAt":"t","kind":4}})",
         "command", "invalid value: integer `4`, expected variant index 0 <= i < 4"},
        {"recurrence_command",
         R"({"command":{"operationId":"o","occurredAt":"t","action":{"type":"archive","id":"x"}}})",
         "command",
         "unknown variant `archive`, expected one of `edit`, `create`, `expand`, `stop`"},
        {"recurrence_command",
         R"({"command":{"operationId":"o","occurredAt":"t","action":{"type":"expand","id":"x","through":"2026-02-01","batchSize":-1}}})",
         "command", "invalid value: integer `-1`, expected usize"},
        {"recurrence_edit_preview", R"({"action":null})", "action",
         "invalid type: null, expected internally tagged enum RecurrenceAction"},
        {"view_query",
         R"({"query":{"text":"","entityType":"all","includeArchived":false,"groups":[{"field":"status","op":"eq","value":"todo"}],"sort":"title","groupBy":"type"}})",
         "query", "invalid type: map, expected a sequence"},
        {"account_change_password", R"({"change":["a"]})", "change",
         "invalid length 1, expected struct PasswordChange with 2 elements"},
        {"account_authenticate", R"({"login":{"mode":"login"}})", "login",
         "missing field `baseUrl`"},
        {"lan_entity_edit",
         R"({"operationId":"o","entity":{"id":"e","kind":"task","version":"3","data":{},"deleted":false,"createdAt":"c","updatedAt":"u"}})",
         "entity", "invalid type: string \"3\", expected i64"},
        {"lan_entity_edit", R"({"entity":{}})", "operationId",
         "command lan_entity_edit missing required key operationId"},
        {"lan_sync_resolve",
         R"({"operationId":"o","id":"i","remoteVersion":1.5,"localText":"","keepCopy":true})",
         "remoteVersion", "invalid type: floating point `1.5`, expected i64"},
        {"lan_sync_resolve",
         R"({"operationId":"o","id":"i","remoteVersion":"1","localText":"","keepCopy":true})",
         "remoteVersion", "invalid type: string \"1\", expected i64"},
        {"lan_sync_resolve",
         R"({"operationId":"o","id":"i","remoteVersion":1,"localText":"","keepCopy":0})",
         "keepCopy", "invalid type: integer `0`, expected a boolean"},
        {"lan_entity_resolve",
         R"({"operationId":"o","resolutionId":"r","decision":"d","token":"t","merged":"x"})",
         "merged", "invalid type: string \"x\", expected a sequence"},
        {"save_theme_color", R"({"color":3})", "color",
         "invalid type: integer `3`, expected a string"},
        {"backup_restore", "[]", "name", "command backup_restore missing required key name"},
    };
    for (const Refusal& r : rows) {
        EXPECT_EQ(answer(r.command, r.args), prefix(r.key, r.command) + r.message) << r.args;
    }
}

TEST_F(CommandArguments, OptionalArgumentsAndExtraKeysDecode) {
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"prepare_daily_tasks", "{}"},
        {"prepare_daily_tasks", R"({"timeZone":null})"},
        {"prepare_daily_tasks", R"({"timeZone":"UTC","extra":[1,{}]})"},
        {"lan_entity_resolve",
         R"({"operationId":"o","resolutionId":"r","decision":"d","token":"t"})"},
        {"lan_entity_resolve",
         R"({"operationId":"o","resolutionId":"r","decision":"d","token":"t","merged":null})"},
        {"lan_entity_edit",
         R"({"operationId":"o","entity":["e","task",1,null,false,"c","u"],"expected":null})"},
        {"list_inbox", R"({"anything":1})"},
    };
    for (const auto& [command, args] : rows) {
        const CommandRow* row = select_command(command);
        ASSERT_NE(row, nullptr) << command;
        EXPECT_EQ(row->check_arguments(*row, nlohmann::json::parse(args), nullptr), "")
            << command << " " << args;
        EXPECT_EQ(answer(command, args).rfind("invalid args", 0), std::string::npos) << args;
    }
    TimeZoneArgs none{"set"};
    EXPECT_EQ(decode_arguments(*select_command("prepare_daily_tasks"),
                               nlohmann::json::parse(R"({"timeZone":null})"), &none),
              "");
    EXPECT_FALSE(none.time_zone.has_value());
}

TEST_F(CommandArguments, EveryRowDecodesItsKeysInItsOrder) {
    for (const CommandRow& row : command_table()) {
        const std::string refused = row.check_arguments(row, nlohmann::json::object(), nullptr);
        if (row.keys.empty()) {
            EXPECT_EQ(refused, "") << row.name;
            continue;
        }
        // An empty object lacks every key: the first one not optional is reported.
        for (const ArgKey& k : row.keys) {
            if (k.kind->nullable) continue;
            EXPECT_EQ(refused, prefix(k.key, row.name) + "command " + std::string(row.name) +
                                   " missing required key " + std::string(k.key));
            break;
        }
    }
    const CommandRow& undo = *select_command("ai_undo");
    EXPECT_EQ(
        undo.check_arguments(undo, nlohmann::json::object(), nullptr),
        prefix("operationId", "ai_undo") + "command ai_undo missing required key operationId");
    EXPECT_EQ(undo.check_arguments(undo, nlohmann::json{{"operationId", "o"}}, nullptr),
              prefix("applyOperationId", "ai_undo") +
                  "command ai_undo missing required key applyOperationId");
}

}  // namespace
