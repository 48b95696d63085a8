#include "store/subtasks/subtasks.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "payload/payload.h"
#include "platform/uuid.h"
#include "store/operation_journal.h"
#include "store/subtasks/summary_conversion.h"
#include "store/text_chars.h"
#include "store/validation.h"

namespace {

constexpr std::string_view kParentSelect =
    "SELECT project_id,version,status FROM tasks WHERE id=? AND owner_id=?";
constexpr std::string_view kOpenPlanItems =
    "SELECT id FROM daily_plan_items WHERE task_id=? AND owner_id=? AND is_summary=0 AND "
    "removed=0";
// Trashed children keep their rank, so new children never take it again.
constexpr std::string_view kLastChildRank =
    "SELECT COALESCE(MAX(task_rank),0) FROM tasks WHERE owner_id=? AND parent_task_id=?";
constexpr std::string_view kSubtaskInsert =
    "INSERT INTO tasks(id,owner_id,title,project_id,parent_task_id,task_rank,status,source,"
    "created_at) VALUES(?,?,?,?,?,?,'todo','temporary',?)";

StoreResult<void> validate_subtasks(const AddSubtasksCommand& command) {
    TRY(validate_operation_stamp(command.operation_id, command.occurred_at));
    if (command.tasks.empty()) return fail(StoreError::technical("Tasks required"));
    for (const NewProjectTask& task : command.tasks) {
        if (!is_identifier_text(task.task_id)) {
            return fail(StoreError::technical("Invalid task ID"));
        }
        if (trim_unicode_white_space(task.title).empty()) {
            return fail(StoreError::technical("Title required"));
        }
    }
    return {};
}

struct Parent {
    std::optional<std::string> project_id;
    std::int64_t version = 0;
    std::string status;
};

StoreResult<Parent> read_parent(Connection& connection, std::string_view owner_id,
                                std::string_view task_id) {
    auto statement = TRY(connection.prepare(kParentSelect));
    statement.bind_all(task_id, owner_id);
    TRY(statement.step_one());
    Parent parent;
    parent.project_id = TRY(statement.optional_text(0));
    parent.version = TRY(statement.integer(1));
    parent.status = TRY(statement.text(2));
    return parent;
}

// The ids of the parent's open plan items, in the order the query gives them.
StoreResult<std::vector<std::string>> read_open_plan_items(Connection& connection,
                                                           std::string_view owner_id,
                                                           std::string_view task_id) {
    auto statement = TRY(connection.prepare(kOpenPlanItems));
    statement.bind_all(task_id, owner_id);
    std::vector<std::string> ids;
    while (TRY(statement.step())) ids.push_back(TRY(statement.text(0)));
    return ids;
}

StoreResult<std::int64_t> read_last_child_rank(Connection& connection, std::string_view owner_id,
                                               std::string_view parent_id) {
    auto statement = TRY(connection.prepare(kLastChildRank));
    statement.bind_all(owner_id, parent_id);
    TRY(statement.step_one());
    return statement.integer(0);
}

// Value trees, so every object lists its keys in byte order.
std::string created_event_payload(const AddSubtasksCommand& command, const NewProjectTask& task) {
    payload::Json event = payload::Json::object();
    event["operationId"] = command.operation_id;
    event["parentTaskId"] = command.parent_task_id;
    event["task"] = payload::to_value(task);
    return payload::write_json(event);
}

std::string split_event_payload(const AddSubtasksCommand& command,
                                const std::vector<std::string>& summary_plan_ids) {
    payload::Json event = payload::Json::object();
    event["command"] = payload::to_value(command);
    event["summaryPlanIds"] = summary_plan_ids;
    return payload::write_json(event);
}

}  // namespace

StoreResult<void> add_subtasks(OpenDatabase& database, const AddSubtasksCommand& command) {
    TRY(validate_subtasks(command));
    const std::string operation_text = payload::write_text(command);
    const std::string_view owner = database.owner_id;
    const std::string_view parent_id = command.parent_task_id;

    // The "task_split" event names the plan items found inside the transaction and follows the
    // children's events, so the operation writes every event row itself.
    const JournalEntry entry{.operation_id = command.operation_id,
                             .kind = "add_subtasks",
                             .payload = operation_text,
                             .created_at = command.occurred_at,
                             .event = std::nullopt};
    return run_journaled(
        database, entry,
        [&](Connection& connection) -> StoreResult<void> {
            const Parent parent = TRY(read_parent(connection, owner, parent_id));
            if (parent.version != command.expected_version) {
                return fail(StoreError::state_conflict());
            }
            if (parent.status != "todo") {
                return fail(StoreError::technical("Only pending tasks can be split"));
            }
            const auto open_items = TRY(read_open_plan_items(connection, owner, parent_id));
            if (!open_items.empty() && !command.confirm_summary_plan) {
                return fail(StoreError::coded("SUMMARY_CONFIRMATION_REQUIRED"));
            }
            TRY(convert_to_summary_task(connection, owner, parent_id));
            std::int64_t rank = TRY(read_last_child_rank(connection, owner, parent_id));
            for (const NewProjectTask& task : command.tasks) {
                TRY(run_statement(connection, kSubtaskInsert, task.task_id, owner,
                                  trim_unicode_white_space(task.title), parent.project_id,
                                  parent_id, ++rank, command.occurred_at));
                const std::string event_id = new_uuid_v4();
                const std::string event_payload = created_event_payload(command, task);
                TRY(insert_event(connection, owner,
                                 EventRow{.table = EventTable::domain_events,
                                          .id = event_id,
                                          .kind = "subtask_created",
                                          .subject = task.task_id,
                                          .occurred_at = command.occurred_at,
                                          .payload = event_payload}));
            }
            const std::string split_payload = split_event_payload(command, open_items);
            return insert_event(connection, owner,
                                EventRow{.table = EventTable::domain_events,
                                         .id = command.operation_id,
                                         .kind = "task_split",
                                         .subject = parent_id,
                                         .occurred_at = command.occurred_at,
                                         .payload = split_payload});
        },
        no_answer);
}
