/*
 * Creates, updates and lists an owner's projects. A save passes its checks, then inside one
 * journaled operation reads the live row, compares versions, writes the project and stores an
 * event with the row as it was before. That read has to precede the write, for both the version
 * check and the event depend on the old state. Both queries return the same columns, which
 * ProjectRow's field table matches by name.
 */
#include "store/projects/projects.h"

#include <optional>
#include <string>

#include "payload/payload.h"
#include "store/operation_journal.h"
#include "store/text_chars.h"
#include "store/validation.h"
#include "time/calendar_date.h"

namespace {

// The shown status reads "cancelled" for the cancel flag, whatever the stored status.
constexpr std::string_view kLiveProject =
    "SELECT CASE WHEN canceled=1 THEN 'cancelled' ELSE status END AS status,archived_at,focused,"
    "plan_version,id,name,outcome,target_date,priority,version FROM projects "
    "WHERE id=? AND owner_id=? AND deleted_at IS NULL";
constexpr std::string_view kLiveProjects =
    "SELECT CASE WHEN canceled=1 THEN 'cancelled' ELSE status END AS status,archived_at,focused,"
    "plan_version,id,name,outcome,target_date,priority,version FROM projects "
    "WHERE owner_id=? AND deleted_at IS NULL ORDER BY created_at,id";
// A new project starts at version 0, the number its first update has to expect.
constexpr std::string_view kProjectInsert =
    "INSERT INTO projects(id,owner_id,name,outcome,target_date,priority,version,created_at) "
    "VALUES(?,?,?,?,?,?,0,?)";
constexpr std::string_view kProjectUpdate =
    "UPDATE projects SET name=?,outcome=?,target_date=?,priority=?,version=version+1 "
    "WHERE id=? AND owner_id=?";

// Checks only the command. Priority may be 0, 1 or 2, and an expected version of 0 is valid, being
// that of a project never updated.
StoreResult<void> validate_save(const SaveProjectCommand& command) {
    TRY(validate_operation_stamp(command.operation_id, command.occurred_at));
    if (!is_identifier_text(command.project_id)) {
        return fail(StoreError::technical("Invalid project"));
    }
    const bool blank_name = trim_unicode_white_space(command.name).empty();
    const bool bad_priority = command.priority < 0 || command.priority > 2;
    const bool bad_version = command.expected_version && *command.expected_version < 0;
    if (blank_name || bad_priority || bad_version) {
        return fail(StoreError::technical("Invalid project fields"));
    }
    // The parsed date is dropped; the call is there to refuse text that is no date.
    if (command.target_date) TRY(parse_iso_date(*command.target_date));
    return {};
}

// An empty optional means no live row: a deleted project and one of another owner look the same as
// an unknown id.
StoreResult<std::optional<ProjectRow>> read_live_project(Connection& connection,
                                                         std::string_view owner_id,
                                                         std::string_view project_id) {
    auto statement = TRY(connection.prepare(kLiveProject));
    statement.bind_all(project_id, owner_id);
    if (!TRY(statement.step())) return std::optional<ProjectRow>();
    return TRY(read_record<ProjectRow>(statement));
}

// The "project_saved" payload: the row before the save (null for a new project) and the command,
// both as value trees, so every object lists its keys in byte order.
std::string saved_event_payload(const std::optional<ProjectRow>& before,
                                const SaveProjectCommand& command) {
    payload::Json event = payload::Json::object();
    // A missing row becomes an explicit null, so the key is present for new projects too.
    event["before"] = before ? payload::to_value(*before) : payload::Json(nullptr);
    event["command"] = payload::to_value(command);
    return payload::write_json(event);
}

}  // namespace

// Decides between insert and update by whether a live row exists, not by the command alone.
StoreResult<void> save_project(OpenDatabase& database, const SaveProjectCommand& command) {
    TRY(validate_save(command));
    const std::string operation_text = payload::write_text(command);
    const std::string_view owner = database.owner_id;
    // The columns get the trimmed texts, the journal and event the command as sent. Only the name
    // must be non-empty; an outcome may trim to nothing.
    const std::string_view name = trim_unicode_white_space(command.name);
    const std::string_view outcome = trim_unicode_white_space(command.outcome);

    // The event needs the row read inside the transaction, so the operation writes it itself.
    const JournalEntry entry{.operation_id = command.operation_id,
                             .kind = "save_project",
                             .payload = operation_text,
                             .created_at = command.occurred_at,
                             .event = std::nullopt};
    return run_journaled(
        database, entry,
        [&](Connection& connection) -> StoreResult<void> {
            const auto before = TRY(read_live_project(connection, owner, command.project_id));
            // An empty expected version never equals a number. With version 3 live, only 3 passes,
            // and 2 or none conflicts; with no live row, only none passes. So a create cannot
            // overwrite a live project.
            const bool matches =
                before ? command.expected_version == before->version : !command.expected_version;
            if (!matches) return fail(StoreError::state_conflict());
            if (before) {
                // Raises the version by one: with 3 expected the row ends at 4, and another save
                // still expecting 3 conflicts.
                TRY(run_statement(connection, kProjectUpdate, name, outcome, command.target_date,
                                  command.priority, command.project_id, owner));
            } else {
                TRY(run_statement(connection, kProjectInsert, command.project_id, owner, name,
                                  outcome, command.target_date, command.priority,
                                  command.occurred_at));
            }
            const std::string event_payload = saved_event_payload(before, command);
            // Uses the operation id as the event id, which fits because a save writes one event.
            return insert_event(connection, owner,
                                EventRow{.table = EventTable::project_events,
                                         .id = command.operation_id,
                                         .kind = "project_saved",
                                         .subject = command.project_id,
                                         .occurred_at = command.occurred_at,
                                         .payload = event_payload});
        },
        no_answer);
}

StoreResult<std::vector<ProjectRow>> list_projects(OpenDatabase& database) {
    return with_connection(*database.pool,
                           [&](Connection& connection) -> StoreResult<std::vector<ProjectRow>> {
                               auto statement = TRY(connection.prepare(kLiveProjects));
                               statement.bind_all(database.owner_id);
                               return read_records<ProjectRow>(statement);
                           });
}
