#pragma once
// Local dates of the time JSON that task rows and snapshots hold ({"kind":"date","date":...}
// or {"kind":"instant","atUtc":...}).
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

// Kind "date": its "date" text as it stands. Any other kind, or none: the local date of a valid
// "atUtc" instant. Otherwise nothing.
std::optional<std::string> local_date_of_moment(const nlohmann::json& value, std::string_view zone);

// `value` is the time JSON as read from its text: none when there is no text or it is not JSON.
// The fallback for none, or no / an unknown "kind"; for kind "instant" the local date of a
// valid "atUtc" (else nothing); for kind "date" its "date" text (else nothing).
std::optional<std::string> local_date_of_time_json(const std::optional<nlohmann::json>& value,
                                                   std::optional<std::string_view> fallback,
                                                   std::string_view zone);
