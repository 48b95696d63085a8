#include "app/commands/commands.h"

CommandResult cmd_trash_snapshot(const nlohmann::json&, AppState&) { return command_not_built(); }
CommandResult cmd_trash_command(const nlohmann::json&, AppState&) { return command_not_built(); }
