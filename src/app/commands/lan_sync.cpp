#include "app/commands/commands.h"

CommandResult cmd_lan_sync_status(const nlohmann::json&, AppState&) { return command_not_built(); }
CommandResult cmd_lan_sync_conflicts(const nlohmann::json&, AppState&) { return command_not_built(); }
CommandResult cmd_lan_sync_resolve(const nlohmann::json&, AppState&) { return command_not_built(); }
CommandResult cmd_lan_capture_edit(const nlohmann::json&, AppState&) { return command_not_built(); }
