// `export_lan_entities` on a workspace of 30,000 tasks in 300 projects, 10,000 `task_labels` and
// 10,000 `daily_plan_items` rows and 50,000 `domain_events` rows, in two states: an empty mirror,
// and every exported entity mirrored as a batch leaves it (native keys for the generic rows and
// a kept local copy of each). The baseline, in the same run on the same file, is a plain read of
// the same data on a bare connection: each catalogue table's row statement stepped with every
// row text parsed, and in the mirrored state the mirror rows and kept copies stepped and parsed.
// Both sides take turns round by round. Prints each state's medians and ratio, marked "OVER"
// above 2. `--quick` seeds a tenth of the rows, runs three rounds and only checks that both
// sides do their work.
//
// A second workspace of 100,000 tasks measures a one-entity batch (`apply_lan_batch`): a task
// entity with its desktop row and its three dates, applied inside a transaction rolled back after
// each run. Its baseline, on the same file with the same pragmas and the triggers switched off the
// same way, is the plain form of that work: the table's column description, the task row by id
// as JSON, the zone and the mirror data, its version, the row deleted and inserted by key, the
// two un-completion statements, the mirror row and kept copy upserted, and the parent check of
// that one task. Marked "OVER" above 1.5.
//
// A third workspace of 10,000 mirrored tasks (each with its kept local form) measures one pulled
// page (`apply_pulled_changes`) of 25 batches of 400 new task entities, each with its full desktop
// row, `startDate`, `tags` [] and `executionDate` null, on a fresh copy of the starting file per
// round. Its baseline, on another copy with the same pragmas and the schema's triggers in place,
// inserts the rows one apply leaves (the task rows, their mirror rows and kept copies, the page's
// history rows), read back from that apply's result, with one prepared statement per table in one
// transaction. Marked "OVER" above 2, or below 27,600 rows per second (three rows per entity and
// one per batch over the apply's median). The same page on 100,000 mirrored tasks must keep at
// least half the rows per second of the 10,000-task row. Beside each page row its floor, measured
// in the same rounds: the plain inserts, the rows' JSON texts (mirror data, kept copy, local form,
// history record) written from the page's own values, and the page's task rows read back as JSON
// a batch at a time, as the kept local forms are taken from the rows written. `--page` measures
// the pulled pages alone.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "driver_mirror.h"
#include "driver_plain_reads.h"
#include "driver_support.h"
#include "payload/json_writer.h"
#include "payload/payload.h"
#include "store/database.h"
#include "store/entities/entity_batch.h"
#include "store/entities/entity_export.h"
#include "store/entities/entity_local_data.h"
#include "store/entities/entity_mirror.h"
#include "store/entities/entity_pull.h"
#include "store/entity_identity/native_rows.h"
#include "store/entity_identity/native_tables.h"
#include "store/json_values.h"
#include "store/open_database.h"

namespace {

using nlohmann::json;

struct Sizes {
    int projects, tasks, task_labels, plan_items, events;
};

StoreResult<void> seed(OpenDatabase& database, const Sizes& n) {
    auto connection = TRY(database.pool->acquire());
    // Rows are written as they are; the triggers' checks are not what is measured.
    sqlite3_db_config(connection.raw(), SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    auto transaction = TRY(connection.begin());
    const std::string& owner = database.owner_id;
    TRY(run_statement(connection,
                      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i+1<?) "
                      "INSERT INTO projects(id,owner_id,name,outcome,priority,version,created_at) "
                      "SELECT printf('aaaaaaaa-0000-4000-8000-%012d',i),?,'项目 '||i,'',0,1,"
                      "'2026-01-01T00:00:00Z' FROM n",
                      n.projects, owner));
    TRY(run_statement(
        connection,
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i+1<?) "
        "INSERT INTO tasks(id,owner_id,title,project_id,status,source,created_at,version,"
        "priority_level,plan_value) SELECT printf('bbbbbbbb-0000-4000-8000-%012d',i),?,"
        "'任务 '||i,printf('aaaaaaaa-0000-4000-8000-%012d',i%?),'todo','temporary',"
        "'2026-01-01T00:00:00Z',2,1+i%4,CASE WHEN i%3=0 THEN "
        "'{\"atUtc\":\"2026-01-01T17:30:00Z\",\"kind\":\"instant\"}' END FROM n",
        n.tasks, owner, n.projects));
    TRY(run_statement(connection,
                      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i+1<100) "
                      "INSERT INTO labels(id,owner_id,name,version) SELECT "
                      "printf('cccccccc-0000-4000-8000-%012d',i),?,'标签 '||i,0 FROM n",
                      owner));
    TRY(run_statement(connection,
                      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i+1<?) "
                      "INSERT INTO task_labels(task_id,label_id) SELECT "
                      "printf('bbbbbbbb-0000-4000-8000-%012d',i),"
                      "printf('cccccccc-0000-4000-8000-%012d',i%100) FROM n",
                      n.task_labels));
    TRY(run_statement(connection,
                      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i+1<?) "
                      "INSERT INTO daily_plan_items(id,owner_id,task_id,execution_date,time_zone,"
                      "created_at) SELECT printf('dddddddd-0000-4000-8000-%012d',i),?,"
                      "printf('bbbbbbbb-0000-4000-8000-%012d',i),"
                      "printf('2026-01-%02d',1+i%28),'UTC','2026-01-01T00:00:00Z' FROM n",
                      n.plan_items, owner));
    TRY(run_statement(connection,
                      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i+1<?) "
                      "INSERT INTO domain_events(id,owner_id,task_id,kind,occurred_at,payload) "
                      "SELECT printf('eeeeeeee-0000-4000-8000-%012d',i),?,"
                      "printf('bbbbbbbb-0000-4000-8000-%012d',i%?),'task_captured',"
                      "'2026-01-01T00:00:00Z','{}' FROM n",
                      n.events, owner, n.tasks));
    TRY(run_statement(connection,
                      "INSERT INTO workspace_settings(owner_id,time_zone) VALUES(?,'Asia/Tokyo')",
                      owner));
    return transaction.commit();
}

// Mirrors every exported entity: the row of each, the native key of each generic row, and a
// kept local copy of each.
StoreResult<void> mirror_everything(OpenDatabase& database) {
    auto connection = TRY(database.pool->acquire());
    auto transaction = TRY(connection.begin());
    auto entities = TRY(export_lan_entities(connection));
    for (const auto& [id, entity] : entities) {
        TRY(bench::mirror_with_kept_copy(connection, entity));
    }
    return transaction.commit();
}

double export_once(OpenDatabase& database, std::size_t& entities) {
    auto start = bench::Clock::now();
    auto connection = database.pool->acquire();
    if (!connection) bench::fail(connection.error().text());
    auto transaction = connection->begin();
    if (!transaction) bench::fail(transaction.error().text());
    auto exported = export_lan_entities(*connection);
    if (!exported) bench::fail("export failed: " + exported.error().text());
    entities = exported->size();
    return bench::elapsed_ms(start);
}

// The plain read: every statement prepared once on a bare connection.
class Baseline {
  public:
    Baseline(const std::filesystem::path& file, bool mirrored) : db_(file) {
        for (const NativeTable& entry : kNativeTables) tables_.push_back(bench::prepare_json_rows(db_, entry.table));
        if (mirrored) {
            tables_.push_back(db_.prepare(
                "SELECT id,kind,version,data,deleted,created_at,updated_at FROM lan_entities"));
            tables_.push_back(db_.prepare("SELECT payload FROM lan_entity_local"));
        }
    }
    ~Baseline() {
        for (auto* statement : tables_) sqlite3_finalize(statement);
    }
    double once(std::size_t& rows) {
        auto start = bench::Clock::now();
        db_.exec("BEGIN");
        rows = 0;
        for (auto* statement : tables_) rows += bench::step_parsing_json(statement);
        db_.exec("COMMIT");
        return bench::elapsed_ms(start);
    }

  private:
    bench::DirectConnection db_;
    std::vector<sqlite3_stmt*> tables_;
};

struct StateResult {
    const char* state;
    std::size_t entities;
    double ours;
    double baseline;
};

StateResult measure(OpenDatabase& database, const std::filesystem::path& file, const char* state,
                    bool mirrored, int rounds) {
    std::size_t entities = 0, rows = 0;
    std::vector<double> ours, baseline;
    Baseline plain(file, mirrored);
    export_once(database, entities);
    plain.once(rows);
    for (int round = 0; round < rounds; ++round) {
        baseline.push_back(plain.once(rows));
        ours.push_back(export_once(database, entities));
    }
    if (entities == 0 || rows == 0) bench::fail(std::string("a side read nothing: ") + state);
    return {state, entities, bench::percentile(ours, 0.5), bench::percentile(baseline, 0.5)};
}

// One task row of the batch workspace as the desktop copy a peer sends.
constexpr const char* kBatchTaskId = "ffffffff-0000-4000-8000-000000004000";

StoreResult<void> seed_tasks(OpenDatabase& database, int tasks) {
    auto connection = TRY(database.pool->acquire());
    sqlite3_db_config(connection.raw(), SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    auto transaction = TRY(connection.begin());
    TRY(run_statement(
        connection,
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i+1<?) "
        "INSERT INTO tasks(id,owner_id,title,status,source,created_at,version) SELECT "
        "printf('ffffffff-0000-4000-8000-%012d',i),?,'任务 '||i,'todo','temporary',"
        "'2026-01-01T00:00:00Z',2 FROM n",
        tasks, database.owner_id));
    TRY(run_statement(connection,
                      "INSERT INTO workspace_settings(owner_id,time_zone) VALUES(?,'Asia/Tokyo')",
                      database.owner_id));
    return transaction.commit();
}

// The columns of `tasks`, in table order.
std::vector<std::string> task_columns(sqlite3* db) {
    std::vector<std::string> names;
    sqlite3_stmt* columns = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info('tasks')", -1, &columns, nullptr);
    while (sqlite3_step(columns) == SQLITE_ROW)
        names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(columns, 0)));
    sqlite3_finalize(columns);
    return names;
}

// The task row by id as `json_object` over every column gives it.
std::string task_row_sql(const std::vector<std::string>& columns) {
    std::string pieces;
    for (const auto& name : columns) {
        if (!pieces.empty()) pieces += ',';
        pieces += quoted_literal(name) + ',' + quoted_identifier(name);
    }
    return "SELECT json_object(" + pieces + ") FROM tasks WHERE id=?";
}

Entity batch_task_entity(OpenDatabase& database, const char* id = kBatchTaskId) {
    auto connection = database.pool->acquire();
    if (!connection) bench::fail(connection.error().text());
    auto row = connection->prepare(task_row_sql(task_columns(connection->raw())));
    if (!row) bench::fail(row.error().text());
    row->bind(1, id);
    if (auto found = row->step_one(); !found) bench::fail(found.error().text());
    Entity entity;
    entity.id = id;
    entity.kind = "task";
    entity.version = 3;
    entity.data = {{"title", "任务 改"},
                   {"status", "todo"},
                   {"startDate", "2026-02-01"},
                   {"dueDate", "2026-02-03"},
                   {"followUpDate", "2026-02-02"},
                   {"desktop", json::parse(*row->text(0))}};
    entity.created_at = "2026-01-01T00:00:00Z";
    entity.updated_at = "2026-01-02T00:00:00Z";
    return entity;
}

double batch_once(OpenDatabase& database, const Entity& entity) {
    auto start = bench::Clock::now();
    auto connection = database.pool->acquire();
    if (!connection) bench::fail(connection.error().text());
    auto transaction = connection->begin();
    if (!transaction) bench::fail(transaction.error().text());
    auto applied = apply_lan_batch(*connection, {entity}, database.owner_id);
    if (!applied) bench::fail("batch failed: " + applied.error().text);
    if (auto rolled = transaction->rollback(); !rolled) bench::fail(rolled.error().text());
    return bench::elapsed_ms(start);
}

// The plain form of the one-entity batch, every statement prepared once on a bare connection.
class BatchBaseline {
  public:
    BatchBaseline(const std::filesystem::path& file, const Entity& entity, std::string owner)
        : db_(file), entity_(entity), owner_(std::move(owner)) {
        db_.exec("PRAGMA cache_size=-65536");
        sqlite3_db_config(db_.raw(), SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
        columns_ = db_.prepare("SELECT name,type,\"notnull\",dflt_value,pk FROM "
                               "pragma_table_info('tasks')");
        const auto names = task_columns(db_.raw());
        row_ = db_.prepare(task_row_sql(names).c_str());
        zone_ = db_.prepare("SELECT time_zone FROM workspace_settings WHERE owner_id=?");
        mirror_ = db_.prepare("SELECT data FROM lan_entities WHERE id=?");
        version_ = db_.prepare("SELECT version FROM tasks WHERE id IS ?");
        delete_ = db_.prepare("DELETE FROM tasks WHERE \"id\" IS ?");
        std::string members;
        std::string marks;
        insert_columns_ = names;
        std::sort(insert_columns_.begin(), insert_columns_.end());
        for (const auto& name : insert_columns_) {
            members += (members.empty() ? "" : ",") + quoted_identifier(name);
            marks += marks.empty() ? "?" : ",?";
        }
        insert_ = db_.prepare(
            ("INSERT INTO tasks (" + members + ") VALUES (" + marks + ")").c_str());
        revoke_ = db_.prepare(
            "UPDATE execution_records SET revoked_at=? WHERE task_id=? AND revoked_at IS NULL");
        clear_ = db_.prepare(
            "UPDATE tasks SET active_completion_id=NULL,completed_at=NULL WHERE id=?");
        upsert_mirror_ = db_.prepare(
            "INSERT INTO lan_entities(id,kind,version,data,deleted,created_at,updated_at) "
            "VALUES(?,?,?,?,?,?,?) ON CONFLICT(id) DO UPDATE SET kind=excluded.kind,"
            "version=excluded.version,data=excluded.data,deleted=excluded.deleted,"
            "created_at=excluded.created_at,updated_at=excluded.updated_at");
        upsert_local_ = db_.prepare(
            "INSERT INTO lan_entity_local(id,payload) VALUES(?,?) ON CONFLICT(id) DO UPDATE SET "
            "payload=excluded.payload");
        parents_ = db_.prepare(
            "SELECT t.id FROM tasks t LEFT JOIN tasks p ON p.id=t.parent_task_id WHERE "
            "t.deleted_at IS NULL AND t.parent_task_id IS NOT NULL AND (p.id IS NULL OR "
            "p.deleted_at IS NOT NULL OR p.id=t.id OR p.owner_id IS NOT t.owner_id OR "
            "p.project_id IS NOT t.project_id OR p.section_id IS NOT t.section_id) AND "
            "(t.id=?1 OR (t.owner_id=?2 AND t.parent_task_id=?1))");
    }
    ~BatchBaseline() {
        for (auto* statement : {columns_, row_, zone_, mirror_, version_, delete_, insert_,
                                revoke_, clear_, upsert_mirror_, upsert_local_, parents_})
            sqlite3_finalize(statement);
    }
    double once() {
        auto start = bench::Clock::now();
        db_.exec("BEGIN");
        db_.exec("PRAGMA defer_foreign_keys=ON");
        const char* id = kBatchTaskId;
        step_all(columns_);
        bind(row_, 1, id);
        if (sqlite3_step(row_) != SQLITE_ROW) bench::fail("task row missing");
        json row = json::parse(reinterpret_cast<const char*>(sqlite3_column_text(row_, 0)));
        sqlite3_reset(row_);
        bind(zone_, 1, owner_);
        step_all(zone_);
        // The mirror data of the three date members: one read of the entity's mirror row each.
        for (int date = 0; date < 3; ++date) {
            bind(mirror_, 1, id);
            step_all(mirror_);
        }
        bind(version_, 1, id);
        step_all(version_);
        bind(delete_, 1, id);
        step_all(delete_);
        row["version"] = row["version"].get<std::int64_t>() + 1;
        int index = 0;
        for (const auto& column : insert_columns_) bind_value(insert_, ++index, row[column]);
        step_all(insert_);
        bind(revoke_, 1, entity_.updated_at);
        bind(revoke_, 2, id);
        step_all(revoke_);
        bind(clear_, 1, id);
        step_all(clear_);
        bind(upsert_mirror_, 1, id);
        bind(upsert_mirror_, 2, entity_.kind);
        sqlite3_bind_int64(upsert_mirror_, 3, entity_.version);
        bind(upsert_mirror_, 4, compact_json(entity_.data));
        sqlite3_bind_int64(upsert_mirror_, 5, 0);
        bind(upsert_mirror_, 6, entity_.created_at);
        bind(upsert_mirror_, 7, entity_.updated_at);
        step_all(upsert_mirror_);
        bind(upsert_local_, 1, id);
        bind(upsert_local_, 2, payload::write_text(entity_));
        step_all(upsert_local_);
        bind(parents_, 1, id);
        bind(parents_, 2, owner_);
        step_all(parents_);
        db_.exec("ROLLBACK");
        return bench::elapsed_ms(start);
    }

  private:
    static void bind(sqlite3_stmt* statement, int index, const std::string& text) {
        sqlite3_bind_text(statement, index, text.c_str(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
    }
    static void bind_value(sqlite3_stmt* statement, int index, const json& value) {
        if (value.is_null()) {
            sqlite3_bind_null(statement, index);
        } else if (value.is_string()) {
            bind(statement, index, value.get<std::string>());
        } else if (value.is_number_integer()) {
            sqlite3_bind_int64(statement, index, value.get<std::int64_t>());
        } else if (value.is_number()) {
            sqlite3_bind_double(statement, index, value.get<double>());
        } else {
            bind(statement, index, compact_json(value));
        }
    }
    void step_all(sqlite3_stmt* statement) {
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) bench::fail(std::string("baseline: ") + sqlite3_errmsg(db_.raw()));
        sqlite3_reset(statement);
    }

    bench::DirectConnection db_;
    const Entity& entity_;
    std::string owner_;
    std::vector<std::string> insert_columns_;
    sqlite3_stmt *columns_, *row_, *zone_, *mirror_, *version_, *delete_, *insert_, *revoke_,
        *clear_, *upsert_mirror_, *upsert_local_, *parents_;
};

StateResult measure_batch(const std::filesystem::path& root, int tasks, int rounds) {
    const auto file = root / "batch.db";
    auto database = open_local_database(file);
    if (!database) bench::fail("open failed: " + database.error().text());
    if (auto seeded = seed_tasks(*database, tasks); !seeded)
        bench::fail("seed failed: " + seeded.error().text());
    const Entity entity = batch_task_entity(*database);
    std::vector<double> ours, baseline;
    {
        BatchBaseline plain(file, entity, database->owner_id);
        batch_once(*database, entity);
        plain.once();
        for (int round = 0; round < rounds; ++round) {
            baseline.push_back(plain.once());
            ours.push_back(batch_once(*database, entity));
        }
    }
    database->pool->close();
    return {"one-entity batch", 1, bench::percentile(ours, 0.5), bench::percentile(baseline, 0.5)};
}

// Sets every mirror row's kept local form to what the export gives now, as a pull leaves it.
StoreResult<void> keep_local_forms(OpenDatabase& database) {
    auto connection = TRY(database.pool->acquire());
    auto transaction = TRY(connection.begin());
    std::set<std::string> ids;
    for (const auto& [id, entity] : TRY(load_lan_entities(connection))) ids.insert(id);
    TRY(set_entity_local_data(connection, ids));
    return transaction.commit();
}

struct PageShape {
    int mirrored, batches, per_batch;
};

// `shape.batches` batches of new tasks continuing cursor 0, each task carrying the desktop row a
// peer sends (a seeded row under the new id and title).
PulledChanges pulled_page(OpenDatabase& database, const PageShape& shape) {
    const json desktop =
        batch_task_entity(database, "ffffffff-0000-4000-8000-000000000000").data["desktop"];
    PulledChanges page;
    for (int b = 0; b < shape.batches; ++b) {
        Batch batch;
        batch.cursor = b + 1;
        batch.operation_id = bench::id_of("abababab", b);
        batch.device_id = bench::id_of("cdcdcdcd", 1);
        for (int i = 0; i < shape.per_batch; ++i) {
            const int n = b * shape.per_batch + i;
            Entity entity;
            entity.id = bench::id_of("efefefef", n);
            entity.kind = "task";
            entity.version = 1;
            json row = desktop;
            row["id"] = entity.id;
            row["title"] = "新任务 " + std::to_string(n);
            entity.data = {{"title", row["title"]},     {"status", "todo"},
                           {"startDate", "2026-02-01"}, {"tags", json::array()},
                           {"executionDate", nullptr},  {"desktop", std::move(row)}};
            entity.created_at = "2026-01-01T00:00:00Z";
            entity.updated_at = "2026-01-02T00:00:00Z";
            batch.entities.push_back(std::move(entity));
        }
        page.changes.push_back(std::move(batch));
    }
    page.cursor = shape.batches;
    return page;
}

// One stored value, as SQLite gives it.
struct Cell {
    int type = SQLITE_NULL;
    sqlite3_int64 integer = 0;
    double real = 0;
    std::string text;
};

// The rows one table holds after an apply, to be inserted as they are.
struct TableRows {
    std::string table;
    std::vector<std::string> columns;
    std::vector<std::vector<Cell>> rows;
};

TableRows read_rows(bench::DirectConnection& db, const std::string& table, const std::string& where,
                    const std::string& ids) {
    TableRows out{table, {}, {}};
    const std::string sql = "SELECT * FROM " + quoted_identifier(table) + where;
    sqlite3_stmt* statement = db.prepare(sql.c_str());
    if (!ids.empty())
        sqlite3_bind_text(statement, 1, ids.c_str(), static_cast<int>(ids.size()), SQLITE_STATIC);
    for (int c = 0; c < sqlite3_column_count(statement); ++c)
        out.columns.emplace_back(sqlite3_column_name(statement, c));
    while (sqlite3_step(statement) == SQLITE_ROW) {
        std::vector<Cell> row;
        for (int c = 0; c < sqlite3_column_count(statement); ++c) {
            Cell cell;
            cell.type = sqlite3_column_type(statement, c);
            if (cell.type == SQLITE_INTEGER) cell.integer = sqlite3_column_int64(statement, c);
            if (cell.type == SQLITE_FLOAT) cell.real = sqlite3_column_double(statement, c);
            if (cell.type == SQLITE_TEXT || cell.type == SQLITE_BLOB) {
                cell.text.assign(static_cast<const char*>(sqlite3_column_blob(statement, c)),
                                 sqlite3_column_bytes(statement, c));
            }
            row.push_back(std::move(cell));
        }
        out.rows.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    return out;
}

// The rows the page left in `file`: its tasks, their mirror rows and kept copies, its history.
std::vector<TableRows> rows_left(const std::filesystem::path& file, const PulledChanges& page) {
    json ids = json::array();
    for (const auto& batch : page.changes)
        for (const auto& entity : batch.entities) ids.push_back(entity.id);
    const std::string id_list = compact_json(ids);
    const std::string by_id = " WHERE id IN (SELECT value FROM json_each(?)) ORDER BY rowid";
    bench::DirectConnection db(file);
    return {read_rows(db, "tasks", by_id, id_list), read_rows(db, "lan_entities", by_id, id_list),
            read_rows(db, "lan_entity_local", by_id, id_list),
            read_rows(db, "lan_entity_history", " ORDER BY rowid", "")};
}

double insert_rows_once(const std::filesystem::path& file, const std::vector<TableRows>& tables) {
    bench::DirectConnection db(file);
    db.exec("PRAGMA cache_size=-65536");
    std::vector<sqlite3_stmt*> inserts;
    for (const auto& table : tables) {
        std::string columns, marks;
        for (const auto& column : table.columns) {
            columns += (columns.empty() ? "" : ",") + quoted_identifier(column);
            marks += marks.empty() ? "?" : ",?";
        }
        inserts.push_back(db.prepare(("INSERT INTO " + quoted_identifier(table.table) + "(" +
                                      columns + ") VALUES(" + marks + ")")
                                         .c_str()));
    }
    auto start = bench::Clock::now();
    db.exec("BEGIN");
    for (std::size_t t = 0; t < tables.size(); ++t) {
        sqlite3_stmt* insert = inserts[t];
        for (const auto& row : tables[t].rows) {
            for (std::size_t c = 0; c < row.size(); ++c) {
                const Cell& cell = row[c];
                const int index = static_cast<int>(c) + 1;
                if (cell.type == SQLITE_INTEGER) sqlite3_bind_int64(insert, index, cell.integer);
                if (cell.type == SQLITE_FLOAT) sqlite3_bind_double(insert, index, cell.real);
                if (cell.type == SQLITE_TEXT)
                    sqlite3_bind_text(insert, index, cell.text.data(),
                                      static_cast<int>(cell.text.size()), SQLITE_STATIC);
                if (cell.type == SQLITE_BLOB)
                    sqlite3_bind_blob(insert, index, cell.text.data(),
                                      static_cast<int>(cell.text.size()), SQLITE_STATIC);
                if (cell.type == SQLITE_NULL) sqlite3_bind_null(insert, index);
            }
            if (sqlite3_step(insert) != SQLITE_DONE)
                bench::fail(std::string("baseline insert: ") + sqlite3_errmsg(db.raw()));
            sqlite3_reset(insert);
        }
    }
    db.exec("COMMIT");
    const double ms = bench::elapsed_ms(start);
    for (auto* insert : inserts) sqlite3_finalize(insert);
    return ms;
}

// An entity as a history record holds it: members in key order.
void write_entity_value(payload::JsonWriter& out, const Entity& entity) {
    out.raw("{\"createdAt\":");
    out.string(entity.created_at);
    out.raw(",\"data\":");
    out.value(entity.data);
    out.raw(",\"deleted\":");
    out.boolean(entity.deleted);
    out.raw(",\"id\":");
    out.string(entity.id);
    out.raw(",\"kind\":");
    out.string(entity.kind);
    out.raw(",\"updatedAt\":");
    out.string(entity.updated_at);
    out.raw(",\"version\":");
    out.integer(entity.version);
    out.raw('}');
}

// The JSON texts the page's rows hold, written from the page's own values with the program's
// writer: each entity's mirror data, kept copy and local form, and each batch's history record.
double page_texts_once(const PulledChanges& page) {
    auto start = bench::Clock::now();
    std::size_t bytes = 0;
    for (const auto& batch : page.changes) {
        payload::JsonWriter history;
        history.raw("{\"conflict\":false,\"deviceId\":");
        history.string(batch.device_id);
        history.raw(",\"entities\":[");
        for (std::size_t i = 0; i < batch.entities.size(); ++i) {
            const Entity& entity = batch.entities[i];
            if (i > 0) history.raw(',');
            write_entity_value(history, entity);
            bytes += compact_json(entity.data).size() + payload::write_text(entity).size() +
                     entity_record_text(entity).size();
        }
        history.raw("],\"kind\":\"download\"}");
        bytes += history.take().size();
    }
    if (bytes == 0) bench::fail("the page's texts are empty");
    return bench::elapsed_ms(start);
}

// The page's task rows read back as JSON objects a batch at a time, each text parsed: the local
// form an apply keeps is taken from the rows it wrote. `file` holds the applied page.
double read_back_once(const std::filesystem::path& file, const PulledChanges& page) {
    bench::DirectConnection db(file);
    const std::string by_id = task_row_sql(task_columns(db.raw()));
    sqlite3_stmt* rows = db.prepare(
        (by_id.substr(0, by_id.size() - 2) + " IN (SELECT value FROM json_each(?))").c_str());
    std::vector<std::string> lists;
    for (const auto& batch : page.changes) {
        json ids = json::array();
        for (const auto& entity : batch.entities) ids.push_back(entity.id);
        lists.push_back(compact_json(ids));
    }
    auto start = bench::Clock::now();
    db.exec("BEGIN");
    std::size_t read = 0;
    for (const auto& list : lists) {
        sqlite3_bind_text(rows, 1, list.c_str(), static_cast<int>(list.size()), SQLITE_STATIC);
        while (sqlite3_step(rows) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(rows, 0));
            if (payload::parse_json_text(text).has_value()) ++read;
        }
        sqlite3_reset(rows);
    }
    db.exec("COMMIT");
    const double ms = bench::elapsed_ms(start);
    sqlite3_finalize(rows);
    std::size_t entities = 0;
    for (const auto& batch : page.changes) entities += batch.entities.size();
    if (read != entities) bench::fail("the read-back found " + std::to_string(read) + " rows");
    return ms;
}

double apply_page_once(const std::filesystem::path& file, const PulledChanges& page) {
    auto database = open_local_database(file);
    if (!database) bench::fail("open failed: " + database.error().text());
    auto start = bench::Clock::now();
    if (auto applied = apply_pulled_changes(*database, page, database->device_id); !applied)
        bench::fail("page failed: " + applied.error().text());
    const double ms = bench::elapsed_ms(start);
    database->pool->close();
    return ms;
}

struct PageResult {
    std::size_t entities, rows;
    double ours, ours_p99, baseline, floor;
};

PageResult measure_page(const std::filesystem::path& root, const PageShape& shape, int rounds) {
    const auto start_file = root / "page-start.db";
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(root / ("page-start.db" + std::string(suffix)));
    PulledChanges page;
    {
        auto database = open_local_database(start_file);
        if (!database) bench::fail("open failed: " + database.error().text());
        if (auto seeded = seed_tasks(*database, shape.mirrored); !seeded)
            bench::fail("seed failed: " + seeded.error().text());
        if (auto mirrored = mirror_everything(*database); !mirrored)
            bench::fail("mirroring failed: " + mirrored.error().text());
        if (auto kept = keep_local_forms(*database); !kept)
            bench::fail("keeping local forms failed: " + kept.error().text());
        page = pulled_page(*database, shape);
        database->pool->close();
    }
    const auto work_file = root / "page-work.db";
    auto fresh_copy = [&] {
        std::filesystem::remove(work_file);
        std::filesystem::remove(root / "page-work.db-wal");
        std::filesystem::remove(root / "page-work.db-shm");
        std::filesystem::copy_file(start_file, work_file);
    };
    fresh_copy();
    apply_page_once(work_file, page);
    const auto left = rows_left(work_file, page);
    std::size_t rows = 0;
    for (const auto& table : left) rows += table.rows.size();
    const std::size_t entities = static_cast<std::size_t>(shape.batches) * shape.per_batch;
    if (rows != 3 * entities + shape.batches)
        bench::fail("the page left " + std::to_string(rows) + " rows");
    std::vector<double> ours, baseline, floor;
    for (int round = 0; round < rounds; ++round) {
        fresh_copy();
        const double inserts = insert_rows_once(work_file, left);
        baseline.push_back(inserts);
        fresh_copy();
        ours.push_back(apply_page_once(work_file, page));
        floor.push_back(inserts + page_texts_once(page) + read_back_once(work_file, page));
    }
    return {entities,
            rows,
            bench::percentile(ours, 0.5),
            bench::percentile(ours, 0.99),
            bench::percentile(baseline, 0.5),
            bench::percentile(floor, 0.5)};
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = false;
    bool page_only = false;
    for (int i = 1; i < argc; ++i) {
        quick = quick || std::strcmp(argv[i], "--quick") == 0;
        page_only = page_only || std::strcmp(argv[i], "--page") == 0;
    }
    const auto root = std::filesystem::temp_directory_path() /
                      ("tavrin-bench-entity-mirror-" + std::to_string(::getpid()));
    bench::driver_run() = {"bench_entity_mirror", root};
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    const Sizes sizes =
        quick ? Sizes{30, 3000, 1000, 1000, 5000} : Sizes{300, 30000, 10000, 10000, 50000};
    const int rounds = quick ? 3 : 11;
    const auto file = root / "tavrin.db";
    std::vector<StateResult> results;
    if (!page_only) {
        auto database = open_local_database(file);
        if (!database) bench::fail("open failed: " + database.error().text());
        if (auto seeded = seed(*database, sizes); !seeded)
            bench::fail("seed failed: " + seeded.error().text());
        results.push_back(measure(*database, file, "empty mirror", false, rounds));
        if (auto mirrored = mirror_everything(*database); !mirrored)
            bench::fail("mirroring failed: " + mirrored.error().text());
        results.push_back(measure(*database, file, "full mirror", true, rounds));
        database->pool->close();
    }
    const StateResult batch = page_only ? StateResult{"one-entity batch", 1, 0, 0}
                                        : measure_batch(root, quick ? 10000 : 100000, quick ? 3 : 31);
    const PageResult pulled = measure_page(
        root, quick ? PageShape{1000, 5, 40} : PageShape{10000, 25, 400}, quick ? 2 : 7);
    // The same page on ten times the mirrored tasks: its cost must follow its batches, not the
    // workspace.
    const PageResult pulled_large = measure_page(
        root, quick ? PageShape{10000, 5, 40} : PageShape{100000, 25, 400}, quick ? 2 : 7);
    std::printf(
        "| state | entities | export_lan_entities ms | plain read ms | ratio | target | result |\n"
        "|---|---|---|---|---|---|---|\n");
    for (const auto& r : results) {
        const double ratio = r.ours / r.baseline;
        std::printf("| %s | %zu | %.1f | %.1f | %.2f | <= 2.00 | %s |\n", r.state, r.entities,
                    r.ours, r.baseline, ratio, ratio <= 2.0 ? "ok" : "OVER");
    }
    const double ratio = batch.ours / batch.baseline;
    if (!page_only)
        std::printf("\n| work | tasks | apply_lan_batch ms | plain writes ms | ratio | target | result |\n"
                "|---|---|---|---|---|---|---|\n| %s | %d | %.3f | %.3f | %.2f | <= 1.50 | %s |\n",
                batch.state, quick ? 10000 : 100000, batch.ours, batch.baseline, ratio,
                ratio <= 1.5 ? "ok" : "OVER");
    std::printf(
        "\n| work | mirrored tasks | entities | rows | apply_pulled_changes ms p50 | p99 | plain "
        "inserts ms | ratio | rows/s | target | result |\n"
        "|---|---|---|---|---|---|---|---|---|---|---|\n");
    const double small_rate = pulled.rows / (pulled.ours / 1000.0);
    const int small_tasks = quick ? 1000 : 10000;
    for (const auto& [r, tasks] : {std::pair{pulled, small_tasks},
                                   std::pair{pulled_large, 10 * small_tasks}}) {
        const double page_ratio = r.ours / r.baseline;
        const double rows_per_second = r.rows / (r.ours / 1000.0);
        const bool large = tasks != small_tasks;
        const bool ok = page_ratio <= 2.0 &&
                        (large ? rows_per_second >= small_rate / 2 : rows_per_second >= 27600);
        std::printf(
            "| pulled page | %d | %zu | %zu | %.1f | %.1f | %.1f | %.2f | %.0f | %s | %s |\n",
            tasks, r.entities, r.rows, r.ours, r.ours_p99, r.baseline, page_ratio,
            rows_per_second,
            large ? "<= 2.00, rows/s >= 1/2 of the smaller row" : "<= 2.00, >= 27600 rows/s",
            ok ? "ok" : "OVER");
        std::printf("| floor: the plain inserts + the rows' JSON texts written from the page + the "
                    "task rows read back as JSON | %d | %zu | %zu | %.1f | - | - | ours / floor "
                    "%.2f | %.0f | - | - |\n",
                    tasks, r.entities, r.rows, r.floor, r.ours / r.floor,
                    r.rows / (r.floor / 1000.0));
    }
    std::filesystem::remove_all(root);
    return 0;
}
