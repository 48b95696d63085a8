#pragma once
// The properties the entity-batch fuzz target holds the batch apply to, shared with the
// GoogleTest replay of the corpus. One migrated, seeded workspace serves every input; each input
// runs in a transaction that is rolled back, so every input meets the same file.
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "payload/payload.h"
#include "store/database.h"
#include "store/entities/entity_batch.h"
#include "store/entities/entity_export.h"
#include "store/entities/entity_mirror.h"
#include "store/migrations.h"

namespace fuzz_checks {

inline constexpr const char* kBatchOwner = "fuzz-owner";

// Owner, a project, two tasks (one the other's parent), a label on one of them, and a habit with
// its schedule.
inline constexpr const char* kBatchSeed =
    "INSERT INTO local_profile(owner_id,device_id) VALUES('fuzz-owner','fuzz-device');"
    "INSERT INTO projects(id,owner_id,name,outcome,priority,version,created_at) VALUES("
    "'22222222-2222-4222-8222-222222222222','fuzz-owner','P','',1,0,'2024-01-01T00:00:00Z');"
    "INSERT INTO tasks(id,owner_id,title,source,created_at,project_id) VALUES("
    "'11111111-1111-4111-8111-111111111111','fuzz-owner','A','temporary','2024-01-01T00:00:00Z',"
    "'22222222-2222-4222-8222-222222222222');"
    "INSERT INTO tasks(id,owner_id,title,source,created_at,project_id,parent_task_id) VALUES("
    "'11111111-1111-4111-8111-111111111112','fuzz-owner','B','temporary','2024-01-01T00:00:00Z',"
    "'22222222-2222-4222-8222-222222222222','11111111-1111-4111-8111-111111111111');"
    "INSERT INTO labels(id,owner_id,name) VALUES('label-1','fuzz-owner','one');"
    "INSERT INTO task_labels(task_id,label_id) VALUES('11111111-1111-4111-8111-111111111111',"
    "'label-1');"
    "INSERT INTO habits(id,owner_id,name,start_date,created_at) VALUES("
    "'55555555-5555-4555-8555-555555555555','fuzz-owner','H','2024-01-01','2024-01-01T00:00:00Z');"
    "INSERT INTO habit_schedules(habit_id,version,effective_from,frequency,weekdays,"
    "weekly_target) VALUES('55555555-5555-4555-8555-555555555555',1,'2024-01-01','daily','[]',7)";

// Every value of every row of `sql`, each with its storage class, one line per row.
inline std::string rows_text(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        return "<unreadable " + sql + ">";
    std::string out;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            const auto* text = sqlite3_column_text(statement, i);
            out += std::to_string(sqlite3_column_type(statement, i)) + ':' +
                   (text ? reinterpret_cast<const char*>(text) : "") + '|';
        }
        out += '\n';
    }
    sqlite3_finalize(statement);
    return out;
}

// The names of the file's tables, in byte order.
inline std::vector<std::string> table_names(sqlite3* db) {
    std::vector<std::string> tables;
    sqlite3_stmt* names = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name", -1,
                       &names, nullptr);
    while (sqlite3_step(names) == SQLITE_ROW)
        tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(names, 0)));
    sqlite3_finalize(names);
    return tables;
}

// Every row of every table in rowid order, and the schema, as one text.
inline std::string batch_dump(sqlite3* db) {
    std::string out = rows_text(db, "SELECT type,name,sql FROM sqlite_master ORDER BY rowid");
    for (const auto& table : table_names(db))
        out += table + '\n' + rows_text(db, "SELECT * FROM \"" + table + "\" ORDER BY rowid");
    return out;
}

// The seeded workspace, made once per process in a directory of its own.
class BatchWorkspace {
  public:
    static BatchWorkspace& instance() {
        static BatchWorkspace workspace;
        return workspace;
    }
    ~BatchWorkspace() {
        if (database_) database_->close();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    Database* database() { return database_.get(); }
    const std::string& failure() const { return failure_; }
    std::size_t baseline_hash() const { return baseline_; }

  private:
    BatchWorkspace() {
        static std::atomic<int> counter{0};
        dir_ = std::filesystem::temp_directory_path() /
               ("tavrin-fuzz-batch-" + std::to_string(::getpid()) + "-" +
                std::to_string(counter++));
        std::filesystem::create_directories(dir_);
        DatabaseOptions options;
        options.file = dir_ / "workspace.db";
        auto opened = Database::open(options);
        if (!opened) {
            failure_ = opened.error().text();
            return;
        }
        database_ = *opened;
        if (auto migrated = run_migrations(*database_, embedded_migrations()); !migrated) {
            failure_ = migrated.error().text();
            return;
        }
        auto connection = database_->acquire();
        if (!connection) {
            failure_ = connection.error().text();
            return;
        }
        if (auto seeded = connection->execute(kBatchSeed); !seeded) {
            failure_ = seeded.error().text();
            return;
        }
        baseline_ = std::hash<std::string>{}(batch_dump(connection->raw()));
    }
    std::filesystem::path dir_;
    std::shared_ptr<Database> database_;
    std::string failure_;
    std::size_t baseline_ = 0;
};

// A success must leave mirror rows that export and pass the entity check.
inline std::string check_after_success(Connection& connection) {
    if (auto exported = export_lan_entities(connection); !exported)
        return "export after a successful batch failed: " + exported.error().text();
    auto mirror = load_lan_entities(connection);
    if (!mirror) return "mirror unreadable after a successful batch: " + mirror.error().text();
    for (const auto& [id, entity] : *mirror) {
        if (auto valid = validate_entity_record(entity); !valid)
            return "mirror row " + id + " fails the entity check: " + valid.error().text();
    }
    return "";
}

// Reads the input as a list of entities (other inputs are not batches and keep every property)
// and applies it inside a transaction that is rolled back.
inline std::string check_entity_batch_input(std::string_view text) {
    auto& workspace = BatchWorkspace::instance();
    if (!workspace.failure().empty()) return "workspace: " + workspace.failure();
    auto entities = payload::decode_text<std::vector<Entity>>(text);
    if (!entities) return "";
    auto connection = workspace.database()->acquire();
    if (!connection) return "acquire: " + connection.error().text();
    std::string broken;
    {
        auto transaction = connection->begin();
        if (!transaction) return "begin: " + transaction.error().text();
        auto applied = apply_lan_batch(*connection, *entities, kBatchOwner);
        if (!triggers_enabled(*connection)) broken = "triggers left off after the batch";
        if (broken.empty() && applied) broken = check_after_success(*connection);
        if (!applied) {
            for (const auto& id : applied.error().entity_ids) {
                bool listed = false;
                for (const auto& entity : *entities) listed = listed || entity.id == id;
                // A failure names batch entities or live tasks, never anything made up.
                if (!listed && applied.error().text != kBatchInvalidParent &&
                    applied.error().text != kBatchParentCycle)
                    broken = "failure names " + id + ", which is not in the batch";
            }
        }
        if (auto rolled = transaction->rollback(); !rolled)
            return "rollback: " + rolled.error().text();
    }
    if (!broken.empty()) return broken;
    if (std::hash<std::string>{}(batch_dump(connection->raw())) != workspace.baseline_hash())
        return "the rolled-back batch changed the file";
    return "";
}

}  // namespace fuzz_checks
