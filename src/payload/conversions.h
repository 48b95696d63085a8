#pragma once
// Small conversions from native values to JSON values that several modules share and that are
// not a record of their own.
#include <cstdint>
#include <optional>
#include <utility>

#include "payload/json_value.h"

namespace payload {

// A day's capacity: its minutes (maybe none) and its version.
using CapacityPair = std::pair<std::optional<std::int64_t>, std::int64_t>;

// Null for a day without a capacity row, else [minutes or null, version].
inline Json capacity_pair_to_json(const std::optional<CapacityPair>& pair) {
    if (!pair) return nullptr;
    Json array = Json::array();
    array.push_back(pair->first ? Json(*pair->first) : Json(nullptr));
    array.push_back(pair->second);
    return array;
}

}  // namespace payload
