#include "store/entities/entity_batch.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "payload/json_value.h"
#include "payload/payload.h"
#include "store/entities/batch_references.h"
#include "store/entities/entity_apply.h"
#include "store/entities/entity_mirror.h"
#include "store/entities/entity_rows.h"
#include "store/entities/entity_task_writes.h"
#include "store/entities/native_row_convert.h"
#include "store/entity_identity/native_keys.h"
#include "store/entity_identity/native_rows.h"
#include "store/entity_identity/native_tables.h"
#include "store/json_values.h"
#include "store/sort_orders.h"

namespace {

using nlohmann::json;

constexpr const char* kUpsertLocalCopy =
    "INSERT INTO lan_entity_local(id,payload) VALUES(?,?) "
    "ON CONFLICT(id) DO UPDATE SET payload=excluded.payload";

// The live tasks among or under the batch's tasks whose parent link is invalid: a parent that is
// missing, deleted, the task itself, or of another owner, project or section (two NULLs equal).
// The children are reached through the (owner_id, parent_task_id) index.
constexpr const char* kInvalidParents =
    "SELECT t.id FROM tasks t LEFT JOIN tasks p ON p.id=t.parent_task_id "
    "WHERE t.deleted_at IS NULL AND t.parent_task_id IS NOT NULL AND (p.id IS NULL OR "
    "p.deleted_at IS NOT NULL OR p.id=t.id OR p.owner_id IS NOT t.owner_id OR "
    "p.project_id IS NOT t.project_id OR p.section_id IS NOT t.section_id) AND "
    "(t.id IN (SELECT value FROM json_each(?1)) OR "
    "(t.owner_id=?2 AND t.parent_task_id IN (SELECT value FROM json_each(?1))))";

constexpr const char* kLiveParent =
    "SELECT parent_task_id FROM tasks WHERE id=? AND deleted_at IS NULL";

// One converted row of the batch and the entity it stands for.
struct NativeWrite {
    std::string table;
    json row;
    const Entity* entity;
    bool kept = false;  // a deleted desktop row still held by another live entity
    // The rowid of the stored row that already holds this write and is kept as it is (see
    // find_rows_kept_in_place).
    std::optional<std::int64_t> in_place = {};
    // Whether the local row read for the conversion equals the row in value but for `version`,
    // so that it may be stored exactly as written.
    bool may_be_stored = false;
    // Whether the row holds exactly the table's columns, as a conversion leaves every row that
    // making room for a desktop row does not change afterwards.
    bool whole_columns = false;
    // Whether the row is the one an earlier application of the entity converted and wrote; such
    // a row may be stored as written, which the stored-row lookup decides (see
    // convert_entity_again).
    bool written_before = false;
};

tl::unexpected<BatchFailure> fail(std::string text, std::vector<std::string> ids = {}) {
    return tl::unexpected(BatchFailure{std::move(text), std::move(ids)});
}

tl::unexpected<BatchFailure> fail_for(const StoreError& error, const Entity& entity) {
    return fail(error.text(), {entity.id});
}

bool is_desktop_row(const Entity& entity) { return entity.kind == kDesktopRowKind; }

bool removes_desktop_row(const Entity& entity) { return entity.deleted && is_desktop_row(entity); }

// Whether the transaction defers its foreign keys now. The pragma answers the value it had
// when prepared, so it is prepared anew each time rather than taken from the cache.
bool foreign_keys_deferred(Connection& connection) {
    sqlite3_stmt* statement = nullptr;
    bool deferred = false;
    if (sqlite3_prepare_v2(connection.raw(), "PRAGMA defer_foreign_keys", -1, &statement,
                           nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        deferred = sqlite3_column_int(statement, 0) != 0;
    sqlite3_finalize(statement);
    return deferred;
}

// Defers the foreign keys for the rest of the transaction. Setting the pragma makes SQLite
// prepare every cached statement again, so it is set only when it is off.
StoreResult<void> defer_foreign_keys(Connection& connection) {
    if (foreign_keys_deferred(connection)) return {};
    return connection.execute("PRAGMA defer_foreign_keys=ON");
}

// A row member as optional text: none for a missing member, a null or another kind of value.
std::optional<std::string> optional_text_of(const json& row, std::string_view member) {
    const std::string* text = optional_string_field(row, member);
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

constexpr const char* kSelectPlanRecord =
    "SELECT task_id,execution_date FROM daily_plan_items WHERE id=?";

// The local plan items that an entity of the batch, tied to them already, carries to another
// task or day, each with that entity. A new entity of the batch for the task and day such a row
// leaves must not take it as its natural holder, and one tied to it by that task and day alone
// leaves it: the row is on its way elsewhere.
StoreResult<MovingRows> plan_items_moving_away(Connection& connection,
                                               const std::vector<const Entity*>& entities) {
    MovingRows moving;
    for (const Entity* each : entities) {
        const Entity& entity = *each;
        if (!is_desktop_row(entity) || entity.deleted ||
            json_string_field(entity.data, "table") != "daily_plan_items")
            continue;
        auto key = TRY(tied_native_key(connection, entity.id, "daily_plan_items"));
        const std::string* local_id = key ? optional_string_field(*key, "id") : nullptr;
        if (!local_id) continue;
        auto local = TRY(connection.prepare(kSelectPlanRecord));
        local.bind_all(*local_id);
        if (!TRY(local.step())) continue;
        const json& row = json_member_or_null(entity.data, "row");
        if (TRY(local.optional_text(0)) != optional_text_of(row, "task_id") ||
            TRY(local.optional_text(1)) != optional_text_of(row, "execution_date"))
            moving.emplace(*local_id, entity.id);
    }
    return moving;
}

// Ties a desktop row entity to its local row and stores the entity with that tie.
StoreResult<void> tie_entity(Connection& connection, const Entity& entity,
                             std::string_view owner_id, const MovingRows& moving) {
    auto tie = TRY(
        tie_desktop_row(connection, entity.id, entity.version, entity.data, owner_id, moving));
    TRY(upsert_lan_entity(connection, entity));
    return save_native_tie(connection, entity.id, tie);
}

// Whether two rows hold the same members with equal values (numbers by value), but for
// `version`.
bool equal_but_version(const json& a, const json& b) {
    if (!a.is_object() || !b.is_object() || a.size() != b.size()) return false;
    for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
        if (ia.key() != ib.key()) return false;
        if (ia.key() != "version" && ia.value() != ib.value()) return false;
    }
    return true;
}

// A boolean, an object or an array: a member that a row read back never equals in value.
bool is_never_read_back(const json& member) {
    return member.is_boolean() || member.is_structured();
}

// The row converted earlier in the transaction, when it holds again. Having read no local row,
// it leaves to the stored-row lookup whether the row is stored as written, which decides it as
// the local row would have: a row without members that are never read back equals its stored
// row but for `version` exactly when every other member binds as its stored column value.
StoreResult<std::optional<NativeWrite>> convert_entity_again(Connection& connection,
                                                             TableColumnCache& columns,
                                                             const Entity& entity,
                                                             ConvertedRows& converted) {
    auto earlier = converted.rows.extract(&entity);
    if (earlier.empty()) return std::optional<NativeWrite>();
    auto again = TRY(
        convert_native_row_again(connection, entity, columns, std::move(earlier.mapped())));
    if (!again) return std::optional<NativeWrite>();
    return std::optional<NativeWrite>(NativeWrite{.table = std::move(again->table),
                                                  .row = std::move(again->row),
                                                  .entity = &entity,
                                                  .may_be_stored = true,
                                                  .whole_columns = !is_desktop_row(entity),
                                                  .written_before = true});
}

StoreResult<std::optional<NativeWrite>> convert_entity(Connection& connection,
                                                       TableColumnCache& columns,
                                                       const Entity& entity,
                                                       std::string_view owner_id,
                                                       ConvertedRows* earlier) {
    if (earlier) {
        auto again = TRY(convert_entity_again(connection, columns, entity, *earlier));
        if (again) return again;
    }
    auto converted = TRY(convert_native_row(connection, entity, owner_id, columns));
    if (!converted) return std::optional<NativeWrite>();
    if (is_desktop_row(entity))
        TRY(refresh_native_key(connection, entity.id, converted->table, converted->row));
    const bool may_be_stored =
        converted->current && equal_but_version(*converted->current, converted->row);
    return std::optional<NativeWrite>(NativeWrite{.table = std::move(converted->table),
                                                  .row = std::move(converted->row),
                                                  .entity = &entity,
                                                  .may_be_stored = may_be_stored,
                                                  .whole_columns = !is_desktop_row(entity)});
}

// Keeps the rows of a batch of tasks under distinct ids, each written with its mirror row, for
// the next application of the same entities.
void keep_converted_rows(const std::vector<const Entity*>& entities,
                         const std::set<std::string>& mirrored, std::vector<NativeWrite>& writes,
                         ConvertedRows& converted) {
    converted.rows.clear();
    std::set<std::string_view> ids;
    for (const Entity* entity : entities) {
        if (entity->kind != "task" || !ids.insert(entity->id).second) return;
    }
    for (auto& write : writes) {
        if (mirrored.contains(write.entity->id)) continue;
        converted.rows.emplace(write.entity, NativeRow{std::move(write.table), std::move(write.row)});
    }
}

// One statement per table, prepared once for the batch and put back to its start before each
// further use.
class TableStatements {
  public:
    template <class SqlOf>
    StoreResult<Statement*> of(Connection& connection, const std::string& table, SqlOf sql_of) {
        auto found = kept_.find(table);
        if (found == kept_.end()) {
            found = kept_.emplace(table, TRY(connection.prepare(sql_of()))).first;
        } else {
            found->second.reset();
        }
        return &found->second;
    }

  private:
    std::map<std::string, Statement, std::less<>> kept_;
};

// Deletes the row under the table's whole primary key, `owner_id` included where it is part of
// it; the null-safe IS lets a null key member match a NULL column.
StoreResult<void> delete_native_row(Connection& connection, TableColumnCache& cache,
                                    TableStatements& deletes, const NativeWrite& write) {
    const auto columns = TRY(cache.columns(connection, write.table));
    const auto keys = primary_key_columns(columns);
    Statement* statement = TRY(deletes.of(connection, write.table, [&] {
        std::string sql = "DELETE FROM " + quoted_identifier(write.table) + " WHERE ";
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (i > 0) sql += " AND ";
            sql += quoted_identifier(keys[i]) + " IS ?";
        }
        return sql;
    }));
    for (std::size_t i = 0; i < keys.size(); ++i)
        TRY(bind_json_value(*statement, static_cast<int>(i) + 1,
                            json_member_or_null(write.row, keys[i])));
    return statement->run();
}

// Makes room for a generic row: a plan item that meets another local row of its task and day
// joins that row, and a row that an earlier entity of the batch wrote (two entities speaking for
// one local row) gives way to the later one. `placed` holds the rows the batch wrote so far.
StoreResult<void> clear_place_of(Connection& connection, TableColumnCache& cache,
                                 TableStatements& deletes,
                                 NativeWrite& write, std::string_view owner_id,
                                 std::set<std::string>& placed) {
    const bool joined = TRY(
        join_natural_holder(connection, write.entity->id, write.table, owner_id, write.row));
    const auto columns = TRY(cache.columns(connection, write.table));
    const bool taken =
        !placed.insert(write.table + compact_json(native_key_of_row(columns, write.row))).second;
    if (joined || taken) TRY(delete_native_row(connection, cache, deletes, write));
    return {};
}

// The stored rows of one table looked up under their whole primary key, with every column in
// byte order of the names (the order of a converted row's members): "SELECT rowid,... FROM T
// WHERE k IS ? AND ...".
struct StoredRowLookup {
    std::string sql;
    std::vector<std::string> names;
    std::vector<std::string> keys;
};

StoredRowLookup stored_row_lookup(const std::string& table, std::span<const TableColumn> columns) {
    StoredRowLookup lookup;
    for (const TableColumn& column : columns) lookup.names.push_back(column.name);
    std::sort(lookup.names.begin(), lookup.names.end());
    lookup.keys = primary_key_columns(columns);
    lookup.sql = "SELECT rowid";
    for (const auto& name : lookup.names) lookup.sql += "," + quoted_identifier(name);
    lookup.sql += " FROM " + quoted_identifier(table) + " WHERE ";
    for (std::size_t i = 0; i < lookup.keys.size(); ++i) {
        if (i > 0) lookup.sql += " AND ";
        lookup.sql += quoted_identifier(lookup.keys[i]) + " IS ?";
    }
    return lookup;
}

// The stored row under the write's whole primary key when there is exactly one and it holds
// every member of the write but `version`: its rowid and its stored version. None when it
// differs or is missing.
struct StoredMatch {
    std::int64_t rowid;
    json version;
};

// `statement` is the lookup's, prepared once for all writes of the table.
StoreResult<std::optional<StoredMatch>> stored_match(Statement& statement,
                                                     const StoredRowLookup& lookup,
                                                     const NativeWrite& write) {
    // A row the insert would refuse, or one whose members are not the table's columns, is left
    // to the delete and the insert, and so is a table without a key.
    if (lookup.keys.empty() || !write.row.is_object() || write.row.size() != lookup.names.size())
        return std::optional<StoredMatch>();
    statement.reset();
    for (std::size_t i = 0; i < lookup.keys.size(); ++i) {
        if (!bind_json_value(statement, static_cast<int>(i) + 1,
                             json_member_or_null(write.row, lookup.keys[i])))
            return std::optional<StoredMatch>();
    }
    if (!TRY(statement.step())) return std::optional<StoredMatch>();
    StoredMatch match{TRY(statement.integer(0)), nullptr};
    int column = 1;
    auto name = lookup.names.begin();
    for (auto member = write.row.begin(); member != write.row.end(); ++member, ++name, ++column) {
        if (member.key() != *name) return std::optional<StoredMatch>();
        if (*name == "version") {
            auto stored = TRY(statement.optional_integer(column));
            if (!stored) return std::optional<StoredMatch>();
            match.version = *stored;
            continue;
        }
        if (write.written_before && is_never_read_back(member.value()))
            return std::optional<StoredMatch>();
        if (!binds_as_column_value(member.value(), statement, column))
            return std::optional<StoredMatch>();
    }
    if (TRY(statement.step())) return std::optional<StoredMatch>();
    return std::optional<StoredMatch>(match);
}

// Marks the writes whose stored row already holds them but for `version` (the service's echo
// of a local edit, a recovery of an unchanged row): such a row is left exactly as stored, its
// version included, so that a command sent with the version just read still finds it. Only the
// rows of the entity kinds' own tables are kept, which no desktop row of the batch makes room
// in; a key that two writes of the batch share is left to the delete and the insert, which give
// it the later one.
StoreResult<void> find_rows_kept_in_place(Connection& connection, TableColumnCache& cache,
                                          std::vector<NativeWrite>& writes) {
    // Each write with the count of writes of its table and key (a map node, which stays put).
    using KeyCount = std::pair<const std::string, int>;
    std::map<std::string, std::vector<std::pair<NativeWrite*, const KeyCount*>>> by_table;
    std::map<std::string, int> keys_written;
    for (auto& write : writes) {
        if (is_desktop_row(*write.entity)) continue;
        const auto columns = TRY(cache.columns(connection, write.table));
        auto& key = *keys_written
                         .try_emplace(write.table +
                                          compact_json(native_key_of_row(columns, write.row)),
                                      0)
                         .first;
        ++key.second;
        if (write.may_be_stored) by_table[write.table].emplace_back(&write, &key);
    }
    for (auto& [table, table_writes] : by_table) {
        const auto columns = TRY(cache.columns(connection, table));
        const StoredRowLookup lookup = stored_row_lookup(table, columns);
        auto statement = TRY(connection.prepare(lookup.sql));
        for (auto [write, key] : table_writes) {
            if (key->second > 1) continue;
            auto match = TRY(stored_match(statement, lookup, *write));
            if (!match) continue;
            write->in_place = match->rowid;
            if (write->row.contains("version")) write->row["version"] = std::move(match->version);
        }
    }
    return {};
}

// The insert statement of each table for the member names last seen with it, prepared once
// while they stay the same: the rows of one table mostly carry the same members, one per column.
// A row of the table's whole columns takes the statement of the first such row without comparing
// its names.
class InsertStatements {
  public:
    StoreResult<Statement*> of(Connection& connection, const NativeWrite& write) {
        if (write.whole_columns) {
            auto whole = whole_.find(write.table);
            if (whole == whole_.end()) whole = whole_.emplace(write.table, text_of(write)).first;
            return prepared(connection, whole->second);
        }
        Text& text = texts_[write.table];
        if (!same_names(text.names, write.row)) {
            text.statement.reset();
            Text fresh = text_of(write);
            text.names = std::move(fresh.names);
            text.sql = std::move(fresh.sql);
        }
        return prepared(connection, text);
    }

  private:
    struct Text {
        std::vector<std::string> names;
        std::string sql;
        std::optional<Statement> statement = {};
    };

    static StoreResult<Statement*> prepared(Connection& connection, Text& text) {
        if (text.statement) {
            text.statement->reset();
        } else {
            text.statement.emplace(TRY(connection.prepare(text.sql)));
        }
        return &*text.statement;
    }

    static bool same_names(const std::vector<std::string>& names, const json& row) {
        if (names.size() != row.size()) return false;
        auto name = names.begin();
        for (auto member = row.begin(); member != row.end(); ++member, ++name) {
            if (*name != member.key()) return false;
        }
        return true;
    }

    static Text text_of(const NativeWrite& write) {
        Text text;
        std::string names;
        std::string marks;
        for (auto member = write.row.begin(); member != write.row.end(); ++member) {
            if (!names.empty()) {
                names += ',';
                marks += ',';
            }
            names += quoted_identifier(member.key());
            marks += '?';
            text.names.push_back(member.key());
        }
        text.sql = "INSERT INTO " + quoted_identifier(write.table) + " (" + names + ") VALUES (" +
                   marks + ")";
        return text;
    }

    std::map<std::string, Text, std::less<>> texts_;
    std::map<std::string, Text, std::less<>> whole_;
};

// Inserts the converted row, its members in key order.
StoreResult<void> insert_native_row(Connection& connection, InsertStatements& inserts,
                                    const NativeWrite& write) {
    if (!write.row.is_object() || write.row.empty()) return store_failure(kInvalidNativeData);
    Statement* statement = TRY(inserts.of(connection, write));
    int index = 0;
    for (const auto& value : write.row) TRY(bind_json_value(*statement, ++index, value));
    return statement->run();
}

// The entity's side writes, then its mirror row and kept copy unless they hold it already.
StoreResult<void> write_mirror(Connection& connection, const Entity& entity,
                               std::string_view owner_id, bool mirrored,
                               const EntityDataTexts* texts) {
    TRY(apply_lan_entity(connection, owner_id, entity));
    if (mirrored) return {};
    TRY(upsert_lan_entity(connection, entity, texts));
    return run_statement(connection, kUpsertLocalCopy, entity.id, entity_text(entity, texts));
}

BatchResult check_references(Connection& connection, BatchReferenceWatch& watch) {
    auto missing = watch.find_missing(connection);
    if (!missing) return fail(missing.error().text());
    if (missing->any) return fail(kBatchMissingReference, std::move(missing->entity_ids));
    return {};
}

// The tasks among or under `task_ids` (a JSON array text) whose parent link is invalid, each
// added to `children` once (`found` holds those already there).
StoreResult<void> find_invalid_parents(Connection& connection, const std::string& task_ids,
                                       std::string_view owner_id,
                                       std::vector<std::string>& children,
                                       std::set<std::string>& found) {
    auto statement = TRY(connection.prepare(kInvalidParents));
    statement.bind(1, task_ids).bind(2, owner_id);
    while (TRY(statement.step())) {
        auto id = TRY(statement.text(0));
        if (found.insert(id).second) children.push_back(std::move(id));
    }
    return {};
}

BatchResult check_parents(Connection& connection, const json& task_ids,
                          std::string_view owner_id) {
    std::vector<std::string> children;
    std::set<std::string> found;
    if (auto read = find_invalid_parents(connection, compact_json(task_ids), owner_id, children,
                                         found);
        !read)
        return fail(read.error().text());
    if (!children.empty()) return fail(kBatchInvalidParent, std::move(children));
    return {};
}

// Walks the live parent links up from `start`: coming back to `start` is a cycle of the batch
// (answered as its tasks); meeting another task twice is an older cycle that start only hangs
// from, and ends the walk.
// `statement` is kLiveParent, prepared once for the whole check.
StoreResult<std::vector<std::string>> cycle_through(Statement& statement,
                                                    const std::string& start) {
    std::vector<std::string> path{start};
    std::set<std::string> visited{start};
    std::string current = start;
    while (true) {
        statement.reset();
        statement.bind(1, current);
        if (!TRY(statement.step())) return std::vector<std::string>();
        auto parent = TRY(statement.optional_text(0));
        if (!parent) return std::vector<std::string>();
        if (*parent == start) return path;
        if (!visited.insert(*parent).second) return std::vector<std::string>();
        path.push_back(*parent);
        current = std::move(*parent);
    }
}

BatchResult check_cycles(Connection& connection, const json& task_ids) {
    auto statement = connection.prepare(kLiveParent);
    if (!statement) return fail(statement.error().text());
    for (const auto& id : task_ids) {
        auto cycle = cycle_through(*statement, id.get<std::string>());
        if (!cycle) return fail(cycle.error().text());
        if (!cycle->empty()) return fail(kBatchParentCycle, std::move(*cycle));
    }
    return {};
}

// The ids of the tasks the batch deleted or inserted, each once.
json batch_task_ids(const std::vector<NativeWrite>& writes) {
    json ids = json::array();
    std::set<std::string> seen;
    for (const auto& write : writes) {
        if (write.table != "tasks") continue;
        const auto* id = optional_string_field(write.row, "id");
        if (id && seen.insert(*id).second) ids.push_back(*id);
    }
    return ids;
}

// Every write of the batch, with the triggers already off.
BatchResult write_batch(Connection& connection, const std::vector<const Entity*>& entities,
                        std::string_view owner_id, const std::set<std::string>& mirrored,
                        BatchReferenceWatch& watch, ConvertedRows* converted,
                        DeferredBatchChecks* deferred, const EntityDataTexts* texts) {
    auto moving = plan_items_moving_away(connection, entities);
    if (!moving) return fail(moving.error().text());
    for (const Entity* entity : entities) {
        if (!is_desktop_row(*entity)) continue;
        watch.attribute_to(&entity->id);
        if (auto tied = tie_entity(connection, *entity, owner_id, *moving); !tied)
            return fail_for(tied.error(), *entity);
    }
    // The batch's tables described once each.
    TableColumnCache columns;
    std::vector<NativeWrite> writes;
    for (const Entity* entity : entities) {
        watch.attribute_to(&entity->id);
        auto write = convert_entity(connection, columns, *entity, owner_id, converted);
        if (!write) return fail_for(write.error(), *entity);
        if (*write) writes.push_back(std::move(**write));
    }
    if (auto found = find_rows_kept_in_place(connection, columns, writes); !found)
        return fail(found.error().text());
    TableStatements deletes;
    for (auto& write : writes) {
        const Entity& entity = *write.entity;
        if (write.in_place) continue;
        watch.attribute_to(&entity.id);
        if (removes_desktop_row(entity)) {
            auto held = native_row_held_elsewhere(connection, entity.id, write.table, write.row);
            if (!held) return fail_for(held.error(), entity);
            write.kept = *held;
            if (write.kept) continue;
        }
        if (auto deleted = delete_native_row(connection, columns, deletes, write); !deleted)
            return fail_for(deleted.error(), entity);
    }
    InsertStatements inserts;
    std::set<std::string> placed;
    for (auto& write : writes) {
        if (removes_desktop_row(*write.entity)) continue;
        watch.attribute_to(&write.entity->id);
        if (is_desktop_row(*write.entity)) {
            if (auto cleared =
                    clear_place_of(connection, columns, deletes, write, owner_id, placed);
                !cleared)
                return fail_for(cleared.error(), *write.entity);
        }
        if (write.table == "execution_records") {
            if (auto settled = settle_competing_completion(connection, owner_id, write.row);
                !settled)
                return fail_for(settled.error(), *write.entity);
        }
        if (write.in_place) {
            // Stored as it comes but for its version: left as it is, version and rowid too.
            continue;
        }
        if (auto inserted = insert_native_row(connection, inserts, write); !inserted)
            return fail_for(inserted.error(), *write.entity);
    }
    std::vector<const Entity*> order = entities;
    sort_entities_for_apply(order);
    for (const Entity* entity : order) {
        watch.attribute_to(&entity->id);
        if (auto written =
                write_mirror(connection, *entity, owner_id, mirrored.contains(entity->id), texts);
            !written)
            return fail_for(written.error(), *entity);
    }
    watch.attribute_to(nullptr);
    // Rows that all come again as an earlier application wrote them (which passed these checks)
    // link as they did then: nothing in between writes a task's parent, deletion, owner, project
    // or section.
    const bool linked_as_before =
        writes.size() == entities.size() &&
        std::all_of(writes.begin(), writes.end(),
                    [](const NativeWrite& write) { return write.written_before; });
    const json task_ids = linked_as_before ? json::array() : batch_task_ids(writes);
    if (deferred) {
        deferred->add_task_ids(task_ids);
    } else {
        if (auto references = check_references(connection, watch); !references) return references;
        if (!task_ids.empty()) {
            if (auto parents = check_parents(connection, task_ids, owner_id); !parents)
                return parents;
            if (auto cycles = check_cycles(connection, task_ids); !cycles) return cycles;
        }
    }
    if (converted) keep_converted_rows(entities, mirrored, writes, *converted);
    return {};
}

}  // namespace

BatchResult apply_lan_batch(Connection& connection, const std::vector<Entity>& entities,
                            std::string_view owner_id, const std::set<std::string>& mirrored) {
    return apply_lan_batch(connection, entity_pointers(entities), owner_id, mirrored);
}

BatchResult apply_lan_batch(Connection& connection, const std::vector<const Entity*>& entities,
                            std::string_view owner_id, const std::set<std::string>& mirrored,
                            ConvertedRows* converted, DeferredBatchChecks* deferred,
                            const EntityDataTexts* texts) {
    for (const Entity* entity : entities) {
        if (auto valid = validate_entity_record(*entity); !valid)
            return fail_for(valid.error(), *entity);
    }
    if (auto foreign_keys = defer_foreign_keys(connection); !foreign_keys)
        return fail(foreign_keys.error().text());
    std::unique_ptr<BatchReferenceWatch> own_watch;
    if (!deferred) {
        auto watch = BatchReferenceWatch::start(connection);
        if (!watch) return fail(watch.error().text());
        own_watch = std::move(*watch);
    }
    BatchReferenceWatch& watch = deferred ? deferred->watch() : *own_watch;
    auto suspended = TriggersSuspended::suspend(connection);
    if (!suspended) return fail(suspended.error().text());
    watch.listen(true);
    auto written =
        write_batch(connection, entities, owner_id, mirrored, watch, converted, deferred, texts);
    watch.listen(false);
    return written;
}

DeferredBatchChecks::DeferredBatchChecks(std::unique_ptr<BatchReferenceWatch> watch)
    : watch_(std::move(watch)) {}
DeferredBatchChecks::DeferredBatchChecks(DeferredBatchChecks&&) noexcept = default;
DeferredBatchChecks& DeferredBatchChecks::operator=(DeferredBatchChecks&&) noexcept = default;
DeferredBatchChecks::~DeferredBatchChecks() = default;

StoreResult<DeferredBatchChecks> DeferredBatchChecks::start(Connection& connection) {
    auto watch = TRY(BatchReferenceWatch::start(connection));
    watch->listen(false);
    return DeferredBatchChecks(std::move(watch));
}

void DeferredBatchChecks::keep_names(
    const std::function<std::string_view(std::string_view)>& keep) {
    watch_->keep_names(keep);
}

void DeferredBatchChecks::add_task_ids(const json& ids) {
    constexpr std::size_t kListBytes = std::size_t{1} << 20;
    for (const auto& id : ids) {
        const std::string text = compact_json(id);
        if (task_ids_.empty() || task_ids_.back().size() + text.size() + 2 > kListBytes) {
            task_ids_.emplace_back().reserve(std::max(kListBytes, text.size() + 2));
            task_ids_.back() += '[';
        } else {
            task_ids_.back() += ',';
        }
        task_ids_.back() += text;
    }
}

// The parents of every list first, then the cycles, as one batch checks them.
BatchResult DeferredBatchChecks::run(Connection& connection, std::string_view owner_id) {
    if (auto references = check_references(connection, *watch_); !references) return references;
    std::vector<std::string> children;
    std::set<std::string> found;
    for (const std::string& list : task_ids_) {
        if (auto read = find_invalid_parents(connection, list + "]", owner_id, children, found);
            !read)
            return fail(read.error().text());
    }
    if (!children.empty()) return fail(kBatchInvalidParent, std::move(children));
    for (const std::string& list : task_ids_) {
        auto task_ids = payload::parse_json_text(list + "]");
        if (!task_ids) return fail(std::move(task_ids.error()));
        if (auto cycles = check_cycles(connection, *task_ids); !cycles) return cycles;
    }
    return {};
}

void sort_entities_for_apply(std::vector<const Entity*>& entities) {
    std::stable_sort(entities.begin(), entities.end(), [](const Entity* a, const Entity* b) {
        return compare_by_kind_rank(*a, *b);
    });
}

bool same_entity_key(const Entity& a, const Entity& b) {
    if (a.kind != b.kind) return false;
    if (a.kind == "settings") return true;
    if (a.kind != "habit_check") return false;
    return payload::json_value_eq(json_member_or_null(a.data, "habitId"),
                                  json_member_or_null(b.data, "habitId")) &&
           payload::json_value_eq(json_member_or_null(a.data, "date"),
                                  json_member_or_null(b.data, "date"));
}
