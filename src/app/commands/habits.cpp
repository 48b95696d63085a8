#include "app/commands/commands.h"

CommandResult cmd_habit_snapshot(const nlohmann::json&, AppState&) { return command_not_built(); }
CommandResult cmd_habit_command(const nlohmann::json&, AppState&) { return command_not_built(); }
