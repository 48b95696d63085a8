#pragma once
// The JSON value rules of the store: deep copies and binding a value as one statement parameter
// (the equality that keeps the three number forms apart is payload::json_value_eq).
//
// Values are nlohmann::json trees: objects keep their members in byte order of the keys, and a
// number is unsigned (every non-negative integer read from text), signed or floating point.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/store_error.h"

class Statement;

// An independent deep copy: same kinds, same number forms.
nlohmann::json json_value_clone(const nlohmann::json& value);

// Binds `value` as parameter `index`: null as NULL, booleans as 1/0, integers of the signed
// 64-bit range as themselves, integral floats of that range as that integer, strings as text,
// arrays and objects as their compact JSON text. A float with a fraction or an integer beyond
// the range is refused with a text naming it, so that no number is ever stored altered.
StoreResult<void> bind_json_value(Statement& statement, int index, const nlohmann::json& value);

// Whether column `column` of the statement's current row holds exactly what bind_json_value binds
// for `value`: the same storage class and the same integer or text. A value it refuses matches
// nothing.
bool binds_as_column_value(const nlohmann::json& value, const Statement& statement, int column);

// Compact JSON text; ill-formed UTF-8 in strings is written as U+FFFD, never thrown.
std::string compact_json(const nlohmann::json& value);

// The text of an SQL access-layer failure, as that layer words it.
std::string display_to_string(StoreError error);

// "An operation identifier cannot be reused for different content".
std::string operation_reuse_error();

// The member `key` of an object; null when missing or when `value` is not an object.
const nlohmann::json& json_member_or_null(const nlohmann::json& value, std::string_view key);

// The text of the string member `key` of an object, else the empty text.
std::string json_string_field(const nlohmann::json& value, std::string_view key);

// The text of the string member `key` of an object; none when missing, null or not a string.
const std::string* optional_string_field(const nlohmann::json& value, std::string_view key);

// A copy of an object without its "body" member, and without "body" inside a "desktop" object.
nlohmann::json strip_body_fields(const nlohmann::json& value);

// The rows whose member text `key` equals `id`, in order; a row that is not an object has ""
// for every member text.
std::vector<nlohmann::json> rows_with_member_text(std::vector<nlohmann::json> rows,
                                                  std::string_view key, std::string_view id);

// The first row whose member text `key` equals `id`.
std::optional<nlohmann::json> first_row_with_member_text(std::vector<nlohmann::json> rows,
                                                         std::string_view key, std::string_view id);
