#pragma once
// Readers and copiers of JSON object members that never fail: a missing or mistyped member reads
// as a fixed default.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

using MemberPair = std::pair<std::string_view, std::string_view>;

// The integer view of a value: a non-negative integer below 2^63, or a negative integer; none
// for every other value (2.0 and "2" included).
std::optional<std::int64_t> json_integer_view(const nlohmann::json& value);

// The member's value when it is an integer of the signed 64-bit range; 0 for a missing member,
// a non-number, a floating-point number and an integer of 2^63 or more.
std::int64_t json_i64_field(const nlohmann::json& object, std::string_view key);

// For each (source member, target member) pair in order: when `source` has the member, null
// included, the target's member becomes a copy of it; a missing source member changes nothing.
// A target that is not an object becomes an empty object first.
void copy_present_json_fields(nlohmann::json& target, const nlohmann::json& source,
                              std::span<const MemberPair> pairs);

// For each (target member, source member) pair in order: the target's member becomes a copy of
// the source's member, or null when the source lacks it.
void copy_json_fields(nlohmann::json& target, const nlohmann::json& source,
                      std::span<const MemberPair> pairs);
