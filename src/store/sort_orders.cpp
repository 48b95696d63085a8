#include "store/sort_orders.h"

#include <algorithm>
#include <numeric>

#include "store/json_values.h"
#include "store/text_chars.h"
#include "time/local_dates.h"

namespace {

using nlohmann::json;

// Absent sorts before every text, the empty one included.
int compare_optional(const std::string* a, const std::string* b) {
    if (!a || !b) return (a ? 1 : 0) - (b ? 1 : 0);
    return a->compare(*b) < 0 ? -1 : (a->compare(*b) > 0 ? 1 : 0);
}

std::string priority_key(const json& priority, bool has_mobile_filter) {
    if (priority.is_number_unsigned()) {
        auto n = priority.get<std::uint64_t>();
        if (n <= static_cast<std::uint64_t>(INT64_MAX)) return std::to_string(n);
    } else if (priority.is_number_integer()) {
        return std::to_string(priority.get<std::int64_t>());
    }
    return has_mobile_filter ? "4" : "9";
}

// The member text without a copy: "" when missing or not a string.
std::string_view member_text(const json& row, std::string_view key) {
    const std::string* text = optional_string_field(row, key);
    return text ? std::string_view(*text) : std::string_view();
}

}  // namespace

bool compare_by_effective_date(const json& a, const json& b) {
    return member_text(a, "effectiveDate") < member_text(b, "effectiveDate");
}

bool compare_by_effective_date_column(const json& a, const json& b) {
    return member_text(a, "effective_date") < member_text(b, "effective_date");
}

bool compare_by_updated_then_id(const json& a, const json& b) {
    int updated =
        compare_optional(optional_string_field(b, "updated"), optional_string_field(a, "updated"));
    if (updated != 0) return updated < 0;
    return compare_optional(optional_string_field(a, "id"), optional_string_field(b, "id")) < 0;
}

bool compare_by_title_then_id(const json& a, const json& b) {
    int title =
        compare_optional(optional_string_field(a, "title"), optional_string_field(b, "title"));
    if (title != 0) return title < 0;
    return compare_optional(optional_string_field(a, "id"), optional_string_field(b, "id")) < 0;
}

int kind_rank(std::string_view kind) {
    if (kind == "habit") return 0;
    if (kind == "habit_check") return 2;
    return 1;
}

std::string_view view_sort_member(std::string_view sort_field) {
    return sort_field == "due" ? std::string_view("deadline") : sort_field;
}

std::string view_sort_key(const json& member, std::string_view sort_field, bool has_mobile_filter,
                          std::string_view zone) {
    const std::string_view field = view_sort_member(sort_field);
    if (field == "deadline" || field == "followUp" || field == "plan") {
        return local_date_of_moment(member, zone).value_or("9999-99-99");
    }
    if (field == "priority") return priority_key(member, has_mobile_filter);
    // Letter case never decides an order: "Beta" and "beta" tie and fall to the id.
    return lower_case_unicode(member.is_string() ? member.get_ref<const std::string&>()
                                                 : std::string_view());
}

RowSortKey row_sort_key(const json& row, std::string_view sort_field, bool has_mobile_filter,
                        std::string_view zone) {
    const std::string field(view_sort_member(sort_field));
    return RowSortKey{
        view_sort_key(json_member_or_null(row, field), sort_field, has_mobile_filter, zone),
        json_string_field(row, "id")};
}

bool compare_by_view_sort_key(const RowSortKey& a, const RowSortKey& b) {
    if (a.key != b.key) return a.key < b.key;
    return a.id < b.id;
}

ViewOrder choose_view_order(const std::optional<json>& mobile_filter, std::string_view query_sort) {
    ViewOrder order;
    order.has_mobile_filter = mobile_filter.has_value();
    order.sort_field =
        mobile_filter ? json_string_field(*mobile_filter, "sort") : std::string(query_sort);
    order.by_updated = order.sort_field == "updated" || (mobile_filter && order.sort_field.empty());
    return order;
}

std::vector<std::size_t> view_row_order(const std::vector<json>& rows, const ViewOrder& order,
                                        std::string_view zone) {
    std::vector<std::size_t> positions(rows.size());
    std::iota(positions.begin(), positions.end(), std::size_t{0});
    if (order.by_updated) {
        std::stable_sort(positions.begin(), positions.end(), [&](std::size_t a, std::size_t b) {
            return compare_by_updated_then_id(rows[a], rows[b]);
        });
        return positions;
    }
    // One key per row, then a stable sort of the row positions by key.
    std::vector<RowSortKey> keys;
    keys.reserve(rows.size());
    for (const auto& row : rows) {
        keys.push_back(row_sort_key(row, order.sort_field, order.has_mobile_filter, zone));
    }
    return order_by_sort_keys(keys);
}

std::vector<std::size_t> order_by_sort_keys(const std::vector<RowSortKey>& keys) {
    std::vector<std::size_t> positions(keys.size());
    std::iota(positions.begin(), positions.end(), std::size_t{0});
    std::stable_sort(positions.begin(), positions.end(), [&](std::size_t a, std::size_t b) {
        return compare_by_view_sort_key(keys[a], keys[b]);
    });
    return positions;
}

void sort_view_rows(std::vector<json>& rows, const ViewOrder& order, std::string_view zone) {
    std::vector<json> sorted;
    sorted.reserve(rows.size());
    for (std::size_t position : view_row_order(rows, order, zone)) {
        sorted.push_back(std::move(rows[position]));
    }
    rows = std::move(sorted);
}
