#include "app/commands/commands.h"

CommandResult cmd_recurrence_edit_preview(const nlohmann::json&, AppState&) { return command_not_built(); }
CommandResult cmd_recurrence_snapshot(const nlohmann::json&, AppState&) { return command_not_built(); }
CommandResult cmd_recurrence_command(const nlohmann::json&, AppState&) { return command_not_built(); }
