#include "app/command_args.h"
#include "app/commands/commands.h"

CommandResult cmd_habit_snapshot(const nlohmann::json& args, AppState&) {
    auto decoded = decode_habit_snapshot_args(args);
    if (!decoded) return tl::unexpected(std::move(decoded.error()));
    return command_not_built();
}
CommandResult cmd_habit_command(const nlohmann::json& args, AppState&) {
    auto decoded = decode_habit_command_args(args);
    if (!decoded) return tl::unexpected(std::move(decoded.error()));
    return command_not_built();
}
