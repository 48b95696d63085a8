#include "store/workspace/workspace_payloads.h"

using payload::field;

const payload::RecordDesc& ScheduleEntry::record_desc() {
    using R = ScheduleEntry;
    static const payload::FieldDesc fields[] = {
        field<&R::task_id>("taskId"),
        field<&R::start>("start"),
        field<&R::end>("end"),
        field<&R::dependencies>("dependencies"),
    };
    static const auto desc = payload::closed_record("ScheduleEntry", fields);
    return desc;
}

const payload::RecordDesc& WorkspaceLifecycle::record_desc() {
    using R = WorkspaceLifecycle;
    static const payload::FieldDesc fields[] = {
        field<&R::project_id>("projectId"),
        field<&R::expected_version>("expectedVersion"),
        field<&R::status>("status"),
        field<&R::focused>("focused"),
        field<&R::arrangements>("arrangements"),
        field<&R::date>("date"),
    };
    static const auto desc = payload::variant_body("WorkspaceAction", "Lifecycle", fields);
    return desc;
}

const payload::RecordDesc& WorkspaceMove::record_desc() {
    using R = WorkspaceMove;
    static const payload::FieldDesc fields[] = {
        field<&R::project_id>("projectId"),
        field<&R::expected_plan_version>("expectedPlanVersion"),
        field<&R::task_id>("taskId"),
        field<&R::parent_task_id>("parentTaskId"),
        field<&R::before_task_id>("beforeTaskId"),
        field<&R::confirm_summary_plan>("confirmSummaryPlan"),
    };
    static const auto desc = payload::variant_body("WorkspaceAction", "Move", fields);
    return desc;
}

const payload::RecordDesc& WorkspaceStatus::record_desc() {
    using R = WorkspaceStatus;
    static const payload::FieldDesc fields[] = {
        field<&R::task_id>("taskId"), field<&R::expected_version>("expectedVersion"),
        field<&R::status>("status"),  field<&R::reason>("reason"),
        field<&R::date>("date"),      field<&R::time_zone>("timeZone"),
    };
    static const auto desc = payload::variant_body("WorkspaceAction", "Status", fields);
    return desc;
}

const payload::RecordDesc& WorkspaceSchedule::record_desc() {
    using R = WorkspaceSchedule;
    static const payload::FieldDesc fields[] = {
        field<&R::project_id>("projectId"),
        field<&R::expected_plan_version>("expectedPlanVersion"),
        field<&R::entries>("entries"),
    };
    static const auto desc = payload::variant_body("WorkspaceAction", "Schedule", fields);
    return desc;
}

const payload::TaggedDesc& WorkspaceAction::tagged_desc() {
    static const std::string_view tags[] = {"lifecycle", "move", "status", "schedule"};
    static const auto desc =
        payload::tagged_action<WorkspaceAction>("WorkspaceAction", "kind", tags);
    return desc;
}

const payload::RecordDesc& WorkspaceCommand::record_desc() {
    using R = WorkspaceCommand;
    static const payload::FieldDesc fields[] = {
        field<&R::operation_id>("operationId"),
        field<&R::occurred_at>("occurredAt"),
    };
    static const auto desc = payload::flattened_record<&R::action>("WorkspaceCommand", fields);
    return desc;
}
