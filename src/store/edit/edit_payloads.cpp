#include "store/edit/edit_payloads.h"

const payload::RecordDesc& EditTaskCommand::record_desc() {
    using R = EditTaskCommand;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::operation_id>("operationId"),
        payload::field<&R::task_id>("taskId"),
        payload::field<&R::plan_id>("planId"),
        payload::field<&R::expected_version>("expectedVersion"),
        payload::field<&R::title>("title"),
        payload::field<&R::execution_date>("executionDate"),
        payload::field<&R::time_zone>("timeZone"),
        payload::field<&R::occurred_at>("occurredAt"),
        payload::field<&R::undo_of>("undoOf"),
    };
    static const auto desc = payload::closed_record("EditTaskCommand", fields);
    return desc;
}
