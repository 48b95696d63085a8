// `export_lan_entities` on a workspace of 30,000 tasks in 300 projects, 10,000 `task_labels` and
// 10,000 `daily_plan_items` rows and 50,000 `domain_events` rows, in two states: an empty mirror,
// and every exported entity mirrored as a batch leaves it (native keys for the generic rows and
// a kept local copy of each). The baseline, in the same run on the same file, is a plain read of
// the same data on a bare connection: each catalogue table's row statement stepped with every
// row text parsed, and in the mirrored state the mirror rows and kept copies stepped and parsed.
// Both sides take turns round by round. Prints each state's medians and ratio, marked "OVER"
// above 2. `--quick` seeds a tenth of the rows, runs three rounds and only checks that both
// sides do their work.
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "driver_support.h"
#include "payload/payload.h"
#include "store/database.h"
#include "store/entities/entity_export.h"
#include "store/entities/entity_mirror.h"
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
        TRY(upsert_lan_entity(connection, entity));
        TRY(run_statement(connection, "INSERT INTO lan_entity_local(id,payload) VALUES(?,?)", id,
                          payload::write_text(entity)));
        if (entity.kind != kDesktopRowKind) continue;
        std::string table = json_string_field(entity.data, "table");
        auto columns = TRY(read_table_columns(connection, table));
        TRY(run_statement(connection,
                          "UPDATE lan_entities SET native_table=?,native_key=? WHERE id=?", table,
                          compact_json(native_key_of_row(columns, entity.data["row"])), id));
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
        for (const NativeTable& entry : kNativeTables) tables_.push_back(prepare_rows(entry.table));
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
        for (auto* statement : tables_) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                    if (sqlite3_column_type(statement, c) != SQLITE_TEXT) continue;
                    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
                    if (text[0] != '{') continue;
                    json value = json::parse(text);
                    if (value.is_discarded()) bench::fail("unreadable row");
                }
                ++rows;
            }
            sqlite3_reset(statement);
        }
        db_.exec("COMMIT");
        return bench::elapsed_ms(start);
    }

  private:
    sqlite3_stmt* prepare_rows(std::string_view table) {
        std::string pieces;
        sqlite3_stmt* columns = db_.prepare("SELECT name FROM pragma_table_info(?)");
        sqlite3_bind_text(columns, 1, table.data(), static_cast<int>(table.size()), SQLITE_STATIC);
        while (sqlite3_step(columns) == SQLITE_ROW) {
            std::string name = reinterpret_cast<const char*>(sqlite3_column_text(columns, 0));
            if (!pieces.empty()) pieces += ',';
            pieces += quoted_literal(name) + ',' + quoted_identifier(name);
        }
        sqlite3_finalize(columns);
        std::string sql = "SELECT json_object(" + pieces + ") FROM " + quoted_identifier(table) +
                          " ORDER BY rowid";
        return db_.prepare(sql.c_str());
    }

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

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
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
    {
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
    std::printf(
        "| state | entities | export_lan_entities ms | plain read ms | ratio | target | result |\n"
        "|---|---|---|---|---|---|---|\n");
    for (const auto& r : results) {
        const double ratio = r.ours / r.baseline;
        std::printf("| %s | %zu | %.1f | %.1f | %.2f | <= 2.00 | %s |\n", r.state, r.entities,
                    r.ours, r.baseline, ratio, ratio <= 2.0 ? "ok" : "OVER");
    }
    std::filesystem::remove_all(root);
    return 0;
}
