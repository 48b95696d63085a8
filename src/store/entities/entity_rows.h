#pragma once
// Rows of the entity mirror: entity rows with their data parsed, deep copies, and picking the
// existing row that a received row matches. The entity record is a template parameter, so that
// the store includes no sync client.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "payload/payload.h"
#include "store/entity_identity/row_matches.h"
#include "store/json_values.h"
#include "store/store_error.h"

// One row of "SELECT id,kind,version,data,deleted,created_at,updated_at FROM lan_entities".
struct EntityRow {
    std::string id;
    std::string kind;
    std::int64_t version = 0;
    std::string data;
    bool deleted = false;
    std::string created_at;
    std::string updated_at;
};

// Entities with `data` parsed; the first `data` that is not valid JSON fails the whole load.
template <class Entity>
StoreResult<std::vector<Entity>> entity_from_row(std::vector<EntityRow> rows) {
    std::vector<Entity> entities;
    entities.reserve(rows.size());
    for (auto& row : rows) {
        auto data = payload::parse_json_text(row.data);
        if (!data) return store_failure(std::move(data.error()));
        Entity entity;
        entity.id = std::move(row.id);
        entity.kind = std::move(row.kind);
        entity.version = row.version;
        entity.data = std::move(*data);
        entity.deleted = row.deleted;
        entity.created_at = std::move(row.created_at);
        entity.updated_at = std::move(row.updated_at);
        entities.push_back(std::move(entity));
    }
    return entities;
}

// An independent deep copy of all seven fields of an entity.
template <class Entity>
Entity clone_entity_record(const Entity& entity) {
    Entity copy;
    copy.id = entity.id;
    copy.kind = entity.kind;
    copy.version = entity.version;
    copy.data = json_value_clone(entity.data);
    copy.deleted = entity.deleted;
    copy.created_at = entity.created_at;
    copy.updated_at = entity.updated_at;
    return copy;
}

// The address of each entity, in order.
template <class Entity>
std::vector<const Entity*> entity_pointers(const std::vector<Entity>& entities) {
    std::vector<const Entity*> pointers;
    pointers.reserve(entities.size());
    for (const Entity& entity : entities) pointers.push_back(&entity);
    return pointers;
}

// The first row of the entity: its member text "id" equals the entity's id, or, for kind
// "settings", its member text "owner_id" equals the local owner.
template <class Entity>
std::optional<nlohmann::json> find_entity_row(std::vector<nlohmann::json> rows,
                                              const Entity& entity, std::string_view owner_id) {
    for (auto& row : rows) {
        if (json_string_field(row, "id") == entity.id ||
            (entity.kind == "settings" && json_string_field(row, "owner_id") == owner_id)) {
            return std::move(row);
        }
    }
    return std::nullopt;
}
