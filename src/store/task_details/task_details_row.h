#pragma once
// A task's detail fields as the task panels read them, read by column name.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "store/row_records.h"

// `status` is the shown status: "waiting" for a waiting task, else the stored status.
struct TaskDetailsRow {
    std::string task_id;
    std::string title;
    std::string notes;
    std::string completion_criteria;
    bool important = false;
    std::optional<std::string> deadline;
    std::optional<std::string> deadline_time_zone;
    std::optional<std::int64_t> estimated_minutes;
    std::int64_t version = 0;
    std::string status;
    std::optional<std::string> project_id;
};

template <>
struct RecordFields<TaskDetailsRow> {
    static constexpr auto fields =
        std::tuple{record_field("task_id", &TaskDetailsRow::task_id),
                   record_field("title", &TaskDetailsRow::title),
                   record_field("notes", &TaskDetailsRow::notes),
                   record_field("completion_criteria", &TaskDetailsRow::completion_criteria),
                   record_field("important", &TaskDetailsRow::important),
                   record_field("deadline", &TaskDetailsRow::deadline),
                   record_field("deadline_time_zone", &TaskDetailsRow::deadline_time_zone),
                   record_field("estimated_minutes", &TaskDetailsRow::estimated_minutes),
                   record_field("version", &TaskDetailsRow::version),
                   record_field("status", &TaskDetailsRow::status),
                   record_field("project_id", &TaskDetailsRow::project_id)};
};
