#pragma once
// Conversions between the shapes native rows keep dates, weekday lists, repeat intervals,
// weekly reviews and clarification outputs in, and the shapes entity data carries. All are pure;
// only structured_review_text can fail, the others answer a fixed default for unexpected input.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "store/store_error.h"

// The calendar date of a stored time value: a copy of its `date` member whatever `kind` says;
// for kind "instant" the local date of `atUtc` in `displayTimezone` (or `default_zone` when that
// member is not a text); null for an unknown zone, an unreadable instant or any other value.
nlohmann::json time_value_local_date(const nlohmann::json& value, std::string_view default_zone);

// The row's `weekdays` text (Monday 1 .. Sunday 7) as an entity list (Sunday 0 .. Saturday 6),
// element by element; [] when the member is not a text holding a JSON array.
nlohmann::json entity_weekdays_from_stored(const nlohmann::json& row);

// The value a text member holds as JSON; null for a non-text or text that does not parse.
nlohmann::json parse_json_text_member(const nlohmann::json& value);

// `interval_days_extended` when it has an integer view, else `interval_days`, raised to 1; else 1.
std::int64_t entity_interval_days(const nlohmann::json& row);

// The body of a weekly review from its six structured members: none when the data has none of
// them; "结构化回顾字段不完整" when one is missing or not a text; the date checks' texts;
// "回顾期间无效" when the period starts after it ends.
StoreResult<std::optional<std::string>> structured_review_text(const nlohmann::json& data);

// The previous element of the same `id` and `kind`, whole; else {id, kind, version 1}.
nlohmann::json build_output_reference(const nlohmann::json& item,
                                      std::span<const nlohmann::json> previous);
