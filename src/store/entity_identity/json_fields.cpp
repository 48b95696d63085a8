/*
 * Reads and copies JSON members without failing on a wrong shape. The readers and both copiers
 * look members up through one helper, which treats a non-object like an object lacking the key.
 */
#include "store/entity_identity/json_fields.h"

#include <limits>
#include <string>

#include "store/json_values.h"

namespace {
using nlohmann::json;

// The pointer refers into `object` and holds only while that stays unchanged.
const json* find_member(const json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto found = object.find(std::string(key));
    return found == object.end() ? nullptr : &*found;
}

void make_object(json& target) {
    if (!target.is_object()) target = json::object();
}

}  // namespace

std::optional<std::int64_t> json_integer_view(const json& value) {
    // Tested first because is_number_integer is also true for unsigned values; 9223372036854775807
    // passes, and one more gives none instead of wrapping to a negative.
    if (value.is_number_unsigned()) {
        auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    return std::nullopt;
}

std::int64_t json_i64_field(const json& object, std::string_view key) {
    const json* member = find_member(object, key);
    return member ? json_integer_view(*member).value_or(0) : 0;
}

void copy_present_json_fields(json& target, const json& source, std::span<const MemberPair> pairs) {
    make_object(target);
    for (const auto& [from, to] : pairs) {
        if (const json* member = find_member(source, from))
            target[std::string(to)] = json_value_clone(*member);
    }
}

void copy_json_fields(json& target, const json& source, std::span<const MemberPair> pairs) {
    make_object(target);
    // The pair is read target first, the reverse of copy_present_json_fields, so a table written
    // for one does not suit the other.
    for (const auto& [to, from] : pairs) {
        const json* member = find_member(source, from);
        target[std::string(to)] = member ? json_value_clone(*member) : json(nullptr);
    }
}
