#include "payload/row_orders.h"

#include <algorithm>

#include "payload/payload.h"

namespace payload {

std::vector<std::string> primary_key_columns(std::span<const ColumnInfo> columns) {
    std::vector<std::string> names;
    for (const ColumnInfo& c : columns) {
        if (c.primary_key_position > 0) names.push_back(c.name);
    }
    return names;
}

tl::expected<std::vector<std::pair<std::string, Json>>, std::string> parse_local_copies(
    std::span<const LocalCopyRow> rows) {
    std::vector<std::pair<std::string, Json>> copies;
    for (const LocalCopyRow& row : rows) {
        if (!row.local_data) continue;
        auto value = parse_json_text(*row.local_data);
        if (!value) return tl::unexpected(std::move(value.error()));
        copies.emplace_back(row.id, std::move(*value));
    }
    std::stable_sort(copies.begin(), copies.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return copies;
}

}  // namespace payload
