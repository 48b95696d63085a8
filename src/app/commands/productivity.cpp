#include "app/commands/productivity.h"

#include "store/productivity/productivity_command.h"

namespace commands {

BodyResult<Null> productivity_command(const CommandArg<ProductivityCommand>& args,
                                      AppState& state) {
    OpenDatabase* database = TRY(open_workspace(state, args.command.operation_id));
    TRY(run_productivity_command(*database, args.command));
    return Null{};
}

}  // namespace commands
