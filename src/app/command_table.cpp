#include "app/command_table.h"

#include <array>
#include <cstring>

#include "app/commands/commands.h"

namespace {

// Grouped by name length, so that a name is compared only with the names of its own length.
constexpr CommandSpec kCommands[] = {
    {"ai_undo", false, cmd_ai_undo},
    {"ai_apply", false, cmd_ai_apply},
    {"day_load", false, cmd_day_load},
    {"list_day", false, cmd_list_day},
    {"edit_task", false, cmd_edit_task},
    {"ai_receipt", false, cmd_ai_receipt},
    {"list_inbox", false, cmd_list_inbox},
    {"view_query", false, cmd_view_query},
    {"backup_list", false, cmd_backup_list},
    {"update_plan", false, cmd_update_plan},
    {"add_subtasks", false, cmd_add_subtasks},
    {"capture_task", false, cmd_capture_task},
    {"save_project", false, cmd_save_project},
    {"set_capacity", false, cmd_set_capacity},
    {"task_details", false, cmd_task_details},
    {"view_command", false, cmd_view_command},
    {"backup_create", false, cmd_backup_create},
    {"capture_inbox", false, cmd_capture_inbox},
    {"habit_command", false, cmd_habit_command},
    {"list_projects", false, cmd_list_projects},
    {"project_tasks", false, cmd_project_tasks},
    {"schedule_task", false, cmd_schedule_task},
    {"trash_command", false, cmd_trash_command},
    {"view_snapshot", false, cmd_view_snapshot},
    {"account_logout", false, cmd_account_logout},
    {"account_status", true, cmd_account_status},
    {"assign_project", false, cmd_assign_project},
    {"backup_restore", false, cmd_backup_restore},
    {"habit_snapshot", false, cmd_habit_snapshot},
    {"review_command", false, cmd_review_command},
    {"trash_snapshot", false, cmd_trash_snapshot},
    {"account_restart", true, cmd_account_restart},
    {"content_command", false, cmd_content_command},
    {"lan_entity_edit", false, cmd_lan_entity_edit},
    {"lan_sync_status", false, cmd_lan_sync_status},
    {"review_snapshot", false, cmd_review_snapshot},
    {"app_release_open", false, cmd_app_release_open},
    {"content_snapshot", false, cmd_content_snapshot},
    {"lan_capture_edit", false, cmd_lan_capture_edit},
    {"lan_sync_resolve", false, cmd_lan_sync_resolve},
    {"read_theme_color", true, cmd_read_theme_color},
    {"save_theme_color", true, cmd_save_theme_color},
    {"accept_suggestion", false, cmd_accept_suggestion},
    {"add_project_tasks", false, cmd_add_project_tasks},
    {"app_release_check", false, cmd_app_release_check},
    {"change_completion", false, cmd_change_completion},
    {"project_workspace", false, cmd_project_workspace},
    {"save_task_details", false, cmd_save_task_details},
    {"ai_gateway_request", false, cmd_ai_gateway_request},
    {"lan_entity_resolve", false, cmd_lan_entity_resolve},
    {"lan_sync_conflicts", false, cmd_lan_sync_conflicts},
    {"recurrence_command", false, cmd_recurrence_command},
    {"ai_project_snapshot", false, cmd_ai_project_snapshot},
    {"cultivation_command", false, cmd_cultivation_command},
    {"lan_entity_snapshot", false, cmd_lan_entity_snapshot},
    {"prepare_daily_tasks", false, cmd_prepare_daily_tasks},
    {"recurrence_snapshot", false, cmd_recurrence_snapshot},
    {"account_authenticate", false, cmd_account_authenticate},
    {"capture_task_on_date", false, cmd_capture_task_on_date},
    {"cultivation_snapshot", false, cmd_cultivation_snapshot},
    {"lan_entity_conflicts", false, cmd_lan_entity_conflicts},
    {"productivity_command", false, cmd_productivity_command},
    {"productivity_snapshot", false, cmd_productivity_snapshot},
    {"account_change_password", false, cmd_account_change_password},
    {"recurrence_edit_preview", false, cmd_recurrence_edit_preview},
};

constexpr std::size_t kCommandCount = sizeof(kCommands) / sizeof(kCommands[0]);
static_assert(kCommandCount == 65);

struct LengthRange {
    std::size_t begin = 0;
    std::size_t end = 0;
};

constexpr std::array<LengthRange, kLongestCommandName + 1> index_by_length() {
    std::array<LengthRange, kLongestCommandName + 1> ranges{};
    for (std::size_t i = 0; i < kCommandCount; ++i) {
        auto& range = ranges[kCommands[i].name.size()];
        if (range.begin == range.end) range.begin = i;
        range.end = i + 1;
    }
    return ranges;
}

constexpr auto kByLength = index_by_length();

constexpr bool grouped_by_length() {
    for (std::size_t i = 1; i < kCommandCount; ++i) {
        if (kCommands[i - 1].name.size() > kCommands[i].name.size()) return false;
    }
    return true;
}
static_assert(grouped_by_length());

}  // namespace

std::span<const CommandSpec> command_table() { return kCommands; }

std::span<const CommandSpec> commands_of_length(std::size_t length) {
    if (length < kShortestCommandName || length > kLongestCommandName) return {};
    const auto range = kByLength[length];
    return std::span<const CommandSpec>(kCommands + range.begin, range.end - range.begin);
}

const CommandSpec* select_command(std::string_view name) {
    for (const auto& spec : commands_of_length(name.size())) {
        if (std::memcmp(spec.name.data(), name.data(), name.size()) == 0) return &spec;
    }
    return nullptr;
}
