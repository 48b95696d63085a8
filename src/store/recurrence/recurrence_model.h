#pragma once
// The recurrence model as every recurrence operation reads it: templates, their rule versions and
// their occurrence tasks, and the shared rules on them (the rule in force on a date, whether a
// date matches it, the dates still to expand, what an edited rule does to an occurrence, the
// checks of an edit). Nothing here writes.
//
// Dates are "%Y-%m-%d" texts; where two of them are compared as texts, byte order is calendar
// order. Weekdays are ISO numbers, 1 = Monday to 7 = Sunday.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "payload/record.h"
#include "store/recurrence/recurrence_payloads.h"
#include "store/store_error.h"

class Connection;
class Statement;

// One template row. As the rule in force on a date (or the edited rule) its rule fields (title,
// `start_date` as the anchor, both intervals, weekdays, zone, `enabled`) are those of the rule
// version; identity, project, mark and version stay the template's.
using RecurrenceTemplate = RecurrenceTemplateRow;
// One rule version of `recurrence_rules`.
using RecurrenceRule = RecurrenceRuleRow;

// An occurrence task as the recurrence operations read it.
struct OccurrenceTask {
    std::string id;
    std::int64_t version = 0;
    std::string occurrence_key;
    std::string title;
    // Changed by hand, in progress, blocked or waiting: an edit leaves it alone unless it
    // overwrites overrides.
    bool exception = false;
    std::string status;
};

using CalendarDay = std::chrono::sys_days;

// The id every device derives for the occurrence of a template on a date: the version-5 UUID
// (URL name space) of "tavrin:occurrence:<template id>:<date>".
std::string occurrence_task_id(std::string_view template_id, std::string_view date);

// The template columns read by name.
StoreResult<RecurrenceTemplate> decode_recurrence_template_row(const Statement& row);

// The owner's template with that id; a missing one, or one deleted through sync, fails with the
// no-row text.
StoreResult<RecurrenceTemplate> read_live_template(Connection& connection,
                                                   std::string_view owner_id,
                                                   std::string_view template_id);

// The template's rule versions in `effective_date` order.
StoreResult<std::vector<RecurrenceRule>> read_rule_history(Connection& connection,
                                                           std::string_view template_id);

// The owner's live occurrence tasks of the template, in id order.
StoreResult<std::vector<OccurrenceTask>> read_occurrence_tasks(Connection& connection,
                                                               std::string_view owner_id,
                                                               std::string_view template_id);

// A canonical calendar date (the texts of parse_iso_date on failure).
StoreResult<CalendarDay> parse_date_text(std::string_view text);
// `day` moved by `offset` days; "日期超出范围" when the result leaves the years 0000-9999.
StoreResult<CalendarDay> add_days(CalendarDay day, int offset);
// "%Y-%m-%d".
std::string date_text(CalendarDay day);

// The effective interval: the extended one when stored, else `interval_days`.
std::int64_t effective_interval(std::int64_t interval_days, std::optional<std::int64_t> extended);

// The rule in force on `day`: the latest version of `history` (in `effective_date` order) that
// starts on or before it, else the template's own rule.
RecurrenceTemplate rule_in_force(const RecurrenceTemplate& template_row,
                                 const std::vector<RecurrenceRule>& history, CalendarDay day);

// Whether the rule (in force) has an occurrence on `day`: never before its anchor; on the listed
// weekdays when the list is not empty (a text that is not an array of unsigned integers counts
// as empty), else every effective interval from the anchor. An anchor that is not a date, or an
// interval below 1, never matches.
bool rule_matches_date(const RecurrenceTemplate& rule, CalendarDay day);

// The dates from the day after the mark (or the start date) through `through`, ascending, on
// which the rule in force is enabled and matches. Callers cut the list to their batch.
StoreResult<std::vector<CalendarDay>> expand_recurrence_dates(
    const RecurrenceTemplate& template_row, const std::vector<RecurrenceRule>& history,
    CalendarDay through);

// The number of dates expand_recurrence_dates gives, without listing them.
StoreResult<std::int64_t> count_recurrence_dates(const RecurrenceTemplate& template_row,
                                                 const std::vector<RecurrenceRule>& history,
                                                 CalendarDay through);

// What an edited rule does to an existing occurrence: none (leave it), or the status it takes.
StoreResult<std::optional<std::string>> occurrence_status(const RecurrenceTemplate& rule,
                                                          std::string_view occurrence_key,
                                                          bool exception, std::string_view status,
                                                          bool overwrite_overrides);

// The checks of an edit, in order: the zone ("USER:无效时区"), the instant, the effective date's
// form, the template enabled at the expected version ("STATE_CONFLICT"), then the effective date
// from tomorrow (today of `occurred_at` in the edit's zone), the start date's form, the
// effective date within the start date and 2200, title, interval and weekdays.
StoreResult<void> validate_recurrence_rule(const RecurrenceTemplate& template_row,
                                           const RecurrenceEdit& edit,
                                           std::string_view occurred_at);

// Passes when `expected`, in any order, holds exactly the pairs of `actual` (in id order);
// "STATE_CONFLICT" otherwise.
StoreResult<void> check_version_list(const std::vector<payload::VersionPair>& actual,
                                     std::vector<payload::VersionPair> expected);

// Passes when `expected`, in any order, holds exactly the (id, version) of every task.
StoreResult<void> check_expected_versions(const std::vector<OccurrenceTask>& tasks,
                                          std::vector<payload::VersionPair> expected);

// The rule that applies from the edit's effective date: the template with the trimmed title,
// the effective date as anchor, the edit's zone, weekdays and interval.
RecurrenceTemplate edited_rule(const RecurrenceTemplate& template_row, const RecurrenceEdit& edit);

// The compact JSON of a weekday list as sent (duplicates kept, never sorted).
std::string weekdays_text(const std::vector<std::uint32_t>& weekdays);
