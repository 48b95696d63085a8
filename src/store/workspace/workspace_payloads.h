#pragma once
// The payload of `project_workspace`: `operationId`, `occurredAt` and one workspace action
// whose tag `kind` and fields stand flattened beside them (no `action` key, no array form).
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "payload/record.h"

// One task's place in a project schedule.
struct ScheduleEntry {
    std::string task_id;
    std::optional<std::string> start;
    std::optional<std::string> end;
    std::vector<std::string> dependencies;
    static const payload::RecordDesc& record_desc();
};

struct WorkspaceLifecycle {
    std::string project_id;
    std::int64_t expected_version = 0;
    std::string status;
    bool focused = false;
    std::string arrangements;
    std::string date;
    static const payload::RecordDesc& record_desc();
};

struct WorkspaceMove {
    std::string project_id;
    std::int64_t expected_plan_version = 0;
    std::string task_id;
    std::optional<std::string> parent_task_id;
    std::optional<std::string> before_task_id;
    bool confirm_summary_plan = false;
    static const payload::RecordDesc& record_desc();
};

struct WorkspaceStatus {
    std::string task_id;
    std::int64_t expected_version = 0;
    std::string status;
    std::string reason;
    std::string date;
    std::string time_zone;
    static const payload::RecordDesc& record_desc();
};

struct WorkspaceSchedule {
    std::string project_id;
    std::int64_t expected_plan_version = 0;
    std::vector<ScheduleEntry> entries;
    static const payload::RecordDesc& record_desc();
};

// Tag `kind`: "lifecycle", "move", "status", "schedule" (also given by position 0 to 3).
struct WorkspaceAction
    : std::variant<WorkspaceLifecycle, WorkspaceMove, WorkspaceStatus, WorkspaceSchedule> {
    using variant_type =
        std::variant<WorkspaceLifecycle, WorkspaceMove, WorkspaceStatus, WorkspaceSchedule>;
    using variant_type::variant_type;
    static const payload::TaggedDesc& tagged_desc();
};

struct WorkspaceCommand {
    std::string operation_id;
    std::string occurred_at;
    WorkspaceAction action;
    static const payload::RecordDesc& record_desc();
};
