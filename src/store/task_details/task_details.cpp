#include "store/task_details/task_details.h"

#include <optional>
#include <string>

#include "payload/payload.h"
#include "store/operation_journal.h"
#include "store/text_chars.h"
#include "store/validation.h"
#include "time/instant.h"
#include "time/time_zones.h"

namespace {

// Trashed tasks are read too: the schema refuses their update with its own text.
constexpr std::string_view kDetailsQuery =
    "SELECT id AS task_id,title,notes,completion_criteria,important,deadline,deadline_time_zone,"
    "default_estimated_minutes AS estimated_minutes,version,"
    "CASE WHEN waiting=1 THEN 'waiting' ELSE status END AS status,project_id "
    "FROM tasks WHERE id=? AND owner_id=?";
constexpr std::string_view kDetailsUpdate =
    "UPDATE tasks SET title=?,notes=?,completion_criteria=?,important=?,deadline=?,"
    "deadline_time_zone=?,default_estimated_minutes=?,version=version+1 "
    "WHERE id=? AND owner_id=?";

constexpr std::int64_t kMaxEstimatedMinutes = 1440;

StoreResult<TaskDetailsRow> read_details(Connection& connection, std::string_view owner_id,
                                         std::string_view task_id) {
    auto statement = TRY(connection.prepare(kDetailsQuery));
    statement.bind_all(task_id, owner_id);
    TRY(statement.step_one());
    return read_record<TaskDetailsRow>(statement);
}

// The stored deadline: the instant in UTC with "Z"; none when the command sets no deadline.
// The zone is checked before the deadline.
StoreResult<std::optional<std::string>> stored_deadline(const TaskDetailsCommand& command) {
    const auto& deadline = command.deadline;
    const auto& zone = command.deadline_time_zone;
    if (deadline.has_value() != zone.has_value()) {
        return fail(StoreError::technical("Deadline and time zone must be set together"));
    }
    if (!deadline) return std::optional<std::string>();
    if (!is_time_zone_name(*zone)) {
        return fail(StoreError::technical("Invalid deadline time zone"));
    }
    const auto instant = parse_instant(*deadline);
    if (!instant) return fail(StoreError::technical("Invalid deadline"));
    return std::optional<std::string>(utc_text(*instant));
}

// The checks in their order; the stored deadline when all pass.
StoreResult<std::optional<std::string>> validate_details(const TaskDetailsCommand& command) {
    TRY(validate_operation_stamp(command.operation_id, command.occurred_at));
    if (!is_identifier_text(command.task_id)) {
        return fail(StoreError::technical("Invalid task ID"));
    }
    const bool blank_title = trim_unicode_white_space(command.title).empty();
    const bool bad_version = command.expected_version < 0;
    const auto& minutes = command.estimated_minutes;
    const bool bad_minutes = minutes && (*minutes < 1 || *minutes > kMaxEstimatedMinutes);
    if (blank_title || bad_version || bad_minutes) {
        return fail(StoreError::technical("Invalid task details"));
    }
    return stored_deadline(command);
}

// The "task_details_saved" payload: the record before the save and the command, both as value
// trees, so every object lists its keys in byte order.
std::string saved_event_payload(const TaskDetailsRow& before, const TaskDetailsCommand& command) {
    payload::Json event = payload::Json::object();
    event["before"] = payload::to_value(before);
    event["command"] = payload::to_value(command);
    return payload::write_json(event);
}

}  // namespace

StoreResult<TaskDetailsRow> read_task_details(OpenDatabase& database, std::string_view task_id) {
    return with_connection(*database.pool, [&](Connection& connection) {
        return read_details(connection, database.owner_id, task_id);
    });
}

StoreResult<TaskDetailsRow> save_task_details(OpenDatabase& database,
                                              const TaskDetailsCommand& command) {
    const std::optional<std::string> deadline = TRY(validate_details(command));
    const std::string operation_text = payload::write_text(command);
    const std::string_view owner = database.owner_id;

    // The event holds the record read inside the transaction, so the operation writes it itself.
    const JournalEntry entry{.operation_id = command.operation_id,
                             .kind = "save_task_details",
                             .payload = operation_text,
                             .created_at = command.occurred_at,
                             .event = std::nullopt};
    return run_journaled(
        database, entry,
        [&](Connection& connection) -> StoreResult<void> {
            const TaskDetailsRow before = TRY(read_details(connection, owner, command.task_id));
            if (before.version != command.expected_version) {
                return fail(StoreError::state_conflict());
            }
            TRY(run_statement(connection, kDetailsUpdate, trim_unicode_white_space(command.title),
                              command.notes, command.completion_criteria, command.important,
                              deadline, command.deadline_time_zone, command.estimated_minutes,
                              command.task_id, owner));
            const std::string event_payload = saved_event_payload(before, command);
            return insert_event(connection, owner,
                                EventRow{.table = EventTable::domain_events,
                                         .id = command.operation_id,
                                         .kind = "task_details_saved",
                                         .subject = command.task_id,
                                         .occurred_at = command.occurred_at,
                                         .payload = event_payload});
        },
        [&](Connection& connection) { return read_details(connection, owner, command.task_id); });
}
