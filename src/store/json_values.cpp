/*
 * Moves JSON values into and compares them with SQLite columns, and reads text members out of JSON
 * objects. Binding a value and testing a column against it both go through bound_integer and
 * compact_json, so a change to either function alters what is written and what is recognised
 * together. The member readers answer a missing or wrongly typed member with null or empty text,
 * and the row filters are built on them.
 */
#include "store/json_values.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "payload/json_value.h"
#include "payload/json_writer.h"
#include "store/database.h"

namespace {

using nlohmann::json;

}  // namespace

// Parentheses are needed here: with braces, nlohmann::json can take the value as an initializer
// list and build a one-element array around it.
json json_value_clone(const json& value) { return json(value); }

std::string compact_json(const json& value) { return payload::write_json(value); }

namespace {

// The integer a boolean or number is bound as; none for a number that cannot be stored unaltered.
std::optional<std::int64_t> bound_integer(const json& value) {
    switch (value.type()) {
        case json::value_t::boolean:
            return value.get<bool>() ? 1 : 0;
        case json::value_t::number_integer:
            return value.get<std::int64_t>();
        case json::value_t::number_unsigned: {
            auto n = value.get<std::uint64_t>();
            // The comparison is made in unsigned form, before the cast: 9223372036854775807
            // passes, while 9223372036854775808 would turn negative if cast and so gives none.
            if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return std::nullopt;
            return static_cast<std::int64_t>(n);
        }
        // Callers pass only booleans and numbers, so this branch receives floating point values:
        // 3.0 gives 3, while 2.5 fails the trunc test and gives none.
        default: {
            double f = value.get<double>();
            // [-2^63, 2^63) holds exactly the doubles that convert to int64 without loss.
            if (std::isfinite(f) && f == std::trunc(f) && f >= -9223372036854775808.0 &&
                f < 9223372036854775808.0)
                return static_cast<std::int64_t>(f);
            return std::nullopt;
        }
    }
}

}  // namespace

StoreResult<void> bind_json_value(Statement& statement, int index, const json& value) {
    if (value.is_null()) {
        statement.bind(index, nullptr);
    } else if (value.is_boolean() || value.is_number()) {
        auto integer = bound_integer(value);
        // This tests whether an integer is present, not its value, so false and 0 are still bound.
        if (integer) {
            statement.bind(index, *integer);
        } else if (value.is_number_unsigned()) {
            return store_failure("Cannot store the number " +
                                 std::to_string(value.get<std::uint64_t>()) +
                                 ": it is beyond the 64-bit integer range");
        } else {
            return store_failure("Cannot store the number " + compact_json(value) +
                                 ": only integers of the 64-bit range can be stored");
        }
    } else if (value.is_string()) {
        statement.bind(index, value.get_ref<const std::string&>());
    } else {
        statement.bind(index, compact_json(value));
    }
    return {};
}

bool binds_as_column_value(const json& value, const Statement& statement, int column) {
    sqlite3_stmt* raw = statement.raw();
    // The type is read before any value, because SQLite leaves it undefined once a column access
    // has converted the value.
    const int type = sqlite3_column_type(raw, column);
    if (value.is_null()) return type == SQLITE_NULL;
    if (value.is_boolean() || value.is_number()) {
        auto integer = bound_integer(value);
        return integer && type == SQLITE_INTEGER && sqlite3_column_int64(raw, column) == *integer;
    }
    if (type != SQLITE_TEXT) return false;
    // The length comes from SQLite, so text with embedded zero bytes is compared whole; the view
    // borrows the statement's memory and must not outlive the current row.
    const std::string_view stored(reinterpret_cast<const char*>(sqlite3_column_text(raw, column)),
                                  static_cast<std::size_t>(sqlite3_column_bytes(raw, column)));
    return value.is_string() ? stored == value.get_ref<const std::string&>()
                             : stored == compact_json(value);
}

std::string display_to_string(StoreError error) { return error.text(); }

std::string operation_reuse_error() {
    return "An operation identifier cannot be reused for different content";
}

// The result refers into value or to the shared static null, so value must outlive it.
const json& json_member_or_null(const json& value, std::string_view key) {
    static const json null_value;
    if (!value.is_object()) return null_value;
    auto member = value.find(key);
    return member == value.end() ? null_value : *member;
}

const std::string* optional_string_field(const json& value, std::string_view key) {
    if (!value.is_object()) return nullptr;
    auto member = value.find(key);
    if (member == value.end() || !member->is_string()) return nullptr;
    return &member->get_ref<const std::string&>();
}

std::string json_string_field(const json& value, std::string_view key) {
    const std::string* text = optional_string_field(value, key);
    return text ? *text : std::string();
}

json strip_body_fields(const json& value) {
    json copy = value;
    if (!copy.is_object()) return copy;
    copy.erase("body");
    auto desktop = copy.find("desktop");
    // Only these two places are cleared: a body nested anywhere else stays in the copy.
    if (desktop != copy.end() && desktop->is_object()) desktop->erase("body");
    return copy;
}

std::vector<json> rows_with_member_text(std::vector<json> rows, std::string_view key,
                                        std::string_view id) {
    std::vector<json> kept;
    for (auto& row : rows) {
        // An empty id also keeps rows whose member is missing or not a string, since those read as
        // empty text.
        if (json_string_field(row, key) == id) kept.push_back(std::move(row));
    }
    return kept;
}

std::optional<json> first_row_with_member_text(std::vector<json> rows, std::string_view key,
                                               std::string_view id) {
    for (auto& row : rows) {
        if (json_string_field(row, key) == id) return std::move(row);
    }
    return std::nullopt;
}
