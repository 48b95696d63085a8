#include "app/commands/commands.h"

CommandResult cmd_view_snapshot(const nlohmann::json&, AppState&) { return command_not_built(); }
CommandResult cmd_view_query(const nlohmann::json&, AppState&) { return command_not_built(); }
CommandResult cmd_view_command(const nlohmann::json&, AppState&) { return command_not_built(); }
