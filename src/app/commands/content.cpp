#include "app/commands/commands.h"

CommandResult cmd_content_snapshot(const nlohmann::json&, AppState&) { return command_not_built(); }
CommandResult cmd_content_command(const nlohmann::json&, AppState&) { return command_not_built(); }
