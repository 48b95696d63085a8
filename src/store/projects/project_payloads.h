#pragma once
// Payload records of the project commands.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "payload/record.h"
#include "store/projects/project_rows.h"

struct SaveProjectCommand {
    std::string operation_id;
    std::string project_id;
    std::optional<std::int64_t> expected_version;
    std::string name;
    std::string outcome;
    std::optional<std::string> target_date;
    std::int64_t priority = 0;
    std::string occurred_at;
    static const payload::RecordDesc& record_desc();
};

struct AssignProjectCommand {
    std::string operation_id;
    std::string project_id;
    std::string task_id;
    std::int64_t expected_version = 0;
    std::string occurred_at;
    static const payload::RecordDesc& record_desc();
};

struct NewProjectTask {
    std::string task_id;
    std::string title;
    static const payload::RecordDesc& record_desc();
};

struct AddProjectTasksCommand {
    std::string operation_id;
    std::string project_id;
    std::vector<NewProjectTask> tasks;
    std::string occurred_at;
    static const payload::RecordDesc& record_desc();
};

struct AddSubtasksCommand {
    std::string operation_id;
    std::string parent_task_id;
    std::int64_t expected_version = 0;
    bool confirm_summary_plan = false;
    std::vector<NewProjectTask> tasks;
    std::string occurred_at;
    static const payload::RecordDesc& record_desc();
};

// The project and project-task rows (project_rows.h) as the commands answer them: every key
// written, an absent optional as null. Their value trees (keys in byte order) are the `before` of
// a project save.
template <>
struct payload::RecordTraits<ProjectRow> {
    static const payload::RecordDesc& desc();
};

template <>
struct payload::RecordTraits<ProjectTaskRow> {
    static const payload::RecordDesc& desc();
};
