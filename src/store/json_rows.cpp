#include "store/json_rows.h"

#include "store/json_values.h"

namespace {

using nlohmann::json;

const json& member_or_null(const json& row, const std::string& key) {
    static const json null_value;
    if (!row.is_object()) return null_value;
    auto member = row.find(key);
    return member == row.end() ? null_value : *member;
}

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

}  // namespace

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
                if (!json_value_eq(member_or_null(row, member.key()), member.value())) {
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
            if (!json_value_eq(member_or_null(row, key), member_or_null(new_row, key))) {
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
