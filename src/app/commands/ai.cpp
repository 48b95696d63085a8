#include "app/commands/commands.h"

CommandResult cmd_ai_gateway_request(const nlohmann::json&, AppState&) { return command_not_built(); }
CommandResult cmd_ai_project_snapshot(const nlohmann::json&, AppState&) { return command_not_built(); }
CommandResult cmd_ai_apply(const nlohmann::json&, AppState&) { return command_not_built(); }
CommandResult cmd_ai_receipt(const nlohmann::json&, AppState&) { return command_not_built(); }
CommandResult cmd_ai_undo(const nlohmann::json&, AppState&) { return command_not_built(); }
