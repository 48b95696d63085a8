#include "app/command_args.h"
#include "app/commands/commands.h"

CommandResult cmd_ai_gateway_request(const nlohmann::json& args, AppState&) {
    auto decoded = decode_ai_gateway_request_args(args);
    if (!decoded) return tl::unexpected(std::move(decoded.error()));
    return command_not_built();
}
CommandResult cmd_ai_project_snapshot(const nlohmann::json& args, AppState&) {
    auto decoded = decode_ai_project_snapshot_args(args);
    if (!decoded) return tl::unexpected(std::move(decoded.error()));
    return command_not_built();
}
CommandResult cmd_ai_apply(const nlohmann::json& args, AppState&) {
    auto decoded = decode_ai_apply_args(args);
    if (!decoded) return tl::unexpected(std::move(decoded.error()));
    return command_not_built();
}
CommandResult cmd_ai_receipt(const nlohmann::json& args, AppState&) {
    auto decoded = decode_ai_receipt_args(args);
    if (!decoded) return tl::unexpected(std::move(decoded.error()));
    return command_not_built();
}
CommandResult cmd_ai_undo(const nlohmann::json& args, AppState&) {
    auto decoded = decode_ai_undo_args(args);
    if (!decoded) return tl::unexpected(std::move(decoded.error()));
    return command_not_built();
}
