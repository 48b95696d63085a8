/*
 * Serves the recurrence list, the edit preview and the template writes. Both reads hand the store
 * the current time cut to whole seconds, while the write passes only the command.
 */
#include "app/commands/recurrence.h"

#include "runtime/clock.h"
#include "store/recurrence/recurrence_command.h"

namespace commands {

namespace {

// Rounds down, not to the nearest second: 12:00:05.9 becomes 12:00:05, so the result is never
// ahead of the clock.
std::chrono::sys_seconds now_in_seconds() {
    return std::chrono::floor<std::chrono::seconds>(current_time());
}

}  // namespace

BodyResult<RecurrenceSnapshot> recurrence_snapshot(const NoArgs&, AppState& state) {
    OpenDatabase* database = TRY(open_workspace(state));
    return read_recurrence_snapshot(*database, now_in_seconds());
}

BodyResult<RecurrenceEditPreview> recurrence_edit_preview(const RecurrenceActionArgs& args,
                                                          AppState& state) {
    OpenDatabase* database = TRY(open_workspace(state));
    // The preview opens without an operation_id, as reads do; only recurrence_command passes one.
    return preview_recurrence_edit(*database, args.action, now_in_seconds());
}

BodyResult<Null> recurrence_command(const CommandArg<RecurrenceCommand>& args, AppState& state) {
    OpenDatabase* database = TRY(open_workspace(state, args.command.operation_id));
    TRY(expand_recurrence_templates(*database, args.command));
    return Null{};
}

}  // namespace commands
