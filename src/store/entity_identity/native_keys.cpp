/*
 * Keeps the tie between mirrored entities in lan_entities and rows of local tables as a JSON key
 * text beside the entity. tie_desktop_row chooses the key without writing it and save_native_tie
 * stores it; apply_mapped_local_row later reads it back to complete and re-key the incoming row.
 * join_natural_holder and refresh_native_key rewrite the stored key after conversion, so they need
 * the mirror row to be there already. The lookups in the other direction, from key to entity,
 * compare parsed members rather than key texts, since a stored key may carry the extra version
 * marker. The two reference translators use the same ties to swap row ids inside a row.
 */
#include "store/entity_identity/native_keys.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "payload/json_value.h"
#include "payload/payload.h"
#include "store/entity_identity/json_fields.h"
#include "store/entity_identity/native_rows.h"
#include "store/entity_identity/row_matches.h"
#include "store/json_values.h"

namespace {
using nlohmann::json;

// Both the id and the table must agree, so an entity tied in another table reads as having no tie.
// Deleted entities are not filtered out here.
constexpr const char* kSelectTiedKey =
    "SELECT native_key FROM lan_entities WHERE id=? AND native_table=?";
constexpr const char* kUpdateTie = "UPDATE lan_entities SET native_table=?,native_key=? WHERE id=?";
constexpr const char* kSelectKey = "SELECT native_key FROM lan_entities WHERE id=?";
constexpr const char* kUpdateKey = "UPDATE lan_entities SET native_key=? WHERE id=?";
constexpr const char* kSelectLiveKeys =
    "SELECT id,native_key FROM lan_entities WHERE native_table=? AND native_key IS NOT NULL "
    "AND deleted=0 ORDER BY id";
// Unlike the live-key queries this one has no deleted filter, so a reference to an entity already
// marked deleted still resolves to its local id.
constexpr const char* kSelectKeyOfRowId =
    "SELECT native_key FROM lan_entities WHERE native_table=? AND "
    "json_extract(data,'$.row.id')=? AND native_key IS NOT NULL";
// The ORDER BY with LIMIT 1 decides between several live entities tied to one local id: the lowest
// entity id answers. read_outbound_references must pick the same one.
constexpr const char* kSelectRowIdOfKey =
    "SELECT json_extract(data,'$.row.id') FROM lan_entities WHERE native_table=? AND "
    "json_extract(native_key,'$.id')=? AND deleted=0 ORDER BY id LIMIT 1";

constexpr const char* kSelectOutboundReferences =
    "SELECT json_extract(native_key,'$.id'),json_extract(data,'$.row.id') FROM lan_entities "
    "WHERE native_table=? AND deleted=0 ORDER BY id";

constexpr const char* kRepointCompletions =
    "UPDATE execution_records SET plan_id=? WHERE owner_id=? AND task_id=? AND plan_id=?";

// The leading underscore matters: apply_mapped_local_row treats members starting with '_' as
// bookkeeping and keeps them out of both the column conditions and the row.
constexpr const char* kInitialVersion = "_initial_version";

// The reference members of a row and the table of the entities they name, in this order.
constexpr std::array<std::pair<const char*, const char*>, 2> kReferences = {{
    {"label_id", "labels"},
    {"plan_id", "daily_plan_items"},
}};

// A stored key text as an object; text that does not parse fails with the parser's message.
StoreResult<json> parse_stored_key(std::string_view text) {
    auto key = payload::parse_json_text(text);
    if (!key) return fail(StoreError::technical(key.error()));
    // The callers look members up and iterate them as columns, so a key text holding valid JSON of
    // another kind, such as an array, is an error here.
    if (!key->is_object()) return fail(StoreError::technical(kNativeKeyNotObject));
    return std::move(*key);
}

// The first row's native_key text of a query, none for no row or NULL.
template <class... Args>
StoreResult<std::optional<std::string>> query_key_text(Connection& connection, const char* sql,
                                                       const Args&... args) {
    auto statement = TRY(connection.prepare(sql));
    statement.bind_all(args...);
    if (!TRY(statement.step())) return std::optional<std::string>{};
    return statement.optional_text(0);
}

// Separates "no tie" from "broken tie": no row or a NULL key gives an empty optional, while a text
// that is not a JSON object fails the whole call.
template <class... Args>
StoreResult<std::optional<json>> stored_key(Connection& connection, const char* sql,
                                            const Args&... args) {
    auto text = TRY(query_key_text(connection, sql, args...));
    if (!text) return std::optional<json>{};
    return std::optional<json>{TRY(parse_stored_key(*text))};
}

// Tests a subset, not equality: members of the key that the pattern lacks are ignored. Pattern
// {"id":"a"} therefore matches the stored key {"id":"a","_initial_version":3}, and an empty
// pattern matches any key.
bool key_matches(const json& key, const json& pattern) {
    for (auto member = pattern.begin(); member != pattern.end(); ++member) {
        if (!payload::json_value_eq(json_member_or_null(key, member.key()), member.value()))
            return false;
    }
    return true;
}

// Adds "_initial_version" when the matched local row's key differs from the incoming row's at
// some key column.
void mark_initial_version(std::span<const TableColumn> columns, const json& local,
                          const json& incoming, std::int64_t version, json& key) {
    for (const TableColumn& column : columns) {
        // owner_id is left out as in native_key_of_row, so a row that differs just in its owner
        // gets no marker.
        if (column.primary_key_position < 1 || column.name == "owner_id") continue;
        if (!payload::json_value_eq(json_member_or_null(local, column.name),
                                    json_member_or_null(incoming, column.name))) {
            key[kInitialVersion] = version;
            return;
        }
    }
}

// Adds to `row` every member of `from` that `row` lacks.
void add_missing_members(json& row, const json& from) {
    for (auto member = from.begin(); member != from.end(); ++member) {
        // A member that is present but null counts as present and keeps its null; just absent
        // members are filled.
        if (!row.contains(member.key())) row[member.key()] = json_value_clone(member.value());
    }
}

// Whether an entity tied to a local row under another row id must leave it: another entity of
// the batch carries that row to another task or day. Writing both into the one row would lose
// whichever the service holds apart.
bool leaves_moving_row(const json& key, std::string_view entity_id, const json& row,
                       const MovingRows& moving) {
    // Example: entity e1 is tied to {"id":"p1"}, its incoming row has id "p9", and `moving` maps
    // p1 to e2. The ids differ and the mover is another entity, so e1 leaves p1. Were the mover e1
    // itself, or the incoming id "p1", it would stay.
    const std::string* local_id = optional_string_field(key, "id");
    if (!local_id) return false;
    auto mover = moving.find(*local_id);
    if (mover == moving.end() || mover->second == entity_id) return false;
    const std::string* own_id = optional_string_field(row, "id");
    return !own_id || *own_id != *local_id;
}

}  // namespace

StoreResult<std::vector<std::string>> find_native_keys(Connection& connection,
                                                       std::string_view table,
                                                       const json& pattern) {
    // Parses each live key of the table on every call, so the cost grows with the table;
    // index_native_keys serves callers with many rows to look up.
    auto statement = TRY(connection.prepare(kSelectLiveKeys));
    statement.bind(1, table);
    std::vector<std::string> ids;
    while (TRY(statement.step())) {
        auto text = TRY(statement.text(1));
        auto key = payload::parse_json_text(text);
        if (!key) continue;
        if (key_matches(*key, pattern)) ids.push_back(TRY(statement.text(0)));
    }
    return ids;
}

namespace {

// An array in key_columns order makes the text independent of other members in the key: with
// columns ["id"], {"id":"a","_initial_version":3} and {"id":"a"} both give ["a"]. Lookups and
// index building must both go through here, or equal keys would miss each other.
std::string index_text(const std::vector<std::string>& key_columns, const json& key) {
    json members = json::array();
    for (const auto& column : key_columns) members.push_back(json_member_or_null(key, column));
    return compact_json(members);
}

}  // namespace

StoreResult<NativeKeyIndex> index_native_keys(Connection& connection, std::string_view table,
                                              std::vector<std::string> key_columns) {
    NativeKeyIndex index;
    // The columns travel with the index so that a later lookup builds its text from the same
    // columns in the same order.
    index.key_columns = std::move(key_columns);
    auto statement = TRY(connection.prepare(kSelectLiveKeys));
    statement.bind(1, table);
    while (TRY(statement.step())) {
        auto key = payload::parse_json_text(TRY(statement.text(1)));
        if (!key) continue;
        index.ids_by_key[index_text(index.key_columns, *key)].push_back(TRY(statement.text(0)));
    }
    return index;
}

// The pointer leads into the index and stays valid while the index lives and that entry is kept. A
// key without entities gives nullptr, not an empty list.
const std::vector<std::string>* indexed_native_keys(const NativeKeyIndex& index, const json& key) {
    auto found = index.ids_by_key.find(index_text(index.key_columns, key));
    return found == index.ids_by_key.end() ? nullptr : &found->second;
}

StoreResult<OutboundReferences> read_outbound_references(Connection& connection,
                                                         std::string_view table) {
    OutboundReferences references;
    auto statement = TRY(connection.prepare(kSelectOutboundReferences));
    statement.bind(1, table);
    while (TRY(statement.step())) {
        // Skips entities without a key, for which json_extract gives NULL, and keys whose id is
        // not a text. The type is read before text(0), because SQLite leaves the column type
        // undefined after a conversion.
        if (sqlite3_column_type(statement.raw(), 0) != SQLITE_TEXT) continue;
        auto local_id = TRY(statement.text(0));
        std::optional<std::string> peer_id;
        if (sqlite3_column_type(statement.raw(), 1) == SQLITE_TEXT)
            peer_id = TRY(statement.text(1));
        // try_emplace keeps the first entity in id order and ignores later ones, even when the
        // first has no text row id. That agrees with kSelectRowIdOfKey, which also stops at the
        // first entity and leaves the reference alone when its row id is not a text.
        references.try_emplace(std::move(local_id), std::move(peer_id));
    }
    return references;
}

StoreResult<std::optional<json>> tied_native_key(Connection& connection,
                                                  std::string_view entity_id,
                                                  std::string_view table) {
    return stored_key(connection, kSelectTiedKey, entity_id, table);
}

StoreResult<NativeTie> tie_desktop_row(Connection& connection, std::string_view entity_id,
                                       std::int64_t version, const json& data,
                                       std::string_view owner_id, const MovingRows& moving) {
    NativeTie tie;
    tie.table = json_string_field(data, "table");
    const json& row = json_member_or_null(data, "row");
    auto columns = TRY(read_table_columns(connection, tie.table));
    if (auto key = TRY(stored_key(connection, kSelectTiedKey, entity_id, tie.table))) {
        // A stored tie is final unless the local row is moving away with another entity; then the
        // search below starts afresh.
        if (!leaves_moving_row(*key, entity_id, row, moving)) {
            tie.key = std::move(*key);
            return tie;
        }
    }
    auto rows = TRY(read_native_rows(connection, tie.table));
    if (!moving.empty()) {
        // Rows about to be carried to another task or day still show their old values in the
        // table, so they have to go before the natural match or the entity would be tied to a row
        // that is leaving.
        std::erase_if(rows, [&](const json& local) {
            const std::string* id = optional_string_field(local, "id");
            return id && moving.contains(*id);
        });
    }
    auto local = find_row_by_natural_key(std::move(rows), tie.table, owner_id, row);
    tie.key = native_key_of_row(columns, local ? *local : row);
    // Example: a match with local id "p1" for an incoming id "p9" at version 7 gives
    // {"id":"p1","_initial_version":7}. With equal key columns no marker is added.
    if (local) mark_initial_version(columns, *local, row, version, tie.key);
    return tie;
}

StoreResult<bool> join_natural_holder(Connection& connection, std::string_view entity_id,
                                      std::string_view table, std::string_view owner_id,
                                      json& row) {
    if (table != "daily_plan_items") return false;
    // These two values narrow the read through SQLite; find_row_by_natural_key then makes the
    // actual choice among the rows returned.
    const std::vector<ColumnValue> natural = {
        {"task_id", json_member_or_null(row, "task_id")},
        {"execution_date", json_member_or_null(row, "execution_date")}};
    auto columns = TRY(read_table_columns(connection, table));
    auto holder = find_row_by_natural_key(
        TRY(read_native_rows_matching(connection, table, columns, natural)), table, owner_id, row);
    if (!holder) return false;
    json key = native_key_of_row(columns, *holder);
    // The holder found is the row's own local copy, so there is nothing to join.
    if (payload::json_value_eq(key, native_key_of_row(columns, row))) return false;
    // The old id has to be copied before the key members overwrite it below, since the completion
    // update looks for records by it. With row id "p9" and holder "p1", records of that owner and
    // task with plan_id "p9" end up with "p1".
    const std::string left = json_string_field(row, "id");
    add_missing_members(row, *holder);
    for (auto member = key.begin(); member != key.end(); ++member)
        row[member.key()] = json_value_clone(member.value());
    TRY(run_statement(connection, kRepointCompletions, json_string_field(key, "id"), owner_id,
                      json_string_field(row, "task_id"), left));
    TRY(run_statement(connection, kUpdateKey, compact_json(key), entity_id));
    return true;
}

// This is an UPDATE, so the entity's mirror row must be stored first; for an unknown id it changes
// no row.
StoreResult<void> save_native_tie(Connection& connection, std::string_view entity_id,
                                  const NativeTie& tie) {
    return run_statement(connection, kUpdateTie, tie.table, compact_json(tie.key), entity_id);
}

StoreResult<void> refresh_native_key(Connection& connection, std::string_view entity_id,
                                     std::string_view table, const json& converted_row) {
    auto columns = TRY(read_table_columns(connection, table));
    json key = native_key_of_row(columns, converted_row);
    if (auto stored = TRY(stored_key(connection, kSelectKey, entity_id))) {
        // native_key_of_row yields key columns alone, so the marker must be carried over by hand.
        // Without it apply_mapped_local_row could no longer tell that the entity is still at the
        // version of its first tie.
        if (stored->contains(kInitialVersion)) key[kInitialVersion] = (*stored)[kInitialVersion];
    }
    return run_statement(connection, kUpdateKey, compact_json(key), entity_id);
}

StoreResult<bool> native_row_held_elsewhere(Connection& connection, std::string_view entity_id,
                                            std::string_view table, const json& converted_row) {
    auto columns = TRY(read_table_columns(connection, table));
    // The pattern has no version marker, so entities tied with one are found as well. The entity
    // itself may be in the list and is passed over by id.
    auto ids = TRY(find_native_keys(connection, table, native_key_of_row(columns, converted_row)));
    return std::any_of(ids.begin(), ids.end(),
                       [&](const std::string& id) { return id != entity_id; });
}

StoreResult<void> apply_mapped_local_row(Connection& connection, std::string_view entity_id,
                                         std::int64_t version, std::string_view table, json& row) {
    auto key = TRY(stored_key(connection, kSelectTiedKey, entity_id, table));
    if (!key) return {};
    std::vector<ColumnValue> conditions;
    for (auto member = key->begin(); member != key->end(); ++member) {
        // "_initial_version" is no column of the table; as a condition it would make
        // read_native_rows_matching fall back to reading the whole table.
        if (!member.key().starts_with('_')) conditions.push_back({member.key(), member.value()});
    }
    auto rows = TRY(read_native_rows_matching(connection, table, conditions));
    auto local = find_row_by_fields(std::move(rows), *key);
    // A row that is no object is replaced by an empty one, so the members below can be added to
    // it.
    if (!row.is_object()) row = json::object();
    if (local) {
        const json* initial = key->contains(kInitialVersion) ? &(*key)[kInitialVersion] : nullptr;
        // Example: with a marker of 7, version 7 keeps the local values and takes from the
        // incoming row just what is missing. At version 8 the roles turn round: incoming values
        // stay and the local row fills the gaps.
        bool local_wins = initial && initial->is_number_integer() &&
                          json_i64_field(*key, kInitialVersion) == version;
        if (local_wins) {
            // The incoming row is moved aside first because `row` is both input and result.
            json incoming = std::move(row);
            row = std::move(*local);
            add_missing_members(row, incoming);
        } else {
            add_missing_members(row, *local);
        }
    }
    // Written last, so the key overrides either side: an incoming id "p9" becomes the local "p1"
    // whichever row won. This also happens when no local row was found.
    for (auto member = key->begin(); member != key->end(); ++member) {
        if (!member.key().starts_with('_')) row[member.key()] = json_value_clone(member.value());
    }
    return {};
}

StoreResult<void> translate_references_inbound(Connection& connection, json& row) {
    for (const auto& [column, table] : kReferences) {
        // The pointer leads into `row`, so it must not be used after the assignment to the same
        // member below.
        const std::string* text = optional_string_field(row, column);
        if (!text) continue;
        auto key = TRY(stored_key(connection, kSelectKeyOfRowId, table, *text));
        if (key) row[column] = json_value_clone(json_member_or_null(*key, "id"));
    }
    return {};
}

StoreResult<void> translate_references_outbound(Connection& connection, json& row) {
    for (const auto& [column, table] : kReferences) {
        const std::string* text = optional_string_field(row, column);
        if (!text) continue;
        auto statement = TRY(connection.prepare(kSelectRowIdOfKey));
        statement.bind_all(table, *text);
        if (!TRY(statement.step())) continue;
        // The entity that answers may have no text row id; the reference then keeps its local id
        // instead of becoming null.
        if (sqlite3_column_type(statement.raw(), 0) != SQLITE_TEXT) continue;
        row[column] = TRY(statement.text(0));
    }
    return {};
}
