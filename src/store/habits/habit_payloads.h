#pragma once
// The envelope of `habit_command` and its tagged `HabitAction`.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "payload/record.h"
#include "store/habits/habit_rows.h"

struct HabitCreate {
    std::string id;
    std::string name;
    std::string start_date;
    std::string frequency;
    std::vector<std::uint32_t> weekdays;
    std::int64_t weekly_target = 0;
    std::string trigger_context;
    std::string normal_version;
    std::string minimum_version;
    std::string notes;
    std::optional<std::string> project_id;
    static const payload::RecordDesc& record_desc();
};

struct HabitRule {
    std::string id;
    std::int64_t expected_version = 0;
    std::string effective_from;
    std::string time_zone;
    std::string frequency;
    std::vector<std::uint32_t> weekdays;
    std::int64_t weekly_target = 0;
    bool paused = false;
    bool confirmed = false;
    static const payload::RecordDesc& record_desc();
};

struct HabitEntry {
    std::string id;
    std::string date;
    std::optional<std::string> status;
    std::string note;
    std::string time_zone;
    std::optional<std::int64_t> expected_version;
    static const payload::RecordDesc& record_desc();
};

struct HabitAction : std::variant<HabitCreate, HabitRule, HabitEntry> {
    using variant_type = std::variant<HabitCreate, HabitRule, HabitEntry>;
    using variant_type::variant_type;
    static const payload::TaggedDesc& tagged_desc();
};

struct HabitCommand {
    std::string operation_id;
    std::string occurred_at;
    HabitAction action;
    static const payload::RecordDesc& record_desc();
};

// One version of a habit's schedule as the habit snapshot shows it; `weekdays` is the stored
// JSON array text, passed on as a string.
struct HabitRuleRecord {
    std::string habit_id;
    std::int64_t version = 0;
    std::string effective_from;
    std::optional<std::string> effective_until;
    std::string frequency;
    std::string weekdays;
    std::int64_t weekly_target = 0;
    bool paused = false;
    std::int64_t interval_days = 0;
    std::optional<std::string> time_zone;
    static const payload::RecordDesc& record_desc();
};

// One day's check-in; its zone key is `timezone`.
struct HabitEntryRecord {
    std::string habit_id;
    std::string local_date;
    std::optional<std::string> status;
    std::string note;
    std::string timezone;
    std::string occurred_at;
    std::int64_t schedule_version = 0;
    std::int64_t version = 0;
    static const payload::RecordDesc& record_desc();
};

// The habit row (store/row_records.h) as the snapshot shows it.
template <>
struct payload::RecordTraits<HabitRecord> {
    static const payload::RecordDesc& desc();
};
