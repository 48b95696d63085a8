#pragma once
// Payload records of the inbox commands: inbox capture and scheduling (also accepting a
// suggestion).
#include <cstdint>
#include <string>

#include "payload/record.h"
#include "store/inbox/inbox_rows.h"

// `capture_inbox`: four texts, all required.
struct InboxCommand {
    std::string operation_id;
    std::string task_id;
    std::string title;
    std::string occurred_at;
    static const payload::RecordDesc& record_desc();
};

// `schedule_task`, `accept_suggestion`.
struct ScheduleCommand {
    std::string operation_id;
    std::string task_id;
    std::string plan_id;
    std::int64_t expected_version = 0;
    std::string execution_date;
    std::string time_zone;
    std::string occurred_at;
    static const payload::RecordDesc& record_desc();
};

// The inbox row (store/row_records.h) as `list_inbox` answers it.
template <>
struct payload::RecordTraits<InboxTaskRow> {
    static const payload::RecordDesc& desc();
};
