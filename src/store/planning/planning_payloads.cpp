#include "store/planning/planning_payloads.h"

using payload::field;

const payload::RecordDesc& CaptureCommand::record_desc() {
    using R = CaptureCommand;
    static const payload::FieldDesc fields[] = {
        field<&R::operation_id>("operationId"),
        field<&R::task_id>("taskId"),
        field<&R::plan_id>("planId"),
        field<&R::title>("title"),
        field<&R::execution_date>("executionDate"),
        field<&R::time_zone>("timeZone"),
        field<&R::occurred_at>("occurredAt"),
    };
    static const auto desc = payload::closed_record("CaptureCommand", fields);
    return desc;
}

const payload::RecordDesc& CompletionCommand::record_desc() {
    using R = CompletionCommand;
    static const payload::FieldDesc fields[] = {
        field<&R::operation_id>("operationId"),
        field<&R::task_id>("taskId"),
        field<&R::plan_id>("planId"),
        field<&R::action>("action"),
        field<&R::expected_version>("expectedVersion"),
        field<&R::completion_id>("completionId"),
        field<&R::execution_date>("executionDate"),
        field<&R::time_zone>("timeZone"),
        field<&R::occurred_at>("occurredAt"),
    };
    static const auto desc = payload::closed_record("CompletionCommand", fields);
    return desc;
}

const payload::RecordDesc& PlanChange::record_desc() {
    using R = PlanChange;
    static const payload::FieldDesc fields[] = {
        field<&R::task_id>("taskId"),
        field<&R::plan_id>("planId"),
        field<&R::expected_version>("expectedVersion"),
        field<&R::is_focus>("isFocus"),
        field<&R::estimated_minutes>("estimatedMinutes"),
        field<&R::focus_rank>("focusRank"),
        field<&R::day_period>("dayPeriod", payload::defaulted_omitted),
        field<&R::day_rank>("dayRank", payload::defaulted_omitted),
    };
    static const auto desc = payload::closed_record("PlanChange", fields);
    return desc;
}

const payload::RecordDesc& HabitPlanChange::record_desc() {
    using R = HabitPlanChange;
    static const payload::FieldDesc fields[] = {
        field<&R::habit_id>("habitId"),
        field<&R::expected_version>("expectedVersion"),
        field<&R::day_period>("dayPeriod"),
        field<&R::day_rank>("dayRank"),
    };
    static const auto desc = payload::closed_record("HabitPlanChange", fields);
    return desc;
}

const payload::RecordDesc& PlanCommand::record_desc() {
    using R = PlanCommand;
    static const payload::FieldDesc fields[] = {
        field<&R::operation_id>("operationId"),
        field<&R::date>("date"),
        field<&R::occurred_at>("occurredAt"),
        field<&R::changes>("changes"),
        field<&R::habit_changes>("habitChanges", payload::defaulted_omitted_when_empty),
    };
    static const auto desc = payload::closed_record("PlanCommand", fields);
    return desc;
}

const payload::RecordDesc& CapacityCommand::record_desc() {
    using R = CapacityCommand;
    static const payload::FieldDesc fields[] = {
        field<&R::operation_id>("operationId"), field<&R::date>("date"),
        field<&R::occurred_at>("occurredAt"),   field<&R::expected_version>("expectedVersion"),
        field<&R::minutes>("minutes"),
    };
    static const auto desc = payload::closed_record("CapacityCommand", fields);
    return desc;
}

const payload::RecordDesc& CapacitySummary::record_desc() {
    using R = CapacitySummary;
    static const payload::FieldDesc fields[] = {
        field<&R::capacity_minutes>("capacityMinutes"),
        field<&R::capacity_version>("capacityVersion"),
        field<&R::estimated_minutes>("estimatedMinutes"),
        field<&R::unknown_count>("unknownCount"),
    };
    static const auto desc = payload::closed_record("CapacitySummary", fields);
    return desc;
}

const payload::RecordDesc& payload::RecordTraits<PlanItemView>::desc() {
    using R = PlanItemView;
    static const payload::FieldDesc fields[] = {
        field<&R::status_reason>("statusReason"),
        field<&R::project_status>("projectStatus"),
        field<&R::important>("important"),
        field<&R::deadline>("deadline"),
        field<&R::task_id>("taskId"),
        field<&R::plan_id>("planId"),
        field<&R::title>("title"),
        field<&R::execution_date>("executionDate"),
        field<&R::created_at>("createdAt"),
        field<&R::project_id>("projectId"),
        field<&R::status>("status"),
        field<&R::version>("version"),
        field<&R::active_completion_id>("activeCompletionId"),
        field<&R::completion_date>("completionDate"),
        field<&R::source>("source"),
        field<&R::is_focus>("isFocus"),
        field<&R::focus_rank>("focusRank"),
        field<&R::day_period>("dayPeriod"),
        field<&R::day_rank>("dayRank"),
        field<&R::estimated_minutes>("estimatedMinutes"),
    };
    static const auto desc = payload::closed_record("PlanItemView", fields);
    return desc;
}
