#pragma once
// The time value: a calendar date or an instant with its display zone (tag `kind`).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "payload/record.h"
#include "store/store_error.h"
#include "time/time_values.h"

struct TimeDate {
    std::string date;
    static const payload::RecordDesc& record_desc();
};

struct TimeInstant {
    std::string at_utc;
    std::string display_timezone;
    static const payload::RecordDesc& record_desc();
};

// Tag `kind`: "date" or "instant"; the record holds its texts unchanged.
struct TimeValue : std::variant<TimeDate, TimeInstant> {
    using variant_type = std::variant<TimeDate, TimeInstant>;
    using variant_type::variant_type;
    static const payload::TaggedDesc& tagged_desc();
};

// The task-column form (`plan_value`, `deadline_value`, `follow_up_value`): a date in the direct
// form; an instant with `atUtc` rewritten in UTC ("Z", seconds always, 0/3/6/9 fraction digits)
// and its keys in byte order. Given only validated values; an unreadable `atUtc` stays as held.
std::string time_value_task_column(const TimeValue& value);

// The record's texts, as the time checks take them (valid while `value` lives).
TimeValueText time_value_text(const TimeValue& value);

// The checks and the local day of time/time_values.h, on the record.
inline StoreResult<void> validate_time_value(const TimeValue& value) {
    return validate_time_value(time_value_text(value));
}
inline StoreResult<std::string> local_date_of_time_value(const TimeValue& value,
                                                         std::string_view zone) {
    return local_date_of_time_value(time_value_text(value), zone);
}
