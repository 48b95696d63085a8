#include <optional>
#include <string>
#include <string_view>

#include "app/app_state.h"
#include "app/command_args.h"
#include "app/commands/commands.h"
#include "app/error_mapping.h"
#include "payload/payload.h"
#include "store/planning/capture.h"
#include "store/planning/completion.h"
#include "store/database_handle.h"
#include "store/planning/day_rows.h"
#include "store/inbox/inbox.h"
#include "store/inbox/inbox_payloads.h"
#include "store/inbox/scheduling.h"
#include "store/planning/capacity.h"
#include "store/planning/plan_update.h"
#include "store/planning/planning_payloads.h"
#include "store/productivity/day_start.h"
#include "store/storage_log.h"
#include "store/text_chars.h"
#include "store/validation.h"

namespace {

constexpr std::string_view kCaptureFailed =
    "未能确认保存结果，请检查磁盘空间与权限后重试。重试不会重复录入。";
constexpr std::string_view kListFailed = "无法读取本机任务，请重试。";
constexpr std::string_view kCompletionConflict = "任务状态已变化，请重新读取列表后再操作。";
constexpr std::string_view kCompletionFailed = "未能确认状态更新，请重试；重复操作不会重复记录。";

// The checks of both capture commands, then the shared store step. `capture_task` insists that
// the date is the capture's own day; `capture_task_on_date` checks the values for form only.
StoreResult<PlanItemView> run_capture(OpenDatabase& database, const CaptureCommand& command,
                                      bool same_day) {
    const CaptureFields fields{command.operation_id, command.task_id,        command.plan_id,
                               command.title,        command.execution_date, command.time_zone,
                               command.occurred_at};
    if (same_day) {
        if (auto valid = validate_capture_title(fields); !valid)
            return tl::unexpected(valid.error());
    } else {
        if (trim_unicode_white_space(command.title).empty()) return store_failure("请填写任务标题");
        if (auto valid = check_execution_date_matches_event(
                command.operation_id, command.task_id, command.plan_id, command.execution_date,
                command.time_zone, command.occurred_at, false);
            !valid) {
            return tl::unexpected(valid.error());
        }
    }
    return capture_task_step(database, command);
}

CommandResult capture(const nlohmann::json& args, AppState& state, bool same_day) {
    auto decoded =
        same_day ? decode_capture_task_args(args) : decode_capture_task_on_date_args(args);
    if (!decoded) return tl::unexpected(std::move(decoded.error()));
    const CaptureCommand* command = &decoded->command;
    auto database = database_handle(state.database, command->operation_id);
    if (!database) return tl::unexpected(database.error().text());
    auto row = run_capture(**database, *command, same_day);
    if (row) return payload::write_text(*row);
    if (same_day) {
        log_storage_error(state.database, "capture", command->operation_id, row.error().text());
        return tl::unexpected(std::string(kCaptureFailed));
    }
    return tl::unexpected(map_command_error(state.database, "capture-on-date",
                                            command->operation_id, row.error().text()));
}

}  // namespace

CommandResult cmd_capture_task(const nlohmann::json& args, AppState& state) {
    return capture(args, state, true);
}

CommandResult cmd_capture_task_on_date(const nlohmann::json& args, AppState& state) {
    return capture(args, state, false);
}

CommandResult cmd_list_day(const nlohmann::json& args, AppState& state) {
    auto decoded = decode_list_day_args(args);
    if (!decoded) return tl::unexpected(std::move(decoded.error()));
    const std::string* date = &decoded->date;
    auto database = database_handle(state.database);
    if (!database) return tl::unexpected(database.error().text());
    auto rows = list_day_rows(**database, *date);
    if (rows) return payload::write_text(*rows);
    log_storage_error(state.database, "list", std::nullopt, rows.error().text());
    return tl::unexpected(std::string(kListFailed));
}

CommandResult cmd_change_completion(const nlohmann::json& args, AppState& state) {
    auto decoded = decode_change_completion_args(args);
    if (!decoded) return tl::unexpected(std::move(decoded.error()));
    const CompletionCommand* command = &decoded->command;
    auto database = database_handle(state.database, command->operation_id);
    if (!database) return tl::unexpected(database.error().text());
    auto row = change_task_completion(**database, *command);
    if (row) return payload::write_text(*row);
    const std::string& text = row.error().text();
    log_storage_error(state.database, "completion", command->operation_id, text);
    if (text.starts_with("USER:")) return tl::unexpected(text.substr(5));
    if (text == "STATE_CONFLICT") return tl::unexpected(std::string(kCompletionConflict));
    return tl::unexpected(std::string(kCompletionFailed));
}

CommandResult cmd_update_plan(const nlohmann::json& args, AppState& state) {
    auto decoded = decode_update_plan_args(args);
    if (!decoded) return tl::unexpected(std::move(decoded.error()));
    const PlanCommand* command = &decoded->command;
    auto database = database_handle(state.database, command->operation_id);
    if (!database) return tl::unexpected(database.error().text());
    if (auto done = update_day_plan(**database, *command); !done) {
        return tl::unexpected(
            map_command_error(state.database, "plan", command->operation_id, done.error().text()));
    }
    return std::string("null");
}

CommandResult cmd_set_capacity(const nlohmann::json& args, AppState& state) {
    auto decoded = decode_set_capacity_args(args);
    if (!decoded) return tl::unexpected(std::move(decoded.error()));
    const CapacityCommand* command = &decoded->command;
    auto database = database_handle(state.database, command->operation_id);
    if (!database) return tl::unexpected(database.error().text());
    if (auto done = set_day_capacity(**database, *command); !done) {
        return tl::unexpected(map_command_error(state.database, "capacity", command->operation_id,
                                                done.error().text()));
    }
    return std::string("null");
}

CommandResult cmd_day_load(const nlohmann::json& args, AppState& state) {
    auto decoded = decode_day_load_args(args);
    if (!decoded) return tl::unexpected(std::move(decoded.error()));
    const std::string* date = &decoded->date;
    auto database = database_handle(state.database);
    if (!database) return tl::unexpected(database.error().text());
    auto summary = read_day_load(**database, *date);
    if (!summary) {
        return tl::unexpected(
            map_command_error(state.database, "load", std::nullopt, summary.error().text()));
    }
    return payload::write_text(*summary);
}

CommandResult cmd_capture_inbox(const nlohmann::json& args, AppState& state) {
    auto decoded = decode_capture_inbox_args(args);
    if (!decoded) return tl::unexpected(std::move(decoded.error()));
    const InboxCommand* command = &decoded->command;
    auto database = database_handle(state.database, command->operation_id);
    if (!database) return tl::unexpected(database.error().text());
    if (auto done = capture_inbox_task(**database, *command); !done) {
        return tl::unexpected(
            map_command_error(state.database, "inbox", command->operation_id, done.error().text()));
    }
    return std::string("null");
}

CommandResult cmd_list_inbox(const nlohmann::json&, AppState& state) {
    auto database = database_handle(state.database);
    if (!database) return tl::unexpected(database.error().text());
    auto rows = list_inbox_tasks(**database);
    if (!rows) {
        return tl::unexpected(
            map_command_error(state.database, "inbox-list", std::nullopt, rows.error().text()));
    }
    return payload::write_text(*rows);
}

CommandResult cmd_schedule_task(const nlohmann::json& args, AppState& state) {
    auto decoded = decode_schedule_task_args(args);
    if (!decoded) return tl::unexpected(std::move(decoded.error()));
    const ScheduleCommand* command = &decoded->command;
    auto database = database_handle(state.database, command->operation_id);
    if (!database) return tl::unexpected(database.error().text());
    if (auto done = schedule_task_step(**database, *command); !done) {
        return tl::unexpected(map_command_error(state.database, "schedule", command->operation_id,
                                                done.error().text()));
    }
    return std::string("null");
}

// Failures are answered as they are and never logged.
CommandResult cmd_accept_suggestion(const nlohmann::json& args, AppState& state) {
    auto decoded = decode_accept_suggestion_args(args);
    if (!decoded) return tl::unexpected(std::move(decoded.error()));
    const ScheduleCommand* command = &decoded->command;
    auto database = database_handle(state.database, command->operation_id);
    if (!database) return tl::unexpected(database.error().text());
    if (auto done = accept_suggestion_step(**database, *command); !done) {
        return tl::unexpected(done.error().text());
    }
    return std::string("null");
}

namespace {

// The answer of a failed step of `prepare_daily_tasks`: every failure is logged under the step's
// label; a "USER:" sentence is shown without its prefix, anything else through the shared
// mapping.
std::string prepare_failure(LocalDatabase& database, std::string_view stage, std::string text) {
    constexpr std::string_view user = "USER:";
    if (text.starts_with(user)) {
        log_storage_error(database, stage, std::nullopt, text);
        return text.substr(user.size());
    }
    return map_command_error(database, stage, std::nullopt, std::move(text));
}

}  // namespace

// Stores the device zone for a workspace without one, then rolls the plan over onto today.
// The two steps are separate jobs: a failed rollover keeps a zone that was just stored.
CommandResult cmd_prepare_daily_tasks(const nlohmann::json& args, AppState& state) {
    auto decoded = decode_prepare_daily_tasks_args(args);
    if (!decoded) return tl::unexpected(std::move(decoded.error()));
    auto open = database_handle(state.database);
    if (!open) return tl::unexpected(std::move(open.error().text()));
    if (decoded->time_zone) {
        if (auto stored = store_default_workspace_zone(**open, *decoded->time_zone); !stored) {
            return tl::unexpected(
                prepare_failure(state.database, "workspace-default-zone", stored.error().text()));
        }
    }
    if (auto rolled = run_daily_rollover(**open); !rolled) {
        return tl::unexpected(
            prepare_failure(state.database, "daily-rollover", rolled.error().text()));
    }
    return std::string("null");
}
