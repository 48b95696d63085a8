#include "store/entities/native_row_convert.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "payload/payload.h"
#include "store/entities/entity_kinds.h"
#include "store/entities/entity_mirror.h"
#include "store/entities/entity_rows.h"
#include "store/entities/entity_side_writes.h"
#include "store/entities/native_row_rules.h"
#include "store/entity_identity/native_keys.h"
#include "store/entity_identity/native_rows.h"
#include "store/entity_identity/native_tables.h"
#include "store/json_values.h"

namespace {
using nlohmann::json;

// The table of the entity's kind; none for a kind without one.
std::optional<std::string> table_of_kind(const Entity& entity) {
    if (entity.kind == kDesktopRowKind) {
        std::string table = json_string_field(entity.data, "table");
        if (table.empty()) return std::nullopt;
        return table;
    }
    if (is_record_family(entity.kind)) return std::string("records");
    for (const NativeTable& entry : kNativeTables) {
        if (entry.kind != kDesktopRowKind && entry.kind == entity.kind)
            return std::string(entry.table);
    }
    return std::nullopt;
}

bool has_column(std::span<const TableColumn> columns, std::string_view name) {
    return std::any_of(columns.begin(), columns.end(),
                       [&](const TableColumn& column) { return column.name == name; });
}

// The entity's local row: the first, in rowid order, whose text `id` is the entity id (or, for
// the settings, whose text `owner_id` is the owner), read by key.
StoreResult<std::optional<json>> read_current_row(Connection& connection, std::string_view table,
                                                  std::span<const TableColumn> columns,
                                                  const Entity& entity, std::string_view owner_id) {
    std::vector<ColumnValue> conditions;
    if (has_column(columns, "id")) conditions.push_back({"id", entity.id});
    if (entity.kind == "settings" && has_column(columns, "owner_id"))
        conditions.push_back({"owner_id", std::string(owner_id)});
    // A new entity has no row under its id: a probe by key answers that without reading the
    // row's every column.
    if (conditions.size() == 1 && conditions.front().column == "id") {
        auto probe = TRY(connection.prepare("SELECT 1 FROM " + quoted_identifier(table) +
                                            " WHERE \"id\" IS ? LIMIT 1"));
        probe.bind(1, entity.id);
        if (!TRY(probe.step())) return std::optional<json>();
    }
    auto rows =
        TRY(read_native_rows_matching(connection, table, columns, conditions, ConditionJoin::any));
    return find_entity_row(std::move(rows), entity, owner_id);
}

// The row the data's members are written into: the exporting peer's `desktop` copy, else the
// local row (so that columns no member carries keep their local values), else nothing.
json working_row(const Entity& entity, const std::optional<json>& current) {
    const json& desktop = json_member_or_null(entity.data, "desktop");
    json row = desktop.is_object() ? json_value_clone(desktop)
               : current           ? json_value_clone(*current)
                                   : json::object();
    row["id"] = entity.id;
    row["created_at"] = entity.created_at;
    row["updated_at"] = entity.updated_at;
    // A capture keeps the moment it was first captured here.
    if (entity.kind == "capture" && current) {
        const json& created = json_member_or_null(*current, "created_at");
        if (created.is_string()) row["created_at"] = created;
    }
    return row;
}

// The stored version of the row under the same primary key, plus one; 0 for a new row.
StoreResult<std::int64_t> next_row_version(Connection& connection, std::string_view table,
                                           std::span<const TableColumn> columns, const json& row,
                                           std::string_view owner_id) {
    std::string sql = "SELECT version FROM " + quoted_identifier(table) + " WHERE ";
    std::vector<const TableColumn*> keys;
    for (const TableColumn& column : columns) {
        if (column.primary_key_position < 1) continue;
        if (!keys.empty()) sql += " AND ";
        sql += quoted_identifier(column.name) + " IS ?";
        keys.push_back(&column);
    }
    if (keys.empty()) return fail(StoreError::technical(kVersionedRowWithoutKey));
    auto statement = TRY(connection.prepare(sql));
    for (std::size_t i = 0; i < keys.size(); ++i) {
        int index = static_cast<int>(i) + 1;
        if (keys[i]->name == "owner_id") {
            statement.bind(index, owner_id);
        } else {
            TRY(bind_json_value(statement, index, json_member_or_null(row, keys[i]->name)));
        }
    }
    if (!TRY(statement.step())) return 0;
    return version_after(TRY(statement.integer(0)));
}

// A `habit_schedules` version belongs to its key and is kept; the export adds 1 to it, so the
// largest integer is refused as every stored version at its limit is.
StoreResult<json> kept_schedule_version(const json& row) {
    const json& version = json_member_or_null(row, "version");
    if (json_integer_view(version) == std::numeric_limits<std::int64_t>::max())
        return fail(StoreError::technical(kVersionOutOfRange));
    return json_value_clone(version);
}

bool is_null_word(std::string_view text) {
    return text.size() == 4 && std::equal(text.begin(), text.end(), "NULL", [](char a, char b) {
               return (a >= 'a' && a <= 'z' ? a - 'a' + 'A' : a) == b;
           });
}

// A declared default as a value: the SQL NULL as null, then the text read as JSON (0, 1, '[]'
// is not JSON), else the text without its surrounding single quotes.
json default_value_of(const std::string& text) {
    if (is_null_word(text)) return nullptr;
    if (auto parsed = payload::parse_json_text(text)) return std::move(*parsed);
    auto first = text.find_first_not_of('\'');
    if (first == std::string::npos) return "";
    auto last = text.find_last_not_of('\'');
    return text.substr(first, last - first + 1);
}

json missing_column_value(const TableColumn& column) {
    if (column.default_value) return default_value_of(*column.default_value);
    if (!column.not_null) return nullptr;
    return column.declared_type == "INTEGER" ? json(0) : json("");
}

// Drops the members of an object that name no column. Both are walked in byte order of the
// names, the object's own order.
void keep_column_members(json& row, std::span<const TableColumn> columns) {
    std::vector<std::string_view> names;
    names.reserve(columns.size());
    for (const TableColumn& column : columns) names.push_back(column.name);
    std::sort(names.begin(), names.end());
    auto name = names.begin();
    for (auto member = row.begin(); member != row.end();) {
        while (name != names.end() && *name < member.key()) ++name;
        if (name != names.end() && *name == member.key()) {
            ++member;
        } else {
            member = row.erase(member);
        }
    }
}

// One member per column of the table; members of the working row that are no column are dropped.
// Each column's value reads only the row's member of that name, so the row is completed in place.
StoreResult<json> complete_row(Connection& connection, std::string_view table,
                               std::span<const TableColumn> columns, const Entity& entity,
                               json row, std::string_view owner_id) {
    bool schedule = table == "habit_schedules";
    json version = nullptr;
    if (schedule) {
        version = TRY(kept_schedule_version(row));
    } else if (has_column(columns, "version")) {
        version = TRY(next_row_version(connection, table, columns, row, owner_id));
    }
    if (!row.is_object()) row = json::object();
    keep_column_members(row, columns);
    for (const TableColumn& column : columns) {
        const std::string& name = column.name;
        if (name == "owner_id") {
            row[name] = owner_id;
        } else if (name == "version") {
            row[name] = version;
        } else if (name == "deleted_at") {
            row[name] = entity.deleted ? json(entity.updated_at) : json(nullptr);
        } else if (name == "start_date" && !row.contains(name)) {
            row[name] = default_effective_date(entity.created_at);
        } else if (!row.contains(name)) {
            row[name] = missing_column_value(column);
        }
    }
    return row;
}

bool is_text_or_null(const json& value) { return value.is_string() || value.is_null(); }

// Whether converting the task again gives its earlier row under the next version. The desktop
// copy makes the working row independent of the local row, so only the dates read anything that
// the first application wrote: the local row and the mirror row, which then holds the entity
// itself. With that mirror row the peer's date column counts as unchanged, a stored instant is
// the one the first conversion kept or wrote, and any other value follows from the same date
// and zone as before. Texts and null come back from the mirror text exactly as sent.
bool converts_alike_again(const Entity& entity) {
    if (entity.kind != "task") return false;
    const json& desktop = json_member_or_null(entity.data, "desktop");
    if (!desktop.is_object()) return false;
    return std::all_of(kTaskDatePairs.begin(), kTaskDatePairs.end(), [&](const MemberPair& pair) {
        const auto given = entity.data.find(pair.first);
        const auto column = desktop.find(pair.second);
        return (given == entity.data.end() || is_text_or_null(*given)) &&
               (column == desktop.end() || is_text_or_null(*column));
    });
}

}  // namespace

StoreResult<std::optional<NativeRow>> convert_native_row_again(Connection& connection,
                                                               const Entity& entity,
                                                               TableColumnCache& column_cache,
                                                               NativeRow earlier) {
    if (!converts_alike_again(entity) || table_of_kind(entity) != earlier.table ||
        !earlier.row.is_object())
        return std::optional<NativeRow>{};
    // The row is stored under its version still: nothing in between writes a task's version.
    auto columns = TRY(column_cache.columns(connection, earlier.table));
    if (has_column(columns, "version")) {
        const auto stored = json_integer_view(json_member_or_null(earlier.row, "version"));
        if (!stored) return std::optional<NativeRow>{};
        earlier.row["version"] = TRY(version_after(*stored));
    }
    earlier.current.reset();
    return std::optional<NativeRow>{std::move(earlier)};
}

StoreResult<std::optional<NativeRow>> convert_native_row(Connection& connection,
                                                         const Entity& entity,
                                                         std::string_view owner_id) {
    TableColumnCache columns;
    return convert_native_row(connection, entity, owner_id, columns);
}

StoreResult<std::optional<NativeRow>> convert_native_row(Connection& connection,
                                                         const Entity& entity,
                                                         std::string_view owner_id,
                                                         TableColumnCache& column_cache) {
    auto table = table_of_kind(entity);
    if (!table) return std::optional<NativeRow>{};
    // Every table name that reaches SQL is one of the catalogue's, also for a peer's desktop row.
    if (!is_native_table(*table)) return fail(StoreError::technical(kUnknownNativeTable));
    auto columns = TRY(column_cache.columns(connection, *table));
    json row;
    std::optional<json> current;
    if (entity.kind == kDesktopRowKind) {
        const json& incoming = json_member_or_null(entity.data, "row");
        if (!incoming.is_object()) return fail(StoreError::technical(kInvalidNativeData));
        row = json_value_clone(incoming);
        TRY(apply_mapped_local_row(connection, entity.id, entity.version, *table, row));
        TRY(translate_references_inbound(connection, row));
    } else {
        current = TRY(read_current_row(connection, *table, columns, entity, owner_id));
        row = working_row(entity, current);
        TRY(apply_kind_rules(KindRuleInput{connection, entity, owner_id, current}, row));
    }
    json complete =
        TRY(complete_row(connection, *table, columns, entity, std::move(row), owner_id));
    return std::optional<NativeRow>{
        NativeRow{std::move(*table), std::move(complete), std::move(current)}};
}
