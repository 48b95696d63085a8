#include "app/commands/productivity.h"

#include "payload/json_writer.h"
#include "store/productivity/productivity_command.h"
#include "store/productivity/productivity_snapshot.h"

namespace commands {

// Written from the value tree: keys in byte order at every level, stored JSON included.
BodyResult<AnswerText> productivity_snapshot(const NoArgs&, AppState& state) {
    OpenDatabase* database = TRY(open_workspace(state));
    const payload::Json snapshot = TRY(read_productivity_snapshot(*database));
    return AnswerText{payload::write_json(snapshot)};
}

BodyResult<Null> productivity_command(const CommandArg<ProductivityCommand>& args,
                                      AppState& state) {
    OpenDatabase* database = TRY(open_workspace(state, args.command.operation_id));
    TRY(run_productivity_command(*database, args.command));
    return Null{};
}

}  // namespace commands
