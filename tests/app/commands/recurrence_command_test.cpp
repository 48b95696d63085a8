/*
 * Sends create, expand, edit and stop actions for recurring tasks and checks the template, rule,
 * task, event and outbox rows that result. Create stores a template with its first rule, expand
 * turns dates into tasks batch by batch, edit adds a rule from a date onwards and rewrites the
 * tasks it covers, and stop disables the template. Edit and stop carry the template version last
 * seen, and edit also the versions of its tasks, so tests read these from the database just before
 * building an action. The time passed to send decides what counts as today.
 */
#include "store/recurrence/recurrence_command.h"

#include <gtest/gtest.h>

#include "app/commands/recurrence_commands_fixture.h"
#include "store/recurrence/recurrence_model.h"

namespace {

using nlohmann::json;
using recurrence_test::create_action;
using recurrence_test::expand_action;
using recurrence_test::kConflict;
using recurrence_test::kRetry;
using recurrence_test::stop_action;
using recurrence_test::uuid;

const std::string kR1 = uuid(1);
const std::string kW = uuid(2);

// Adds SQL helpers for states the command itself cannot be asked to produce, such as closed
// projects and hand-changed occurrences, plus a prepared weekly template that the edit and stop
// tests share.
class RecurrenceCommand : public recurrence_test::RecurrenceFixture {
  protected:
    // Rows of every table the command writes, as one text.
    std::string counts() {
        // Order is templates, rules, tasks, events, outbox. "1|1|0|1|1" is the state after a
        // single create: one template with its rule, no tasks yet, one event and one outbox row.
        return text(
            "SELECT (SELECT count(*) FROM recurrence_templates)||'|'||(SELECT count(*) FROM "
            "recurrence_rules)||'|'||(SELECT count(*) FROM tasks)||'|'||(SELECT count(*) FROM "
            "content_events)||'|'||(SELECT count(*) FROM sync_outbox)");
    }
    // columns and values are appended after created_at, so each must start with a comma and both
    // must name the same number of fields.
    void project(const std::string& id, const std::string& columns, const std::string& values) {
        sql("INSERT INTO projects(id,owner_id,name,outcome,priority,version,created_at" + columns +
            ") VALUES('" + id + "','$OWNER','项目','',1,0,'2025-01-01T00:00:00Z'" + values + ")");
    }
    // A template row written directly, as sync would leave it; the project and the deletion
    // time are SQL values.
    void fixture_template(const std::string& id, const std::string& project_sql,
                          const std::string& deleted_sql) {
        // The id is quoted here, but project_sql and deleted_sql go in as they are, so callers
        // pass either NULL or a value with its own quotes. No rule row is added.
        sql("INSERT INTO recurrence_templates(id,owner_id,title,project_id,start_date,time_zone,"
            "interval_days,interval_days_extended,deleted_at) VALUES('" +
            id + "','$OWNER','同步'," + project_sql + ",'2025-03-01','Asia/Shanghai',1,1," +
            deleted_sql + ")");
    }

    // 01:00Z is 09:00 in Shanghai, so today is 10 March there too and the earliest date an edit
    // may take effect is the 11th.
    static constexpr const char* kMarch10 = "2025-03-10T01:00:00Z";

    // W: Mondays and Wednesdays from Monday 2025-03-03, expanded through 2025-03-30; then its
    // 03-12 retitled and re-planned by hand, 03-24 completed and 03-26 cancelled by the rule.
    void make_w() {
        ASSERT_EQ(send(create_action(kW, "2025-03-03", 1, {1, 3}), kMarch10), "null");
        ASSERT_EQ(send(expand_action(kW, "2025-03-30"), kMarch10), "null");
        // Starts with the quote that closes the date literal, so the statements below leave theirs
        // open: '2025-03-12 followed by this text becomes a complete condition.
        const std::string of_w = "' AND recurrence_template_id='" + kW + "'";
        // The override flag is not set here, yet the edit test finds it at 1 for this date, so a
        // hand change raises it outside this statement.
        sql("UPDATE tasks SET "
            "title='自己改的',plan_value='{\"kind\":\"date\",\"date\":\"2025-03-13\"}',"
            "version=version+1 WHERE occurrence_key='2025-03-12" +
            of_w);
        sql("UPDATE tasks SET status='completed',version=version+1 WHERE occurrence_key="
            "'2025-03-24" +
            of_w);
        sql("UPDATE tasks SET status='cancelled',version=version+1 WHERE occurrence_key="
            "'2025-03-26" +
            of_w);
        sql("UPDATE tasks SET is_occurrence_override=0 WHERE occurrence_key='2025-03-26" + of_w);
    }
    // Versions are read when this is called, so the action matches the database only until the
    // next write. Build it after the setup it should agree with, or before a change it should
    // miss. The blanks around the title test trimming.
    json edit_w(const std::string& effective, json weekdays, bool overwrite) {
        return {{"type", "edit"},
                {"id", kW},
                {"expectedVersion", template_version(kW)},
                {"effectiveDate", effective},
                {"title", " 晨跑2 "},
                {"intervalDays", 1},
                {"weekdays", weekdays},
                {"timeZone", "Asia/Shanghai"},
                {"expectedTasks", expected_tasks(kW)},
                {"overwriteOverrides", overwrite}};
    }
};

TEST_F(RecurrenceCommand, CreateStoresTheTemplateAndItsFirstRuleWithOneJournalAndOutboxRow) {
    // Has the same value as kR1. One is an operation id and the other a template id, kept in
    // separate columns, so they do not clash.
    const std::string o1 = uuid(1);
    json create = create_action(kR1, "2025-03-10", 400, {3, 1, 3});
    create["title"] = " 晨跑 ";
    const std::string at = "2025-03-10T00:00:00Z";
    ASSERT_EQ(send(o1, create, at), "null");
    // The interval is stored twice: capped at 366 in interval_days and in full, 400, in
    // interval_days_extended. Weekdays keep their order and duplicates. The action names no time
    // zone, so it comes from the workspace settings.
    EXPECT_EQ(text("SELECT title||'|'||start_date||'|'||time_zone||'|'||interval_days||'|'||"
                   "interval_days_extended||'|'||weekdays||'|'||enabled||'|'||"
                   "ifnull(expanded_through,'NULL')||'|'||version||'|'||ifnull(project_id,'-')||"
                   "'|'||(owner_id='$OWNER') FROM recurrence_templates"),
              "晨跑|2025-03-10|Asia/Shanghai|366|400|[3,1,3]|1|NULL|0|-|1");
    EXPECT_EQ(text("SELECT group_concat(template_id||'|'||effective_date||'|'||title||'|'||"
                   "interval_days||'|'||interval_days_extended||'|'||weekdays||'|'||time_zone||"
                   "'|'||anchor_date||'|'||active,';') FROM recurrence_rules"),
              kR1 + "|2025-03-10|晨跑|366|400|[3,1,3]|Asia/Shanghai|2025-03-10|1");
    EXPECT_EQ(row_count("tasks"), 0);
    // The payload keeps the request as sent, with the blanks around the title that the template
    // row has lost.
    const std::string payload =
        R"({"operationId":")" + o1 +
        R"(","occurredAt":"2025-03-10T00:00:00Z","action":{"type":"create","id":")" + kR1 +
        R"(","title":" 晨跑 ","projectId":null,"startDate":"2025-03-10","intervalDays":400,"weekdays":[3,1,3]}})";
    EXPECT_EQ(text("SELECT id||'|'||entity_id||'|'||kind||'|'||occurred_at||'|'||payload||'|'||"
                   "(owner_id='$OWNER') FROM content_events"),
              o1 + "|" + kR1 + "|recurrence|" + at + "|" + payload + "|1");
    EXPECT_EQ(text("SELECT kind||'|'||created_at||'|'||payload FROM sync_outbox"),
              "content|" + at + "|" + payload);

    // Same id and same content: answered as a success without new rows. With a changed title
    // below, the same id is refused.
    EXPECT_EQ(send(o1, create, at), "null");
    EXPECT_EQ(counts(), "1|1|0|1|1");
    create["title"] = "夜跑";
    EXPECT_EQ(send(o1, create, at), kRetry);
    EXPECT_EQ(counts(), "1|1|0|1|1");

    ASSERT_EQ(send(create_action(uuid(3), "2025-03-10", 3650), at), "null");
    EXPECT_EQ(text("SELECT interval_days||'|'||interval_days_extended FROM recurrence_rules "
                   "WHERE template_id='" +
                   uuid(3) + "'"),
              "366|3650");
}

TEST_F(RecurrenceCommand, CreateRefusals) {
    // The four projects are unusable in different ways: completed, archived, cancelled through its
    // flag, and deleted. uuid(905) is never inserted and gets the same answer as they do.
    project(uuid(901), ",status", ",'completed'");
    project(uuid(902), ",status,archived_at", ",'archived','2025-02-01T00:00:00Z'");
    project(uuid(903), ",canceled", ",1");
    project(uuid(904), ",deleted_at", ",'2025-02-01T00:00:00Z'");
    // Occupies kR1 for the duplicate id case and accounts for the single rows counted after the
    // loop.
    ASSERT_EQ(send(create_action(kR1, "2025-03-10"), "2025-03-10T00:00:00Z"), "null");
    const std::string rule = "ERR:请填写有效标题、1900–2200日期、间隔或星期";
    const std::string closed = "ERR:项目不可用，请重开项目或选择独立任务";
    const std::vector<std::pair<json, std::string>> cases = {
        {{{"weekdays", {1, 8}}}, rule},
        {{{"weekdays", {0}}}, rule},
        {{{"startDate", "1899-12-31"}}, rule},
        {{{"startDate", "2201-01-01"}}, rule},
        {{{"title", "  "}}, rule},
        {{{"title", std::string(501, 'a')}}, rule},
        {{{"title", std::string(499, 'a') + "  "}}, rule},  // counted as sent
        {{{"intervalDays", 0}}, rule},
        {{{"intervalDays", 3651}}, rule},
        {{{"id", "abc"}}, "ERR:无效模板 ID"},
        {{{"projectId", uuid(901)}}, closed},
        {{{"projectId", uuid(902)}}, closed},
        {{{"projectId", uuid(903)}}, closed},
        {{{"projectId", uuid(904)}}, closed},
        {{{"projectId", uuid(905)}}, closed},
        {{{"startDate", "2025-3-10"}}, kRetry},
        {{{"id", kR1}}, kRetry},
    };
    int next = 100;
    for (const auto& [change, answer] : cases) {
        json action = create_action(uuid(10), "2025-03-10");
        // Overwrites just the named field of an otherwise valid action, so a refusal can be traced
        // to that field.
        action.update(change);
        const std::string operation = uuid(next++);
        EXPECT_EQ(send(operation, action, "2025-03-10T00:00:00Z"), answer) << change.dump();
        // Rule messages are logged here as well, unlike the user messages of project_workspace.
        // The fresh operation id proves that the last line belongs to this case.
        EXPECT_EQ(log_lines().back()["stage"], "recurrence_write");
        EXPECT_EQ(log_lines().back()["operationId"], operation);
    }
    EXPECT_EQ(counts(), "1|1|0|1|1");

    // The limits themselves are accepted.
    json edge = create_action(uuid(11), "2200-12-31", 3650, {7, 1});
    // 500 characters pass where 501 failed above. This action also takes the last day of 2200 and
    // the longest interval, and the next one the first day of 1900.
    edge["title"] = std::string(500, 'a');
    EXPECT_EQ(send(edge, "2025-03-10T00:00:00Z"), "null");
    EXPECT_EQ(send(create_action(uuid(12), "1900-01-01"), "2025-03-10T00:00:00Z"), "null");

    // Create takes its time zone from this row, so without it there is nothing to compute dates
    // with and the action is refused.
    sql("DELETE FROM workspace_settings");
    EXPECT_EQ(send(create_action(uuid(13), "2025-03-10"), "2025-03-10T00:00:00Z"),
              "ERR:请先在时间设置确认工作空间时区");
}

TEST_F(RecurrenceCommand, ExpandCreatesOneBatchOfOccurrencesAtATime) {
    const std::string d = uuid(4);
    const std::string at = "2025-04-30T12:00:00Z";
    ASSERT_EQ(send(create_action(d, "2025-01-01"), at), "null");
    // 2025-01-05 was expanded on another device and then deleted here.
    const std::string trashed = occurrence_task_id(d, "2025-01-05");
    // Uses the id that expansion derives from template and date, so the command meets this row
    // when it reaches 5 January.
    sql("INSERT INTO tasks(id,owner_id,title,source,created_at,recurrence_template_id,"
        "occurrence_key,deleted_at) VALUES('" +
        trashed + "','$OWNER','删掉的','temporary','2025-01-01T00:00:00Z','" + d +
        "','2025-01-05','2025-02-01T00:00:00Z')");

    ASSERT_EQ(send(expand_action(d, "2025-05-30"), at), "null");
    // The trashed date counts against the batch: 99 new tasks.
    EXPECT_EQ(row_count("tasks"), 100);
    // 31 days of January, 28 of February, 31 of March and 10 of April make the 100 dates of one
    // batch, so it ends on 10 April.
    EXPECT_EQ(text("SELECT min(occurrence_key)||'|'||max(occurrence_key) FROM tasks WHERE "
                   "deleted_at IS NULL"),
              "2025-01-01|2025-04-10");
    EXPECT_EQ(text("SELECT expanded_through||'|'||version FROM recurrence_templates"),
              "2025-04-10|1");
    // The deleted task is neither replaced nor brought back, so a deletion by the user survives
    // expansion.
    EXPECT_EQ(text("SELECT title FROM tasks WHERE id='" + trashed + "'"), "删掉的");

    const std::string march = occurrence_task_id(d, "2025-03-03");
    // created_at is the time of the operation, while the planned date is the occurrence's own day.
    EXPECT_EQ(text("SELECT title||'|'||ifnull(project_id,'-')||'|'||source||'|'||created_at||'|'||"
                   "plan_value||'|'||recurrence_template_id||'|'||occurrence_key||'|'||status||"
                   "'|'||version||'|'||is_occurrence_override||'|'||(owner_id='$OWNER') FROM tasks "
                   "WHERE id='" +
                   march + "'"),
              "晨跑|-|temporary|" + at + "|{\"kind\":\"date\",\"date\":\"2025-03-03\"}|" + d +
                  "|2025-03-03|todo|0|0|1");

    ASSERT_EQ(send(expand_action(d, "2025-05-30"), at), "null");
    // The second batch resumes after the mark: 20 days left in April and 30 in May add 50 tasks.
    EXPECT_EQ(row_count("tasks"), 150);
    EXPECT_EQ(text("SELECT expanded_through||'|'||version FROM recurrence_templates"),
              "2025-05-30|2");

    // Nothing is left to create, so the template's version stays at 2, but the operation is still
    // recorded. One create and three expansions give the four events counted below.
    ASSERT_EQ(send(expand_action(d, "2025-05-30"), at), "null");
    EXPECT_EQ(row_count("tasks"), 150);
    EXPECT_EQ(text("SELECT expanded_through||'|'||version FROM recurrence_templates"),
              "2025-05-30|2");
    EXPECT_EQ(counts(), "1|1|150|4|4");
    // An earlier `through` never moves the mark back.
    ASSERT_EQ(send(expand_action(d, "2025-05-01"), at), "null");
    EXPECT_EQ(text("SELECT expanded_through||'|'||version FROM recurrence_templates"),
              "2025-05-30|2");
}

TEST_F(RecurrenceCommand, ExpandRefusals) {
    const std::string d = uuid(4);
    const std::string at = "2025-04-30T12:00:00Z";
    ASSERT_EQ(send(create_action(d, "2025-04-01"), at), "null");
    project(uuid(901), ",status", ",'completed'");
    fixture_template(uuid(5), "'" + uuid(901) + "'", "NULL");
    fixture_template(uuid(6), "NULL", "'2025-04-01T00:00:00Z'");
    // Today is 30 April, so 30 May is the last date allowed and 31 May is one too many. Batch
    // sizes just outside 1 to 500 fail too. A missing template is answered like a deleted one.
    const std::vector<std::pair<json, std::string>> cases = {
        {expand_action(d, "2025-05-31"), "ERR:仅展开到未来30天"},
        {expand_action(d, "2025-05-30", 0), "ERR:每批需为1–500项"},
        {expand_action(d, "2025-05-30", 501), "ERR:每批需为1–500项"},
        {expand_action(uuid(5), "2025-05-30"), "ERR:项目已停止，请处理模板"},
        {expand_action(uuid(6), "2025-05-30"), kRetry},
        {expand_action(uuid(7), "2025-05-30"), kRetry},
        {expand_action(d, "2025-5-30"), kRetry},
    };
    for (const auto& [action, answer] : cases) EXPECT_EQ(send(action, at), answer) << action.dump();
    // Version 0 is still right because the refused expansions did not touch the template.
    ASSERT_EQ(send(stop_action(d, 0), at), "null");
    EXPECT_EQ(send(expand_action(d, "2025-05-30"), at), "ERR:模板已停止");
    EXPECT_EQ(row_count("tasks"), 0);
    EXPECT_EQ(row_count("content_events"), 2);

    // Today is the operation's date in the template's zone: 16:00Z is already May 1st there.
    ASSERT_EQ(send(create_action(uuid(8), "2025-05-31"), at), "null");
    // From 1 May, 31 May is exactly 30 days ahead, so the date refused above is accepted here.
    EXPECT_EQ(send(expand_action(uuid(8), "2025-05-31"), "2025-04-30T16:00:00Z"), "null");
    EXPECT_EQ(row_count("tasks"), 1);
}

TEST_F(RecurrenceCommand, EditRewritesTheOccurrencesFromItsDateUnderTheVersionsSeen) {
    make_w();
    const std::string before = occurrences(kW);
    ASSERT_EQ(before,
              "2025-03-03|晨跑|todo|0|0;2025-03-05|晨跑|todo|0|0;2025-03-10|晨跑|todo|0|0;"
              "2025-03-12|自己改的|todo|1|1;2025-03-17|晨跑|todo|0|0;2025-03-19|晨跑|todo|0|0;"
              "2025-03-24|晨跑|completed|0|1;2025-03-26|晨跑|cancelled|0|1");
    const std::int64_t version = template_version(kW);
    ASSERT_EQ(send(edit_w("2025-03-11", {3}, false), kMarch10), "null");
    EXPECT_EQ(occurrences(kW),
              "2025-03-03|晨跑|todo|0|0;2025-03-05|晨跑|todo|0|0;2025-03-10|晨跑|todo|0|0;"
              "2025-03-12|自己改的|todo|1|1;2025-03-17|晨跑2|cancelled|0|1;"
              "2025-03-19|晨跑2|todo|0|1;2025-03-24|晨跑|completed|0|1;"
              "2025-03-26|晨跑2|todo|0|2");
    EXPECT_EQ(text("SELECT plan_value FROM tasks WHERE occurrence_key='2025-03-19'"),
              R"({"kind":"date","date":"2025-03-19"})");
    // The old rule stays for the earlier dates; the new one starts on the effective date and is
    // anchored there.
    EXPECT_EQ(text("SELECT group_concat(effective_date||'|'||title||'|'||weekdays||'|'||"
                   "anchor_date||'|'||interval_days||'|'||interval_days_extended||'|'||active,';')"
                   " FROM (SELECT * FROM recurrence_rules ORDER BY effective_date)"),
              "2025-03-03|晨跑|[1,3]|2025-03-03|1|1|1;2025-03-11|晨跑2|[3]|2025-03-11|1|1|1");
    // The template row keeps its first title and weekdays, since later values live in the rules.
    // The mark drops to the day before the effective date, so the next expansion covers the edited
    // range again.
    EXPECT_EQ(text("SELECT title||'|'||weekdays||'|'||expanded_through FROM recurrence_templates"),
              "晨跑|[1,3]|2025-03-10");
    EXPECT_EQ(template_version(kW), version + 1);

    // Overwriting overrides rewrites the hand-changed one to the new title and its own date;
    // Mondays come back with the rule.
    ASSERT_EQ(send(edit_w("2025-03-12", {1, 3}, true), kMarch10), "null");
    // 03-12 loses its override flag and 03-17 is revived because Mondays count again. The
    // completed 03-24 stays as it was even when overrides are overwritten.
    EXPECT_EQ(occurrences(kW),
              "2025-03-03|晨跑|todo|0|0;2025-03-05|晨跑|todo|0|0;2025-03-10|晨跑|todo|0|0;"
              "2025-03-12|晨跑2|todo|0|2;2025-03-17|晨跑2|todo|0|2;"
              "2025-03-19|晨跑2|todo|0|2;2025-03-24|晨跑|completed|0|1;"
              "2025-03-26|晨跑2|todo|0|3");
    EXPECT_EQ(text("SELECT plan_value FROM tasks WHERE occurrence_key='2025-03-12'"),
              R"({"kind":"date","date":"2025-03-12"})");
    // Starting one day later adds a third rule and leaves the one from the 11th in place.
    EXPECT_EQ(text("SELECT group_concat(effective_date||'|'||weekdays,';') FROM (SELECT * FROM "
                   "recurrence_rules ORDER BY effective_date)"),
              "2025-03-03|[1,3];2025-03-11|[3];2025-03-12|[1,3]");

    const auto tasks = row_count("tasks");
    // 9 April is 30 days after 10 March, the furthest date allowed. Dates from the 12th that
    // already have tasks are not doubled, so only four new ones appear.
    ASSERT_EQ(send(expand_action(kW, "2025-04-09"), kMarch10), "null");
    EXPECT_EQ(row_count("tasks"), tasks + 4);
    EXPECT_EQ(text("SELECT group_concat(occurrence_key||'|'||title,';') FROM (SELECT * FROM tasks "
                   "WHERE occurrence_key>'2025-03-26' ORDER BY occurrence_key)"),
              "2025-03-31|晨跑2;2025-04-02|晨跑2;2025-04-07|晨跑2;2025-04-09|晨跑2");
}

TEST_F(RecurrenceCommand, EditRefusalsChangeNothing) {
    make_w();
    // Joins rule dates, the template's version and mark, task titles, states and versions, and the
    // event count, so a partial write by a refused edit would show.
    const std::string snapshot_query =
        "SELECT (SELECT group_concat(effective_date) FROM recurrence_rules)||'|'||(SELECT "
        "version||expanded_through FROM recurrence_templates)||'|'||(SELECT group_concat(title||"
        "status||version) FROM tasks)||'|'||(SELECT count(*) FROM content_events)";
    const std::string unchanged = text(snapshot_query);
    json missing = edit_w("2025-03-11", {3}, false);
    // Leaves out one task the edit must know about, as if it had appeared after the caller last
    // looked.
    missing["expectedTasks"].erase(missing["expectedTasks"].begin() + 2);
    json old_task = edit_w("2025-03-11", {3}, false);
    for (auto& pair : old_task["expectedTasks"]) {
        if (pair[1] == 1) pair[1] = 0;  // the hand-changed, completed and cancelled ones
    }
    json stale = edit_w("2025-03-11", {3}, false);
    // Creation left version 0 and the expansion in make_w raised it, so 0 is out of date.
    stale["expectedVersion"] = 0;
    json today = edit_w("2025-03-10", {3}, false);
    json mars = edit_w("2025-03-11", {3}, false);
    mars["timeZone"] = "Mars/Base";
    json unknown = edit_w("2025-03-11", {3}, false);
    unknown["id"] = uuid(99);
    const std::vector<std::pair<json, std::string>> cases = {
        {today, "ERR:生效日期应在明天起且不早于模板开始日（不晚于2200年），并填写有效规则"},
        {missing, kConflict},
        {old_task, kConflict},
        {stale, kConflict},
        {mars, "ERR:无效时区"},
        {unknown, kRetry},
    };
    for (const auto& [action, answer] : cases) {
        EXPECT_EQ(send(action, kMarch10), answer) << action.dump();
    }
    EXPECT_EQ(text(snapshot_query), unchanged);
    EXPECT_EQ(log_lines().size(), cases.size());

    // Built before the stop, with only its version refreshed afterwards. The conflict then comes
    // from the template being stopped and not from a stale version.
    json stopped = edit_w("2025-03-11", {3}, false);
    ASSERT_EQ(send(stop_action(kW, template_version(kW)), kMarch10), "null");
    stopped["expectedVersion"] = template_version(kW);
    EXPECT_EQ(send(stopped, kMarch10), kConflict);
}

TEST_F(RecurrenceCommand, StopNeedsTheCurrentVersionAndKeepsOccurrencesAndRules) {
    make_w();
    const std::string tasks = occurrences(kW);
    const std::int64_t version = template_version(kW);
    ASSERT_EQ(send(stop_action(kW, version), kMarch10), "null");
    EXPECT_EQ(text("SELECT enabled||'|'||version FROM recurrence_templates"),
              "0|" + std::to_string(version + 1));
    // Stopping a stopped template is accepted and still raises the version, so the next call with
    // the old number conflicts.
    ASSERT_EQ(send(stop_action(kW, version + 1), kMarch10), "null");
    EXPECT_EQ(text("SELECT enabled||'|'||version FROM recurrence_templates"),
              "0|" + std::to_string(version + 2));
    EXPECT_EQ(send(stop_action(kW, version + 1), kMarch10), kConflict);
    // An unknown template is a conflict for stop, whereas edit and expand answer kRetry.
    EXPECT_EQ(send(stop_action(uuid(99), 0), kMarch10), kConflict);
    EXPECT_EQ(occurrences(kW), tasks);
    EXPECT_EQ(row_count("recurrence_rules"), 1);
    // Create, expand and the two accepted stops each left an event with a matching outbox row; the
    // two refused stops left none.
    EXPECT_EQ(text("SELECT group_concat(entity_id||kind) FROM content_events WHERE id IN (SELECT "
                   "operation_id FROM sync_outbox WHERE kind='content')"),
              std::string(kW + "recurrence,") + kW + "recurrence," + kW + "recurrence," + kW +
                  "recurrence");
}

}  // namespace
