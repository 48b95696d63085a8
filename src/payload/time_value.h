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

// A date must be a real canonical "%Y-%m-%d" day ("Invalid calendar date", "Expected an ISO
// calendar date"); an instant needs an RFC 3339 `atUtc` ("USER:无效时刻"), checked first, then a
// zone name of the time-zone database, exactly ("USER:无效 IANA 时区").
StoreResult<void> validate_time_value(const TimeValue& value);

// The local calendar day: a date's own text; an instant's day in the caller's zone (never its
// `displayTimezone`). An unreadable `atUtc` gives the date-time reader's text.
StoreResult<std::string> local_date_of_time_value(const TimeValue& value, std::string_view zone);
