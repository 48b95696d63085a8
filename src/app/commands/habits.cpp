/*
 * Hands habit requests to the store on the opened workspace: the read returns the snapshot for
 * args.date, while the write passes its operation_id to the open and answers Null.
 */
#include "app/commands/habits.h"

#include "store/habits/habit_command.h"

namespace commands {

BodyResult<HabitSnapshot> habit_snapshot(const DateArgs& args, AppState& state) {
    OpenDatabase* database = TRY(open_workspace(state));
    return read_habit_snapshot(*database, args.date);
}

BodyResult<Null> habit_command(const CommandArg<HabitCommand>& args, AppState& state) {
    OpenDatabase* database = TRY(open_workspace(state, args.command.operation_id));
    TRY(run_habit_command(*database, args.command));
    return Null{};
}

}  // namespace commands
