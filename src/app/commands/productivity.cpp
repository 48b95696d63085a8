#include "app/commands/commands.h"

CommandResult cmd_productivity_snapshot(const nlohmann::json&, AppState&) { return command_not_built(); }
CommandResult cmd_productivity_command(const nlohmann::json&, AppState&) { return command_not_built(); }
