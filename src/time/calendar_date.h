#pragma once
// Calendar dates in their canonical "%Y-%m-%d" form.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "store/store_error.h"

// The day of a year, month and day, when it is a real date of the years -32767..32767.
std::optional<std::chrono::sys_days> calendar_day(long long year, int month, int day);

// "%Y-%m-%d" of a day (four year digits at least).
std::string iso_date_text(std::chrono::sys_days day);

// The day a "%Y-%m-%d" text names (read leniently, as below), when it is a real date.
std::optional<std::chrono::sys_days> day_of_date_text(std::string_view text);

// Only the canonical "%Y-%m-%d" of a real date passes. A text that cannot be read as a date
// gives "Invalid calendar date"; one that reads leniently (blanks before a number, one-digit
// month or day) but is not canonical gives "Expected an ISO calendar date".
StoreResult<void> parse_iso_date(std::string_view text);
