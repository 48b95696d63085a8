#pragma once
// The mirror table `lan_entities`: the structural check of an entity, writing one mirror row,
// reading all rows and their kept local forms. Every routine runs on the caller's connection
// inside the caller's transaction and never begins, commits or rolls back.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "payload/json_value.h"
#include "store/database.h"
#include "store/entities/entity_payloads.h"
#include "store/entity_identity/native_tables.h"
#include "store/store_error.h"

inline constexpr const char* kInvalidEntityId = "无效同步实体标识";
inline constexpr const char* kInvalidEntity = "无效同步实体";
inline constexpr const char* kVersionOutOfRange = "版本号超出范围";

// Whether `data.table` (a JSON string) names a `desktop_row` table of the native catalogue.
bool desktop_row_table_matches(const Entity& entity);

// The id must be a UUID; then version >= 1, data an object, both times RFC 3339; then a
// `desktop_row` entity must name a generic catalogue table. The first failure decides the text.
StoreResult<void> validate_entity_record(const Entity& entity);

// Writes the mirror row of a valid entity; keeps native_table, native_key and local_data of an
// existing row. No version comparison: the last writer wins.
StoreResult<void> upsert_lan_entity(Connection& connection, const Entity& entity);

// The compact data texts of a run of entities held elsewhere (a pulled batch), written once so
// that the mirror row, the kept copy and the history record of each take the same text.
class EntityDataTexts {
  public:
    explicit EntityDataTexts(std::span<const Entity> entities);
    // The data text of `entity` when it is one of the run's own entities (by address), else none.
    const std::string* of(const Entity& entity) const;

  private:
    std::span<const Entity> entities_;
    std::vector<std::string> texts_;
};

// upsert_lan_entity, taking the data text from `texts` when they hold the entity.
StoreResult<void> upsert_lan_entity(Connection& connection, const Entity& entity,
                                    const EntityDataTexts* texts);

// The compact text of the entity record (payload::write_text), its data text taken from `texts`
// when they hold the entity.
std::string entity_text(const Entity& entity, const EntityDataTexts* texts);

// Every mirror row, tombstones and unacknowledged (version 0) rows included.
StoreResult<std::map<std::string, Entity>> load_lan_entities(Connection& connection);

// The same but the rows that a kept copy stored under the same id stands in for.
StoreResult<std::map<std::string, Entity>> load_lan_entities_without_copies(
    Connection& connection);

// The mirror rows of `ids`, read by key; with `natural_kinds` also every row of kind "settings",
// "plan" or "habit_check", whose ids the export looks up by natural key.
StoreResult<std::map<std::string, Entity>> load_lan_entities_of(Connection& connection,
                                                                const std::set<std::string>& ids,
                                                                bool natural_kinds = false);

// The kept local form of every row that has one.
StoreResult<std::map<std::string, payload::Json>> load_entity_local_data(Connection& connection);

// The kept local forms of `ids`, read by key.
StoreResult<std::map<std::string, payload::Json>> load_entity_local_data_of(
    Connection& connection, const std::set<std::string>& ids);

// The ids as one JSON array text, bound where a statement reads "IN (SELECT value FROM
// json_each(?))".
std::string id_list_text(const std::set<std::string>& ids);

// The local form {kind, data, deleted}: what two versions of an entity are compared by.
payload::Json entity_record_json(const Entity& entity);
// The same, taking the kind and data over from an entity no longer needed.
payload::Json entity_record_json(Entity&& entity);
// The compact text of that local form, written straight from the entity.
std::string entity_record_text(const Entity& entity);

// The highest integer `version` of the rows (0 for a row without one); none for no rows.
std::optional<std::int64_t> entity_version(const std::vector<payload::Json>& rows);

// One more than `version`; the top of the signed 64-bit range is refused with
// kVersionOutOfRange instead of wrapping.
StoreResult<std::int64_t> version_after(std::int64_t version);
