#include "app/command_args.h"
#include "app/commands/commands.h"

CommandResult cmd_view_snapshot(const nlohmann::json&, AppState&) { return command_not_built(); }
CommandResult cmd_view_query(const nlohmann::json& args, AppState&) {
    auto decoded = decode_view_query_args(args);
    if (!decoded) return tl::unexpected(std::move(decoded.error()));
    return command_not_built();
}
CommandResult cmd_view_command(const nlohmann::json& args, AppState&) {
    auto decoded = decode_view_command_args(args);
    if (!decoded) return tl::unexpected(std::move(decoded.error()));
    return command_not_built();
}
