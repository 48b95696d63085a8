// The row-change notes come from SQLite's pre-update hook, built into the system library.
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#include "store/entities/batch_references.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <tuple>
#include <utility>

#include "store/entity_identity/native_rows.h"

// Every foreign key of the schema, from both of its ends.
struct ForeignKey {
    std::string child;
    std::string parent;
    std::vector<std::string> child_columns;
    std::vector<std::string> parent_columns;
    std::vector<int> child_indexes = {};  // the child columns' positions in the row
    // The statements that look the key up: the written rows of a list that lack their parent,
    // and a row still naming a given key.
    std::string unmatched_sql = {};
    std::string referenced_sql = {};
};

// One set of a table's columns that foreign keys reference, with their positions in the row.
struct ParentKey {
    std::string table;
    std::vector<std::string> columns;
    std::vector<int> indexes;
    std::vector<const ForeignKey*> referencing;
    std::string present_sql = {};  // whether a row holds a given key
};

struct TableLinks {
    std::vector<const ForeignKey*> as_child;
    std::vector<int> child_indexes;  // every column of the table that references another
    std::vector<const ParentKey*> keys;
};

struct ForeignKeyGraph {
    std::deque<ForeignKey> keys;
    std::deque<ParentKey> parents;
    std::map<std::string, TableLinks, std::less<>> tables;
};

namespace {

constexpr const char* kForeignKeys =
    "SELECT m.name,f.id,f.\"table\",f.\"from\",f.\"to\" FROM sqlite_master m "
    "JOIN pragma_foreign_key_list(m.name) f WHERE m.type='table' ORDER BY m.name,f.id,f.seq";
constexpr const char* kColumns = "SELECT name,pk FROM pragma_table_xinfo(?) ORDER BY cid";
constexpr const char* kSchemaVersion = "PRAGMA schema_version";

struct ValueFree {
    void operator()(sqlite3_value* value) const { sqlite3_value_free(value); }
};
using OwnedValue = std::unique_ptr<sqlite3_value, ValueFree>;

// A table's column names in row order and its primary key columns in key order.
struct TableShape {
    std::vector<std::string> columns;
    std::vector<std::string> primary_key;
};

StoreResult<TableShape> table_shape(Connection& connection, const std::string& table) {
    auto statement = TRY(connection.prepare(kColumns));
    statement.bind_all(table);
    TableShape shape;
    std::vector<std::pair<std::int64_t, std::string>> key;
    while (TRY(statement.step())) {
        shape.columns.push_back(TRY(statement.text(0)));
        if (auto pk = TRY(statement.integer(1)); pk > 0) key.emplace_back(pk, shape.columns.back());
    }
    std::sort(key.begin(), key.end());
    for (auto& [order, name] : key) shape.primary_key.push_back(std::move(name));
    return shape;
}

std::optional<std::vector<int>> indexes_in(const TableShape& shape,
                                           const std::vector<std::string>& names) {
    std::vector<int> indexes;
    for (const auto& name : names) {
        auto at = std::find(shape.columns.begin(), shape.columns.end(), name);
        if (at == shape.columns.end()) return std::nullopt;
        indexes.push_back(static_cast<int>(at - shape.columns.begin()));
    }
    return indexes;
}

// The foreign keys as listed, each with its columns in order; a key naming no parent columns
// references the parent's primary key.
StoreResult<std::vector<ForeignKey>> read_foreign_keys(Connection& connection,
                                                       std::map<std::string, TableShape>& shapes) {
    auto statement = TRY(connection.prepare(kForeignKeys));
    std::vector<ForeignKey> keys;
    std::optional<std::pair<std::string, std::int64_t>> current;
    while (TRY(statement.step())) {
        std::pair<std::string, std::int64_t> at{TRY(statement.text(0)), TRY(statement.integer(1))};
        if (at != current) {
            keys.push_back({at.first, TRY(statement.text(2)), {}, {}});
            current = std::move(at);
        }
        keys.back().child_columns.push_back(TRY(statement.text(3)));
        keys.back().parent_columns.push_back(TRY(statement.optional_text(4)).value_or(""));
    }
    for (auto& key : keys) {
        for (const std::string& table : {key.child, key.parent}) {
            if (!shapes.contains(table)) shapes.emplace(table, TRY(table_shape(connection, table)));
        }
        if (key.parent_columns.front().empty()) key.parent_columns = shapes[key.parent].primary_key;
    }
    return keys;
}

// "c.a IS NOT NULL AND ... AND NOT EXISTS(SELECT 1 FROM parent p WHERE p.x=c.a AND ...)".
std::string unmatched_condition(const ForeignKey& key) {
    std::string nonnull, match;
    for (std::size_t i = 0; i < key.child_columns.size(); ++i) {
        nonnull += "c." + quoted_identifier(key.child_columns[i]) + " IS NOT NULL AND ";
        if (i > 0) match += " AND ";
        match += "p." + quoted_identifier(key.parent_columns[i]) + "=c." +
                 quoted_identifier(key.child_columns[i]);
    }
    return nonnull + "NOT EXISTS(SELECT 1 FROM " + quoted_identifier(key.parent) + " p WHERE " +
           match + ")";
}

std::string equal_to_parameters(const std::vector<std::string>& columns) {
    std::string out;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) out += " AND ";
        out += quoted_identifier(columns[i]) + "=?" + std::to_string(i + 1);
    }
    return out;
}

StoreResult<std::shared_ptr<const ForeignKeyGraph>> build_graph(Connection& connection) {
    std::map<std::string, TableShape> shapes;
    auto graph = std::make_shared<ForeignKeyGraph>();
    for (auto& key : TRY(read_foreign_keys(connection, shapes))) {
        if (key.parent_columns.size() != key.child_columns.size()) continue;
        const auto child_indexes = indexes_in(shapes[key.child], key.child_columns);
        const auto parent_indexes = indexes_in(shapes[key.parent], key.parent_columns);
        if (!child_indexes || !parent_indexes) continue;
        key.child_indexes = *child_indexes;
        key.unmatched_sql = "SELECT c.rowid FROM " + quoted_identifier(key.child) +
                            " c WHERE c.rowid IN (SELECT value FROM json_each(?1)) AND " +
                            unmatched_condition(key);
        key.referenced_sql = "SELECT 1 FROM " + quoted_identifier(key.child) + " WHERE " +
                             equal_to_parameters(key.child_columns) + " LIMIT 1";
        const ForeignKey& kept = graph->keys.emplace_back(std::move(key));
        TableLinks& child = graph->tables[kept.child];
        child.as_child.push_back(&kept);
        for (int index : *child_indexes) {
            if (std::find(child.child_indexes.begin(), child.child_indexes.end(), index) ==
                child.child_indexes.end())
                child.child_indexes.push_back(index);
        }
        auto parent = std::find_if(graph->parents.begin(), graph->parents.end(), [&](auto& p) {
            return p.table == kept.parent && p.columns == kept.parent_columns;
        });
        if (parent == graph->parents.end()) {
            graph->parents.push_back({kept.parent,
                                      kept.parent_columns,
                                      *parent_indexes,
                                      {},
                                      "SELECT 1 FROM " + quoted_identifier(kept.parent) +
                                          " WHERE " + equal_to_parameters(kept.parent_columns) +
                                          " LIMIT 1"});
            parent = std::prev(graph->parents.end());
            graph->tables[kept.parent].keys.push_back(&*parent);
        }
        parent->referencing.push_back(&kept);
    }
    return std::shared_ptr<const ForeignKeyGraph>(std::move(graph));
}

// The graph of the schema, read again only when the schema changed: kept per connection handle,
// with the file it has open (a handle closed and another opened at its address on another file
// is told apart) and the schema version.
StoreResult<std::shared_ptr<const ForeignKeyGraph>> schema_graph(Connection& connection) {
    struct Kept {
        std::string file;
        std::int64_t version;
        std::shared_ptr<const ForeignKeyGraph> graph;
    };
    static std::mutex mutex;
    static std::map<sqlite3*, Kept> kept;
    auto version_read = TRY(connection.prepare(kSchemaVersion));
    TRY(version_read.step_one());
    const std::int64_t version = TRY(version_read.integer(0));
    const char* opened = sqlite3_db_filename(connection.raw(), "main");
    const std::string file = opened ? opened : "";
    {
        std::lock_guard lock(mutex);
        auto found = kept.find(connection.raw());
        if (found != kept.end() && found->second.version == version && found->second.file == file)
            return found->second.graph;
    }
    auto graph = TRY(build_graph(connection));
    std::lock_guard lock(mutex);
    kept[connection.raw()] = {file, version, graph};
    return graph;
}

bool same_value(sqlite3_value* a, sqlite3_value* b) {
    const int type = sqlite3_value_type(a);
    if (type != sqlite3_value_type(b)) return false;
    switch (type) {
        case SQLITE_NULL:
            return true;
        case SQLITE_INTEGER:
            return sqlite3_value_int64(a) == sqlite3_value_int64(b);
        case SQLITE_FLOAT:
            return sqlite3_value_double(a) == sqlite3_value_double(b);
        default: {
            const int size = sqlite3_value_bytes(a);
            return size == sqlite3_value_bytes(b) &&
                   std::memcmp(sqlite3_value_blob(a), sqlite3_value_blob(b),
                               static_cast<std::size_t>(size)) == 0;
        }
    }
}

// The foreign keys of a written row that can fail, as bits by their place among the table's:
// those whose columns all hold a value (a NULL member references nothing). A key past the
// 63rd is always looked up.
std::uint64_t keys_to_look_up(sqlite3* connection, const std::vector<const ForeignKey*>& keys) {
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < keys.size() && i < 64; ++i) {
        bool complete = true;
        for (int index : keys[i]->child_indexes) {
            sqlite3_value* value = nullptr;
            if (sqlite3_preupdate_new(connection, index, &value) == SQLITE_OK &&
                sqlite3_value_type(value) == SQLITE_NULL)
                complete = false;
        }
        if (complete) bits |= std::uint64_t{1} << i;
    }
    return bits;
}

bool looks_up(std::uint64_t bits, std::size_t key) { return key >= 64 || (bits >> key & 1) != 0; }

// Whether an update changes any of the columns.
bool changes_any(sqlite3* connection, const std::vector<int>& indexes) {
    for (int index : indexes) {
        sqlite3_value* before = nullptr;
        sqlite3_value* after = nullptr;
        if (sqlite3_preupdate_old(connection, index, &before) != SQLITE_OK ||
            sqlite3_preupdate_new(connection, index, &after) != SQLITE_OK)
            return true;
        if (!same_value(before, after)) return true;
    }
    return false;
}

// A name whose text is null: the write belongs to no entity.
void name_entity(MissingReferences& found, std::string_view entity) {
    found.any = true;
    if (entity.data() && std::find(found.entity_ids.begin(), found.entity_ids.end(), entity) ==
                             found.entity_ids.end())
        found.entity_ids.emplace_back(entity);
}

}  // namespace

// A written row: its table (the graph's name), rowid and the keys to look up. A null text of
// `entity` names no entity.
struct WrittenRow {
    std::string_view entity;
    std::string_view table;
    sqlite3_int64 rowid = 0;
    std::uint64_t keys = 0;
};

// A key taken away: the key and its former values.
struct RemovedKey {
    std::string_view entity;
    const ParentKey* key = nullptr;
    std::vector<OwnedValue> values;
};

// Kept in blocks that never move, so that a batch of many rows is not copied as it grows.
struct BatchReferenceWatch::Notes {
    std::deque<WrittenRow> written;
    std::deque<RemovedKey> removed;
};

BatchReferenceWatch::BatchReferenceWatch(sqlite3* connection,
                                         std::shared_ptr<const ForeignKeyGraph> graph)
    : connection_(connection), graph_(std::move(graph)), notes_(std::make_unique<Notes>()) {}

StoreResult<std::unique_ptr<BatchReferenceWatch>> BatchReferenceWatch::start(
    Connection& connection) {
    auto graph = TRY(schema_graph(connection));
    std::unique_ptr<BatchReferenceWatch> watch(
        new BatchReferenceWatch(connection.raw(), std::move(graph)));
    sqlite3_preupdate_hook(connection.raw(), &BatchReferenceWatch::on_change, watch.get());
    return watch;
}

BatchReferenceWatch::~BatchReferenceWatch() {
    sqlite3_preupdate_hook(connection_, nullptr, nullptr);
}

void BatchReferenceWatch::listen(bool on) {
    if (on) {
        sqlite3_preupdate_hook(connection_, &BatchReferenceWatch::on_change, this);
    } else {
        sqlite3_preupdate_hook(connection_, nullptr, nullptr);
    }
}

void BatchReferenceWatch::keep_names(
    const std::function<std::string_view(std::string_view)>& keep) {
    for (WrittenRow& note : notes_->written) {
        if (note.entity.data()) note.entity = keep(note.entity);
    }
    for (RemovedKey& note : notes_->removed) {
        if (note.entity.data()) note.entity = keep(note.entity);
    }
}

void BatchReferenceWatch::on_change(void* self, sqlite3*, int op, const char* database,
                                    const char* table, sqlite3_int64, sqlite3_int64 new_rowid) {
    if (std::strcmp(database, "main") != 0) return;
    static_cast<BatchReferenceWatch*>(self)->note(op, table, new_rowid);
}

void BatchReferenceWatch::note(int op, const char* table, sqlite3_int64 new_rowid) {
    auto found = graph_->tables.find(std::string_view(table));
    if (found == graph_->tables.end()) return;
    const TableLinks& links = found->second;
    const std::string_view entity = entity_ ? std::string_view(*entity_) : std::string_view();
    if (!links.as_child.empty() &&
        (op == SQLITE_INSERT ||
         (op == SQLITE_UPDATE && changes_any(connection_, links.child_indexes)))) {
        const std::uint64_t keys = keys_to_look_up(connection_, links.as_child);
        if (keys != 0 || links.as_child.size() > 64)
            notes_->written.push_back({entity, found->first, new_rowid, keys});
    }
    if (op == SQLITE_INSERT) return;
    for (const ParentKey* key : links.keys) {
        if (op == SQLITE_UPDATE && !changes_any(connection_, key->indexes)) continue;
        RemovedKey removed{entity, key, {}};
        for (int index : key->indexes) {
            sqlite3_value* value = nullptr;
            if (sqlite3_preupdate_old(connection_, index, &value) != SQLITE_OK) break;
            // A key with a NULL member is referenced by no row.
            if (sqlite3_value_type(value) == SQLITE_NULL) break;
            removed.values.emplace_back(sqlite3_value_dup(value));
        }
        if (removed.values.size() == key->indexes.size())
            notes_->removed.push_back(std::move(removed));
    }
}

namespace {

// The written rows of one table and foreign key, each rowid once with the entity that wrote it
// first, in ascending rowid order.
using RowsWritten = std::vector<std::pair<sqlite3_int64, std::string_view>>;

void order_rows(RowsWritten& rows) {
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    rows.erase(std::unique(rows.begin(), rows.end(),
                           [](const auto& a, const auto& b) { return a.first == b.first; }),
               rows.end());
}

std::string_view writer_of(const RowsWritten& rows, sqlite3_int64 rowid) {
    auto at = std::lower_bound(rows.begin(), rows.end(), rowid,
                               [](const auto& row, sqlite3_int64 id) { return row.first < id; });
    return at != rows.end() && at->first == rowid ? at->second : std::string_view();
}

}  // namespace

StoreResult<MissingReferences> BatchReferenceWatch::find_missing(Connection& connection) {
    MissingReferences found;
    // Written rows by table and foreign key to look up, each with the entity it belongs to.
    std::map<std::pair<std::string_view, std::size_t>, RowsWritten> written;
    for (const WrittenRow& note : notes_->written) {
        const auto& keys = graph_->tables.find(note.table)->second.as_child;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (looks_up(note.keys, i))
                written[{note.table, i}].emplace_back(note.rowid, note.entity);
        }
    }
    for (auto& [place, rows] : written) {
        order_rows(rows);
        const auto& [table, index] = place;
        const ForeignKey& key = *graph_->tables.find(table)->second.as_child[index];
        std::string rowids = "[";
        for (const auto& [rowid, entity] : rows)
            rowids += (rowids.size() > 1 ? "," : "") + std::to_string(rowid);
        rowids += "]";
        auto statement = TRY(connection.prepare(key.unmatched_sql));
        statement.bind_all(rowids);
        while (TRY(statement.step()))
            name_entity(found, writer_of(rows, TRY(statement.integer(0))));
    }
    for (const RemovedKey& note : notes_->removed) {
        auto present = TRY(connection.prepare(note.key->present_sql));
        for (std::size_t i = 0; i < note.values.size(); ++i)
            sqlite3_bind_value(present.raw(), static_cast<int>(i) + 1, note.values[i].get());
        if (TRY(present.step())) continue;
        for (const ForeignKey* key : note.key->referencing) {
            auto referenced = TRY(connection.prepare(key->referenced_sql));
            for (std::size_t i = 0; i < note.values.size(); ++i)
                sqlite3_bind_value(referenced.raw(), static_cast<int>(i) + 1, note.values[i].get());
            if (TRY(referenced.step())) name_entity(found, note.entity);
        }
    }
    return found;
}
