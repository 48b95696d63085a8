#include "app/commands/content.h"

#include "store/content/content_command.h"

namespace commands {

BodyResult<ContentSnapshot> content_snapshot(const NoArgs&, AppState& state) {
    OpenDatabase* database = TRY(open_workspace(state));
    return read_content_snapshot(*database);
}

BodyResult<Null> content_command(const CommandArg<ContentCommand>& args, AppState& state) {
    OpenDatabase* database = TRY(open_workspace(state, args.command.operation_id));
    TRY(run_content_command(*database, args.command));
    return Null{};
}

}  // namespace commands
