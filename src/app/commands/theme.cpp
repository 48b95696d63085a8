#include "app/command_args.h"
#include "app/commands/commands.h"

CommandResult cmd_read_theme_color(const nlohmann::json&, AppState&) { return command_not_built(); }
CommandResult cmd_save_theme_color(const nlohmann::json& args, AppState&) {
    auto decoded = decode_save_theme_color_args(args);
    if (!decoded) return tl::unexpected(std::move(decoded.error()));
    return command_not_built();
}
