// view_query through the dispatcher (and its store operation, for the compiled-versus-plain
// comparison): scope, conditions, warnings, the mobile form, grouping and failures.
#include "store/views/view_query.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>

#include "app/commands/review_commands_fixture.h"
#include "payload/payload.h"
#include "store/views/view_row_statements.h"

namespace {

using nlohmann::json;
using review_test::uuid;

// P and Q are the live projects, ARCHIVED is the one that scope must hide, and L is the one label.
const std::string P = uuid(1), Q = uuid(2), ARCHIVED = uuid(3), L = uuid(4);
const std::string T_ARCH = uuid(10), R_ARCH = uuid(11), R_P = uuid(12), R_TP = uuid(13);
const std::string A = uuid(20), B = uuid(21), C = uuid(22), D = uuid(23);
// Each of these tasks differs from a plain one in a single respect, so a condition that picks it
// out can be checked by its id.
const std::string WAITING = uuid(24), BLOCKED = uuid(25), PRED_TODO = uuid(26),
                  AFTER_TODO = uuid(27), AFTER_DONE = uuid(28), DONE = uuid(29), NEXT = uuid(30),
                  LOOSE = uuid(31), HABIT = uuid(40), WEEKLY = uuid(41);

json base() {
    return json::parse(R"({"text":"","entityType":"task","projectId":null,"status":null,)"
                       R"("includeArchived":false,"groups":[],"sort":"title","groupBy":"type"})");
}
// Replaces whole top-level keys: giving groups drops the base's empty list, and a key the base
// lacks, such as mobileFilter, is added.
json q(json changes) {
    json query = base();
    query.update(changes);
    return query;
}
// The value stays empty for operators that take none, such as due, empty, present and thisWeek.
json cond(const std::string& field, const std::string& op, const std::string& value = "") {
    return {{"field", field}, {"op", op}, {"value", value}};
}

// The fixture has the same name as the query type and hides it in this namespace, which is why the
// tests below write ::ViewQuery for the type.
class ViewQuery : public review_test::ReviewFixture {
  protected:
    void SetUp() override {
        ReviewFixture::SetUp();
        // The instant is 04:00 on 2 May in Shanghai but still 1 May in UTC, so a date worked out
        // in the wrong zone gives a different day.
        at("2024-05-01T20:00:00Z");  // Thursday 2024-05-02 in Shanghai
        zone("Asia/Shanghai");
        build_workspace();
    }
    void build_workspace() {
        project(P, "甲项目");
        project(Q, "乙项目");
        project(ARCHIVED, "归档");
        // The words sit in the outcome, not in the name, so that the two forms can be told apart:
        // the desktop text search looks there and the mobile one does not.
        sql("UPDATE projects SET outcome='季度 outcome 周报' WHERE id='" + Q + "'");
        sql("INSERT INTO labels(id,owner_id,name) VALUES('" + L + "','$OWNER','标签')");
        task(T_ARCH, ARCHIVED);
        sql("UPDATE projects SET archived_at='2024-05-03T00:00:00Z' WHERE id='" + ARCHIVED + "'");
        // A's deadline, 17:30 UTC on 1 May, is 01:30 on 2 May in Shanghai; its display zone of UTC
        // must not make it 1 May. B is due on Friday 3 May, C on Monday 6 May, which is next week,
        // and D has no deadline.
        task(A, P);
        task(B, P);
        task(C, P);
        task(D, P);
        set(A, "deadline_value",
            R"({"kind":"instant","atUtc":"2024-05-01T17:30:00Z","displayTimezone":"UTC"})");
        set(B, "deadline_value", R"({"kind":"date","date":"2024-05-03"})");
        set(C, "deadline_value", R"({"kind":"date","date":"2024-05-06"})");
        // Estimates of 10, 15 and 20 minutes put B exactly on the limit of 15 that the tests ask
        // for.
        sql("UPDATE tasks SET default_estimated_minutes=10,priority_level=1 WHERE id='" + A + "'");
        sql("UPDATE tasks SET default_estimated_minutes=15,priority_level=2 WHERE id='" + B + "'");
        sql("UPDATE tasks SET default_estimated_minutes=20 WHERE id='" + C + "'");
        sql("INSERT INTO task_labels(task_id,label_id) VALUES('" + A + "','" + L + "'),('" + C +
            "','" + L + "')");
        task(WAITING, Q);
        // Waiting is a flag beside the status, not a status of its own. The title mixes upper and
        // lower case for the text search.
        sql("UPDATE tasks SET waiting=1,title='Weekly 周报 review' WHERE id='" + WAITING + "'");
        // Blocked by its own status, without any predecessor.
        task(BLOCKED, Q, "blocked");
        task(PRED_TODO, Q);
        task(AFTER_TODO, Q);
        task(DONE, Q, "completed", std::nullopt, "2024-05-01T00:00:00Z");
        task(AFTER_DONE, Q);
        // One task follows an open task and the other a completed one, so only the first is held
        // up by its link.
        sql("INSERT INTO task_dependencies(owner_id,task_id,predecessor_id) VALUES('$OWNER','" +
            AFTER_TODO + "','" + PRED_TODO + "'),('$OWNER','" + AFTER_DONE + "','" + DONE + "')");
        task(NEXT, Q);
        // A next action is recorded with the project, not in the task's own row.
        sql("INSERT INTO project_context(project_id,next_action_task_id,updated_at) VALUES('" + Q +
            "','" + NEXT + "','x')");
        task(LOOSE, std::nullopt);
        // R_TP hangs on task A and so belongs to P only through that task, while the other two
        // records name their project directly.
        record(R_ARCH, "note", "2024-05-01T00:00:00Z", "project", ARCHIVED);
        record(R_P, "note", "2024-05-01T00:00:00Z", "project", P);
        record(R_TP, "idea", "2024-05-01T00:00:00Z", "task", A);
        // The word "weekly" is in the notes, so finding the habit shows that the search goes
        // beyond the name.
        sql("INSERT INTO habits(id,owner_id,name,notes,start_date,created_at) VALUES('" + HABIT +
            "','$OWNER','晨跑','weekly run','2024-01-01','2024-01-01T00:00:00Z')");
    }
    // The value is put between single quotes as it is, so a quote inside it has to be doubled by
    // the caller.
    void set(const std::string& task_id, const std::string& column, const std::string& value) {
        sql("UPDATE tasks SET " + column + "='" + value + "' WHERE id='" + task_id + "'");
    }
    // Records a failure on an error answer and returns a null document, since the error text is
    // not JSON.
    json search(const json& query) {
        const std::string answer = call("view_query", json({{"query", query}}).dump());
        EXPECT_FALSE(answer.starts_with("ERR:")) << answer;
        return answer.starts_with("ERR:") ? json() : json::parse(answer);
    }
    // A set forgets the order of the rows, so these checks say which rows match and nothing about
    // sorting.
    std::set<std::string> ids(const json& query) {
        std::set<std::string> out;
        const json answer = search(query);
        for (const json& row : answer["rows"]) out.insert(row["id"]);
        return out;
    }
};

TEST_F(ViewQuery, Scope) {
    // The project itself, its four tasks, the note on the project and the idea recorded on task A.
    const std::set<std::string> all_p = {P, A, B, C, D, R_P, R_TP};
    EXPECT_FALSE(ids(q({{"entityType", "all"}})).contains(T_ARCH));
    EXPECT_FALSE(ids(q({{"entityType", "all"}})).contains(R_ARCH));
    EXPECT_TRUE(ids(q({{"entityType", "all"}, {"includeArchived", true}})).contains(R_ARCH));
    EXPECT_TRUE(ids(q({{"entityType", "all"}, {"includeArchived", true}})).contains(T_ARCH));
    const json group = json::array({json::array({cond("status", "eq", "todo")})});
    // Conditions apply to tasks, so a search for projects that carries a condition finds nothing,
    // and one for all types comes back with tasks alone.
    EXPECT_EQ(ids(q({{"entityType", "project"}, {"groups", group}})), std::set<std::string>{});
    const json grouped = search(q({{"entityType", "all"}, {"groups", group}}));
    for (const json& row : grouped["rows"]) {
        EXPECT_EQ(row["type"], "task");
    }
    EXPECT_EQ(ids(q({{"entityType", "all"}, {"projectId", P}})), all_p);
    EXPECT_EQ(ids(q({{"status", "waiting"}})), std::set<std::string>{WAITING});
    // Active is a project's status here. The archived project stays out, because includeArchived
    // is false.
    EXPECT_EQ(ids(q({{"entityType", "all"}, {"status", "active"}})), (std::set<std::string>{P, Q}));
    // One hit is in a task's title and the other in a project's outcome.
    EXPECT_EQ(ids(q({{"entityType", "all"}, {"text", "周报"}})),
              (std::set<std::string>{WAITING, Q}));
    // Upper case finds "Weekly" in a title and "weekly" in a habit's notes, so case does not
    // count.
    EXPECT_EQ(ids(q({{"entityType", "all"}, {"text", "WEEKLY"}})),
              (std::set<std::string>{WAITING, HABIT}));
}

TEST_F(ViewQuery, Conditions) {
    // The outer list holds alternatives and the inner list conditions that must all hold.
    const auto groups = [](std::vector<std::vector<json>> g) { return q({{"groups", g}}); };
    // At 04:00 on 2 May only A's deadline has passed. The week runs from 29 April to 5 May, so it
    // takes in A and B but not C. A task without an estimate does not count as 15 minutes or less.
    // Unblocked is false both for the blocked status and for an open predecessor, while AFTER_DONE
    // is free. The last case joins two groups: A and B by priority, LOOSE by having no project.
    const struct {
        json query;
        std::set<std::string> rows;
    } cases[] = {
        {groups({{cond("deadline", "due")}}), {A}},
        {groups({{cond("deadline", "eq", "2024-05-02")}}), {A}},
        {groups({{cond("deadline", "thisWeek")}}), {A, B}},
        {groups({{cond("deadline", "empty"), cond("project", "eq", P)}}), {D}},
        {groups({{cond("estimate", "lte", "15")}}), {A, B}},
        {groups({{cond("label", "eq", L)}}), {A, C}},
        {groups({{cond("unblocked", "eq", "false")}}), {BLOCKED, AFTER_TODO}},
        {groups({{cond("nextAction", "eq", "true")}}), {NEXT}},
        {groups({{cond("priority", "lte", "2")}, {cond("independent", "eq", "true")}}),
         {A, B, LOOSE}},
    };
    for (const auto& c : cases) EXPECT_EQ(ids(c.query), c.rows) << c.query["groups"].dump();
    // If the week began on Sunday it would now run from 5 to 11 May, which would bring in C and
    // lose A and B.
    at("2024-05-05T04:00:00Z");  // Sunday: the week began on Monday 04-29
    EXPECT_EQ(ids(groups({{cond("deadline", "thisWeek")}})), (std::set<std::string>{A, B}));
}

TEST_F(ViewQuery, WarningsNameMissingReferencesOnce) {
    // X does not exist at all and Y is a deleted project; both are reported the same way.
    const std::string X = uuid(90), Y = uuid(91);
    project(Y, "删", "2024-05-02T04:00:00Z", "active", std::nullopt, "y");
    // The label is asked for twice but reported once, and the label's warning comes before the
    // project's.
    const json answer = search(
        q({{"projectId", Y}, {"groups", {{cond("label", "eq", X)}, {cond("label", "eq", X)}}}}));
    EXPECT_EQ(answer["warnings"],
              json::array({"标签引用已删除或不可用：" + X, "项目引用已删除或不可用：" + Y}));
    // The clock stands at 1 May in UTC, so this date shows that the workspace's zone decides what
    // today is.
    EXPECT_EQ(answer["today"], "2024-05-02");
    EXPECT_EQ(answer["timeZone"], "Asia/Shanghai");
    // A project named inside the mobile filter is checked as well, not only the top-level one.
    EXPECT_EQ(search(q({{"mobileFilter", {{"projectId", X}}}}))["warnings"],
              json::array({"项目引用已删除或不可用：" + X}));
}

TEST_F(ViewQuery, MobileForm) {
    // The mere presence of mobileFilter, even empty, selects the mobile form. The base still says
    // entityType "task", yet projects, records and habits come back too.
    const json everything = search(q({{"mobileFilter", json::object()}}));
    std::set<std::string> seen;
    for (const json& row : everything["rows"]) {
        seen.insert(row["id"]);
        EXPECT_EQ(row["group"], "全部结果");
    }
    EXPECT_FALSE(seen.contains(T_ARCH));
    EXPECT_FALSE(seen.contains(R_ARCH));
    EXPECT_TRUE(seen.contains(HABIT) && seen.contains(P) && seen.contains(R_P));
    // Newest first by update time: the mirror's time where a row is mirrored.
    sql("INSERT INTO lan_entities(id,kind,version,data,deleted,created_at,updated_at) VALUES('" +
        WAITING + "','task',1,'{\"status\":\"todo\"}',0,'x','2030-01-01T00:00:00Z')");
    const json newest = search(q({{"mobileFilter", json::object()}}));
    // The mirror row gives the task an update time in 2030, later than the others, and that moves
    // it to the top.
    EXPECT_EQ(newest["rows"][0]["id"], WAITING);

    // The word stands in Q's outcome, which the mobile search does not read.
    EXPECT_FALSE(ids(q({{"mobileFilter", {{"query", "outcome"}}}})).contains(Q));
    EXPECT_EQ(ids(q({{"mobileFilter", {{"status", "waiting"}}}})), std::set<std::string>{});
    // A at 10 minutes and B at 15 are small; C at 20 is not.
    EXPECT_EQ(ids(q({{"mobileFilter", {{"preset", "small"}}}})), (std::set<std::string>{A, B}));
    // Priority "0" picks tasks with no priority set, such as D, and leaves out A, which has
    // priority 1.
    EXPECT_TRUE(ids(q({{"mobileFilter", {{"priority", "0"}}}})).contains(D));
    EXPECT_FALSE(ids(q({{"mobileFilter", {{"priority", "0"}}}})).contains(A));
    // Overdue goes by the day: A's deadline was at 01:30 today, so it has passed but is not
    // overdue. With "or", the text alone brings in WAITING.
    EXPECT_EQ(ids(q({{"mobileFilter", {{"due", "overdue"}, {"query", "周报"}, {"mode", "or"}}}})),
              (std::set<std::string>{WAITING}));
    // D now has a deadline of yesterday, which makes it the one overdue task, and it joins the
    // text match.
    sql("UPDATE tasks SET deadline_value='{\"kind\":\"date\",\"date\":\"2024-05-01\"}' WHERE id='" +
        D + "'");
    EXPECT_EQ(ids(q({{"mobileFilter", {{"due", "overdue"}, {"query", "周报"}, {"mode", "or"}}}})),
              (std::set<std::string>{WAITING, D}));
}

TEST_F(ViewQuery, Grouping) {
    // Maps each row's id to its group label. A row missing from the answer reads as null here and
    // so fails the comparison.
    const auto groups_of = [&](const json& query) {
        std::map<std::string, json> out;
        const json answer = search(query);
        for (const json& row : answer["rows"]) out[row["id"]] = row["group"];
        return out;
    };
    // D has no priority set and still falls under P4; the label for no priority is for rows such
    // as projects, which have none.
    auto by_priority = groups_of(q({{"entityType", "all"}, {"groupBy", "priority"}}));
    EXPECT_EQ(by_priority[A], "P1");
    EXPECT_EQ(by_priority[D], "P4");
    EXPECT_EQ(by_priority[P], "无优先级");
    auto by_project = groups_of(q({{"groupBy", "project"}}));
    EXPECT_EQ(by_project[A], "甲项目");
    EXPECT_EQ(by_project[LOOSE], "独立 / 无项目");
    EXPECT_EQ(groups_of(q({{"groupBy", "type"}}))[A], "task");
    EXPECT_EQ(groups_of(q({{"groupBy", "none"}}))[A], "全部结果");
    EXPECT_EQ(groups_of(q({{"mobileFilter", {{"group", "status"}}}}))[WAITING], "todo");
}

TEST_F(ViewQuery, Failures) {
    // Each failure must add exactly one log entry. Its operation id is null, because a search is a
    // read and has no operation.
    const auto expect_logged = [&](const json& query, const std::string& answer) {
        const std::size_t before = log_lines().size();
        EXPECT_EQ(call("view_query", json({{"query", query}}).dump()), answer);
        ASSERT_EQ(log_lines().size(), before + 1);
        EXPECT_EQ(log_lines().back()["stage"], "view_query");
        EXPECT_TRUE(log_lines().back()["operationId"].is_null());
    };
    const json good = cond("status", "eq", "todo");
    expect_logged(q({{"groups", {{good}, {good}, {good}, {good}}}}),
                  "ERR:筛选结构无效（最多三个 OR 组）");
    // The zone is put back right after this check; otherwise the next search would stop at the
    // zone before reaching the database error it is meant to meet.
    sql("UPDATE workspace_settings SET time_zone='Bad/Zone'");
    expect_logged(base(), "ERR:工作空间时区无效");
    sql("UPDATE workspace_settings SET time_zone='Asia/Shanghai'");
    sql("ALTER TABLE habits RENAME TO habits_away");
    // The search has to cover all types, so that it reads the habits table that was moved away.
    expect_logged(q({{"entityType", "all"}}), "ERR:无法搜索，请检查条件后重试。");
    const std::size_t before = log_lines().size();
    // A query that cannot be decoded is refused before the search starts, so the answer names the
    // missing field and nothing is logged. The habits table is still away, but that plays no part.
    EXPECT_EQ(call("view_query", R"({"query":{}})"),
              "ERR:invalid args `query` for command `view_query`: missing field `text`");
    EXPECT_EQ(log_lines().size(), before);
}

TEST_F(ViewQuery, TextAndValuesNeverBecomeSql) {
    set(LOOSE, "title", "''); DROP TABLE tasks; --");
    // The quote was doubled for the insert, so the title holds a single one and the search text
    // matches it literally.
    EXPECT_EQ(ids(q({{"text", "'); DROP TABLE tasks; --"}})), std::set<std::string>{LOOSE});
    // Spliced into the statement, this text would match every row; taken as a value, it matches
    // none.
    EXPECT_EQ(ids(q({{"text", "' OR '1'='1"}})), std::set<std::string>{});
    // The table is still there with its rows; the set-up makes thirteen.
    EXPECT_GT(number("SELECT count(*) FROM tasks"), 10);

    // A value outside the table is refused by the compiler itself, not turned into SQL.
    auto bad = payload::decode_value<::ViewQuery>(
        q({{"groups", {{cond("label", "eq", "x' OR '1'='1")}}}}));
    // Decoding accepts a label value with quotes in it, since it is plain text at this stage. The
    // field is then changed in memory, past the decoder, so the refusal below can only come from
    // the compiler.
    ASSERT_TRUE(bad);
    bad->groups[0][0].field = "title";
    EXPECT_FALSE(compile_task_statement(*bad));

    // Two queries that differ only in values compile to one SQL text holding none of them.
    const auto compiled = [](const json& query) {
        auto decoded = payload::decode_value<::ViewQuery>(query);
        return compile_task_statement(*decoded)->sql;
    };
    // The two queries have the same fields and operators in the same places and differ in every
    // value: project, status, date, minutes, label and flag.
    const json first = q({{"projectId", P},
                          {"status", "todo"},
                          {"groups",
                           {{cond("deadline", "eq", "2024-05-02"), cond("estimate", "lte", "15"),
                             cond("label", "eq", L), cond("unblocked", "eq", "true")}}}});
    const json second = q({{"projectId", Q},
                           {"status", "waiting"},
                           {"groups",
                            {{cond("deadline", "eq", "2030-01-01"), cond("estimate", "lte", "99"),
                              cond("label", "eq", uuid(77)), cond("unblocked", "eq", "false")}}}});
    EXPECT_EQ(compiled(first), compiled(second));
    // What the compiler adds after the fixed row statement holds no value and no name of the query.
    const std::string added = compiled(first).substr(kTaskRows.sql.size());
    // Besides the values, the list holds an operator and a field name, since those too must not
    // appear in the added text.
    for (const std::string& piece :
         {P, L, std::string("2024-05-02"), std::string("15"), std::string("'todo'"),
          std::string("lte"), std::string("unblocked"), std::string("deadline_value=")}) {
        EXPECT_EQ(added.find(piece), std::string::npos) << piece << " in " << added;
    }
}

// The compiled task read and the plain one (every row, the rules alone) give the same answer
// for every field and operator, several groups, text, scope, sorts and groupings, both forms.
TEST_F(ViewQuery, CompiledAndPlainReadsAgree) {
    // The seed is fixed, so a mismatch can be reproduced by running the test again.
    std::mt19937 random(7);
    const char* statuses[] = {"todo", "in_progress", "blocked", "completed", "cancelled"};
    // Chosen at the edges in Shanghai time: 23:59 on 1 May, midnight at the start of 2 May, 07:00
    // on Monday 29 April, which is still Sunday in UTC, and 10:00 on Monday 6 May, which is next
    // week.
    const char* instants[] = {"2024-05-01T15:59:00Z", "2024-05-01T16:00:00Z",
                              "2024-04-28T23:00:00Z", "2024-05-06T02:00:00Z"};
    // The periods of the remainders below differ, so the properties overlap in many combinations,
    // and the rows of the set-up stay in place beside these.
    for (int i = 0; i < 240; ++i) {
        const std::string id = uuid(1000 + i);
        // Every fifth task has no project; of the others, multiples of three go to Q and the rest
        // to P.
        const std::optional<std::string> project =
            i % 5 == 0 ? std::nullopt : std::optional<std::string>(i % 3 ? P : Q);
        task(id, project, statuses[random() % 5]);
        if (i % 7 == 0) sql("UPDATE tasks SET waiting=1 WHERE id='" + id + "'");
        // Multiples of eight get a plan and the other multiples of four a deadline: task 4 a
        // deadline, task 8 a plan. The next number after each gets a follow-up date from 1 to 8
        // May.
        if (i % 4 == 0) {
            set(id, i % 8 ? "deadline_value" : "plan_value",
                std::string(R"({"kind":"instant","atUtc":")") + instants[random() % 4] +
                    R"(","displayTimezone":"UTC"})");
        } else if (i % 4 == 1) {
            set(id, "follow_up_value",
                R"({"kind":"date","date":"2024-05-0)" + std::to_string(1 + random() % 8) + "\"}");
        }
        // Priorities run from 1 to 4 and estimates from 5 to 34 minutes. Multiples of three get no
        // estimate, so missing values are compared too.
        sql("UPDATE tasks SET priority_level=" + std::to_string(1 + random() % 4) +
            (i % 3 ? ",default_estimated_minutes=" + std::to_string(5 + random() % 30) : "") +
            " WHERE id='" + id + "'");
        if (i % 6 == 0) sql("INSERT INTO task_labels VALUES('" + id + "','" + L + "')");
        // A predecessor fifteen tasks back shares the project.
        if (i % 4 == 2 && i >= 15 && project) {
            // Fifteen is a multiple of both three and five, so the two tasks get the same project
            // by the rule above: task 18 and task 3 are both in Q. The lower bound on i keeps the
            // predecessor's number from falling below 1000.
            sql("INSERT INTO task_dependencies(owner_id,task_id,predecessor_id) VALUES('$OWNER','" +
                id + "','" + uuid(1000 + i - 15) + "')");
        }
        // Some of the deleted tasks are predecessors: task 26 follows task 11, which is deleted,
        // so both reads must treat such a link alike.
        if (i % 11 == 0) sql("UPDATE tasks SET deleted_at='y' WHERE id='" + id + "'");
    }
    std::vector<json> queries;
    const char* date_ops[] = {"eq", "lte", "gte", "due", "empty", "present", "thisWeek"};
    for (const char* field : {"plan", "deadline", "followUp"}) {
        for (const char* op : date_ops) {
            // Only the three comparisons take a date; the other operators get an empty value.
            const bool valued =
                std::string(op) == "eq" || std::string(op) == "lte" || std::string(op) == "gte";
            queries.push_back(q({{"groups", {{cond(field, op, valued ? "2024-05-02" : "")}}}}));
        }
    }
    for (const char* op : {"eq", "lte"})
        queries.push_back(q({{"groups", {{cond("priority", op, "2")}}}}));
    for (const char* op : {"eq", "lte", "gte"}) {
        // The plus sign checks that both reads understand a number written this way as the same
        // 15.
        queries.push_back(q({{"groups", {{cond("estimate", op, "+15")}}}}));
    }
    for (const char* flag : {"nextAction", "independent", "projectActive", "unblocked"}) {
        // Asking for false as well covers the tasks that lack the property, where a missing row
        // could be handled differently in SQL.
        for (const char* value : {"true", "false"}) {
            queries.push_back(q({{"groups", {{cond(flag, "eq", value)}}}}));
        }
    }
    queries.push_back(q({{"groups", {{cond("label", "eq", L)}}}}));
    queries.push_back(q({{"groups", {{cond("project", "eq", P)}}}}));
    for (const char* status : {"todo", "waiting", "blocked"}) {
        queries.push_back(q({{"groups", {{cond("status", "eq", status)}}}}));
    }
    // Three groups are the most a query may have, here together with a sort and a grouping other
    // than the base's.
    queries.push_back(q({{"groups",
                          {{cond("status", "eq", "todo"), cond("estimate", "lte", "20")},
                           {cond("deadline", "due")},
                           {cond("label", "eq", L), cond("priority", "eq", "1")}}},
                         {"sort", "deadline"},
                         {"groupBy", "priority"}}));
    // Tasks are mixed with the other types here, so the order and grouping of the merged list are
    // compared as well.
    queries.push_back(q({{"entityType", "all"},
                         {"includeArchived", true},
                         {"sort", "plan"},
                         {"groupBy", "project"}}));
    // Project and status are given as scope, outside any group.
    queries.push_back(q({{"entityType", "all"},
                         {"projectId", P},
                         {"status", "todo"},
                         {"sort", "priority"},
                         {"groupBy", "status"}}));
    queries.push_back(q({{"text", "任务"}, {"sort", "created"}, {"groupBy", "none"}}));
    queries.push_back(
        q({{"sort", "followUp"},
           {"groups", {{cond("followUp", "present"), cond("unblocked", "eq", "true")}}}}));
    // The mobile form has its own presets, sorts and groupings, and its "or" mode joins conditions
    // that otherwise all have to hold.
    queries.push_back(
        q({{"mobileFilter", {{"preset", "week"}, {"sort", "due"}, {"group", "kind"}}}}));
    queries.push_back(q({{"mobileFilter", {{"due", "week"}, {"priority", "0"}, {"mode", "or"}}}}));
    for (const json& query : queries) {
        auto decoded = payload::decode_value<::ViewQuery>(query);
        ASSERT_TRUE(decoded) << decoded.error();
        // Both reads run on the same database and the same decoded query; only the way the task
        // rows are fetched differs.
        auto compiled = query_view(*db_, *decoded, TaskRead::compiled);
        auto plain = query_view(*db_, *decoded, TaskRead::every_row);
        ASSERT_TRUE(compiled && plain) << query.dump();
        // Comparing the written answers covers the order of rows, their groups and the warnings,
        // not just which rows match.
        EXPECT_EQ(payload::write_text(*compiled), payload::write_text(*plain)) << query.dump();
    }
}

}  // namespace
