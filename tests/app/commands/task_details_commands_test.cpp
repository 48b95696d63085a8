/*
 * Saves and reads the editable details of one task through the dispatcher commands
 * `save_task_details` and `task_details`, then checks the answer text, the stored row, the journal
 * rows and the error log together. A save names the version it was prepared against and an
 * operation id, and a later send with that id is answered from the current record instead of being
 * written again. The tests run against the task `kT1` that the fixture supplies at version 0, so a
 * test that saves several times must pass the version reached so far. The rejection test also
 * calls the store function directly, because the dispatcher hides the exact reason.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/commands/task_detail_commands_fixture.h"
#include "app/dispatcher.h"
#include "payload/payload.h"
#include "store/task_details/task_details.h"

namespace {

using namespace task_detail_test;
using nlohmann::json;

// The details save of the first example; `changes` replaces or adds members.
json details_command(const std::string& operation, const json& changes = json::object()) {
    // The defaults are chosen so that normalising shows. The title has a space on both sides and
    // is stored as 买菜, and 18:00 at +08:00 with three zero fraction digits is stored as 10:00:00Z.
    // `expectedVersion` 0 fits only the first save of a task.
    json command = {{"operationId", operation},
                    {"taskId", kT1},
                    {"expectedVersion", 0},
                    {"title", " 买菜 "},
                    {"notes", "两斤"},
                    {"completionCriteria", "买到"},
                    {"important", true},
                    {"deadline", "2026-01-06T18:00:00.000+08:00"},
                    {"deadlineTimeZone", "Asia/Shanghai"},
                    {"estimatedMinutes", 30},
                    {"occurredAt", kT9}};
    // `update` overwrites members of the same name, and a null in `changes` stays in the command
    // as an explicit null. To leave a member out altogether, a test has to erase it from the
    // result.
    command.update(changes);
    return command;
}

// Turns the JSON into the typed command that the store function takes, so that a test can read the
// store's own error text.
TaskDetailsCommand decoded(const json& command) {
    auto record = payload::decode_value<TaskDetailsCommand>(command);
    EXPECT_TRUE(record);
    return *record;
}

// The members stand in the exact order of the answer, because the tests compare whole strings. The
// title is the trimmed one and the deadline the UTC one, so this is the record after
// `details_command` was saved, not a copy of what was sent.
std::string record_text(int version, const std::string& notes = "两斤") {
    return R"({"taskId":")" + kT1 + R"(","title":"买菜","notes":")" + notes +
           R"(","completionCriteria":"买到","important":true,"deadline":"2026-01-06T10:00:00Z",)"
           R"("deadlineTimeZone":"Asia/Shanghai","estimatedMinutes":30,"version":)" +
           std::to_string(version) + R"(,"status":"todo","projectId":null})";
}

class TaskDetailsCommands : public TaskFixture {
  protected:
    std::string save(const json& command) {
        return call("save_task_details", json{{"command", command}}.dump());
    }
    std::string read(const std::string& id = kT1) {
        return call("task_details", json{{"taskId", id}}.dump());
    }
    // In SQLite, joining a NULL with `||` makes the whole result NULL, so the nullable columns are
    // turned into the word NULL first. A row without deadline and estimate reads
    // 买菜|两斤|1|NULL|NULL|NULL|NULL|3.
    std::string stored_task() {
        return text(
            "SELECT title||'|'||notes||'|'||important||'|'||ifnull(deadline,'NULL')||'|'||"
            "ifnull(deadline_time_zone,'NULL')||'|'||ifnull(deadline_value,'NULL')||'|'||"
            "ifnull(default_estimated_minutes,'NULL')||'|'||version FROM tasks WHERE id=" +
            quoted(kT1));
    }
};

TEST_F(TaskDetailsCommands, SaveAnswersTheStoredRecordAndRecordsTheCommandAsSent) {
    EXPECT_EQ(read(),
              R"({"taskId":")" + kT1 +
                  R"(","title":"买菜","notes":"","completionCriteria":"","important":false,)"
                  R"("deadline":null,"deadlineTimeZone":null,"estimatedMinutes":null,"version":0,)"
                  R"("status":"todo","projectId":null})");
    EXPECT_EQ(save(details_command(op(2))), record_text(1));
    EXPECT_EQ(read(), record_text(1));

    // The deadline is kept a second time as a JSON value that joins the UTC instant with the zone
    // to display it in, and the estimate goes into `default_estimated_minutes`.
    EXPECT_EQ(
        text("SELECT deadline_value||'|'||default_estimated_minutes FROM tasks"),
        R"({"kind":"instant","atUtc":"2026-01-06T10:00:00Z","displayTimezone":"Asia/Shanghai"}|30)");
    // The outbox keeps the values as sent, with the spaces around the title and the +08:00 offset,
    // but not the sent text: `json` dumps its members in alphabetical order, while this payload
    // starts with `operationId`. It is written again from the decoded command, so member order
    // matters here.
    EXPECT_EQ(
        text("SELECT kind||'|'||payload||'|'||created_at FROM sync_outbox WHERE "
             "operation_id=" +
             quoted(op(2))),
        R"(save_task_details|{"operationId":")" + op(2) + R"(","taskId":")" + kT1 +
            R"(","expectedVersion":0,"title":" 买菜 ","notes":"两斤","completionCriteria":"买到",)"
            R"("important":true,"deadline":"2026-01-06T18:00:00.000+08:00",)"
            R"("deadlineTimeZone":"Asia/Shanghai","estimatedMinutes":30,"occurredAt":")" +
            kT9 + R"("}|)" + kT9);
    // The event takes the operation id as its own id and pairs the record before the save, at
    // version 0 and with the empty notes, with the command. Its members are in alphabetical order
    // at both levels, unlike those in the outbox.
    EXPECT_EQ(
        text("SELECT task_id||'|'||kind||'|'||occurred_at||'|'||payload FROM domain_events "
             "WHERE id=" +
             quoted(op(2))),
        kT1 + "|task_details_saved|" + kT9 +
            R"(|{"before":{"completionCriteria":"","deadline":null,"deadlineTimeZone":null,)"
            R"("estimatedMinutes":null,"important":false,"notes":"","projectId":null,)"
            R"("status":"todo","taskId":")" +
            kT1 +
            R"(","title":"买菜","version":0},"command":{"completionCriteria":"买到",)"
            R"("deadline":"2026-01-06T18:00:00.000+08:00","deadlineTimeZone":"Asia/Shanghai",)"
            R"("estimatedMinutes":30,"expectedVersion":0,"important":true,"notes":"两斤",)"
            R"("occurredAt":")" +
            kT9 + R"(","operationId":")" + op(2) + R"(","taskId":")" + kT1 +
            R"(","title":" 买菜 "}})");
    EXPECT_TRUE(log_lines().empty());
}

TEST_F(TaskDetailsCommands, ReplayAnswersTheCurrentRecordAndWritesNothing) {
    ASSERT_EQ(save(details_command(op(2))), record_text(1));
    const auto rows = journal_rows();
    // The task is at version 1 by now while the command still expects 0. It would be a conflict if
    // the version were checked before the operation id was looked up.
    EXPECT_EQ(save(details_command(op(2))), record_text(1));
    EXPECT_EQ(journal_rows(), rows);

    ASSERT_EQ(save(details_command(op(3), {{"expectedVersion", 1}, {"notes", "三斤"}})),
              record_text(2, "三斤"));
    // The replay reads the record as it is now, after the later save.
    EXPECT_EQ(save(details_command(op(2))), record_text(2, "三斤"));

    const std::string before = stored_task();
    // An operation id stands for one exact command. Using it again with other notes is refused and
    // leaves the row alone, instead of being answered as a replay.
    EXPECT_EQ(save(details_command(op(2), {{"notes", "四斤"}})), kRetry);
    EXPECT_EQ(stored_task(), before);
    // The one new save, `op(3)`, accounts for both added rows. Neither the replay nor the refused
    // reuse of `op(2)` wrote to the journal.
    EXPECT_EQ(journal_rows(), rows + 2);
    // Absent optionals read as null: the text, and so the replay check, is the same.
    json absent = details_command(op(4), {{"expectedVersion", 2}});
    // Erasing makes the members absent, which is a different input from the explicit nulls sent
    // further down under the same operation id.
    absent.erase("deadline");
    absent.erase("deadlineTimeZone");
    absent.erase("estimatedMinutes");
    const std::string cleared = save(absent);
    EXPECT_NE(cleared.find(R"("deadline":null,"deadlineTimeZone":null,"estimatedMinutes":null,)"
                           R"("version":3)"),
              std::string::npos)
        << cleared;
    EXPECT_EQ(save(details_command(op(4), {{"expectedVersion", 2},
                                           {"deadline", nullptr},
                                           {"deadlineTimeZone", nullptr},
                                           {"estimatedMinutes", nullptr}})),
              cleared);
    EXPECT_EQ(stored_task(), "买菜|两斤|1|NULL|NULL|NULL|NULL|3");
}

TEST_F(TaskDetailsCommands, DeadlinesAreStoredInUtcWithTheFewestFractionDigits) {
    // The fraction is written with 0, 3, 6 or 9 digits, whichever is the smallest that loses
    // nothing: .5 becomes .500, and .1234 needs six digits and becomes .123400. The last case lies
    // well before the others, so a deadline in the past is accepted too.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"2026-01-06T18:00:00.5+08:00", "2026-01-06T10:00:00.500Z"},
        {"2026-01-06T10:00:00.1234Z", "2026-01-06T10:00:00.123400Z"},
        {"2026-01-06T10:00:00.000000001Z", "2026-01-06T10:00:00.000000001Z"},
        {"2020-01-01T00:00:00Z", "2020-01-01T00:00:00Z"},
    };
    // Serves both as the version to expect and as the offset of the operation id, so the four
    // saves use `op(10)` to `op(13)` and leave the task at version 4 for the save after the loop.
    int version = 0;
    for (const auto& [sent, stored] : cases) {
        const std::string answer = save(
            details_command(op(10 + version), {{"expectedVersion", version}, {"deadline", sent}}));
        ++version;
        EXPECT_EQ(json::parse(answer)["deadline"], stored) << sent;
        EXPECT_EQ(text("SELECT deadline||'|'||json_extract(deadline_value,'$.atUtc') FROM tasks"),
                  stored + "|" + stored);
    }
    // A change of the zone alone keeps the stored time value, as the schema says.
    ASSERT_NE(save(details_command(op(20), {{"expectedVersion", version},
                                            {"deadline", "2020-01-01T00:00:00Z"},
                                            {"deadlineTimeZone", "Europe/Paris"}}))
                  .find("Europe/Paris"),
              std::string::npos);
    // The answer names Europe/Paris while the JSON value still says Asia/Shanghai, so after such a
    // save the two places hold different zones. The save sends the same instant that the last case
    // of the loop stored.
    EXPECT_EQ(text("SELECT json_extract(deadline_value,'$.displayTimezone') FROM tasks"),
              "Asia/Shanghai");
}

TEST_F(TaskDetailsCommands, StoreTextsInTheirOrderAndTheGenericAnswerWithOneLogLine) {
    struct Case {
        json changes;
        std::string text;
    };
    // Several rows break two rules at once to pin the order of the checks: operation id before
    // task id, task id before title, estimate range before the deadline and zone pair, and zone
    // name before deadline text. For example, 1441 minutes with a null deadline is reported as
    // invalid details, not as a missing half of the pair.
    const std::vector<Case> cases = {
        {{{"operationId", "x"}, {"taskId", "abc"}}, "Invalid operation identifier"},
        {{{"occurredAt", "yesterday"}}, "Invalid timestamp"},
        {{{"taskId", "abc"}, {"title", "  "}}, "Invalid task ID"},
        {{{"title", "  "}}, "Invalid task details"},
        {{{"expectedVersion", -1}}, "Invalid task details"},
        {{{"estimatedMinutes", 0}}, "Invalid task details"},
        {{{"estimatedMinutes", 1441}, {"deadline", nullptr}}, "Invalid task details"},
        {{{"deadlineTimeZone", nullptr}}, "Deadline and time zone must be set together"},
        {{{"deadline", nullptr}}, "Deadline and time zone must be set together"},
        {{{"deadlineTimeZone", "asia/shanghai"}, {"deadline", "x"}}, "Invalid deadline time zone"},
        {{{"deadlineTimeZone", "posix/Asia/Shanghai"}}, "Invalid deadline time zone"},
        {{{"deadlineTimeZone", "UTC"}, {"deadline", "2026-01-06 10:00"}}, "Invalid deadline"},
    };
    for (const Case& c : cases) {
        const json command = details_command(op(2), c.changes);
        // The direct call shows the exact reason. The same command then goes through the
        // dispatcher, where the caller sees only `kRetry`.
        const auto result = save_task_details(*db_, decoded(command));
        ASSERT_FALSE(result) << c.changes.dump();
        EXPECT_EQ(result.error().text(), c.text) << c.changes.dump();

        // Counted after the direct call, so the one expected line belongs to the dispatcher call
        // alone.
        const auto logged = log_lines().size();
        EXPECT_EQ(save(command), kRetry) << c.changes.dump();
        const auto lines = log_lines();
        ASSERT_EQ(lines.size(), logged + 1);
        EXPECT_EQ(lines.back()["stage"], "task-details-save");
        // An operation id that fails validation is not copied into the log; the line carries null
        // in its place.
        if (command["operationId"] == "x")
            EXPECT_TRUE(lines.back()["operationId"].is_null());
        else
            EXPECT_EQ(lines.back()["operationId"], op(2));
    }
    EXPECT_EQ(journal_rows(), 2);  // the capture's
    // With 0 and 1441 refused above, 1 and 1440 are the two ends of the accepted range. The first
    // save still finds version 0, since the refusals did not raise it.
    EXPECT_NE(save(details_command(op(3), {{"estimatedMinutes", 1}})).find(R"("version":1)"),
              std::string::npos);
    EXPECT_NE(save(details_command(op(4), {{"expectedVersion", 1}, {"estimatedMinutes", 1440}}))
                  .find(R"("estimatedMinutes":1440,"version":2)"),
              std::string::npos);
}

TEST_F(TaskDetailsCommands, StaleVersionsMissingTasksAndWaitingTasks) {
    const std::string before = stored_task();
    EXPECT_EQ(save(details_command(op(2), {{"expectedVersion", 1}})), kConflict);
    EXPECT_EQ(stored_task(), before);

    const std::string trashed = task(1);
    const std::string foreign = task(2);
    sql("INSERT INTO tasks(id,owner_id,title,source,created_at,deleted_at) VALUES(" +
        quoted(trashed) + ",'$OWNER','旧事','temporary','" + kT9 + "','" + kT9 + "')");
    // The owner named here has no row of its own, so foreign key checks are off for this one
    // insert and on again straight after it.
    sql("PRAGMA foreign_keys=OFF; INSERT INTO tasks(id,owner_id,title,source,created_at) VALUES(" +
        quoted(foreign) + ",'someone-else','别人的','temporary','" + kT9 +
        "'); PRAGMA foreign_keys=ON");
    // `task(3)` was never inserted. Trashed, foreign and unknown tasks get the same answer, so the
    // caller cannot tell them apart.
    for (const std::string& id : {trashed, foreign, task(3)}) {
        EXPECT_EQ(save(details_command(op(3), {{"taskId", id}})), kRetry) << id;
    }
    // A task in the trash can still be read; another owner's cannot.
    EXPECT_NE(read(trashed).find(R"("title":"旧事")"), std::string::npos);
    EXPECT_EQ(read(foreign), kRetry);
    const auto logged = log_lines().size();
    EXPECT_EQ(read(task(3)), kRetry);
    ASSERT_EQ(log_lines().size(), logged + 1);
    // Reads log under a stage of their own, and as they carry no operation id, that member is
    // null.
    EXPECT_EQ(log_lines().back()["stage"], "task-details");
    EXPECT_TRUE(log_lines().back()["operationId"].is_null());

    sql("UPDATE tasks SET waiting=1 WHERE id=" + quoted(kT1));
    EXPECT_NE(read().find(R"("status":"waiting")"), std::string::npos);
    // Waiting is a flag apart from the details, so the save goes through and the record still
    // reports it. The flag was set by plain SQL that left the version at 0, which is why the
    // default `expectedVersion` fits.
    const std::string saved = save(details_command(op(4)));
    EXPECT_NE(saved.find(R"("version":1,"status":"waiting")"), std::string::npos) << saved;
}

TEST_F(TaskDetailsCommands, TwoSavesPreparedAgainstOneVersionRunOneAfterTheOther) {
    // Sized before the loop because the callbacks hold a reference to the vector and fill their
    // own slot by index.
    std::vector<std::promise<CommandResult>> replies(2);
    for (int i = 0; i < 2; ++i) {
        const std::string args =
            json{{"command", details_command(op(2 + i), {{"notes", std::to_string(i)}})}}.dump();
        // The second command is sent without waiting for the first answer. Both expect version 0,
        // so at most one of them can succeed.
        ASSERT_TRUE(invoke_dispatch(
            *state_ptr_, "save_task_details", args,
            [&replies, i](CommandResult result) { replies[i].set_value(std::move(result)); }));
    }
    std::vector<std::string> answers;
    for (auto& reply : replies) {
        const CommandResult result = reply.get_future().get();
        answers.push_back(result ? *result : "ERR:" + result.error());
    }
    // Either command may win, so the answers are sorted instead of matched to their senders. A
    // refusal starts with ERR: and a record with a brace, and E sorts before the brace, which puts
    // the conflict first.
    std::sort(answers.begin(), answers.end());
    EXPECT_EQ(answers[0], kConflict);
    EXPECT_NE(answers[1].find(R"("version":1,)"), std::string::npos) << answers[1];
    EXPECT_EQ(number("SELECT version FROM tasks WHERE id=" + quoted(kT1)), 1);
    // Two rows were there before the saves and the winner added two; the loser left none.
    EXPECT_EQ(journal_rows(), 4);
}

}  // namespace
