#include "store/entity_identity/row_matches.h"

#include "payload/json_value.h"
#include "store/json_values.h"

namespace {
using nlohmann::json;
}  // namespace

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
