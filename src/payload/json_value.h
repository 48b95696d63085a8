#pragma once
// The JSON value model of the core: nlohmann::json objects keep their keys in ascending byte
// order, and numbers keep one of three kinds (non-negative integer, negative integer, float).
// Equality and descriptions are our own: 1 and 1.0 are different values.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace payload {

using Json = nlohmann::json;

// The one JSON equality of the core: equal kinds and equal contents. Integers of the same value
// are equal whatever their signed or unsigned storage; an integer never equals a float
// (1 != 1.0); floats compare by value (0.0 equals -0.0); objects member by member in key order.
bool json_value_eq(const Json& a, const Json& b);

// The text that names a value in decoding messages: "null", "boolean `true`", "integer `42`",
// "floating point `1.5`", "string \"abc\"", "sequence", "map".
std::string describe_value(const Json& value);
std::string describe_string(std::string_view text);
std::string describe_float(double value);
std::string describe_integer(long long value);
std::string describe_unsigned(unsigned long long value);

// The shortest decimal digits that read back as `value` (finite), with the exponent of the
// first digit: value = 0.d1d2d3... * 10^(exponent + 1).
void shortest_decimal(double value, bool& negative, std::string& digits, int& exponent);

}  // namespace payload

namespace payload {

// The `id` text of each value, in order; a value that is not an object, has no `id`, or whose
// `id` is not a string gives the empty text.
std::vector<std::string> collect_json_ids(const std::vector<Json>& values);
}  // namespace payload
