#include "app/commands/commands.h"

CommandResult cmd_cultivation_snapshot(const nlohmann::json&, AppState&) { return command_not_built(); }
CommandResult cmd_cultivation_command(const nlohmann::json&, AppState&) { return command_not_built(); }
