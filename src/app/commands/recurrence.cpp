#include "app/commands/recurrence.h"

#include "store/recurrence/recurrence_command.h"

namespace commands {

BodyResult<Null> recurrence_command(const CommandArg<RecurrenceCommand>& args, AppState& state) {
    OpenDatabase* database = TRY(open_workspace(state, args.command.operation_id));
    TRY(expand_recurrence_templates(*database, args.command));
    return Null{};
}

}  // namespace commands
