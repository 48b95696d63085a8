#pragma once
// The drivers' large workspace: a year of one person's tasks, filled by direct SQL into a file
// the program's migrations made. The main-road driver, the page benchmark and the end-to-end
// walks on a large workspace share it.
#include <sqlite3.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "store/open_database.h"

namespace bench {

// The version-4 UUID text, in the program's form, of a column of 32 random hex digits.
inline std::string uuid_of(const std::string& hex) {
    return "substr(" + hex + ",1,8)||'-'||substr(" + hex + ",9,4)||'-4'||substr(" + hex +
           ",14,3)||'-'||substr('89ab',1+unicode(substr(" + hex + ",13,1))%4,1)||substr(" + hex +
           ",18,3)||'-'||substr(" + hex + ",21,12)";
}

// A temporary table `name`(i, <columns>...) of `count` rows, each column a new random UUID.
inline std::vector<std::string> id_table(const std::string& name, int count,
                                  const std::vector<std::string>& columns) {
    std::string hex = "CREATE TEMP TABLE " + name +
                      "_hex AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n "
                      "WHERE i<" +
                      std::to_string(count) + ") SELECT i";
    std::string ids = "CREATE TEMP TABLE " + name + " AS SELECT i";
    for (const auto& column : columns) {
        hex += ",lower(hex(randomblob(16))) AS " + column;
        ids += "," + uuid_of(column) + " AS " + column;
    }
    return {hex + " FROM n", ids + " FROM " + name + "_hex"};
}

// The workspace's shape: `planned` tasks each with one plan item, `today_rows` of them open on
// today and the rest completed each on its own earlier day (up to 364 days back), with the
// rollover candidates after today, the cancelled and the trashed tasks beside them.
struct WorkspaceShape {
    int planned = 0;
    int today_rows = 0;
    int future = 0;
    int cancelled = 0;
    int trashed = 0;
};

// Filled by direct SQL in one transaction with the schema's triggers on: tasks and plan items
// first, completions of the earlier days, rollover candidates after today, the settings row,
// then the cancelled tasks and last the trashed ones (the schema refuses updates of a trashed
// task). Every id is a random version-4 UUID, as the program writes them, so that rows follow
// each other in index order as they do for the users. ?1 owner, ?2 today.
inline std::vector<std::string> workspace_statements(const WorkspaceShape& s) {
    std::vector<std::string> out;
    for (auto&& sql : id_table("planned", s.planned, {"t", "p", "e"})) out.push_back(sql);
    for (auto&& sql : id_table("future", s.future, {"t"})) out.push_back(sql);
    for (auto&& sql : id_table("cancelled", s.cancelled, {"t", "p"})) out.push_back(sql);
    for (auto&& sql : id_table("trashed", s.trashed, {"t", "p"})) out.push_back(sql);
    // Days back of a planned task: 0 for the first `today_rows`, else 1 to 364.
    const std::string back =
        "(CASE WHEN i<=" + std::to_string(s.today_rows) + " THEN 0 ELSE 1+i%364 END)";
    const std::string day = "date(?2,'-'||" + back + "||' days')";
    const std::string any_day = "date(?2,'-'||(i%365)||' days')";
    const std::vector<std::string> fill = {
        "INSERT INTO tasks(id,owner_id,title,status,source,created_at) "
        "SELECT t,?1,'任务 '||i,'todo','temporary'," +
            day + "||'T01:00:00.000Z' FROM planned",
        "INSERT INTO daily_plan_items(id,owner_id,task_id,execution_date,time_zone,"
        "created_at) SELECT p,?1,t," +
            day + ",'UTC'," + day + "||'T01:00:00.000Z' FROM planned",
        "INSERT INTO execution_records(id,owner_id,task_id,plan_id,execution_date,"
        "time_zone,occurred_at) SELECT e,?1,t,p," +
            day + ",'UTC'," + day + "||'T09:00:00.000Z' FROM planned WHERE " + back + "<>0",
        "UPDATE tasks SET status='completed',active_completion_id=planned.e FROM planned WHERE "
        "tasks.owner_id=?1 AND tasks.id=planned.t AND " +
            back + "<>0",
        "INSERT INTO tasks(id,owner_id,title,status,source,created_at,"
        "plan_value) SELECT t,?1,'以后 '||i,'todo','temporary',"
        "?2||'T00:00:00.000Z',json_object('atUtc',date(?2,'+'||(1+i%30)||' "
        "days')||'T09:00:00Z','displayTimezone','UTC','kind','instant') FROM future",
        "INSERT INTO workspace_settings(owner_id,time_zone) VALUES(?1,'UTC')",
        "INSERT INTO tasks(id,owner_id,title,status,source,created_at) "
        "SELECT t,?1,'取消 '||i,'todo','temporary',?2||'T00:00:00.000Z' FROM cancelled",
        "INSERT INTO daily_plan_items(id,owner_id,task_id,execution_date,"
        "time_zone,created_at) SELECT p,?1,t," +
            any_day + ",'UTC',?2||'T00:00:00.000Z' FROM cancelled",
        "UPDATE tasks SET status='cancelled' WHERE owner_id=?1 AND id IN (SELECT t FROM "
        "cancelled)",
        "INSERT INTO tasks(id,owner_id,title,status,source,created_at) "
        "SELECT t,?1,'回收 '||i,'todo','temporary',?2||'T00:00:00.000Z' FROM trashed",
        "INSERT INTO daily_plan_items(id,owner_id,task_id,execution_date,"
        "time_zone,created_at) SELECT p,?1,t," +
            any_day + ",'UTC',?2||'T00:00:00.000Z' FROM trashed",
        "UPDATE tasks SET deleted_at=?2||'T00:00:00.000Z' WHERE owner_id=?1 AND id IN (SELECT t "
        "FROM trashed)",
    };
    out.insert(out.end(), fill.begin(), fill.end());
    return out;
}

// Today's date in UTC, the day the workspace is made around.
inline std::string workspace_today_utc() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
    return text;
}

// Makes `file` through the program's open step, then fills it with `shape` around `today` in
// one transaction and checkpoints it, so the file alone holds the workspace. Answers the error
// text, empty on success; `owner` gets the workspace's owner id.
inline std::string make_workspace_file(const std::filesystem::path& file, const std::string& today,
                                       const WorkspaceShape& shape, std::string& owner) {
    {
        auto opened = open_local_database(file);
        if (!opened) return "open: " + opened.error().text();
        owner = opened->owner_id;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return "cannot open " + file.string();
    }
    std::string error;
    auto exec = [&](const std::string& sql) {
        if (!error.empty()) return;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            error = sql + ": " + sqlite3_errmsg(db);
            return;
        }
        const int parameters = sqlite3_bind_parameter_count(stmt);
        if (parameters > 0) sqlite3_bind_text(stmt, 1, owner.c_str(), -1, SQLITE_TRANSIENT);
        if (parameters > 1) sqlite3_bind_text(stmt, 2, today.c_str(), -1, SQLITE_TRANSIENT);
        int rc = SQLITE_ROW;
        while (rc == SQLITE_ROW) rc = sqlite3_step(stmt);
        if (rc != SQLITE_DONE) error = sql + ": " + sqlite3_errmsg(db);
        sqlite3_finalize(stmt);
    };
    exec("PRAGMA foreign_keys=ON");
    exec("BEGIN");
    for (const auto& sql : workspace_statements(shape)) exec(sql);
    exec("COMMIT");
    exec("PRAGMA wal_checkpoint(TRUNCATE)");
    sqlite3_close_v2(db);
    return error;
}

}  // namespace bench
