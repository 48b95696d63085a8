#include "store/content/content_command.h"

#include <variant>

#include "payload/payload.h"
#include "store/content/content_actions.h"
#include "store/database.h"
#include "store/open_database.h"
#include "store/operation_journal.h"
#include "store/validation.h"

namespace {

constexpr std::string_view kKind = "content";

StoreResult<std::string> apply_action(Connection& connection, const ContentFrame& frame,
                                      const ContentAction& action) {
    return std::visit(
        [&](const auto& variant) -> StoreResult<std::string> {
            using V = std::decay_t<decltype(variant)>;
            if constexpr (std::is_same_v<V, ContentCapture>) {
                return apply_capture(connection, frame, variant);
            } else if constexpr (std::is_same_v<V, ContentResolve>) {
                return apply_resolve(connection, frame, variant);
            } else if constexpr (std::is_same_v<V, ContentUndo>) {
                return apply_undo(connection, frame, variant);
            } else if constexpr (std::is_same_v<V, ContentContext>) {
                return apply_context(connection, frame, variant);
            } else {
                return apply_record(connection, frame, variant);
            }
        },
        static_cast<const ContentAction::variant_type&>(action));
}

}  // namespace

StoreResult<void> run_content_command(OpenDatabase& database, const ContentCommand& command) {
    TRY(validate_operation_stamp(command.operation_id, command.occurred_at));
    const std::string text = payload::write_text(command);
    const ContentFrame frame{database.owner_id, command.operation_id, command.occurred_at};
    // The journal row names the object the action changed, which an undo learns only from the
    // resolution it reads: the row is written last among the action's own writes.
    const JournalEntry entry{.operation_id = command.operation_id,
                             .kind = kKind,
                             .payload = text,
                             .created_at = command.occurred_at};
    return run_journaled(
        database, entry,
        [&](Connection& connection) -> StoreResult<void> {
            const std::string entity = TRY(apply_action(connection, frame, command.action));
            return insert_event(connection, frame.owner_id,
                                EventRow{.table = EventTable::content_events,
                                         .id = command.operation_id,
                                         .kind = kKind,
                                         .subject = entity,
                                         .occurred_at = command.occurred_at,
                                         .payload = text});
        },
        no_answer);
}
