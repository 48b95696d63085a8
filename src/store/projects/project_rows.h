/*
 * Pairs three plain row structs with RecordFields tables that tie a result column's name to the
 * member it fills. The project and task queries alias their columns to these names, so an alias
 * and its string here have to change together. Members that may have no value are std::optional,
 * and the numbers and flags carry initializers, so a fresh row holds no indeterminate value.
 */
#pragma once
// The rows of projects, their tasks and their context, read by column name.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "store/row_records.h"

// A project that is not deleted; `status` is "cancelled" for a cancelled project.
struct ProjectRow {
    std::string status;
    // Held apart from `status`: the recurrence commands count a project as open only when this is
    // null and the status is neither completed nor archived.
    std::optional<std::string> archived_at;
    bool focused = false;
    std::int64_t plan_version = 0;
    std::string id;
    std::string name;
    std::string outcome;
    std::optional<std::string> target_date;
    // A save accepts 0 to 2.
    std::int64_t priority = 0;
    // Starts at 0 on insert and rises by one with a save; the next save has to name this number.
    std::int64_t version = 0;
};

// A task of a project, with its schedule, dependencies, plan state and estimate.
struct ProjectTaskRow {
    std::string status_reason;
    // Null, like the end, when the task has no schedule row, since the query joins schedules from
    // the left.
    std::optional<std::string> planned_start;
    std::optional<std::string> planned_end;
    // Read from a JSON array of predecessor ids; a task without dependencies gives an empty array,
    // not null.
    std::vector<std::string> dependencies;
    std::optional<std::string> parent_task_id;
    // New top-level tasks take the highest rank so far plus one, starting at 0.
    std::int64_t task_rank = 0;
    bool has_summary_plan = false;
    bool important = false;
    std::string task_id;
    std::string title;
    std::int64_t version = 0;
    std::string created_at;
    // Reads "waiting" while the waiting flag is set, whatever status is stored.
    std::string status;
    // Taken from the newest plan item that is neither removed nor a summary; null without one.
    std::optional<std::string> execution_date;
    // Null when the active completion has no execution record or that record is revoked.
    std::optional<std::string> completion_date;
    // The estimate of that same plan item, else the task's default, else null: an item without one
    // and a default of 30 give 30.
    std::optional<std::int64_t> estimated_minutes;
};

// The context row of a project that is not deleted.
struct ProjectContextRow {
    std::int64_t version = 0;
    std::string updated_at;
    std::string definition_of_done;
    std::string blocker_text;
    std::string last_context;
    std::string restart_hint;
    std::string waiting_note;
    std::optional<std::string> review_date;
    std::optional<std::string> next_action_task_id;
    bool next_action_cleared = false;
};

template <>
struct RecordFields<ProjectRow> {
    static constexpr auto fields =
        std::tuple{record_field("status", &ProjectRow::status),
                   record_field("archived_at", &ProjectRow::archived_at),
                   record_field("focused", &ProjectRow::focused),
                   record_field("plan_version", &ProjectRow::plan_version),
                   record_field("id", &ProjectRow::id),
                   record_field("name", &ProjectRow::name),
                   record_field("outcome", &ProjectRow::outcome),
                   record_field("target_date", &ProjectRow::target_date),
                   record_field("priority", &ProjectRow::priority),
                   record_field("version", &ProjectRow::version)};
};

template <>
struct RecordFields<ProjectTaskRow> {
    static constexpr auto fields =
        std::tuple{record_field("status_reason", &ProjectTaskRow::status_reason),
                   record_field("planned_start", &ProjectTaskRow::planned_start),
                   record_field("planned_end", &ProjectTaskRow::planned_end),
                   record_field("dependencies", &ProjectTaskRow::dependencies),
                   record_field("parent_task_id", &ProjectTaskRow::parent_task_id),
                   record_field("task_rank", &ProjectTaskRow::task_rank),
                   record_field("has_summary_plan", &ProjectTaskRow::has_summary_plan),
                   record_field("important", &ProjectTaskRow::important),
                   record_field("task_id", &ProjectTaskRow::task_id),
                   record_field("title", &ProjectTaskRow::title),
                   record_field("version", &ProjectTaskRow::version),
                   record_field("created_at", &ProjectTaskRow::created_at),
                   record_field("status", &ProjectTaskRow::status),
                   record_field("execution_date", &ProjectTaskRow::execution_date),
                   record_field("completion_date", &ProjectTaskRow::completion_date),
                   record_field("estimated_minutes", &ProjectTaskRow::estimated_minutes)};
};

template <>
struct RecordFields<ProjectContextRow> {
    static constexpr auto fields =
        std::tuple{record_field("version", &ProjectContextRow::version),
                   record_field("updated_at", &ProjectContextRow::updated_at),
                   record_field("definition_of_done", &ProjectContextRow::definition_of_done),
                   record_field("blocker_text", &ProjectContextRow::blocker_text),
                   record_field("last_context", &ProjectContextRow::last_context),
                   record_field("restart_hint", &ProjectContextRow::restart_hint),
                   record_field("waiting_note", &ProjectContextRow::waiting_note),
                   record_field("review_date", &ProjectContextRow::review_date),
                   record_field("next_action_task_id", &ProjectContextRow::next_action_task_id),
                   record_field("next_action_cleared", &ProjectContextRow::next_action_cleared)};
};

// The first row whose member text "project_id" equals `id`; a row that is not an object has ""
// for every member text.
std::optional<nlohmann::json> find_row_by_project_id(std::vector<nlohmann::json> rows,
                                                     std::string_view id);
