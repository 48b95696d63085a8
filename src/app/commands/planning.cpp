#include "app/commands/commands.h"

CommandResult cmd_capture_task(const nlohmann::json&, AppState&) { return command_not_built(); }
CommandResult cmd_capture_task_on_date(const nlohmann::json&, AppState&) { return command_not_built(); }
CommandResult cmd_list_day(const nlohmann::json&, AppState&) { return command_not_built(); }
CommandResult cmd_update_plan(const nlohmann::json&, AppState&) { return command_not_built(); }
CommandResult cmd_set_capacity(const nlohmann::json&, AppState&) { return command_not_built(); }
CommandResult cmd_day_load(const nlohmann::json&, AppState&) { return command_not_built(); }
CommandResult cmd_capture_inbox(const nlohmann::json&, AppState&) { return command_not_built(); }
CommandResult cmd_list_inbox(const nlohmann::json&, AppState&) { return command_not_built(); }
CommandResult cmd_schedule_task(const nlohmann::json&, AppState&) { return command_not_built(); }
CommandResult cmd_accept_suggestion(const nlohmann::json&, AppState&) { return command_not_built(); }
CommandResult cmd_prepare_daily_tasks(const nlohmann::json&, AppState&) { return command_not_built(); }
CommandResult cmd_change_completion(const nlohmann::json&, AppState&) { return command_not_built(); }
