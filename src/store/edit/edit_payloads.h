#pragma once
// The payload of `edit_task`.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "payload/record.h"

struct EditTaskCommand {
    std::string operation_id;
    std::string task_id;
    std::string plan_id;
    std::int64_t expected_version = 0;
    std::string title;
    std::string execution_date;
    std::string time_zone;
    std::string occurred_at;
    std::optional<std::string> undo_of;
    static const payload::RecordDesc& record_desc();
};
