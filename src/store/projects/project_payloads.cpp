/*
 * Ties the members of the project commands and rows to their names in the payload. Each function
 * builds its field table and description on the first call and returns the same object from then
 * on. Commands carry the function themselves, while the two row types get theirs through
 * payload::RecordTraits. A member added to one of these types is unknown to its description until
 * it has a line in the table.
 */
#include "store/projects/project_payloads.h"

// The table is static like the description, so anything the description keeps of it stays valid
// for the whole run. C++ initializes such local statics once, even when several threads make the
// first call.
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

// Not a command of its own, so it has no operation id or time. Apart from id and title, whatever a
// new task needs must come from the code that handles the command.
const payload::RecordDesc& NewProjectTask::record_desc() {
    using R = NewProjectTask;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::task_id>("taskId"),
        payload::field<&R::title>("title"),
    };
    static const auto desc = payload::closed_record("NewProjectTask", fields);
    return desc;
}

// Unlike the other commands here, this one carries no expectedVersion, so its handler gets no
// version from the payload to compare.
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

// Carries an expected version and an explicit confirmation flag, which AddProjectTasksCommand does
// not have.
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

// The body belongs to a member of a payload template, so `field` is found without its namespace;
// the command functions above must write payload::field.
const payload::RecordDesc& payload::RecordTraits<ProjectRow>::desc() {
    using R = ProjectRow;
    static const payload::FieldDesc fields[] = {
        field<&R::status>("status"),
        field<&R::archived_at>("archivedAt"),
        field<&R::focused>("focused"),
        field<&R::plan_version>("planVersion"),
        field<&R::id>("id"),
        field<&R::name>("name"),
        field<&R::outcome>("outcome"),
        field<&R::target_date>("targetDate"),
        field<&R::priority>("priority"),
        field<&R::version>("version"),
    };
    static const auto desc = payload::closed_record("ProjectRow", fields);
    return desc;
}

// The payload names are plain strings: renaming the member task_rank leaves "taskRank" unchanged
// for readers, while editing the string changes the payload itself.
const payload::RecordDesc& payload::RecordTraits<ProjectTaskRow>::desc() {
    using R = ProjectTaskRow;
    static const payload::FieldDesc fields[] = {
        field<&R::status_reason>("statusReason"),
        field<&R::planned_start>("plannedStart"),
        field<&R::planned_end>("plannedEnd"),
        field<&R::dependencies>("dependencies"),
        field<&R::parent_task_id>("parentTaskId"),
        field<&R::task_rank>("taskRank"),
        field<&R::has_summary_plan>("hasSummaryPlan"),
        field<&R::important>("important"),
        field<&R::task_id>("taskId"),
        field<&R::title>("title"),
        field<&R::version>("version"),
        field<&R::created_at>("createdAt"),
        field<&R::status>("status"),
        field<&R::execution_date>("executionDate"),
        field<&R::completion_date>("completionDate"),
        field<&R::estimated_minutes>("estimatedMinutes"),
    };
    static const auto desc = payload::closed_record("ProjectTaskRow", fields);
    return desc;
}
