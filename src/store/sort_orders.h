#pragma once
// The stable orders of rows whose keys are computed from JSON members. Each comparison answers
// whether `a` sorts before `b`; sort with std::stable_sort so that ties keep the gathered order.
// Texts compare byte by byte; an absent optional text sorts before every text.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Ascending member text "effectiveDate" (a missing or non-string one is "").
bool compare_by_effective_date(const nlohmann::json& a, const nlohmann::json& b);
// The same with "effective_date".
bool compare_by_effective_date_column(const nlohmann::json& a, const nlohmann::json& b);

// Descending optional "updated" (absent last), then ascending optional "id" (absent first).
bool compare_by_updated_then_id(const nlohmann::json& a, const nlohmann::json& b);

// Ascending optional "title", then ascending optional "id" (absent first both times).
bool compare_by_title_then_id(const nlohmann::json& a, const nlohmann::json& b);

// 0 for exactly "habit", 2 for exactly "habit_check", 1 for every other kind.
int kind_rank(std::string_view kind);

// Orders records with a `kind` member (entities) by kind_rank of it.
template <class Record>
bool compare_by_kind_rank(const Record& a, const Record& b) {
    return kind_rank(a.kind) < kind_rank(b.kind);
}

struct RowSortKey {
    std::string key;
    std::string id;
};

// The view key of a row. "due" reads "deadline"; "deadline", "followUp" and "plan" give the
// local date of that time value in `zone`, or "9999-99-99"; "priority" gives the decimal text of
// a signed 64-bit integer, else "9" (or "4" with a mobile filter); any other field gives its
// member text lower-cased (full Unicode mapping). The id is the member text "id".
RowSortKey row_sort_key(const nlohmann::json& row, std::string_view sort_field,
                        bool has_mobile_filter, std::string_view zone);

// The member a sort name reads ("due" reads "deadline"), and the key text of that member's
// value under the rules above.
std::string_view view_sort_member(std::string_view sort_field);
std::string view_sort_key(const nlohmann::json& member, std::string_view sort_field,
                          bool has_mobile_filter, std::string_view zone);

// Key text ascending, then id text ascending.
bool compare_by_view_sort_key(const RowSortKey& a, const RowSortKey& b);

// The order of a view query's result rows.
struct ViewOrder {
    bool by_updated = false;  // compare_by_updated_then_id, else the view key
    std::string sort_field;
    bool has_mobile_filter = false;
};

// The sort field is the member text "sort" of the mobile filter when there is one, else the
// query's own sort. "updated", or a mobile filter with an empty sort, orders by updated then id.
ViewOrder choose_view_order(const std::optional<nlohmann::json>& mobile_filter,
                            std::string_view query_sort);

// The positions of `rows` in their stable order by `order`, each row's key built once.
std::vector<std::size_t> view_row_order(const std::vector<nlohmann::json>& rows,
                                        const ViewOrder& order, std::string_view zone);

// The positions of `keys` in their stable ascending order.
std::vector<std::size_t> order_by_sort_keys(const std::vector<RowSortKey>& keys);

// Sorts a view query's rows stably by `order`, building each row's key once.
void sort_view_rows(std::vector<nlohmann::json>& rows, const ViewOrder& order,
                    std::string_view zone);
