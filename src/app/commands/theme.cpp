#include "app/app_state.h"
#include "app/command_args.h"
#include "app/commands/commands.h"
#include "theme_preferences/theme_preferences.h"

// Both commands run inline on the calling thread; the file work is small.
CommandResult cmd_read_theme_color(const nlohmann::json&, AppState& state) {
    auto color = load_theme_preferences(state.preferences);
    if (!color) return tl::unexpected(color.error());
    return nlohmann::json{{"color", *color}}.dump();
}

CommandResult cmd_save_theme_color(const nlohmann::json& args, AppState& state) {
    auto decoded = decode_save_theme_color_args(args);
    if (!decoded) return tl::unexpected(std::move(decoded.error()));
    auto saved = save_theme_preferences(state.preferences, decoded->color);
    if (!saved) return tl::unexpected(saved.error());
    return std::string("null");
}
