// ai_undo through the dispatcher: what an undo changes and leaves, an undo repeated, the uses
// that refuse it, ids that find no application, all or nothing, and plans of other shapes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/commands/ai_plan_fixture.h"

namespace {

using namespace ai_plan_test;
using nlohmann::json;

// V and V2 identify undo requests, while O identifies the application being undone. An undo takes
// both: its own id first, then the application's.
const std::string V = "b1c2d3e4-f5a6-4b7c-8d9e-0f1a2b3c4d5e";
const std::string V2 = "c2d3e4f5-a6b7-4c8d-9e0f-1a2b3c4d5e6f";
// The form in which the clock instant set in SetUp is stored: three fractional digits and a
// numeric offset in place of Z.
constexpr const char* U = "2026-01-06T09:30:00.500+00:00";

// Command X: source S, project P with its task F, steps T1, T2 (after T1) and T3, a reward.
json command_x() {
    // T3 depends on nothing, so X still makes a single dependency row, T2 after T1. That is why
    // expect_undone counts one dependency among the lost rows.
    json command = command_n();
    command["tasks"].push_back(json::parse(R"({"id":")" + T3 +
                                           R"(","key":"s3","title":"扫地","criteria":"地面干净",)"
                                           R"("dependsOn":[]})"));
    command["reward"] = json::parse(R"({"title":"奶茶","condition":"搬完当天"})");
    return command;
}

// Each test starts with X applied and not yet undone. Tests compare whole dumps, so a stray write
// to any dumped table shows up even when the answer is right.
class AiUndo : public AiPlanFixture {
  protected:
    // D0, then X applied, then the clock moved on to U.
    void SetUp() override {
        // The order matters. The project must exist before d0_ is taken, or it would look like
        // part of X. The clock moves only after the apply, so a row stamped U can only have been
        // stamped by the undo.
        AiPlanFixture::SetUp();
        existing_project();
        d0_ = dump();
        receipt_ = apply(command_x());
        ASSERT_TRUE(receipt_.starts_with(R"({"operationId")")) << receipt_;
        set_fixed_time(instant_of("2026-01-06T09:30:00.5Z"));
    }

    // Returns the number of matching lines only if every line logged from index before onwards
    // matches, otherwise 0. With two new lines of which one matches, the count is 1 but the result
    // is 0, so a result of 1 means exactly one new line, and the right one. The index must not
    // exceed the current number of lines.
    std::size_t undo_lines_since(std::size_t before, const std::string& operation_id,
                                 bool sqlite_only = false) {
        const auto lines = log_lines();
        std::size_t count = 0;
        for (std::size_t i = before; i < lines.size(); ++i) {
            if (lines[i].value("stage", "") == "ai_undo" &&
                lines[i].value("operationId", "") == operation_id &&
                (!sqlite_only || lines[i].value("category", "") == "sqlite"))
                ++count;
        }
        return lines.size() - before == count ? count : 0;
    }

    // The undo of X with V has changed exactly what it should since `after_x`, the dump after X.
    void expect_undone(const std::vector<std::string>& after_x,
                       const std::vector<json>& rows_after_x) {
        // gained(a, b) gives the rows of b that a lacks, so the first call lists what the undo
        // replaced or removed and the second what it wrote. Eight rows are rewritten and appear in
        // both lists. The deleted dependency makes nine in the first, the outbox row of V nine in
        // the second.
        const auto now = dump();
        EXPECT_EQ(gained(now, after_x).size(), 9u);  // P, S, three tasks, dependency, W, ...
        EXPECT_EQ(gained(after_x, now).size(), 9u);  // ... resolution, application; outbox V
        // Each expectation starts as a copy of the row after X, with only the columns the undo may
        // touch overwritten. An unexpected change in any other column therefore fails the
        // comparison. The indices follow the order of rows_after_x(): 0 project, 1 capture, 2 to 4
        // tasks, 5 record, 6 resolution, 7 application.
        json project = rows_after_x[0];
        project["plan_version"] = 18;
        EXPECT_EQ(row_of("projects", "id='" + P + "'"), project);
        json capture = rows_after_x[1];
        capture["state"] = "pending";
        capture["version"] = 4;
        capture["resolution_id"] = nullptr;
        EXPECT_EQ(row_of("captures", "id='" + S + "'"), capture);
        // The tasks stay in the table, cancelled and marked deleted at U. Only the dependency row
        // is really removed.
        for (std::size_t i = 0; i < 3; ++i) {
            json task = rows_after_x[2 + i];
            task["status"] = "cancelled";
            task["deleted_at"] = U;
            task["version"] = 1;
            EXPECT_EQ(row_of("tasks", "id='" + task["id"].get<std::string>() + "'"), task);
        }
        EXPECT_EQ(number("SELECT count(*) FROM task_dependencies"), 0);
        json record = rows_after_x[5];
        record["deleted_at"] = U;
        record["version"] = 1;
        EXPECT_EQ(row_of("records", "id='" + W + "'"), record);
        json resolution = rows_after_x[6];
        resolution["undone_at"] = U;
        EXPECT_EQ(row_of("resolutions", "id='" + O + "'"), resolution);
        json application = rows_after_x[7];
        std::string receipt = receipt_;
        // "undone":false is 14 characters long, so the replacement swaps exactly that pair. The
        // rest of the stored receipt must stay the same to the byte, appliedAt included.
        receipt.replace(receipt.find(R"("undone":false)"), 14, R"("undone":true)");
        application["receipt_json"] = receipt;
        EXPECT_EQ(row_of("ai_applications", "operation_id='" + O + "'"), application);
        // Columns come back joined by a bar. The queued payload names the application, while the
        // row itself is keyed by the undo's own id.
        EXPECT_EQ(rows("SELECT kind,payload,created_at,protocol_version FROM sync_outbox WHERE "
                       "operation_id='" +
                       V + "'"),
                  (std::vector<std::string>{"ai_undo|{\"applyOperationId\":\"" + O + "\"}|" +
                                            std::string(U) + "|1"}));
    }
    // Reads the database as it is at the moment of the call, so it must run after the apply and
    // before the undo. expect_undone relies on the positions: when adding a row, append it or
    // adjust the indices there.
    std::vector<json> rows_after_x() {
        return {row_of("projects", "id='" + P + "'"),
                row_of("captures", "id='" + S + "'"),
                row_of("tasks", "id='" + T1 + "'"),
                row_of("tasks", "id='" + T2 + "'"),
                row_of("tasks", "id='" + T3 + "'"),
                row_of("records", "id='" + W + "'"),
                row_of("resolutions", "id='" + O + "'"),
                row_of("ai_applications", "operation_id='" + O + "'")};
    }

    std::vector<std::string> d0_;
    std::string receipt_;
};

TEST_F(AiUndo, TakesBackEveryRowTheApplicationMadeAndLeavesTheRest) {
    const auto after_x = dump();
    const auto x_rows = rows_after_x();
    ASSERT_EQ(undo(V, O), "null");
    expect_undone(after_x, x_rows);
    // Against the state before X: P and S are as they were but for their versions, and the rows
    // the undo leaves are X's own.
    for (const std::string& row : gained(dump(), d0_)) {
        EXPECT_TRUE(row.starts_with("projects:") || row.starts_with("captures:")) << row;
    }
    EXPECT_TRUE(log_lines().empty());
}

TEST_F(AiUndo, AnUndoneApplicationStaysUndoneAndItsCommandReplaysTheUndoneReceipt) {
    ASSERT_EQ(undo(V, O), "null");
    const auto undone = dump();
    // The repeat succeeds with the same undo id and with a fresh one. The equal dumps at the end
    // show that V2 did not even queue an outbox row.
    EXPECT_EQ(undo(V, O), "null");
    EXPECT_EQ(undo(V2, O), "null");
    std::string receipt = receipt_;
    receipt.replace(receipt.find(R"("undone":false)"), 14, R"("undone":true)");
    // Sending X again returns the stored receipt, now marked undone. It does not bring the tasks
    // back.
    EXPECT_EQ(apply(command_x()), receipt);
    EXPECT_EQ(call("ai_receipt", json{{"operationId", O}}.dump()), receipt);
    EXPECT_EQ(dump(), undone);
}

// A test name and the SQL that simulates a later use of what X made. The change may hold several
// statements separated by semicolons.
struct ConflictCase {
    const char* name;
    std::string change;
};

class AiUndoConflict : public AiUndo, public ::testing::WithParamInterface<ConflictCase> {};

TEST_P(AiUndoConflict, AnythingUsedSinceRefusesAndChangesNothing) {
    sql(GetParam().change);
    // Taken after the simulated use, so the comparison isolates the refused undo. The single log
    // line must carry the undo's id V, not O.
    const auto before = dump();
    EXPECT_EQ(undo(V, O), "ERR:AI_UNDO_CONFLICT");
    EXPECT_EQ(dump(), before);
    EXPECT_EQ(undo_lines_since(0, V), 1u);
}

// Carries its own SQL quotes, so it is concatenated bare into the statements below.
const std::string kAt = "'2026-01-05T09:00:00Z'";
std::string where_id(const std::string& id) { return " WHERE id='" + id + "'"; }
// R9 serves as a record id in one case and a task id in another. The cases cannot collide, because
// SetUp applies X anew for each.
const std::string R9 = "d0000000-0000-4000-8000-0000000000a9";
const std::string G = "d0000000-0000-4000-8000-0000000000a8";

// Three kinds of use refuse the undo: a changed row that X made, a row elsewhere that refers to
// one, and a source capture that has moved on. A reference counts even if it is itself withdrawn,
// as with the plan item marked removed. For the capture, a different version alone is enough, even
// when its resolution is still that of X.
INSTANTIATE_TEST_SUITE_P(
    Uses, AiUndoConflict,
    ::testing::Values(
        ConflictCase{"T1 renamed", "UPDATE tasks SET title='改名',version=1" + where_id(T1)},
        ConflictCase{"T3 completed", "UPDATE tasks SET status='completed'" + where_id(T3)},
        ConflictCase{"T2 trashed", "UPDATE tasks SET deleted_at=" + kAt + where_id(T2)},
        ConflictCase{"T1 planned, then removed",
                     "INSERT INTO daily_plan_items(id,owner_id,task_id,execution_date,time_zone,"
                     "created_at) VALUES('i1','$OWNER','" +
                         T1 + "','2026-01-06','UTC'," + kAt +
                         ");UPDATE daily_plan_items SET removed=1"},
        ConflictCase{"T2 scheduled",
                     "INSERT INTO project_schedules(owner_id,task_id,start_date,end_date) "
                     "VALUES('$OWNER','" +
                         T2 + "','2026-01-06','2026-01-07')"},
        ConflictCase{"T1 journalled",
                     "INSERT INTO domain_events(id,owner_id,task_id,kind,occurred_at,payload) "
                     "VALUES('e1','$OWNER','" +
                         T1 + "','task_scheduled'," + kAt + ",'{}')"},
        ConflictCase{"a record linked to T3",
                     "INSERT INTO records(id,owner_id,title,body,record_type,created_at,"
                     "updated_at) VALUES('" +
                         R9 + "','$OWNER','记录','','note'," + kAt + "," + kAt +
                         ");INSERT INTO record_links(record_id,target_type,target_id) VALUES('" +
                         R9 + "','task','" + T3 + "')"},
        ConflictCase{"a subtask under T3",
                     "INSERT INTO tasks(id,owner_id,title,project_id,parent_task_id,source,"
                     "created_at) VALUES('" +
                         R9 + "','$OWNER','子任务','" + P + "','" + T3 + "','temporary'," + kAt +
                         ")"},
        ConflictCase{"T3 the next action",
                     "INSERT INTO project_context(project_id,next_action_task_id,updated_at) "
                     "VALUES('" +
                         P + "','" + T3 + "'," + kAt + ")"},
        ConflictCase{
            "T1 in a goal",
            "INSERT INTO cultivation_goal_tasks(owner_id,task_id) VALUES('$OWNER','" + T1 + "')"},
        ConflictCase{"T1 in an achievement",
                     "INSERT INTO cultivation_achievements(id,owner_id,milestone,reward,"
                     "created_at) VALUES('" +
                         G + "','$OWNER','阶段','奖励'," + kAt +
                         ");INSERT INTO cultivation_achievement_tasks(achievement_id,owner_id,"
                         "task_id) VALUES('" +
                         G + "','$OWNER','" + T1 + "')"},
        ConflictCase{"T1 in an agreement's tasks",
                     "INSERT INTO cultivation_reward_agreements(id,owner_id,milestone,reward,"
                     "status,binding_mode,task_ids,created_at) VALUES('" +
                         G + "','$OWNER','阶段','奖励','locked','tasks','[\"" + T1 + "\"]'," + kAt +
                         ")"},
        ConflictCase{"an agreement sourced from the application",
                     "INSERT INTO cultivation_reward_agreements(id,owner_id,milestone,reward,"
                     "status,binding_mode,source_application_id,created_at) VALUES('" +
                         G + "','$OWNER','阶段','奖励','wish','wish','" + O + "'," + kAt + ")"},
        ConflictCase{"a dependency on older work",
                     "INSERT INTO task_dependencies(owner_id,task_id,predecessor_id) "
                     "VALUES('$OWNER','" +
                         T3 + "','" + F + "')"},
        ConflictCase{"W edited", "UPDATE records SET title='改过',version=1" + where_id(W)},
        ConflictCase{"W trashed", "UPDATE records SET deleted_at=" + kAt + where_id(W)},
        ConflictCase{"S processed again",
                     "UPDATE captures SET resolution_id='" + V2 + "',version=4" + where_id(S)},
        ConflictCase{"S at another version", "UPDATE captures SET version=4" + where_id(S)},
        ConflictCase{"S deleted by sync", "UPDATE captures SET sync_deleted=1" + where_id(S)}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so "T1 planned,
        // then removed" becomes T1_planned__then_removed. Two case names that differ only in
        // punctuation would clash.
        std::string name;
        for (char c : std::string(info.param.name)) name += std::isalnum(c) ? c : '_';
        return name;
    });

// T1 does appear in the stored text, but as a value inside an object. Only the elements of an
// array count as bound tasks, so the undo goes through, unlike the agreement case above.
TEST_F(AiUndo, AnAgreementTaskListThatIsNoArrayBindsNothing) {
    sql("INSERT INTO cultivation_reward_agreements(id,owner_id,milestone,reward,status,"
        "binding_mode,task_ids,created_at) VALUES('" +
        G + "','$OWNER','阶段','奖励','locked','tasks','{\"t\":\"" + T1 + "\"}'," + kAt + ")");
    EXPECT_EQ(undo(V, O), "null");
}

TEST_F(AiUndo, IdsThatFindNoApplicationAreInvalid) {
    const auto before = dump();
    // In turn: a malformed undo id, a malformed application id, a well-formed id that matches no
    // application, and two other spellings of O. All get the same answer, and each leaves one log
    // line, hence the five at the end.
    for (const auto& [operation, applied] : std::vector<std::pair<std::string, std::string>>{
             {"abc", O}, {V, "abc"}, {V, id(77)}, {V, "{" + O + "}"}, {V, "urn:uuid:" + O}}) {
        EXPECT_EQ(undo(operation, applied), "ERR:AI_INVALID_COMMAND") << operation << applied;
    }
    EXPECT_EQ(dump(), before);
    EXPECT_EQ(log_lines().size(), 5u);
}

TEST_F(AiUndo, AFailedWriteUndoesNothingAndARetryWithAFreshIdSucceeds) {
    const auto after_x = dump();
    // Both snapshots are taken before the failing call and used again after the retry. This works
    // only because the failed undo leaves the database exactly as it was.
    const auto x_rows = rows_after_x();
    // O is X's own outbox row: the undo fails at its last write.
    EXPECT_EQ(undo(O, O), "ERR:AI_APPLY_UNCONFIRMED");
    EXPECT_EQ(dump(), after_x);
    EXPECT_EQ(undo_lines_since(0, O, true), 1u);
    ASSERT_EQ(undo(V, O), "null");
    expect_undone(after_x, x_rows);

    // The application is already undone here, yet a damaged command still makes the undo fail,
    // where an intact one would answer null as in the repeat test. The stored command is thus read
    // before an earlier undo is accepted as done.
    sql("UPDATE ai_applications SET command_json='{}'");
    const auto before = dump();
    const std::size_t lines = log_lines().size();
    EXPECT_EQ(undo(V2, O), "ERR:AI_APPLY_UNCONFIRMED");
    EXPECT_EQ(dump(), before);
    EXPECT_EQ(undo_lines_since(lines, V2), 1u);
}

// Starts from the plain fixture, without X, so each test applies a command of its own shape first.
class AiUndoShapes : public AiPlanFixture {};

TEST_F(AiUndoShapes, ACreatedCaptureReturnsToTheInboxAndANewProjectStays) {
    // {"operationId" is 14 characters long and opens a receipt, while a failure starts with ERR:,
    // so this confirms the apply before the undo is tried.
    ASSERT_EQ(apply(command_m()).substr(0, 14), R"({"operationId")");
    ASSERT_EQ(undo(V, O), "null");
    // A capture that the application itself created is kept and becomes pending with no
    // resolution, instead of being deleted. The project it created stays too.
    EXPECT_EQ(rows("SELECT id,state,version,resolution_id FROM captures"),
              (std::vector<std::string>{C + "|pending|2|NULL"}));
    EXPECT_EQ(rows("SELECT id,plan_version FROM projects"), (std::vector<std::string>{J + "|8"}));
}

TEST_F(AiUndoShapes, ACreatedCaptureEditedSinceRefuses) {
    ASSERT_EQ(apply(command_m()).substr(0, 14), R"({"operationId")");
    // Only the version moves, with no visible edit to the text. That already refuses the undo, so
    // the capture must still have the version the apply gave it.
    sql("UPDATE captures SET version=2");
    EXPECT_EQ(undo(V, O), "ERR:AI_UNDO_CONFLICT");
}

TEST_F(AiUndoShapes, APlanWithoutAProjectLeavesEveryProjectAsItWas) {
    existing_project();
    json command = command_m();
    command.erase("newProject");
    for (auto& step : command["tasks"]) step["dependsOn"] = json::array();
    ASSERT_EQ(apply(command).substr(0, 14), R"({"operationId")");
    // Taken after the apply, so the comparison covers the undo alone. The existing project is a
    // bystander: with no project in the command, its plan_version must not move.
    const auto projects = rows("SELECT * FROM projects");
    ASSERT_EQ(undo(V, O), "null");
    EXPECT_EQ(rows("SELECT * FROM projects"), projects);
    EXPECT_EQ(number("SELECT count(*) FROM tasks WHERE status='cancelled' AND deleted_at IS NOT "
                     "NULL AND project_id IS NULL"),
              3);
}

}  // namespace
