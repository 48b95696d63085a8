#pragma once
// One body per command, defined in the file of its feature (accounts.cpp, planning.cpp, ...).
#include <nlohmann/json.hpp>
#include <string>
#include <tl/expected.hpp>

#include "app/command_types.h"

// The answer of a body whose feature is not built yet.
inline constexpr const char* kCommandNotBuilt = "该功能尚未提供。";
inline tl::unexpected<std::string> command_not_built() {
    return tl::unexpected(std::string(kCommandNotBuilt));
}

// accounts.cpp
CommandResult cmd_account_status(const nlohmann::json& args, AppState& state);
CommandResult cmd_account_restart(const nlohmann::json& args, AppState& state);
CommandResult cmd_account_authenticate(const nlohmann::json& args, AppState& state);
CommandResult cmd_account_change_password(const nlohmann::json& args, AppState& state);
CommandResult cmd_account_logout(const nlohmann::json& args, AppState& state);
CommandResult cmd_app_release_check(const nlohmann::json& args, AppState& state);
CommandResult cmd_app_release_open(const nlohmann::json& args, AppState& state);

// theme.cpp
CommandResult cmd_read_theme_color(const nlohmann::json& args, AppState& state);
CommandResult cmd_save_theme_color(const nlohmann::json& args, AppState& state);

// backups.cpp
CommandResult cmd_backup_list(const nlohmann::json& args, AppState& state);
CommandResult cmd_backup_create(const nlohmann::json& args, AppState& state);
CommandResult cmd_backup_restore(const nlohmann::json& args, AppState& state);

// planning.cpp
CommandResult cmd_capture_task(const nlohmann::json& args, AppState& state);
CommandResult cmd_capture_task_on_date(const nlohmann::json& args, AppState& state);
CommandResult cmd_list_day(const nlohmann::json& args, AppState& state);
CommandResult cmd_update_plan(const nlohmann::json& args, AppState& state);
CommandResult cmd_set_capacity(const nlohmann::json& args, AppState& state);
CommandResult cmd_day_load(const nlohmann::json& args, AppState& state);
CommandResult cmd_capture_inbox(const nlohmann::json& args, AppState& state);
CommandResult cmd_list_inbox(const nlohmann::json& args, AppState& state);
CommandResult cmd_schedule_task(const nlohmann::json& args, AppState& state);
CommandResult cmd_accept_suggestion(const nlohmann::json& args, AppState& state);
CommandResult cmd_prepare_daily_tasks(const nlohmann::json& args, AppState& state);
CommandResult cmd_change_completion(const nlohmann::json& args, AppState& state);

// projects.cpp
CommandResult cmd_save_project(const nlohmann::json& args, AppState& state);
CommandResult cmd_add_project_tasks(const nlohmann::json& args, AppState& state);
CommandResult cmd_assign_project(const nlohmann::json& args, AppState& state);
CommandResult cmd_list_projects(const nlohmann::json& args, AppState& state);
CommandResult cmd_project_tasks(const nlohmann::json& args, AppState& state);
CommandResult cmd_add_subtasks(const nlohmann::json& args, AppState& state);
CommandResult cmd_task_details(const nlohmann::json& args, AppState& state);
CommandResult cmd_save_task_details(const nlohmann::json& args, AppState& state);
CommandResult cmd_edit_task(const nlohmann::json& args, AppState& state);
CommandResult cmd_project_workspace(const nlohmann::json& args, AppState& state);

// recurrence.cpp
CommandResult cmd_recurrence_edit_preview(const nlohmann::json& args, AppState& state);
CommandResult cmd_recurrence_snapshot(const nlohmann::json& args, AppState& state);
CommandResult cmd_recurrence_command(const nlohmann::json& args, AppState& state);

// habits.cpp
CommandResult cmd_habit_snapshot(const nlohmann::json& args, AppState& state);
CommandResult cmd_habit_command(const nlohmann::json& args, AppState& state);

// productivity.cpp
CommandResult cmd_productivity_snapshot(const nlohmann::json& args, AppState& state);
CommandResult cmd_productivity_command(const nlohmann::json& args, AppState& state);

// reviews.cpp
CommandResult cmd_review_snapshot(const nlohmann::json& args, AppState& state);
CommandResult cmd_review_command(const nlohmann::json& args, AppState& state);

// views.cpp
CommandResult cmd_view_snapshot(const nlohmann::json& args, AppState& state);
CommandResult cmd_view_query(const nlohmann::json& args, AppState& state);
CommandResult cmd_view_command(const nlohmann::json& args, AppState& state);

// trash.cpp
CommandResult cmd_trash_snapshot(const nlohmann::json& args, AppState& state);
CommandResult cmd_trash_command(const nlohmann::json& args, AppState& state);

// content.cpp
CommandResult cmd_content_snapshot(const nlohmann::json& args, AppState& state);
CommandResult cmd_content_command(const nlohmann::json& args, AppState& state);

// cultivation.cpp
CommandResult cmd_cultivation_snapshot(const nlohmann::json& args, AppState& state);
CommandResult cmd_cultivation_command(const nlohmann::json& args, AppState& state);

// ai.cpp
CommandResult cmd_ai_gateway_request(const nlohmann::json& args, AppState& state);
CommandResult cmd_ai_project_snapshot(const nlohmann::json& args, AppState& state);
CommandResult cmd_ai_apply(const nlohmann::json& args, AppState& state);
CommandResult cmd_ai_receipt(const nlohmann::json& args, AppState& state);
CommandResult cmd_ai_undo(const nlohmann::json& args, AppState& state);

// lan_sync.cpp
CommandResult cmd_lan_sync_status(const nlohmann::json& args, AppState& state);
CommandResult cmd_lan_sync_conflicts(const nlohmann::json& args, AppState& state);
CommandResult cmd_lan_sync_resolve(const nlohmann::json& args, AppState& state);
CommandResult cmd_lan_capture_edit(const nlohmann::json& args, AppState& state);

// entities.cpp
CommandResult cmd_lan_entity_snapshot(const nlohmann::json& args, AppState& state);
CommandResult cmd_lan_entity_conflicts(const nlohmann::json& args, AppState& state);
CommandResult cmd_lan_entity_resolve(const nlohmann::json& args, AppState& state);
CommandResult cmd_lan_entity_edit(const nlohmann::json& args, AppState& state);
