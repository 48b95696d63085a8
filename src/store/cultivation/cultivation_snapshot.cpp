/*
 * Builds one JSON answer out of several reads that share a single connection and transaction. The
 * entry point at the bottom takes the connection, opens the transaction, and commits once the
 * whole tree is built. In between, the credits are refreshed first, the goal is loaded next, and
 * the progress, the lists and the reward status are worked out from those results. Each fallible
 * step is wrapped in TRY, so the first failure ends the read and the open transaction is rolled
 * back by its destructor.
 */
#include "store/cultivation/cultivation_snapshot.h"

#include <algorithm>
#include <vector>

#include "runtime/clock.h"
#include "store/cultivation/cultivation_rules.h"
#include "store/database.h"
#include "store/open_database.h"
#include "store/row_records.h"
#include "store/sort_orders.h"
#include "store/storage_log.h"

namespace {

using nlohmann::json;

constexpr std::string_view kAchievementsSelect =
    "SELECT id,milestone,reward,created_at,claimed_at FROM cultivation_achievements WHERE "
    "owner_id=? ORDER BY created_at DESC LIMIT 20";
// Has no LIMIT and no filter on status, so the goal's reward status is looked up among all
// agreements of the owner. Agreements with the same created_at come in ascending id order.
constexpr std::string_view kAgreementsSelect =
    "SELECT id,milestone,reward,status,binding_mode,task_ids,source_application_id,created_at,"
    "unlocked_at,claimed_at FROM cultivation_reward_agreements WHERE owner_id=? ORDER BY "
    "created_at DESC,id";

// An absent value becomes an explicit null, so its key still appears in the answer.
json optional_text(const std::optional<std::string>& text) {
    return text ? json(*text) : json(nullptr);
}

// The SQL must have exactly one placeholder, because only the owner id is bound.
template <class Row>
StoreResult<std::vector<Row>> read_rows(Connection& connection, std::string_view sql,
                                        std::string_view owner_id) {
    auto select = TRY(connection.prepare(sql));
    select.bind_all(owner_id);
    return read_records<Row>(select);
}

// The packages by title, then id, both as bytes.
json available_tasks(const PackageCandidates& candidates, const ConsumedTasks& consumed) {
    std::vector<json> tasks;
    tasks.reserve(candidates.size());
    // Consumed packages are flagged, not left out.
    for (const auto& [id, candidate] : candidates) {
        tasks.push_back({{"id", id},
                         {"title", candidate.title},
                         {"projectName", optional_text(candidate.project_name)},
                         {"completed", candidate.completed},
                         {"consumed", consumed.contains(id)}});
    }
    std::stable_sort(tasks.begin(), tasks.end(), compare_by_title_then_id);
    return json(std::move(tasks));
}

StoreResult<json> read_snapshot(Connection& connection, std::string_view owner_id) {
    const auto candidates = TRY(refresh_credits(connection, owner_id));
    // Counted after the refresh, so that the number includes what the refresh has just written.
    const std::int64_t active = TRY(count_active_credits(connection, owner_id));
    const GoalRow goal =
        TRY(load_cultivation_state(connection, owner_id, format_log_time(current_time())));
    const auto consumed = TRY(used_achievement_tasks(connection, owner_id));
    const auto goal_tasks = TRY(goal_task_list(connection, owner_id));
    // Stays empty when the goal's progress does not need it, which saves a query.
    std::vector<std::string> eligible;
    if (progress_needs_eligible_list(goal, goal_tasks)) {
        eligible = TRY(eligible_credit_ids(connection, owner_id, false, consumed));
    }
    const std::int64_t progress =
        goal_progress(goal, goal_tasks, candidates, consumed, active, eligible);
    auto achievements = TRY(read_rows<AchievementRow>(connection, kAchievementsSelect, owner_id));
    auto agreements = TRY(read_rows<RewardAgreementRow>(connection, kAgreementsSelect, owner_id));
    // Must come before the agreements are moved into the answer below.
    const auto reward_status = goal_reward_status(goal.goal_id, agreements);

    json snapshot = json::object();
    snapshot["version"] = goal.version;
    snapshot["breakthroughs"] = goal.breakthroughs;
    snapshot["realm"] = stage_name(goal.breakthroughs);
    // Ten points for each active credit: 7 credits give 70 here and 7 in completedPackages.
    snapshot["experience"] = 10 * active;
    snapshot["completedPackages"] = active;
    snapshot["goal"] = {{"id", optional_text(goal.goal_id)},
                        {"target", goal.target},
                        {"milestone", goal.milestone},
                        {"reward", goal.reward},
                        {"progress", progress},
                        {"achievedAt", optional_text(goal.achieved_at)},
                        {"claimedAt", optional_text(goal.claimed_at)},
                        {"bindingMode", goal_binding_mode(goal_tasks)},
                        {"taskIds", goal_tasks},
                        {"sourceApplicationId", optional_text(goal.source_application_id)},
                        {"rewardStatus", optional_text(reward_status)},
                        {"taskProgress", task_progress_entries(goal_tasks, candidates, consumed)}};
    snapshot["availableTasks"] = available_tasks(candidates, consumed);
    snapshot["rewardAgreements"] = reward_agreement_json(std::move(agreements));
    snapshot["achievements"] = achievement_json(std::move(achievements));
    return snapshot;
}

}  // namespace

StoreResult<nlohmann::json> cultivation_snapshot_store(OpenDatabase& database) {
    // Declared before the transaction and so destroyed after it: a rollback still has its
    // connection.
    auto connection = TRY(database.pool->acquire());
    // Takes the write lock at the start, so the refresh need not upgrade a read lock halfway
    // through.
    auto transaction = TRY(connection.begin_immediate());
    auto snapshot = TRY(read_snapshot(connection, database.owner_id));
    // If the commit fails, the caller gets the error and not a snapshot whose writes were lost.
    TRY(transaction.commit());
    return snapshot;
}
