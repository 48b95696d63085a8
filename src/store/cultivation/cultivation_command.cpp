#include "store/cultivation/cultivation_command.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "payload/payload.h"
#include "platform/uuid.h"
#include "runtime/clock.h"
#include "store/ai/ai_payloads.h"
#include "store/cultivation/cultivation_rules.h"
#include "store/database.h"
#include "store/json_values.h"
#include "store/open_database.h"
#include "store/operation_journal.h"
#include "store/storage_log.h"
#include "store/text_chars.h"

namespace {

constexpr std::string_view kKind = "cultivation";
constexpr std::size_t kMaxMilestoneChars = 500;
constexpr std::size_t kMaxRewardChars = 200;
constexpr std::size_t kMaxTaskIds = 100;
constexpr std::int64_t kMaxTarget = 100;

constexpr std::string_view kInvalid = "修炼设置无效。";
constexpr std::string_view kVersionChanged = "修炼目标已变化，请刷新后再操作。";
constexpr std::string_view kSourceChanged = "规划来源已变化，请重新选择修炼内容。";
constexpr std::string_view kUnsupported = "不支持的修炼操作。";
constexpr std::string_view kTargetMissing = "请设置行动数量。";
constexpr std::string_view kGoalInvalid = "请填写阶段成果和有效行动数量。";
constexpr std::string_view kPackagesChanged =
    "关联行动包已变化或已用于突破，请重新选择独立行动包。";
constexpr std::string_view kWishChanged = "所选心愿已变化，请刷新后再操作。";
constexpr std::string_view kRewardTaken = "奖励已经解锁或领取，请设置新的心愿。";
constexpr std::string_view kWishInvalid = "请填写想要的奖励，心愿设置无效。";
constexpr std::string_view kNoOpenGoal = "尚未设置阶段成果，或已经突破。";
constexpr std::string_view kNotEnough = "尚未满足本次行动积累，关联行动也可能已变化。";
constexpr std::string_view kNoRewardChosen = "请选择奖励。";
constexpr std::string_view kNoReward = "奖励不存在。";
constexpr std::string_view kNotClaimable = "奖励尚未解锁、已领取或不存在。";

constexpr std::string_view kReceiptSelect =
    "SELECT receipt_json FROM ai_applications WHERE owner_id=? AND operation_id=?";

constexpr std::string_view kAgreementSelect =
    "SELECT status,source_application_id FROM cultivation_reward_agreements WHERE id=? AND "
    "owner_id=?";
constexpr std::string_view kAgreementPause =
    "UPDATE cultivation_reward_agreements SET status='paused' WHERE id=? AND owner_id=? AND "
    "status='locked'";
constexpr std::string_view kGoalAgreementInsert =
    "INSERT INTO cultivation_reward_agreements(id,owner_id,milestone,reward,status,binding_mode,"
    "task_ids,source_application_id,created_at) VALUES(?,?,?,?,'locked',?,?,?,?)";
constexpr std::string_view kGoalAgreementRelock =
    "UPDATE cultivation_reward_agreements SET milestone=?,reward=?,status='locked',"
    "binding_mode=?,task_ids=?,source_application_id=?,unlocked_at=NULL,claimed_at=NULL WHERE "
    "id=? AND owner_id=?";
constexpr std::string_view kGoalTasksDelete = "DELETE FROM cultivation_goal_tasks WHERE owner_id=?";
constexpr std::string_view kBaselineDelete =
    "DELETE FROM cultivation_goal_baseline_tasks WHERE owner_id=?";
constexpr std::string_view kGoalTaskInsert =
    "INSERT INTO cultivation_goal_tasks(owner_id,task_id) VALUES(?,?)";
// Every credit row, active or not: none of them counts for the new goal.
constexpr std::string_view kBaselineInsert =
    "INSERT INTO cultivation_goal_baseline_tasks(owner_id,task_id) SELECT owner_id,task_id FROM "
    "cultivation_credits WHERE owner_id=?";
constexpr std::string_view kGoalStateUpdate =
    "UPDATE cultivation_state SET milestone=?,reward=?,target=?,baseline=?,goal_id=?,"
    "source_application_id=?,rules_version=2,achieved_at=NULL,claimed_at=NULL,version=version+1 "
    "WHERE owner_id=?";

constexpr std::string_view kWishInsert =
    "INSERT INTO cultivation_reward_agreements(id,owner_id,milestone,reward,status,binding_mode,"
    "created_at,source_application_id) VALUES(?,?,?,?,'wish','wish',?,?)";
constexpr std::string_view kVersionRaise =
    "UPDATE cultivation_state SET version=version+1 WHERE owner_id=?";

constexpr std::string_view kAchievementInsert =
    "INSERT INTO cultivation_achievements(id,owner_id,milestone,reward,created_at,reward_id) "
    "VALUES(?,?,?,?,?,?)";
// Each chosen package and all of its descendants, deleted ones included, each once.
constexpr std::string_view kPackageMembers =
    "WITH RECURSIVE members(id) AS (SELECT value FROM json_each(?) UNION SELECT t.id FROM tasks "
    "t JOIN members m ON t.parent_task_id=m.id WHERE t.owner_id=?) SELECT id FROM members";
constexpr std::string_view kAchievementTaskInsert =
    "INSERT INTO cultivation_achievement_tasks(achievement_id,owner_id,task_id) VALUES(?,?,?)";
constexpr std::string_view kAgreementUnlock =
    "UPDATE cultivation_reward_agreements SET status='available',unlocked_at=? WHERE id=? AND "
    "owner_id=? AND status='locked'";
constexpr std::string_view kBreakthroughStateUpdate =
    "UPDATE cultivation_state SET breakthroughs=breakthroughs+1,achieved_at=?,version=version+1 "
    "WHERE owner_id=?";

constexpr std::string_view kAchievementRewardSelect =
    "SELECT reward_id FROM cultivation_achievements WHERE id=? AND owner_id=?";
constexpr std::string_view kAgreementClaim =
    "UPDATE cultivation_reward_agreements SET status='claimed',claimed_at=? WHERE id=? AND "
    "owner_id=? AND status='available' AND reward<>''";
constexpr std::string_view kAchievementsClaim =
    "UPDATE cultivation_achievements SET claimed_at=? WHERE reward_id=? AND owner_id=?";
// The state's claim time follows only the current goal's reward.
constexpr std::string_view kClaimStateUpdate =
    "UPDATE cultivation_state SET claimed_at=CASE WHEN goal_id=? THEN ? ELSE claimed_at END,"
    "version=version+1 WHERE owner_id=?";

tl::unexpected<StoreError> refuse(std::string_view sentence) {
    return fail(StoreError::technical(std::string(sentence)));
}

bool is_uuid(std::string_view text) { return parse_uuid(text).has_value(); }

// The checks that need no database, in their fixed order.
bool entry_is_valid(const CultivationCommand& command) {
    if (!is_uuid(command.operation_id) || command.expected_version < 0) return false;
    if (count_chars(command.milestone) > kMaxMilestoneChars) return false;
    if (count_chars(command.reward) > kMaxRewardChars) return false;
    if (command.task_ids.size() > kMaxTaskIds) return false;
    if (!std::all_of(command.task_ids.begin(), command.task_ids.end(),
                     [](const std::string& id) { return is_uuid(id); })) {
        return false;
    }
    std::unordered_set<std::string_view> seen;
    for (const auto& id : command.task_ids) {
        if (!seen.insert(id).second) return false;
    }
    if (command.reward_id && !is_uuid(*command.reward_id)) return false;
    return !command.source_application_id || is_uuid(*command.source_application_id);
}

// What every action works from: the refreshed packages, the active credit count, the state row,
// the command and its one "now".
struct Context {
    Connection& connection;
    std::string_view owner_id;
    const CultivationCommand& command;
    const PackageCandidates& candidates;
    std::int64_t active_credits;
    const GoalRow& goal;
    std::string_view now;
};

// The source application must exist with a readable receipt that is not undone.
StoreResult<void> check_source_application(Connection& connection, std::string_view owner_id,
                                           std::string_view application_id) {
    auto select = TRY(connection.prepare(kReceiptSelect));
    select.bind_all(owner_id, application_id);
    if (!TRY(select.step())) return refuse(kSourceChanged);
    const auto receipt = ai_apply_receipt_from_json_text(TRY(select.text(0)));
    if (!receipt || receipt->undone) return refuse(kSourceChanged);
    return {};
}

struct ChosenAgreement {
    std::string status;
    std::optional<std::string> source_application_id;
};

StoreResult<std::optional<ChosenAgreement>> read_agreement(const Context& c, std::string_view id) {
    auto select = TRY(c.connection.prepare(kAgreementSelect));
    select.bind_all(id, c.owner_id);
    if (!TRY(select.step())) return std::optional<ChosenAgreement>();
    ChosenAgreement agreement{TRY(select.text(0)), TRY(select.optional_text(1))};
    return std::optional<ChosenAgreement>(std::move(agreement));
}

StoreResult<void> set_goal(const Context& c) {
    const CultivationCommand& command = c.command;
    if (!command.target) return refuse(kTargetMissing);
    const std::int64_t target = *command.target;
    const std::string milestone(trim_unicode_white_space(command.milestone));
    const std::string reward(trim_unicode_white_space(command.reward));
    if (milestone.empty() || target < 1 || target > kMaxTarget ||
        (!command.task_ids.empty() &&
         target != static_cast<std::int64_t>(command.task_ids.size()))) {
        return refuse(kGoalInvalid);
    }
    const auto consumed = TRY(used_achievement_tasks(c.connection, c.owner_id));
    for (const auto& id : command.task_ids) {
        if (!c.candidates.contains(id) || consumed.contains(id)) return refuse(kPackagesChanged);
    }

    const std::string goal_id = command.reward_id ? *command.reward_id : command.operation_id;
    std::optional<std::string> source = command.source_application_id;
    if (command.reward_id) {
        const auto chosen = TRY(read_agreement(c, *command.reward_id));
        if (!chosen) return refuse(kWishChanged);
        const bool current_goal = c.goal.goal_id == *command.reward_id;
        if (chosen->status != "wish" && chosen->status != "paused" &&
            !(chosen->status == "locked" && current_goal)) {
            return refuse(kRewardTaken);
        }
        if (!command.source_application_id) source = chosen->source_application_id;
    }
    if (c.goal.goal_id && *c.goal.goal_id != goal_id) {
        TRY(run_statement(c.connection, kAgreementPause, *c.goal.goal_id, c.owner_id));
    }

    const std::string task_ids = compact_json(nlohmann::json(command.task_ids));
    const std::string_view binding = command.task_ids.empty() ? "all" : "tasks";
    if (command.reward_id) {
        TRY(run_statement(c.connection, kGoalAgreementRelock, milestone, reward, binding, task_ids,
                          source, goal_id, c.owner_id));
    } else {
        TRY(run_statement(c.connection, kGoalAgreementInsert, goal_id, c.owner_id, milestone,
                          reward, binding, task_ids, source, c.now));
    }

    TRY(run_statement(c.connection, kGoalTasksDelete, c.owner_id));
    TRY(run_statement(c.connection, kBaselineDelete, c.owner_id));
    auto insert = TRY(c.connection.prepare(kGoalTaskInsert));
    for (const auto& id : command.task_ids) {
        insert.bind_all(c.owner_id, id);
        TRY(insert.run());
        insert.reset();
    }
    TRY(run_statement(c.connection, kBaselineInsert, c.owner_id));
    return run_statement(c.connection, kGoalStateUpdate, milestone, reward, target,
                         c.active_credits, goal_id, source, c.owner_id);
}

StoreResult<void> save_wish(const Context& c) {
    const CultivationCommand& command = c.command;
    const std::string reward(trim_unicode_white_space(command.reward));
    if (reward.empty() || !command.task_ids.empty() || command.reward_id) {
        return refuse(kWishInvalid);
    }
    const std::string milestone(trim_unicode_white_space(command.milestone));
    TRY(run_statement(c.connection, kWishInsert, command.operation_id, c.owner_id, milestone,
                      reward, c.now, command.source_application_id));
    return run_statement(c.connection, kVersionRaise, c.owner_id);
}

// The packages the breakthrough may consume, in the order they are taken.
StoreResult<std::vector<std::string>> breakthrough_eligible(
    const Context& c, const std::vector<std::string>& goal_tasks, const ConsumedTasks& consumed) {
    if (goal_tasks.empty()) {
        return eligible_credit_ids(c.connection, c.owner_id, c.goal.rules_version < 2, consumed);
    }
    std::vector<std::string> eligible;
    for (const auto& id : goal_tasks) {
        const auto candidate = c.candidates.find(id);
        if (candidate != c.candidates.end() && candidate->second.completed &&
            !consumed.contains(id)) {
            eligible.push_back(id);
        }
    }
    return eligible;
}

StoreResult<void> break_through(const Context& c) {
    const GoalRow& goal = c.goal;
    if (goal.achieved_at || goal.milestone.empty()) return refuse(kNoOpenGoal);
    const auto goal_tasks = TRY(goal_task_list(c.connection, c.owner_id));
    const auto consumed = TRY(used_achievement_tasks(c.connection, c.owner_id));
    auto eligible = TRY(breakthrough_eligible(c, goal_tasks, consumed));
    const auto eligible_count = static_cast<std::int64_t>(eligible.size());
    const std::int64_t available =
        goal.rules_version >= 2 || !goal_tasks.empty()
            ? eligible_count
            : std::max<std::int64_t>(0, c.active_credits - goal.baseline);
    if (available < goal.target || eligible_count < goal.target) return refuse(kNotEnough);
    eligible.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, goal.target)));

    const std::string& id = c.command.operation_id;
    TRY(run_statement(c.connection, kAchievementInsert, id, c.owner_id, goal.milestone, goal.reward,
                      c.now, goal.goal_id));
    std::vector<std::string> members;
    {
        auto select = TRY(c.connection.prepare(kPackageMembers));
        select.bind_all(compact_json(nlohmann::json(eligible)), c.owner_id);
        while (TRY(select.step())) members.push_back(TRY(select.text(0)));
    }
    auto insert = TRY(c.connection.prepare(kAchievementTaskInsert));
    for (const auto& member : members) {
        insert.bind_all(id, c.owner_id, member);
        TRY(insert.run());
        insert.reset();
    }
    TRY(run_statement(c.connection, kAgreementUnlock, c.now, goal.goal_id, c.owner_id));
    return run_statement(c.connection, kBreakthroughStateUpdate, c.now, c.owner_id);
}

StoreResult<std::string> claimed_reward_id(const Context& c) {
    if (c.command.reward_id) return *c.command.reward_id;
    if (!c.command.achievement_id) return refuse(kNoRewardChosen);
    auto select = TRY(c.connection.prepare(kAchievementRewardSelect));
    select.bind_all(*c.command.achievement_id, c.owner_id);
    if (!TRY(select.step())) return refuse(kNoReward);
    auto reward_id = TRY(select.optional_text(0));
    if (!reward_id) return refuse(kNoReward);
    return std::move(*reward_id);
}

StoreResult<void> claim(const Context& c) {
    const std::string reward_id = TRY(claimed_reward_id(c));
    TRY(run_statement(c.connection, kAgreementClaim, c.now, reward_id, c.owner_id));
    if (sqlite3_changes(c.connection.raw()) != 1) return refuse(kNotClaimable);
    TRY(run_statement(c.connection, kAchievementsClaim, c.now, reward_id, c.owner_id));
    return run_statement(c.connection, kClaimStateUpdate, reward_id, c.now, c.owner_id);
}

StoreResult<void> dispatch(const Context& c) {
    const std::string& action = c.command.action;
    if (action == "set_goal") return set_goal(c);
    if (action == "save_wish") return save_wish(c);
    if (action == "breakthrough") return break_through(c);
    if (action == "claim") return claim(c);
    return refuse(kUnsupported);
}

}  // namespace

StoreResult<void> run_cultivation_command(OpenDatabase& database,
                                          const CultivationCommand& command) {
    if (!entry_is_valid(command)) return refuse(kInvalid);
    const std::string payload = payload::write_text(command);
    const std::string_view owner_id = database.owner_id;
    std::string now;
    // The outbox row takes the command's "now", which is known only after the version check;
    // the journal reads the entry after the writes.
    JournalEntry entry{
        .operation_id = command.operation_id, .kind = kKind, .payload = payload, .immediate = true};
    const auto writes = [&](Connection& connection) -> StoreResult<void> {
        const auto candidates = TRY(refresh_credits(connection, owner_id));
        const std::int64_t active = TRY(count_active_credits(connection, owner_id));
        const GoalRow goal =
            TRY(load_cultivation_state(connection, owner_id, format_log_time(current_time())));
        if (goal.version != command.expected_version) return refuse(kVersionChanged);
        now = format_log_time(current_time());
        entry.created_at = now;
        if (command.source_application_id) {
            TRY(check_source_application(connection, owner_id, *command.source_application_id));
        }
        return dispatch(Context{connection, owner_id, command, candidates, active, goal, now});
    };
    return run_journaled(database, entry, writes, no_answer);
}
