#include "store/ai_context/ai_context_rows.h"

#include "payload/payload.h"
#include "store/validation.h"
#include "time/local_dates.h"

namespace {

using nlohmann::json;

json optional_text_json(const std::optional<std::string>& text) {
    return text ? json(*text) : json(nullptr);
}

json text_cut(std::string_view text, std::size_t limit, bool& cut) {
    auto result = truncate_chars(text, limit);
    if (result.truncated) cut = true;
    return std::move(result.text);
}

}  // namespace

std::vector<json> ai_task_json(std::vector<ProjectSnapshotTaskRow> rows,
                               const std::vector<std::pair<std::string, std::string>>& dependencies,
                               std::string_view zone, bool& truncated) {
    std::vector<json> out;
    out.reserve(rows.size());
    for (auto& row : rows) {
        json predecessors = json::array();
        for (const auto& [task_id, predecessor_id] : dependencies) {
            if (task_id == row.id) predecessors.push_back(predecessor_id);
        }
        // A plan value that is not JSON reads as none: the execution date stands in.
        std::optional<json> plan_value;
        if (row.plan_value) {
            if (auto parsed = payload::parse_json_text(*row.plan_value)) plan_value = *parsed;
        }
        std::optional<std::string_view> execution_date;
        if (row.execution_date) execution_date = *row.execution_date;
        json task = json::object();
        task["id"] = row.id;
        task["title"] = text_cut(row.title, 250, truncated);
        task["status"] = row.status;
        task["version"] = row.version;
        task["parentId"] = optional_text_json(row.parent_task_id);
        task["dependencies"] = std::move(predecessors);
        task["estimatedMinutes"] =
            row.estimated_minutes ? json(*row.estimated_minutes) : json(nullptr);
        task["completionCriteria"] = text_cut(row.completion_criteria, 200, truncated);
        task["statusReason"] = text_cut(row.status_reason, 300, truncated);
        task["plannedStart"] = optional_text_json(row.planned_start);
        task["plannedEnd"] = optional_text_json(row.planned_end);
        task["executionDate"] =
            optional_text_json(local_date_of_time_json(plan_value, execution_date, zone));
        out.push_back(std::move(task));
    }
    return out;
}

std::vector<json> ai_record_json(std::vector<ProjectRecordRow> rows, bool& truncated) {
    std::vector<json> out;
    out.reserve(rows.size());
    for (auto& row : rows) {
        bool cut = false;
        json record = json::object();
        record["id"] = row.id;
        record["version"] = row.version;
        record["title"] = text_cut(row.title, 120, cut);
        record["recordType"] = row.record_type;
        record["bodyExcerpt"] = text_cut(row.body, 500, cut);
        record["updatedAt"] = row.updated_at;
        record["truncated"] = cut;
        if (cut) truncated = true;
        out.push_back(std::move(record));
    }
    return out;
}

std::vector<std::pair<std::string, std::int64_t>> record_versions(
    std::vector<ProjectRecordRow> rows) {
    std::vector<std::pair<std::string, std::int64_t>> versions;
    versions.reserve(rows.size());
    for (auto& row : rows) versions.emplace_back(std::move(row.id), row.version);
    return versions;
}
