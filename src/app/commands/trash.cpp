#include "app/command_args.h"
#include "app/commands/commands.h"

CommandResult cmd_trash_snapshot(const nlohmann::json&, AppState&) { return command_not_built(); }
CommandResult cmd_trash_command(const nlohmann::json& args, AppState&) {
    auto decoded = decode_trash_command_args(args);
    if (!decoded) return tl::unexpected(std::move(decoded.error()));
    return command_not_built();
}
