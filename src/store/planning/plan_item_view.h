#pragma once
// One task on one day as the day list reads it, by column name.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "store/row_records.h"

// One task on one day: a task joined with one of its plan items.
struct PlanItemView {
    std::string status_reason;
    std::optional<std::string> project_status;
    bool important = false;
    std::optional<std::string> deadline;
    std::string task_id;
    std::string plan_id;
    std::string title;
    std::string execution_date;
    std::string created_at;
    std::optional<std::string> project_id;
    std::string status;
    std::int64_t version = 0;
    std::optional<std::string> active_completion_id;
    std::optional<std::string> completion_date;
    std::string source;
    bool is_focus = false;
    std::int64_t focus_rank = 0;
    std::string day_period;
    std::int64_t day_rank = 0;
    std::optional<std::int64_t> estimated_minutes;
};

template <>
struct RecordFields<PlanItemView> {
    static constexpr auto fields =
        std::tuple{record_field("status_reason", &PlanItemView::status_reason),
                   record_field("project_status", &PlanItemView::project_status),
                   record_field("important", &PlanItemView::important),
                   record_field("deadline", &PlanItemView::deadline),
                   record_field("task_id", &PlanItemView::task_id),
                   record_field("plan_id", &PlanItemView::plan_id),
                   record_field("title", &PlanItemView::title),
                   record_field("execution_date", &PlanItemView::execution_date),
                   record_field("created_at", &PlanItemView::created_at),
                   record_field("project_id", &PlanItemView::project_id),
                   record_field("status", &PlanItemView::status),
                   record_field("version", &PlanItemView::version),
                   record_field("active_completion_id", &PlanItemView::active_completion_id),
                   record_field("completion_date", &PlanItemView::completion_date),
                   record_field("source", &PlanItemView::source),
                   record_field("is_focus", &PlanItemView::is_focus),
                   record_field("focus_rank", &PlanItemView::focus_rank),
                   record_field("day_period", &PlanItemView::day_period),
                   record_field("day_rank", &PlanItemView::day_rank),
                   record_field("estimated_minutes", &PlanItemView::estimated_minutes)};
};
