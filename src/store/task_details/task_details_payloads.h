#pragma once
// The payload of `save_task_details` and the details record both task-detail commands answer.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "payload/record.h"
#include "store/task_details/task_details_row.h"

struct TaskDetailsCommand {
    std::string operation_id;
    std::string task_id;
    std::int64_t expected_version = 0;
    std::string title;
    std::string notes;
    std::string completion_criteria;
    bool important = false;
    std::optional<std::string> deadline;
    std::optional<std::string> deadline_time_zone;
    std::optional<std::int64_t> estimated_minutes;
    std::string occurred_at;
    static const payload::RecordDesc& record_desc();
};

// The details record as both commands answer it: every key written, an absent optional as null.
// Its value tree (keys in byte order) is the `before` of a details save.
template <>
struct payload::RecordTraits<TaskDetailsRow> {
    static const payload::RecordDesc& desc();
};
