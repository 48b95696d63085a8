#pragma once
// A workspace database of the whole migration sequence with its local profile ("o", "d"), and
// short helpers to seed projects, tasks and plan items by SQL. Each test gets its own copy of a
// database migrated once per test binary, so the cases stay independent and fast.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "store/store_fixture.h"

namespace store_test {

// "error returned from database: (code: 1811) <message>", the text of a trigger's refusal.
std::string trigger_refusal(const std::string& message);

// SQL text of one literal value: 'text' (quotes doubled) or NULL.
std::string sql_value(const std::optional<std::string>& value);

class SchemaRulesTest : public ::testing::Test {
  protected:
    void SetUp() override;

    // Runs SQL; returns the error text or "".
    std::string run(const std::string& sql) { return exec(*database_, sql); }
    std::string text(const std::string& sql) { return query_text(*database_, sql); }
    std::int64_t integer(const std::string& sql) { return query_integer(*database_, sql); }
    // A task column as text, "" for NULL.
    std::string task_column(const std::string& id, const std::string& column);
    std::int64_t plan_version(const std::string& project_id);

    // Seeds rows, failing the test when the insert is refused.
    void add_project(const std::string& id, const std::string& status = "active");
    void add_task(const std::string& id, const std::optional<std::string>& project = std::nullopt,
                  const std::optional<std::string>& parent = std::nullopt,
                  const std::string& status = "todo");
    // The INSERT statement that add_task runs.
    static std::string task_insert(const std::string& id,
                                   const std::optional<std::string>& project = std::nullopt,
                                   const std::optional<std::string>& parent = std::nullopt,
                                   const std::string& status = "todo");
    void must(const std::string& sql);

    TempDir dir_;
    std::shared_ptr<Database> database_;
    int copies_ = 0;
};

}  // namespace store_test
