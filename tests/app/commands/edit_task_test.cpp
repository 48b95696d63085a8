// `edit_task` through the in-process dispatcher: renaming and moving a captured task, the undo
// of an edit against its stored event, and the failures, each of which writes nothing and logs
// one line under "edit" with the operation id.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/commands/planning_commands_fixture.h"

namespace {

using nlohmann::json;

// The endings tell the ids apart: a1 and a2 are tasks, b1 to b3 are plan items, and plain numbers
// are operations.
const std::string kT1 = "0d4c2e4a-5b1f-4c3e-9a1d-0000000000a1";
const std::string kP1 = "0d4c2e4a-5b1f-4c3e-9a1d-0000000000b1";
const std::string kT2 = "0d4c2e4a-5b1f-4c3e-9a1d-0000000000a2";
const std::string kP2 = "0d4c2e4a-5b1f-4c3e-9a1d-0000000000b2";
const std::string kP3 = "0d4c2e4a-5b1f-4c3e-9a1d-0000000000b3";
const std::string kCapture1 = "0d4c2e4a-5b1f-4c3e-9a1d-000000000001";
const std::string kCapture2 = "0d4c2e4a-5b1f-4c3e-9a1d-000000000002";
const std::string kO7 = "0d4c2e4a-5b1f-4c3e-9a1d-000000000007";
const std::string kO8 = "0d4c2e4a-5b1f-4c3e-9a1d-000000000008";
const std::string kO9 = "0d4c2e4a-5b1f-4c3e-9a1d-000000000009";
// Milliseconds and the Z are part of the expected journal texts, which repeat the time exactly as
// sent.
constexpr const char* kT10 = "2026-01-05T10:00:00.000Z";
constexpr const char* kCreated = "2026-01-05T08:00:00.000Z";

// These are the full error answers, compared behind "ERR:". Most refusals share the generic one,
// so a case expecting it doesn't tell which check refused.
constexpr const char* kGeneric = "未能确认修改结果，请重试；相同操作不会重复保存。";
constexpr const char* kConflict = "任务已有更新，请重新打开详情后再修改。";
constexpr const char* kDayTaken = "目标日期已有这项任务的安排，请选择其他日期。";
constexpr const char* kCompleted = "已完成任务不能改期，请先撤销完成。";

// Sets the starting state of the tests: a plan on 2026-01-05 in Asia/Shanghai. An undo of the
// first edit has to bring back this date and zone.
json capture(const std::string& op, const std::string& task, const std::string& plan,
             const std::string& title) {
    return {{"command",
             {{"operationId", op},
              {"taskId", task},
              {"planId", plan},
              {"title", title},
              {"executionDate", "2026-01-05"},
              {"timeZone", "Asia/Shanghai"},
              {"occurredAt", kCreated}}}};
}

// O7 of the examples; `change` replaces or adds members.
json edit(const json& change = json::object()) {
    // By default this changes title, day and zone together. The spaces around the title are
    // deliberate input: the task stores it trimmed, while the journal keeps it as sent.
    json command = {
        {"operationId", kO7},          {"taskId", kT1},           {"planId", kP1},
        {"expectedVersion", 0},        {"title", " 买菜和水果 "}, {"executionDate", "2026-01-06"},
        {"timeZone", "Europe/Berlin"}, {"occurredAt", kT10}};
    // Replaces whole top-level members and adds new ones such as undoOf, so the default command
    // has no undoOf.
    command.update(change);
    return command;
}

// The exact answer text for T1 on P1, member order included. It fits an open task without a
// project, since the other members are fixed here.
std::string view(const std::string& title, const std::string& date, int version) {
    return R"({"statusReason":"","projectStatus":null,"important":false,"deadline":null,"taskId":")" +
           kT1 + R"(","planId":")" + kP1 + R"(","title":")" + title + R"(","executionDate":")" +
           date +
           R"(","createdAt":"2026-01-05T08:00:00.000Z","projectId":null,"status":"todo","version":)" +
           std::to_string(version) +
           R"(,"activeCompletionId":null,"completionDate":null,"source":"temporary","isFocus":false,"focusRank":0,"dayPeriod":"morning","dayRank":0,"estimatedMinutes":null})";
}

class EditTaskCommands : public planning_test::CommandFixture {
  protected:
    void SetUp() override {
        CommandFixture::SetUp();
        // The four characters open the JSON view, whose first member is statusReason, so an answer
        // starting with "ERR:" stops the test here.
        ASSERT_EQ(call("capture_task", capture(kCapture1, kT1, kP1, "买菜").dump()).substr(0, 4),
                  "{\"st");
    }
    std::string send(const json& command) {
        return call("edit_task", json{{"command", command}}.dump());
    }
    // Everything an edit writes.
    std::string state() {
        // Titles, versions, dates and zones show a changed row, and the two counts show an added
        // one. The text needs the captured task: group_concat over no rows is NULL, which would
        // turn the whole result into NULL.
        return text(
            "SELECT (SELECT group_concat(title||'/'||version,';') FROM tasks)||'|'||"
            "(SELECT group_concat(execution_date||'/'||time_zone,';') FROM daily_plan_items)||'|'||"
            "(SELECT count(*) FROM sync_outbox)||'|'||(SELECT count(*) FROM domain_events)");
    }
};

TEST_F(EditTaskCommands, EditAnswersTheViewAndJournalsTheBeforeState) {
    // The command expected version 0 and the edit raises it by one, so the view shows 1.
    EXPECT_EQ(send(edit()), view("买菜和水果", "2026-01-06", 1));
    EXPECT_EQ(text("SELECT time_zone FROM daily_plan_items WHERE id='" + kP1 + "'"),
              "Europe/Berlin");
    EXPECT_EQ(text("SELECT plan_value FROM tasks"), R"({"kind":"date","date":"2026-01-06"})");
    // The outbox keeps the members in command order with the untrimmed title, and adds undoOf as
    // null.
    EXPECT_EQ(
        text("SELECT kind||'|'||payload FROM sync_outbox WHERE operation_id='" + kO7 + "'"),
        std::string("edit_task|") + R"({"operationId":")" + kO7 + R"(","taskId":")" + kT1 +
            R"(","planId":")" + kP1 +
            R"(","expectedVersion":0,"title":" 买菜和水果 ","executionDate":"2026-01-06","timeZone":"Europe/Berlin","occurredAt":"2026-01-05T10:00:00.000Z","undoOf":null})");
    // The event has the operation id as its own id. It stores the complete view before the edit,
    // the old zone and the version reached, which is what an undo is checked against. Its members
    // are sorted by name, unlike those in the outbox.
    EXPECT_EQ(
        text("SELECT kind||'|'||task_id||'|'||occurred_at||'|'||payload FROM domain_events WHERE "
             "id='" +
             kO7 + "'"),
        "task_edited|" + kT1 + "|" + kT10 + "|" +
            R"({"afterVersion":1,"before":{"activeCompletionId":null,"completionDate":null,"createdAt":"2026-01-05T08:00:00.000Z","dayPeriod":"morning","dayRank":0,"deadline":null,"estimatedMinutes":null,"executionDate":"2026-01-05","focusRank":0,"important":false,"isFocus":false,"planId":")" +
            kP1 +
            R"(","projectId":null,"projectStatus":null,"source":"temporary","status":"todo","statusReason":"","taskId":")" +
            kT1 +
            R"(","title":"买菜","version":0},"beforeTimeZone":"Asia/Shanghai","command":{"executionDate":"2026-01-06","expectedVersion":0,"occurredAt":"2026-01-05T10:00:00.000Z","operationId":")" +
            kO7 + R"(","planId":")" + kP1 + R"(","taskId":")" + kT1 +
            R"(","timeZone":"Europe/Berlin","title":" 买菜和水果 ","undoOf":null}})");

    // Sent again unchanged: the current view, nothing written, even once the item is a summary.
    const std::string after = state();
    EXPECT_EQ(send(edit()), view("买菜和水果", "2026-01-06", 1));
    // A summary item refuses a new edit, as the kP4 case further down shows. The repeated command
    // is still answered, so it is recognised before that check.
    sql("UPDATE daily_plan_items SET is_summary=1");
    EXPECT_EQ(send(edit()), view("买菜和水果", "2026-01-06", 1));
    EXPECT_EQ(state(), after);
    EXPECT_TRUE(log_lines().empty());
}

TEST_F(EditTaskCommands, UndoRestoresTheBeforeValuesOnce) {
    ASSERT_EQ(send(edit()), view("买菜和水果", "2026-01-06", 1));
    // Title and date must be given as they were before the edit. The zone sent here is UTC on
    // purpose: the undo takes the old zone from the stored event, so Asia/Shanghai comes back.
    const json undo = edit({{"operationId", kO8},
                            {"expectedVersion", 1},
                            {"title", "买菜"},
                            {"executionDate", "2026-01-05"},
                            {"timeZone", "UTC"},
                            {"undoOf", kO7}});
    // An undo is a new edit with its own event and moves the version on from 1 to 2 instead of
    // back to 0.
    EXPECT_EQ(send(undo), view("买菜", "2026-01-05", 2));
    EXPECT_EQ(text("SELECT time_zone FROM daily_plan_items"), "Asia/Shanghai");
    EXPECT_EQ(text("SELECT kind||'|'||json_extract(payload,'$.afterVersion') FROM domain_events "
                   "WHERE id='" +
                   kO8 + "'"),
              "task_edit_undone|2");

    const std::string after = state();
    // Three further undos are conflicts. The first expects version 1, which is out of date. The
    // second has the right version 2, but O7 left the task at 1, so its event no longer matches.
    // The third names the undo O8, and an undo can't be undone itself.
    for (const json& again : {edit({{"operationId", kO9},
                                    {"expectedVersion", 1},
                                    {"title", "买菜"},
                                    {"executionDate", "2026-01-05"},
                                    {"undoOf", kO7}}),
                              edit({{"operationId", kO9},
                                    {"expectedVersion", 2},
                                    {"title", "买菜"},
                                    {"executionDate", "2026-01-05"},
                                    {"undoOf", kO7}}),
                              edit({{"operationId", kO9},
                                    {"expectedVersion", 2},
                                    {"title", "买菜和水果"},
                                    {"undoOf", kO8}})}) {
        EXPECT_EQ(send(again), std::string("ERR:") + kConflict) << again.dump();
    }
    EXPECT_EQ(state(), after);
}

// With the day unchanged, the zone sent is ignored and the stored one stays. When the second
// command moves the plan to 2026-01-06, its UTC is stored.
TEST_F(EditTaskCommands, SameDayRenameKeepsTheStoredZoneAndAMoveTakesTheCommands) {
    EXPECT_EQ(send(edit({{"executionDate", "2026-01-05"}, {"timeZone", "UTC"}})),
              view("买菜和水果", "2026-01-05", 1));
    EXPECT_EQ(text("SELECT time_zone FROM daily_plan_items"), "Asia/Shanghai");
    EXPECT_EQ(send(edit({{"operationId", kO8}, {"expectedVersion", 1}, {"timeZone", "UTC"}})),
              view("买菜和水果", "2026-01-06", 2));
    EXPECT_EQ(text("SELECT time_zone FROM daily_plan_items"), "UTC");
}

TEST_F(EditTaskCommands, CompletedTaskIsRenamedOnItsDayButNotMoved) {
    const json complete = {{"command",
                            {{"operationId", kO9},
                             {"taskId", kT1},
                             {"planId", kP1},
                             {"action", "complete"},
                             {"expectedVersion", 0},
                             {"completionId", nullptr},
                             {"executionDate", "2026-01-05"},
                             {"timeZone", "Asia/Shanghai"},
                             {"occurredAt", kCreated}}}};
    ASSERT_NE(call("change_completion", complete.dump()).substr(0, 4), "ERR:");
    // Read from the table, so the test doesn't depend on how far completing the task moves the
    // version.
    const int version = static_cast<int>(number("SELECT version FROM tasks"));
    const std::string before = state();
    // The default command moves the task to 2026-01-06, which a completed task refuses.
    EXPECT_EQ(send(edit({{"expectedVersion", version}})), std::string("ERR:") + kCompleted);
    EXPECT_EQ(state(), before);
    const std::string renamed =
        send(edit({{"expectedVersion", version}, {"executionDate", "2026-01-05"}}));
    ASSERT_NE(renamed.substr(0, 4), "ERR:") << renamed;
    EXPECT_EQ(json::parse(renamed)["title"], "买菜和水果");
    EXPECT_EQ(json::parse(renamed)["status"], "completed");
}

TEST_F(EditTaskCommands, FailuresWriteNothingAndLogUnderEdit) {
    ASSERT_NE(call("capture_task", capture(kCapture2, kT2, kP2, "别的").dump()).substr(0, 4),
              "ERR:");
    // Another item of T1 on 2026-01-07, removed; one on 2026-01-08, a summary.
    sql("INSERT INTO daily_plan_items(id, owner_id, task_id, execution_date, time_zone, "
        "created_at, removed) VALUES ('" +
        kP3 + "', '$OWNER', '" + kT1 + "', '2026-01-07', 'UTC', '" + kCreated + "', 1)");
    const std::string kP4 = "0d4c2e4a-5b1f-4c3e-9a1d-0000000000b4";
    sql("INSERT INTO daily_plan_items(id, owner_id, task_id, execution_date, time_zone, "
        "created_at, is_summary) VALUES ('" +
        kP4 + "', '$OWNER', '" + kT1 + "', '2026-01-08', 'UTC', '" + kCreated + "', 1)");
    struct Case {
        json change;
        const char* answer;
    };
    // A removed item and a summary both keep their day taken. Version 3 conflicts because the task
    // is still at 0. The capture's operation id is already in use by another command, and kP2
    // belongs to T2. The last two cases move to the free day 2026-01-09, so the refusal comes from
    // the item itself and not from a taken day.
    const Case cases[] = {
        {{{"executionDate", "2026-01-07"}}, kDayTaken},
        {{{"executionDate", "2026-01-08"}}, kDayTaken},
        {{{"expectedVersion", 3}}, kConflict},
        {{{"operationId", kCapture1}}, kGeneric},
        {{{"title", "  "}}, kGeneric},
        {{{"expectedVersion", -1}}, kGeneric},
        {{{"timeZone", "asia/shanghai"}}, kGeneric},
        {{{"executionDate", "2026-1-6"}}, kGeneric},
        {{{"planId", "x"}}, kGeneric},
        {{{"planId", kP2}}, kGeneric},
        {{{"planId", kP3}, {"executionDate", "2026-01-09"}}, kGeneric},
        {{{"planId", kP4}, {"executionDate", "2026-01-09"}}, kGeneric},
    };
    const std::string before = state();
    std::size_t logged = 0;
    for (const Case& c : cases) {
        const json command = edit(c.change);
        EXPECT_EQ(send(command), std::string("ERR:") + c.answer) << command.dump();
        EXPECT_EQ(state(), before) << command.dump();
        const auto lines = log_lines();
        // Log lines add up over the cases, so the size must grow by exactly one with each refusal.
        ASSERT_EQ(lines.size(), ++logged) << command.dump();
        EXPECT_EQ(lines.back()["stage"], "edit");
        EXPECT_EQ(lines.back()["operationId"], command["operationId"]);
    }

    // O7 succeeds; sent again with only its time changed, it is refused.
    ASSERT_EQ(send(edit()), view("买菜和水果", "2026-01-06", 1));
    const std::string after = state();
    // A repeat is accepted just when the whole command matches the recorded one. One second's
    // difference in occurredAt makes it a different command under a used id.
    EXPECT_EQ(send(edit({{"occurredAt", "2026-01-05T10:00:01.000Z"}})),
              std::string("ERR:") + kGeneric);
    EXPECT_EQ(state(), after);
}

// An undo trusts the stored event just as far as it has the expected form and fits the task. The
// three changes give the zone a number, write the version as 1.0 instead of the integer 1, and
// name another plan item.
TEST_F(EditTaskCommands, UndoAgainstAnAlteredEventIsAConflict) {
    ASSERT_EQ(send(edit()), view("买菜和水果", "2026-01-06", 1));
    const json undo = edit({{"operationId", kO8},
                            {"expectedVersion", 1},
                            {"title", "买菜"},
                            {"executionDate", "2026-01-05"},
                            {"undoOf", kO7}});
    const std::string original = text("SELECT payload FROM domain_events WHERE id='" + kO7 + "'");
    const std::string changes[] = {"json_set(payload,'$.beforeTimeZone',5)",
                                   "replace(payload,'\"afterVersion\":1','\"afterVersion\":1.0')",
                                   "json_set(payload,'$.before.planId','" + kP2 + "')"};
    for (const std::string& change : changes) {
        sql("UPDATE domain_events SET payload=" + change + " WHERE id='" + kO7 + "'");
        const std::string before = state();
        EXPECT_EQ(send(undo), std::string("ERR:") + kConflict) << change;
        EXPECT_EQ(state(), before);
        // Puts the original payload back, so each change is judged alone and the last undo finds
        // the event as it was written.
        sql("UPDATE domain_events SET payload='" + original + "' WHERE id='" + kO7 + "'");
    }
    // One line for each refused undo; the successful edit before them logs nothing.
    EXPECT_EQ(log_lines().size(), 3u);
    // The same undo with the same operation id now succeeds, so the refusals neither used up the
    // id nor changed the task.
    EXPECT_EQ(send(undo), view("买菜", "2026-01-05", 2));
}

}  // namespace
