#include "store/json_rows.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "payload/payload.h"
#include "store/restore.h"
#include "store/validation.h"
#include "time/instant.h"
#include "time/local_dates.h"

namespace {

using nlohmann::json;

json optional_text_json(const std::optional<std::string>& text) {
    return text ? json(*text) : json(nullptr);
}

std::vector<json> rows_with_member(std::vector<json> rows, std::string_view key,
                                   std::string_view id) {
    std::vector<json> kept;
    for (auto& row : rows) {
        if (json_string_field(row, key) == id) kept.push_back(std::move(row));
    }
    return kept;
}

std::optional<json> first_with_member(std::vector<json> rows, std::string_view key,
                                      std::string_view id) {
    for (auto& row : rows) {
        if (json_string_field(row, key) == id) return std::move(row);
    }
    return std::nullopt;
}

// "%Y-%m-%dT%H:%M:%S.mmmZ", the fraction cut (not rounded) to milliseconds.
std::string utc_millis_text(const UtcInstant& instant) {
    using namespace std::chrono;
    auto day = floor<days>(instant.seconds);
    year_month_day date{day};
    hh_mm_ss<seconds> time{instant.seconds - day};
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d.%03uZ", int(date.year()),
                  unsigned(date.month()), unsigned(date.day()), int(time.hours().count()),
                  int(time.minutes().count()), int(time.seconds().count()),
                  instant.nanoseconds / 1000000u);
    return buffer;
}

bool before(Instant now, const UtcInstant& instant) {
    using namespace std::chrono;
    auto now_seconds = floor<seconds>(now);
    auto now_nanos = static_cast<std::uint32_t>((now - now_seconds).count());
    sys_seconds whole{now_seconds.time_since_epoch()};
    if (whole != instant.seconds) return whole < instant.seconds;
    return now_nanos < instant.nanoseconds;
}

json text_cut(std::string_view text, std::size_t limit, bool& cut) {
    auto result = truncate_chars(text, limit);
    if (result.truncated) cut = true;
    return std::move(result.text);
}

}  // namespace

StoreResult<std::vector<json>> parse_row_texts(std::vector<std::string> texts) {
    return parse_row_texts_checked(std::move(texts));
}

std::vector<json> parse_row_texts_or_null(std::vector<std::string> texts) {
    std::vector<json> values;
    values.reserve(texts.size());
    for (const auto& text : texts) {
        auto value = payload::parse_json_text(text);
        values.push_back(value ? std::move(*value) : json(nullptr));
    }
    return values;
}

StoreResult<std::vector<json>> parse_row_texts_checked(std::vector<std::string> texts) {
    std::vector<json> values;
    values.reserve(texts.size());
    for (const auto& text : texts) {
        auto value = payload::parse_json_text(text);
        if (!value) return store_failure(std::move(value.error()));
        values.push_back(std::move(*value));
    }
    return values;
}

StoreResult<std::vector<json>> trash_batch_with_expiry(std::vector<std::string> texts,
                                                       std::int64_t recovery_days, Instant now) {
    std::vector<json> batches;
    batches.reserve(texts.size());
    for (const auto& text : texts) {
        auto batch = payload::parse_json_text(text);
        if (!batch) return store_failure(std::move(batch.error()));
        const std::string* started = optional_string_field(*batch, "recoveryStartedAt");
        if (!started) return store_failure("Missing recovery time");
        auto expiry = parse_restore_time(*started, recovery_days);
        if (!expiry) return tl::unexpected(std::move(expiry.error()));
        (*batch)["expiresAt"] = utc_millis_text(*expiry);
        (*batch)["canRestore"] = before(now, *expiry);
        batches.push_back(std::move(*batch));
    }
    return batches;
}

std::vector<json> rows_with_habit_id(std::vector<json> rows, std::string_view id) {
    return rows_with_member(std::move(rows), "habit_id", id);
}

std::vector<json> rows_with_template_id(std::vector<json> rows, std::string_view id) {
    return rows_with_member(std::move(rows), "template_id", id);
}

std::optional<json> find_row_by_record_id(std::vector<json> rows, std::string_view id) {
    return first_with_member(std::move(rows), "record_id", id);
}

std::optional<json> find_row_by_project_id(std::vector<json> rows, std::string_view id) {
    return first_with_member(std::move(rows), "project_id", id);
}

std::optional<json> find_row_by_fields(std::vector<json> rows, const json& pattern) {
    for (auto& row : rows) {
        bool matches = true;
        if (pattern.is_object()) {
            for (auto member = pattern.begin(); member != pattern.end(); ++member) {
                if (member.key().starts_with('_')) continue;
                if (!payload::json_value_eq(json_member_or_null(row, member.key()),
                                            member.value())) {
                    matches = false;
                    break;
                }
            }
        }
        if (matches) return std::move(row);
    }
    return std::nullopt;
}

std::optional<json> find_row_by_natural_key(std::vector<json> rows, std::string_view table,
                                            std::string_view owner_id, const json& new_row) {
    std::vector<std::string> key_members;
    if (table == "daily_plan_items") {
        key_members = {"task_id", "execution_date"};
    } else if (table == "labels") {
        key_members = {"name"};
    } else {
        return std::nullopt;
    }
    for (auto& row : rows) {
        if (json_string_field(row, "owner_id") != owner_id) continue;
        bool same = true;
        for (const auto& key : key_members) {
            if (!payload::json_value_eq(json_member_or_null(row, key),
                                        json_member_or_null(new_row, key))) {
                same = false;
                break;
            }
        }
        if (same) return std::move(row);
    }
    return std::nullopt;
}

std::vector<json> achievement_json(std::vector<AchievementRow> rows) {
    std::vector<json> out;
    out.reserve(rows.size());
    for (auto& row : rows) {
        out.push_back({{"id", std::move(row.id)},
                       {"milestone", std::move(row.milestone)},
                       {"reward", std::move(row.reward)},
                       {"achievedAt", std::move(row.created_at)},
                       {"claimedAt", optional_text_json(row.claimed_at)}});
    }
    return out;
}

std::vector<json> label_json(std::vector<LabelRow> rows) {
    std::vector<json> out;
    out.reserve(rows.size());
    for (auto& row : rows)
        out.push_back({{"id", std::move(row.id)}, {"name", std::move(row.name)}});
    return out;
}

StoreResult<std::vector<json>> saved_view_json(std::vector<SavedViewRow> rows) {
    std::vector<json> out;
    out.reserve(rows.size());
    for (auto& row : rows) {
        auto query = payload::parse_json_text(row.query_json);
        if (!query) return store_failure(std::move(query.error()));
        out.push_back({{"id", std::move(row.id)},
                       {"name", std::move(row.name)},
                       {"query", std::move(*query)},
                       {"followed", row.is_followed},
                       {"version", row.version}});
    }
    return out;
}

std::vector<json> capture_conflict_json(std::vector<CaptureConflictRow> rows) {
    std::vector<json> out;
    out.reserve(rows.size());
    for (auto& row : rows) {
        json remote;
        if (row.remote) {
            auto parsed = payload::parse_json_text(*row.remote);
            if (parsed) remote = std::move(*parsed);
        }
        out.push_back({{"id", std::move(row.id)},
                       {"localText", std::move(row.raw_text)},
                       {"remote", remote}});
    }
    return out;
}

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

std::vector<json> reward_agreement_json(std::vector<RewardAgreementRow> rows) {
    std::vector<json> out;
    out.reserve(rows.size());
    for (auto& row : rows) {
        json task_ids = json::array();
        auto parsed = payload::parse_json_text(row.task_ids);
        if (parsed && parsed->is_array() &&
            std::all_of(parsed->begin(), parsed->end(),
                        [](const json& id) { return id.is_string(); })) {
            task_ids = std::move(*parsed);
        }
        json agreement = json::object();
        agreement["id"] = row.id;
        agreement["milestone"] = row.milestone;
        agreement["reward"] = row.reward;
        agreement["status"] = row.status;
        agreement["bindingMode"] = row.binding_mode;
        agreement["taskIds"] = std::move(task_ids);
        agreement["createdAt"] = row.created_at;
        agreement["unlockedAt"] = optional_text_json(row.unlocked_at);
        agreement["claimedAt"] = optional_text_json(row.claimed_at);
        agreement["sourceApplicationId"] = optional_text_json(row.source_application_id);
        out.push_back(std::move(agreement));
    }
    return out;
}
