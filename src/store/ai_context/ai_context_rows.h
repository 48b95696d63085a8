#pragma once
// The rows of the AI planning context: a project's tasks and linked records, read by column
// name.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "store/row_records.h"

// A record linked to a project or its tasks (AI context).
struct ProjectRecordRow {
    std::string id;
    std::int64_t version = 0;
    std::string title;
    std::string body;
    std::string record_type;
    std::string updated_at;
};

// A task of a project as the AI planning snapshot shows it.
struct ProjectSnapshotTaskRow {
    std::string id;
    std::string title;
    std::string status;
    std::int64_t version = 0;
    std::optional<std::string> parent_task_id;
    std::optional<std::int64_t> estimated_minutes;
    std::string completion_criteria;
    std::string status_reason;
    std::optional<std::string> planned_start;
    std::optional<std::string> planned_end;
    std::optional<std::string> execution_date;
    std::optional<std::string> plan_value;
};

template <>
struct RecordFields<ProjectRecordRow> {
    static constexpr auto fields =
        std::tuple{record_field("id", &ProjectRecordRow::id),
                   record_field("version", &ProjectRecordRow::version),
                   record_field("title", &ProjectRecordRow::title),
                   record_field("body", &ProjectRecordRow::body),
                   record_field("record_type", &ProjectRecordRow::record_type),
                   record_field("updated_at", &ProjectRecordRow::updated_at)};
};

template <>
struct RecordFields<ProjectSnapshotTaskRow> {
    static constexpr auto fields = std::tuple{
        record_field("id", &ProjectSnapshotTaskRow::id),
        record_field("title", &ProjectSnapshotTaskRow::title),
        record_field("status", &ProjectSnapshotTaskRow::status),
        record_field("version", &ProjectSnapshotTaskRow::version),
        record_field("parent_task_id", &ProjectSnapshotTaskRow::parent_task_id),
        record_field("estimated_minutes", &ProjectSnapshotTaskRow::estimated_minutes),
        record_field("completion_criteria", &ProjectSnapshotTaskRow::completion_criteria),
        record_field("status_reason", &ProjectSnapshotTaskRow::status_reason),
        record_field("planned_start", &ProjectSnapshotTaskRow::planned_start),
        record_field("planned_end", &ProjectSnapshotTaskRow::planned_end),
        record_field("execution_date", &ProjectSnapshotTaskRow::execution_date),
        record_field("plan_value", &ProjectSnapshotTaskRow::plan_value)};
};

// The AI context's tasks: title, completion criteria and status reason cut to 250, 200 and 300
// characters, the predecessors of each task from the (task_id, predecessor_id) pairs in their
// order, and the execution date from plan_value, else execution_date. Sets `truncated` when a
// cut removed characters; never clears it.
std::vector<nlohmann::json> ai_task_json(
    std::vector<ProjectSnapshotTaskRow> rows,
    const std::vector<std::pair<std::string, std::string>>& dependencies, std::string_view zone,
    bool& truncated);

// The AI context's records: title cut to 120 characters, body to a 500-character excerpt, and
// their own `truncated` flag, which also sets the context's.
std::vector<nlohmann::json> ai_record_json(std::vector<ProjectRecordRow> rows, bool& truncated);

// (id, version) of the same rows, in order.
std::vector<std::pair<std::string, std::int64_t>> record_versions(
    std::vector<ProjectRecordRow> rows);
