#pragma once
// Stateless checks of the identifiers, operation stamps and captures that commands carry (the
// dates, instants and zones themselves are read by src/time/). Failures are short English texts
// without "USER:" (plus one Chinese title text): a command logs them and shows its own failure
// sentence.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "store/store_error.h"

// A UUID in one of the four accepted forms, read by the core's one UUID reader.
bool is_identifier_text(std::string_view text);

// "Invalid operation identifier", then "Invalid timestamp".
StoreResult<void> validate_operation_stamp(std::string_view operation_id,
                                           std::string_view occurred_at);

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

struct TruncatedText {
    std::string text;
    bool truncated = false;
};

// The first `limit` characters (Unicode scalar values), and whether anything was cut.
TruncatedText truncate_chars(std::string_view text, std::size_t limit);

// Each element of an array: a signed 64-bit integer gives its remainder by 7 with the sign of
// the number, anything else (2.0, 2^63, "2", null, ...) gives 1.
nlohmann::json weekday_numbers_mod7(const nlohmann::json& values);
