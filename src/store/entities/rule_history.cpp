/*
 * Turns stored rows, held as JSON, into history entries and merges them into an entity's data.
 * Both apply functions make `data` an object, pick the rows of one owner, order them by effective
 * date and store the entries as `ruleHistory`. They differ at the top level: a habit takes its
 * members from the newest entry, a template from its own row, whatever its rules say.
 */
#include "store/entities/rule_history.h"

#include <algorithm>
#include <array>

#include "store/entities/entity_fields.h"
#include "store/entity_identity/json_fields.h"
#include "store/habits/habit_rows.h"
#include "store/json_values.h"
#include "store/recurrence/recurrence_rows.h"
#include "store/sort_orders.h"

namespace {
using nlohmann::json;

// Each name must also be a key that build_schedule_history_entry writes: the copy loop reads a
// const entry with operator[], which must not be given a missing key.
constexpr std::array<const char*, 7> kScheduleMembers = {
    "frequency", "weekdays", "target", "paused", "timeZone", "interval", "effectiveDate"};

// A stored true or 1.0 has no integer view, so it does not count as 1.
bool has_integer_view_of(const json& row, const char* key, std::int64_t expected) {
    return json_integer_view(json_member_or_null(row, key)) == expected;
}

// "weekdays" when the stored list parses as a non-empty array, else "interval".
const char* rule_frequency(const json& row) {
    json weekdays = parse_json_text_member(json_member_or_null(row, "weekdays"));
    return weekdays.is_array() && !weekdays.empty() ? "weekdays" : "interval";
}

json copy_of(const json& row, const char* key) {
    return json_value_clone(json_member_or_null(row, key));
}

}  // namespace

json build_schedule_history_entry(const json& row, std::string_view default_zone) {
    auto interval = json_integer_view(json_member_or_null(row, "interval_days"));
    const std::string* zone = optional_string_field(row, "time_zone");
    json entry = json::object();
    entry["effectiveDate"] = copy_of(row, "effective_from");
    // An interval above 1 overrides the stored frequency: `interval_days` 3 with "weekdays" gives
    // "interval" and 3, while 1, 0 or no integer keeps the stored frequency and gives 1.
    entry["frequency"] = interval && *interval > 1 ? json("interval") : copy_of(row, "frequency");
    entry["weekdays"] = entity_weekdays_from_stored(row);
    entry["target"] = copy_of(row, "weekly_target");
    entry["paused"] = has_integer_view_of(row, "paused", 1);
    entry["timeZone"] = zone ? *zone : std::string(default_zone);
    entry["interval"] = interval && *interval > 1 ? *interval : 1;
    return entry;
}

json build_rule_history_entry(const json& rule, const json& template_row) {
    json entry = json::object();
    entry["effectiveDate"] = copy_of(rule, "effective_date");
    entry["anchorDate"] = copy_of(rule, "anchor_date");
    entry["title"] = copy_of(rule, "title");
    entry["frequency"] = rule_frequency(rule);
    entry["weekdays"] = entity_weekdays_from_stored(rule);
    entry["interval"] = entity_interval_days(rule);
    entry["timeZone"] = copy_of(rule, "time_zone");
    // Disabling the template makes its whole history inactive, even where a rule's own `active` is
    // 1.
    entry["active"] =
        has_integer_view_of(template_row, "enabled", 1) && has_integer_view_of(rule, "active", 1);
    return entry;
}

void apply_habit_history(json& data, std::string_view habit_id,
                         const std::vector<json>& schedule_rows, std::string_view default_zone) {
    if (!data.is_object()) data = json::object();
    json history = json::array();
    for (const json& row : rows_with_habit_id(schedule_rows, habit_id))
        history.push_back(build_schedule_history_entry(row, default_zone));
    // The sort is stable, so of two entries with the same date the one pushed later stays last and
    // counts as the newest.
    std::stable_sort(history.begin(), history.end(), compare_by_effective_date);
    // Without rows the top-level schedule members already in `data` stay as they were, yet
    // `ruleHistory` is still replaced, by an empty array.
    if (!history.empty()) {
        // This refers into `history`, so the members must be copied before the move below.
        const json& newest = history.back();
        for (const char* member : kScheduleMembers) data[member] = newest[member];
    }
    data["ruleHistory"] = std::move(history);
}

void apply_recurrence_history(json& data, std::string_view template_id, const json& template_row,
                              const std::vector<json>& rule_rows) {
    if (!data.is_object()) data = json::object();
    data["interval"] = entity_interval_days(template_row);
    data["frequency"] = rule_frequency(template_row);
    data["weekdays"] = entity_weekdays_from_stored(template_row);
    // A missing or non-integer `enabled` reads as 0 and so as disabled.
    data["enabled"] = json_i64_field(template_row, "enabled") == 1;
    data["active"] = data["enabled"];
    auto rules = rows_with_template_id(rule_rows, template_id);
    std::stable_sort(rules.begin(), rules.end(), compare_by_effective_date_column);
    json history = json::array();
    for (const json& rule : rules) history.push_back(build_rule_history_entry(rule, template_row));
    data["ruleHistory"] = std::move(history);
}
