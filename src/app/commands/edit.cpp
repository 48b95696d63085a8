#include "app/commands/edit.h"

#include "store/edit/edit_task.h"

namespace commands {

BodyResult<PlanItemView> edit_task(const CommandArg<EditTaskCommand>& args, AppState& state) {
    OpenDatabase* database = TRY(open_workspace(state, args.command.operation_id));
    return run_edit_task(*database, args.command);
}

}  // namespace commands
