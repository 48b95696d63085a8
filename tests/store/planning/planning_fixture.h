#pragma once
// A real workspace database in a temporary directory, opened with the open step, and short SQL
// helpers for fixture rows and checks.
#include <gtest/gtest.h>

#include <string>

#include "store/database.h"
#include "store/open_database.h"
#include "store/planning/plan_item_view.h"
#include "store/store_fixture.h"

namespace planning_test {

// Every field of a day row in one line, for comparing rows in tests.
inline std::string row_line(const PlanItemView& row) {
    auto opt = [](const std::optional<std::string>& v) { return v ? *v : std::string("~"); };
    return row.status_reason + "|" + opt(row.project_status) + "|" + std::to_string(row.important) +
           "|" + opt(row.deadline) + "|" + row.task_id + "|" + row.plan_id + "|" + row.title + "|" +
           row.execution_date + "|" + row.created_at + "|" + opt(row.project_id) + "|" +
           row.status + "|" + std::to_string(row.version) + "|" + opt(row.active_completion_id) +
           "|" + opt(row.completion_date) + "|" + row.source + "|" + std::to_string(row.is_focus) +
           "|" + std::to_string(row.focus_rank) + "|" + row.day_period + "|" +
           std::to_string(row.day_rank) + "|" +
           (row.estimated_minutes ? std::to_string(*row.estimated_minutes) : "~");
}

class WorkspaceFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        auto opened = open_local_database(dir_ / "tavrin.db");
        ASSERT_TRUE(opened) << opened.error().text();
        db_ = std::move(*opened);
    }

    // Runs SQL text with "$OWNER" replaced by the owner id; fails the test on error.
    void sql(std::string text) {
        replace_owner(text);
        EXPECT_EQ(store_test::exec(*db_.pool, text), "") << text;
    }
    std::string text(std::string query) {
        replace_owner(query);
        return store_test::query_text(*db_.pool, query);
    }
    std::int64_t number(std::string query) {
        replace_owner(query);
        return store_test::query_integer(*db_.pool, query);
    }

    // A loose "todo" task and, when a date is given, an ordinary plan item of it.
    void add_task(const std::string& id, const std::string& extra_columns = "",
                  const std::string& extra_values = "") {
        sql("INSERT INTO tasks(id,owner_id,title,status,source,created_at" + extra_columns +
            ") VALUES('" + id + "','$OWNER','task " + id +
            "','todo','temporary','2026-01-01T00:00:00Z'" + extra_values + ")");
    }
    void add_item(const std::string& id, const std::string& task, const std::string& date,
                  const std::string& extra_columns = "", const std::string& extra_values = "") {
        sql("INSERT INTO daily_plan_items(id,owner_id,task_id,execution_date,time_zone,"
            "created_at" +
            extra_columns + ") VALUES('" + id + "','$OWNER','" + task + "','" + date +
            "','UTC','2026-01-01T00:00:00Z'" + extra_values + ")");
    }
    void add_project(const std::string& id, const std::string& status = "active") {
        sql("INSERT INTO projects(id,owner_id,name,outcome,priority,version,created_at,status) "
            "VALUES('" +
            id + "','$OWNER','project " + id + "','',1,0,'2026-01-01T00:00:00Z','" + status + "')");
    }

    store_test::TempDir dir_;
    OpenDatabase db_;

  private:
    void replace_owner(std::string& text) const {
        for (auto at = text.find("$OWNER"); at != std::string::npos; at = text.find("$OWNER")) {
            text.replace(at, 6, db_.owner_id);
        }
    }
};

}  // namespace planning_test
