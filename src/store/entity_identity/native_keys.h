#pragma once
// Tying `desktop_row` entities to the local rows they stand for. The mirror keeps, beside each
// such entity, its native table and native key (the key members of the local row, with the
// optional "_initial_version": the entity version at which it was tied to a local row under
// another key). These are the identity rules every peer must share byte for byte. Everything
// runs on the caller's connection inside its transaction and never commits.
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "store/database.h"
#include "store/store_error.h"

inline constexpr const char* kNativeKeyNotObject = "native key is not a JSON object";

// The ids of the live entities of `table` whose stored key matches every member of `pattern`
// (json_value_eq; a member the key lacks reads as null, so does every member of a key that is
// not an object), in id order. A stored key that does not parse is skipped.
StoreResult<std::vector<std::string>> find_native_keys(Connection& connection,
                                                       std::string_view table,
                                                       const nlohmann::json& pattern);

// The live entities of one table by the compact text of their key's members for the table's key
// columns (null for a member the key lacks): find_native_keys for many rows of one table with
// one read of the mirror. Ids in id order.
struct NativeKeyIndex {
    std::vector<std::string> key_columns;
    std::map<std::string, std::vector<std::string>> ids_by_key;
};
StoreResult<NativeKeyIndex> index_native_keys(Connection& connection, std::string_view table,
                                              std::vector<std::string> key_columns);
// The ids whose key equals the row's key members, as find_native_keys(table, key) answers them.
const std::vector<std::string>* indexed_native_keys(const NativeKeyIndex& index,
                                                    const nlohmann::json& key);

// The outbound translation of one reference table, read once: local id -> the row id peers know
// (none when the first live entity of that local id has no text row id).
using OutboundReferences = std::map<std::string, std::optional<std::string>>;
StoreResult<OutboundReferences> read_outbound_references(Connection& connection,
                                                         std::string_view table);

struct NativeTie {
    std::string table;
    nlohmann::json key;
};

// The local row an incoming `desktop_row` entity (its id, version and data {table, row}) stands
// for: the key already stored for it in that table; else the natural match of a label or plan
// item of `owner_id`, whose key carries "_initial_version" = `version` when it differs from the
// incoming row's; else the incoming row's own key. Writes nothing: the batch stores the entity,
// then the tie with save_native_tie.
// `moving` maps the local rows that an entity of the batch carries to another task or day to
// that entity. Such a row is no natural match, and an entity that was tied to it under another
// row id (by their shared task and day) leaves it to the entity carrying it: it is tied afresh.
using MovingRows = std::map<std::string, std::string, std::less<>>;
StoreResult<NativeTie> tie_desktop_row(Connection& connection, std::string_view entity_id,
                                       std::int64_t version, const nlohmann::json& data,
                                       std::string_view owner_id, const MovingRows& moving = {});

// The key stored for an entity's mirror row in `table`, none when it has no tie there.
StoreResult<std::optional<nlohmann::json>> tied_native_key(Connection& connection,
                                                           std::string_view entity_id,
                                                           std::string_view table);

// After conversion, for a plan item: when another local row already holds the task and day of
// the converted `row`, the entity speaks for that row from now on, as if it had been tied to it
// on arrival. The row takes that row's key and the members it lacks, the entity's tie moves to
// it, and completion records of the row the entity left point at it. Answers whether it did;
// the caller then replaces that local row.
StoreResult<bool> join_natural_holder(Connection& connection, std::string_view entity_id,
                                      std::string_view table, std::string_view owner_id,
                                      nlohmann::json& row);

// Stores the table and key of an entity's mirror row.
StoreResult<void> save_native_tie(Connection& connection, std::string_view entity_id,
                                  const NativeTie& tie);

// After conversion: the key becomes that of the converted row, keeping a stored
// "_initial_version" member.
StoreResult<void> refresh_native_key(Connection& connection, std::string_view entity_id,
                                     std::string_view table, const nlohmann::json& converted_row);

// Whether another live entity than `entity_id` still holds the key of the converted row, so that
// deleting this entity must leave the native row in place.
StoreResult<bool> native_row_held_elsewhere(Connection& connection, std::string_view entity_id,
                                            std::string_view table,
                                            const nlohmann::json& converted_row);

// Conversion of a mapped entity's row: with a stored key in `table`, the local row of that key
// completes the incoming `row` (the local row wins while the entity is at its
// "_initial_version"), and the key members are written into it. Without one, nothing changes.
StoreResult<void> apply_mapped_local_row(Connection& connection, std::string_view entity_id,
                                         std::int64_t version, std::string_view table,
                                         nlohmann::json& row);

// `label_id` and `plan_id` of a row: from the row ids peers know to the local ids (inbound), and
// back (outbound). A member that is not a text, or has no mapping, is left alone.
StoreResult<void> translate_references_inbound(Connection& connection, nlohmann::json& row);
StoreResult<void> translate_references_outbound(Connection& connection, nlohmann::json& row);
