#pragma once
// Payload records of the day-planning commands: capture, completion, plan update and capacity.
// Each is declared once (record_desc) for the decoder and for its payload text.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "payload/record.h"
#include "store/planning/plan_item_view.h"

// `capture_task`, `capture_task_on_date`: seven texts, all required.
struct CaptureCommand {
    std::string operation_id;
    std::string task_id;
    std::string plan_id;
    std::string title;
    std::string execution_date;
    std::string time_zone;
    std::string occurred_at;
    static const payload::RecordDesc& record_desc();
};

// `change_completion`; `action` is "complete" or "undo" (judged by the command).
struct CompletionCommand {
    std::string operation_id;
    std::string task_id;
    std::string plan_id;
    std::string action;
    std::int64_t expected_version = 0;
    std::optional<std::string> completion_id;
    std::string execution_date;
    std::string time_zone;
    std::string occurred_at;
    static const payload::RecordDesc& record_desc();
};

// One task change of `update_plan`; `dayPeriod` and `dayRank` are left out when not given.
struct PlanChange {
    std::string task_id;
    std::string plan_id;
    std::int64_t expected_version = 0;
    bool is_focus = false;
    std::optional<std::int64_t> estimated_minutes;
    std::int64_t focus_rank = 0;
    std::optional<std::string> day_period;
    std::optional<std::int64_t> day_rank;
    static const payload::RecordDesc& record_desc();
};

// One habit placement of `update_plan`.
struct HabitPlanChange {
    std::string habit_id;
    std::optional<std::int64_t> expected_version;
    std::string day_period;
    std::int64_t day_rank = 0;
    static const payload::RecordDesc& record_desc();
};

// `update_plan`; `habitChanges` defaults to empty and is left out of the text when empty.
struct PlanCommand {
    std::string operation_id;
    std::string date;
    std::string occurred_at;
    std::vector<PlanChange> changes;
    std::vector<HabitPlanChange> habit_changes;
    static const payload::RecordDesc& record_desc();
};

// `set_capacity`; no `minutes` means no capacity.
struct CapacityCommand {
    std::string operation_id;
    std::string date;
    std::string occurred_at;
    std::int64_t expected_version = 0;
    std::optional<std::int64_t> minutes;
    static const payload::RecordDesc& record_desc();
};

// The answer of `day_load` (written only).
struct CapacitySummary {
    std::optional<std::int64_t> capacity_minutes;
    std::int64_t capacity_version = 0;
    std::int64_t estimated_minutes = 0;
    std::int64_t unknown_count = 0;
    static const payload::RecordDesc& record_desc();
};

// The day row (store/planning/plan_item_view.h) as the commands answer it: 20 keys, none left out.
template <>
struct payload::RecordTraits<PlanItemView> {
    static const payload::RecordDesc& desc();
};
