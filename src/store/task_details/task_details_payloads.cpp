#include "store/task_details/task_details_payloads.h"

const payload::RecordDesc& TaskDetailsCommand::record_desc() {
    using R = TaskDetailsCommand;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::operation_id>("operationId"),
        payload::field<&R::task_id>("taskId"),
        payload::field<&R::expected_version>("expectedVersion"),
        payload::field<&R::title>("title"),
        payload::field<&R::notes>("notes"),
        payload::field<&R::completion_criteria>("completionCriteria"),
        payload::field<&R::important>("important"),
        payload::field<&R::deadline>("deadline"),
        payload::field<&R::deadline_time_zone>("deadlineTimeZone"),
        payload::field<&R::estimated_minutes>("estimatedMinutes"),
        payload::field<&R::occurred_at>("occurredAt"),
    };
    static const auto desc = payload::closed_record("TaskDetailsCommand", fields);
    return desc;
}

const payload::RecordDesc& payload::RecordTraits<TaskDetailsRow>::desc() {
    using R = TaskDetailsRow;
    static const payload::FieldDesc fields[] = {
        field<&R::task_id>("taskId"),
        field<&R::title>("title"),
        field<&R::notes>("notes"),
        field<&R::completion_criteria>("completionCriteria"),
        field<&R::important>("important"),
        field<&R::deadline>("deadline"),
        field<&R::deadline_time_zone>("deadlineTimeZone"),
        field<&R::estimated_minutes>("estimatedMinutes"),
        field<&R::version>("version"),
        field<&R::status>("status"),
        field<&R::project_id>("projectId"),
    };
    static const auto desc = payload::closed_record("TaskDetailsRow", fields);
    return desc;
}
