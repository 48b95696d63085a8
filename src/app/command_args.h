#pragma once
// The arguments of every command, decoded from the call's argument object in the order of the
// command table before the body runs. Each command has one decoder; the bodies and the
// argument-decoder table (used to decode without running a body) share it, so there is one
// decoding path. A failure is the call's whole answer:
//   "invalid args `{key}` for command `{name}`: {message}"
// and, for a key that is absent and not optional, the message is
//   "command {name} missing required key {key}".
// Decoding failures are answered, never logged (passwords and tokens stay out of files).
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "accounts/account_payloads.h"
#include "ai_gateway/ai_gateway_payloads.h"
#include "payload/payload.h"
#include "store/ai/ai_payloads.h"
#include "store/content/content_payloads.h"
#include "store/cultivation/cultivation_payloads.h"
#include "store/edit/edit_payloads.h"
#include "store/entities/entity_payloads.h"
#include "store/habits/habit_payloads.h"
#include "store/inbox/inbox_payloads.h"
#include "store/planning/planning_payloads.h"
#include "store/productivity/productivity_payloads.h"
#include "store/projects/project_payloads.h"
#include "store/recurrence/recurrence_payloads.h"
#include "store/reviews/review_payloads.h"
#include "store/task_details/task_details_payloads.h"
#include "store/trash/trash_payloads.h"
#include "store/views/view_payloads.h"
#include "store/workspace/workspace_payloads.h"

template <class T>
using Args = tl::expected<T, std::string>;

struct ColorArgs {
    std::string color;
};
struct NameArgs {
    std::string name;
};
struct DateArgs {
    std::string date;
};
struct ProjectIdArgs {
    std::string project_id;
};
struct TaskIdArgs {
    std::string task_id;
};
struct OperationIdArgs {
    std::string operation_id;
};
struct UrlArgs {
    std::string url;
};
struct TimeZoneArgs {
    std::optional<std::string> time_zone;
};
template <class T>
struct CommandArg {
    T command;
};
struct RecurrenceActionArgs {
    RecurrenceAction action;
};
struct ViewQueryArgs {
    ViewQuery query;
};
struct AiRequestArgs {
    AiRequest request;
};
struct LoginArgs {
    Login login;
};
struct PasswordChangeArgs {
    PasswordChange change;
};
struct AiUndoArgs {
    std::string operation_id;
    std::string apply_operation_id;
};
struct LanSyncResolveArgs {
    std::string operation_id;
    std::string id;
    std::int64_t remote_version = 0;
    std::string local_text;
    bool keep_copy = false;
};
struct LanCaptureEditArgs {
    std::string operation_id;
    std::string id;
    std::int64_t expected_version = 0;
    std::string raw_text;
};
struct LanEntityResolveArgs {
    std::string operation_id;
    std::string resolution_id;
    std::string decision;
    std::string token;
    std::optional<std::vector<Entity>> merged;
};
struct LanEntityEditArgs {
    std::string operation_id;
    Entity entity;
    std::optional<Entity> expected;
};

using Json = nlohmann::json;

Args<ColorArgs> decode_save_theme_color_args(const Json& args);
Args<NameArgs> decode_backup_restore_args(const Json& args);
Args<CommandArg<CaptureCommand>> decode_capture_task_args(const Json& args);
Args<CommandArg<CaptureCommand>> decode_capture_task_on_date_args(const Json& args);
Args<DateArgs> decode_list_day_args(const Json& args);
Args<CommandArg<PlanCommand>> decode_update_plan_args(const Json& args);
Args<CommandArg<CapacityCommand>> decode_set_capacity_args(const Json& args);
Args<DateArgs> decode_day_load_args(const Json& args);
Args<CommandArg<InboxCommand>> decode_capture_inbox_args(const Json& args);
Args<CommandArg<ScheduleCommand>> decode_schedule_task_args(const Json& args);
Args<CommandArg<ScheduleCommand>> decode_accept_suggestion_args(const Json& args);
Args<TimeZoneArgs> decode_prepare_daily_tasks_args(const Json& args);
Args<CommandArg<CompletionCommand>> decode_change_completion_args(const Json& args);
Args<CommandArg<SaveProjectCommand>> decode_save_project_args(const Json& args);
Args<CommandArg<AddProjectTasksCommand>> decode_add_project_tasks_args(const Json& args);
Args<CommandArg<AssignProjectCommand>> decode_assign_project_args(const Json& args);
Args<ProjectIdArgs> decode_project_tasks_args(const Json& args);
Args<CommandArg<AddSubtasksCommand>> decode_add_subtasks_args(const Json& args);
Args<TaskIdArgs> decode_task_details_args(const Json& args);
Args<CommandArg<TaskDetailsCommand>> decode_save_task_details_args(const Json& args);
Args<CommandArg<EditTaskCommand>> decode_edit_task_args(const Json& args);
Args<CommandArg<WorkspaceCommand>> decode_project_workspace_args(const Json& args);
Args<RecurrenceActionArgs> decode_recurrence_edit_preview_args(const Json& args);
Args<CommandArg<RecurrenceCommand>> decode_recurrence_command_args(const Json& args);
Args<DateArgs> decode_habit_snapshot_args(const Json& args);
Args<CommandArg<HabitCommand>> decode_habit_command_args(const Json& args);
Args<CommandArg<ProductivityCommand>> decode_productivity_command_args(const Json& args);
Args<CommandArg<ReviewCommand>> decode_review_command_args(const Json& args);
Args<ViewQueryArgs> decode_view_query_args(const Json& args);
Args<CommandArg<ViewCommand>> decode_view_command_args(const Json& args);
Args<CommandArg<TrashCommand>> decode_trash_command_args(const Json& args);
Args<CommandArg<ContentCommand>> decode_content_command_args(const Json& args);
Args<CommandArg<CultivationCommand>> decode_cultivation_command_args(const Json& args);
Args<AiRequestArgs> decode_ai_gateway_request_args(const Json& args);
Args<ProjectIdArgs> decode_ai_project_snapshot_args(const Json& args);
Args<CommandArg<AiApplyCommand>> decode_ai_apply_args(const Json& args);
Args<OperationIdArgs> decode_ai_receipt_args(const Json& args);
Args<AiUndoArgs> decode_ai_undo_args(const Json& args);
Args<LoginArgs> decode_account_authenticate_args(const Json& args);
Args<PasswordChangeArgs> decode_account_change_password_args(const Json& args);
Args<UrlArgs> decode_app_release_open_args(const Json& args);
Args<LanSyncResolveArgs> decode_lan_sync_resolve_args(const Json& args);
Args<LanCaptureEditArgs> decode_lan_capture_edit_args(const Json& args);
Args<LanEntityResolveArgs> decode_lan_entity_resolve_args(const Json& args);
Args<LanEntityEditArgs> decode_lan_entity_edit_args(const Json& args);

// Every command's argument decoder by name, in table order; "" when the arguments decode.
struct ArgumentDecoder {
    std::string_view command;
    std::string (*decode)(const Json& args);
};
std::span<const ArgumentDecoder> argument_decoders();
const ArgumentDecoder* find_argument_decoder(std::string_view command);
