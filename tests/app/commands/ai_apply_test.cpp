// ai_apply through the dispatcher: the rows one application writes, replays and reused ids,
// an existing project with its source capture, the staleness checks, all or nothing, and the
// log lines.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/commands/ai_plan_fixture.h"

namespace {

using namespace ai_plan_test;
using nlohmann::json;

// Check 1's receipt.
std::string receipt_m(bool undone = false) {
    // The receipt is compared as text, so the order of its members counts as well as their values.
    // The ids and the time are the fixture's constants, and undone is false unless the caller asks
    // otherwise.
    return R"({"operationId":")" + O + R"(","taskIds":[")" + T1 + R"(",")" + T2 + R"(",")" + T3 +
           R"("],"projectId":")" + J + R"(","sourceCaptureId":")" + C + R"(","resolutionId":")" +
           O + R"(","appliedAt":")" + A + R"(","undone":)" + (undone ? "true" : "false") + "}";
}

// The canonical text K of command M.
std::string text_k() {
    // The stored form differs from what the caller sent. M leaves out source, project and two of
    // the estimates, and they appear here as null; the notes and deadlines it leaves out stay out.
    // The empty notes of s2 are kept, and so are the blanks around names and titles.
    return R"({"operationId":")" + O + R"(","runId":")" + R +
           R"(","input":"周末搬家","source":null,"project":null,"newProject":{"id":")" + J +
           R"(","name":"  搬家  ","outcome":" 月底前入住"},"basisTasks":[],"tasks":[{"id":")" + T1 +
           R"(","key":"s1","title":" 打包 ","criteria":"箱子封好","estimatedMinutes":60,)"
           R"("dependsOn":[]},{"id":")" +
           T2 +
           R"(","key":"s2","title":"叫车","criteria":"订好车","estimatedMinutes":null,)"
           R"("dependsOn":["s1"],"notes":""},{"id":")" +
           T3 +
           R"(","key":"s3","title":"搬运","criteria":"全部到新家","estimatedMinutes":null,)"
           R"("dependsOn":["s1","s2"],"deadline":"2026-01-31"}],)"
           R"("reward":{"title":"奶茶","condition":"搬完当天"}})";
}

class AiApply : public AiPlanFixture {
  protected:
    // The log lines of ai_apply under O since `before` lines.
    std::size_t apply_lines_since(std::size_t before, bool sqlite_only = false) {
        // The whole log is read again on each call, and the caller passes the number of lines it
        // saw before the command, so lines of earlier cases are skipped.
        const auto lines = log_lines();
        std::size_t count = 0;
        for (std::size_t i = before; i < lines.size(); ++i) {
            if (lines[i].value("stage", "") == "ai_apply" &&
                lines[i].value("operationId", "") == O &&
                (!sqlite_only || lines[i].value("category", "") == "sqlite"))
                ++count;
        }
        // The count is returned when every new line matched, otherwise 0. With two new lines of
        // which one belongs to another operation, count is 1 against 2 and the answer is 0, so an
        // expected 1 also rules out stray lines.
        return lines.size() - before == count ? count : 0;
    }
};

TEST_F(AiApply, ANewProjectPlanWritesEveryRowOnceAndAnswersItsReceipt) {
    const std::string answer = apply(command_m());
    ASSERT_EQ(answer, receipt_m());

    // M names no source, so a capture is made from its input, already processed and resolved by
    // the operation O itself.
    EXPECT_EQ(rows("SELECT id,raw_text,state,version,resolution_id,created_at FROM captures"),
              (std::vector<std::string>{C + "|周末搬家|processed|1|" + O + "|" + A}));
    // The name loses its outer blanks, while the outcome keeps its leading one. The plan version
    // is 4 after three steps.
    EXPECT_EQ(rows("SELECT id,name,outcome,priority,version,plan_version,status,created_at FROM "
                   "projects"),
              (std::vector<std::string>{J + "|搬家| 月底前入住|1|0|4|active|" + A}));
    // Titles are trimmed here too. The notes go through quote() so that an empty string and NULL
    // look different: s2 sent empty notes and keeps them, while s1 and s3 sent none and get the
    // default text. The plain deadline date becomes an object with its kind.
    EXPECT_EQ(
        rows(
            "SELECT id,title,quote(notes),completion_criteria,default_estimated_minutes,project_id,"
            "status,source,created_at,source_capture_id,task_rank,deadline_value,version FROM "
            "tasks ORDER BY task_rank"),
        (std::vector<std::string>{
            T1 + "|打包|'" + kDefaultNotes + "'|箱子封好|60|" + J + "|todo|temporary|" + A + "|" +
                C + "|1|NULL|0",
            T2 + "|叫车|''|订好车|NULL|" + J + "|todo|temporary|" + A + "|" + C + "|2|NULL|0",
            T3 + "|搬运|'" + kDefaultNotes + "'|全部到新家|NULL|" + J + "|todo|temporary|" + A +
                "|" + C + R"(|3|{"date":"2026-01-31","kind":"date"}|0)"}));
    // Reading by rowid also checks the order of insertion: step by step, and within s3 in the
    // order of its dependsOn list.
    EXPECT_EQ(rows("SELECT task_id,predecessor_id FROM task_dependencies ORDER BY rowid"),
              (std::vector<std::string>{T2 + "|" + T1, T3 + "|" + T1, T3 + "|" + T2}));
    EXPECT_EQ(rows("SELECT id,title,record_type,source_capture_id,version,created_at,updated_at,"
                   "deleted_at FROM records"),
              (std::vector<std::string>{W + "|奖励约定：奶茶|idea|" + C + "|0|" + A + "|" + A +
                                        "|NULL"}));
    EXPECT_EQ(text("SELECT body FROM records"), kRewardBody);
    EXPECT_EQ(rows("SELECT record_id,target_type,target_id FROM record_links"),
              (std::vector<std::string>{W + "|project|" + J}));
    EXPECT_EQ(rows("SELECT id,capture_id,created_at,undone_at FROM resolutions"),
              (std::vector<std::string>{O + "|" + C + "|" + A + "|NULL"}));
    // The outputs keep the titles as sent, so " 打包 " still has the blanks that the task row lost,
    // and the reward stands under its bare title without the prefix of its record. The reward body
    // goes through dump() because its line breaks must be escaped inside JSON.
    EXPECT_EQ(text("SELECT outputs FROM resolutions"),
              R"([{"body":"箱子封好","id":")" + T1 +
                  R"(","kind":"task","title":" 打包 "},{"body":"订好车","id":")" + T2 +
                  R"(","kind":"task","title":"叫车"},{"body":"全部到新家","id":")" + T3 +
                  R"(","kind":"task","title":"搬运"},{"body":)" + json(kRewardBody).dump() +
                  R"(,"id":")" + W + R"(","kind":"record","title":"奶茶"}])");
    EXPECT_EQ(rows("SELECT operation_id,run_id,reward_record_id FROM ai_applications"),
              (std::vector<std::string>{O + "|" + R + "|" + W}));
    EXPECT_EQ(text("SELECT command_json FROM ai_applications"), text_k());
    EXPECT_EQ(text("SELECT receipt_json FROM ai_applications"), answer);
    // The owner id differs between databases, so the query compares it and expects 1 instead of
    // printing it.
    EXPECT_EQ(rows("SELECT id,owner_id='$OWNER',entity_id,kind,occurred_at,payload FROM "
                   "content_events"),
              (std::vector<std::string>{O + "|1|" + C + "|ai_apply|" + A + "|" + text_k()}));
    // The event and the outbox entry share the id O and carry the same canonical text as the
    // application row.
    EXPECT_EQ(rows("SELECT operation_id,kind,payload,created_at,protocol_version FROM sync_outbox"),
              (std::vector<std::string>{O + "|ai_apply|" + text_k() + "|" + A + "|1"}));
    // A successful application writes no log line.
    EXPECT_TRUE(log_lines().empty());
}

TEST_F(AiApply, ARepeatedCommandReplaysAndAReusedIdOrRunIsRefused) {
    ASSERT_EQ(apply(command_m()), receipt_m());
    // Taken after the first application, so the later comparison covers the replay, both refusals
    // and the receipt read together.
    const auto before = dump();

    // The same command with its members in another order and blanks between them.
    std::string shuffled =
        "{ \"command\" : {\"reward\":{\"condition\":\"搬完当天\",\"title\":\"奶茶\"}, ";
    json reordered = command_m();
    reordered.erase("reward");
    // The text so far has opened the command object and written the reward, so substr(1) drops the
    // opening brace of the dumped rest. dump(1) adds the line breaks and blanks that a comparison
    // of raw text would trip over.
    shuffled += reordered.dump(1).substr(1) + " }";
    EXPECT_EQ(call("ai_apply", shuffled), receipt_m());

    json changed = command_m();
    // One trailing blank is enough to make it another command, although a title loses such blanks
    // when its task is written. The comparison is therefore on the command and not on the rows it
    // would give.
    changed["tasks"][1]["title"] = "叫车 ";
    EXPECT_EQ(apply(changed), "ERR:AI_OPERATION_CHANGED");
    json rerun = command_m();
    // A new operation id with the old run R gets past the check on the operation but is stopped by
    // the run, so one run cannot be applied twice under two ids.
    rerun["operationId"] = id(9);
    EXPECT_EQ(apply(rerun), "ERR:AI_ALREADY_APPLIED");
    EXPECT_EQ(call("ai_receipt", json{{"operationId", O}}.dump()), receipt_m());

    EXPECT_EQ(dump(), before);
    const auto lines = log_lines();
    // Two lines for four calls: the refusals are logged under the id each of them sent, while the
    // replay and the receipt read leave nothing.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["operationId"], O);
    EXPECT_EQ(lines[1]["operationId"], id(9));
}

TEST_F(AiApply, AReplayWhoseStoredReceiptCannotBeReadIsUnconfirmed) {
    ASSERT_EQ(apply(command_m()), receipt_m());
    // The text is still valid JSON but lacks most members of a receipt, so the replay finds the
    // application and cannot answer from it.
    sql("UPDATE ai_applications SET receipt_json='{\"operationId\":\"x\"}'");
    const auto before = dump();
    // The command itself is unchanged, so the answer is neither a changed operation nor a second
    // application. The caller learns that the result is not confirmed, and the damaged row stays
    // as it is.
    EXPECT_EQ(apply(command_m()), "ERR:AI_APPLY_UNCONFIRMED");
    EXPECT_EQ(dump(), before);
    EXPECT_EQ(apply_lines_since(0), 1u);
}

TEST_F(AiApply, AnExistingProjectTakesTheStepsAfterItsHighestRankAndTheSourceIsProcessed) {
    // The highest rank in the project is 7 and belongs to the trashed task E; the live task F has
    // rank 2.
    existing_project();
    const std::string answer = apply(command_n());
    ASSERT_EQ(answer, R"({"operationId":")" + O + R"(","taskIds":[")" + T1 + R"(",")" + T2 +
                          R"("],"projectId":")" + P + R"(","sourceCaptureId":")" + S +
                          R"(","resolutionId":")" + O + R"(","appliedAt":")" + A +
                          R"(","undone":false})");
    // The filter on the creation time leaves out E and F. The steps get ranks 8 and 9, so trashed
    // tasks count when the highest rank is sought; counting live ones alone would give 3 and 4.
    EXPECT_EQ(rows("SELECT id,task_rank,project_id,source_capture_id,notes FROM tasks WHERE "
                   "created_at='" +
                   std::string(A) + "' ORDER BY task_rank"),
              (std::vector<std::string>{T1 + "|8|" + P + "|" + S + "|" + kDefaultNotes,
                                        T2 + "|9|" + P + "|" + S + "|" + kDefaultNotes}));
    // The project's own version stays at 3, while two new steps take the plan version from 10 to
    // 13.
    EXPECT_EQ(rows("SELECT version,plan_version FROM projects"),
              (std::vector<std::string>{"3|13"}));
    // No second capture is made: S itself is processed, and its version goes from 2 to 3.
    EXPECT_EQ(rows("SELECT id,state,version,resolution_id FROM captures"),
              (std::vector<std::string>{S + "|processed|3|" + O}));
    EXPECT_EQ(number("SELECT count(*) FROM records"), 0);
    EXPECT_EQ(number("SELECT count(*) FROM record_links"), 0);
    // Without a reward the application row must hold a real NULL, which an empty text would not
    // satisfy.
    EXPECT_EQ(text("SELECT reward_record_id IS NULL FROM ai_applications"), "1");
    EXPECT_EQ(rows("SELECT task_id,predecessor_id FROM task_dependencies"),
              (std::vector<std::string>{T2 + "|" + T1}));
}

TEST_F(AiApply, AMovedProjectTaskRecoveryOrSourceIsStaleAndChangesNothing) {
    const std::string p = " WHERE id='" + P + "'";
    const std::string f = " WHERE id='" + F + "'";
    const std::string s = " WHERE id='" + S + "'";
    // Task writes raise the plan version through the schema; the cases that move something
    // else put it back.
    const std::string plan_back = ";UPDATE projects SET plan_version=10" + p;
    const std::string R1 = "a0000000-0000-4000-8000-0000000000d1";
    // One context row at version 1 and one record at version 0 linked to the project, which is the
    // state that recovery_basis describes.
    const std::string with_recovery =
        "INSERT INTO project_context(project_id,version,updated_at) VALUES('" + P +
        "',1,'2026-01-01T00:00:00Z');INSERT INTO records(id,owner_id,title,body,record_type,"
        "created_at,updated_at) VALUES('" +
        R1 +
        "','$OWNER','记录','','note','2026-01-01T00:00:00Z','2026-01-01T00:00:00Z');"
        "INSERT INTO record_links(record_id,target_type,target_id) VALUES('" +
        R1 + "','project','" + P + "')";
    const json recovery_basis =
        json::parse(R"({"version":1,"records":[{"id":")" + R1 + R"(","version":0}]})");
    struct Case {
        const char* name;
        std::string change;
        std::function<void(json&)> command;
        std::string answer;  // "" when applied
    };
    // For the cases that move the database and send command N as it is.
    const auto same = [](json&) {};
    // Draft and paused projects still take a plan, while completed, archived, cancelled and
    // trashed ones do not. Some changes leave every number alone: the edited source text differs
    // by one trailing blank and its statement sets no version, so the text itself has to be
    // compared.
    const std::vector<Case> cases = {
        {"version moved", "UPDATE projects SET version=4" + p, same, "AI_STALE_PROJECT"},
        {"plan version moved", "UPDATE projects SET plan_version=11" + p, same, "AI_STALE_PROJECT"},
        {"completed",
         "UPDATE tasks SET status='completed'" + f + ";UPDATE projects SET status='completed'" + p +
             plan_back,
         same, "AI_STALE_PROJECT"},
        {"archived", "UPDATE projects SET archived_at='2026-01-04T00:00:00Z'" + p, same,
         "AI_STALE_PROJECT"},
        {"cancelled", "UPDATE projects SET canceled=1" + p, same, "AI_STALE_PROJECT"},
        {"trashed", "UPDATE projects SET deleted_at='2026-01-04T00:00:00Z'" + p, same,
         "AI_STALE_PROJECT"},
        {"draft", "UPDATE projects SET status='draft'" + p, same, ""},
        {"paused", "UPDATE projects SET status='paused'" + p, same, ""},
        {"a task added",
         "INSERT INTO tasks(id,owner_id,title,project_id,source,created_at) VALUES('" + id(50) +
             "','$OWNER','新任务','" + P + "','temporary','2026-01-04T00:00:00Z')" + plan_back,
         same, "AI_STALE_PROJECT"},
        {"F renamed", "UPDATE tasks SET title='改名',version=1" + f + plan_back, same,
         "AI_STALE_PROJECT"},
        {"F trashed", "UPDATE tasks SET deleted_at='2026-01-04T00:00:00Z'" + f + plan_back, same,
         "AI_STALE_PROJECT"},
        {"F twice in the basis", "",
         [&](json& c) { c["basisTasks"].push_back(c["basisTasks"][0]); }, "AI_STALE_PROJECT"},
        {"S processed", "UPDATE captures SET state='processed'" + s, same, "AI_STALE_SOURCE"},
        {"S at version 3", "UPDATE captures SET version=3" + s, same, "AI_STALE_SOURCE"},
        {"S text edited", "UPDATE captures SET raw_text='整理车库 '" + s, same, "AI_STALE_SOURCE"},
        {"S deleted by sync", "UPDATE captures SET sync_deleted=1" + s, same, "AI_STALE_SOURCE"},
        {"no capture S", "DELETE FROM captures" + s, same, "AI_STALE_SOURCE"},
        {"basis tasks without a project", "",
         [](json& c) {
             // The basis tasks stay in the command without a project they could belong to. The
             // dependency is cleared as well, so that it cannot be the reason for the refusal.
             c.erase("project");
             c["tasks"][1]["dependsOn"] = json::array();
         },
         "AI_INVALID_COMMAND"},
        {"recovery as seen", with_recovery, [&](json& c) { c["basisRecovery"] = recovery_basis; },
         ""},
        {"recovery without a version", with_recovery,
         [&](json& c) {
             c["basisRecovery"] = recovery_basis;
             // The context row exists at version 1, so a basis that claims to have seen none is
             // stale.
             c["basisRecovery"]["version"] = nullptr;
         },
         "AI_STALE_PROJECT"},
        {"recovery record moved", with_recovery,
         [&](json& c) {
             c["basisRecovery"] = recovery_basis;
             // The stored record is at version 0, so 1 does not match although the context version
             // does.
             c["basisRecovery"]["records"][0]["version"] = 1;
         },
         "AI_STALE_PROJECT"},
        {"recovery without its record", with_recovery,
         [&](json& c) {
             c["basisRecovery"] = recovery_basis;
             // The basis must name the linked records in full; leaving one out counts as a change
             // just like a wrong version.
             c["basisRecovery"]["records"] = json::array();
         },
         "AI_STALE_PROJECT"},
    };
    for (const Case& c : cases) {
        // The cases share one database and the same operation id. If the application row of the
        // draft case stayed, the paused case would be answered as a replay and prove nothing. Rows
        // that refer to others go first, links before records and tasks before projects.
        sql("DELETE FROM record_links;DELETE FROM records;DELETE FROM project_context;"
            "DELETE FROM task_dependencies;DELETE FROM ai_applications;DELETE FROM resolutions;"
            "DELETE FROM content_events;DELETE FROM sync_outbox;DELETE FROM tasks;"
            "DELETE FROM captures;DELETE FROM projects");
        existing_project();
        if (!c.change.empty()) sql(c.change);
        json command = command_n();
        c.command(command);
        // Taken after the case's own change, so the comparison shows what the command did and not
        // what the case set up.
        const auto before = dump();
        const std::size_t lines = log_lines().size();
        const std::string answer = apply(command);
        // An applied case is checked by the start of its receipt alone, since the rows it writes
        // are covered by the tests above.
        if (c.answer.empty()) {
            EXPECT_TRUE(answer.starts_with(R"({"operationId")")) << c.name << ": " << answer;
            continue;
        }
        EXPECT_EQ(answer, "ERR:" + c.answer) << c.name;
        EXPECT_EQ(dump(), before) << c.name;
        EXPECT_EQ(apply_lines_since(lines), 1u) << c.name;
    }
}

TEST_F(AiApply, AFailingWriteLeavesTheDatabaseAsItWas) {
    struct Case {
        const char* name;
        std::string fault;
    };
    // Each planted row takes an id that the plan needs for a row of its own: its second task, its
    // outbox entry or its reward record. The command is valid in itself, so the collision shows up
    // while writing.
    const std::vector<Case> cases = {
        {"task T2 exists", "INSERT INTO tasks(id,owner_id,title,source,created_at) VALUES('" + T2 +
                               "','$OWNER','已有','temporary','2026-01-01T00:00:00Z')"},
        {"O in the outbox",
         "INSERT INTO sync_outbox(operation_id,owner_id,device_id,protocol_version,kind,payload,"
         "created_at) SELECT '" +
             O +
             "',owner_id,device_id,1,'capture_task','{}','2026-01-01T00:00:00Z' FROM "
             "local_profile"},
        {"record W exists",
         "INSERT INTO records(id,owner_id,title,body,record_type,created_at,updated_at) VALUES('" +
             W + "','$OWNER','已有','','note','2026-01-01T00:00:00Z','2026-01-01T00:00:00Z')"},
    };
    for (const Case& c : cases) {
        sql(c.fault);
        const auto before = dump();
        const std::size_t lines = log_lines().size();
        EXPECT_EQ(apply(command_m()), "ERR:AI_APPLY_UNCONFIRMED") << c.name;
        EXPECT_EQ(dump(), before) << c.name;
        // The line must carry the sqlite category, which sets a failed write apart from a refusal
        // by the checks.
        EXPECT_EQ(apply_lines_since(lines, true), 1u) << c.name;
        sql("DELETE FROM tasks;DELETE FROM sync_outbox;DELETE FROM records");
    }
    // The same operation id succeeds once the planted rows are gone, so the failed attempts left
    // nothing that would count as an application or a replay.
    EXPECT_EQ(apply(command_m()), receipt_m());
}

TEST_F(AiApply, APlanWithoutAProjectRanksAfterTheLooseTasksAndLinksNoReward) {
    existing_project();
    // The trashed loose task has rank 5 and the live one rank 3, while the project's task E has
    // rank 7. The steps must start at 6, which shows that trashed loose tasks count and tasks of a
    // project do not.
    sql("INSERT INTO tasks(id,owner_id,title,source,created_at,task_rank,deleted_at) VALUES('" +
        id(60) +
        "','$OWNER','散任务','temporary','2026-01-01T00:00:00Z',5,'2026-01-02T00:00:00Z')");
    sql("INSERT INTO tasks(id,owner_id,title,source,created_at,task_rank) VALUES('" + id(61) +
        "','$OWNER','散任务','temporary','2026-01-01T00:00:00Z',3)");
    const auto projects = rows("SELECT * FROM projects");
    json command = command_m();
    command.erase("newProject");
    // The steps are made independent, so the plan is judged without a project and without
    // dependencies.
    for (auto& step : command["tasks"]) step["dependsOn"] = json::array();
    const std::string answer = apply(command);
    ASSERT_TRUE(answer.starts_with(R"({"operationId")")) << answer;
    EXPECT_EQ(json::parse(answer)["projectId"], nullptr);
    EXPECT_EQ(rows("SELECT task_rank,project_id FROM tasks WHERE created_at='" + std::string(A) +
                   "' ORDER BY task_rank"),
              (std::vector<std::string>{"6|NULL", "7|NULL", "8|NULL"}));
    // The reward record is still written; it merely has no project to be linked to.
    EXPECT_EQ(number("SELECT count(*) FROM records WHERE id='" + W + "'"), 1);
    EXPECT_EQ(number("SELECT count(*) FROM record_links"), 0);
    // All columns are compared, so the plan version of the existing project has not moved either.
    EXPECT_EQ(rows("SELECT * FROM projects"), projects);
}

TEST_F(AiApply, APlanRefusedByItsShapeIsLoggedAndAnsweredAsItsCode) {
    json command = command_m();
    // The value is a whole number of the right type, so the argument reader takes it and the
    // command's own check refuses it with a code.
    command["tasks"][0]["estimatedMinutes"] = 481;
    EXPECT_EQ(apply(command), "ERR:AI_INVALID_COMMAND");
    command = command_m();
    // The braces build a list with one key. Step s1 now waits for s3, which itself waits for s1,
    // so no order of the steps would work.
    command["tasks"][0]["dependsOn"] = json{"s3"};
    EXPECT_EQ(apply(command), "ERR:AI_INVALID_DEPENDENCIES");
    // Unlike faults of the argument reader, both refusals are logged, one line each.
    ASSERT_EQ(apply_lines_since(0), 2u);
    EXPECT_EQ(number("SELECT count(*) FROM ai_applications"), 0);
}

}  // namespace
