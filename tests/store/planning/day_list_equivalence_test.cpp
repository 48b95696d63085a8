#include <gtest/gtest.h>

#include "payload/payload.h"
#include "store/planning/day_rows.h"
#include "store/planning/planning_payloads.h"
#include "store/planning/planning_fixture.h"

namespace {

using planning_test::row_line;

// The day list's membership as one filter, as the list read it before it was split into two
// indexed halves: the reference for the rows, their fields and their order. Binds owner, date,
// date.
constexpr std::string_view kReferenceFilter =
    " WHERE p.owner_id = ? AND t.deleted_at IS NULL AND p.is_summary=0 AND p.removed=0 AND "
    "t.status<>'cancelled' AND (\n"
    "                (t.status <> 'completed' AND p.execution_date = ?) OR\n"
    "                (t.status = 'completed' AND EXISTS (\n"
    "                  SELECT 1 FROM execution_records e WHERE e.id=t.active_completion_id\n"
    "                  AND e.plan_id=p.id AND e.execution_date=? AND e.revoked_at IS NULL\n"
    "                ))) ORDER BY p.created_at, p.id";

class DayListEquivalence : public planning_test::WorkspaceFixture {
  protected:
    std::vector<std::string> reference_rows(const std::string& date) {
        auto rows = with_connection(*db_.pool, [&](Connection& connection) {
            auto select = connection.prepare(day_row_sql(kReferenceFilter));
            if (!select)
                return StoreResult<std::vector<PlanItemView>>(tl::unexpected(select.error()));
            select->bind_all(db_.owner_id, date, date);
            return read_records<PlanItemView>(*select);
        });
        EXPECT_TRUE(rows) << (rows ? "" : rows.error().text());
        return lines(rows.value_or(std::vector<PlanItemView>{}));
    }
    // The listed rows; the answer text written as the rows are read is the text of these rows.
    std::vector<std::string> listed_rows(const std::string& date) {
        auto rows = list_day_rows(db_, date);
        EXPECT_TRUE(rows) << (rows ? "" : rows.error().text());
        auto text = list_day_text(db_, date);
        EXPECT_TRUE(text) << (text ? "" : text.error().text());
        EXPECT_EQ(text.value_or(""), payload::write_text(rows.value_or(std::vector<PlanItemView>{})));
        return lines(rows.value_or(std::vector<PlanItemView>{}));
    }
    static std::vector<std::string> lines(const std::vector<PlanItemView>& rows) {
        std::vector<std::string> out;
        for (const auto& row : rows) out.push_back(row_line(row));
        return out;
    }
    // An execution record of `task` through `item`; when active, the task is completed by it.
    void record(const std::string& id, const std::string& task, const std::string& item,
                const std::string& date, bool revoked, bool active) {
        sql("INSERT INTO execution_records(id,owner_id,task_id,plan_id,execution_date,time_zone,"
            "occurred_at,revoked_at) VALUES('" +
            id + "','$OWNER','" + task + "','" + item + "','" + date +
            "','UTC','2026-01-05T01:00:00Z'," + (revoked ? "'2026-01-05T02:00:00Z'" : "NULL") +
            ")");
        if (active)
            sql("UPDATE tasks SET status='completed',active_completion_id='" + id + "' WHERE id='" +
                task + "'");
    }
};

TEST_F(DayListEquivalence, SplitListReadsTheRowsOfTheSingleFilter) {
    const char* d4 = "2026-01-04";
    const char* d5 = "2026-01-05";
    const char* d6 = "2026-01-06";
    add_project("PRJ");
    add_project("HELD", "paused");

    // Open tasks in every status and detail, on one or several dates.
    add_task("open", ",important,deadline,deadline_time_zone,project_id,status_reason",
             ",1,'2026-01-09','UTC','PRJ','why'");
    add_item("i-open-5", "open", d5, ",is_focus,focus_rank,day_period,day_rank,estimated_minutes",
             ",1,2,'evening',3,45");
    add_item("i-open-4", "open", d4);
    add_task("going", ",project_id", ",'HELD'");
    add_item("i-going", "going", d5);
    sql("UPDATE daily_plan_items SET created_at='2025-12-30T00:00:00Z' WHERE id='i-going'");
    add_task("stuck");
    add_item("i-stuck", "stuck", d5);
    sql("UPDATE tasks SET status='in_progress' WHERE id='going'");
    sql("UPDATE tasks SET status='blocked' WHERE id='stuck'");
    add_task("wait", ",waiting", ",1");
    add_item("i-wait", "wait", d6);
    add_task("cancel");
    add_item("i-cancel", "cancel", d5);
    sql("UPDATE tasks SET status='cancelled' WHERE id='cancel'");
    add_task("removed");
    add_item("i-removed", "removed", d5, ",removed", ",1");
    add_task("summary");
    add_item("i-summary", "summary", d5, ",is_summary", ",1");

    // Completed tasks: on the item's own date, through yesterday's item on a later date, through
    // a summary item, revoked (no active completion left), revoked then completed again, and
    // one whose active completion is a revoked record.
    add_task("done-here");
    add_item("i-done-here", "done-here", d5);
    record("r-done-here", "done-here", "i-done-here", d5, false, true);
    add_task("done-later");
    add_item("i-done-later-4", "done-later", d4);
    add_item("i-done-later-5", "done-later", d5);
    record("r-done-later", "done-later", "i-done-later-4", d5, false, true);
    add_task("done-summary");
    add_item("i-done-summary", "done-summary", d5, ",is_summary", ",1");
    record("r-done-summary", "done-summary", "i-done-summary", d5, false, true);
    add_task("undone");
    add_item("i-undone", "undone", d5);
    record("r-undone", "undone", "i-undone", d5, true, false);
    sql("UPDATE tasks SET status='completed' WHERE id='undone'");
    add_task("redone");
    add_item("i-redone-5", "redone", d5);
    add_item("i-redone-6", "redone", d6);
    record("r-redone-old", "redone", "i-redone-5", d5, true, false);
    record("r-redone", "redone", "i-redone-6", d6, false, true);
    add_task("stale");  // still pointing at a revoked record
    add_item("i-stale", "stale", d5);
    record("r-stale", "stale", "i-stale", d5, true, true);

    // Trashed tasks, open and completed, after their rows are in place.
    add_task("trash-open");
    add_item("i-trash-open", "trash-open", d5);
    add_task("trash-done");
    add_item("i-trash-done", "trash-done", d5);
    record("r-trash-done", "trash-done", "i-trash-done", d5, false, true);
    sql("UPDATE tasks SET deleted_at='2026-01-05T03:00:00Z' WHERE id IN "
        "('trash-open','trash-done')");

    for (const char* date : {"2026-01-03", d4, d5, d6}) {
        SCOPED_TRACE(date);
        EXPECT_EQ(listed_rows(date), reference_rows(date));
    }
    // The fixture reaches both halves and the created_at ties: the 5th lists open and completed
    // rows, the early item first and the rest by id; the 6th lists a completion through its item.
    auto plan_ids = [&](const char* date) {
        std::vector<std::string> ids;
        const auto rows = list_day_rows(db_, date);
        for (const auto& row : rows.value()) ids.push_back(row.plan_id);
        return ids;
    };
    EXPECT_EQ(plan_ids(d5), (std::vector<std::string>{"i-going", "i-done-here", "i-done-later-4",
                                                      "i-open-5", "i-stuck"}));
    EXPECT_EQ(plan_ids(d6), (std::vector<std::string>{"i-redone-6", "i-wait"}));
}

// The version-4 form of a column of 32 random hex digits.
std::string v4(const std::string& hex) {
    return "substr(" + hex + ",1,8)||'-'||substr(" + hex + ",9,4)||'-4'||substr(" + hex +
           ",14,3)||'-'||substr('89ab',1+unicode(substr(" + hex + ",13,1))%4,1)||substr(" + hex +
           ",18,3)||'-'||substr(" + hex + ",21,12)";
}

TEST_F(DayListEquivalence, SplitListReadsTheRowsOfTheSingleFilterOnAGeneratedWorkspace) {
    // 10,000 tasks with random ids over a week: every status and the waiting flag, a second item
    // on another date for every fourth, removed and summary items, completions through the first
    // item on its date or the next, revoked ones (the task then completed without an active
    // record, or still pointing at it), cancelled and trashed tasks, and creation-time ties.
    sql("CREATE TEMP TABLE random_hex AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 "
        "FROM n WHERE i<10000) SELECT i, lower(hex(randomblob(16))) AS a, "
        "lower(hex(randomblob(16))) AS b, lower(hex(randomblob(16))) AS c, "
        "lower(hex(randomblob(16))) AS d FROM n");
    sql("CREATE TEMP TABLE g AS SELECT i, " + v4("a") + " AS t, " + v4("b") + " AS p1, " + v4("c") +
        " AS p2, " + v4("d") + " AS r FROM random_hex");
    sql("BEGIN;"
        "INSERT INTO tasks(id,owner_id,title,status,source,created_at,waiting) SELECT t,'$OWNER',"
        "'task '||i,CASE i%5 WHEN 0 THEN 'in_progress' WHEN 1 THEN 'blocked' ELSE 'todo' END,"
        "'temporary','2026-01-01T00:00:00Z',i%17=0 FROM g;"
        "INSERT INTO daily_plan_items(id,owner_id,task_id,execution_date,time_zone,created_at,"
        "is_summary,removed) SELECT p1,'$OWNER',t,date('2026-01-01','+'||(i%7)||' days'),'UTC',"
        "'2026-01-01T00:0'||(i%10)||':00Z',i%29=0,i%19=0 FROM g;"
        "INSERT INTO daily_plan_items(id,owner_id,task_id,execution_date,time_zone,created_at) "
        "SELECT p2,'$OWNER',t,date('2026-01-01','+'||((i+3)%7)||' days'),'UTC',"
        "'2026-01-01T00:0'||(i%7)||':00Z' FROM g WHERE i%4=0;"
        "INSERT INTO execution_records(id,owner_id,task_id,plan_id,execution_date,time_zone,"
        "occurred_at,revoked_at) SELECT r,'$OWNER',t,p1,date('2026-01-01','+'||(i%7+i%2)||' "
        "days'),'UTC','2026-01-05T01:00:00Z',CASE WHEN i%9=0 THEN '2026-01-05T02:00:00Z' END "
        "FROM g WHERE i%3=0;"
        "UPDATE tasks SET status='completed',active_completion_id=(SELECT r FROM g WHERE "
        "g.t=tasks.id) WHERE id IN (SELECT t FROM g WHERE i%3=0 AND (i%9<>0 OR i%2=0));"
        "UPDATE tasks SET status='completed' WHERE id IN (SELECT t FROM g WHERE i%9=0 AND "
        "i%2=1);"
        "UPDATE tasks SET status='cancelled' WHERE id IN (SELECT t FROM g WHERE i%23=0 AND "
        "i%3<>0);"
        "UPDATE tasks SET deleted_at='2026-01-05T03:00:00Z' WHERE id IN (SELECT t FROM g WHERE "
        "i%31=0);"
        "COMMIT;");
    ASSERT_EQ(number("SELECT count(*) FROM tasks"), 10000);
    std::size_t listed = 0;
    for (int day = 0; day <= 8; ++day) {
        const auto date = text("SELECT date('2025-12-31','+" + std::to_string(day) + " days')");
        SCOPED_TRACE(date);
        const auto rows = listed_rows(date);
        EXPECT_EQ(rows, reference_rows(date));
        listed += rows.size();
    }
    EXPECT_GT(listed, 7000u);
}

}  // namespace
