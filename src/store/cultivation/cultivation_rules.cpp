#include "store/cultivation/cultivation_rules.h"

#include <algorithm>
#include <cstdint>

#include "platform/uuid.h"
#include "runtime/clock.h"
#include "store/database.h"
#include "store/row_records.h"
#include "store/storage_log.h"

namespace {

constexpr std::string_view kTasksSelect =
    "SELECT t.id,t.parent_task_id,t.status,t.deleted_at,t.title,p.name AS project_name FROM "
    "tasks t LEFT JOIN projects p ON p.id=t.project_id AND p.owner_id=t.owner_id WHERE "
    "t.owner_id=?";
constexpr std::string_view kDeactivateSubtasksAndCancelled =
    "UPDATE cultivation_credits SET active=0 WHERE owner_id=? AND task_id IN (SELECT id FROM "
    "tasks WHERE owner_id=? AND deleted_at IS NULL AND (parent_task_id IS NOT NULL OR "
    "status='cancelled'))";
// A returning credit keeps its first awarded_at.
constexpr std::string_view kCreditUpsert =
    "INSERT INTO cultivation_credits(owner_id,task_id,awarded_at,active) VALUES(?,?,?,1) ON "
    "CONFLICT(owner_id,task_id) DO UPDATE SET active=1";
constexpr std::string_view kCreditDeactivate =
    "UPDATE cultivation_credits SET active=0 WHERE owner_id=? AND task_id=?";
constexpr std::string_view kActiveCount =
    "SELECT count(*) FROM cultivation_credits WHERE owner_id=? AND active=1";

constexpr std::string_view kStateInsert =
    "INSERT OR IGNORE INTO cultivation_state(owner_id) VALUES(?)";
constexpr std::string_view kStateSelect =
    "SELECT version,breakthroughs,baseline,target,milestone,reward,achieved_at,claimed_at,"
    "goal_id,source_application_id,rules_version FROM cultivation_state WHERE owner_id=?";
constexpr std::string_view kBreakthroughSelect =
    "SELECT id,claimed_at FROM cultivation_achievements WHERE owner_id=? AND created_at=? AND "
    "milestone=? AND reward=? ORDER BY rowid DESC LIMIT 1";
constexpr std::string_view kConvertedAgreementInsert =
    "INSERT OR IGNORE INTO cultivation_reward_agreements(id,owner_id,milestone,reward,status,"
    "binding_mode,created_at,unlocked_at,claimed_at) VALUES(?,?,?,?,?,'all',?,?,?)";
constexpr std::string_view kStateGoalUpdate =
    "UPDATE cultivation_state SET goal_id=?,claimed_at=? WHERE owner_id=?";

constexpr std::string_view kUsedTasks =
    "WITH RECURSIVE used(id) AS (SELECT task_id FROM cultivation_achievement_tasks WHERE "
    "owner_id=? UNION SELECT t.parent_task_id FROM tasks t JOIN used u ON t.id=u.id WHERE "
    "t.owner_id=? AND t.parent_task_id IS NOT NULL) SELECT id FROM used";
constexpr std::string_view kEligibleOldestFirst =
    "SELECT c.task_id FROM cultivation_credits c WHERE c.owner_id=? AND c.active=1 AND NOT "
    "EXISTS(SELECT 1 FROM cultivation_goal_baseline_tasks b WHERE b.owner_id=c.owner_id AND "
    "b.task_id=c.task_id) AND NOT EXISTS(SELECT 1 FROM cultivation_achievement_tasks a WHERE "
    "a.owner_id=c.owner_id AND a.task_id=c.task_id) ORDER BY c.awarded_at,c.task_id";
constexpr std::string_view kEligibleNewestFirst =
    "SELECT c.task_id FROM cultivation_credits c WHERE c.owner_id=? AND c.active=1 AND NOT "
    "EXISTS(SELECT 1 FROM cultivation_achievement_tasks a WHERE a.owner_id=c.owner_id AND "
    "a.task_id=c.task_id) ORDER BY c.awarded_at DESC,c.task_id";
constexpr std::string_view kGoalTasks =
    "SELECT task_id FROM cultivation_goal_tasks WHERE owner_id=? ORDER BY task_id";

constexpr std::string_view kStageNames[] = {"炼气", "筑基", "结丹", "元婴", "化神"};
constexpr std::string_view kUnavailableTitle = "关联行动已删除、取消或移入其他行动包";

// The first column of every row, as texts.
StoreResult<std::vector<std::string>> read_texts(Statement& statement) {
    std::vector<std::string> texts;
    while (TRY(statement.step())) texts.push_back(TRY(statement.text(0)));
    return texts;
}

// The package candidates of `rows`: each live leaf walks up to its root through the row map,
// deleted ancestors included, with a walk of its own (a mark per row and walk number).
StoreResult<PackageCandidates> find_candidates(const std::vector<CultivationTaskRow>& rows) {
    std::unordered_map<std::string_view, std::uint32_t> index;
    index.reserve(rows.size());
    for (std::uint32_t i = 0; i < rows.size(); ++i) index.emplace(rows[i].id, i);
    std::unordered_set<std::string_view> live_parents;
    for (const auto& row : rows) {
        if (!row.deleted_at && row.parent_task_id) live_parents.insert(*row.parent_task_id);
    }

    PackageCandidates candidates;
    std::vector<std::uint32_t> walk_of(rows.size(), 0);
    std::uint32_t walk = 0;
    for (std::uint32_t leaf = 0; leaf < rows.size(); ++leaf) {
        if (rows[leaf].deleted_at || live_parents.contains(rows[leaf].id)) continue;
        ++walk;
        std::uint32_t at = leaf;
        while (rows[at].parent_task_id) {
            const auto parent = index.find(*rows[at].parent_task_id);
            if (parent == index.end()) break;
            at = parent->second;
            if (walk_of[at] == walk)
                return fail(StoreError::technical(std::string(kHierarchyFailure)));
            walk_of[at] = walk;
        }
        const CultivationTaskRow& root = rows[at];
        // A root with a parent left is one whose parent row is missing.
        if (root.deleted_at || root.parent_task_id || root.status == "cancelled") continue;
        auto [candidate, added] = candidates.try_emplace(root.id);
        if (added) {
            candidate->second.id = root.id;
            candidate->second.title = root.title;
            candidate->second.project_name = root.project_name;
        }
        candidate->second.completed =
            candidate->second.completed && rows[leaf].status == "completed";
    }
    return candidates;
}

}  // namespace

StoreResult<PackageCandidates> refresh_credits(Connection& connection, std::string_view owner_id) {
    auto select = TRY(connection.prepare(kTasksSelect));
    select.bind_all(owner_id);
    const auto rows = TRY(read_records<CultivationTaskRow>(select));
    auto candidates = TRY(find_candidates(rows));

    TRY(run_statement(connection, kDeactivateSubtasksAndCancelled, owner_id, owner_id));
    const std::string now = format_log_time(current_time());
    auto upsert = TRY(connection.prepare(kCreditUpsert));
    auto deactivate = TRY(connection.prepare(kCreditDeactivate));
    for (const auto& [id, candidate] : candidates) {
        Statement& statement = candidate.completed ? upsert : deactivate;
        if (candidate.completed) {
            upsert.bind_all(owner_id, id, now);
        } else {
            deactivate.bind_all(owner_id, id);
        }
        TRY(statement.run());
        statement.reset();
    }
    return candidates;
}

StoreResult<std::int64_t> count_active_credits(Connection& connection, std::string_view owner_id) {
    auto select = TRY(connection.prepare(kActiveCount));
    select.bind_all(owner_id);
    TRY(select.step_one());
    return select.integer(0);
}

namespace {

StoreResult<GoalRow> read_goal_row(Connection& connection, std::string_view owner_id) {
    auto select = TRY(connection.prepare(kStateSelect));
    select.bind_all(owner_id);
    TRY(select.step_one());
    GoalRow goal;
    goal.version = TRY(select.integer(0));
    goal.breakthroughs = TRY(select.integer(1));
    goal.baseline = TRY(select.integer(2));
    goal.target = TRY(select.integer(3));
    goal.milestone = TRY(select.text(4));
    goal.reward = TRY(select.text(5));
    goal.achieved_at = TRY(select.optional_text(6));
    goal.claimed_at = TRY(select.optional_text(7));
    goal.goal_id = TRY(select.optional_text(8));
    goal.source_application_id = TRY(select.optional_text(9));
    goal.rules_version = TRY(select.integer(10));
    return goal;
}

struct BreakthroughRecord {
    std::string id;
    std::optional<std::string> claimed_at;
};

// The achievement written by the breakthrough that fulfilled `goal`, when there is one.
StoreResult<std::optional<BreakthroughRecord>> find_breakthrough(Connection& connection,
                                                                 std::string_view owner_id,
                                                                 const GoalRow& goal) {
    auto select = TRY(connection.prepare(kBreakthroughSelect));
    select.bind_all(owner_id, *goal.achieved_at, goal.milestone, goal.reward);
    if (!TRY(select.step())) return std::optional<BreakthroughRecord>();
    BreakthroughRecord record{TRY(select.text(0)), TRY(select.optional_text(1))};
    return std::optional<BreakthroughRecord>(std::move(record));
}

// Gives a goal of the first rule set the agreement it never had, and the state its id.
StoreResult<void> convert_first_rules_goal(Connection& connection, std::string_view owner_id,
                                           std::string_view now, GoalRow& goal) {
    std::optional<BreakthroughRecord> breakthrough;
    if (goal.achieved_at) breakthrough = TRY(find_breakthrough(connection, owner_id, goal));
    std::string id;
    std::optional<std::string> claimed_at = goal.claimed_at;
    if (breakthrough) {
        id = std::move(breakthrough->id);
        if (breakthrough->claimed_at) claimed_at = std::move(breakthrough->claimed_at);
    } else {
        id = new_uuid_v4();
    }
    const std::string_view status = claimed_at         ? "claimed"
                                    : goal.achieved_at ? "available"
                                                       : "locked";
    const std::string_view created_at =
        goal.achieved_at ? std::string_view(*goal.achieved_at) : now;
    TRY(run_statement(connection, kConvertedAgreementInsert, id, owner_id, goal.milestone,
                      goal.reward, status, created_at, goal.achieved_at, claimed_at));
    TRY(run_statement(connection, kStateGoalUpdate, id, claimed_at, owner_id));
    goal.goal_id = std::move(id);
    goal.claimed_at = std::move(claimed_at);
    return {};
}

}  // namespace

StoreResult<GoalRow> load_cultivation_state(Connection& connection, std::string_view owner_id,
                                            std::string_view now) {
    TRY(run_statement(connection, kStateInsert, owner_id));
    auto goal = TRY(read_goal_row(connection, owner_id));
    if (!goal.goal_id && !goal.milestone.empty()) {
        TRY(convert_first_rules_goal(connection, owner_id, now, goal));
    }
    return goal;
}

StoreResult<ConsumedTasks> used_achievement_tasks(Connection& connection,
                                                  std::string_view owner_id) {
    auto select = TRY(connection.prepare(kUsedTasks));
    select.bind_all(owner_id, owner_id);
    ConsumedTasks consumed;
    while (TRY(select.step())) consumed.insert(TRY(select.text(0)));
    return consumed;
}

StoreResult<std::vector<std::string>> eligible_credit_ids(Connection& connection,
                                                          std::string_view owner_id,
                                                          bool newest_first,
                                                          const ConsumedTasks& consumed) {
    auto select =
        TRY(connection.prepare(newest_first ? kEligibleNewestFirst : kEligibleOldestFirst));
    select.bind_all(owner_id);
    auto ids = TRY(read_texts(select));
    std::erase_if(ids, [&](const std::string& id) { return consumed.contains(id); });
    return ids;
}

StoreResult<std::vector<std::string>> goal_task_list(Connection& connection,
                                                     std::string_view owner_id) {
    auto select = TRY(connection.prepare(kGoalTasks));
    select.bind_all(owner_id);
    return read_texts(select);
}

std::string_view goal_binding_mode(std::span<const std::string> goal_tasks) {
    return goal_tasks.empty() ? "all" : "tasks";
}

bool progress_needs_eligible_list(const GoalRow& goal, std::span<const std::string> goal_tasks) {
    return !goal.achieved_at && goal_tasks.empty() && goal.rules_version >= 2;
}

std::int64_t goal_progress(const GoalRow& goal, std::span<const std::string> goal_tasks,
                           const PackageCandidates& candidates, const ConsumedTasks& consumed,
                           std::int64_t active_credits, std::span<const std::string> eligible) {
    if (goal.achieved_at) return goal.target;
    if (!goal_tasks.empty()) {
        return std::count_if(goal_tasks.begin(), goal_tasks.end(), [&](const std::string& id) {
            const auto candidate = candidates.find(id);
            return candidate != candidates.end() && candidate->second.completed &&
                   !consumed.contains(id);
        });
    }
    if (goal.rules_version >= 2) return static_cast<std::int64_t>(eligible.size());
    return std::max<std::int64_t>(0, active_credits - goal.baseline);
}

std::string_view stage_name(std::int64_t breakthroughs) {
    const auto index = std::min<std::uint64_t>(static_cast<std::uint64_t>(breakthroughs),
                                               std::size(kStageNames) - 1);
    return kStageNames[index];
}

std::optional<std::string> goal_reward_status(const std::optional<std::string>& goal_id,
                                              std::span<const RewardAgreementRow> agreements) {
    if (!goal_id) return std::nullopt;
    for (const auto& agreement : agreements) {
        if (agreement.id == *goal_id && !agreement.reward.empty()) return agreement.status;
    }
    return std::nullopt;
}

std::vector<nlohmann::json> task_progress_entries(std::span<const std::string> goal_tasks,
                                                  const PackageCandidates& candidates,
                                                  const ConsumedTasks& consumed) {
    std::vector<nlohmann::json> entries;
    entries.reserve(goal_tasks.size());
    for (const auto& id : goal_tasks) {
        const auto candidate = candidates.find(id);
        const bool found = candidate != candidates.end();
        entries.push_back(
            {{"id", id},
             {"title", found ? candidate->second.title : std::string(kUnavailableTitle)},
             {"completed", found && candidate->second.completed},
             {"unavailable", !found},
             {"consumed", consumed.contains(id)}});
    }
    return entries;
}
