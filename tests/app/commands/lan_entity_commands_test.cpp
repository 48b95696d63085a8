// The entity mirror commands through the dispatcher, on a workspace database at the newest
// version: the snapshot, the conflict list and settling a blocked operation. Blocked operations
// are written as rows of `lan_entity_pending` with a `Command` payload and the service's copy as a
// declared-order entity list.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "app/commands/planning_commands_fixture.h"

namespace {

using nlohmann::json;

// The task ids differ in the last digit and sort in this order. Tests that read a list by index or
// with `ORDER BY id` depend on it.
constexpr const char* kTask = "11111111-1111-4111-8111-000000000001";
constexpr const char* kOtherTask = "11111111-1111-4111-8111-000000000002";
constexpr const char* kUnacknowledged = "11111111-1111-4111-8111-000000000003";
constexpr const char* kHabit = "55555555-5555-4555-8555-555555555555";
// The first two ids are for one check created on both sides for the same habit and date. The third
// is for a check dated before the habit has a schedule.
constexpr const char* kLocalCheck = "66666666-6666-4666-8666-000000000001";
constexpr const char* kServiceCheck = "66666666-6666-4666-8666-000000000002";
constexpr const char* kEarlyCheck = "66666666-6666-4666-8666-000000000003";
constexpr const char* kOp1 = "9b2e6d14-3c7f-4a85-b0d2-5e1f7a3c9d01";
constexpr const char* kOp2 = "9b2e6d14-3c7f-4a85-b0d2-5e1f7a3c9d02";
constexpr const char* kR1 = "7d0c5a3e-1b2f-4c6d-8e9a-0f1e2d3c4b01";
constexpr const char* kR2 = "7d0c5a3e-1b2f-4c6d-8e9a-0f1e2d3c4b02";
constexpr const char* kCreated = "2024-05-01T00:00:00Z";
// Earlier than `kCreated`, so a test can tell whether a resent check carries the service's
// creation time or the local one.
constexpr const char* kServiceCreated = "2024-04-01T00:00:00Z";
constexpr const char* kUpdated = "2024-05-02T00:00:00Z";

// An entity in declared member order, as the service copy of a blocked row holds it.
json entity(const std::string& id, const std::string& kind, int version, const json& data,
            const std::string& created = kCreated) {
    // The order written here is lost inside the value, as `json` sorts object members by name.
    // `ordered_text` brings the declared order back when the entity becomes text.
    return json{{"id", id},         {"kind", kind},         {"version", version},   {"data", data},
                {"deleted", false}, {"createdAt", created}, {"updatedAt", kUpdated}};
}
// Writes the members in the declared order by naming them one after another. A text longer than
// the opening brace already has a member, hence the comma. Members inside `data` remain sorted,
// and an entity without one of the seven keys throws.
std::string ordered_text(const json& entity) {
    std::string text = "{";
    for (const char* key : {"id", "kind", "version", "data", "deleted", "createdAt", "updatedAt"})
        text += (text.size() > 1 ? "," : "") + json(key).dump() + ":" + entity.at(key).dump();
    return text + "}";
}
std::string list_text(const std::vector<json>& entities) {
    std::string text = "[";
    for (const auto& e : entities) text += (text.size() > 1 ? "," : "") + ordered_text(e);
    return text + "]";
}

// Version 5 is one above the version 4 that `local_task` puts in the mirror, so the service has
// moved on since the last acknowledged state.
json service_task(const std::string& title = "服务", int version = 5) {
    return entity(kTask, "task", version, {{"title", title}, {"status", "todo"}});
}
json check_data(const std::string& date) {
    return {{"habitId", kHabit}, {"date", date}, {"status", "done"}};
}

class LanEntityCommands : public planning_test::CommandFixture {
  protected:
    void TearDown() override {
        // Only a failed open of the database handle ever writes the storage-error log.
        EXPECT_TRUE(log_lines().empty());
    }

    // Task T edited here ("本机") since the service's version 4 ("原") was applied.
    void local_task(const std::string& id = kTask, const std::string& title = "本机") {
        // The task's own version is 1 and has nothing to do with the mirror's 4. What makes the
        // task count as edited here is that its title differs from the one in the mirror row
        // below.
        sql("INSERT INTO tasks(id,owner_id,title,status,source,created_at,version) VALUES('" + id +
            "','$OWNER','" + title + "','todo','temporary','" + kCreated + "',1)");
        sql("INSERT INTO lan_entities(id,kind,version,data,deleted,created_at,updated_at) "
            "VALUES('" +
            id + R"(','task',4,'{"title":"原","status":"todo"}',0,')" + kCreated + "','" +
            kUpdated + "')");
    }
    // Writes an operation the service refused. An absent `remote` becomes SQL NULL, a refusal
    // without service copies. The changes have the same content for whatever ids are given, kind
    // `task` included, even for a habit check; the tests depend on the ids.
    void blocked(const std::string& operation, const std::vector<std::string>& change_ids,
                 const std::optional<std::string>& remote, const std::string& message = "m") {
        // Starts as an empty array, so that a call without ids stores `[]` and not `null`.
        json changes = json::array();
        for (const auto& id : change_ids)
            changes.push_back({{"id", id},
                               {"kind", "task"},
                               {"expectedVersion", 4},
                               {"data", {{"title", "本机"}}},
                               {"deleted", false},
                               {"createdAt", kCreated}});
        const std::string payload =
            json{{"operationId", operation}, {"deviceId", "d"}, {"changes", changes}}.dump();
        sql("INSERT INTO lan_entity_pending(operation_id,payload,blocked,remote,message) VALUES('" +
            operation + "','" + payload + "',1," + (remote ? "'" + *remote + "'" : "NULL") + ",'" +
            message + "')");
    }
    // The usual conflict: T changed here and, to version 5, on the service.
    void task_conflict() {
        local_task();
        blocked(kOp1, {kTask}, list_text({service_task()}));
    }
    // The first schedule takes effect on 2024-03-01. A check on 2024-05-01 falls under it, while
    // one on 2024-01-01 comes before any schedule and cannot be applied.
    void habit_with_schedule() {
        sql(std::string("INSERT INTO habits(id,owner_id,name,start_date,created_at) VALUES('") +
            kHabit + "','$OWNER','H','2024-03-01','" + kCreated + "')");
        sql(std::string("INSERT INTO habit_schedules(habit_id,version,effective_from,frequency,"
                        "weekdays,weekly_target) VALUES('") +
            kHabit + "',0,'2024-03-01','daily','[]',1)");
    }

    // T in conflict, the service's copy also holding an entity at version 0 and a check of a
    // date before the habit's first schedule.
    void unusable_service_copies() {
        // The habit is created first, so the early check fails on its date and not on an unknown
        // habit.
        habit_with_schedule();
        local_task();
        json unacknowledged = service_task("零");
        unacknowledged["id"] = kUnacknowledged;
        unacknowledged["version"] = 0;
        const json early = entity(kEarlyCheck, "habit_check", 3, check_data("2024-01-01"));
        // Of the three service copies just the first can be applied, and it is also the sole
        // entity the operation names.
        blocked(kOp1, {kTask}, list_text({service_task(), unacknowledged, early}));
    }

    json conflicts() {
        const std::string answer = call("lan_entity_conflicts", "{}");
        EXPECT_FALSE(answer.starts_with("ERR:")) << answer;
        return json::parse(answer);
    }
    // A token describes both sides as they are now, so it has to be taken after the local rows are
    // in place. An operation that is not listed gives an empty token.
    std::string token_of(const std::string& operation) {
        for (const auto& conflict : conflicts())
            if (conflict["operationId"] == operation) return conflict["token"];
        return "";
    }
    std::string resolve(const json& args) { return call("lan_entity_resolve", args.dump()); }
    // Leaves `merged` out altogether; the tests that need it add it, since an absent key, null and
    // an empty array are separate inputs.
    json request(const std::string& decision, const std::string& token,
                 const std::string& resolution = kR1, const std::string& operation = kOp1) {
        return {{"operationId", operation},
                {"resolutionId", resolution},
                {"decision", decision},
                {"token", token}};
    }

    std::vector<std::string> rows(std::string query) {
        return store_test::row_values(*db_->pool, query);
    }
    // Every row of every table.
    std::string dump() {
        // The table names come from the database itself, so a write to a table nobody thought of
        // shows up too. Ordering by rowid keeps two dumps comparable.
        std::string out;
        for (const auto& table :
             rows("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"))
            out +=
                table + "\n" +
                store_test::dump_rows(*db_->pool, "SELECT * FROM \"" + table + "\" ORDER BY rowid");
        return out;
    }
};

TEST_F(LanEntityCommands, RefusalsComeInOrderAndChangeNothing) {
    task_conflict();
    local_task(kOtherTask);
    blocked(kOp2, {kOtherTask}, std::nullopt);
    // A third operation that is queued but not blocked. Naming it must be answered like naming one
    // that does not exist.
    sql(R"(INSERT INTO lan_entity_pending(operation_id,payload) VALUES('sent','{"operationId":"sent","deviceId":"d","changes":[]}'))");
    const std::string token = token_of(kOp1);
    const std::string waiting = token_of(kOp2);
    const std::string before = dump();

    // The local list unchanged would be a valid merge for this batch. One entity more, or none,
    // breaks the rule that a merge keeps the ids of the batch.
    json merged = conflicts()[0]["local"];
    json one_more = merged;
    one_more.push_back(service_task());
    one_more.back()["id"] = kUnacknowledged;
    struct Case {
        json args;
        std::string answer;
    };
    json with_merged = request("merge", token);
    with_merged["merged"] = one_more;
    json without_any = request("merge", token);
    without_any["merged"] = json::array();
    json null_merged = request("merge", token);
    null_merged["merged"] = nullptr;
    // Pairs of faults in one request show which check comes first: `Local` with a wrong token is
    // answered for the token, and `Local` with the right token for the decision. The missing list
    // is reported before its ids are compared, and null counts as missing.
    const Case cases[] = {
        {request("local", token, "x"), "无效操作标识"},
        {request("local", token, kR1, "sent"), "冲突已处理，请刷新"},
        {request("local", token, kR1, kR2), "冲突已处理，请刷新"},
        {request("local", token + " "), "冲突内容已更新，请刷新后再选择"},
        {request("Local", token + " "), "冲突内容已更新，请刷新后再选择"},
        {request("Local", waiting, kR1, kOp2), "未知冲突处理方式"},
        {request("Local", token), "未知冲突处理方式"},
        {request("merge", token), "缺少合并内容"},
        {null_merged, "缺少合并内容"},
        {with_merged, "合并不可增加或丢失批次实体"},
        {without_any, "合并不可增加或丢失批次实体"},
    };
    // The cases share the resolution id `kR1`. A refusal does not record it, or the following case
    // would be told that the retry's content had changed.
    for (const auto& c : cases) {
        EXPECT_EQ(resolve(c.args), "ERR:" + c.answer) << c.args.dump();
        EXPECT_EQ(dump(), before) << c.args.dump();
    }

    // A token taken before the local entity was edited again.
    sql(std::string("UPDATE tasks SET title='再改' WHERE id='") + kTask + "'");
    EXPECT_EQ(resolve(request("local", token)), "ERR:冲突内容已更新，请刷新后再选择");

    // The identifier is checked before anything is read.
    sql("ALTER TABLE lan_entity_resolutions RENAME TO resolutions_elsewhere");
    EXPECT_EQ(resolve(request("local", token, "x")), "ERR:无效操作标识");
    EXPECT_NE(resolve(request("local", token)).find("no such table: lan_entity_resolutions"),
              std::string::npos);
}

TEST_F(LanEntityCommands, MergedListOfTheSameIdsInAnotherOrderPassesTheIdCheck) {
    local_task();
    local_task(kOtherTask, "另一");
    blocked(kOp1, {kTask, kOtherTask}, list_text({service_task()}));
    json conflict = conflicts()[0];
    ASSERT_EQ(conflict["local"].size(), 2u);
    // The local list is in id order, so the swap puts `kTask` at index 1, and the title is changed
    // there. The ids are compared as a set; their positions do not matter.
    json merged = json::array({conflict["local"][1], conflict["local"][0]});
    merged[1]["data"]["title"] = "合并";
    json args = request("merge", conflict["token"]);
    args["merged"] = merged;
    EXPECT_EQ(resolve(args), "null");
    EXPECT_EQ(rows(std::string("SELECT title FROM tasks WHERE id='") + kTask + "'"),
              std::vector<std::string>{"合并"});
}

TEST_F(LanEntityCommands, SameRequestTwiceIsOneResolutionAndAnotherContentIsRefused) {
    task_conflict();
    const std::string token = token_of(kOp1);
    // This removes the blocked operation and changes what the token describes. The repeat below is
    // still answered with `null`, because the stored resolution is looked up first.
    EXPECT_EQ(resolve(request("local", token)), "null");
    const std::string after = dump();
    EXPECT_EQ(resolve(request("local", token)), "null");
    EXPECT_EQ(dump(), after);
    EXPECT_EQ(rows("SELECT count(*) FROM lan_entity_resolutions"), std::vector<std::string>{"1"});
    EXPECT_EQ(rows("SELECT count(*) FROM lan_entity_history"), std::vector<std::string>{"1"});
    // The operation sent again takes the resolution id as its operation id, so a second run would
    // have shown up as a second queue row or a constraint error.
    EXPECT_EQ(rows(std::string("SELECT count(*) FROM lan_entity_pending WHERE operation_id='") +
                   kR1 + "'"),
              std::vector<std::string>{"1"});

    json merged = request("local", token);
    merged["merged"] = json::array();
    // Each request differs from the stored one in a single part: the operation, the decision, the
    // token or `merged`. Even the token `t` is answered as changed content and not as outdated. An
    // empty `merged` is not the same as none.
    for (const json& changed : {request("local", token, kR1, kOp2), request("remote", token),
                                request("local", "t"), merged}) {
        EXPECT_EQ(resolve(changed), "ERR:重试操作内容已改变") << changed.dump();
    }
    EXPECT_EQ(dump(), after);
}

TEST_F(LanEntityCommands, RemoteTakesTheServiceCopiesAndQueuesNothing) {
    task_conflict();
    const std::string token = token_of(kOp1);
    EXPECT_EQ(resolve(request("remote", token)), "null");

    EXPECT_EQ(rows("SELECT operation_id FROM lan_entity_pending"), std::vector<std::string>{});
    EXPECT_EQ(rows("SELECT title FROM tasks"), std::vector<std::string>{"服务"});
    // The mirror takes the service's version 5 in place of 4, so a later local edit will be based
    // on it.
    EXPECT_EQ(rows("SELECT id,version,json_extract(data,'$.title') FROM lan_entities"),
              std::vector<std::string>{std::string(kTask) + "|5|服务"});
    // `local_data` holds the local entity as it stood after the copy was applied, with its kind
    // and data. It now agrees with the service's side.
    const json kept = json::parse(text("SELECT local_data FROM lan_entities"));
    EXPECT_EQ(kept["kind"], "task");
    EXPECT_EQ(kept["data"]["title"], "服务");
    // The stored request is what a retry is compared with. A missing `merged` is written as null,
    // and the token, itself JSON text, is stored as an escaped string.
    EXPECT_EQ(text("SELECT payload FROM lan_entity_resolutions"),
              R"({"decision":"remote","merged":null,"operationId":")" + std::string(kOp1) +
                  R"(","token":)" + json(token).dump() + "}");
    EXPECT_EQ(json::parse(text("SELECT payload FROM lan_entity_history"))["selected"],
              json::parse(token)["remote"]);
    // The clock is not fixed in this fixture, so the form alone is checked: no fraction or one of
    // 3, 6 or 9 digits, then `+00:00`.
    EXPECT_TRUE(std::regex_match(text("SELECT occurred_at FROM lan_entity_history"),
                                 std::regex(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|)"
                                            R"(\.\d{9})?\+00:00$)")));
}

TEST_F(LanEntityCommands, LocalIsSentAgainOnTopOfTheServiceVersions) {
    task_conflict();
    const json conflict = conflicts()[0];
    EXPECT_EQ(resolve(request("local", conflict["token"])), "null");

    // The blocked row is gone and a new one stands under the resolution id, unblocked, without a
    // service copy and with an empty message.
    EXPECT_EQ(rows("SELECT operation_id,blocked,remote IS NULL,message='' FROM lan_entity_pending"),
              std::vector<std::string>{std::string(kR1) + "|0|1|1"});
    const json command = json::parse(text("SELECT payload FROM lan_entity_pending"));
    EXPECT_EQ(command["operationId"], kR1);
    EXPECT_EQ(command["deviceId"], text("SELECT device_id FROM local_profile"));
    ASSERT_EQ(command["changes"].size(), 1u);
    const json& change = command["changes"][0];
    EXPECT_EQ(change["id"], kTask);
    EXPECT_EQ(change["data"]["title"], "本机");
    // The resend expects version 5, the service's current one; with the old 4 it would conflict
    // again. `baseData` holds the service's content that the local title is now laid over.
    EXPECT_EQ(change["expectedVersion"], 5);
    EXPECT_EQ(change["baseData"]["title"], "服务");
    EXPECT_EQ(rows("SELECT title FROM tasks"), std::vector<std::string>{"本机"});
    // The mirror moves to the service's state although the task keeps its local title. That
    // difference marks the task as still having a change to send.
    EXPECT_EQ(rows("SELECT version,json_extract(data,'$.title') FROM lan_entities"),
              std::vector<std::string>{"5|服务"});

    const json history = json::parse(text("SELECT payload FROM lan_entity_history"));
    EXPECT_EQ(history, (json{{"decision", "local"},
                             {"kind", "resolve"},
                             {"local", conflict["local"]},
                             {"remote", conflict["remote"]},
                             {"selected", conflict["local"]}}));
    // Comparing parsed values ignores the order of members, so the beginning of the stored text is
    // checked on its own.
    EXPECT_TRUE(text("SELECT payload FROM lan_entity_history")
                    .starts_with(R"({"decision":"local","kind":"resolve","local":[{"createdAt":)"));
}

// A refusal that brought no service copy: T acknowledged at version 4 ("原") and edited here,
// and U a task the service never acknowledged, both named by the blocked operation.
class WithoutServiceCopy : public LanEntityCommands {
  protected:
    // The base set-up comes first, since the rows below need its database.
    void SetUp() override {
        LanEntityCommands::SetUp();
        local_task();
        // This task gets no row in `lan_entities`; that absence is what tells the commands that
        // the service has not acknowledged it.
        sql(std::string("INSERT INTO tasks(id,owner_id,title,status,source,created_at,version) "
                        "VALUES('") +
            kUnacknowledged + "','$OWNER','新','todo','temporary','" + kCreated + "',1)");
        blocked(kOp1, {kTask, kUnacknowledged}, std::nullopt);
    }
};

TEST_F(WithoutServiceCopy, RemoteTakesTheAcknowledgedVersionAndKeepsWhatTheServiceNeverHad) {
    EXPECT_EQ(resolve(request("remote", token_of(kOp1))), "null");
    EXPECT_EQ(rows("SELECT count(*) FROM lan_entity_pending"), std::vector<std::string>{"0"});
    // With no service copy, the mirror supplies the other side: T goes back to `原` from version 4.
    // U has no mirror row to return to, and it is kept because dropping it would lose the user's
    // sole copy.
    EXPECT_EQ(rows("SELECT id,title FROM tasks ORDER BY id"),
              (std::vector<std::string>{std::string(kTask) + "|原",
                                        std::string(kUnacknowledged) + "|新"}));
    EXPECT_EQ(rows("SELECT json_extract(local_data,'$.data.title') FROM lan_entities WHERE id='" +
                   std::string(kTask) + "'"),
              std::vector<std::string>{"原"});
    // The local side is kept in the history.
    const json history = json::parse(text("SELECT payload FROM lan_entity_history"));
    EXPECT_EQ(history["local"].size(), 2u);
    EXPECT_EQ(history["local"][0]["data"]["title"], "本机");
}

TEST_F(WithoutServiceCopy, LocalSendsTheLocalContentAgainOnTheAcknowledgedVersions) {
    EXPECT_EQ(resolve(request("local", token_of(kOp1))), "null");
    EXPECT_EQ(rows("SELECT operation_id,blocked FROM lan_entity_pending"),
              std::vector<std::string>{std::string(kR1) + "|0"});
    const json command = json::parse(text("SELECT payload FROM lan_entity_pending"));
    ASSERT_EQ(command["changes"].size(), 2u);
    EXPECT_EQ(command["changes"][0]["id"], kTask);
    EXPECT_EQ(command["changes"][0]["data"]["title"], "本机");
    // T is sent on the acknowledged version 4, as no newer one is known. U has no version, so its
    // expected version is null.
    EXPECT_EQ(command["changes"][0]["expectedVersion"], 4);
    EXPECT_EQ(command["changes"][1]["id"], kUnacknowledged);
    EXPECT_EQ(command["changes"][1]["expectedVersion"], nullptr);
    EXPECT_EQ(rows("SELECT title FROM tasks ORDER BY id"),
              (std::vector<std::string>{"本机", "新"}));
    // The mirror holds what the service acknowledged: T's version 4, and nothing of U.
    EXPECT_EQ(rows("SELECT id,version FROM lan_entities"),
              std::vector<std::string>{std::string(kTask) + "|4"});
}

TEST_F(LanEntityCommands, ResendCarriesTheBoundDeviceId) {
    task_conflict();
    // Without a binding the device id comes from `local_profile`; a binding row takes precedence
    // over it.
    sql("INSERT INTO lan_binding(owner_id,endpoint,remote_owner,device_id) "
        "VALUES('$OWNER','https://sync','r','bound-device')");
    EXPECT_EQ(resolve(request("local", token_of(kOp1))), "null");
    EXPECT_EQ(json::parse(text("SELECT payload FROM lan_entity_pending"))["deviceId"],
              "bound-device");
}

TEST_F(LanEntityCommands, DoublyCreatedHabitCheckTakesTheServiceIdentity) {
    habit_with_schedule();
    sql(std::string("INSERT INTO habit_entries(habit_id,local_date,status,note,timezone,"
                    "occurred_at,schedule_version) VALUES('") +
        kHabit + "','2024-05-01','done','本机','UTC','" + kCreated + "',0)");
    // The mirror knows the check under the local id at version 0, and `lan_entity_local` below
    // keeps the same id. Both rows have to give way to the service's id.
    sql(std::string("INSERT INTO lan_entities(id,kind,version,data,deleted,created_at,updated_at) "
                    "VALUES('") +
        kLocalCheck + "','habit_check',0,'" + check_data("2024-05-01").dump() + "',0,'" + kCreated +
        "','" + kUpdated + "')");
    sql(std::string("INSERT INTO lan_entity_local(id,payload) VALUES('") + kLocalCheck + "','" +
        ordered_text(entity(kLocalCheck, "habit_check", 1, check_data("2024-05-01"))) + "')");
    // The same habit and date under another id, with an earlier creation time and another note.
    // Habit and date show that the two are one check.
    json service =
        entity(kServiceCheck, "habit_check", 2, check_data("2024-05-01"), kServiceCreated);
    service["data"]["note"] = "服务";
    blocked(kOp1, {kLocalCheck}, list_text({service}));

    ASSERT_EQ(resolve(request("local", token_of(kOp1))), "null");
    // The two counts are joined as text, so `00` means that neither table still has the local id.
    EXPECT_EQ(
        rows(std::string("SELECT count(*) FROM lan_entities WHERE id='") + kLocalCheck + "'")[0] +
            rows(std::string("SELECT count(*) FROM lan_entity_local WHERE id='") + kLocalCheck +
                 "'")[0],
        "00");
    // The identity comes from the service but the content from here: the entry keeps its local
    // note, and the resend carries it under the service's id, creation time and version 2.
    EXPECT_EQ(rows("SELECT note FROM habit_entries"), std::vector<std::string>{"本机"});
    const json change = json::parse(text("SELECT payload FROM lan_entity_pending"))["changes"][0];
    EXPECT_EQ(change["id"], kServiceCheck);
    EXPECT_EQ(change["createdAt"], kServiceCreated);
    EXPECT_EQ(change["expectedVersion"], 2);
    EXPECT_EQ(change["data"]["note"], "本机");
}

TEST_F(LanEntityCommands, ResolutionIdOfAnEarlierHistoryRowFailsWithTheConstraint) {
    task_conflict();
    // The history row takes the resolution id as its key, so this earlier row makes the insert
    // fail. The equal dumps show that whatever the command had written before that is undone.
    sql(std::string("INSERT INTO lan_entity_history(id,occurred_at,payload) VALUES('") + kR1 +
        "','t','{}')");
    const std::string token = token_of(kOp1);
    const std::string before = dump();
    const std::string answer = resolve(request("local", token));
    EXPECT_NE(answer.find("UNIQUE constraint failed: lan_entity_history.id"), std::string::npos)
        << answer;
    EXPECT_EQ(dump(), before);
}

TEST_F(LanEntityCommands, LocalSettlesAConflictWhoseServiceCopiesCannotAllBeApplied) {
    unusable_service_copies();
    EXPECT_EQ(resolve(request("local", token_of(kOp1))), "null");
    const json change = json::parse(text("SELECT payload FROM lan_entity_pending"))["changes"][0];
    EXPECT_EQ(change["id"], kTask);
    // The usable copy raises the expected version to 5. The copies that cannot be applied neither
    // stop the resolution nor get a mirror row or a change in the resend.
    EXPECT_EQ(change["expectedVersion"], 5);
    EXPECT_EQ(rows("SELECT id,version FROM lan_entities"),
              std::vector<std::string>{std::string(kTask) + "|5"});
}

TEST_F(LanEntityCommands, RemoteTakesTheServiceCopiesThatCanBeApplied) {
    unusable_service_copies();
    const json conflict = conflicts()[0];
    // The list shows the service copies as they were received, the two unusable ones included.
    // Being listed does not mean that a copy can be applied.
    EXPECT_EQ(conflict["remote"].size(), 3u);
    EXPECT_EQ(resolve(request("remote", conflict["token"])), "null");
    EXPECT_EQ(rows("SELECT title FROM tasks"), std::vector<std::string>{"服务"});
    EXPECT_EQ(rows("SELECT id,version FROM lan_entities"),
              std::vector<std::string>{std::string(kTask) + "|5"});
    EXPECT_EQ(rows("SELECT count(*) FROM habit_entries"), std::vector<std::string>{"0"});
    const json history = json::parse(text("SELECT payload FROM lan_entity_history"));
    EXPECT_EQ(history["local"], conflict["local"]);
    // The history keeps the full service side, so the copies that were passed over can still be
    // found there.
    EXPECT_EQ(history["remote"], conflict["remote"]);
    EXPECT_EQ(json::parse(text("SELECT payload FROM lan_entity_resolutions"))["token"],
              conflict["token"]);
}

TEST_F(LanEntityCommands, NothingIsQueuedWhenTheChosenSideHasNoLocalEntity) {
    habit_with_schedule();
    // The operation names no entity and the service's check cannot be applied, so the local side
    // is an empty list. Choosing it settles the conflict with a history row, and no empty
    // operation is queued.
    blocked(kOp1, {}, list_text({entity(kEarlyCheck, "habit_check", 3, check_data("2024-01-01"))}));
    EXPECT_EQ(conflicts()[0]["local"], json::array());
    EXPECT_EQ(resolve(request("local", token_of(kOp1))), "null");
    EXPECT_EQ(rows("SELECT count(*) FROM lan_entity_pending"), std::vector<std::string>{"0"});
    EXPECT_EQ(rows("SELECT count(*) FROM lan_entity_history"), std::vector<std::string>{"1"});
}

TEST_F(LanEntityCommands, SnapshotListsEveryEntityInIdOrderAndWritesNothing) {
    EXPECT_EQ(call("lan_entity_snapshot", "{}"), "[]");
    // Inserted in the reverse of the id order, so the order of insertion cannot pass for the order
    // by id.
    local_task(kOtherTask, "二");
    local_task(kTask, "一");
    const std::string before = dump();
    const std::string answer = call("lan_entity_snapshot", "{}");
    EXPECT_EQ(dump(), before);
    const json list = json::parse(answer);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["id"], kTask);
    EXPECT_EQ(list[1]["id"], kOtherTask);
    // The answer's text is searched directly, because parsing sorts the members and would hide the
    // declared order of the snapshot.
    EXPECT_TRUE(
        answer.starts_with(std::string(R"([{"id":")") + kTask + R"(","kind":"task","version":)"))
        << answer;
    const std::string first = list[0].dump();
    EXPECT_NE(answer.find(R"(,"data":{)"), std::string::npos);
    // `find` gives the first match, so the offsets concern the first entity: `data`, then
    // `deleted` and `createdAt`, then `updatedAt`.
    const auto data = answer.find(R"("data":{)");
    const auto deleted = answer.find(R"(,"deleted":false,"createdAt":")");
    const auto updated = answer.find(R"(,"updatedAt":")");
    EXPECT_LT(data, deleted);
    EXPECT_LT(deleted, updated);
    // The data object lists its members in byte order.
    const std::string data_text = list[0]["data"].dump();
    EXPECT_NE(answer.find(data_text), std::string::npos);
}

TEST_F(LanEntityCommands, ConflictsComeInQueueOrderWithSortedMembers) {
    EXPECT_EQ(call("lan_entity_conflicts", "{}"), "[]");
    local_task(kTask);
    local_task(kOtherTask);
    // `kOp2` is queued first although it sorts after `kOp1`, as does its task. The expected order
    // can therefore come just from the queue.
    blocked(kOp2, {kOtherTask}, std::nullopt, "第一");
    blocked(kOp1, {kTask}, list_text({service_task()}), "第二");
    const std::string before = dump();
    const std::string answer = call("lan_entity_conflicts", "{}");
    EXPECT_EQ(dump(), before);
    const json list = json::parse(answer);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["operationId"], kOp2);
    EXPECT_EQ(list[1]["operationId"], kOp1);
    EXPECT_TRUE(answer.starts_with(R"([{"local":[{"createdAt":)")) << answer;
    EXPECT_NE(answer.find(R"(],"message":"第一","operationId":")"), std::string::npos);
    EXPECT_NE(
        answer.find(R"("remote":[{"createdAt":")" + std::string(kCreated) +
                    R"(","data":{"status":"todo","title":"服务"},"deleted":false,"id":")" + kTask +
                    R"(","kind":"task","updatedAt":")" + kUpdated + R"(","version":5}],"token":")"),
        std::string::npos)
        << answer;
    // Parsing and writing again sorts the members and drops spaces. Equality shows that the answer
    // had that form throughout, nested objects included.
    EXPECT_EQ(answer, list.dump());
}

TEST_F(LanEntityCommands, ResolveArgumentsDecodeAsTheRowDeclaresThem) {
    task_conflict();
    const std::string token = token_of(kOp1);
    const std::string before = dump();
    json args = request("local", token);
    args.erase("token");
    EXPECT_EQ(resolve(args),
              "ERR:invalid args `token` for command `lan_entity_resolve`: command "
              "lan_entity_resolve missing required key token");
    args["token"] = 7;
    // The beginning alone is compared, since the rest is the decoder's own wording for a wrong
    // type.
    EXPECT_TRUE(
        resolve(args).starts_with("ERR:invalid args `token` for command `lan_entity_resolve`: "));
    EXPECT_EQ(dump(), before);

    // `merged` null is the same request as no `merged`.
    json with_null = request("local", token);
    with_null["merged"] = nullptr;
    // The first call stores the resolution with `merged` null. The second leaves the key out and
    // is accepted as a replay, where any other content would be refused.
    EXPECT_EQ(resolve(with_null), "null");
    EXPECT_EQ(resolve(request("local", token)), "null");
}

}  // namespace
