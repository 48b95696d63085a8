// The hot statements of the main road start from an index search: the plan of each names the
// index it must start from, and none of them scans a whole table or walks a whole index of the
// owner (a search on the owner alone), except the open-tasks index, which holds only open tasks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/planning/day_rows.h"
#include "store/planning/planning_fixture.h"
#include "store/rollover/rollover.h"

namespace {

struct HotStatement {
    const char* name;
    std::string sql;
    std::vector<std::string> required;  // plan details that must appear
    std::string owner_walk_allowed;     // the one index that may be searched by owner alone
};

std::vector<HotStatement> hot_statements() {
    return {
        {"list_day",
         list_day_sql(),
         {"SEARCH p USING INDEX daily_plan_by_date (owner_id=? AND execution_date=?)",
          "SEARCH r USING INDEX active_records_by_date (owner_id=? AND execution_date=?)"},
         ""},
        {"rollover candidates",
         std::string(kRolloverCandidatesQuery),
         {"SEARCH t USING INDEX open_tasks_by_owner (owner_id=?)"},
         "open_tasks_by_owner"},
        {"capture answer",
         day_row_sql(" WHERE p.id = ? AND p.owner_id = ?"),
         {"SEARCH p USING INDEX sqlite_autoindex_daily_plan_items_1 (id=?)"},
         ""},
    };
}

class HotQueryPlans : public planning_test::WorkspaceFixture {
  protected:
    std::vector<std::string> plan(const std::string& sql) {
        std::vector<std::string> details;
        auto done = with_connection(*db_.pool, [&](Connection& connection) -> StoreResult<void> {
            auto explain = TRY(connection.prepare("EXPLAIN QUERY PLAN " + sql));
            for (;;) {
                if (!TRY(explain.step())) return {};
                details.push_back(TRY(explain.text(3)));
            }
        });
        EXPECT_TRUE(done) << (done ? "" : done.error().text());
        return details;
    }
};

TEST_F(HotQueryPlans, StartFromAnIndexSearch) {
    for (const auto& statement : hot_statements()) {
        SCOPED_TRACE(statement.name);
        const auto details = plan(statement.sql);
        std::string all;
        for (const auto& detail : details) all += detail + "\n";
        for (const auto& detail : details) {
            EXPECT_NE(detail.rfind("SCAN ", 0), 0u) << "a scan in\n" << all;
            const bool owner_only = detail.find("(owner_id=?)") != std::string::npos;
            const bool allowed =
                !statement.owner_walk_allowed.empty() &&
                detail.find(" " + statement.owner_walk_allowed + " ") != std::string::npos;
            EXPECT_FALSE(owner_only && !allowed) << "a walk of the owner's index in\n" << all;
        }
        for (const auto& required : statement.required) {
            EXPECT_NE(all.find(required), std::string::npos) << "missing " << required << " in\n"
                                                             << all;
        }
    }
}

}  // namespace
