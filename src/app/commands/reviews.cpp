#include "app/command_args.h"
#include "app/commands/commands.h"

CommandResult cmd_review_snapshot(const nlohmann::json&, AppState&) { return command_not_built(); }
CommandResult cmd_review_command(const nlohmann::json& args, AppState&) {
    auto decoded = decode_review_command_args(args);
    if (!decoded) return tl::unexpected(std::move(decoded.error()));
    return command_not_built();
}
