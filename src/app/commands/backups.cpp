#include "app/commands/commands.h"

CommandResult cmd_backup_list(const nlohmann::json&, AppState&) { return command_not_built(); }
CommandResult cmd_backup_create(const nlohmann::json&, AppState&) { return command_not_built(); }
CommandResult cmd_backup_restore(const nlohmann::json&, AppState&) { return command_not_built(); }
