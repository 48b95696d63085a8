/*
 * Reads the trash as of the current time, taken once the database is open, and runs trash writes
 * under the command's operation_id; a failed open ends either body before its store call.
 */
#include "app/commands/trash.h"

#include "runtime/clock.h"
#include "store/trash/trash_command.h"

namespace commands {

BodyResult<TrashSnapshot> trash_snapshot(const NoArgs&, AppState& state) {
    OpenDatabase* database = TRY(open_workspace(state));
    return read_trash_snapshot(*database, current_time());
}

BodyResult<Null> trash_command(const CommandArg<TrashCommand>& args, AppState& state) {
    OpenDatabase* database = TRY(open_workspace(state, args.command.operation_id));
    TRY(run_trash_command(*database, args.command));
    return Null{};
}

}  // namespace commands
