#pragma once
// The checks and the local day of a time value, given its texts: a calendar date, or an
// instant with its display zone. The declared record (TimeValue) lives with the JSON engine.
#include <string>
#include <string_view>
#include <variant>

#include "store/store_error.h"

struct DateValueText {
    std::string_view date;
};

struct InstantValueText {
    std::string_view at_utc;
    std::string_view display_timezone;
};

using TimeValueText = std::variant<DateValueText, InstantValueText>;

// A date must be a real canonical "%Y-%m-%d" day ("Invalid calendar date", "Expected an ISO
// calendar date"); an instant needs an RFC 3339 `atUtc` ("USER:无效时刻"), checked first, then a
// zone name of the time-zone database, exactly ("USER:无效 IANA 时区").
StoreResult<void> validate_time_value(const TimeValueText& value);

// The local calendar day: a date's own text; an instant's day in the caller's zone (never its
// display zone). An unreadable `atUtc` gives the date-time reader's text.
StoreResult<std::string> local_date_of_time_value(const TimeValueText& value,
                                                  std::string_view zone);
