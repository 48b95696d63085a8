// The "task", "label", "section" and "day" actions of `productivity_command` through the
// in-process dispatcher, against a real workspace file.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "app/app_fixture.h"
#include "app/dispatcher.h"
#include "store/database_handle.h"
#include "store/open_database.h"

namespace {

using nlohmann::json;

constexpr const char* kGeneric = "未能确认保存结果，请检查输入并重试；重复提交不会重复创建。";
constexpr const char* kConflict = "内容已更新，请返回并重新打开后再预览。未保存的输入仍保留。";
constexpr const char* kOwner = "(SELECT owner_id FROM local_profile)";
constexpr const char* kAt = "2024-05-01T08:00:00Z";

const std::regex kUuidV4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");

// Distinct lower-case UUIDs, one per name used in the tests.
std::string id_of(int n) {
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
    return text;
}
const std::string T1 = id_of(101), T2 = id_of(102), T3 = id_of(103), P = id_of(104);
const std::string A = id_of(111), B = id_of(112), C = id_of(113), D = id_of(114);
const std::string L1 = id_of(201), L2 = id_of(202);
const std::string S1 = id_of(301), S2 = id_of(302), S3 = id_of(303);
const std::string J = id_of(401), K = id_of(402), Q = id_of(403);

std::string repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

class PersonalTaskCommands : public AppFixture {
  protected:
    void SetUp() override {
        start();
        auto open = database_handle(state_->database);
        ASSERT_TRUE(open) << open.error().text();
        db_ = (*open)->pool.get();
        owner_ = (*open)->owner_id;
    }

    // Each call gets a fresh operation id unless one is given.
    CommandResult send(const json& action, std::string operation = "") {
        if (operation.empty()) operation = id_of(9000 + ++calls_);
        json command{{"operationId", operation}, {"occurredAt", kAt}, {"action", action}};
        return dispatch_and_wait(*state_, "productivity_command", json{{"command", command}}.dump())
            .result;
    }
    // A task action with every required field; `extra` adds or replaces fields.
    static json task(const std::string& id, const json& extra = json::object()) {
        json action{{"type", "task"},       {"id", id},
                    {"title", "任务"},      {"notes", ""},
                    {"projectId", nullptr}, {"plan", nullptr},
                    {"deadline", nullptr},  {"followUp", nullptr},
                    {"priority", 4},        {"waitingFor", ""},
                    {"waitingNote", ""},    {"labels", json::array()}};
        action.update(extra);
        return action;
    }
    void ok(const json& action) {
        auto answer = send(action);
        ASSERT_TRUE(answer) << action.dump() << ": " << answer.error();
        EXPECT_EQ(*answer, "null");
    }
    // The answer is `expected` and nothing in the database changed.
    void refused(const json& action, const std::string& expected) {
        const std::string before = snapshot();
        auto answer = send(action);
        ASSERT_FALSE(answer) << action.dump();
        EXPECT_EQ(answer.error(), expected) << action.dump();
        EXPECT_EQ(snapshot(), before) << action.dump();
    }

    void sql(const std::string& text) { ASSERT_EQ(store_test::exec(*db_, text), "") << text; }
    // Every row as "a|b|c", NULL written as "NULL".
    std::vector<std::string> rows(const std::string& query) {
        return store_test::row_values(*db_, query);
    }
    std::string one(const std::string& query) { return store_test::first_row_values(*db_, query); }
    std::string snapshot() {
        std::string out;
        for (const char* table :
             {"tasks", "task_labels", "labels", "sections", "day_notes", "daily_plan_items",
              "projects", "content_events", "sync_outbox", "workspace_settings"}) {
            out += store_test::dump_rows(*db_, std::string("SELECT * FROM ") + table);
        }
        return out;
    }
    std::vector<json> log_lines() {
        std::vector<json> out;
        std::istringstream text(read_file_bytes(home_.path() / "logs/storage-errors.jsonl"));
        std::string line;
        while (std::getline(text, line)) out.push_back(json::parse(line));
        return out;
    }

    void insert_project(const std::string& id, const std::string& status = "active") {
        sql("INSERT INTO projects(id,owner_id,name,outcome,priority,version,created_at,status) "
            "VALUES('" +
            id + "'," + kOwner + ",'p','o',1,0,'2024-01-01T00:00:00Z','" + status + "')");
    }
    void insert_task(const std::string& id, const std::string& project = "",
                     const std::string& section = "") {
        sql("INSERT INTO tasks(id,owner_id,title,source,created_at,project_id,section_id) "
            "VALUES('" +
            id + "'," + kOwner + ",'t','temporary','2024-01-01T00:00:00Z'," +
            (project.empty() ? "NULL" : "'" + project + "'") + "," +
            (section.empty() ? "NULL" : "'" + section + "'") + ")");
    }
    void insert_section(const std::string& id, const std::string& project) {
        sql("INSERT INTO sections(id,project_id,name) VALUES('" + id + "','" + project + "','s')");
    }
    void insert_label(const std::string& id, const std::string& name) {
        sql("INSERT INTO labels(id,owner_id,name) VALUES('" + id + "'," + kOwner + ",'" + name +
            "')");
    }

    Database* db_ = nullptr;
    std::string owner_;
    int calls_ = 0;
};

TEST_F(PersonalTaskCommands, CreateIsJournaledOnceAndReplays) {
    const std::string O1 = id_of(1);
    const json action = task(T1, {{"title", "  写周报  "}});
    auto answer = send(action, O1);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, "null");
    EXPECT_EQ(rows("SELECT title,source,created_at,version,priority_level FROM tasks"),
              std::vector<std::string>{"写周报|temporary|2024-05-01T08:00:00Z|1|4"});
    EXPECT_EQ(
        rows("SELECT id,entity_id,kind,occurred_at,payload FROM content_events"),
        std::vector<std::string>{
            O1 + "|" + T1 +
            R"(|productivity|2024-05-01T08:00:00Z|{"action":{"deadline":null,"expectedVersion":null,"followUp":null,"id":")" +
            T1 +
            R"(","labels":[],"notes":"","plan":null,"priority":4,"projectId":null,"title":"  写周报  ","type":"task","waitingFor":"","waitingNote":""},"occurredAt":"2024-05-01T08:00:00Z","operationId":")" +
            O1 + R"("})"});
    EXPECT_EQ(
        rows("SELECT kind,payload FROM sync_outbox"),
        std::vector<std::string>{
            R"(productivity|{"operationId":")" + O1 +
            R"(","occurredAt":"2024-05-01T08:00:00Z","action":{"type":"task","id":")" + T1 +
            R"(","expectedVersion":null,"title":"  写周报  ","notes":"","projectId":null,"plan":null,"deadline":null,"followUp":null,"priority":4,"waitingFor":"","waitingNote":"","labels":[]}})"});

    const std::string before = snapshot();
    auto again = send(action, O1);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(*again, "null");
    EXPECT_EQ(snapshot(), before);

    const auto logged = log_lines().size();
    auto reused = send(task(T1, {{"title", "写月报"}}), O1);
    ASSERT_FALSE(reused);
    EXPECT_EQ(reused.error(), kGeneric);
    EXPECT_EQ(snapshot(), before);
    auto lines = log_lines();
    ASSERT_EQ(lines.size(), logged + 1);
    EXPECT_EQ(lines.back()["stage"], "productivity_write");
    EXPECT_EQ(lines.back()["operationId"], O1);
}

TEST_F(PersonalTaskCommands, TaskRefusalsChangeNothing) {
    insert_project(J);
    insert_project(K);
    insert_project(Q, "paused");
    insert_task(T1);
    sql("UPDATE tasks SET version=3 WHERE id='" + T1 + "'");
    insert_task(T2);
    sql("UPDATE tasks SET deleted_at='2024-04-01T00:00:00Z' WHERE id='" + T2 + "'");
    insert_task(P, J);
    insert_task(C, J);
    sql("UPDATE tasks SET parent_task_id='" + P + "' WHERE id='" + C + "'");
    insert_task(D, K);

    const std::string han500 = repeat("汉", 500);
    auto instant = [](const char* at, const char* zone) {
        return json{{"kind", "instant"}, {"atUtc", at}, {"displayTimezone", zone}};
    };
    struct Case {
        const char* name;
        json action;
        std::string answer;
    };
    const Case cases[] = {
        {"title of 501 characters", task(T3, {{"title", han500 + "汉"}}), "内容超出长度限制"},
        {"notes over the limit", task(T3, {{"notes", repeat("a", 100001)}}), "内容超出长度限制"},
        {"waitingFor over the limit", task(T3, {{"waitingFor", repeat("汉", 501)}}),
         "内容超出长度限制"},
        {"blank title", task(T3, {{"title", "   "}}), "请检查标题、优先级与标签"},
        {"priority 5", task(T3, {{"priority", 5}}), "请检查标题、优先级与标签"},
        {"priority 0", task(T3, {{"priority", 0}}), "请检查标题、优先级与标签"},
        {"101 labels", task(T3, {{"labels", std::vector<std::string>(101, L1)}}),
         "请检查标题、优先级与标签"},
        {"id not a UUID", task("abc"), kGeneric},
        {"plan date not a day", task(T3, {{"plan", {{"kind", "date"}, {"date", "2024-02-30"}}}}),
         kGeneric},
        {"create over a trashed id", task(T2), kGeneric},
        {"create over a live id", task(T1), kConflict},
        {"stale expectedVersion", task(T1, {{"expectedVersion", 2}}), kConflict},
        {"edit into a project", task(T1, {{"expectedVersion", 3}, {"projectId", J}}),
         "请使用移动操作预览父子任务影响"},
        {"edit out of a project",
         task(P, {{"expectedVersion", 0}, {"title", "新标题"}, {"projectId", nullptr}}),
         "请使用移动操作预览父子任务影响"},
        {"unknown project", task(T3, {{"projectId", id_of(499)}}), "项目不存在"},
        {"paused project", task(T3, {{"projectId", Q}}), "请先恢复项目，再添加任务"},
        {"parent is itself", task(T3, {{"parentId", T3}}), "不能把任务设为自己的子任务"},
        {"unknown parent", task(T3, {{"parentId", id_of(199)}}), "父任务不存在"},
        {"parent that has a parent", task(T3, {{"projectId", J}, {"parentId", C}}),
         "子任务不能再拆子任务"},
        {"parent in another project", task(T3, {{"projectId", K}, {"parentId", P}}),
         "子任务必须与父任务属于同一项目"},
        {"parent in a project, child in none", task(T3, {{"parentId", P}}),
         "子任务必须与父任务属于同一项目"},
        {"unknown label", task(T3, {{"labels", {L1}}}), "标签已失效"},
        {"unknown zone", task(T3, {{"deadline", instant("2024-05-01T19:30:00Z", "Mars/Base")}}),
         "无效 IANA 时区"},
        {"zone in the wrong case",
         task(T3, {{"deadline", instant("2024-05-01T19:30:00Z", "asia/shanghai")}}),
         "无效 IANA 时区"},
        {"instant without seconds or zone",
         task(T3, {{"deadline", instant("2024-05-01 19:30", "Asia/Shanghai")}}), "无效时刻"},
        {"follow-up instant unreadable",
         task(T3, {{"followUp", instant("tomorrow", "Asia/Shanghai")}}), "无效时刻"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        refused(c.action, c.answer);
    }
    EXPECT_EQ(one("SELECT COUNT(*) FROM tasks WHERE id='" + T3 + "'"), "0");

    // Exactly at the limit passes: 500 characters are 1,500 bytes.
    ok(task(T3, {{"title", han500}}));
    EXPECT_EQ(one("SELECT length(CAST(title AS BLOB)) FROM tasks WHERE id='" + T3 + "'"), "1500");
}

TEST_F(PersonalTaskCommands, StoredTimeValues) {
    struct Case {
        json deadline;
        const char* value;
        const char* older;
    };
    const Case cases[] = {
        {{{"kind", "instant"},
          {"atUtc", "2024-05-01T19:30:00+02:00"},
          {"displayTimezone", "Europe/Berlin"}},
         R"({"atUtc":"2024-05-01T17:30:00Z","displayTimezone":"Europe/Berlin","kind":"instant"})",
         "2024-05-01T19:30:00+02:00|Europe/Berlin"},
        {{{"kind", "instant"},
          {"atUtc", "2024-05-01T17:30:00.5Z"},
          {"displayTimezone", "Europe/Berlin"}},
         R"({"atUtc":"2024-05-01T17:30:00.500Z","displayTimezone":"Europe/Berlin","kind":"instant"})",
         "2024-05-01T17:30:00.5Z|Europe/Berlin"},
        {{{"kind", "date"}, {"date", "2024-05-03"}},
         R"({"kind":"date","date":"2024-05-03"})",
         "NULL|NULL"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const std::string id = id_of(500 + ++n);
        ok(task(id, {{"plan", c.deadline}, {"deadline", c.deadline}, {"followUp", c.deadline}}));
        EXPECT_EQ(one("SELECT plan_value,deadline_value,follow_up_value,deadline,"
                      "deadline_time_zone FROM tasks WHERE id='" +
                      id + "'"),
                  std::string(c.value) + "|" + c.value + "|" + c.value + "|" + c.older);
    }
    // An edit that drops the deadline clears the older columns and the stored value alike.
    const std::string first = id_of(501);
    ok(task(first, {{"expectedVersion", 1}}));
    EXPECT_EQ(one("SELECT plan_value,deadline_value,follow_up_value,deadline,deadline_time_zone,"
                  "version FROM tasks WHERE id='" +
                  first + "'"),
              "NULL|NULL|NULL|NULL|NULL|2");
}

TEST_F(PersonalTaskCommands, ArrangeOnCreate) {
    const json plan{{"kind", "instant"},
                    {"atUtc", "2024-05-01T17:30:00Z"},
                    {"displayTimezone", "Asia/Shanghai"}};
    // Without the workspace row the create fails as a whole.
    refused(task(T1, {{"plan", plan}, {"arrangeOnCreate", true}}), kGeneric);

    sql(std::string("INSERT INTO workspace_settings(owner_id,time_zone) VALUES(") + kOwner +
        ",'Asia/Shanghai')");
    ok(task(T1, {{"plan", plan}, {"arrangeOnCreate", true}}));
    auto items =
        rows("SELECT id,task_id,execution_date,time_zone,created_at FROM daily_plan_items");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_TRUE(std::regex_match(items[0].substr(0, 36), kUuidV4)) << items[0];
    EXPECT_EQ(items[0].substr(36), "|" + T1 + "|2024-05-02|Asia/Shanghai|" + kAt);
    EXPECT_EQ(
        one("SELECT plan_value FROM tasks WHERE id='" + T1 + "'"),
        R"({"atUtc":"2024-05-01T17:30:00Z","displayTimezone":"Asia/Shanghai","kind":"instant"})");

    // No plan, or an edit: no plan item.
    ok(task(T2, {{"arrangeOnCreate", true}}));
    ok(task(T1, {{"expectedVersion", 1}, {"plan", plan}, {"arrangeOnCreate", true}}));
    EXPECT_EQ(one("SELECT COUNT(*) FROM daily_plan_items"), "1");
}

TEST_F(PersonalTaskCommands, SubtasksLabelsAndVersions) {
    insert_project(J);
    insert_section(S1, J);
    insert_task(P, J, S1);
    insert_task(T3, J);
    insert_label(L1, "工作");

    ok(task(T1, {{"projectId", J}, {"parentId", P}}));
    ok(task(T2, {{"projectId", J}, {"parentId", P}, {"labels", {L1, L1}}}));
    EXPECT_EQ(rows("SELECT id,parent_task_id,section_id,task_rank,version FROM tasks WHERE "
                   "parent_task_id IS NOT NULL ORDER BY id"),
              (std::vector<std::string>{T1 + "|" + P + "|" + S1 + "|0|1",
                                        T2 + "|" + P + "|" + S1 + "|1|1"}));
    EXPECT_EQ(rows("SELECT task_id,label_id FROM task_labels"),
              std::vector<std::string>{T2 + "|" + L1});

    // An edit ignores `parentId`, and replaces the label set.
    ok(task(T2, {{"expectedVersion", 1}, {"projectId", J}, {"parentId", T3}}));
    EXPECT_EQ(one("SELECT parent_task_id,task_rank,version FROM tasks WHERE id='" + T2 + "'"),
              P + "|1|2");
    EXPECT_TRUE(rows("SELECT * FROM task_labels").empty());

    // A missing label after a valid title leaves title, version and labels as they were.
    ok(task(T2, {{"expectedVersion", 2}, {"projectId", J}, {"labels", {L1}}}));
    refused(
        task(T2, {{"expectedVersion", 3}, {"projectId", J}, {"title", "新"}, {"labels", {L1, L2}}}),
        "标签已失效");
    EXPECT_EQ(one("SELECT title,version FROM tasks WHERE id='" + T2 + "'"), "任务|3");
    EXPECT_EQ(rows("SELECT label_id FROM task_labels"), std::vector<std::string>{L1});
}

TEST_F(PersonalTaskCommands, Labels) {
    auto label = [](const std::string& id, const std::string& name, json version = nullptr) {
        json action{{"type", "label"}, {"id", id}, {"name", name}};
        if (!version.is_null()) action["expectedVersion"] = version;
        return action;
    };
    ok(label(L1, "  工作 "));
    EXPECT_EQ(one("SELECT name,version FROM labels"), "工作|0");
    EXPECT_EQ(one("SELECT entity_id FROM content_events"), L1);

    refused(label(L1, "工作"), kConflict);
    ok(label(L1, "深度工作", 0));
    EXPECT_EQ(one("SELECT name,version FROM labels"), "深度工作|1");

    ok(label(L2, "生活"));
    refused(label(L2, "深度工作", 0), kGeneric);

    ok(label(id_of(203), repeat("汉", 100)));
    refused(label(id_of(204), repeat("汉", 101)), "内容超出长度限制");
    refused(label(id_of(204), "  "), "请输入标签名称");

    // An id held by a label of another owner is never overwritten.
    sql("PRAGMA foreign_keys=OFF; INSERT INTO labels(id,owner_id,name) VALUES('" + id_of(205) +
        "','someone-else','别人的'); PRAGMA foreign_keys=ON;");
    refused(label(id_of(205), "我的"), kConflict);
    EXPECT_EQ(one("SELECT owner_id,name,version FROM labels WHERE id='" + id_of(205) + "'"),
              "someone-else|别人的|0");
}

TEST_F(PersonalTaskCommands, Sections) {
    insert_project(J);
    insert_project(K);
    insert_section(S1, J);
    insert_section(S2, J);
    insert_task(A, J, S1);
    insert_task(B, J, S1);
    insert_task(C, J, S2);
    insert_task(D, J, S2);
    sql("UPDATE tasks SET deleted_at='2024-04-01T00:00:00Z' WHERE id='" + D + "'");

    auto section = [&](const std::string& id, json extra = json::object()) {
        json action{{"type", "section"},  {"id", id},  {"projectId", J},
                    {"name", " 阶段一 "}, {"rank", 0}, {"delete", false}};
        action.update(extra);
        return action;
    };
    ok(section(S3));
    EXPECT_EQ(one("SELECT project_id,name,rank,version FROM sections WHERE id='" + S3 + "'"),
              J + "|阶段一|0|0");
    EXPECT_EQ(one("SELECT entity_id FROM content_events"), S3);
    ok(section(S3, {{"expectedVersion", 0}, {"name", "阶段二"}, {"rank", 4}}));
    EXPECT_EQ(one("SELECT name,rank,version FROM sections WHERE id='" + S3 + "'"), "阶段二|4|1");

    refused(section(id_of(304), {{"rank", -1}}), "请检查分区名称和顺序");
    refused(section(id_of(304), {{"name", ""}}), "请检查分区名称和顺序");
    refused(section(id_of(304), {{"name", repeat("汉", 501)}}), "内容超出长度限制");
    refused(section(id_of(304), {{"projectId", id_of(499)}}), "项目不存在");
    refused(section(S1, {{"expectedVersion", 0}, {"projectId", K}}), "分区不属于该项目");
    refused(section(S1), kConflict);

    const std::string c_before = one("SELECT * FROM tasks WHERE id='" + C + "'");
    ok(section(S1, {{"expectedVersion", 0}, {"delete", true}, {"name", ""}}));
    EXPECT_EQ(rows("SELECT id,section_id,version FROM tasks WHERE id IN ('" + A + "','" + B +
                   "') ORDER BY id"),
              (std::vector<std::string>{A + "|NULL|1", B + "|NULL|1"}));
    EXPECT_EQ(one("SELECT * FROM tasks WHERE id='" + C + "'"), c_before);
    EXPECT_EQ(one("SELECT COUNT(*) FROM sections WHERE id='" + S1 + "'"), "0");

    const std::string missing = id_of(399);
    ok(section(missing, {{"delete", true}}));
    EXPECT_EQ(one("SELECT COUNT(*) FROM content_events WHERE entity_id='" + missing + "'"), "1");

    // A trashed task still names S2, so the row stays, marked deleted.
    const std::string d_before = one("SELECT * FROM tasks WHERE id='" + D + "'");
    ok(section(S2, {{"expectedVersion", 0}, {"delete", true}}));
    EXPECT_EQ(one("SELECT section_id,version FROM tasks WHERE id='" + C + "'"), "NULL|1");
    EXPECT_EQ(one("SELECT * FROM tasks WHERE id='" + D + "'"), d_before);
    EXPECT_EQ(one("SELECT deleted_at,version FROM sections WHERE id='" + S2 + "'"),
              std::string(kAt) + "|1");
}

TEST_F(PersonalTaskCommands, DayNotes) {
    insert_task(A);
    insert_task(B);
    sql("UPDATE tasks SET deleted_at='2024-04-01T00:00:00Z' WHERE id='" + B + "'");
    auto day = [](json focus, json extra = json::object()) {
        json action{{"type", "day"},
                    {"date", "2025-03-07"},
                    {"outcome", ""},
                    {"closing", ""},
                    {"focusIds", std::move(focus)}};
        action.update(extra);
        return action;
    };
    ok(day(json::array()));
    EXPECT_EQ(one("SELECT date,focus_ids,version FROM day_notes"), "2025-03-07|[]|0");
    EXPECT_EQ(one("SELECT entity_id FROM content_events"), "2025-03-07");

    ok(day({A}, {{"expectedVersion", 0}, {"outcome", "完成"}}));
    EXPECT_EQ(one("SELECT outcome,focus_ids,version FROM day_notes"), "完成|[\"" + A + "\"]|1");
    refused(day({A}), kConflict);

    refused(day(json::array(), {{"date", "2025-3-7"}}), kGeneric);
    refused(day({A, B, A}, {{"expectedVersion", 1}}), "重复重点引用");
    refused(day({B}, {{"expectedVersion", 1}}), "任务不存在");
    refused(day({id_of(199)}, {{"expectedVersion", 1}}), "任务不存在");
    refused(day(std::vector<std::string>(1001, A), {{"expectedVersion", 1}}), "重点数量过多");
    refused(day(json::array(), {{"expectedVersion", 1}, {"closing", repeat("汉", 100001)}}),
            "内容超出长度限制");
}

}  // namespace
