/*
 * Checks entities, writes them to the mirror table and reads them back as maps keyed by id. The
 * loaders share one path: prepare a statement, bind the ids as one JSON array text where the query
 * takes them, then let entities_by_id or local_data_by_id decode the rows. A write goes through
 * validate_entity_record before its statement runs, and can take its data text from an
 * EntityDataTexts instead of serialising again. The remaining routines build the form and texts
 * that versions are compared or stored by, and work out version numbers without touching the
 * database.
 */
#include "store/entities/entity_mirror.h"

#include <algorithm>
#include <limits>

#include "payload/json_writer.h"
#include "payload/payload.h"
#include "payload/row_orders.h"
#include "platform/uuid.h"
#include "store/entities/entity_rows.h"
#include "store/entity_identity/native_tables.h"
#include "store/json_values.h"
#include "store/row_records.h"
#include "time/instant.h"

// These are the table's column names, unlike the JSON keys of Entity::record_desc (`created_at`
// here, `createdAt` there). The statements given to entities_by_id select these seven columns, so
// a new field has to be added to each of their lists as well.
template <>
struct RecordFields<EntityRow> {
    static constexpr auto fields = std::tuple{
        record_field("id", &EntityRow::id),
        record_field("kind", &EntityRow::kind),
        record_field("version", &EntityRow::version),
        record_field("data", &EntityRow::data),
        record_field("deleted", &EntityRow::deleted),
        record_field("created_at", &EntityRow::created_at),
        record_field("updated_at", &EntityRow::updated_at),
    };
};

template <>
struct RecordFields<payload::LocalCopyRow> {
    static constexpr auto fields = std::tuple{
        record_field("id", &payload::LocalCopyRow::id),
        record_field("local_data", &payload::LocalCopyRow::local_data),
    };
};

namespace {

// DO UPDATE changes the listed columns in place. INSERT OR REPLACE would delete the old row first
// and lose the columns not named here, such as `local_data`. The placeholders follow the argument
// order in upsert_lan_entity.
constexpr const char* kUpsertEntity =
    "INSERT INTO lan_entities(id,kind,version,data,deleted,created_at,updated_at) "
    "VALUES(?,?,?,?,?,?,?) ON CONFLICT(id) DO UPDATE SET kind=excluded.kind,"
    "version=excluded.version,data=excluded.data,deleted=excluded.deleted,"
    "created_at=excluded.created_at,updated_at=excluded.updated_at";
constexpr const char* kSelectEntities =
    "SELECT id,kind,version,data,deleted,created_at,updated_at FROM lan_entities";
constexpr const char* kSelectEntitiesWithoutCopies =
    "SELECT id,kind,version,data,deleted,created_at,updated_at FROM lan_entities e "
    "WHERE NOT EXISTS(SELECT 1 FROM lan_entity_local l WHERE l.id=e.id)";
constexpr const char* kSelectLocalData = "SELECT id,local_data FROM lan_entities";
// One parameter carries the whole id set, so the statement text stays the same for any number of
// ids and SQLite's limit on bound parameters does not come into play. An empty array selects no
// rows.
constexpr const char* kSelectEntitiesOf =
    "SELECT id,kind,version,data,deleted,created_at,updated_at FROM lan_entities "
    "WHERE id IN (SELECT value FROM json_each(?))";
constexpr const char* kSelectEntitiesOfWithNaturalKinds =
    "SELECT id,kind,version,data,deleted,created_at,updated_at FROM lan_entities "
    "WHERE id IN (SELECT value FROM json_each(?)) OR kind IN ('settings','plan','habit_check')";
constexpr const char* kSelectLocalDataOf =
    "SELECT id,local_data FROM lan_entities WHERE id IN (SELECT value FROM json_each(?))";

// `deleted` is not looked at, so a tombstone also needs an object as its data. The default version
// 0 of an Entity fails here.
bool has_valid_content(const Entity& entity) {
    return entity.version >= 1 && entity.data.is_object() &&
           parse_instant(entity.created_at).has_value() &&
           parse_instant(entity.updated_at).has_value();
}

// The version of one row: an integer `version` member within the signed 64-bit range, else 0.
std::int64_t row_version(const payload::Json& row) {
    if (!row.is_object()) return 0;
    auto found = row.find("version");
    if (found == row.end()) return 0;
    // The unsigned case comes first because is_number_integer is true for unsigned values too, and
    // reading 9223372036854775808 as signed would turn it negative; here it counts as 0. A
    // negative integer is returned as it is, while 3.0 and "3" count as 0.
    if (found->is_number_unsigned()) {
        auto value = found->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return 0;
        return static_cast<std::int64_t>(value);
    }
    if (found->is_number_integer()) return found->get<std::int64_t>();
    return 0;
}

StoreResult<std::map<std::string, Entity>> entities_by_id(Statement& statement) {
    auto rows = TRY(read_records<EntityRow>(statement));
    auto entities = TRY(entity_from_row<Entity>(std::move(rows)));
    std::map<std::string, Entity> by_id;
    for (auto& entity : entities) {
        // The id is needed twice, as the map key and inside the stored entity, so it is copied
        // before the entity is moved.
        auto id = entity.id;
        by_id.insert_or_assign(std::move(id), std::move(entity));
    }
    return by_id;
}

// The statements do not filter on `local_data`, so parse_local_copies decides which rows yield a
// form. If it fails, the whole load fails and no partial map is returned.
StoreResult<std::map<std::string, payload::Json>> local_data_by_id(Statement& statement) {
    auto rows = TRY(read_records<payload::LocalCopyRow>(statement));
    auto copies = payload::parse_local_copies(rows);
    if (!copies) return store_failure(std::move(copies.error()));
    std::map<std::string, payload::Json> by_id;
    for (auto& [id, value] : *copies) by_id.insert_or_assign(std::move(id), std::move(value));
    return by_id;
}

payload::Json record_form(std::string kind, payload::Json data, bool deleted) {
    payload::Json form = payload::Json::object();
    form["kind"] = std::move(kind);
    form["data"] = std::move(data);
    form["deleted"] = deleted;
    return form;
}

}  // namespace

// The kind must match as well as the table: a catalogue entry with the same table name under
// another kind does not count.
bool desktop_row_table_matches(const Entity& entity) {
    std::string_view table;
    if (entity.data.is_object()) {
        auto found = entity.data.find("table");
        if (found != entity.data.end() && found->is_string())
            table = found->get_ref<const std::string&>();
    }
    return std::any_of(kNativeTables.begin(), kNativeTables.end(), [&](const NativeTable& entry) {
        return entry.kind == kDesktopRowKind && entry.table == table;
    });
}

StoreResult<void> validate_entity_record(const Entity& entity) {
    if (!parse_uuid(entity.id)) return fail(StoreError::technical(kInvalidEntityId));
    if (!has_valid_content(entity)) return fail(StoreError::technical(kInvalidEntity));
    if (entity.kind == kDesktopRowKind && !desktop_row_table_matches(entity))
        return fail(StoreError::technical(kUnknownNativeTable));
    return {};
}

StoreResult<void> upsert_lan_entity(Connection& connection, const Entity& entity) {
    return upsert_lan_entity(connection, entity, nullptr);
}

// texts_[i] belongs to entities[i]. Only the span is kept, so the entities must outlive this
// object and must not be moved or have their data changed, or the texts would no longer match
// them.
EntityDataTexts::EntityDataTexts(std::span<const Entity> entities) : entities_(entities) {
    texts_.reserve(entities.size());
    for (const Entity& entity : entities) texts_.push_back(compact_json(entity.data));
}

const std::string* EntityDataTexts::of(const Entity& entity) const {
    // std::less orders any two pointers; within the run it agrees with the built-in order.
    const std::less<const Entity*> before;
    const Entity* first = entities_.data();
    // Pointer subtraction is defined only within one array, so the range is checked first. The
    // third entity of the run gives index 2. An equal copy held elsewhere gives null, and so does
    // any entity when the run is empty.
    if (before(&entity, first) || !before(&entity, first + entities_.size())) return nullptr;
    return &texts_[static_cast<std::size_t>(&entity - first)];
}

StoreResult<void> upsert_lan_entity(Connection& connection, const Entity& entity,
                                    const EntityDataTexts* texts) {
    TRY(validate_entity_record(entity));
    // Without `texts`, or for an entity outside their run, the data is serialised here.
    const std::string* known = texts ? texts->of(entity) : nullptr;
    return run_statement(connection, kUpsertEntity, entity.id, entity.kind, entity.version,
                         known ? *known : compact_json(entity.data), entity.deleted,
                         entity.created_at, entity.updated_at);
}

// Both paths must give the same text. A field added to Entity::record_desc has to be written here
// too, or the result would depend on whether `texts` holds the entity.
std::string entity_text(const Entity& entity, const EntityDataTexts* texts) {
    const std::string* known = texts ? texts->of(entity) : nullptr;
    if (!known) return payload::write_text(entity);
    // The members in the order of the record's fields, as payload::write_text gives them.
    payload::JsonWriter writer;
    // The 160 is for 71 characters of names and punctuation, 8 quotes, the version, the flag and
    // both times. A longer text, for instance through escaping, only makes the buffer grow.
    writer.text().reserve(known->size() + entity.id.size() + entity.kind.size() + 160);
    writer.raw("{\"id\":");
    writer.string(entity.id);
    writer.raw(",\"kind\":");
    writer.string(entity.kind);
    writer.raw(",\"version\":");
    writer.integer(entity.version);
    writer.raw(",\"data\":");
    // Already JSON, so it goes in raw; writer.string would turn the object into a quoted string.
    writer.raw(*known);
    writer.raw(",\"deleted\":");
    writer.boolean(entity.deleted);
    writer.raw(",\"createdAt\":");
    writer.string(entity.created_at);
    writer.raw(",\"updatedAt\":");
    writer.string(entity.updated_at);
    writer.raw('}');
    return writer.take();
}

StoreResult<std::map<std::string, Entity>> load_lan_entities(Connection& connection) {
    auto statement = TRY(connection.prepare(kSelectEntities));
    return entities_by_id(statement);
}

StoreResult<std::map<std::string, Entity>> load_lan_entities_without_copies(
    Connection& connection) {
    auto statement = TRY(connection.prepare(kSelectEntitiesWithoutCopies));
    return entities_by_id(statement);
}

// An id without a mirror row is missing from the map, so callers must look ids up rather than
// expect one entry for each.
StoreResult<std::map<std::string, Entity>> load_lan_entities_of(Connection& connection,
                                                                const std::set<std::string>& ids,
                                                                bool natural_kinds) {
    auto statement = TRY(
        connection.prepare(natural_kinds ? kSelectEntitiesOfWithNaturalKinds : kSelectEntitiesOf));
    statement.bind(1, id_list_text(ids));
    return entities_by_id(statement);
}

StoreResult<std::map<std::string, payload::Json>> load_entity_local_data(Connection& connection) {
    auto statement = TRY(connection.prepare(kSelectLocalData));
    return local_data_by_id(statement);
}

StoreResult<std::map<std::string, payload::Json>> load_entity_local_data_of(
    Connection& connection, const std::set<std::string>& ids) {
    auto statement = TRY(connection.prepare(kSelectLocalDataOf));
    statement.bind(1, id_list_text(ids));
    return local_data_by_id(statement);
}

// {"a", "b"} gives ["a","b"] and an empty set gives []. The set is sorted, so equal sets give
// equal texts.
std::string id_list_text(const std::set<std::string>& ids) {
    // Written straight from the ids: the same text as the compact form of an array of them.
    payload::JsonWriter writer;
    writer.raw('[');
    for (auto id = ids.begin(); id != ids.end(); ++id) {
        if (id != ids.begin()) writer.raw(',');
        writer.string(*id);
    }
    writer.raw(']');
    return writer.take();
}

// Version and times are left out, so two versions that differ only in those compare as equal.
payload::Json entity_record_json(const Entity& entity) {
    return record_form(entity.kind, json_value_clone(entity.data), entity.deleted);
}

// Leaves the entity with its kind and data moved out.
payload::Json entity_record_json(Entity&& entity) {
    return record_form(std::move(entity.kind), std::move(entity.data), entity.deleted);
}

// Must stay equal to the compact text of record_form: a member added there belongs here too, at
// its place in key order.
std::string entity_record_text(const Entity& entity) {
    // The members in key order, as the compact text of the form gives them.
    payload::JsonWriter writer;
    writer.raw("{\"data\":");
    writer.value(entity.data);
    writer.raw(",\"deleted\":");
    writer.boolean(entity.deleted);
    writer.raw(",\"kind\":");
    writer.string(entity.kind);
    writer.raw('}');
    return writer.take();
}

std::optional<std::int64_t> entity_version(const std::vector<payload::Json>& rows) {
    if (rows.empty()) return std::nullopt;
    // Starting at the minimum lets negative versions count: a single row with -3 gives -3. Rows
    // with 2, no version and 5 give 5.
    std::int64_t highest = std::numeric_limits<std::int64_t>::min();
    for (const auto& row : rows) highest = std::max(highest, row_version(row));
    return highest;
}

StoreResult<std::int64_t> version_after(std::int64_t version) {
    // Checked before adding, because signed overflow is undefined behaviour. 4 gives 5.
    if (version == std::numeric_limits<std::int64_t>::max())
        return fail(StoreError::technical(kVersionOutOfRange));
    return version + 1;
}
