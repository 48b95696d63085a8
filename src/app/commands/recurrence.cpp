#include "app/command_args.h"
#include "app/commands/commands.h"

CommandResult cmd_recurrence_edit_preview(const nlohmann::json& args, AppState&) {
    auto decoded = decode_recurrence_edit_preview_args(args);
    if (!decoded) return tl::unexpected(std::move(decoded.error()));
    return command_not_built();
}
CommandResult cmd_recurrence_snapshot(const nlohmann::json&, AppState&) {
    return command_not_built();
}
CommandResult cmd_recurrence_command(const nlohmann::json& args, AppState&) {
    auto decoded = decode_recurrence_command_args(args);
    if (!decoded) return tl::unexpected(std::move(decoded.error()));
    return command_not_built();
}
