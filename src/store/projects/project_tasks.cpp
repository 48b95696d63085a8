/*
 * Adds new tasks to a project, moves an unassigned task into one, and lists a project's tasks.
 * Both writes check what they can without the database, render the command once as text, and then
 * hand run_journaled an entry and a lambda holding the reads and writes. They differ in their
 * events: the batch insert writes one per task itself, while the assignment gives its single event
 * to the journal. The listing writes nothing and needs only a pooled connection.
 */
#include "store/projects/project_tasks.h"

#include <cstdint>
#include <string>

#include "payload/payload.h"
#include "platform/uuid.h"
#include "store/operation_journal.h"
#include "store/text_chars.h"
#include "store/validation.h"

namespace {

constexpr std::string_view kLiveProject =
    "SELECT EXISTS(SELECT 1 FROM projects WHERE id=? AND owner_id=? AND deleted_at IS NULL)";
// Trashed top-level tasks keep their rank, so new tasks never take it again.
constexpr std::string_view kNextTopLevelRank =
    "SELECT COALESCE(MAX(task_rank)+1,0) FROM tasks WHERE owner_id=? AND project_id=? AND "
    "parent_task_id IS NULL";
// Leaves parent_task_id out, which makes the row a top-level task; the version too is left to the
// schema.
constexpr std::string_view kTaskInsert =
    "INSERT INTO tasks(id,owner_id,title,project_id,status,source,created_at,task_rank) "
    "VALUES(?,?,?,?,'todo','temporary',?,?)";

constexpr std::string_view kTaskProjectSelect =
    "SELECT project_id,version FROM tasks WHERE id=? AND owner_id=?";
constexpr std::string_view kTaskProjectUpdate =
    "UPDATE tasks SET project_id=?,version=version+1 WHERE id=? AND owner_id=?";

// One statement: the tasks through `tasks_by_project`, each sub-read through a key of its table
// and bound to the task's owner. The plan day and the estimate come from one lookup of the
// task's newest live item (neither removed nor a summary, newest by time, then by insertion);
// without an estimate there, the task's own default stands.
constexpr std::string_view kProjectTaskRows =
    "SELECT t.status_reason,s.start_date AS planned_start,s.end_date AS planned_end,"
    "(SELECT json_group_array(d.predecessor_id) FROM task_dependencies d "
    "WHERE d.owner_id=t.owner_id AND d.task_id=t.id) AS dependencies,"
    "t.parent_task_id,t.task_rank,"
    "EXISTS(SELECT 1 FROM daily_plan_items p WHERE p.owner_id=t.owner_id AND p.task_id=t.id "
    "AND p.is_summary=1) AS has_summary_plan,"
    "t.important,t.id AS task_id,t.title,t.version,t.created_at,"
    "CASE WHEN t.waiting=1 THEN 'waiting' ELSE t.status END AS status,"
    "i.execution_date,"
    "(SELECT e.execution_date FROM execution_records e WHERE e.id=t.active_completion_id AND "
    "e.owner_id=t.owner_id AND e.revoked_at IS NULL) AS completion_date,"
    "coalesce(i.estimated_minutes,t.default_estimated_minutes) AS estimated_minutes "
    "FROM tasks t LEFT JOIN project_schedules s ON s.owner_id=t.owner_id AND s.task_id=t.id "
    "LEFT JOIN daily_plan_items i ON i.rowid=(SELECT p.rowid FROM daily_plan_items p WHERE "
    "p.owner_id=t.owner_id AND p.task_id=t.id AND p.is_summary=0 AND p.removed=0 ORDER BY "
    "p.created_at DESC,p.rowid DESC LIMIT 1) "
    "WHERE t.owner_id=? AND t.project_id=? AND t.deleted_at IS NULL "
    "ORDER BY t.created_at,t.rowid";

// Refuses an empty batch, and refuses the whole batch for one bad task: a title of spaces alone
// trims to nothing and fails even when the other tasks are good.
StoreResult<void> validate_new_tasks(const AddProjectTasksCommand& command) {
    TRY(validate_operation_stamp(command.operation_id, command.occurred_at));
    if (command.tasks.empty()) return fail(StoreError::technical("Tasks required"));
    for (const NewProjectTask& task : command.tasks) {
        if (!is_identifier_text(task.task_id)) return fail(StoreError::technical("Invalid task"));
        if (trim_unicode_white_space(task.title).empty()) {
            return fail(StoreError::technical("Title required"));
        }
    }
    return {};
}

// What the assignment check needs: an empty project_id means the task belongs to no project.
struct TaskProject {
    std::optional<std::string> project_id;
    std::int64_t version = 0;
};

// Has three outcomes: an error when SQL fails, an empty optional when no row matches, and
// otherwise the project and version. A NULL project_id in a found row becomes an empty member, so
// it stays distinct from an unknown task.
StoreResult<std::optional<TaskProject>> read_task_project(Connection& connection,
                                                          std::string_view owner_id,
                                                          std::string_view task_id) {
    auto statement = TRY(connection.prepare(kTaskProjectSelect));
    statement.bind_all(task_id, owner_id);
    if (!TRY(statement.step())) return std::optional<TaskProject>();
    TaskProject found;
    found.project_id = TRY(statement.optional_text(0));
    found.version = TRY(statement.integer(1));
    return found;
}

// The "task_project_changed" payload; only a task without a project is assigned, so the
// project before is always null.
std::string project_changed_payload(const AssignProjectCommand& command) {
    payload::Json event = payload::Json::object();
    event["beforeProjectId"] = nullptr;
    event["command"] = payload::to_value(command);
    return payload::write_json(event);
}

}  // namespace

// Validates before the database work, then inserts the tasks in command order. TRY leaves the
// lambda at the first failing statement, so the tasks after it are not attempted.
StoreResult<void> add_project_tasks(OpenDatabase& database, const AddProjectTasksCommand& command) {
    TRY(validate_new_tasks(command));
    const std::string operation_text = payload::write_text(command);
    const std::string_view owner = database.owner_id;

    // Every event row is one per task, so the journal writes only the outbox row.
    const JournalEntry entry{.operation_id = command.operation_id,
                             .kind = "add_project_tasks",
                             .payload = operation_text,
                             .created_at = command.occurred_at,
                             .event = std::nullopt};
    return run_journaled(
        database, entry,
        [&](Connection& connection) -> StoreResult<void> {
            // This check comes first, because the rank query would answer 0 for an unknown project
            // just as it does for an empty one.
            if (!TRY(query_flag(connection, kLiveProject, command.project_id, owner))) {
                return fail(StoreError::technical("Project not found"));
            }
            auto next = TRY(connection.prepare(kNextTopLevelRank));
            next.bind_all(owner, command.project_id);
            TRY(next.step_one());
            // With top-level ranks 0 to 2 in use the query gives 3, and two new tasks take 3 and
            // 4; an empty project starts at 0.
            const std::int64_t base_rank = TRY(next.integer(0));
            std::int64_t rank = base_rank;
            for (const NewProjectTask& task : command.tasks) {
                // The stored title is trimmed, while the journaled command keeps it as it was
                // sent.
                TRY(run_statement(connection, kTaskInsert, task.task_id, owner,
                                  trim_unicode_white_space(task.title), command.project_id,
                                  command.occurred_at, rank++));
                // One operation can write several events here, so the operation id cannot serve as
                // the event id. The payload of each is the whole command, and the subject tells
                // which task it belongs to.
                const std::string event_id = new_uuid_v4();
                TRY(insert_event(connection, owner,
                                 EventRow{.table = EventTable::domain_events,
                                          .id = event_id,
                                          .kind = "project_task_created",
                                          .subject = task.task_id,
                                          .occurred_at = command.occurred_at,
                                          .payload = operation_text}));
            }
            return {};
        },
        no_answer);
}

// Builds the event payload up front, since its project before is fixed as null; that lets the
// journal write the event without a read.
StoreResult<void> assign_project(OpenDatabase& database, const AssignProjectCommand& command) {
    TRY(validate_operation_stamp(command.operation_id, command.occurred_at));
    const std::string operation_text = payload::write_text(command);
    const std::string event_payload = project_changed_payload(command);
    const std::string_view owner = database.owner_id;

    const JournalEntry entry{.operation_id = command.operation_id,
                             .kind = "assign_project",
                             .payload = operation_text,
                             .created_at = command.occurred_at,
                             .event = EventRow{.table = EventTable::domain_events,
                                               .id = command.operation_id,
                                               .kind = "task_project_changed",
                                               .subject = command.task_id,
                                               .occurred_at = command.occurred_at,
                                               .payload = event_payload}};
    return run_journaled(
        database, entry,
        [&](Connection& connection) -> StoreResult<void> {
            // A trashed task is read too: the schema refuses its change with its own text.
            const auto task = TRY(read_task_project(connection, owner, command.task_id));
            // The order matters: `task` is dereferenced only once it is known to hold a row. With
            // version 5 stored, a command expecting 4 conflicts, and so does one naming 5 when the
            // task already has a project.
            if (!task || task->version != command.expected_version || task->project_id) {
                return fail(StoreError::state_conflict());
            }
            // The statement has no version condition of its own and relies on the check above. It
            // raises the version by one, so a second command with the old expected version ends as
            // a conflict.
            return run_statement(connection, kTaskProjectUpdate, command.project_id,
                                 command.task_id, owner);
        },
        no_answer);
}

// An unknown project, or one of another owner, gives an empty list and no error, since the query
// only filters tasks.
StoreResult<std::vector<ProjectTaskRow>> list_project_tasks(OpenDatabase& database,
                                                            std::string_view project_id) {
    return with_connection(*database.pool,
                           [&](Connection& connection) -> StoreResult<std::vector<ProjectTaskRow>> {
                               // Tasks added in one batch share created_at, so the row id settles
                               // their order in the result.
                               auto statement = TRY(connection.prepare(kProjectTaskRows));
                               statement.bind_all(database.owner_id, project_id);
                               return read_records<ProjectTaskRow>(statement);
                           });
}
