#include "app/commands/commands.h"

CommandResult cmd_lan_entity_snapshot(const nlohmann::json&, AppState&) { return command_not_built(); }
CommandResult cmd_lan_entity_conflicts(const nlohmann::json&, AppState&) { return command_not_built(); }
CommandResult cmd_lan_entity_resolve(const nlohmann::json&, AppState&) { return command_not_built(); }
CommandResult cmd_lan_entity_edit(const nlohmann::json&, AppState&) { return command_not_built(); }
