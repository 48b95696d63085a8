// view_snapshot and view_command through the dispatcher.
#include <gtest/gtest.h>

#include <string>

#include "app/commands/review_commands_fixture.h"
#include "payload/payload.h"
#include "store/views/view_query_check.h"

namespace {

using nlohmann::json;
using review_test::uuid;

// Each command sent here carries this one time, so created, updated and deleted times can be
// compared with it.
constexpr const char* kAt = "2025-03-05T04:00:00Z";
// The answer for a version that does not match, a view that is gone or unknown, and an id that is
// already taken.
constexpr const char* kConflict = "ERR:视图已更新，请重新打开；输入仍保留。";
constexpr const char* kGeneric = "ERR:未能确认保存结果，请重试；同一操作不会重复提交。";
constexpr const char* kReadFailed = "ERR:无法读取保存视图，请重试。";
// The key order matters. The json type sorts its keys when dumped, so a request arrives with
// entityType first, while the stored query and the journal are compared with this text character
// by character.
constexpr const char* kBase =
    R"({"text":"","entityType":"task","projectId":null,"status":null,"includeArchived":false,)"
    R"("groups":[],"sort":"title","groupBy":"type"})";

// Low numbers for the fixed ids; send() numbers its own operations from 100, so they do not meet.
const std::string V1 = uuid(1);
const std::string O1 = uuid(11);

// The expected version is a json value so that it can be null, which asks for a new view; a number
// asks to change the view at that version.
json save(const std::string& id, json expected, const std::string& name = "视图",
          json query = json::parse(kBase), bool followed = false) {
    return {{"type", "save"}, {"id", id},       {"expectedVersion", expected},
            {"name", name},   {"query", query}, {"followed", followed}};
}

json remove(const std::string& id, std::int64_t expected) {
    return {{"type", "delete"}, {"id", id}, {"expectedVersion", expected}};
}

class ViewCommands : public review_test::ReviewFixture {
  protected:
    // The first send without an operation id gets uuid(100), which RefusalsWriteNothing relies on.
    int next_operation_ = 100;

    // Passing an operation id lets a test repeat an earlier operation or send a malformed one; an
    // empty string takes the next fresh id.
    std::string send(const json& action, const std::string& operation = "") {
        const std::string id = operation.empty() ? uuid(next_operation_++) : operation;
        const json args = {
            {"command", {{"operationId", id}, {"occurredAt", kAt}, {"action", action}}}};
        return call("view_command", args.dump());
    }
    // An error answer is not JSON, so it is reported and replaced by a null document instead of
    // being parsed, which would throw.
    json catalog() {
        const std::string answer = call("view_snapshot", "{}");
        EXPECT_FALSE(answer.starts_with("ERR:")) << answer;
        return answer.starts_with("ERR:") ? json() : json::parse(answer);
    }
    // Writes the row directly, so a test can store a query that the save command would refuse. The
    // version is left to the table's default.
    void view(const std::string& id, const std::string& name, bool followed,
              const std::string& query = "{}", bool deleted = false) {
        sql("INSERT INTO saved_views(id,owner_id,name,query_json,is_followed,created_at,"
            "updated_at,deleted_at) VALUES('" +
            id + "','$OWNER','" + name + "','" + query + "'," + (followed ? "1" : "0") +
            ",'x','x'," + (deleted ? "'y'" : "NULL") + ")");
    }
    // A fingerprint of what a command could write: each view's id, version and deletion time, then
    // the number of events and of outbox rows. It needs at least one view, because group_concat
    // over no rows is NULL and would blank the whole string.
    std::string rows() {
        return text(
            "SELECT (SELECT group_concat(id||version||ifnull(deleted_at,'-'),',') FROM "
            "saved_views)||'|'||(SELECT count(*) FROM content_events)||'|'||(SELECT "
            "count(*) FROM sync_outbox)");
    }
};

TEST_F(ViewCommands, AFreshCatalogueHasTheFiveSmartViews) {
    const json answer = catalog();
    EXPECT_EQ(answer["views"], json::array());
    EXPECT_EQ(answer["projects"], json::array());
    EXPECT_EQ(answer["labels"], json::array());
    std::vector<std::string> names;
    for (const json& preset : answer["presets"]) {
        names.push_back(preset["name"]);
        // Exactly a name and a query.
        EXPECT_EQ(preset.size(), 2u) << preset.dump();  // no id, version or followed
        // The built-in queries go through the same decoding and checking as a query from a user,
        // so a preset the search would refuse shows up here.
        auto query = payload::decode_value<ViewQuery>(preset["query"]);
        ASSERT_TRUE(query) << query.error();
        EXPECT_FALSE(validate_view_query(*query)) << preset["name"];
    }
    EXPECT_EQ(names, (std::vector<std::string>{"未安排独立任务", "集中推进", "零碎处理", "等待跟进",
                                               "本周期限"}));
    EXPECT_EQ(answer["presets"][0]["query"],
              json::parse(R"({"text":"","entityType":"task","projectId":null,"status":null,)"
                          R"("includeArchived":false,"groups":[[{"field":"independent","op":)"
                          R"("eq","value":"true"},{"field":"plan","op":"empty","value":""},)"
                          R"({"field":"status","op":"eq","value":"todo"}]],"sort":"priority",)"
                          R"("groupBy":"project"})"));
    // Two groups are alternatives: a task in either one belongs to the view.
    EXPECT_EQ(answer["presets"][1]["query"]["groups"].size(), 2u);
    EXPECT_EQ(answer["presets"][2]["query"]["groups"],
              json::parse(R"([[{"field":"estimate","op":"lte","value":"15"},{"field":"status",)"
                          R"("op":"eq","value":"todo"},{"field":"unblocked","op":"eq",)"
                          R"("value":"true"}]])"));
    // Comparing the whole answer also covers the order of the presets.
    EXPECT_EQ(catalog(), answer);  // built the same on every call
}

TEST_F(ViewCommands, CatalogueOrdersAndFilters) {
    // The two views named "m" are inserted with the higher id first, so insertion order cannot
    // pass for id order.
    view(uuid(20), "b", false);
    view(uuid(21), "z", true, R"({"x":1})");
    view(uuid(3), "m", false);
    view(uuid(2), "m", false);
    view(uuid(22), "gone", true, "{}", true);
    // Completed, archived and deleted in turn; the first two stay in the catalogue and the deleted
    // one drops out, which leaves two.
    project(uuid(30), "完成", "2024-05-02T04:00:00Z", "completed");
    project(uuid(31), "归档", "2024-05-02T04:00:00Z", "active", "2024-05-03T00:00:00Z");
    project(uuid(32), "删除", "2024-05-02T04:00:00Z", "active", std::nullopt, "y");
    sql("INSERT INTO labels(id,owner_id,name) VALUES('" + uuid(40) + "','$OWNER','标签')");
    const json answer = catalog();
    std::vector<std::string> ids;
    for (const json& v : answer["views"]) ids.push_back(v["id"]);
    // Followed views come first, so "z" leads in spite of its name; then the rest by name, and
    // equal names by id.
    EXPECT_EQ(ids, (std::vector<std::string>{uuid(21), uuid(20), uuid(2), uuid(3)}));
    // The query comes back as an object, not as text. {"x":1} is no complete view query, so the
    // catalogue hands it on without checking its fields.
    EXPECT_EQ(answer["views"][0], json({{"id", uuid(21)},
                                        {"name", "z"},
                                        {"query", {{"x", 1}}},
                                        {"followed", true},
                                        {"version", 0}}));
    EXPECT_EQ(answer["projects"].size(), 2u);
    EXPECT_EQ(answer["labels"], json::parse(R"([{"id":")" + uuid(40) + R"(","name":"标签"}])"));
}

TEST_F(ViewCommands, AStoredQueryThatDoesNotReadFailsTheCatalogue) {
    // The brackets balance, so it is the depth of 200 that makes the query unreadable. One such
    // row fails the whole catalogue rather than being left out.
    view(uuid(20), "deep", false, std::string(200, '[') + std::string(200, ']'));
    EXPECT_EQ(call("view_snapshot", "{}"), kReadFailed);
    ASSERT_FALSE(log_lines().empty());
    EXPECT_EQ(log_lines().back()["stage"], "view_read");
}

TEST_F(ViewCommands, SaveStoresTheTrimmedNameAndJournalsTheRecordAsSent) {
    // The blanks around the name are there to tell the stored row, which trims them, from the
    // journal, which keeps them.
    ASSERT_EQ(send(save(V1, nullptr, "  我的清单 ", json::parse(kBase), true), O1), "null");
    EXPECT_EQ(text("SELECT name||'|'||is_followed||'|'||version||'|'||query_json||'|'||"
                   "created_at||'|'||updated_at||'|'||entity_type||'|'||filter_ast_version FROM "
                   "saved_views"),
              std::string("我的清单|1|0|") + kBase + "|" + kAt + "|" + kAt + "|task|1");
    // The journal text has its own fixed key order, operationId first, and holds the name as it
    // was typed.
    const std::string payload = R"({"operationId":")" + O1 + R"(","occurredAt":")" + kAt +
                                R"(","action":{"type":"save","id":")" + V1 +
                                R"(","expectedVersion":null,"name":"  我的清单 ","query":)" +
                                kBase + R"(,"followed":true}})";
    // The event takes the operation's id as its own and points to the view through entity_id.
    EXPECT_EQ(text("SELECT id||'|'||entity_id||'|'||kind||'|'||payload FROM content_events"),
              O1 + "|" + V1 + "|saved_view|" + payload);
    EXPECT_EQ(text("SELECT kind||'|'||payload FROM sync_outbox"), "saved_view|" + payload);
    const std::string before = rows();
    // The same operation with the same content answers success again and adds neither a version,
    // an event nor an outbox row.
    EXPECT_EQ(send(save(V1, nullptr, "  我的清单 ", json::parse(kBase), true), O1), "null");
    EXPECT_EQ(rows(), before);

    // Each change expects the current version and raises it by one: the save takes 0 to 1 and the
    // delete 1 to 2. The deleted row stays in the table and only leaves the catalogue.
    ASSERT_EQ(send(save(V1, 0, "新名")), "null");
    EXPECT_EQ(text("SELECT version||'|'||name||'|'||created_at FROM saved_views"),
              std::string("1|新名|") + kAt);
    ASSERT_EQ(send(remove(V1, 1)), "null");
    EXPECT_EQ(text("SELECT version||'|'||deleted_at FROM saved_views"), std::string("2|") + kAt);
    EXPECT_EQ(catalog()["views"], json::array());
}

TEST_F(ViewCommands, RefusalsWriteNothing) {
    // These three commands use operations 100 to 102. They leave V1 live at version 0 and the
    // other view deleted at version 1, so a request for the deleted one is refused even with the
    // right version.
    ASSERT_EQ(send(save(V1, nullptr)), "null");
    const std::string gone = uuid(2);
    ASSERT_EQ(send(save(gone, nullptr)), "null");
    ASSERT_EQ(send(remove(gone, 0)), "null");
    json project_query = json::parse(kBase);
    project_query["entityType"] = "project";
    json four_groups = json::parse(kBase);
    const json good = {{"field", "status"}, {"op", "eq"}, {"value", "todo"}};
    four_groups["groups"] = json::array({{good}, {good}, {good}, {good}});
    const std::string refused_name = "ERR:保存视图需要名称，且仅支持任务清单";
    // The name limit counts characters as typed: 119 letters between two blanks make 121 and are
    // refused, though trimming would leave 119. Two full-width blanks count as no name. An id of
    // "x" is an invalid identifier when saving but a plain conflict when deleting.
    const struct {
        json action;
        std::string operation;
        std::string answer;
    } cases[] = {
        {save(uuid(3), 0), "", kConflict},
        {save(gone, 1), "", kConflict},
        {remove(gone, 1), "", kConflict},
        {remove("x", 0), "", kConflict},
        {save(V1, nullptr), "", kConflict},
        {save(uuid(3), nullptr, " " + std::string(119, 'n') + " "), "", refused_name},
        {save(uuid(3), nullptr, "　　"), "", refused_name},
        {save(uuid(3), nullptr, "视图", project_query), "", refused_name},
        {save("x", nullptr), "", "ERR:无效视图标识"},
        {save(uuid(3), nullptr, "视图", four_groups), "", "ERR:筛选结构无效（最多三个 OR 组）"},
        {remove(V1, 0), O1, kGeneric},  // reusing the first save's operation id
        {save(uuid(3), nullptr), "x", kGeneric},
    };
    // The first save ran under operation 100.
    const std::string first = uuid(100);
    const std::string before = rows();
    // In the table O1 only marks the case that reuses an operation; it is replaced here by the id
    // the first save really ran under. That id now carries a different action, so it is refused
    // instead of being taken for a repeat.
    for (const auto& c : cases) {
        EXPECT_EQ(send(c.action, c.operation == O1 ? first : c.operation), c.answer)
            << c.action.dump().substr(0, 160);
        // Checked after each case, so a write is pinned to the request that caused it.
        EXPECT_EQ(rows(), before);
    }
    EXPECT_EQ(log_lines().back()["stage"], "view_write");
    // 120 characters as typed pass; a project list with a mobile filter is a mobile view.
    EXPECT_EQ(send(save(uuid(4), nullptr, std::string(120, 'n'))), "null");
    // The same project query was refused above; an empty mobileFilter object is enough to make it
    // acceptable.
    project_query["mobileFilter"] = json::object();
    EXPECT_EQ(send(save(uuid(5), nullptr, "手机", project_query)), "null");
}

TEST_F(ViewCommands, AnIdOfAnotherOwnersViewIsNeverOverwritten) {
    // A row left by another owner (the one-profile schema allows it only with the key checks
    // off).
    sql("PRAGMA foreign_keys=OFF;INSERT INTO saved_views(id,owner_id,name,query_json,created_at,"
        "updated_at) VALUES('" +
        V1 + "','other','别人的','{}','x','x');PRAGMA foreign_keys=ON");
    // The save asks for a new view, but the id is taken, so it gets the conflict answer even
    // though the row belongs to someone else.
    EXPECT_EQ(send(save(V1, nullptr)), kConflict);
    EXPECT_EQ(text("SELECT name||'|'||version FROM saved_views"), "别人的|0");
}

}  // namespace
