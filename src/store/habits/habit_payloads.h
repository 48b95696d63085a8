#pragma once
// The envelope of `habit_command` and its tagged `HabitAction`.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "payload/record.h"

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
