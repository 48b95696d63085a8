#pragma once
// The rules of each table kind that turn an incoming entity's data into columns of its working
// row: the kind's member map, then its own rules (task dates, priority and waiting; project
// status; capture state; the record family's weekly review; recurrence interval, weekdays and
// enabled flag; the saved-view filter). Used by convert_native_row only.
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "store/database.h"
#include "store/entities/entity_payloads.h"
#include "store/store_error.h"

struct KindRuleInput {
    Connection& connection;
    const Entity& entity;
    std::string_view owner_id;
    // The local row of the entity, when there is one.
    const std::optional<nlohmann::json>& current;
};

// Applies the member map and the rules of `input.entity.kind` to `row`. Kinds without rules
// leave it as it is.
StoreResult<void> apply_kind_rules(const KindRuleInput& input, nlohmann::json& row);
