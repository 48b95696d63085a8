#include "app/commands/commands.h"

CommandResult cmd_review_snapshot(const nlohmann::json&, AppState&) { return command_not_built(); }
CommandResult cmd_review_command(const nlohmann::json&, AppState&) { return command_not_built(); }
