#include "store/projects/project_payloads.h"

const payload::RecordDesc& SaveProjectCommand::record_desc() {
    using R = SaveProjectCommand;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::operation_id>("operationId"),
        payload::field<&R::project_id>("projectId"),
        payload::field<&R::expected_version>("expectedVersion"),
        payload::field<&R::name>("name"),
        payload::field<&R::outcome>("outcome"),
        payload::field<&R::target_date>("targetDate"),
        payload::field<&R::priority>("priority"),
        payload::field<&R::occurred_at>("occurredAt"),
    };
    static const auto desc = payload::closed_record("SaveProjectCommand", fields);
    return desc;
}

const payload::RecordDesc& AssignProjectCommand::record_desc() {
    using R = AssignProjectCommand;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::operation_id>("operationId"),
        payload::field<&R::project_id>("projectId"),
        payload::field<&R::task_id>("taskId"),
        payload::field<&R::expected_version>("expectedVersion"),
        payload::field<&R::occurred_at>("occurredAt"),
    };
    static const auto desc = payload::closed_record("AssignProjectCommand", fields);
    return desc;
}

const payload::RecordDesc& NewProjectTask::record_desc() {
    using R = NewProjectTask;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::task_id>("taskId"),
        payload::field<&R::title>("title"),
    };
    static const auto desc = payload::closed_record("NewProjectTask", fields);
    return desc;
}

const payload::RecordDesc& AddProjectTasksCommand::record_desc() {
    using R = AddProjectTasksCommand;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::operation_id>("operationId"),
        payload::field<&R::project_id>("projectId"),
        payload::field<&R::tasks>("tasks"),
        payload::field<&R::occurred_at>("occurredAt"),
    };
    static const auto desc = payload::closed_record("AddProjectTasksCommand", fields);
    return desc;
}

const payload::RecordDesc& AddSubtasksCommand::record_desc() {
    using R = AddSubtasksCommand;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::operation_id>("operationId"),
        payload::field<&R::parent_task_id>("parentTaskId"),
        payload::field<&R::expected_version>("expectedVersion"),
        payload::field<&R::confirm_summary_plan>("confirmSummaryPlan"),
        payload::field<&R::tasks>("tasks"),
        payload::field<&R::occurred_at>("occurredAt"),
    };
    static const auto desc = payload::closed_record("AddSubtasksCommand", fields);
    return desc;
}
