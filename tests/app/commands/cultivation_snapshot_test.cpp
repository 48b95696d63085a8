/*
 * Checks what a snapshot answers and what it changes in the tables on the way: it creates the
 * state row, grants or withdraws credits and turns a goal under the first rules into an agreement.
 * Each test writes rows with the fixture's helpers, takes a snapshot and compares the answer or
 * the stored rows. Larger rule sets are tables of cases whose closures write their rows when
 * called. The credit cases share one database and one snapshot, while the goal cases start from
 * emptied tables.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>

#include "app/commands/cultivation_commands_fixture.h"

namespace {

using cultivation_test::kNowText;
using cultivation_test::TaskShape;
using cultivation_test::uuid;
using nlohmann::json;

// Differs from the fixed clock, so a credit that kept its time can be told from one awarded by the
// snapshot under test.
constexpr const char* kEarlier = "2026-01-01T09:00:00+00:00";

class CultivationSnapshot : public cultivation_test::CultivationFixture {
  protected:
    std::string rows(const std::string& query) { return store_test::dump_rows(*db_->pool, query); }
    // Empties the task tree and every cultivation table.
    void reset() {
        // With foreign keys and triggers off, the order of the deletes doesn't matter. Projects
        // stay in place.
        raw_sql(
            "DELETE FROM tasks; DELETE FROM cultivation_credits; DELETE FROM "
            "cultivation_state; DELETE FROM cultivation_reward_agreements; DELETE FROM "
            "cultivation_achievement_tasks; DELETE FROM cultivation_achievements; DELETE FROM "
            "cultivation_goal_tasks; DELETE FROM cultivation_goal_baseline_tasks");
    }
};

TEST_F(CultivationSnapshot, AFreshDatabaseAnswersTheDefaultsAndCreatesTheStateRow) {
    // The answer is compared as text, so member order and null members count too. The adjacent
    // literals join into one line.
    const std::string expected =
        R"({"achievements":[],"availableTasks":[],"breakthroughs":0,"completedPackages":0,)"
        R"("experience":0,"goal":{"achievedAt":null,"bindingMode":"all","claimedAt":null,)"
        R"("id":null,"milestone":"","progress":0,"reward":"","rewardStatus":null,)"
        R"("sourceApplicationId":null,"target":3,"taskIds":[],"taskProgress":[]},)"
        R"("realm":"炼气","rewardAgreements":[],"version":0})";
    EXPECT_EQ(snapshot_text(), expected);
    EXPECT_EQ(number("SELECT count(*) FROM cultivation_state WHERE owner_id='$OWNER'"), 1);
    // The first call creates the state row and the second finds it, and both must answer alike.
    EXPECT_EQ(snapshot_text(), expected);
}

// `given` writes the rows when it is called, not when the table is built. `task` names the one
// task whose credit is compared afterwards.
struct CreditCase {
    const char* name;
    std::function<void()> given;
    std::string task;
    std::string credit;  // "active|awarded_at" or "<none>"
};

// A package is a root task, and it earns a credit when its live leaves are all completed. A root
// with no live child is its own leaf, so its own status decides. A cancelled leaf still counts as
// not completed, while a trashed one is ignored. In the case with task 72, that completed leaf
// hangs below the trashed 71 and doesn't count, so the open root 7 is judged by itself and gets
// nothing.
TEST_F(CultivationSnapshot, CreditsFollowTheLiveLeavesOfEachPackage) {
    const std::string trashed = "2026-01-04T00:00:00Z";
    const auto child = [&](int id, int parent, const std::string& status,
                           std::optional<std::string> deleted = std::nullopt) {
        // Child ids extend the parent's number, as in 21 and 22 under 2, so the cases don't
        // collide in the shared database.
        task(uuid(id), TaskShape{.status = status, .parent = uuid(parent), .deleted_at = deleted});
    };
    const std::string now = std::string("1|") + kNowText;
    const std::string earlier_active = std::string("1|") + kEarlier;
    const std::string earlier_inactive = std::string("0|") + kEarlier;
    const std::vector<CreditCase> cases = {
        {"without children", [&] { task(uuid(1)); }, uuid(1), now},
        {"one child open",
         [&] {
             task(uuid(2), {.status = "todo"});
             child(21, 2, "completed");
             child(22, 2, "todo");
         },
         uuid(2), "<none>"},
        {"the open child trashed",
         [&] {
             task(uuid(3), {.status = "todo"});
             child(31, 3, "completed");
             child(32, 3, "todo", trashed);
         },
         uuid(3), now},
        {"one child cancelled",
         [&] {
             task(uuid(4), {.status = "todo"});
             child(41, 4, "completed");
             child(42, 4, "cancelled");
         },
         uuid(4), "<none>"},
        {"open, its only child trashed",
         [&] {
             task(uuid(5), {.status = "todo"});
             child(51, 5, "completed", trashed);
         },
         uuid(5), "<none>"},
        {"completed, its only child trashed",
         [&] {
             task(uuid(6));
             child(61, 6, "todo", trashed);
         },
         uuid(6), now},
        {"leaf under a trashed parent, open root",
         [&] {
             task(uuid(7), {.status = "todo"});
             child(71, 7, "todo", trashed);
             child(72, 71, "completed");
         },
         uuid(7), "<none>"},
        {"leaf under a trashed parent, completed root",
         [&] {
             task(uuid(8));
             child(81, 8, "completed", trashed);
             child(82, 81, "completed");
         },
         uuid(8), now},
        {"cancelled after its credit",
         [&] {
             task(uuid(9), {.status = "cancelled"});
             credit(uuid(9), kEarlier);
         },
         uuid(9), earlier_inactive},
        {"trashed after its credit",
         [&] {
             task(uuid(10), {.deleted_at = trashed});
             credit(uuid(10), kEarlier);
         },
         uuid(10), earlier_active},
        {"parent row missing, with a credit",
         [&] {
             task(uuid(11), {.parent = uuid(999)});
             credit(uuid(11), kEarlier);
         },
         uuid(11), earlier_inactive},
        {"parent row missing", [&] { task(uuid(12), {.parent = uuid(998)}); }, uuid(12), "<none>"},
        {"a returning subtask loses its credit",
         [&] {
             task(uuid(13));
             child(14, 13, "completed");
             credit(uuid(14), kEarlier);
         },
         uuid(14), earlier_inactive},
    };
    // All the rows are written before the one snapshot, so the ids must be unique across the
    // cases.
    for (const auto& c : cases) c.given();
    const json answer = snapshot();
    for (const auto& c : cases) EXPECT_EQ(credit_of(c.task), c.credit) << c.name;

    std::vector<std::string> listed;
    for (const auto& entry : answer["availableTasks"]) listed.push_back(entry["id"]);
    // The titles are all equal, so this order comes from the ids alone.
    const std::vector<std::string> packages = {uuid(1), uuid(2), uuid(3), uuid(4), uuid(5),
                                               uuid(6), uuid(7), uuid(8), uuid(13)};
    EXPECT_EQ(listed, packages) << "cancelled, trashed and parentless roots are no packages";
    // The active credits belong to 1, 3, 6, 8, 10 and 13. Task 10 is trashed and missing from the
    // list above, so the count follows credits and not listed packages.
    EXPECT_EQ(answer["completedPackages"], 6);
}

TEST_F(CultivationSnapshot, AReturningPackageKeepsItsFirstAwardTime) {
    task(uuid(1));
    snapshot();
    EXPECT_EQ(credit_of(uuid(1)), std::string("1|") + kNowText);
    set_status(uuid(1), "todo");
    snapshot();
    EXPECT_EQ(credit_of(uuid(1)), std::string("0|") + kNowText);
    // The clock moves a day on before the task returns, so a newly written award time would show
    // up in the last check.
    at("2026-01-06T10:00:00.250Z");
    set_status(uuid(1), "completed");
    snapshot();
    EXPECT_EQ(credit_of(uuid(1)), std::string("1|") + kNowText);
}

TEST_F(CultivationSnapshot, CompletedPackagesCountWithoutAGoal) {
    for (int i = 1; i <= 3; ++i) task(uuid(i));
    const json answer = snapshot();
    EXPECT_EQ(answer["completedPackages"], 3);
    // Each of the three packages gives ten experience. Progress is 3 as well, although no goal has
    // been set.
    EXPECT_EQ(answer["experience"], 30);
    EXPECT_EQ(answer["goal"]["progress"], 3);
}

// Climbing from the completed leaf 20 goes to 21, 22 and back to 21, so no root is ever reached.
// The command must answer an error instead of looping or skipping the leaf. Tasks 1 and 2 would
// change credits in a normal snapshot, so unchanged rows show that nothing of the attempt was
// kept.
TEST_F(CultivationSnapshot, AParentLoopUnderALiveLeafFailsAndLeavesNoTrace) {
    task(uuid(1));                           // would earn a credit
    task(uuid(2), {.status = "cancelled"});  // would lose its credit
    credit(uuid(2), kEarlier);
    credit(uuid(3), kEarlier, 0);
    task(uuid(20), {.parent = uuid(21)});  // L -> A -> B -> A
    task(uuid(21), {.status = "todo", .parent = uuid(22)});
    task(uuid(22), {.status = "todo", .parent = uuid(21)});
    // Takes all columns in a fixed order, so any change to a credit alters the text.
    const std::string credits = "SELECT * FROM cultivation_credits ORDER BY task_id";
    const std::string before = rows(credits);

    EXPECT_EQ(snapshot_text(), "ERR:任务层级异常，无法读取修炼进展。");
    EXPECT_EQ(rows(credits), before);
    // The state row, which a successful snapshot creates, must be absent too.
    EXPECT_EQ(number("SELECT count(*) FROM cultivation_state"), 0);
    EXPECT_FALSE(std::filesystem::exists(state_ptr_->database.log_file));
}

// Tasks 1 and 2 are each other's parent, so neither is a leaf or a root. No climb starts in the
// loop, and the snapshot succeeds with task 3 as the one package.
TEST_F(CultivationSnapshot, ALoopNoLeafLeadsIntoIsNoPackageAndNoFailure) {
    task(uuid(1), {.status = "todo", .parent = uuid(2)});
    task(uuid(2), {.status = "todo", .parent = uuid(1)});
    task(uuid(3));
    const json answer = snapshot();
    ASSERT_EQ(answer["availableTasks"].size(), 1u);
    EXPECT_EQ(answer["availableTasks"][0]["id"], uuid(3));
}

TEST_F(CultivationSnapshot, PackagesAreListedByTitleBytesThenId) {
    project(uuid(90), "搬家");
    // Insertion order is mixed on purpose for the check: the three tasks titled "A" must come out
    // as 3, 4, 5. "中" follows "B" because its UTF-8 bytes are larger.
    task(uuid(1), {.title = "B"});
    task(uuid(2), {.title = "中"});
    task(uuid(5), {.title = "A"});
    task(uuid(3), {.status = "todo", .title = "A", .project = uuid(90)});
    task(uuid(4), {.title = "A"});
    achievement(uuid(60), "2026-01-02T00:00:00+00:00");
    // The link to an achievement is what makes task 4 appear as consumed below, while it stays
    // completed.
    achievement_task(uuid(60), uuid(4));
    const auto entry = [](int id, const char* title, bool completed, bool consumed,
                          json project = nullptr) {
        return json{{"completed", completed},
                    {"consumed", consumed},
                    {"id", uuid(id)},
                    {"projectName", project},
                    {"title", title}};
    };
    EXPECT_EQ(snapshot()["availableTasks"],
              json({entry(3, "A", false, false, "搬家"), entry(4, "A", true, true),
                    entry(5, "A", true, false), entry(1, "B", true, false),
                    entry(2, "中", true, false)}));
}

// Achievements 100 to 124 are one second apart. The list starts at 124 and ends after twenty
// entries at 105, so 100 to 104 are left out. Just the newest one is claimed, and its claim time
// is passed through.
TEST_F(CultivationSnapshot, TheTwentyNewestAchievementsAreListedNewestFirst) {
    for (int i = 0; i < 25; ++i) {
        char at[40];
        std::snprintf(at, sizeof at, "2026-01-02T00:00:%02d+00:00", i);
        achievement(uuid(100 + i), at, std::nullopt, "目标", "奖励",
                    i == 24 ? std::optional<std::string>(kEarlier) : std::nullopt);
    }
    const json achievements = snapshot()["achievements"];
    ASSERT_EQ(achievements.size(), 20u);
    EXPECT_EQ(achievements[0], json({{"achievedAt", "2026-01-02T00:00:24+00:00"},
                                     {"claimedAt", kEarlier},
                                     {"id", uuid(124)},
                                     {"milestone", "目标"},
                                     {"reward", "奖励"}}));
    EXPECT_EQ(achievements[19]["id"], uuid(105));
}

TEST_F(CultivationSnapshot, AgreementsComeNewestFirstThenByIdAndTheGoalsRewardStatus) {
    // Agreements 1 and 2 share a creation time, so the id decides between them and 1 comes first.
    // Agreement 3 is newer and leads in spite of its larger id.
    agreement(uuid(2), "locked", "", "2026-01-02T00:00:00+00:00", "all", R"({"a":1})");
    agreement(uuid(1), "wish", "奶茶", "2026-01-02T00:00:00+00:00", "wish", "[1,2]");
    agreement(uuid(3), "paused", "电影", "2026-01-03T00:00:00+00:00", "tasks",
              R"([")" + uuid(7) + R"("])");
    state("milestone='目标',goal_id='" + uuid(2) + "',rules_version=2");
    json answer = snapshot();
    std::vector<std::string> order;
    for (const auto& a : answer["rewardAgreements"]) order.push_back(a["id"]);
    EXPECT_EQ(order, (std::vector<std::string>{uuid(3), uuid(1), uuid(2)}));
    EXPECT_EQ(answer["rewardAgreements"][0]["taskIds"], json({uuid(7)}));
    // The stored list holds numbers and no ids, so the answer is an empty list. The object stored
    // for agreement 2 gives the same, and neither makes the snapshot fail.
    EXPECT_EQ(answer["rewardAgreements"][1]["taskIds"], json::array());
    EXPECT_EQ(answer["rewardAgreements"][2]["taskIds"], json::array());
    EXPECT_EQ(answer["goal"]["id"], uuid(2));
    EXPECT_EQ(answer["goal"]["rewardStatus"], nullptr) << "an empty reward has no status";

    // Giving the agreement a reward is enough for its stored status to appear on the goal.
    sql("UPDATE cultivation_reward_agreements SET reward='奶茶' WHERE id='" + uuid(2) + "'");
    EXPECT_EQ(snapshot()["goal"]["rewardStatus"], "locked");
}

// `goal` holds just the members a case is about; the other members of the answered goal are not
// compared.
struct ProgressCase {
    const char* name;
    std::function<void()> given;
    json goal;  // the members of the goal to compare
};

// Under the first rules progress is credits less baseline and never below zero: 5 packages less a
// baseline of 7 show 0. Under the second rules consumed and baseline tasks are left out, so 4
// packages with one such task show 3. Once the goal is achieved, progress equals the target, here
// 5 even with no packages at all.
TEST_F(CultivationSnapshot, GoalProgressFollowsTheGoalsRules) {
    const std::string goal = "milestone='目标',goal_id='" + uuid(80) + "',";
    const auto packages = [&](int count) {
        for (int i = 1; i <= count; ++i) task(uuid(i));
    };
    const std::vector<ProgressCase> cases = {
        {"first rules, more baseline than credits",
         [&] {
             packages(5);
             state(goal + "rules_version=1,baseline=7");
         },
         {{"progress", 0}}},
        {"second rules, one eligible credit consumed",
         [&] {
             packages(4);
             state(goal + "rules_version=2");
             achievement(uuid(60), "2026-01-02T00:00:00+00:00");
             achievement_task(uuid(60), uuid(2));
         },
         {{"progress", 3}, {"bindingMode", "all"}}},
        {"second rules, baseline tasks do not count",
         [&] {
             packages(4);
             state(goal + "rules_version=2");
             sql("INSERT INTO cultivation_goal_baseline_tasks(owner_id,task_id) VALUES('$OWNER','" +
                 uuid(1) + "')");
         },
         {{"progress", 3}}},
        {"achieved",
         [&] { state(goal + "rules_version=2,target=5,achieved_at='" + kEarlier + "'"); },
         {{"progress", 5}, {"achievedAt", kEarlier}, {"claimedAt", nullptr}}},
        {"achieved and claimed",
         [&] {
             state(goal + "rules_version=2,target=5,achieved_at='" + kEarlier + "',claimed_at='" +
                   kNowText + "'");
         },
         {{"progress", 5}, {"achievedAt", kEarlier}, {"claimedAt", kNowText}}},
        {"picked packages",
         [&] {
             task(uuid(1), {.title = "G1"});
             task(uuid(2), {.title = "G2"});
             task(uuid(9), {.status = "todo"});
             task(uuid(3), {.status = "todo", .parent = uuid(9), .title = "G3"});
             // Rows for picked tasks switch the goal to the "tasks" binding. They go in as 3, 2,
             // 1, and the answer must list them by id. Progress is 1: task 1 counts, 2 is
             // consumed, and 3 has moved under task 9 and is no root any more, so a notice
             // replaces its title.
             for (int i = 3; i >= 1; --i) goal_task(uuid(i));
             achievement(uuid(60), "2026-01-02T00:00:00+00:00");
             achievement_task(uuid(60), uuid(2));
             state(goal + "rules_version=2,target=3");
         },
         {{"progress", 1},
          {"bindingMode", "tasks"},
          {"taskIds", {uuid(1), uuid(2), uuid(3)}},
          {"taskProgress",
           {{{"completed", true},
             {"consumed", false},
             {"id", uuid(1)},
             {"title", "G1"},
             {"unavailable", false}},
            {{"completed", true},
             {"consumed", true},
             {"id", uuid(2)},
             {"title", "G2"},
             {"unavailable", false}},
            {{"completed", false},
             {"consumed", false},
             {"id", uuid(3)},
             {"title", "关联行动已删除、取消或移入其他行动包"},
             {"unavailable", true}}}}}},
    };
    for (const auto& c : cases) {
        // The cases reuse ids such as uuid(1) and uuid(60), so rows left by the case before would
        // collide with the next ones.
        reset();
        c.given();
        const json answer = snapshot();
        for (const auto& [key, value] : c.goal.items()) {
            EXPECT_EQ(answer["goal"][key], value) << c.name << ": " << key;
        }
    }
}

struct ConversionCase {
    const char* name;
    std::string state;
    bool with_achievement;
    std::string agreement;  // id (or "new"), status, created_at, unlocked_at, claimed_at
};

// A goal under the first rules has no agreement row, and the first snapshot writes one. The status
// follows from the goal's times: claimed with both, available with achieved_at alone, locked with
// neither. An achieved goal lends its achieved time to created_at and unlocked_at; an open one is
// created at the current time.
TEST_F(CultivationSnapshot, AFirstRulesGoalBecomesAnAgreementOnce) {
    const std::string x = "2026-01-03T10:00:00+00:00";
    const std::string y = "2026-01-04T10:00:00+00:00";
    const std::string texts = "milestone='读完一本书',reward='电影',rules_version=1,";
    const std::vector<ConversionCase> cases = {
        {"claimed, with its achievement", texts + "achieved_at='" + x + "',claimed_at='" + y + "'",
         true, uuid(50) + "|claimed|" + x + "|" + x + "|" + y},
        {"claimed, no achievement", texts + "achieved_at='" + x + "',claimed_at='" + y + "'", false,
         "new|claimed|" + x + "|" + x + "|" + y},
        {"achieved, not claimed", texts + "achieved_at='" + x + "'", true,
         uuid(50) + "|available|" + x + "|" + x + "|NULL"},
        {"open", texts + "baseline=0", false, std::string("new|locked|") + kNowText + "|NULL|NULL"},
    };
    const std::regex v4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    for (const auto& c : cases) {
        reset();
        state(c.state);
        // The achievement carries uuid(50) both as its own id and as its reward_id, and the new
        // agreement must take that id. Without an achievement the id is freshly made.
        if (c.with_achievement) achievement(uuid(50), x, uuid(50), "读完一本书", "电影");
        const json answer = snapshot();
        // The filter already demands the goal's texts, the "all" binding and an empty task list,
        // so finding one row checks these columns as well.
        const std::string query =
            "SELECT id,status,created_at,unlocked_at,claimed_at FROM "
            "cultivation_reward_agreements WHERE binding_mode='all' AND milestone='读完一本书' "
            "AND reward='电影' AND task_ids='[]'";
        auto found = store_test::row_values(*db_->pool, query);
        ASSERT_EQ(found.size(), 1u) << c.name;
        std::string agreement = found[0];
        const std::string id = agreement.substr(0, agreement.find('|'));
        if (c.agreement.starts_with("new|")) {
            EXPECT_TRUE(std::regex_match(id, v4)) << c.name << ": " << id;
            // A generated id can't be predicted. After its form is checked it is swapped for
            // "new", which turns "<id>|locked|..." into "new|locked|..." for the comparison.
            agreement = "new" + agreement.substr(id.size());
        }
        EXPECT_EQ(agreement, c.agreement) << c.name;
        // The state row and the answer must both point at the agreement just written.
        EXPECT_EQ(text("SELECT goal_id FROM cultivation_state"), id) << c.name;
        EXPECT_EQ(answer["goal"]["id"], id) << c.name;
        // The conversion happens during a read and doesn't raise the version.
        EXPECT_EQ(answer["version"], 0) << c.name;

        EXPECT_EQ(snapshot(), answer) << c.name << ": a second snapshot creates nothing";
        EXPECT_EQ(number("SELECT count(*) FROM cultivation_reward_agreements"), 1) << c.name;
    }
}

TEST_F(CultivationSnapshot, StageNamesFollowTheBreakthroughCount) {
    // From four breakthroughs on the last name stays, as 7 shows, and a negative count gets that
    // name as well.
    const std::vector<std::pair<int, const char*>> stages = {
        {0, "炼气"}, {1, "筑基"}, {2, "结丹"}, {3, "元婴"}, {4, "化神"}, {7, "化神"}, {-1, "化神"}};
    for (const auto& [count, name] : stages) {
        // No reset is needed here, because the helper overwrites the count in the one state row.
        state("breakthroughs=" + std::to_string(count));
        const json answer = snapshot();
        EXPECT_EQ(answer["realm"], name) << count;
        EXPECT_EQ(answer["breakthroughs"], count);
    }
}

}  // namespace
