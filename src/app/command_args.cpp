#include "app/command_args.h"

#include <algorithm>

namespace {

struct ArgField {
    std::string_view key;
    const payload::KindOps* kind;
    void* (*member)(void*);
};

template <auto Member>
constexpr ArgField arg(std::string_view key) {
    using T = typename payload::member_traits<decltype(Member)>::type;
    return ArgField{key, &payload::Kind<T>::ops, &payload::member_of<Member>};
}

std::string invalid_args(std::string_view key, std::string_view command, std::string_view message) {
    std::string text = "invalid args `";
    text += key;
    text += "` for command `";
    text += command;
    text += "`: ";
    text += message;
    return text;
}

// Each argument by its key, in order; a payload that is not an object has no keys.
std::string decode_fields(std::string_view command, const Json& args,
                          std::span<const ArgField> fields, void* out) {
    for (const ArgField& f : fields) {
        const Json* value = nullptr;
        if (args.is_object()) {
            const auto& object = args.get_ref<const Json::object_t&>();
            auto it = object.find(f.key);
            if (it != object.end()) value = &it->second;
        }
        if (!value) {
            if (f.kind->nullable) continue;
            return invalid_args(
                f.key, command,
                "command " + std::string(command) + " missing required key " + std::string(f.key));
        }
        if (auto fault = f.kind->from_value(*value, payload::Mode::held, f.member(out))) {
            return invalid_args(f.key, command, fault->message);
        }
    }
    return {};
}

template <class A>
Args<A> decode_as(std::string_view command, const Json& args, std::span<const ArgField> fields) {
    A out{};
    std::string error = decode_fields(command, args, fields, &out);
    if (!error.empty()) return tl::unexpected(std::move(error));
    return out;
}

template <auto Decode>
std::string check(const Json& args) {
    auto decoded = Decode(args);
    return decoded ? std::string() : std::move(decoded.error());
}

std::string no_arguments(const Json&) { return {}; }

}  // namespace

Args<ColorArgs> decode_save_theme_color_args(const Json& args) {
    static constexpr ArgField fields[] = {arg<&ColorArgs::color>("color")};
    return decode_as<ColorArgs>("save_theme_color", args, fields);
}

Args<NameArgs> decode_backup_restore_args(const Json& args) {
    static constexpr ArgField fields[] = {arg<&NameArgs::name>("name")};
    return decode_as<NameArgs>("backup_restore", args, fields);
}

Args<CommandArg<CaptureCommand>> decode_capture_task_args(const Json& args) {
    static constexpr ArgField fields[] = {arg<&CommandArg<CaptureCommand>::command>("command")};
    return decode_as<CommandArg<CaptureCommand>>("capture_task", args, fields);
}

Args<CommandArg<CaptureCommand>> decode_capture_task_on_date_args(const Json& args) {
    static constexpr ArgField fields[] = {arg<&CommandArg<CaptureCommand>::command>("command")};
    return decode_as<CommandArg<CaptureCommand>>("capture_task_on_date", args, fields);
}

Args<DateArgs> decode_list_day_args(const Json& args) {
    static constexpr ArgField fields[] = {arg<&DateArgs::date>("date")};
    return decode_as<DateArgs>("list_day", args, fields);
}

Args<CommandArg<PlanCommand>> decode_update_plan_args(const Json& args) {
    static constexpr ArgField fields[] = {arg<&CommandArg<PlanCommand>::command>("command")};
    return decode_as<CommandArg<PlanCommand>>("update_plan", args, fields);
}

Args<CommandArg<CapacityCommand>> decode_set_capacity_args(const Json& args) {
    static constexpr ArgField fields[] = {arg<&CommandArg<CapacityCommand>::command>("command")};
    return decode_as<CommandArg<CapacityCommand>>("set_capacity", args, fields);
}

Args<DateArgs> decode_day_load_args(const Json& args) {
    static constexpr ArgField fields[] = {arg<&DateArgs::date>("date")};
    return decode_as<DateArgs>("day_load", args, fields);
}

Args<CommandArg<InboxCommand>> decode_capture_inbox_args(const Json& args) {
    static constexpr ArgField fields[] = {arg<&CommandArg<InboxCommand>::command>("command")};
    return decode_as<CommandArg<InboxCommand>>("capture_inbox", args, fields);
}

Args<CommandArg<ScheduleCommand>> decode_schedule_task_args(const Json& args) {
    static constexpr ArgField fields[] = {arg<&CommandArg<ScheduleCommand>::command>("command")};
    return decode_as<CommandArg<ScheduleCommand>>("schedule_task", args, fields);
}

Args<CommandArg<ScheduleCommand>> decode_accept_suggestion_args(const Json& args) {
    static constexpr ArgField fields[] = {arg<&CommandArg<ScheduleCommand>::command>("command")};
    return decode_as<CommandArg<ScheduleCommand>>("accept_suggestion", args, fields);
}

Args<TimeZoneArgs> decode_prepare_daily_tasks_args(const Json& args) {
    static constexpr ArgField fields[] = {arg<&TimeZoneArgs::time_zone>("timeZone")};
    return decode_as<TimeZoneArgs>("prepare_daily_tasks", args, fields);
}

Args<CommandArg<CompletionCommand>> decode_change_completion_args(const Json& args) {
    static constexpr ArgField fields[] = {arg<&CommandArg<CompletionCommand>::command>("command")};
    return decode_as<CommandArg<CompletionCommand>>("change_completion", args, fields);
}

Args<CommandArg<SaveProjectCommand>> decode_save_project_args(const Json& args) {
    static constexpr ArgField fields[] = {arg<&CommandArg<SaveProjectCommand>::command>("command")};
    return decode_as<CommandArg<SaveProjectCommand>>("save_project", args, fields);
}

Args<CommandArg<AddProjectTasksCommand>> decode_add_project_tasks_args(const Json& args) {
    static constexpr ArgField fields[] = {
        arg<&CommandArg<AddProjectTasksCommand>::command>("command")};
    return decode_as<CommandArg<AddProjectTasksCommand>>("add_project_tasks", args, fields);
}

Args<CommandArg<AssignProjectCommand>> decode_assign_project_args(const Json& args) {
    static constexpr ArgField fields[] = {
        arg<&CommandArg<AssignProjectCommand>::command>("command")};
    return decode_as<CommandArg<AssignProjectCommand>>("assign_project", args, fields);
}

Args<ProjectIdArgs> decode_project_tasks_args(const Json& args) {
    static constexpr ArgField fields[] = {arg<&ProjectIdArgs::project_id>("projectId")};
    return decode_as<ProjectIdArgs>("project_tasks", args, fields);
}

Args<CommandArg<AddSubtasksCommand>> decode_add_subtasks_args(const Json& args) {
    static constexpr ArgField fields[] = {arg<&CommandArg<AddSubtasksCommand>::command>("command")};
    return decode_as<CommandArg<AddSubtasksCommand>>("add_subtasks", args, fields);
}

Args<TaskIdArgs> decode_task_details_args(const Json& args) {
    static constexpr ArgField fields[] = {arg<&TaskIdArgs::task_id>("taskId")};
    return decode_as<TaskIdArgs>("task_details", args, fields);
}

Args<CommandArg<TaskDetailsCommand>> decode_save_task_details_args(const Json& args) {
    static constexpr ArgField fields[] = {arg<&CommandArg<TaskDetailsCommand>::command>("command")};
    return decode_as<CommandArg<TaskDetailsCommand>>("save_task_details", args, fields);
}

Args<CommandArg<EditTaskCommand>> decode_edit_task_args(const Json& args) {
    static constexpr ArgField fields[] = {arg<&CommandArg<EditTaskCommand>::command>("command")};
    return decode_as<CommandArg<EditTaskCommand>>("edit_task", args, fields);
}

Args<CommandArg<WorkspaceCommand>> decode_project_workspace_args(const Json& args) {
    static constexpr ArgField fields[] = {arg<&CommandArg<WorkspaceCommand>::command>("command")};
    return decode_as<CommandArg<WorkspaceCommand>>("project_workspace", args, fields);
}

Args<RecurrenceActionArgs> decode_recurrence_edit_preview_args(const Json& args) {
    static constexpr ArgField fields[] = {arg<&RecurrenceActionArgs::action>("action")};
    return decode_as<RecurrenceActionArgs>("recurrence_edit_preview", args, fields);
}

Args<CommandArg<RecurrenceCommand>> decode_recurrence_command_args(const Json& args) {
    static constexpr ArgField fields[] = {arg<&CommandArg<RecurrenceCommand>::command>("command")};
    return decode_as<CommandArg<RecurrenceCommand>>("recurrence_command", args, fields);
}

Args<DateArgs> decode_habit_snapshot_args(const Json& args) {
    static constexpr ArgField fields[] = {arg<&DateArgs::date>("date")};
    return decode_as<DateArgs>("habit_snapshot", args, fields);
}

Args<CommandArg<HabitCommand>> decode_habit_command_args(const Json& args) {
    static constexpr ArgField fields[] = {arg<&CommandArg<HabitCommand>::command>("command")};
    return decode_as<CommandArg<HabitCommand>>("habit_command", args, fields);
}

Args<CommandArg<ProductivityCommand>> decode_productivity_command_args(const Json& args) {
    static constexpr ArgField fields[] = {
        arg<&CommandArg<ProductivityCommand>::command>("command")};
    return decode_as<CommandArg<ProductivityCommand>>("productivity_command", args, fields);
}

Args<CommandArg<ReviewCommand>> decode_review_command_args(const Json& args) {
    static constexpr ArgField fields[] = {arg<&CommandArg<ReviewCommand>::command>("command")};
    return decode_as<CommandArg<ReviewCommand>>("review_command", args, fields);
}

Args<ViewQueryArgs> decode_view_query_args(const Json& args) {
    static constexpr ArgField fields[] = {arg<&ViewQueryArgs::query>("query")};
    return decode_as<ViewQueryArgs>("view_query", args, fields);
}

Args<CommandArg<ViewCommand>> decode_view_command_args(const Json& args) {
    static constexpr ArgField fields[] = {arg<&CommandArg<ViewCommand>::command>("command")};
    return decode_as<CommandArg<ViewCommand>>("view_command", args, fields);
}

Args<CommandArg<TrashCommand>> decode_trash_command_args(const Json& args) {
    static constexpr ArgField fields[] = {arg<&CommandArg<TrashCommand>::command>("command")};
    return decode_as<CommandArg<TrashCommand>>("trash_command", args, fields);
}

Args<CommandArg<ContentCommand>> decode_content_command_args(const Json& args) {
    static constexpr ArgField fields[] = {arg<&CommandArg<ContentCommand>::command>("command")};
    return decode_as<CommandArg<ContentCommand>>("content_command", args, fields);
}

Args<CommandArg<CultivationCommand>> decode_cultivation_command_args(const Json& args) {
    static constexpr ArgField fields[] = {arg<&CommandArg<CultivationCommand>::command>("command")};
    return decode_as<CommandArg<CultivationCommand>>("cultivation_command", args, fields);
}

Args<AiRequestArgs> decode_ai_gateway_request_args(const Json& args) {
    static constexpr ArgField fields[] = {arg<&AiRequestArgs::request>("request")};
    return decode_as<AiRequestArgs>("ai_gateway_request", args, fields);
}

Args<ProjectIdArgs> decode_ai_project_snapshot_args(const Json& args) {
    static constexpr ArgField fields[] = {arg<&ProjectIdArgs::project_id>("projectId")};
    return decode_as<ProjectIdArgs>("ai_project_snapshot", args, fields);
}

Args<CommandArg<AiApplyCommand>> decode_ai_apply_args(const Json& args) {
    static constexpr ArgField fields[] = {arg<&CommandArg<AiApplyCommand>::command>("command")};
    return decode_as<CommandArg<AiApplyCommand>>("ai_apply", args, fields);
}

Args<OperationIdArgs> decode_ai_receipt_args(const Json& args) {
    static constexpr ArgField fields[] = {arg<&OperationIdArgs::operation_id>("operationId")};
    return decode_as<OperationIdArgs>("ai_receipt", args, fields);
}

Args<AiUndoArgs> decode_ai_undo_args(const Json& args) {
    static constexpr ArgField fields[] = {arg<&AiUndoArgs::operation_id>("operationId"),
                                          arg<&AiUndoArgs::apply_operation_id>("applyOperationId")};
    return decode_as<AiUndoArgs>("ai_undo", args, fields);
}

Args<LoginArgs> decode_account_authenticate_args(const Json& args) {
    static constexpr ArgField fields[] = {arg<&LoginArgs::login>("login")};
    return decode_as<LoginArgs>("account_authenticate", args, fields);
}

Args<PasswordChangeArgs> decode_account_change_password_args(const Json& args) {
    static constexpr ArgField fields[] = {arg<&PasswordChangeArgs::change>("change")};
    return decode_as<PasswordChangeArgs>("account_change_password", args, fields);
}

Args<UrlArgs> decode_app_release_open_args(const Json& args) {
    static constexpr ArgField fields[] = {arg<&UrlArgs::url>("url")};
    return decode_as<UrlArgs>("app_release_open", args, fields);
}

Args<LanSyncResolveArgs> decode_lan_sync_resolve_args(const Json& args) {
    static constexpr ArgField fields[] = {arg<&LanSyncResolveArgs::operation_id>("operationId"),
                                          arg<&LanSyncResolveArgs::id>("id"),
                                          arg<&LanSyncResolveArgs::remote_version>("remoteVersion"),
                                          arg<&LanSyncResolveArgs::local_text>("localText"),
                                          arg<&LanSyncResolveArgs::keep_copy>("keepCopy")};
    return decode_as<LanSyncResolveArgs>("lan_sync_resolve", args, fields);
}

Args<LanCaptureEditArgs> decode_lan_capture_edit_args(const Json& args) {
    static constexpr ArgField fields[] = {
        arg<&LanCaptureEditArgs::operation_id>("operationId"), arg<&LanCaptureEditArgs::id>("id"),
        arg<&LanCaptureEditArgs::expected_version>("expectedVersion"),
        arg<&LanCaptureEditArgs::raw_text>("rawText")};
    return decode_as<LanCaptureEditArgs>("lan_capture_edit", args, fields);
}

Args<LanEntityResolveArgs> decode_lan_entity_resolve_args(const Json& args) {
    static constexpr ArgField fields[] = {arg<&LanEntityResolveArgs::operation_id>("operationId"),
                                          arg<&LanEntityResolveArgs::resolution_id>("resolutionId"),
                                          arg<&LanEntityResolveArgs::decision>("decision"),
                                          arg<&LanEntityResolveArgs::token>("token"),
                                          arg<&LanEntityResolveArgs::merged>("merged")};
    return decode_as<LanEntityResolveArgs>("lan_entity_resolve", args, fields);
}

Args<LanEntityEditArgs> decode_lan_entity_edit_args(const Json& args) {
    static constexpr ArgField fields[] = {arg<&LanEntityEditArgs::operation_id>("operationId"),
                                          arg<&LanEntityEditArgs::entity>("entity"),
                                          arg<&LanEntityEditArgs::expected>("expected")};
    return decode_as<LanEntityEditArgs>("lan_entity_edit", args, fields);
}

namespace {

// In the order of the command table.
constexpr ArgumentDecoder kDecoders[] = {
    {"account_status", no_arguments},
    {"account_restart", no_arguments},
    {"read_theme_color", no_arguments},
    {"save_theme_color", check<decode_save_theme_color_args>},
    {"backup_list", no_arguments},
    {"backup_create", no_arguments},
    {"backup_restore", check<decode_backup_restore_args>},
    {"capture_task", check<decode_capture_task_args>},
    {"capture_task_on_date", check<decode_capture_task_on_date_args>},
    {"list_day", check<decode_list_day_args>},
    {"update_plan", check<decode_update_plan_args>},
    {"set_capacity", check<decode_set_capacity_args>},
    {"day_load", check<decode_day_load_args>},
    {"capture_inbox", check<decode_capture_inbox_args>},
    {"list_inbox", no_arguments},
    {"schedule_task", check<decode_schedule_task_args>},
    {"accept_suggestion", check<decode_accept_suggestion_args>},
    {"prepare_daily_tasks", check<decode_prepare_daily_tasks_args>},
    {"change_completion", check<decode_change_completion_args>},
    {"save_project", check<decode_save_project_args>},
    {"add_project_tasks", check<decode_add_project_tasks_args>},
    {"assign_project", check<decode_assign_project_args>},
    {"list_projects", no_arguments},
    {"project_tasks", check<decode_project_tasks_args>},
    {"add_subtasks", check<decode_add_subtasks_args>},
    {"task_details", check<decode_task_details_args>},
    {"save_task_details", check<decode_save_task_details_args>},
    {"edit_task", check<decode_edit_task_args>},
    {"project_workspace", check<decode_project_workspace_args>},
    {"recurrence_edit_preview", check<decode_recurrence_edit_preview_args>},
    {"recurrence_snapshot", no_arguments},
    {"recurrence_command", check<decode_recurrence_command_args>},
    {"habit_snapshot", check<decode_habit_snapshot_args>},
    {"habit_command", check<decode_habit_command_args>},
    {"productivity_snapshot", no_arguments},
    {"productivity_command", check<decode_productivity_command_args>},
    {"review_snapshot", no_arguments},
    {"review_command", check<decode_review_command_args>},
    {"view_snapshot", no_arguments},
    {"view_query", check<decode_view_query_args>},
    {"view_command", check<decode_view_command_args>},
    {"trash_snapshot", no_arguments},
    {"trash_command", check<decode_trash_command_args>},
    {"content_snapshot", no_arguments},
    {"content_command", check<decode_content_command_args>},
    {"cultivation_snapshot", no_arguments},
    {"cultivation_command", check<decode_cultivation_command_args>},
    {"ai_gateway_request", check<decode_ai_gateway_request_args>},
    {"ai_project_snapshot", check<decode_ai_project_snapshot_args>},
    {"ai_apply", check<decode_ai_apply_args>},
    {"ai_receipt", check<decode_ai_receipt_args>},
    {"ai_undo", check<decode_ai_undo_args>},
    {"account_authenticate", check<decode_account_authenticate_args>},
    {"account_change_password", check<decode_account_change_password_args>},
    {"account_logout", no_arguments},
    {"app_release_check", no_arguments},
    {"app_release_open", check<decode_app_release_open_args>},
    {"lan_sync_status", no_arguments},
    {"lan_sync_conflicts", no_arguments},
    {"lan_sync_resolve", check<decode_lan_sync_resolve_args>},
    {"lan_capture_edit", check<decode_lan_capture_edit_args>},
    {"lan_entity_snapshot", no_arguments},
    {"lan_entity_conflicts", no_arguments},
    {"lan_entity_resolve", check<decode_lan_entity_resolve_args>},
    {"lan_entity_edit", check<decode_lan_entity_edit_args>},
};
static_assert(sizeof(kDecoders) / sizeof(kDecoders[0]) == 65);

}  // namespace

std::span<const ArgumentDecoder> argument_decoders() { return kDecoders; }

const ArgumentDecoder* find_argument_decoder(std::string_view command) {
    for (const ArgumentDecoder& d : kDecoders) {
        if (d.command == command) return &d;
    }
    return nullptr;
}
