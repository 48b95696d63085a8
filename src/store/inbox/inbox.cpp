/*
 * Captures a task by title and lists the open tasks that have no project, plan value or live daily
 * plan item. A capture is checked first, then written out as payload text, and the task insert is
 * handed to the journal as a callback. The list is a plain read on a pooled connection.
 */
#include "store/inbox/inbox.h"

#include "payload/payload.h"
#include "platform/uuid.h"
#include "store/inbox/inbox_payloads.h"
#include "store/open_database.h"
#include "store/operation_journal.h"
#include "store/text_chars.h"
#include "store/validation.h"

namespace {

// The four placeholders take id, owner, title and time in that order; columns not named here get
// their schema defaults.
constexpr std::string_view kTaskInsert =
    "INSERT INTO tasks(id,owner_id,title,status,source,created_at) "
    "VALUES(?,?,?,'todo','temporary',?)";
// Waiting tasks (status "todo" with the waiting flag) stay out of the inbox.
constexpr std::string_view kInboxSelect =
    "SELECT t.id AS task_id,t.title,t.version,t.created_at,t.important FROM tasks t WHERE "
    "t.owner_id=? AND t.deleted_at IS NULL AND t.status='todo' AND t.waiting=0 AND "
    "t.project_id IS NULL AND t.plan_value IS NULL AND NOT EXISTS(SELECT 1 FROM "
    "daily_plan_items p WHERE p.owner_id=t.owner_id AND p.task_id=t.id AND p.removed=0 AND "
    "p.is_summary=0) ORDER BY t.created_at,t.id";

}  // namespace

StoreResult<void> capture_inbox_task(OpenDatabase& database, const InboxCommand& command) {
    if (auto valid = validate_operation_stamp(command.operation_id, command.occurred_at); !valid)
        return valid;
    if (!parse_uuid(command.task_id)) return fail(StoreError::technical("Invalid task ID"));
    // The insert stores this trimmed title, while the payload is written from the command as it
    // came. A title of white space alone trims to nothing and is refused.
    const std::string_view title = trim_unicode_white_space(command.title);
    if (title.empty()) return fail(StoreError::technical("Title required"));
    const std::string payload_text = payload::write_text(command);
    // The entry and its event share the operation id, time and payload text, so one can be matched
    // to the other.
    const JournalEntry entry{.operation_id = command.operation_id,
                             .kind = "capture_inbox",
                             .payload = payload_text,
                             .created_at = command.occurred_at,
                             .event = EventRow{.table = EventTable::domain_events,
                                               .id = command.operation_id,
                                               .kind = "inbox_captured",
                                               .subject = command.task_id,
                                               .occurred_at = command.occurred_at,
                                               .payload = payload_text}};
    return run_journaled(
        database, entry,
        [&](Connection& connection) {
            // Uses the connection the journal passes in, not one of its own.
            return run_statement(connection, kTaskInsert, command.task_id, database.owner_id, title,
                                 command.occurred_at);
        },
        no_answer);
}

StoreResult<std::vector<InboxTaskRow>> list_inbox_tasks(OpenDatabase& database) {
    return with_connection(*database.pool,
                           [&](Connection& connection) -> StoreResult<std::vector<InboxTaskRow>> {
                               auto select = connection.prepare(kInboxSelect);
                               // Checked by hand because select is dereferenced right below.
                               if (!select) return tl::unexpected(select.error());
                               select->bind_all(database.owner_id);
                               return read_records<InboxTaskRow>(*select);
                           });
}
