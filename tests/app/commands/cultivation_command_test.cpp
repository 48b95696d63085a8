/*
 * Sends cultivation commands through the dispatcher and checks both the answer and the rows left
 * behind. A command carries an operation id and the state version it expects; a new one that is
 * accepted answers "null" and raises the version by one, so later commands in a test must expect
 * the raised number. A refusal answers an "ERR:" text and uses up neither the id nor the version,
 * which is why many refused commands can share both. Tasks, credits, agreements and state are
 * mostly planted by fixture helpers, so a test can start in the middle of a goal's life.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "app/commands/cultivation_commands_fixture.h"

namespace {

using cultivation_test::kNowText;
using cultivation_test::TaskShape;
using cultivation_test::uuid;
using nlohmann::json;

// These texts are compared whole, including the "ERR:" prefix, so a change of wording in the
// command has to be made here too.
constexpr const char* kInvalid = "ERR:修炼设置无效。";
constexpr const char* kVersionChanged = "ERR:修炼目标已变化，请刷新后再操作。";
constexpr const char* kSourceChanged = "ERR:规划来源已变化，请重新选择修炼内容。";
constexpr const char* kPackagesChanged = "ERR:关联行动包已变化或已用于突破，请重新选择独立行动包。";
constexpr const char* kNotEnough = "ERR:尚未满足本次行动积累，关联行动也可能已变化。";
constexpr const char* kNoOpenGoal = "ERR:尚未设置阶段成果，或已经突破。";
constexpr const char* kNotClaimable = "ERR:奖励尚未解锁、已领取或不存在。";
constexpr const char* kNoReward = "ERR:奖励不存在。";
constexpr const char* kReused = "ERR:Operation reused with different content";

// A command of `action` at `version` with the operation id `operation`, plus `extra` members.
json command(const std::string& operation, std::int64_t version, const std::string& action,
             const json& extra = json::object()) {
    json c = {{"operationId", operation}, {"expectedVersion", version}, {"action", action}};
    // Extra members are written last and replace a base member of the same name. The source
    // application test depends on this when it passes a whole action object that contains "action"
    // again.
    for (const auto& [key, value] : extra.items()) c[key] = value;
    return c;
}

class CultivationCommand : public cultivation_test::CultivationFixture {
  protected:
    // Holds every test here to writing no log file, including those with refusals and a failed
    // statement. The path is read from state_ptr_, so the check comes before the base class is
    // torn down.
    void TearDown() override {
        EXPECT_FALSE(std::filesystem::exists(state_ptr_->database.log_file));
        CultivationFixture::TearDown();
    }
    std::string send(const json& c) {
        return call("cultivation_command", json{{"command", c}}.dump());
    }
    // Asks the snapshot and not the table, so it also gives 0 when no command has been accepted
    // yet.
    std::int64_t version() { return snapshot()["version"]; }
    // One row as "a|b|c" (an empty text reads "t:", NULL "NULL").
    std::string row(const std::string& query) {
        return store_test::first_row_values(*db_->pool, query);
    }
    std::vector<std::string> rows(const std::string& query) {
        return store_test::row_values(*db_->pool, query);
    }
    // The column order is the key to the expected strings: a tail of "NULL|NULL|NULL" means not
    // unlocked, not claimed and without a source application.
    std::string agreement_row(const std::string& id) {
        return row(
            "SELECT status,binding_mode,task_ids,milestone,reward,created_at,unlocked_at,"
            "claimed_at,source_application_id FROM cultivation_reward_agreements WHERE id='" +
            id + "'");
    }
    // Expected strings follow this column order: "1|0|1|3|..." reads as version 1, no
    // breakthroughs, baseline 1 and target 3.
    std::string state_row() {
        return row(
            "SELECT version,breakthroughs,baseline,target,milestone,reward,achieved_at,"
            "claimed_at,goal_id,source_application_id,rules_version FROM cultivation_state");
    }
    // An applied AI plan under `id`, undone or not, or with the receipt text given.
    void application(const std::string& id, const std::string& receipt = "") {
        // The default receipt is readable, repeats the id and says it is not undone, which makes
        // the application a valid source. Tests pass their own text to get an unreadable or an
        // undone one.
        const std::string text =
            receipt.empty() ? R"({"operationId":")" + id +
                                  R"(","taskIds":[],"projectId":null,"sourceCaptureId":"C",)"
                                  R"("resolutionId":"R","appliedAt":"t","undone":false})"
                            : receipt;
        sql("INSERT INTO ai_applications(owner_id,operation_id,run_id,command_json,receipt_json) "
            "VALUES('$OWNER','" +
            id + "','" + id + "','{}','" + text + "')");
    }
    // An open goal of the second rule set bound to all packages, with its locked agreement.
    void open_goal(const std::string& goal_id, std::int64_t target, int rules = 2,
                   std::int64_t baseline = 0) {
        // The agreement and the state's goal_id share one id, and through it a breakthrough finds
        // the reward to unlock. No goal tasks are added, so the goal is not limited to picked
        // packages.
        agreement(goal_id, "locked", "电影", "2026-01-02T00:00:00+00:00");
        state("milestone='读完三本书',reward='电影',target=" + std::to_string(target) +
              ",goal_id='" + goal_id + "',rules_version=" + std::to_string(rules) +
              ",baseline=" + std::to_string(baseline));
    }
};

// Each character takes three bytes in UTF-8, so 500 of them are 1500 bytes. A limit counted in
// bytes would refuse texts that the tests expect to pass.
std::string chinese(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += "书";
    return text;
}

// The ids are consecutive: uuids(10, 2) gives uuid(10) and uuid(11).
std::vector<std::string> uuids(int from, int count) {
    std::vector<std::string> ids;
    for (int i = 0; i < count; ++i) ids.push_back(uuid(from + i));
    return ids;
}

// The name is printed on failure, since the long texts and id lists would say little about which
// case broke.
struct ValidationCase {
    const char* name;
    json command;
    std::string answer;
};

// Uses the unknown action "foo" as a probe: a command that gets through entry validation ends at
// the unsupported action answer, so the accepted side of each limit can be tested without changing
// anything.
TEST_F(CultivationCommand, EntryValidationRefusesBeforeAnyStatement) {
    task(uuid(500));  // a package no refused command may credit
    const std::string op = uuid(1);
    const std::string passed = "ERR:不支持的修炼操作。";
    // The list becomes 10, 11, 10, so the repeat is not next to its first occurrence.
    std::vector<std::string> repeated = uuids(10, 2);
    repeated.push_back(uuid(10));
    // Limits come in pairs, such as 500 and 501 characters. A well-formed source id passes the
    // format check but names no application, so it is refused before the action is looked at. A
    // malformed achievement id is not stopped at entry: it reaches the claim and is answered as an
    // unknown reward.
    const std::vector<ValidationCase> cases = {
        {"milestone of 500", command(op, 0, "foo", {{"milestone", chinese(500)}}), passed},
        {"milestone of 501", command(op, 0, "foo", {{"milestone", chinese(501)}}), kInvalid},
        {"reward of 200", command(op, 0, "foo", {{"reward", chinese(200)}}), passed},
        {"reward of 201", command(op, 0, "foo", {{"reward", chinese(201)}}), kInvalid},
        {"100 task ids", command(op, 0, "foo", {{"taskIds", uuids(10, 100)}}), passed},
        {"101 task ids", command(op, 0, "foo", {{"taskIds", uuids(10, 101)}}), kInvalid},
        {"a task id twice", command(op, 0, "foo", {{"taskIds", repeated}}), kInvalid},
        {"a task id not a UUID", command(op, 0, "foo", {{"taskIds", {"abc"}}}), kInvalid},
        {"version 0, id in braces", command("{" + op + "}", 0, "foo"), passed},
        {"version -1", command(op, -1, "foo"), kInvalid},
        {"operation id not a UUID", command("abc", 0, "foo"), kInvalid},
        {"reward id a UUID", command(op, 0, "foo", {{"rewardId", uuid(2)}}), passed},
        {"reward id not a UUID", command(op, 0, "foo", {{"rewardId", "abc"}}), kInvalid},
        {"source a UUID", command(op, 0, "foo", {{"sourceApplicationId", uuid(2)}}),
         kSourceChanged},
        {"source not a UUID", command(op, 0, "foo", {{"sourceApplicationId", "abc"}}), kInvalid},
        {"achievement id not a UUID", command(op, 0, "claim", {{"achievementId", "abc"}}),
         kNoReward},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(send(c.command), c.answer) << c.name;
        // Checked after each case, so that a row left by one command is reported under its own
        // name.
        EXPECT_EQ(number("SELECT count(*) FROM cultivation_state"), 0) << c.name;
        EXPECT_EQ(credit_of(uuid(500)), "<none>") << c.name;
    }
}

// Follows one operation id through a first run, a replay, a reuse with other content and a clash
// with another kind of operation.
TEST_F(CultivationCommand, AnOperationRunsOnceByItsId) {
    const std::string w1 = uuid(1);
    EXPECT_EQ(send(command(w1, 0, "save_wish", {{"reward", "奶茶"}})), "null");
    EXPECT_EQ(version(), 1);
    // The stored payload is a normalized form of the command, not the text received: the milestone
    // that was not sent appears as an empty string, and target and achievementId as null.
    EXPECT_EQ(rows("SELECT kind,payload,created_at FROM sync_outbox"),
              std::vector<std::string>{
                  "cultivation|{\"operationId\":\"" + w1 +
                  R"(","expectedVersion":0,"action":"save_wish","milestone":"","reward":"奶茶",)"
                  R"("target":null,"achievementId":null}|)" +
                  kNowText});

    // The task is added after the first run, so a credit for it could come only from one of the
    // later sends.
    task(uuid(500));
    // The same members in another order still count as the same content. The expected version 0 is
    // out of date by now, as the state is at 1, so the replay must be recognized before the
    // version is checked.
    const std::string reordered =
        R"({"command":{"reward":"奶茶","action":"save_wish","expectedVersion":0,"operationId":")" +
        w1 + R"("}})";
    EXPECT_EQ(call("cultivation_command", reordered), "null");
    EXPECT_EQ(credit_of(uuid(500)), "<none>") << "a replay refreshes nothing";
    EXPECT_EQ(number("SELECT count(*) FROM sync_outbox"), 1);
    // One trailing space makes the content different, although rewards are trimmed when stored:
    // the comparison uses the text as sent.
    EXPECT_EQ(send(command(w1, 0, "save_wish", {{"reward", "奶茶 "}})), kReused);

    const std::string captured = uuid(2);
    // The id is already taken by an operation of another kind. Version 1 is correct for the
    // command sent next, so the refusal is due to the id alone.
    sql("INSERT INTO sync_outbox(operation_id,owner_id,device_id,protocol_version,kind,payload,"
        "created_at) VALUES('" +
        captured + "','$OWNER','" + db_->device_id + "',1,'capture_task','{}','" + kNowText + "')");
    EXPECT_EQ(send(command(captured, 1, "save_wish", {{"reward", "奶茶"}})), kReused);
    EXPECT_EQ(credit_of(uuid(500)), "<none>");
    EXPECT_EQ(version(), 1);
}

// A wrong version hides any other reason. "foo" answers the version text when 5 is expected, and
// the unsupported action text once the expected version is the stored 1.
TEST_F(CultivationCommand, TheVersionIsCheckedBeforeTheAction) {
    ASSERT_EQ(send(command(uuid(1), 0, "save_wish", {{"reward", "奶茶"}})), "null");
    task(uuid(500));
    EXPECT_EQ(send(command(uuid(2), 5, "set_goal", {{"milestone", "读书"}, {"target", 1}})),
              kVersionChanged);
    EXPECT_EQ(send(command(uuid(3), 5, "foo")), kVersionChanged);
    EXPECT_EQ(credit_of(uuid(500)), "<none>") << "the refresh is rolled back";
    EXPECT_EQ(send(command(uuid(4), 1, "foo")), "ERR:不支持的修炼操作。");
    EXPECT_EQ(version(), 1);
}

// Covers the limits on a goal's numbers first, then the tasks that may not be picked as packages.
TEST_F(CultivationCommand, SetGoalRefusesGoalsItCannotCount) {
    const std::string a1 = uuid(11), a2 = uuid(12), a3 = uuid(13);
    task(a1);
    task(a2, {.status = "todo"});
    task(a3, {.status = "todo"});
    // Sets up the unfit picks used below: 21 is a subtask, 22 is cancelled, 23 is trashed and 24
    // was already spent on an achievement. 99 gets no row at all.
    task(uuid(20), {.status = "todo"});
    task(uuid(21), {.status = "todo", .parent = uuid(20)});
    task(uuid(22), {.status = "cancelled"});
    task(uuid(23), {.deleted_at = "2026-01-04T00:00:00Z"});
    task(uuid(24));
    achievement(uuid(60), "2026-01-02T00:00:00+00:00");
    achievement_task(uuid(60), uuid(24));
    // Every call repeats uuid(1) and version 0, which works because none of them is accepted. An
    // extra milestone replaces the default one.
    const auto goal = [&](const json& extra) {
        json members = {{"milestone", "读书"}};
        for (const auto& [key, value] : extra.items()) members[key] = value;
        return send(command(uuid(1), 0, "set_goal", members));
    };
    // A missing target has its own sentence; a target that is present but out of range gets the
    // general one.
    EXPECT_EQ(goal(json::object()), "ERR:请设置行动数量。");
    const std::string invalid = "ERR:请填写阶段成果和有效行动数量。";
    EXPECT_EQ(goal({{"milestone", "  "}, {"target", 1}}), invalid);
    EXPECT_EQ(goal({{"target", 0}}), invalid);
    EXPECT_EQ(goal({{"target", 101}}), invalid);
    // Three picks with a target of 2 are refused, while the next test sets three picks with a
    // target of 3.
    EXPECT_EQ(goal({{"target", 2}, {"taskIds", {a1, a2, a3}}}), invalid);
    for (int picked : {21, 22, 23, 99, 24}) {
        EXPECT_EQ(goal({{"target", 1}, {"taskIds", {uuid(picked)}}}), kPackagesChanged) << picked;
    }
    EXPECT_EQ(version(), 0);
}

// Sets a goal with picked tasks, then a second one without picks, to show what is stored for each
// and what happens to the first agreement.
TEST_F(CultivationCommand, SetGoalLocksANewAgreementAndTakesTheBaseline) {
    const std::string a1 = uuid(11), a2 = uuid(12), a3 = uuid(13);
    task(a1);
    task(a2, {.status = "todo"});
    task(a3, {.status = "todo"});
    task(uuid(14), {.status = "cancelled"});
    credit(uuid(14), "2026-01-01T09:00:00+00:00");  // inactive after the refresh
    const std::string g1 = uuid(1);
    EXPECT_EQ(send(command(g1, 0, "set_goal",
                           {{"milestone", " 读完三本书 "},
                            {"reward", " 电影 "},
                            {"target", 3},
                            {"taskIds", {a3, a1, a2}}})),
              "null");
    // The picks stay in the order sent, a3, a1, a2, and are not sorted. The milestone and the
    // reward are trimmed.
    EXPECT_EQ(agreement_row(g1), "locked|tasks|[\"" + a3 + "\",\"" + a1 + "\",\"" + a2 +
                                     "\"]|读完三本书|电影|" + kNowText + "|NULL|NULL|NULL");
    // Ordering by rowid shows the order of insertion, which has to match the order of the picks.
    EXPECT_EQ(rows("SELECT task_id FROM cultivation_goal_tasks ORDER BY rowid"),
              (std::vector<std::string>{a3, a1, a2}));
    // The baseline list takes in the credit of the cancelled task 14 as well as that of a1, which
    // is done and gets credited during this command.
    EXPECT_EQ(rows("SELECT task_id FROM cultivation_goal_baseline_tasks ORDER BY task_id"),
              (std::vector<std::string>{a1, uuid(14)}));
    // The baseline number is 1 and not 2: the credit of task 14 is on the list above but inactive,
    // so it is not counted.
    EXPECT_EQ(state_row(), "1|0|1|3|读完三本书|电影|NULL|NULL|" + g1 + "|NULL|2");

    const std::string g2 = uuid(2);
    // Without taskIds the binding mode becomes "all" and the earlier picks are cleared. The first
    // agreement is paused and not removed, so it could be chosen again.
    EXPECT_EQ(send(command(g2, 1, "set_goal", {{"milestone", "跑步"}, {"target", 2}})), "null");
    EXPECT_EQ(row("SELECT status FROM cultivation_reward_agreements WHERE id='" + g1 + "'"),
              "paused");
    EXPECT_EQ(agreement_row(g2),
              std::string("locked|all|[]|跑步|t:|") + kNowText + "|NULL|NULL|NULL");
    EXPECT_EQ(number("SELECT count(*) FROM cultivation_goal_tasks"), 0);
    EXPECT_EQ(state_row(), "2|0|1|2|跑步|t:|NULL|NULL|" + g2 + "|NULL|2");
}

// Reuses agreements through rewardId: a saved wish, the current goal itself and a paused
// agreement, followed by those that may not be taken.
TEST_F(CultivationCommand, SetGoalChoosesAnExistingAgreement) {
    const std::string o = uuid(70);
    application(o);
    const std::string wish = uuid(1);
    ASSERT_EQ(send(command(wish, 0, "save_wish", {{"reward", "奶茶"}, {"sourceApplicationId", o}})),
              "null");
    // Plants recognizable values: choosing the wish must keep created_at but clear the unlock and
    // claim times. Had they been NULL from the start, the clearing would go unnoticed.
    sql("UPDATE cultivation_reward_agreements SET created_at='2026-01-02T00:00:00+00:00',"
        "unlocked_at='x',claimed_at='y' WHERE id='" +
        wish + "'");
    EXPECT_EQ(
        send(command(
            uuid(2), 1, "set_goal",
            {{"milestone", "读书"}, {"reward", " 电影 "}, {"target", 1}, {"rewardId", wish}})),
        "null");
    // The agreement keeps its own id, not that of the new operation. The goal command names no
    // source, so the one in the state comes from the wish.
    EXPECT_EQ(agreement_row(wish),
              "locked|all|[]|读书|电影|2026-01-02T00:00:00+00:00|NULL|NULL|" + o);
    EXPECT_EQ(state_row(), "2|0|0|1|读书|电影|NULL|NULL|" + wish + "|" + o + "|2");

    // Re-setting the current goal rewrites it and pauses nothing.
    EXPECT_EQ(send(command(uuid(3), 2, "set_goal",
                           {{"milestone", "读两本书"}, {"target", 2}, {"rewardId", wish}})),
              "null");
    // This command sends no reward, and the stored "电影" is replaced by an empty text; leaving the
    // member out does not keep the old value.
    EXPECT_EQ(agreement_row(wish),
              "locked|all|[]|读两本书|t:|2026-01-02T00:00:00+00:00|NULL|NULL|" + o);

    const std::string paused = uuid(4);
    agreement(paused, "paused", "蛋糕", "2026-01-03T00:00:00+00:00");
    EXPECT_EQ(send(command(uuid(5), 3, "set_goal",
                           {{"milestone", "跑步"}, {"target", 1}, {"rewardId", paused}})),
              "null");
    // Choosing the paused agreement swaps the two: it becomes locked, and the wish that was the
    // current goal becomes paused.
    EXPECT_EQ(row("SELECT status FROM cultivation_reward_agreements WHERE id='" + paused + "'"),
              "locked");
    EXPECT_EQ(row("SELECT status FROM cultivation_reward_agreements WHERE id='" + wish + "'"),
              "paused");

    // The four accepted commands above brought the version to 4. All calls here are refused, so
    // they can share one operation id and that version.
    const auto choose = [&](const std::string& id) {
        return send(command(uuid(6), 4, "set_goal",
                            {{"milestone", "跑步"}, {"target", 1}, {"rewardId", id}}));
    };
    EXPECT_EQ(choose(uuid(99)), "ERR:所选心愿已变化，请刷新后再操作。");
    agreement(uuid(7), "available", "a", "2026-01-03T00:00:00+00:00");
    agreement(uuid(8), "claimed", "a", "2026-01-03T00:00:00+00:00");
    // A locked agreement that is not the current goal is refused, although setting the locked
    // current goal again was accepted above.
    agreement(uuid(9), "locked", "a", "2026-01-03T00:00:00+00:00");
    for (int taken : {7, 8, 9}) {
        EXPECT_EQ(choose(uuid(taken)), "ERR:奖励已经解锁或领取，请设置新的心愿。") << taken;
    }
    EXPECT_EQ(version(), 4);
}

TEST_F(CultivationCommand, SaveWishKeepsARewardForLater) {
    const std::string invalid = "ERR:请填写想要的奖励，心愿设置无效。";
    // The reward is a single full-width space, which counts as blank just like an ASCII one.
    EXPECT_EQ(send(command(uuid(1), 0, "save_wish", {{"reward", "　"}})), invalid);
    EXPECT_EQ(send(command(uuid(1), 0, "save_wish", {{"reward", "奶茶"}, {"taskIds", {uuid(5)}}})),
              invalid);
    EXPECT_EQ(send(command(uuid(1), 0, "save_wish", {{"reward", "奶茶"}, {"rewardId", uuid(5)}})),
              invalid);
    // An open goal is in place first, to show that saving a wish does not disturb it.
    state("milestone='读书',goal_id='" + uuid(80) + "',rules_version=2");
    EXPECT_EQ(send(command(uuid(1), 0, "save_wish", {{"milestone", ""}, {"reward", " 奶茶 "}})),
              "null");
    EXPECT_EQ(agreement_row(uuid(1)),
              std::string("wish|wish|[]|t:|奶茶|") + kNowText + "|NULL|NULL|NULL");
    // The version is the one thing the command moves here: milestone and goal id are those planted
    // above, and the new reward went to the wish's agreement, not into the state.
    EXPECT_EQ(state_row(), "1|0|0|3|读书|t:|NULL|NULL|" + uuid(80) + "|NULL|2");
}

// Adds packages with known credit times, so that a test can tell which ones a breakthrough used.
class Breakthrough : public CultivationCommand {
  protected:
    // P1, P2 (with a trashed subtask) and P3, credited at 09:00, 10:00 and 11:00.
    void packages() {
        task(p1);
        task(p2);
        task(p2_child, {.status = "todo", .parent = p2, .deleted_at = "2026-01-04T00:00:00Z"});
        task(p3);
        // The credits are an hour apart, so picking two by age gives different results: the oldest
        // are p1 and p2, the newest p3 and p2.
        credit(p1, "2026-01-05T09:00:00+00:00");
        credit(p2, "2026-01-05T10:00:00+00:00");
        credit(p3, "2026-01-05T11:00:00+00:00");
    }
    // Sorted by id and not by the order of use, so p2_child comes last as the highest of the four
    // ids.
    std::vector<std::string> consumed() {
        return rows("SELECT task_id FROM cultivation_achievement_tasks ORDER BY task_id");
    }
    const std::string p1 = uuid(31), p2 = uuid(32), p3 = uuid(33), p2_child = uuid(34);
    const std::string g = uuid(80), op = uuid(1);
};

// Runs a goal with target 2 to its breakthrough under the second rule set, then checks that
// neither the goal nor its packages can be used again.
TEST_F(Breakthrough, ConsumesTheOldestEligiblePackagesAndUnlocksTheReward) {
    packages();
    // The id is used again for the accepted command below, which is possible because this refusal
    // does not use it up.
    EXPECT_EQ(send(command(op, 0, "breakthrough")), kNoOpenGoal);
    open_goal(g, 2);
    EXPECT_EQ(send(command(op, 0, "breakthrough")), "null");
    EXPECT_EQ(row("SELECT id,milestone,reward,created_at,reward_id,claimed_at FROM "
                  "cultivation_achievements"),
              op + "|读完三本书|电影|" + kNowText + "|" + g + "|NULL");
    // The target of 2 is met by p1 and p2. The trashed subtask is recorded together with its
    // parent, so three rows stand for two packages.
    EXPECT_EQ(consumed(), (std::vector<std::string>{p1, p2, p2_child}));
    EXPECT_EQ(
        row("SELECT status,unlocked_at FROM cultivation_reward_agreements WHERE id='" + g + "'"),
        std::string("available|") + kNowText);
    // The goal id stays in the state after the breakthrough, and the filled achieved_at marks the
    // goal as finished. The second attempt below is therefore refused as having no open goal.
    EXPECT_EQ(state_row(),
              "1|1|0|2|读完三本书|电影|" + std::string(kNowText) + "|NULL|" + g + "|NULL|2");

    EXPECT_EQ(send(command(uuid(2), 1, "breakthrough")), kNoOpenGoal);
    // p1 was consumed above, so it can no longer be picked. The refused command also leaves the
    // earlier agreement as it was.
    EXPECT_EQ(send(command(uuid(3), 1, "set_goal",
                           {{"milestone", "跑步"}, {"target", 1}, {"taskIds", {p1}}})),
              kPackagesChanged);
    EXPECT_EQ(row("SELECT status FROM cultivation_reward_agreements WHERE id='" + g + "'"),
              "available")
        << "an unlocked reward stays claimable";
}

// Differs from the second rule set in direction: with baseline 0 and target 2 it takes the credits
// of 11:00 and 10:00, and p1 from 09:00 is left over.
TEST_F(Breakthrough, TheFirstRuleSetTakesTheNewestCreditsAboveItsBaseline) {
    packages();
    open_goal(g, 2, 1, 0);
    EXPECT_EQ(send(command(op, 0, "breakthrough")), "null");
    // Looks at the oldest and the newest package alone, the two on which the rule sets disagree;
    // p2 is taken by both.
    EXPECT_EQ(rows("SELECT task_id FROM cultivation_achievement_tasks WHERE task_id IN ('" + p1 +
                   "','" + p3 + "') ORDER BY task_id"),
              (std::vector<std::string>{p3}));
    EXPECT_EQ(consumed(), (std::vector<std::string>{p2, p3, p2_child}));
}

TEST_F(Breakthrough, RefusesWhileTooFewPackagesCount) {
    packages();
    task(uuid(35));
    task(uuid(36));
    // Under the first rule set the baseline is subtracted: 5 credits less 4 leave 1, which is
    // below the target of 2.
    open_goal(g, 2, 1, 4);  // five active credits, baseline 4
    EXPECT_EQ(send(command(op, 0, "breakthrough")), kNotEnough);

    const std::string a1 = uuid(41), a2 = uuid(42);
    task(a1);
    task(a2, {.status = "todo"});
    // With picked tasks only the picks count. a1 is done and a2 is not, which makes 1 of 2,
    // although p1, p2 and p3 are credited and unused.
    goal_task(a1);
    goal_task(a2);
    // Changing the rules and setting the baseline to 0 removes the first cause, so the second
    // refusal is down to the picks.
    sql("UPDATE cultivation_state SET rules_version=2,baseline=0");
    EXPECT_EQ(send(command(op, 0, "breakthrough")), kNotEnough);
    EXPECT_EQ(number("SELECT count(*) FROM cultivation_achievements"), 0);
    EXPECT_EQ(version(), 0);
}

// Claims two rewards in turn, one by its own id and one through an achievement, after trying each
// kind that cannot be claimed.
TEST_F(CultivationCommand, ClaimTakesAnAvailableReward) {
    const std::string goal = uuid(80), older = uuid(81);
    agreement(goal, "available", "电影", "2026-01-03T00:00:00+00:00");
    agreement(older, "available", "蛋糕", "2026-01-02T00:00:00+00:00");
    agreement(uuid(82), "locked", "a", "2026-01-02T00:00:00+00:00");
    agreement(uuid(83), "claimed", "a", "2026-01-02T00:00:00+00:00");
    agreement(uuid(84), "wish", "a", "2026-01-02T00:00:00+00:00", "wish");
    // This one is available but has no reward text, so there is nothing to claim.
    agreement(uuid(85), "available", "", "2026-01-02T00:00:00+00:00");
    achievement(uuid(60), "2026-01-03T00:00:00+00:00", goal);
    achievement(uuid(61), "2026-01-03T00:00:00+00:00");  // no reward id
    state("milestone='读书',goal_id='" + goal + "',rules_version=2,achieved_at='" +
          "2026-01-03T00:00:00+00:00'");

    // The version is read anew for each call, so the same helper works before and after the
    // accepted claim.
    const auto claim = [&](const json& extra) {
        return send(command(uuid(1), version(), "claim", extra));
    };
    EXPECT_EQ(claim(json::object()), "ERR:请选择奖励。");
    EXPECT_EQ(claim({{"achievementId", uuid(99)}}), kNoReward);
    // The achievement exists but carries no reward id, and it is answered in the same way as an
    // unknown one.
    EXPECT_EQ(claim({{"achievementId", uuid(61)}}), kNoReward);
    for (int refused : {82, 83, 84, 85}) {
        EXPECT_EQ(claim({{"rewardId", uuid(refused)}}), kNotClaimable) << refused;
    }
    EXPECT_EQ(version(), 0);

    // Only rewardId counts when both are given.
    EXPECT_EQ(claim({{"rewardId", older}, {"achievementId", uuid(60)}}), "null");
    EXPECT_EQ(
        row("SELECT status,claimed_at FROM cultivation_reward_agreements WHERE id='" + older + "'"),
        std::string("claimed|") + kNowText);
    // Achievement 60 belongs to the other reward, so its claim time stays empty even though its id
    // was sent along.
    EXPECT_EQ(row("SELECT claimed_at FROM cultivation_achievements WHERE id='" + uuid(60) + "'"),
              "NULL");
    // The claimed reward is not that of the current goal, so the version rises but the state's own
    // claim time stays NULL.
    EXPECT_EQ(row("SELECT version,claimed_at FROM cultivation_state"), "1|NULL");

    // Moves the clock by hand so that the times of the second claim cannot be mistaken for those
    // of the first.
    at("2026-01-05T09:30:00Z");
    // The achievement leads to the goal's agreement through its reward id. As this is also the
    // current goal, the same time is written in three places: agreement, achievement and state.
    EXPECT_EQ(send(command(uuid(2), 1, "claim", {{"achievementId", uuid(60)}})), "null");
    const std::string later = "2026-01-05T09:30:00+00:00";
    EXPECT_EQ(
        row("SELECT status,claimed_at FROM cultivation_reward_agreements WHERE id='" + goal + "'"),
        "claimed|" + later);
    EXPECT_EQ(row("SELECT claimed_at FROM cultivation_achievements WHERE id='" + uuid(60) + "'"),
              later);
    EXPECT_EQ(row("SELECT version,claimed_at FROM cultivation_state"), "2|" + later);
    EXPECT_EQ(row("SELECT created_at FROM sync_outbox WHERE operation_id='" + uuid(2) + "'"),
              later);
}

// Tries each action with three unusable sources: an id without a row, a receipt that lacks its
// fields and an application that was undone.
TEST_F(CultivationCommand, EveryActionNeedsALiveSourceApplication) {
    const std::string missing = uuid(70), unreadable = uuid(71), undone = uuid(72);
    application(unreadable, "{}");
    application(undone, R"({"operationId":")" + undone +
                            R"(","taskIds":[],"projectId":null,"sourceCaptureId":"C",)"
                            R"("resolutionId":"R","appliedAt":"t","undone":true})");
    // No goal is open and reward 5 does not exist, so breakthrough and claim would fail anyway.
    // Getting the source answer shows that the source is checked first.
    const std::vector<json> actions = {
        {{"action", "set_goal"}, {"milestone", "读书"}, {"target", 1}},
        {{"action", "save_wish"}, {"reward", "奶茶"}},
        {{"action", "breakthrough"}},
        {{"action", "claim"}, {"rewardId", uuid(5)}},
    };
    for (const auto& source : {missing, unreadable, undone}) {
        for (const auto& action : actions) {
            json c = command(uuid(1), 0, action["action"].get<std::string>(), action);
            c["sourceApplicationId"] = source;
            EXPECT_EQ(send(c), kSourceChanged) << action["action"] << " " << source;
        }
    }

    // A usable source is accepted and recorded: the wish keeps it in its agreement, the goal in
    // the state.
    const std::string live = uuid(73);
    application(live);
    ASSERT_EQ(
        send(command(uuid(2), 0, "save_wish", {{"reward", "奶茶"}, {"sourceApplicationId", live}})),
        "null");
    ASSERT_EQ(send(command(uuid(3), 1, "set_goal",
                           {{"milestone", "读书"}, {"target", 1}, {"sourceApplicationId", live}})),
              "null");
    EXPECT_EQ(row("SELECT source_application_id FROM cultivation_reward_agreements WHERE id='" +
                  uuid(2) + "'"),
              live);
    EXPECT_EQ(row("SELECT source_application_id FROM cultivation_state"), live);
}

// A wish is stored under its operation id, and an agreement with that id is planted first. The
// insert therefore collides, and the caller gets a sentence that asks for the same operation
// again.
TEST_F(CultivationCommand, ADatabaseRefusalAnswersTheRetrySentence) {
    agreement(uuid(1), "paused", "蛋糕", "2026-01-03T00:00:00+00:00");
    const std::string before = state_row();
    EXPECT_EQ(send(command(uuid(1), 0, "save_wish", {{"reward", "奶茶"}})),
              "ERR:保存未确认，请重试同一操作。");
    // The planted agreement is not overwritten, and neither an outbox row nor a state row is left,
    // so the failed command was rolled back as a whole.
    EXPECT_EQ(row("SELECT status,reward FROM cultivation_reward_agreements"), "paused|蛋糕");
    EXPECT_EQ(number("SELECT count(*) FROM sync_outbox"), 0);
    EXPECT_EQ(number("SELECT count(*) FROM cultivation_state"), 0);
}

}  // namespace
