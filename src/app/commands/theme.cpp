#include "app/commands/commands.h"

CommandResult cmd_read_theme_color(const nlohmann::json&, AppState&) { return command_not_built(); }
CommandResult cmd_save_theme_color(const nlohmann::json&, AppState&) { return command_not_built(); }
