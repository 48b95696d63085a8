#include "store/migrations/schema_rules_fixture.h"

#include <filesystem>
#include <mutex>

namespace store_test {

namespace {

// The whole sequence with a profile, migrated once; every test copies the file.
const std::filesystem::path& template_database() {
    static TempDir directory;
    static std::once_flag made;
    std::call_once(made, [] {
        const auto file = directory / "template.db";
        make_database_at_version(file, latest_schema_version());
        auto database = open_database(file);
        ASSERT_TRUE(database);
        ASSERT_EQ(exec(*database,
                       "INSERT INTO local_profile (singleton, owner_id, device_id) "
                       "VALUES (1, 'o', 'd')"),
                  "");
        database->close();
    });
    static const auto file = directory / "template.db";
    return file;
}

}  // namespace

std::string trigger_refusal(const std::string& message) {
    return "error returned from database: (code: 1811) " + message;
}

std::string sql_value(const std::optional<std::string>& value) {
    if (!value) return "NULL";
    std::string quoted = "'";
    for (char c : *value) {
        quoted += c;
        if (c == '\'') quoted += '\'';
    }
    return quoted + "'";
}

void SchemaRulesTest::SetUp() {
    // A new file each time, so a case table may start afresh by calling SetUp() again.
    const auto file = dir_ / ("w" + std::to_string(++copies_) + ".db");
    std::filesystem::copy_file(template_database(), file);
    database_ = open_database(file);
    ASSERT_TRUE(database_);
}

std::string SchemaRulesTest::task_column(const std::string& id, const std::string& column) {
    return text("SELECT " + column + " FROM tasks WHERE id = " + sql_value(id));
}

std::int64_t SchemaRulesTest::plan_version(const std::string& project_id) {
    return integer("SELECT plan_version FROM projects WHERE id = " + sql_value(project_id));
}

void SchemaRulesTest::add_project(const std::string& id, const std::string& status) {
    must(
        "INSERT INTO projects (id, owner_id, name, outcome, priority, version, created_at, status) "
        "VALUES (" +
        sql_value(id) + ", 'o', " + sql_value("project " + id) +
        ", '', 1, 0, '2024-01-01T00:00:00.000Z', " + sql_value(status) + ")");
}

std::string SchemaRulesTest::task_insert(const std::string& id,
                                         const std::optional<std::string>& project,
                                         const std::optional<std::string>& parent,
                                         const std::string& status) {
    return "INSERT INTO tasks (id, owner_id, title, project_id, parent_task_id, status, source, "
           "created_at) VALUES (" +
           sql_value(id) + ", 'o', " + sql_value("task " + id) + ", " + sql_value(project) + ", " +
           sql_value(parent) + ", " + sql_value(status) +
           ", 'temporary', '2024-01-01T00:00:00.000Z')";
}

void SchemaRulesTest::add_task(const std::string& id, const std::optional<std::string>& project,
                               const std::optional<std::string>& parent,
                               const std::string& status) {
    must(task_insert(id, project, parent, status));
}

void SchemaRulesTest::must(const std::string& sql) { ASSERT_EQ(run(sql), "") << sql; }

}  // namespace store_test
