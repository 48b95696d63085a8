#include "store/inbox/inbox_payloads.h"

using payload::field;

const payload::RecordDesc& InboxCommand::record_desc() {
    using R = InboxCommand;
    static const payload::FieldDesc fields[] = {
        field<&R::operation_id>("operationId"),
        field<&R::task_id>("taskId"),
        field<&R::title>("title"),
        field<&R::occurred_at>("occurredAt"),
    };
    static const auto desc = payload::closed_record("InboxCommand", fields);
    return desc;
}

const payload::RecordDesc& ScheduleCommand::record_desc() {
    using R = ScheduleCommand;
    static const payload::FieldDesc fields[] = {
        field<&R::operation_id>("operationId"),
        field<&R::task_id>("taskId"),
        field<&R::plan_id>("planId"),
        field<&R::expected_version>("expectedVersion"),
        field<&R::execution_date>("executionDate"),
        field<&R::time_zone>("timeZone"),
        field<&R::occurred_at>("occurredAt"),
    };
    static const auto desc = payload::closed_record("ScheduleCommand", fields);
    return desc;
}

const payload::RecordDesc& payload::RecordTraits<InboxTaskRow>::desc() {
    using R = InboxTaskRow;
    static const payload::FieldDesc fields[] = {
        field<&R::important>("important"),  field<&R::task_id>("taskId"),
        field<&R::title>("title"),          field<&R::version>("version"),
        field<&R::created_at>("createdAt"),
    };
    static const auto desc = payload::closed_record("InboxItemView", fields);
    return desc;
}
