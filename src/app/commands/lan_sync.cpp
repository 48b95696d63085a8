#include "app/command_args.h"
#include "app/commands/commands.h"

CommandResult cmd_lan_sync_status(const nlohmann::json&, AppState&) { return command_not_built(); }
CommandResult cmd_lan_sync_conflicts(const nlohmann::json&, AppState&) {
    return command_not_built();
}
CommandResult cmd_lan_sync_resolve(const nlohmann::json& args, AppState&) {
    auto decoded = decode_lan_sync_resolve_args(args);
    if (!decoded) return tl::unexpected(std::move(decoded.error()));
    return command_not_built();
}
CommandResult cmd_lan_capture_edit(const nlohmann::json& args, AppState&) {
    auto decoded = decode_lan_capture_edit_args(args);
    if (!decoded) return tl::unexpected(std::move(decoded.error()));
    return command_not_built();
}
