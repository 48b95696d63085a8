#pragma once
// The schedule versions of a habit and the rule versions of a recurrence template as entity data:
// one history entry per native row, the member `ruleHistory` in effective-date order, the
// habit's newest schedule at the top level and the template's own rule summary.
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

// The seven members of a `habit_schedules` row's entry; a row without a text `time_zone` takes
// `default_zone`.
nlohmann::json build_schedule_history_entry(const nlohmann::json& row,
                                            std::string_view default_zone);

// The eight members of a `recurrence_rules` row's entry; `active` needs the template enabled.
nlohmann::json build_rule_history_entry(const nlohmann::json& rule,
                                        const nlohmann::json& template_row);

// Writes `ruleHistory` from the habit's rows among `schedule_rows` (all of `habit_schedules` in
// rowid order) and, when there is one, the newest entry's members at the top level of `data`.
void apply_habit_history(nlohmann::json& data, std::string_view habit_id,
                         const std::vector<nlohmann::json>& schedule_rows,
                         std::string_view default_zone);

// Writes the template's summary members and `ruleHistory` from its rows among `rule_rows` (all
// of `recurrence_rules` in rowid order).
void apply_recurrence_history(nlohmann::json& data, std::string_view template_id,
                              const nlohmann::json& template_row,
                              const std::vector<nlohmann::json>& rule_rows);
