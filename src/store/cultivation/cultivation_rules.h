#pragma once
// The rules every cultivation operation shares: credits derived from the task tree, the owner's
// state row (with the one-time conversion of a first-rule-set goal into an agreement), the tasks
// consumed by breakthroughs, the eligible credits, a goal's progress, the stage names and the
// goal's reward status.
//
// Each procedure runs on the caller's open transaction and commits nothing: the snapshot and the
// cultivation command run them at the start of their own transaction. Failures are the database's
// text, the hierarchy text of the credit refresh, or `no_rows_text` for a missing state row.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "store/cultivation/cultivation_rows.h"
#include "store/store_error.h"

class Connection;

inline constexpr std::string_view kHierarchyFailure = "任务层级异常，无法读取修炼进展。";

// A package: a live, uncancelled top-level task and its subtasks. `completed` holds when every
// live leaf of the package is completed.
struct PackageCandidate {
    std::string id;
    std::string title;
    std::optional<std::string> project_name;
    bool completed = true;
};

using PackageCandidates = std::unordered_map<std::string, PackageCandidate>;
using ConsumedTasks = std::unordered_set<std::string>;

// The owner's `cultivation_state` row as read.
struct GoalRow {
    std::int64_t version = 0;
    std::int64_t breakthroughs = 0;
    std::int64_t baseline = 0;
    std::int64_t target = 3;
    std::string milestone;
    std::string reward;
    std::optional<std::string> achieved_at;
    std::optional<std::string> claimed_at;
    std::optional<std::string> goal_id;
    std::optional<std::string> source_application_id;
    std::int64_t rules_version = 1;
};

// Rewrites the owner's credit rows for the current task tree and answers the package
// candidates. Reads every task once; a leaf whose ancestors loop fails with kHierarchyFailure.
// Credits of deleted or vanished tasks are left as they are.
StoreResult<PackageCandidates> refresh_credits(Connection& connection, std::string_view owner_id);

// The number of the owner's active credits (the completed packages).
StoreResult<std::int64_t> count_active_credits(Connection& connection, std::string_view owner_id);

// Creates the state row when missing and reads it; a goal of the first rule set without an
// agreement gets one (created at `now` when it was not achieved). The version never changes.
StoreResult<GoalRow> load_cultivation_state(Connection& connection, std::string_view owner_id,
                                            std::string_view now);

// Every task linked to an achievement and all of its ancestors.
StoreResult<ConsumedTasks> used_achievement_tasks(Connection& connection,
                                                  std::string_view owner_id);

// The active credits no achievement holds, without the consumed tasks, in the query's order:
// oldest first without the goal's baseline tasks (rule set 2), or newest first ignoring them
// (rule set 1).
StoreResult<std::vector<std::string>> eligible_credit_ids(Connection& connection,
                                                          std::string_view owner_id,
                                                          bool newest_first,
                                                          const ConsumedTasks& consumed);

// The packages picked for the current goal, ordered by task id.
StoreResult<std::vector<std::string>> goal_task_list(Connection& connection,
                                                     std::string_view owner_id);

// "tasks" with picked packages, else "all".
std::string_view goal_binding_mode(std::span<const std::string> goal_tasks);

// The goal's progress: its target once achieved; for picked packages the complete, unconsumed
// ones; for "all" the eligible list's length (rule set 2 and later) or the active credits above
// the baseline, never below 0 (rule set 1). `eligible` is read only in the rule-set-2 case.
std::int64_t goal_progress(const GoalRow& goal, std::span<const std::string> goal_tasks,
                           const PackageCandidates& candidates, const ConsumedTasks& consumed,
                           std::int64_t active_credits, std::span<const std::string> eligible);

// Whether `goal_progress` reads the eligible list of rule set 2 for this goal.
bool progress_needs_eligible_list(const GoalRow& goal, std::span<const std::string> goal_tasks);

// The stage of a breakthrough count: the count taken as unsigned and capped at 4, so a negative
// count (only foreign data brings one) reads as the last stage.
std::string_view stage_name(std::int64_t breakthroughs);

// The status of the goal's agreement when it has a non-empty reward; none otherwise.
std::optional<std::string> goal_reward_status(const std::optional<std::string>& goal_id,
                                              std::span<const RewardAgreementRow> agreements);

// One entry per picked package, in order: {completed, consumed, id, title, unavailable}; a
// package that is no longer a candidate reads with a fixed title, not completed, unavailable.
std::vector<nlohmann::json> task_progress_entries(std::span<const std::string> goal_tasks,
                                                  const PackageCandidates& candidates,
                                                  const ConsumedTasks& consumed);
