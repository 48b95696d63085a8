#pragma once
// Habit schedule versions ("rules") and check-ins as the habit code reads them, and the shared
// routines on them: rule validation, the strict date reader, whether a version falls on a date,
// the version in force on a date and the versions in force over a run of days.
#include <date/date.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "store/row_records.h"
#include "store/store_error.h"

class Statement;

// One `habit_schedules` row, read by column name.
struct HabitScheduleRow {
    std::string habit_id;
    std::int64_t version = 0;
    std::string effective_from;
    std::optional<std::string> effective_until;
    std::string frequency;
    std::string weekdays;  // the JSON array text as stored
    std::int64_t weekly_target = 0;
    bool paused = false;
    std::int64_t interval_days = 1;
    std::optional<std::string> time_zone;
};

// One `habit_entries` row, read by column name.
struct HabitCheckRow {
    std::string habit_id;
    std::string local_date;
    std::optional<std::string> status;
    std::string note;
    std::string timezone;
    std::string occurred_at;
    std::int64_t schedule_version = 0;
    std::int64_t version = 0;
};

// The columns of both rows: one list serves the single-row decoders below and the readers of
// whole result sets (`read_records`), which resolve the names once per statement.
template <>
struct RecordFields<HabitScheduleRow> {
    static constexpr auto fields =
        std::tuple{record_field("habit_id", &HabitScheduleRow::habit_id),
                   record_field("version", &HabitScheduleRow::version),
                   record_field("effective_from", &HabitScheduleRow::effective_from),
                   record_field("effective_until", &HabitScheduleRow::effective_until),
                   record_field("frequency", &HabitScheduleRow::frequency),
                   record_field("weekdays", &HabitScheduleRow::weekdays),
                   record_field("weekly_target", &HabitScheduleRow::weekly_target),
                   record_field("paused", &HabitScheduleRow::paused),
                   record_field("interval_days", &HabitScheduleRow::interval_days),
                   record_field("time_zone", &HabitScheduleRow::time_zone)};
};

template <>
struct RecordFields<HabitCheckRow> {
    static constexpr auto fields =
        std::tuple{record_field("habit_id", &HabitCheckRow::habit_id),
                   record_field("local_date", &HabitCheckRow::local_date),
                   record_field("status", &HabitCheckRow::status),
                   record_field("note", &HabitCheckRow::note),
                   record_field("timezone", &HabitCheckRow::timezone),
                   record_field("occurred_at", &HabitCheckRow::occurred_at),
                   record_field("schedule_version", &HabitCheckRow::schedule_version),
                   record_field("version", &HabitCheckRow::version)};
};

// The weekday list sorted ascending, or "USER:请选择有效频率、星期和周目标".
StoreResult<std::vector<std::uint32_t>> validate_habit_rule(std::string_view frequency,
                                                            std::vector<std::uint32_t> weekdays,
                                                            std::int64_t weekly_target);

// The strict "%Y-%m-%d" reader ("Invalid calendar date", "Expected an ISO calendar date").
StoreResult<date::year_month_day> parse_calendar_date(std::string_view text);

// Whether the version asks for the habit on `day`. Never fails: unreadable data means "not due".
bool habit_due_on(const HabitScheduleRow& schedule, date::year_month_day day);

// The first row of `schedules` of the habit whose range holds `day`, or none.
const HabitScheduleRow* schedule_in_force(const std::vector<HabitScheduleRow>& schedules,
                                          std::string_view habit_id, date::year_month_day day);

// The versions in force on base + first_offset .. base + (end_offset - 1) days.
std::set<std::int64_t> schedule_versions_over_days(const std::vector<HabitScheduleRow>& schedules,
                                                   std::string_view habit_id,
                                                   date::year_month_day base,
                                                   std::int64_t first_offset,
                                                   std::int64_t end_offset);

StoreResult<HabitScheduleRow> decode_habit_schedule_row(const Statement& row);
StoreResult<HabitCheckRow> decode_habit_check_row(const Statement& row);
