#pragma once
// The read of `habit_snapshot`: for one date, every live habit of the owner with its schedule
// versions, the version in force, that date's check-in, whether the habit asks for the date,
// its place in that day's list, and a Monday-to-Sunday summary of the week.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/habits/habit_payloads.h"
#include "store/store_error.h"

struct OpenDatabase;

// Where a habit stands in the day's list; the period carries over from the latest earlier day.
struct HabitPlacement {
    std::string day_period;
    std::int64_t day_rank = 0;
    std::optional<std::int64_t> version;
    static const payload::RecordDesc& record_desc();
};

struct HabitWeek {
    std::string from;
    std::string until;
    std::int64_t done = 0;
    std::int64_t target = 0;
    std::int64_t skipped = 0;
    std::vector<std::string> remaining_dates;
    bool incomplete = false;
    std::string state;
    static const payload::RecordDesc& record_desc();
};

struct HabitSnapshotRow {
    HabitRecord habit;
    std::vector<HabitRuleRecord> rules;
    std::optional<HabitRuleRecord> schedule;
    std::optional<HabitEntryRecord> entry;
    bool applicable = false;
    bool collapsed = false;
    HabitPlacement placement;
    HabitWeek week;
    static const payload::RecordDesc& record_desc();
};

struct HabitSnapshot {
    std::string date;
    std::string today;
    std::string time_zone;
    std::vector<HabitSnapshotRow> habits;
    static const payload::RecordDesc& record_desc();
};

// Fails with the date reader's text, "Invalid calendar date" for a week beyond the four-digit
// years, "Invalid workspace timezone", or a database text.
StoreResult<HabitSnapshot> read_habit_snapshot(OpenDatabase& database, std::string_view date);
