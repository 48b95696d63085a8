#pragma once
// The steps of apply_lan_entity, one per side table family. Each step first tests the entity's
// kind (and where it matters its deletion flag or data) and succeeds at once when it does not
// apply. Members of `data` are read leniently: a member's text is "" unless it is a JSON string,
// and its integer exists only for a number held as a signed 64-bit integer.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "store/database.h"
#include "store/entities/entity_kinds.h"
#include "store/entities/entity_payloads.h"
#include "store/store_error.h"

// Kinds "record" and "review": the structured weekly review row, when the data carries it.
StoreResult<void> apply_weekly_review(Connection& connection, const Entity& entity);

// Kinds "strategy", "decision", "record" and "review" with a member `links`, `projectId` or
// `taskId`: the record's links replaced by the given ones, each checked against the owner's
// tasks or projects (soft-deleted rows count).
StoreResult<void> apply_record_links(Connection& connection, std::string_view owner_id,
                                     const Entity& entity);

// Kind "recurrence", not deleted: the template's rules replaced by its rule history.
StoreResult<void> apply_recurrence_rules(Connection& connection, const Entity& entity);

// Kind "capture" with a member `status` or `outputs`: the clarification written as the
// capture's resolution after its outputs were checked against the local records and tasks, or
// the resolution marked undone with whether any output still lives.
StoreResult<void> apply_capture_resolution(Connection& connection, const Entity& entity);

// Kind "task" with an array `tags`: the task's labels replaced by the named ones, a missing
// label created under the id derived from its name; no label is deleted.
StoreResult<void> apply_task_labels(Connection& connection, std::string_view owner_id,
                                    const Entity& entity);

// Kind "task" with a member `executionDate`: null or "" takes the task off every day whose item
// no live completion refers to; a date moves it there.
StoreResult<void> apply_task_plan_date(Connection& connection, std::string_view owner_id,
                                       const Entity& entity);

// Kind "task": status "completed" (not deleted) completes it on its latest present plan item,
// any other status revokes its completions.
StoreResult<void> apply_task_completion(Connection& connection, std::string_view owner_id,
                                        const Entity& entity);

// Kind "project" with one of the five context members: the context row created when missing,
// then each present member written, each raising the row's version by one.
StoreResult<void> apply_project_context(Connection& connection, const Entity& entity);

// Kind "habit", deleted or not: one schedule version per history entry, matched to the kept
// versions by their start date; no version is deleted.
StoreResult<void> apply_habit_schedules(Connection& connection, const Entity& entity);

// Kind "habit_check": the habit entry of the day under the schedule version in force.
StoreResult<void> apply_habit_check(Connection& connection, const Entity& entity);

// Kind "plan": the day note and the plan items of its tasks; a deleted plan removes its note.
StoreResult<void> apply_day_plan(Connection& connection, std::string_view owner_id,
                                 const Entity& entity);

// The task's plan item of `date` under the id derived from both, created with `zone` and
// `created_at`, or marked present again keeping its own id, zone and creation time.
StoreResult<void> upsert_plan_item(Connection& connection, std::string_view owner_id,
                                   const std::string& task_id, const std::string& date,
                                   std::string_view zone, const std::string& created_at);

// The rule history of a recurrence or habit: a copy of a non-empty array `ruleHistory`, else one
// entry of the top-level members (each copied when present, else `defaults`' value), with
// `effectiveDate` taken from `startDate`, else the entity's creation date; sorted stably by
// `effectiveDate` text.
std::vector<nlohmann::json> sorted_rule_history(const Entity& entity,
                                                const nlohmann::json& defaults);

// The first ten bytes of `created_at` when they end on a character boundary, else "1970-01-01".
std::string default_effective_date(std::string_view created_at);

// The member `key` of `data`, null included; none when it is missing or `data` is no object.
const nlohmann::json* present_member(const nlohmann::json& data, const char* key);

// The entry's optional text `key`, else the data's, else `fallback`.
std::string entry_text_or(const nlohmann::json& entry, const nlohmann::json& data,
                          std::string_view key, std::string_view fallback);
