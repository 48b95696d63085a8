#pragma once
// The properties the command-argument fuzz target holds the decoders to, shared with the
// GoogleTest replay of the corpus. An input's first byte picks a command of the table (index
// mod 65); the rest is the argument text, parsed as the channel parses it. Only that command's
// argument decoding runs: no state, no body, no database.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "app/command_args.h"
#include "app/dispatcher.h"
#include "payload/payload.h"

namespace fuzz_checks {

// A payload record of a decoded argument, written as its payload text and decoded again as the
// same argument (the other keys unchanged), writes to the same bytes.
template <class A, class M>
std::string check_record_argument(std::string_view command, const Json& args, const A& decoded,
                                  M A::*member, std::string_view key,
                                  Args<A> (*decode)(const Json&)) {
    const std::string text = payload::write_text(decoded.*member);
    auto value = parse_command_arguments(command, text);
    if (!value) return "payload text of `" + std::string(key) + "` not JSON: " + text;
    Json again = args;
    again[std::string(key)] = std::move(*value);
    auto second = decode(again);
    if (!second) return "payload text refused on decoding it again: " + second.error();
    if (payload::write_text((*second).*member) != text) {
        return "payload text changed on decoding it again: " + text + " -> " +
               payload::write_text((*second).*member);
    }
    return {};
}

// Decodes with the typed decoder and checks the payload records named by `members`.
template <class A, class... M>
std::string check_typed(std::string_view command, const Json& args, Args<A> (*decode)(const Json&),
                        std::pair<M A::*, std::string_view>... members) {
    auto decoded = decode(args);
    if (!decoded) return {};
    std::string failure;
    ((failure.empty() ? void(failure = check_record_argument(command, args, *decoded, members.first,
                                                             members.second, decode))
                      : void()),
     ...);
    return failure;
}

struct TypedArguments {
    std::string_view command;
    std::string (*check)(const Json& args);
};

template <class T>
using Cmd = CommandArg<T>;

#define TYPED(name, decoder, ...)                                                      \
    TypedArguments {                                                                   \
        name, [](const Json& a) { return check_typed(name, a, decoder, __VA_ARGS__); } \
    }
#define COMMAND(name, T, decoder) \
    TYPED(name, decoder, std::pair{&Cmd<T>::command, std::string_view("command")})

// The commands whose arguments hold payload records.
inline std::span<const TypedArguments> typed_arguments() {
    static const TypedArguments table[] = {
        COMMAND("capture_task", CaptureCommand, decode_capture_task_args),
        COMMAND("capture_task_on_date", CaptureCommand, decode_capture_task_on_date_args),
        COMMAND("update_plan", PlanCommand, decode_update_plan_args),
        COMMAND("set_capacity", CapacityCommand, decode_set_capacity_args),
        COMMAND("capture_inbox", InboxCommand, decode_capture_inbox_args),
        COMMAND("schedule_task", ScheduleCommand, decode_schedule_task_args),
        COMMAND("accept_suggestion", ScheduleCommand, decode_accept_suggestion_args),
        COMMAND("change_completion", CompletionCommand, decode_change_completion_args),
        COMMAND("save_project", SaveProjectCommand, decode_save_project_args),
        COMMAND("add_project_tasks", AddProjectTasksCommand, decode_add_project_tasks_args),
        COMMAND("assign_project", AssignProjectCommand, decode_assign_project_args),
        COMMAND("add_subtasks", AddSubtasksCommand, decode_add_subtasks_args),
        COMMAND("save_task_details", TaskDetailsCommand, decode_save_task_details_args),
        COMMAND("edit_task", EditTaskCommand, decode_edit_task_args),
        COMMAND("project_workspace", WorkspaceCommand, decode_project_workspace_args),
        TYPED("recurrence_edit_preview", decode_recurrence_edit_preview_args,
              std::pair{&RecurrenceActionArgs::action, std::string_view("action")}),
        COMMAND("recurrence_command", RecurrenceCommand, decode_recurrence_command_args),
        COMMAND("habit_command", HabitCommand, decode_habit_command_args),
        COMMAND("productivity_command", ProductivityCommand, decode_productivity_command_args),
        COMMAND("review_command", ReviewCommand, decode_review_command_args),
        TYPED("view_query", decode_view_query_args,
              std::pair{&ViewQueryArgs::query, std::string_view("query")}),
        COMMAND("view_command", ViewCommand, decode_view_command_args),
        COMMAND("trash_command", TrashCommand, decode_trash_command_args),
        COMMAND("content_command", ContentCommand, decode_content_command_args),
        COMMAND("cultivation_command", CultivationCommand, decode_cultivation_command_args),
        TYPED("ai_gateway_request", decode_ai_gateway_request_args,
              std::pair{&AiRequestArgs::request, std::string_view("request")}),
        COMMAND("ai_apply", AiApplyCommand, decode_ai_apply_args),
        TYPED("account_authenticate", decode_account_authenticate_args,
              std::pair{&LoginArgs::login, std::string_view("login")}),
        TYPED("account_change_password", decode_account_change_password_args,
              std::pair{&PasswordChangeArgs::change, std::string_view("change")}),
        TYPED("lan_entity_resolve", decode_lan_entity_resolve_args,
              std::pair{&LanEntityResolveArgs::merged, std::string_view("merged")}),
        TYPED("lan_entity_edit", decode_lan_entity_edit_args,
              std::pair{&LanEntityEditArgs::entity, std::string_view("entity")},
              std::pair{&LanEntityEditArgs::expected, std::string_view("expected")}),
    };
    return table;
}
#undef COMMAND
#undef TYPED

inline const TypedArguments* find_typed_arguments(std::string_view command) {
    for (const auto& entry : typed_arguments()) {
        if (entry.command == command) return &entry;
    }
    return nullptr;
}

// The channel refuses exactly the argument texts that nest past the reader's depth budget.
inline std::string check_channel_depth(std::string_view command, std::string_view text,
                                       bool channel_accepted) {
    auto reader = payload::parse_json_text(text);
    const bool too_deep = !reader && reader.error().rfind("recursion limit exceeded", 0) == 0;
    if (too_deep && channel_accepted) {
        return "the channel accepted arguments past the depth budget of " + std::string(command);
    }
    if (!too_deep && !channel_accepted && reader) {
        auto again = parse_command_arguments(command, text);
        if (!again && again.error().find("nest") != std::string::npos) {
            return "the channel refused arguments within the depth budget: " + again.error();
        }
    }
    return {};
}

inline std::string check_command_args_input(std::string_view input) {
    if (input.empty()) return {};
    const auto decoders = argument_decoders();
    const ArgumentDecoder& decoder =
        decoders[static_cast<unsigned char>(input[0]) % decoders.size()];
    const std::string_view text = input.substr(1);
    auto args = parse_command_arguments(decoder.command, text);
    if (auto failure = check_channel_depth(decoder.command, text, args.has_value());
        !failure.empty()) {
        return failure;
    }
    if (!args) return {};
    // The table's decoder: a decoded record ("") or the shell's wrapped error text.
    const std::string error = decoder.decode(*args);
    const std::string prefix = "invalid args `";
    const std::string suffix = "` for command `" + std::string(decoder.command) + "`: ";
    if (!error.empty() &&
        (error.rfind(prefix, 0) != 0 || error.find(suffix) == std::string::npos)) {
        return "decoding error not in the shell's form: " + error;
    }
    const TypedArguments* typed = find_typed_arguments(decoder.command);
    if (!typed) return {};
    return typed->check(*args);
}

}  // namespace fuzz_checks
