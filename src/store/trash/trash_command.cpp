/*
 * Takes one trash command through validation, serialization and the journal, then lets the action
 * inside it do the work. The stamp check runs first, before anything is built or written. The
 * serialized command serves as the journal payload and as the event payload, so both hold the same
 * text. run_journaled gets a callback that visits the action with ActionRun, which forwards to the
 * settings, delete or restore code on the connection it is given.
 */
#include "store/trash/trash_command.h"

#include <string>
#include <variant>

#include "payload/payload.h"
#include "runtime/clock.h"
#include "store/open_database.h"
#include "store/operation_journal.h"
#include "store/trash/trash_delete.h"
#include "store/trash/trash_restore.h"
#include "store/trash/trash_settings.h"
#include "store/validation.h"

namespace {

constexpr std::string_view kKind = "trash";

struct ActionRun {
    Connection& connection;
    const TrashStamp& stamp;

    StoreResult<void> operator()(const TrashSettings& settings) const {
        return save_trash_settings(connection, stamp.owner_id, settings);
    }
    StoreResult<void> operator()(const TrashDelete& action) const {
        return delete_into_trash(connection, stamp, action);
    }
    StoreResult<void> operator()(const TrashRestore& action) const {
        return restore_from_trash(connection, stamp, action.batch_id, nullptr);
    }
    // A non-null list is what turns the same restore into the checked one; the unchecked overload
    // passes nullptr.
    StoreResult<void> operator()(const TrashRestoreChecked& action) const {
        return restore_from_trash(connection, stamp, action.batch_id,
                                  &action.expected_deleted_tasks);
    }
};

}  // namespace

StoreResult<void> run_trash_command(OpenDatabase& database, const TrashCommand& command) {
    TRY(validate_operation_stamp(command.operation_id, command.occurred_at));
    const std::string text = payload::write_text(command);
    const JournalEntry entry{.operation_id = command.operation_id,
                             .kind = kKind,
                             .payload = text,
                             .created_at = command.occurred_at,
                             .event = EventRow{.table = EventTable::content_events,
                                               .id = command.operation_id,
                                               .kind = kKind,
                                               .subject = command.operation_id,
                                               .occurred_at = command.occurred_at,
                                               .payload = text},
                             .immediate = true};
    // owner_id, operation_id and occurred_at are views into database and command, which both
    // outlive the call below.
    const TrashStamp stamp{.owner_id = database.owner_id,
                           .operation_id = command.operation_id,
                           .occurred_at = command.occurred_at,
                           .now = current_time()};
    return run_journaled(
        database, entry,
        [&](Connection& connection) {
            // TrashAction derives from std::variant, so the cast hands std::visit the plain
            // variant; an alternative without an ActionRun overload fails to compile.
            return std::visit(ActionRun{connection, stamp},
                              static_cast<const TrashAction::variant_type&>(command.action));
        },
        no_answer);
}
