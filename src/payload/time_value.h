#pragma once
// The time value: a calendar date or an instant with its display zone (tag `kind`).
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "payload/record.h"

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
