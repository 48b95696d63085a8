#pragma once
// Stateless checks of the identifiers, instants, calendar dates and time-zone names that
// commands carry, and the conversions of instants into local calendar dates. Failures are short
// English texts without "USER:" (plus one Chinese title text): a command logs them and shows
// its own failure sentence.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "store/store_error.h"

// An instant read from RFC 3339 text: whole UTC seconds (the years 0000-9999 and their offsets
// do not fit nanosecond time points) and the fraction, cut to nanoseconds.
struct UtcInstant {
    std::chrono::sys_seconds seconds;
    std::uint32_t nanoseconds = 0;
};

// A UUID in one of the four accepted forms, read by the core's one UUID reader.
bool is_identifier_text(std::string_view text);

// RFC 3339 with a required zone: "T", "t" or one space between date and time, seconds required
// (":60" reads as ":59"), an optional fraction of one or more digits (those past the ninth are
// ignored), then "Z", "z" or "+", "-", U+2212 and HH:MM up to 23:59; nothing after.
std::optional<UtcInstant> parse_instant(std::string_view text);

// "Invalid operation identifier", then "Invalid timestamp".
StoreResult<void> validate_operation_stamp(std::string_view operation_id,
                                           std::string_view occurred_at);

// Only the canonical "%Y-%m-%d" of a real date passes. A text that cannot be read as a date
// gives "Invalid calendar date"; one that reads leniently (blanks before a number, one-digit
// month or day) but is not canonical gives "Expected an ISO calendar date".
StoreResult<void> parse_iso_date(std::string_view text);

// Exactly a Zone or Link name of the system time-zone database, letter case included.
bool is_time_zone_name(std::string_view name);

// Checks in order: the three ids ("Invalid identifier"), the date (parse_iso_date's text), the
// zone ("Invalid time zone"), the instant ("Invalid event timestamp"), then, with the day check
// on, that the instant falls on that date in the zone.
StoreResult<void> check_execution_date_matches_event(std::string_view id1, std::string_view id2,
                                                     std::string_view id3,
                                                     std::string_view execution_date,
                                                     std::string_view time_zone,
                                                     std::string_view occurred_at, bool check_day);

// The fields of a capture that the capture checks read.
struct CaptureFields {
    std::string_view operation_id;
    std::string_view task_id;
    std::string_view plan_id;
    std::string_view title;
    std::string_view execution_date;
    std::string_view time_zone;
    std::string_view occurred_at;
};

// "请填写任务标题" for a title that is empty after trimming white space, checked first; then
// check_execution_date_matches_event with the day check on. The title is never changed.
StoreResult<void> validate_capture_title(const CaptureFields& capture);

// The local calendar date ("%Y-%m-%d") of the instant in the zone, daylight saving included.
// A name that is not a zone of the database is read as UTC; callers check names first.
std::string local_date_in_zone(std::string_view zone, std::chrono::sys_seconds instant);

// Kind "date": its "date" text as it stands. Any other kind, or none: the local date of a valid
// "atUtc" instant. Otherwise nothing.
std::optional<std::string> local_date_of_moment(const nlohmann::json& value, std::string_view zone);

// The fallback for no text, invalid JSON, or no / an unknown "kind"; for kind "instant" the
// local date of a valid "atUtc" (else nothing); for kind "date" its "date" text (else nothing).
std::optional<std::string> local_date_of_time_json(std::optional<std::string_view> json_text,
                                                   std::optional<std::string_view> fallback,
                                                   std::string_view zone);

struct TruncatedText {
    std::string text;
    bool truncated = false;
};

// The first `limit` characters (Unicode scalar values), and whether anything was cut.
TruncatedText truncate_chars(std::string_view text, std::size_t limit);

// Each element of an array: a signed 64-bit integer gives its remainder by 7 with the sign of
// the number, anything else (2.0, 2^63, "2", null, ...) gives 1.
nlohmann::json weekday_numbers_mod7(const nlohmann::json& values);
