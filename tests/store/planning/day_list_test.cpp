/*
 * Checks which plan items the day list returns for a date, in what order, and which dates it
 * refuses. The database tests write rows through the fixture's SQL helpers, then read them back
 * through list_day_rows. Accepted lists are flattened into one string, so membership and order are
 * compared together. The last test needs no database and pins the lengths of the query texts.
 */
#include <gtest/gtest.h>

#include "store/planning/day_rows.h"
#include "store/planning/planning_fixture.h"

namespace {

class DayList : public planning_test::WorkspaceFixture {
  protected:
    // "task:plan:status" of each row listed for `date`, in list order.
    std::string listed(const char* date) {
        auto rows = list_day_rows(db_, date);
        EXPECT_TRUE(rows) << (rows ? "" : rows.error().text());
        std::string out;
        for (const auto& row : rows.value_or(std::vector<PlanItemView>{})) {
            if (!out.empty()) out += ",";
            out += row.task_id + ":" + row.plan_id + ":" + row.status;
        }
        return out;
    }
    // A task completed through `item` with an execution record dated `record_date`.
    void complete(const std::string& task, const std::string& item, const std::string& record_date,
                  bool revoked) {
        // The record id is "R" plus the task id, so a task can be completed once per test this
        // way.
        sql("INSERT INTO execution_records(id,owner_id,task_id,plan_id,execution_date,time_zone,"
            "occurred_at,revoked_at) VALUES('R" +
            task + "','$OWNER','" + task + "','" + item + "','" + record_date +
            "','UTC','2026-01-05T01:00:00Z'," + (revoked ? "'2026-01-05T02:00:00Z'" : "NULL") +
            ")");
        sql("UPDATE tasks SET status='completed',active_completion_id=" +
            (revoked ? std::string("NULL") : "'R" + task + "'") + " WHERE id='" + task + "'");
    }
};

TEST_F(DayList, MembershipFollowsTheCompletionAndTheItemState) {
    add_task("A");  // completed through yesterday's item, on today's record
    add_item("PA", "A", "2026-01-04");
    complete("A", "PA", "2026-01-05", false);
    add_task("B");  // completed, record revoked
    add_item("PB", "B", "2026-01-05");
    complete("B", "PB", "2026-01-05", true);
    add_task("C", ",waiting", ",1");
    add_item("PC", "C", "2026-01-05");
    add_task("D");
    sql("UPDATE tasks SET status='cancelled' WHERE id='D'");
    add_item("PD", "D", "2026-01-05");
    add_task("E");
    add_item("PE", "E", "2026-01-05");
    sql("UPDATE tasks SET deleted_at='2026-01-05T00:00:00Z' WHERE id='E'");
    add_task("F");
    add_item("PF", "F", "2026-01-05", ",removed", ",1");
    add_task("G");
    add_item("PG", "G", "2026-01-05", ",is_summary", ",1");
    add_task("H");  // open on two dates: listed on each
    add_item("PH", "H", "2026-01-05");
    add_item("PH2", "H", "2026-01-04");

    EXPECT_EQ(listed("2026-01-05"), "A:PA:completed,C:PC:waiting,H:PH:todo");
    // PA is dated the 4th too, yet a completed task is listed by its record's date.
    EXPECT_EQ(listed("2026-01-04"), "H:PH2:todo");
    EXPECT_EQ(listed("2026-01-07"), "");
}

TEST_F(DayList, OrdersByItemCreationThenId) {
    add_task("A");
    add_task("B");
    add_task("C");
    add_item("P2", "A", "2026-01-05");
    add_item("P1", "B", "2026-01-05");
    // P0 would come first by id, but it was created a day later and so goes last; P1 and P2 tie on
    // time and fall back to id.
    sql("INSERT INTO daily_plan_items(id,owner_id,task_id,execution_date,time_zone,created_at) "
        "VALUES('P0','$OWNER','C','2026-01-05','UTC','2026-01-02T00:00:00Z')");
    EXPECT_EQ(listed("2026-01-05"), "B:P1:todo,A:P2:todo,C:P0:todo");
}

TEST_F(DayList, RefusesDatesThatAreNotStrict) {
    EXPECT_EQ(list_day_rows(db_, "2026-1-5").error().text(), "Expected an ISO calendar date");
    // Well formed, but February has no 30th, hence the other message.
    EXPECT_EQ(list_day_rows(db_, "2026-02-30").error().text(), "Invalid calendar date");
}

TEST(DayRowQuery, TextsHaveTheirExactLengths) {
    EXPECT_EQ(kDayRowQuery.size(), 632u);
    EXPECT_EQ(kListDayFilter.size(), 455u);
}

}  // namespace
