// ai_project_snapshot through the dispatcher on a moving project, and its two shared reads
// called directly. The clock is fixed at 2024-03-01T20:00:00Z, the workspace zone is Shanghai.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <string>

#include "app/commands/planning_commands_fixture.h"
#include "runtime/clock.h"
#include "store/ai_context/ai_project_context.h"
#include "time/instant.h"

namespace {

using nlohmann::json;

// The id contains letters, so that its upper-case form is a different text in the test of exact
// ids.
const std::string P = "ab12cd34-ef56-4a78-9b0c-1d2e3f405060";
const std::string Q = "ab12cd34-ef56-4a78-9b0c-1d2e3f4050ff";
// The first characters of K0 to K3 rise, so their order as text is known and the order of
// dependencies can be checked against it.
const std::string K0 = "0c000000-0000-4000-8000-0000000000aa";
const std::string K1 = "1c000000-0000-4000-8000-0000000000bb";
const std::string K2 = "2c000000-0000-4000-8000-0000000000cc";
const std::string K3 = "3c000000-0000-4000-8000-0000000000dd";

constexpr const char* kStale = "ERR:项目已变化、暂停或归档，请重新打开进行中的项目。";
constexpr const char* kTooLarge = "ERR:此版本支持最多 100 项任务的项目，请先缩小项目范围。";
constexpr const char* kUnreadable = "ERR:无法读取项目恢复资料，请重新打开项目后重试。";

// Puts real ids in place of the short names in an expected answer. The quotes are part of what is
// searched, so "P" is replaced while "plannedEnd" is left alone. The search goes on from the same
// position, which ends because no id contains a quoted name.
std::string replaced(std::string text) {
    for (const auto& [name, id] : {std::pair{"\"P\"", P}, {"\"K1\"", K1}, {"\"K2\"", K2}}) {
        for (auto at = text.find(name); at != std::string::npos; at = text.find(name, at)) {
            text.replace(at, std::string(name).size(), "\"" + id + "\"");
        }
    }
    return text;
}

// The count is in units and not in bytes: 250 times a Chinese character is 750 bytes of UTF-8.
std::string repeated(const std::string& unit, std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += unit;
    return text;
}

// The number is padded to twelve digits, so the ids sort as text in the order of their numbers.
// The buffer holds the 36 characters and the closing zero.
std::string numbered_task(int n) {
    char text[37];
    std::snprintf(text, sizeof text, "5d000000-0000-4000-8000-%012d", n);
    return text;
}

class AiProjectSnapshot : public planning_test::CommandFixture {
  protected:
    void SetUp() override {
        // At 20:00 UTC it is already 04:00 of the next day in Shanghai, so a date taken in the
        // wrong zone shows up as 2024-03-01 instead of 2024-03-02. The clock is set before the
        // base fixture sets itself up.
        set_fixed_time(Instant{parse_instant("2024-03-01T20:00:00Z")->seconds});
        CommandFixture::SetUp();
        sql("INSERT INTO workspace_settings(owner_id,time_zone) VALUES('$OWNER','Asia/Shanghai')");
        sql("INSERT INTO projects(id,owner_id,name,outcome,priority,version,created_at,status) "
            "VALUES('" +
            P + "','$OWNER','搬家','月底前入住',1,0,'2024-02-01T00:00:00Z','active')");
        task(K1, "打包", "2024-03-01T01:00:00Z");
        sql("UPDATE tasks SET completion_criteria='箱子封好',default_estimated_minutes=30 WHERE "
            "id='" +
            K1 + "'");
        sql("INSERT INTO project_schedules(owner_id,task_id,start_date,end_date) "
            "VALUES('$OWNER','" +
            K1 + "','2024-03-03','2024-03-04')");
        task(K2, "等回电", "2024-03-01T02:00:00Z");
        // The plan value names an instant and UTC as its display zone. The expected execution date
        // is 2024-03-02, so the day is taken in the workspace zone and not in the one stored with
        // the value.
        sql("UPDATE tasks SET version=1,waiting=1,waiting_for='房东',waiting_note='回电',"
            "plan_value='{\"kind\":\"instant\",\"atUtc\":\"2024-03-01T20:00:00Z\","
            "\"displayTimezone\":\"UTC\"}' WHERE id='" +
            K2 + "'");
        depends(K2, K1);
        // Written after the tasks and the dependency, because such writes can raise the plan
        // version themselves and the tests expect exactly 5.
        sql("UPDATE projects SET version=2,plan_version=5 WHERE id='" + P + "'");
    }
    void TearDown() override {
        set_fixed_time(std::nullopt);
        // Runs after every test of this fixture, including those that expect an error, so neither
        // an answer nor a refusal may write to the log.
        EXPECT_FALSE(std::filesystem::exists(state_ptr_->database.log_file));
    }

    void task(const std::string& id, const std::string& title, const std::string& created_at,
              const std::string& project = P) {
        sql("INSERT INTO tasks(id,owner_id,title,project_id,source,created_at) VALUES('" + id +
            "','$OWNER','" + title + "','" + project + "','temporary','" + created_at + "')");
    }
    void depends(const std::string& task_id, const std::string& predecessor) {
        sql("INSERT INTO task_dependencies(owner_id,task_id,predecessor_id) VALUES('$OWNER','" +
            task_id + "','" + predecessor + "')");
    }
    // deleted_at is put into the statement as it is, unlike the other values, so that it can be
    // NULL. A caller who passes a time must include the quotes.
    void record(const std::string& id, const std::string& updated_at,
                const std::string& title = "记录", const std::string& deleted_at = "NULL") {
        sql("INSERT INTO records(id,owner_id,title,body,record_type,created_at,updated_at,"
            "deleted_at) VALUES('" +
            id + "','$OWNER','" + title + "','正文','note','2024-01-01T00:00:00Z','" + updated_at +
            "'," + deleted_at + ")");
    }
    void link(const std::string& record_id, const std::string& type, const std::string& target) {
        sql("INSERT INTO record_links(record_id,target_type,target_id) VALUES('" + record_id +
            "','" + type + "','" + target + "')");
    }
    // SQL written with the schema's triggers off, for shapes a trigger refuses.
    void sql_without_triggers(const std::string& text) {
        auto lease = db_->pool->acquire();
        ASSERT_TRUE(lease);
        int state = 0;
        // The switch belongs to the connection and not to the database, so the statement has to
        // run on this same lease.
        sqlite3_db_config(lease->raw(), SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, &state);
        // An EXPECT lets the function go on after a failure, so the triggers are switched on again
        // before the connection goes back to the pool.
        EXPECT_EQ(sqlite3_exec(lease->raw(), text.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(lease->raw());
        sqlite3_db_config(lease->raw(), SQLITE_DBCONFIG_ENABLE_TRIGGER, 1, &state);
    }

    std::string snapshot_text(const std::string& project_id = P) {
        return call("ai_project_snapshot", json{{"projectId", project_id}}.dump());
    }
    // An error answer fails the test with its text and gives null, so it is not handed to the JSON
    // parser.
    json snapshot() {
        const std::string answer = snapshot_text();
        EXPECT_FALSE(answer.starts_with("ERR:")) << answer;
        return answer.starts_with("ERR:") ? json() : json::parse(answer);
    }
    // Gives null when the id is absent, which the tests use to show that a trashed task is left
    // out.
    json task_of(const json& answer, const std::string& id) {
        for (const auto& task : answer["tasks"]) {
            if (task["id"] == id) return task;
        }
        return nullptr;
    }
};

// The answer is compared as text, so the alphabetical order of the members at each level counts
// too. The reason of the waiting task is its two waiting texts joined by a blank, and values that
// are not set appear as null instead of being left out.
TEST_F(AiProjectSnapshot, AnswersTheProjectItsTasksAndTheirPlanInByteOrder) {
    EXPECT_EQ(
        snapshot_text(),
        replaced(
            R"({"date":"2024-03-02","project":{"id":"P","name":"搬家","outcome":"月底前入住",)"
            R"("planVersion":5,"version":2},"recentRecords":[],"recovery":null,"source":null,)"
            R"("tasks":[{"completionCriteria":"箱子封好","dependencies":[],"estimatedMinutes":30,)"
            R"("executionDate":null,"id":"K1","parentId":null,"plannedEnd":"2024-03-04",)"
            R"("plannedStart":"2024-03-03","status":"todo","statusReason":"","title":"打包",)"
            R"("version":0},{"completionCriteria":"","dependencies":["K1"],)"
            R"("estimatedMinutes":null,"executionDate":"2024-03-02","id":"K2","parentId":null,)"
            R"("plannedEnd":null,"plannedStart":null,"status":"waiting","statusReason":"房东 回电",)"
            R"("title":"等回电","version":1}],"timeZone":"Asia/Shanghai","truncated":false})"));
}

TEST_F(AiProjectSnapshot, OnlyALiveActiveProjectUnderItsExactIdIsAnswered) {
    const std::string where = " WHERE id='" + P + "'";
    struct Case {
        const char* name;
        std::string change;
    };
    const std::vector<Case> cases = {
        {"paused", "UPDATE projects SET status='paused'" + where},
        {"draft", "UPDATE projects SET status='draft'" + where},
        {"completed", "UPDATE projects SET status='completed'" + where},
        {"archived", "UPDATE projects SET archived_at='2024-02-02T00:00:00Z'" + where},
        {"cancelled", "UPDATE projects SET canceled=1" + where},
        {"deleted", "UPDATE projects SET deleted_at='2024-02-02T00:00:00Z'" + where},
    };
    for (const Case& c : cases) {
        // The triggers are off so that each case can set its one column directly, whatever else
        // the schema would demand or change.
        sql_without_triggers(c.change);
        EXPECT_EQ(snapshot_text(), kStale) << c.name;
        // All four columns are put back whichever one the case changed, and the next check proves
        // that the project is answered again, so a refusal cannot carry over into the next case.
        sql_without_triggers(
            "UPDATE projects SET status='active',archived_at=NULL,canceled=0,deleted_at=NULL" +
            where);
        EXPECT_FALSE(snapshot_text().starts_with("ERR:")) << c.name;
    }
    std::string upper = P;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // An unknown id, a text that is no id, the upper-case id and the id in braces all get the same
    // answer as a paused project. The id is compared as text and is not brought into a standard
    // form first.
    for (const std::string& id : {std::string("9f0e1d2c-3b4a-4596-8877-665544332211"),
                                  std::string("abc"), upper, "{" + P + "}"}) {
        EXPECT_EQ(snapshot_text(id), kStale) << id;
    }
}

TEST_F(AiProjectSnapshot, AtMostAHundredLiveTasksAreAnswered) {
    // With K1 and K2 from the setup these make exactly 100 live tasks. The seven trashed ones
    // added next would push the total over the limit if they were counted.
    for (int n = 0; n < 98; ++n) task(numbered_task(n), "任务", "2024-03-01T03:00:00Z");
    for (int n = 100; n < 107; ++n) {
        task(numbered_task(n), "已删", "2024-03-01T03:00:00Z");
        sql("UPDATE tasks SET deleted_at='2024-03-01T04:00:00Z' WHERE id='" + numbered_task(n) +
            "'");
    }
    const json answer = snapshot();
    EXPECT_EQ(answer["tasks"].size(), 100u);
    // K1 and K2 were created earlier and take the first two places, so the first added task is at
    // index 2.
    EXPECT_EQ(answer["tasks"][2]["id"], numbered_task(0));
    EXPECT_FALSE(answer["truncated"].get<bool>());

    task(numbered_task(98), "任务", "2024-03-01T03:00:00Z");
    // The 101st live task turns the whole answer into an error; the list is not cut and flagged as
    // long texts are.
    EXPECT_EQ(snapshot_text(), kTooLarge);
}

TEST_F(AiProjectSnapshot, TheZoneIsTheWorkspacesOrUtcAndMustBeAZoneName) {
    // Without a settings row the zone is UTC, and the same moment then falls on 2024-03-01, both
    // for the answer's date and for the instant in the plan of K2.
    sql("DELETE FROM workspace_settings");
    const json answer = snapshot();
    EXPECT_EQ(answer["timeZone"], "UTC");
    EXPECT_EQ(answer["date"], "2024-03-01");
    EXPECT_EQ(task_of(answer, K2)["executionDate"], "2024-03-01");

    // An unknown place, a real zone behind a path prefix and a real zone in the wrong case. All
    // three must fail with the error instead of falling back to UTC as a missing row does.
    for (const char* zone : {"Mars/Base", "posix/Asia/Shanghai", "asia/shanghai"}) {
        sql("DELETE FROM workspace_settings");
        sql(std::string("INSERT INTO workspace_settings(owner_id,time_zone) VALUES('$OWNER','") +
            zone + "')");
        EXPECT_EQ(snapshot_text(), kUnreadable) << zone;
    }
}

TEST_F(AiProjectSnapshot, TaskTextsAreCutInCharactersAndTheCutIsFlagged) {
    struct Case {
        std::string change;
        const char* member;
        std::size_t limit;
        bool truncated;
    };
    const std::string k1 = " WHERE id='" + K1 + "'";
    // The titles lie on both sides of the limit: 251 characters are cut to 250 and flagged, while
    // 250 stay whole without a flag. The criteria and the reason go one character over their own
    // limits.
    const std::vector<Case> cases = {
        {"UPDATE tasks SET title='" + repeated("搬", 251) + "'" + k1, "title", 250, true},
        {"UPDATE tasks SET title='" + repeated("搬", 250) + "'" + k1, "title", 250, false},
        {"UPDATE tasks SET completion_criteria='" + repeated("箱", 201) + "'" + k1,
         "completionCriteria", 200, true},
        {"UPDATE tasks SET status_reason='" + repeated("因", 301) + "'" + k1, "statusReason", 300,
         true},
    };
    for (const Case& c : cases) {
        sql(c.change);
        const json answer = snapshot();
        const std::string text = task_of(answer, K1)[c.member];
        // The first three bytes are one whole character. Repeating it up to the limit gives the
        // exact text expected, so a cut by bytes or in the middle of a character would fail.
        EXPECT_EQ(text, repeated(std::string(text, 0, 3), c.limit)) << c.change;
        EXPECT_EQ(answer["truncated"].get<bool>(), c.truncated) << c.change;
        // Restores the three texts, because a cut left over from one case would set the flag in a
        // case that expects none.
        sql("UPDATE tasks SET title='打包',completion_criteria='箱子封好',status_reason=''" + k1);
    }
}

TEST_F(AiProjectSnapshot, EstimateAndDateFollowTheNewestLiveItemAndThePlanValue) {
    sql("INSERT INTO daily_plan_items(id,owner_id,task_id,execution_date,time_zone,created_at,"
        "estimated_minutes) VALUES('i1','$OWNER','" +
        K1 + "','2024-03-05','Asia/Shanghai','2024-03-01T05:00:00Z',45)");
    // This item is newer than i1 but removed, so its 90 minutes and its date must not be used.
    sql("INSERT INTO daily_plan_items(id,owner_id,task_id,execution_date,time_zone,created_at,"
        "estimated_minutes,removed) VALUES('i2','$OWNER','" +
        K1 + "','2024-03-06','Asia/Shanghai','2024-03-01T06:00:00Z',90,1)");
    sql("INSERT INTO daily_plan_items(id,owner_id,task_id,execution_date,time_zone,created_at) "
        "VALUES('i3','$OWNER','" +
        K2 + "','2024-03-09','Asia/Shanghai','2024-03-01T05:00:00Z')");
    // A plan value of the kind week gives no single day, so the date has to come from the item i3.
    sql("UPDATE tasks SET plan_value='{\"kind\":\"week\"}',waiting_for='',waiting_note='' WHERE "
        "id='" +
        K2 + "'");
    const json answer = snapshot();
    const json k1 = task_of(answer, K1);
    // The estimate of the live item wins over the 30 minutes stored with the task.
    EXPECT_EQ(k1["estimatedMinutes"], 45);
    EXPECT_EQ(k1["executionDate"], "2024-03-05");
    const json k2 = task_of(answer, K2);
    EXPECT_EQ(k2["executionDate"], "2024-03-09");
    EXPECT_TRUE(k2["estimatedMinutes"].is_null());
    // Both waiting texts are empty now, and the blank that joins them remains.
    EXPECT_EQ(k2["statusReason"], " ");
    EXPECT_EQ(k2["status"], "waiting");

    // An item of the same time inserted later is the newer one; an item without an estimate
    // leaves the task's default estimate.
    sql("INSERT INTO daily_plan_items(id,owner_id,task_id,execution_date,time_zone,created_at) "
        "VALUES('i0','$OWNER','" +
        K1 + "','2024-03-07','Asia/Shanghai','2024-03-01T05:00:00Z')");
    sql("UPDATE tasks SET plan_value=NULL WHERE id='" + K1 + "'");
    const json later = task_of(snapshot(), K1);
    // The newest item alone decides: it has no estimate, so the task's own 30 is used and not the
    // 45 of the older item.
    EXPECT_EQ(later["estimatedMinutes"], 30);
    EXPECT_EQ(later["executionDate"], "2024-03-07");
}

TEST_F(AiProjectSnapshot, DependenciesComeFromOneReadInPredecessorOrder) {
    task(K0, "旧任务", "2024-03-01T00:30:00Z");
    // Added after the dependency on K1 although K0 sorts first, so the expected order cannot come
    // from the order of insertion.
    depends(K2, K0);
    sql("UPDATE tasks SET deleted_at='2024-03-01T03:00:00Z' WHERE id='" + K0 + "'");
    const std::string K4 = numbered_task(4), K5 = numbered_task(5);
    task(K4, "父任务", "2024-03-01T04:00:00Z");
    sql("INSERT INTO tasks(id,owner_id,title,project_id,parent_task_id,source,created_at) "
        "VALUES('" +
        K5 + "','$OWNER','子任务','" + P + "','" + K4 + "','temporary','2024-03-01T05:00:00Z')");
    const json answer = snapshot();
    ASSERT_EQ(answer["tasks"].size(), 4u);
    // The trashed predecessor is still listed here while it is missing from the tasks, so a reader
    // of the answer may meet a dependency id without a task.
    EXPECT_EQ(task_of(answer, K2)["dependencies"], (json{K0, K1}));
    EXPECT_TRUE(task_of(answer, K0).is_null());
    EXPECT_EQ(answer["tasks"][2]["id"], K4);
    EXPECT_EQ(answer["tasks"][3]["id"], K5);
    EXPECT_EQ(answer["tasks"][3]["parentId"], K4);
    // A task without predecessors has an empty list, not null.
    EXPECT_EQ(answer["tasks"][2]["dependencies"], json::array());
}

class AiProjectRecords : public AiProjectSnapshot {
  protected:
    const std::string R1 = "e1000000-0000-4000-8000-000000000001";
    const std::string R2 = "e2000000-0000-4000-8000-000000000002";
    const std::string R3 = "e3000000-0000-4000-8000-000000000003";
    const std::string R4 = "e4000000-0000-4000-8000-000000000004";

    // R1 on P alone; R2 on P and a task of another project; R3 on a trashed task of P alone,
    // and newer than R1; R4 deleted, on P.
    void four_records() {
        // The times are chosen so that the two records to be left out are the newest: R2 of 20
        // February and R4 of 25 February. Without the filters they would come first. Of the rest,
        // R3 of 15 February comes before R1 of 10 February.
        sql("INSERT INTO projects(id,owner_id,name,outcome,priority,version,created_at) VALUES('" +
            Q + "','$OWNER','别的','',1,0,'2024-02-01T00:00:00Z')");
        const std::string other = numbered_task(70);
        task(other, "别的任务", "2024-03-01T00:00:00Z", Q);
        task(K3, "已删", "2024-03-01T00:00:00Z");
        sql("UPDATE tasks SET deleted_at='2024-03-01T01:00:00Z' WHERE id='" + K3 + "'");
        record(R1, "2024-02-10T00:00:00Z");
        link(R1, "project", P);
        record(R2, "2024-02-20T00:00:00Z");
        link(R2, "project", P);
        link(R2, "task", other);
        record(R3, "2024-02-15T00:00:00Z");
        link(R3, "task", K3);
        record(R4, "2024-02-25T00:00:00Z", "记录", "'2024-02-26T00:00:00Z'");
        link(R4, "project", P);
    }
};

TEST_F(AiProjectRecords, OnlyRecordsOfTheProjectAloneAreAnsweredNewestFirst) {
    four_records();
    const json records = snapshot()["recentRecords"];
    // R2 is left out because one of its links leads to another project, even though it is linked
    // to this one too. R3 is kept although its task is in the trash.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].dump(), R"({"bodyExcerpt":"正文","id":")" + R3 +
                                     R"(","recordType":"note","title":"记录","truncated":false,)"
                                     R"("updatedAt":"2024-02-15T00:00:00Z","version":0})");
    EXPECT_EQ(records[1]["id"], R1);
}

TEST_F(AiProjectRecords, AtMostFiveRecordsAndTheirCutsAreFlagged) {
    for (int n = 1; n <= 6; ++n) {
        const std::string id = "e" + std::to_string(n) + "000000-0000-4000-8000-000000000009";
        // R6 is the oldest; R4 and R5 share a time and come in id order.
        const std::string at = n == 6 ? "2024-01-01T00:00:00Z"
                                      : "2024-02-0" + std::to_string(n < 5 ? n : 4) + "T00:00:00Z";
        record(id, at, n == 1 ? repeated("记", 121) : "记录");
        link(id, "project", P);
    }
    json answer = snapshot();
    ASSERT_EQ(answer["recentRecords"].size(), 5u);
    EXPECT_EQ(answer["recentRecords"][0]["id"], "e4000000-0000-4000-8000-000000000009");
    EXPECT_EQ(answer["recentRecords"][1]["id"], "e5000000-0000-4000-8000-000000000009");
    const json first = answer["recentRecords"][4];
    EXPECT_EQ(first["id"], "e1000000-0000-4000-8000-000000000009");
    EXPECT_EQ(first["title"], repeated("记", 120));
    EXPECT_TRUE(first["truncated"].get<bool>());
    // A cut in one record also sets the flag of the whole answer, while the other records keep
    // their own flags false.
    EXPECT_TRUE(answer["truncated"].get<bool>());
    EXPECT_FALSE(answer["recentRecords"][0]["truncated"].get<bool>());

    // The title is shortened again first, so the flag can now come from the body alone, whose 501
    // characters are cut to 500.
    sql("UPDATE records SET title='记录',body='" + repeated("文", 501) +
        "' WHERE id='e1000000-0000-4000-8000-000000000009'");
    answer = snapshot();
    EXPECT_EQ(answer["recentRecords"][4]["bodyExcerpt"], repeated("文", 500));
    EXPECT_TRUE(answer["recentRecords"][4]["truncated"].get<bool>());

    // The sixth record is left out without a cut.
    sql("UPDATE records SET body='正文'");
    EXPECT_FALSE(snapshot()["truncated"].get<bool>());
}

TEST_F(AiProjectSnapshot, TheRecoveryIsTheContextRowWithItsTextsCut) {
    sql("INSERT INTO project_context(project_id,definition_of_done,blocker_text,version,"
        "updated_at,next_action_cleared) VALUES('" +
        P + "','" + repeated("完", 1001) + "','卡住','3','2024-02-28T00:00:00Z',1)");
    sql("UPDATE project_context SET version=3");
    const json answer = snapshot();
    // The definition loses its last character and the flag is set. Texts that were not given come
    // back as empty strings, while the missing task id and review date are null.
    EXPECT_EQ(answer["recovery"].dump(),
              R"({"blockerText":"卡住","definitionOfDone":")" + repeated("完", 1000) +
                  R"(","lastContext":"","nextActionCleared":true,"nextActionTaskId":null,)"
                  R"("restartHint":"","reviewDate":null,"updatedAt":"2024-02-28T00:00:00Z",)"
                  R"("version":3,"waitingNote":""})");
    EXPECT_TRUE(answer["truncated"].get<bool>());
}

TEST_F(AiProjectRecords, TheSharedReadsServeAProjectInAnyStatus) {
    four_records();
    // The command would refuse a paused project, so the two reads are called directly; the check
    // of the status is not part of them.
    sql("UPDATE projects SET status='paused' WHERE id='" + P + "'");
    sql("INSERT INTO project_context(project_id,version,updated_at,last_context) VALUES('" + P +
        "',4,'2024-02-28T00:00:00Z','上次')");
    auto lease = db_->pool->acquire();
    ASSERT_TRUE(lease);
    auto context = read_recovery_context(*lease, db_->owner_id, P);
    ASSERT_TRUE(context) << context.error().text();
    ASSERT_TRUE(context->has_value());
    EXPECT_EQ((*context)->version, 4);
    EXPECT_EQ((*context)->last_context, "上次");
    auto records = read_scoped_records(*lease, db_->owner_id, P);
    ASSERT_TRUE(records) << records.error().text();
    // The records are reduced to pairs of id and version, still newest first, and the same filters
    // hold: R2 and R4 are missing here as well.
    EXPECT_EQ(record_versions(std::move(*records)),
              (std::vector<std::pair<std::string, std::int64_t>>{{R3, 0}, {R1, 0}}));

    // Project Q exists but has no context row. That is a successful read with an empty value and
    // not an error, so a caller has to test both.
    auto none = read_recovery_context(*lease, db_->owner_id, Q);
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->has_value());
}

}  // namespace
