#include "store/json_values.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "store/database.h"

namespace {

using nlohmann::json;

bool is_integer(const json& value) {
    return value.is_number_integer();  // signed or unsigned
}

bool is_negative_integer(const json& value) {
    return value.is_number_integer() && !value.is_number_unsigned() &&
           value.get<std::int64_t>() < 0;
}

bool integers_eq(const json& a, const json& b) {
    bool a_negative = is_negative_integer(a);
    if (a_negative != is_negative_integer(b)) return false;
    if (a_negative) return a.get<std::int64_t>() == b.get<std::int64_t>();
    return a.get<std::uint64_t>() == b.get<std::uint64_t>();
}

}  // namespace

bool json_value_eq(const json& a, const json& b) {
    if (is_integer(a) || is_integer(b)) return is_integer(a) && is_integer(b) && integers_eq(a, b);
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case json::value_t::null:
            return true;
        case json::value_t::boolean:
            return a.get<bool>() == b.get<bool>();
        case json::value_t::number_float:
            return a.get<double>() == b.get<double>();
        case json::value_t::string:
            return a.get_ref<const std::string&>() == b.get_ref<const std::string&>();
        case json::value_t::array: {
            if (a.size() != b.size()) return false;
            for (std::size_t i = 0; i < a.size(); ++i) {
                if (!json_value_eq(a[i], b[i])) return false;
            }
            return true;
        }
        case json::value_t::object: {
            if (a.size() != b.size()) return false;
            for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
                if (ia.key() != ib.key() || !json_value_eq(ia.value(), ib.value())) return false;
            }
            return true;
        }
        default:
            return a == b;
    }
}

json json_value_clone(const json& value) { return json(value); }

std::string compact_json(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

StoreResult<void> bind_json_value(Statement& statement, int index, const json& value) {
    switch (value.type()) {
        case json::value_t::null:
            statement.bind(index, nullptr);
            return {};
        case json::value_t::boolean:
            statement.bind(index, std::int64_t{value.get<bool>() ? 1 : 0});
            return {};
        case json::value_t::number_integer:
            statement.bind(index, value.get<std::int64_t>());
            return {};
        case json::value_t::number_unsigned: {
            auto n = value.get<std::uint64_t>();
            if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                return store_failure("Cannot store the number " + std::to_string(n) +
                                     ": it is beyond the 64-bit integer range");
            }
            statement.bind(index, static_cast<std::int64_t>(n));
            return {};
        }
        case json::value_t::number_float: {
            double f = value.get<double>();
            // [-2^63, 2^63) holds exactly the doubles that convert to int64 without loss.
            if (std::isfinite(f) && f == std::trunc(f) && f >= -9223372036854775808.0 &&
                f < 9223372036854775808.0) {
                statement.bind(index, static_cast<std::int64_t>(f));
                return {};
            }
            return store_failure("Cannot store the number " + compact_json(value) +
                                 ": only integers of the 64-bit range can be stored");
        }
        case json::value_t::string:
            statement.bind(index, value.get_ref<const std::string&>());
            return {};
        default:
            statement.bind(index, compact_json(value));
            return {};
    }
}

std::string display_to_string(StoreError error) { return std::move(error.text); }

std::string operation_reuse_error() {
    return "An operation identifier cannot be reused for different content";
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
    if (desktop != copy.end() && desktop->is_object()) desktop->erase("body");
    return copy;
}
