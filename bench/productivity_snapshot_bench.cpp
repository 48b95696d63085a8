// `productivity_snapshot` over a workspace of 10,000 tasks (half of them with two labels), 100
// projects with 2 sections each, 20,000 plan items and 20,000 journal rows (10,000 productivity
// rows in `content_events`, 10,000 in `project_events`), and `edit_task` moving one plan item
// back and forth. The snapshot goes through the dispatcher with the page's argument text and
// answers its JSON text; its baseline is the plain form of the same work on its own connection to
// the same file with the same pragmas: the same rows read by plain prepared statements, each
// column into a nlohmann::json member (stored JSON texts parsed), the answer written by
// nlohmann::json's dump, checked to write the same bytes before timing (the nine reads alone,
// stepping every row, check that both sides read the same rows). The edit's baseline is its
// statements run directly in one transaction on another task, with the argument text parsed and
// the event's payload and the answer written by nlohmann::json. Both sides alternate block by
// block. Targets: the snapshot's median within 1.5x of its baseline, the edit's within 1.3x; the
// edit also prints its floor: its baseline run on a command worker.
//
// Then the workspace grows to 100,000 tasks of the same shape (200,000 plan items) and the whole
// snapshot is measured against the same plain form, checked again. Target 1.3x.
//
//   bench_productivity_snapshot [--quick]
// --quick: small sizes and few calls; CI runs it to see that both sides read the same rows.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/dispatcher.h"
#include "driver_app.h"
#include "driver_support.h"
#include "platform/process_defaults.h"
#include "payload/json_writer.h"
#include "store/database_handle.h"
#include "store/productivity/productivity_snapshot.h"

namespace {

using bench::Clock;
using bench::elapsed_ms;
using bench::fail;
using bench::percentile;

struct Sizes {
    int tasks = 10000;
    int large_tasks = 100000;  // the whole-snapshot row's workspace, grown from the first
    int projects = 100;
    int journal = 10000;  // rows in each of the two journals
    int blocks = 21;      // the first pair of blocks warms up
    int block = 5;
    int large_blocks = 6;  // the same for the whole-snapshot row, whose calls take seconds
    int large_block = 2;
};

using Direct = bench::DirectConnection;

void bind_texts(sqlite3_stmt* stmt, const std::vector<std::string>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        sqlite3_bind_text(stmt, static_cast<int>(i + 1), values[i].data(),
                          static_cast<int>(values[i].size()), SQLITE_STATIC);
    }
}

// Steps every row and reads every column the way a reader would (texts copied out); answers
// the number of rows.
std::size_t step_all(sqlite3_stmt* stmt, const std::vector<std::string>& args) {
    bind_texts(stmt, args);
    std::size_t rows = 0;
    std::string sink;
    std::int64_t sum = 0;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const int columns = sqlite3_column_count(stmt);
        for (int i = 0; i < columns; ++i) {
            if (sqlite3_column_type(stmt, i) == SQLITE_INTEGER) {
                sum += sqlite3_column_int64(stmt, i);
            } else if (const auto* text = sqlite3_column_text(stmt, i)) {
                sink.assign(reinterpret_cast<const char*>(text),
                            static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)));
            }
        }
        ++rows;
    }
    if (rc != SQLITE_DONE) fail("baseline step failed");
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (sum == -1) std::cout << sink;  // keeps the reads
    return rows;
}

// The nine reads as plain statements over the same rows. Each binds the owner as ?1.
const char* const kBaseReads[] = {
    "SELECT time_zone,version FROM workspace_settings WHERE owner_id=?1",
    "SELECT t.id,t.title,t.notes,t.completion_criteria,t.project_id,t.parent_task_id,"
    "t.section_id,t.status,t.waiting,t.status_reason,t.version,t.plan_value,t.deadline_value,"
    "t.follow_up_value,t.priority_level,t.important,t.waiting_for,t.waiting_note,t.completed_at,"
    "t.created_at,t.task_rank,"
    "(SELECT group_concat(l.label_id) FROM task_labels l WHERE l.task_id=t.id) "
    "FROM tasks t WHERE t.owner_id=?1 AND t.deleted_at IS NULL "
    "ORDER BY t.task_rank,t.created_at,t.id",
    "WITH c(project_id,at) AS (SELECT id,created_at FROM projects WHERE owner_id=?1 "
    "UNION ALL SELECT project_id,occurred_at FROM project_events WHERE owner_id=?1 "
    "UNION ALL SELECT entity_id,occurred_at FROM content_events WHERE owner_id=?1 "
    "UNION ALL SELECT id,updated_at FROM lan_entities WHERE kind='project'), "
    "latest AS (SELECT project_id,at,max(julianday(at)) FROM c GROUP BY project_id) "
    "SELECT p.id,p.name,p.outcome,p.target_date,p.created_at,l.at,"
    "CASE WHEN p.canceled=1 THEN 'cancelled' ELSE p.status END,p.version,p.plan_version,"
    "p.focused,p.archived_at FROM projects p JOIN latest l ON l.project_id=p.id "
    "WHERE p.owner_id=?1 AND p.deleted_at IS NULL ORDER BY p.created_at,p.id",
    "SELECT s.id,s.project_id,s.name,s.rank,s.version FROM sections s "
    "JOIN projects p ON p.id=s.project_id WHERE p.owner_id=?1 AND p.deleted_at IS NULL "
    "AND s.deleted_at IS NULL ORDER BY s.rank,s.id",
    "SELECT id,name,version FROM labels WHERE owner_id=?1 ORDER BY name,id",
    "SELECT date,outcome,closing,focus_ids,version FROM day_notes WHERE owner_id=?1",
    "SELECT task_id,execution_date,is_focus,focus_rank FROM daily_plan_items "
    "WHERE owner_id=?1 AND removed=0 AND is_summary=0",
    "SELECT id,entity_id,occurred_at,payload FROM content_events "
    "WHERE owner_id=?1 AND kind='productivity' ORDER BY rowid DESC",
    "SELECT report FROM migration_reports WHERE version=11 AND ?1 IS NOT NULL",
};

std::string id_of(const char* kind, int n) {
    char text[40];
    std::snprintf(text, sizeof text, "%s-%04d-4000-8000-%012d", kind, n / 10000, n);
    return text;
}
std::string task_id(int i) { return id_of("0000aaaa", i); }
std::string plan_id(int i) { return id_of("0000bbbb", i); }
std::string project_id(int i) { return id_of("0000cccc", i); }

void fill(Connection& connection, const std::string& owner, const Sizes& sizes) {
    auto run = [&](const std::string& sql) {
        if (auto done = connection.execute(sql); !done) fail(sql + ": " + done.error().text());
    };
    const std::string o = "'" + owner + "'";
    run("BEGIN");
    run("INSERT INTO workspace_settings(owner_id,time_zone) VALUES(" + o + ",'Asia/Shanghai')");
    for (int l = 0; l < 20; ++l) {
        run("INSERT INTO labels(id,owner_id,name) VALUES('" + id_of("0000eeee", l) + "'," + o +
            ",'标签" + std::to_string(l) + "')");
    }
    for (int p = 0; p < sizes.projects; ++p) {
        run("INSERT INTO projects(id,owner_id,name,outcome,priority,version,created_at) VALUES('" +
            project_id(p) + "'," + o + ",'项目 " + std::to_string(p) +
            "','完成的样子',1,0,'2026-01-0" + std::to_string(1 + p % 9) + "T08:00:00.000Z')");
        for (int s = 0; s < 2; ++s) {
            run("INSERT INTO sections(id,project_id,name,rank) VALUES('" +
                id_of("0000ffff", 2 * p + s) + "','" + project_id(p) + "','分区'," +
                std::to_string(s) + ")");
        }
    }
    for (int i = 0; i < sizes.tasks; ++i) {
        char created[32];
        std::snprintf(created, sizeof created, "2026-01-01T%02d:%02d:%02d.000Z", i / 3600 % 24,
                      i / 60 % 60, i % 60);
        const std::string project =
            i % 2 == 0 ? "'" + project_id(i % sizes.projects) + "'" : "NULL";
        run("INSERT INTO tasks(id,owner_id,title,project_id,source,created_at,task_rank,notes) "
            "VALUES('" +
            task_id(i) + "'," + o + ",'任务 " + std::to_string(i) + "'," + project +
            ",'temporary','" + created + "'," + std::to_string(i % 100) + ",'备注')");
        if (i % 2 == 1) {
            for (int l = 0; l < 2; ++l) {
                run("INSERT INTO task_labels(task_id,label_id) VALUES('" + task_id(i) + "','" +
                    id_of("0000eeee", (i + l) % 20) + "')");
            }
        }
        for (int day = 1; day <= 2; ++day) {
            run("INSERT INTO daily_plan_items(id,owner_id,task_id,execution_date,time_zone,"
                "created_at) VALUES('" +
                plan_id(2 * i + day - 1) + "'," + o + ",'" + task_id(i) + "','2026-01-1" +
                std::to_string(day) + "','UTC','" + created + "')");
        }
    }
    for (int j = 0; j < sizes.journal; ++j) {
        const std::string at = "2026-01-0" + std::to_string(1 + j % 9) + "T1" +
                               std::to_string(j % 10) + ":00:00+08:00";
        const std::string entity =
            j % 4 == 0 ? project_id(j % sizes.projects) : task_id(j % sizes.tasks);
        run("INSERT INTO content_events(id,owner_id,entity_id,kind,occurred_at,payload) VALUES('" +
            id_of("0000c0c0", j) + "'," + o + ",'" + entity + "','productivity','" + at +
            "','{\"action\":{\"type\":\"task\",\"title\":\"任务\"}}')");
        run("INSERT INTO project_events(id,owner_id,project_id,kind,occurred_at,payload) VALUES('" +
            id_of("0000e0e0", j) + "'," + o + ",'" + project_id(j % sizes.projects) +
            "','project_saved','" + at + "','{}')");
    }
    run("COMMIT");
    run("ANALYZE");
}

// ---- the whole snapshot by plain statements and the JSON library ------------------------------

// The snapshot's lists as plain statements (the same rows in the same order as ours: the reads
// above, the projects with the snapshot's own ranking of change times), each column read with
// sqlite3_column_* into a nlohmann::json member, the stored JSON texts parsed; the answer written
// by nlohmann::json's dump. Each binds the owner as ?1.
const char* const kPlainProjects =
    "WITH live AS (SELECT id, created_at FROM projects WHERE owner_id=?1 AND deleted_at IS NULL),"
    " candidates(project_id, at, source) AS ("
    "SELECT id, created_at, 0 FROM live"
    " UNION ALL SELECT e.project_id, e.occurred_at, 1 FROM project_events e"
    " WHERE e.owner_id=?1 AND e.project_id IN (SELECT id FROM live)"
    " UNION ALL SELECT c.entity_id, c.occurred_at, 2 FROM content_events c"
    " WHERE c.owner_id=?1 AND c.entity_id IN (SELECT id FROM live)"
    " UNION ALL SELECT m.id, m.updated_at, 3 FROM lan_entities m"
    " WHERE m.kind='project' AND m.id IN (SELECT id FROM live)),"
    " ranked AS (SELECT project_id, at, row_number() OVER (PARTITION BY project_id"
    " ORDER BY julianday(at) DESC NULLS LAST, source, at DESC) AS n FROM candidates),"
    " latest AS (SELECT project_id, at FROM ranked WHERE n=1)"
    " SELECT p.id,p.name,p.outcome,p.target_date,p.created_at,coalesce(l.at,p.created_at),"
    "CASE WHEN p.canceled=1 THEN 'cancelled' ELSE p.status END,p.version,p.plan_version,"
    "p.focused,p.archived_at FROM projects p LEFT JOIN latest l ON l.project_id=p.id"
    " WHERE p.owner_id=?1 AND p.deleted_at IS NULL ORDER BY p.created_at, p.id";

using nlohmann::json;

json column_value(sqlite3_stmt* stmt, int i) {
    switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_INTEGER:
            return sqlite3_column_int64(stmt, i);
        case SQLITE_FLOAT:
            return sqlite3_column_double(stmt, i);
        case SQLITE_NULL:
            return nullptr;
        default:
            return std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                               static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)));
    }
}

// A column holding stored JSON text: its value, null for NULL.
json stored_json(sqlite3_stmt* stmt, int i) {
    if (sqlite3_column_type(stmt, i) == SQLITE_NULL) return nullptr;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
    return json::parse(text, text + sqlite3_column_bytes(stmt, i));
}

// Every row of `stmt` as an object of `keys` (one per column, in order), the columns named in
// `stored` parsed as JSON.
void bind_owner(sqlite3_stmt* stmt, const std::string& owner) {
    sqlite3_bind_text(stmt, 1, owner.data(), static_cast<int>(owner.size()), SQLITE_STATIC);
}

json plain_rows(sqlite3_stmt* stmt, const std::string& owner,
                const std::vector<const char*>& keys, const std::vector<int>& stored = {}) {
    bind_owner(stmt, owner);
    json rows = json::array();
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        json row = json::object();
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const int c = static_cast<int>(i);
            const bool is_stored = std::find(stored.begin(), stored.end(), c) != stored.end();
            row[keys[i]] = is_stored ? stored_json(stmt, c) : column_value(stmt, c);
        }
        rows.push_back(std::move(row));
    }
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return rows;
}

struct PlainSnapshot {
    explicit PlainSnapshot(Direct& direct)
        : direct(direct),
          settings(direct.prepare(kBaseReads[0])),
          tasks(direct.prepare(kBaseReads[1])),
          projects(direct.prepare(kPlainProjects)),
          sections(direct.prepare(kBaseReads[3])),
          labels(direct.prepare(kBaseReads[4])),
          days(direct.prepare(kBaseReads[5])),
          plans(direct.prepare(kBaseReads[6])),
          events(direct.prepare(kBaseReads[7])),
          report(direct.prepare("SELECT report FROM migration_reports WHERE version=11")) {}
    ~PlainSnapshot() {
        for (sqlite3_stmt* s : {settings, tasks, projects, sections, labels, days, plans, events,
                                report})
            sqlite3_finalize(s);
    }

    json task_rows(const std::string& owner) {
        bind_owner(tasks, owner);
        json rows = json::array();
        while (sqlite3_step(tasks) == SQLITE_ROW) {
            const bool waiting = sqlite3_column_int64(tasks, 8) == 1;
            json status = column_value(tasks, 7);
            json shown = status;
            if (waiting && status != "completed" && status != "cancelled") shown = "waiting";
            json labels_of = json::array();
            if (sqlite3_column_type(tasks, 21) != SQLITE_NULL) {
                std::string_view list(reinterpret_cast<const char*>(sqlite3_column_text(tasks, 21)),
                                      static_cast<std::size_t>(sqlite3_column_bytes(tasks, 21)));
                for (std::size_t at = 0; at <= list.size();) {
                    const std::size_t end = std::min(list.find(',', at), list.size());
                    labels_of.push_back(std::string(list.substr(at, end - at)));
                    at = end + 1;
                }
            }
            rows.push_back(json{{"id", column_value(tasks, 0)},
                                {"title", column_value(tasks, 1)},
                                {"notes", column_value(tasks, 2)},
                                {"completionCriteria", column_value(tasks, 3)},
                                {"projectId", column_value(tasks, 4)},
                                {"parentId", column_value(tasks, 5)},
                                {"sectionId", column_value(tasks, 6)},
                                {"rawStatus", std::move(status)},
                                {"waiting", waiting},
                                {"statusReason", column_value(tasks, 9)},
                                {"status", std::move(shown)},
                                {"version", column_value(tasks, 10)},
                                {"plan", stored_json(tasks, 11)},
                                {"deadline", stored_json(tasks, 12)},
                                {"followUp", stored_json(tasks, 13)},
                                {"priority", column_value(tasks, 14)},
                                {"important", column_value(tasks, 15)},
                                {"waitingFor", column_value(tasks, 16)},
                                {"waitingNote", column_value(tasks, 17)},
                                {"completedAt", column_value(tasks, 18)},
                                {"createdAt", column_value(tasks, 19)},
                                {"rank", column_value(tasks, 20)},
                                {"labels", std::move(labels_of)}});
        }
        sqlite3_reset(tasks);
        sqlite3_clear_bindings(tasks);
        return rows;
    }

    std::string text(const std::string& owner) {
        direct.exec("BEGIN");
        json answer = json::object();
        answer["settings"] = plain_rows(settings, owner, {"timeZone", "version"});
        answer["tasks"] = task_rows(owner);
        answer["projects"] =
            plain_rows(projects, owner,
                       {"id", "name", "outcome", "targetDate", "createdAt", "updatedAt", "status",
                        "version", "planVersion", "focused", "archivedAt"});
        answer["sections"] =
            plain_rows(sections, owner, {"id", "projectId", "name", "rank", "version"});
        answer["labels"] = plain_rows(labels, owner, {"id", "name", "version"});
        answer["days"] =
            plain_rows(days, owner, {"date", "outcome", "closing", "focusIds", "version"}, {3});
        answer["legacyPlans"] = plain_rows(plans, owner, {"taskId", "date", "focus", "rank"});
        answer["events"] =
            plain_rows(events, owner, {"id", "entityId", "occurredAt", "payload"}, {3});
        if (sqlite3_step(report) != SQLITE_ROW) fail("the baseline read no report");
        answer["migrationReport"] = column_value(report, 0);
        sqlite3_reset(report);
        direct.exec("COMMIT");
        return answer.dump();
    }

    Direct& direct;
    sqlite3_stmt *settings, *tasks, *projects, *sections, *labels, *days, *plans, *events, *report;
};

// Adds tasks `from` to `to` - 1 of the same shape as fill's, by set statements.
void grow(Connection& connection, const std::string& owner, int projects, int from, int to) {
    auto run = [&](const std::string& sql) {
        if (auto done = connection.execute(sql); !done) fail(sql + ": " + done.error().text());
    };
    const std::string o = "'" + owner + "'";
    const std::string numbers = "WITH RECURSIVE n(i) AS (SELECT " + std::to_string(from) +
                                " UNION ALL SELECT i+1 FROM n WHERE i+1<" + std::to_string(to) +
                                ") ";
    const std::string task = "printf('0000aaaa-%04d-4000-8000-%012d',i/10000,i)";
    run("BEGIN");
    run(numbers +
        "INSERT INTO tasks(id,owner_id,title,project_id,source,created_at,task_rank,notes) "
        "SELECT " +
        task + "," + o +
        ",'任务 '||i,CASE WHEN i%2=0 THEN printf('0000cccc-0000-4000-8000-%012d',i%" +
        std::to_string(projects) + ") END,'temporary',printf('2026-01-01T%02d:%02d:%02d.000Z',"
        "i/3600%24,i/60%60,i%60),i%100,'备注' FROM n");
    run(numbers + "INSERT INTO task_labels(task_id,label_id) SELECT " + task +
        ",printf('0000eeee-0000-4000-8000-%012d',(i+l.k)%20) FROM n JOIN (SELECT 0 AS k UNION ALL "
        "SELECT 1) l WHERE i%2=1");
    run(numbers +
        "INSERT INTO daily_plan_items(id,owner_id,task_id,execution_date,time_zone,created_at) "
        "SELECT printf('0000bbbb-%04d-4000-8000-%012d',(2*i+d.k)/10000,2*i+d.k)," +
        o + "," + task +
        ",'2026-01-1'||(1+d.k),'UTC',printf('2026-01-01T%02d:%02d:%02d.000Z',i/3600%24,i/60%60,"
        "i%60) FROM n JOIN (SELECT 0 AS k UNION ALL SELECT 1) d");
    run("COMMIT");
    run("ANALYZE");
}

struct Row {
    std::string measure;
    std::vector<double> ours;
    std::vector<double> baseline;
    double target;
    std::vector<double> floor;  // a dispatched row's baseline, run on a command worker
};

// `worker_state`, for a command timed through the dispatcher: the baseline is also timed run on
// a command worker, as a third side, for the row's floor.
Row measure(const std::string& name, double target, const Sizes& sizes, std::mt19937_64& random,
            const std::function<void()>& ours, const std::function<void()>& base,
            AppState* worker_state = nullptr) {
    Row row{name, {}, {}, target, {}};
    auto block = [&](const std::function<void()>& side, std::vector<double>& out, bool record) {
        for (int i = 0; i < sizes.block; ++i) {
            const auto start = Clock::now();
            side();
            if (record) out.push_back(elapsed_ms(start));
        }
    };
    // The sides take turns in a random order in every block.
    std::vector<std::pair<std::function<void()>, std::vector<double>*>> sides{
        {ours, &row.ours}, {base, &row.baseline}};
    if (worker_state) {
        sides.emplace_back([&] { bench::run_on_command_worker(*worker_state, base); },
                           &row.floor);
    }
    for (int b = 0; b < sizes.blocks; ++b) {
        std::shuffle(sides.begin(), sides.end(), random);
        for (auto& [side, out] : sides) block(side, *out, b > 0);
    }
    return row;
}

// The edit's statements as `run_edit_task` runs them, on the baseline's own task.
struct DirectEdit {
    explicit DirectEdit(Direct& direct)
        : direct(direct),
          replay(direct.prepare("SELECT payload,kind FROM sync_outbox WHERE operation_id=? AND "
                                "owner_id=?")),
          row(direct.prepare(
              "SELECT t.id,p.id,t.title,t.status_reason,(SELECT status FROM projects WHERE "
              "id=t.project_id AND owner_id=t.owner_id),t.important,t.deadline,p.execution_date,"
              "p.is_focus,p.focus_rank,p.day_period,p.day_rank,p.estimated_minutes,t.created_at,"
              "t.project_id,CASE WHEN t.waiting=1 THEN 'waiting' ELSE t.status END,t.source,"
              "t.version,t.active_completion_id,(SELECT execution_date FROM execution_records e "
              "WHERE e.id=t.active_completion_id AND e.revoked_at IS NULL) FROM tasks t JOIN "
              "daily_plan_items p ON p.task_id=t.id AND p.owner_id=t.owner_id WHERE "
              "p.is_summary=0 AND p.removed=0 AND p.id=? AND t.id=? AND p.owner_id=?")),
          zone(direct.prepare("SELECT time_zone FROM daily_plan_items WHERE id=? AND owner_id=?")),
          taken(direct.prepare("SELECT EXISTS(SELECT 1 FROM daily_plan_items WHERE owner_id=? "
                               "AND task_id=? AND execution_date=? AND id<>?)")),
          move(direct.prepare("UPDATE daily_plan_items SET execution_date=?,time_zone=? WHERE "
                              "id=? AND owner_id=?")),
          rename(direct.prepare(
              "UPDATE tasks SET title=?,version=version+1 WHERE id=? AND owner_id=?")),
          event(direct.prepare("INSERT INTO domain_events(id,owner_id,task_id,kind,occurred_at,"
                               "payload) VALUES(?,?,?,'task_edited',?,?)")),
          outbox(direct.prepare("INSERT INTO sync_outbox(operation_id,owner_id,device_id,"
                                "protocol_version,kind,payload,created_at) "
                                "VALUES(?,?,?,1,'edit_task',?,?)")),
          answer(direct.prepare(
              "SELECT t.id,p.id,t.title,t.status_reason,(SELECT status FROM projects WHERE "
              "id=t.project_id AND owner_id=t.owner_id),t.important,t.deadline,p.execution_date,"
              "p.is_focus,p.focus_rank,p.day_period,p.day_rank,p.estimated_minutes,t.created_at,"
              "t.project_id,CASE WHEN t.waiting=1 THEN 'waiting' ELSE t.status END,t.source,"
              "t.version,t.active_completion_id,(SELECT execution_date FROM execution_records e "
              "WHERE e.id=t.active_completion_id AND e.revoked_at IS NULL) FROM tasks t JOIN "
              "daily_plan_items p ON p.task_id=t.id AND p.owner_id=t.owner_id WHERE p.id=? AND "
              "p.owner_id=?")) {}

    // The edit as the command does it, in plain form: the argument text parsed, the version
    // compared, the event's payload built from the row before the move and the command, and the
    // answer row written as JSON text, all by nlohmann::json. Answers the answer text.
    std::string run(const std::string& argument, const std::string& owner,
                    const std::string& device) {
        const json parsed = json::parse(argument);
        const json& command = parsed.at("command");
        const std::string op = command.at("operationId"), task = command.at("taskId"),
                          plan = command.at("planId"), date = command.at("executionDate"),
                          zone_to = command.at("timeZone"), at = command.at("occurredAt");
        const std::string operation_text = command.dump();
        direct.exec("BEGIN");
        step_all(replay, {op, owner});
        json before = item_row(row, {plan, task, owner});
        if (before.is_null() || before.at("version") != command.at("expectedVersion"))
            fail("baseline edit row");
        const std::vector<std::string> zone_args{plan, owner};  // bound without a copy
        bind_texts(zone, zone_args);
        if (sqlite3_step(zone) != SQLITE_ROW) fail("baseline zone");
        const json before_zone = column_value(zone, 0);
        sqlite3_reset(zone);
        sqlite3_clear_bindings(zone);
        step_all(taken, {owner, task, date, plan});
        step_all(move, {date, zone_to, plan, owner});
        step_all(rename, {command.at("title").get<std::string>(), task, owner});
        const json payload = {{"afterVersion", before.at("version").get<std::int64_t>() + 1},
                              {"before", std::move(before)},
                              {"beforeTimeZone", before_zone},
                              {"command", command}};
        step_all(event, {op, owner, task, at, payload.dump()});
        step_all(outbox, {op, owner, device, operation_text, at});
        const json answered = item_row(answer, {plan, owner});
        direct.exec("COMMIT");
        return answered.dump();
    }

    // The plan item row of `stmt` (the columns of `row` and `answer`) as an object; null
    // without a row.
    static json item_row(sqlite3_stmt* stmt, const std::vector<std::string>& args) {
        static const char* const keys[] = {
            "taskId",    "planId",     "title",        "statusReason", "projectStatus",
            "important", "deadline",   "executionDate", "isFocus",     "focusRank",
            "dayPeriod", "dayRank",    "estimatedMinutes", "createdAt", "projectId",
            "status",    "source",     "version",      "activeCompletionId", "completionDate"};
        bind_texts(stmt, args);
        json item = nullptr;
        if (sqlite3_step(stmt) == SQLITE_ROW) {
            item = json::object();
            for (int c = 0; c < static_cast<int>(std::size(keys)); ++c) {
                json value = column_value(stmt, c);
                if (c == 5 || c == 8) value = value == 1;  // important, isFocus
                item[keys[c]] = std::move(value);
            }
        }
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        return item;
    }
    ~DirectEdit() {
        for (sqlite3_stmt* s : {replay, row, zone, taken, move, rename, event, outbox, answer})
            sqlite3_finalize(s);
    }

    Direct& direct;
    sqlite3_stmt *replay, *row, *zone, *taken, *move, *rename, *event, *outbox, *answer;
};

}  // namespace

int main(int argc, char** argv) {
    Sizes sizes;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) sizes = Sizes{200, 400, 10, 200, 3, 2, 3, 1};
    }
    // The commands run under the program's own process settings (its one allocator heap for all
    // threads above all), so that they cost what they cost in the program.
    apply_process_defaults();
    bench::DriverApp app =
        bench::start_driver_app("bench_productivity_snapshot", "tavrin-bench-snapshot-");
    AppState& state = *app.state;
    const std::string owner = app.database->owner_id;
    const std::string device = app.database->device_id;
    {
        auto connection = app.database->pool->acquire();
        if (!connection) fail(connection.error().text());
        fill(*connection, owner, sizes);
    }
    Direct direct(state.database.database_file);
    std::vector<sqlite3_stmt*> base_reads;
    for (const char* sql : kBaseReads) base_reads.push_back(direct.prepare(sql));

    // Both sides must read the same rows, list by list.
    CommandAnswer first = dispatch_and_wait(state, "productivity_snapshot", "{}");
    if (!first.result) fail("productivity_snapshot: " + first.result.error());
    const nlohmann::json snapshot = nlohmann::json::parse(*first.result);
    const char* const keys[] = {"settings", "tasks", "projects",    "sections",
                                "labels",   "days",  "legacyPlans", "events"};
    for (std::size_t k = 0; k < std::size(keys); ++k) {
        const std::size_t base = step_all(base_reads[k], {owner});
        if (snapshot[keys[k]].size() != base)
            fail(std::string(keys[k]) + ": the two sides read different rows (" +
                 std::to_string(snapshot[keys[k]].size()) + " and " + std::to_string(base) + ")");
    }
    if (snapshot["tasks"].size() != static_cast<std::size_t>(sizes.tasks) ||
        snapshot["legacyPlans"].size() != static_cast<std::size_t>(2 * sizes.tasks) ||
        snapshot["events"].size() != static_cast<std::size_t>(sizes.journal))
        fail("the snapshot answered other rows than the fixture holds");
    if (step_all(base_reads[8], {owner}) != 1) fail("the baseline read no report");

    // The plain form of the whole snapshot must write the same bytes as the command.
    PlainSnapshot plain(direct);
    auto same_answer_as_plain = [&] {
        CommandAnswer answer = dispatch_and_wait(state, "productivity_snapshot", "{}");
        if (!answer.result) fail("productivity_snapshot: " + answer.result.error());
        const std::string base = plain.text(owner);
        if (*answer.result != base)
            fail("the snapshot and the plain statements wrote different answers (" +
                 std::to_string(answer.result->size()) + " and " + std::to_string(base.size()) +
                 " bytes)");
    };
    same_answer_as_plain();

    std::mt19937_64 random(20260105);
    std::vector<Row> rows;
    auto plain_snapshot = [&] {
        if (plain.text(owner).empty()) fail("empty baseline answer");
    };
    const std::string label = std::to_string(sizes.tasks) + " tasks";
    const std::string same_work = " (baseline: plain statements + nlohmann::json)";
    rows.push_back(measure(
        "productivity_snapshot, " + label + same_work, 1.5, sizes, random,
        [&] {
            CommandAnswer answer = dispatch_and_wait(state, "productivity_snapshot", "{}");
            if (!answer.result) fail("productivity_snapshot: " + answer.result.error());
        },
        plain_snapshot));
    // The same read without the hop to a command thread.
    rows.push_back(measure(
        "productivity_snapshot, store and answer text, " + label + same_work, 1.5, sizes, random,
        [&] {
            auto value = read_productivity_snapshot(*app.database);
            if (!value) fail(value.error().text());
            if (payload::write_json(*value).empty()) fail("empty answer");
        },
        plain_snapshot));

    // The edit moves task 0's first item between two free days; the baseline does the same to
    // task 1's with the same argument text.
    int edits = 0;
    std::int64_t versions[2] = {0, 0};
    auto edit_argument = [&](int task) {
        const std::int64_t version = versions[task]++;
        const nlohmann::json command = {{"operationId", id_of("0000dddd", ++edits)},
                                        {"taskId", task_id(task)},
                                        {"planId", plan_id(2 * task)},
                                        {"expectedVersion", version},
                                        {"title", "买菜和水果"},
                                        {"executionDate", version % 2 ? "2026-01-21" : "2026-01-20"},
                                        {"timeZone", "Europe/Berlin"},
                                        {"occurredAt", "2026-01-05T10:00:00.000Z"}};
        return nlohmann::json{{"command", command}}.dump();
    };
    DirectEdit direct_edit(direct);
    rows.push_back(measure(
        "edit_task, one move (baseline: plain statements + nlohmann::json)", 1.3, sizes, random,
        [&] {
            CommandAnswer answer = dispatch_and_wait(state, "edit_task", edit_argument(0));
            if (!answer.result) fail("edit_task: " + answer.result.error());
        },
        [&] {
            if (direct_edit.run(edit_argument(1), owner, device).empty()) fail("empty edit answer");
        },
        &state));

    // The whole snapshot on the large workspace against the plain statements and the JSON
    // library, which must write the same bytes.
    {
        auto connection = app.database->pool->acquire();
        if (!connection) fail(connection.error().text());
        grow(*connection, owner, sizes.projects, sizes.tasks, sizes.large_tasks);
    }
    same_answer_as_plain();
    const std::string large = std::to_string(sizes.large_tasks) + " tasks";
    Sizes large_sizes = sizes;
    large_sizes.blocks = sizes.large_blocks;
    large_sizes.block = sizes.large_block;
    rows.push_back(measure(
        "productivity_snapshot, " + large + same_work, 1.3, large_sizes, random,
        [&] {
            CommandAnswer answer = dispatch_and_wait(state, "productivity_snapshot", "{}");
            if (!answer.result) fail("productivity_snapshot: " + answer.result.error());
        },
        plain_snapshot));

    std::cout << "| measure | ours p50 | ours p99 | baseline p50 | baseline p99 | p50 ratio | "
                 "target | result |\n|---|---|---|---|---|---|---|---|\n";
    for (const Row& row : rows) {
        const double om = percentile(row.ours, 0.5), bm = percentile(row.baseline, 0.5);
        std::printf("| %s | %.3f ms | %.3f ms | %.3f ms | %.3f ms | %.2f | <= %.1f | %s |\n",
                    row.measure.c_str(), om, percentile(row.ours, 0.99), bm,
                    percentile(row.baseline, 0.99), om / bm, row.target,
                    om / bm > row.target ? "OVER" : "ok");
        if (!row.floor.empty()) bench::print_worker_floor(om, row.floor, row.target);
    }
    for (sqlite3_stmt* read : base_reads) sqlite3_finalize(read);
    std::filesystem::remove_all(bench::driver_run().root);
    return 0;
}
