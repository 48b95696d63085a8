#include "store/ai/ai_undo.h"

#include <optional>
#include <string>
#include <unordered_set>

#include "payload/json_writer.h"
#include "runtime/clock.h"
#include "store/ai/ai_payloads.h"
#include "store/operation_journal.h"
#include "store/storage_log.h"
#include "store/validation.h"

namespace {

using payload::Json;

constexpr std::string_view kKind = "ai_undo";

constexpr std::string_view kApplicationSelect =
    "SELECT receipt_json,reward_record_id,command_json FROM ai_applications WHERE owner_id=? AND "
    "operation_id=?";
constexpr std::string_view kAgreementSourced =
    "SELECT EXISTS(SELECT 1 FROM cultivation_reward_agreements WHERE owner_id=? AND "
    "source_application_id=?)";
// Only the elements of an agreement's task list that is an array count.
constexpr std::string_view kCultivationBound =
    "SELECT EXISTS(SELECT 1 FROM cultivation_goal_tasks WHERE owner_id=?1 AND task_id=?2) OR "
    "EXISTS(SELECT 1 FROM cultivation_achievement_tasks WHERE owner_id=?1 AND task_id=?2) OR "
    "EXISTS(SELECT 1 FROM cultivation_reward_agreements a,json_each(a.task_ids) j WHERE "
    "a.owner_id=?1 AND json_type(a.task_ids)='array' AND j.value=?2)";
// A plan item counts even once removed. The owner terms let each lookup use its index.
constexpr std::string_view kUntouched =
    "SELECT EXISTS(SELECT 1 FROM tasks WHERE id=?2 AND owner_id=?1 AND version=0 AND "
    "status='todo' AND deleted_at IS NULL) AND NOT EXISTS(SELECT 1 FROM daily_plan_items WHERE "
    "owner_id=?1 AND task_id=?2) AND NOT EXISTS(SELECT 1 FROM project_schedules WHERE "
    "owner_id=?1 AND task_id=?2) AND NOT EXISTS(SELECT 1 FROM record_links WHERE "
    "target_type='task' AND target_id=?2) AND NOT EXISTS(SELECT 1 FROM project_context WHERE "
    "next_action_task_id=?2) AND NOT EXISTS(SELECT 1 FROM tasks WHERE owner_id=?1 AND "
    "parent_task_id=?2) AND NOT EXISTS(SELECT 1 FROM domain_events WHERE owner_id=?1 AND "
    "task_id=?2)";
constexpr std::string_view kDependencySelect =
    "SELECT task_id,predecessor_id FROM task_dependencies WHERE owner_id=?1 AND (task_id=?2 OR "
    "predecessor_id=?2)";
constexpr std::string_view kCaptureAsApplied =
    "SELECT EXISTS(SELECT 1 FROM captures WHERE id=? AND owner_id=? AND state='processed' AND "
    "resolution_id=? AND version=? AND sync_deleted=0)";
constexpr std::string_view kRecordUntouched =
    "SELECT EXISTS(SELECT 1 FROM records WHERE id=? AND owner_id=? AND version=0 AND deleted_at "
    "IS NULL)";

constexpr std::string_view kDependencyDelete =
    "DELETE FROM task_dependencies WHERE owner_id=? AND task_id=?";
// One statement per task, so the schema raises the project's plan version once per task and its
// terminal-status triggers, which look at live tasks only, stay quiet.
constexpr std::string_view kTaskCancel =
    "UPDATE tasks SET deleted_at=?,status='cancelled',version=version+1 WHERE id=? AND "
    "owner_id=?";
constexpr std::string_view kRecordTrash =
    "UPDATE records SET deleted_at=?,version=version+1 WHERE id=? AND owner_id=?";
constexpr std::string_view kResolutionUndo = "UPDATE resolutions SET undone_at=? WHERE id=?";
constexpr std::string_view kCaptureReturn =
    "UPDATE captures SET state='pending',resolution_id=NULL,version=version+1 WHERE id=? AND "
    "owner_id=?";
constexpr std::string_view kPlanVersionRaise =
    "UPDATE projects SET plan_version=plan_version+1 WHERE id=? AND owner_id=?";
constexpr std::string_view kReceiptUpdate =
    "UPDATE ai_applications SET receipt_json=? WHERE owner_id=? AND operation_id=?";

StoreError conflict() { return StoreError::coded("AI_UNDO_CONFLICT"); }

// What the undo reads of the stored application.
struct Application {
    AiApplyReceipt receipt;
    std::optional<std::string> reward_record_id;
    std::int64_t capture_version = 1;  // the capture's version the application left
};

StoreResult<std::optional<Application>> read_application(Connection& connection,
                                                         std::string_view owner_id,
                                                         std::string_view apply_operation_id) {
    Statement select = TRY(connection.prepare(kApplicationSelect));
    select.bind_all(owner_id, apply_operation_id);
    if (!TRY(select.step())) return std::optional<Application>{};
    Application application;
    auto command = ai_apply_command_from_json_text(TRY(select.text("command_json")));
    if (!command) return fail(StoreError::technical(std::move(command.error())));
    if (command->source) application.capture_version = command->source->version + 1;
    auto receipt = ai_apply_receipt_from_json_text(TRY(select.text("receipt_json")));
    if (!receipt) return fail(StoreError::technical(std::move(receipt.error())));
    application.receipt = std::move(*receipt);
    application.reward_record_id = TRY(select.optional_text("reward_record_id"));
    return std::optional<Application>(std::move(application));
}

// Each task is still as the application made it: bound to no cultivation row, untouched, and
// tied by dependencies only to the application's own tasks.
StoreResult<void> check_tasks(Connection& connection, std::string_view owner_id,
                              const AiApplyReceipt& receipt) {
    const std::unordered_set<std::string_view> own(receipt.task_ids.begin(),
                                                   receipt.task_ids.end());
    for (const std::string& task_id : receipt.task_ids) {
        if (TRY(query_flag(connection, kCultivationBound, owner_id, task_id)))
            return fail(conflict());
        if (!TRY(query_flag(connection, kUntouched, owner_id, task_id))) return fail(conflict());
        Statement dependencies = TRY(connection.prepare(kDependencySelect));
        dependencies.bind_all(owner_id, task_id);
        while (TRY(dependencies.step())) {
            if (!own.contains(TRY(dependencies.text(0))) ||
                !own.contains(TRY(dependencies.text(1))))
                return fail(conflict());
        }
    }
    return {};
}

StoreResult<void> check_capture_and_reward(Connection& connection, std::string_view owner_id,
                                           std::string_view apply_operation_id,
                                           const Application& application) {
    if (!TRY(query_flag(connection, kCaptureAsApplied, application.receipt.source_capture_id,
                        owner_id, apply_operation_id, application.capture_version))) {
        return fail(conflict());
    }
    if (application.reward_record_id &&
        !TRY(query_flag(connection, kRecordUntouched, *application.reward_record_id, owner_id))) {
        return fail(conflict());
    }
    return {};
}

StoreResult<void> write_undo(Connection& connection, std::string_view owner_id,
                             std::string_view apply_operation_id, Application& application,
                             const std::string& now) {
    for (const std::string& task_id : application.receipt.task_ids) {
        TRY(run_statement(connection, kDependencyDelete, owner_id, task_id));
        TRY(run_statement(connection, kTaskCancel, now, task_id, owner_id));
    }
    if (application.reward_record_id) {
        TRY(run_statement(connection, kRecordTrash, now, *application.reward_record_id, owner_id));
    }
    TRY(run_statement(connection, kResolutionUndo, now, apply_operation_id));
    TRY(run_statement(connection, kCaptureReturn, application.receipt.source_capture_id, owner_id));
    if (application.receipt.project_id) {
        TRY(run_statement(connection, kPlanVersionRaise, *application.receipt.project_id,
                          owner_id));
    }
    application.receipt.undone = true;
    return run_statement(connection, kReceiptUpdate,
                         serialize_ai_apply_receipt(application.receipt), owner_id,
                         apply_operation_id);
}

}  // namespace

StoreResult<void> undo_ai_plan(OpenDatabase& database, std::string_view operation_id,
                               std::string_view apply_operation_id) {
    if (!is_identifier_text(operation_id) || !is_identifier_text(apply_operation_id)) {
        return fail(StoreError::coded("AI_INVALID_COMMAND"));
    }
    const std::string payload = payload::write_json(Json{{"applyOperationId", apply_operation_id}});
    // One "now" for every timestamp; the outbox row carries it too, so it is read up front.
    const std::string now = format_log_time(current_time());
    const JournalEntry entry{.operation_id = operation_id,
                             .kind = kKind,
                             .payload = payload,
                             .created_at = now,
                             .immediate = true,
                             .own_replay_record = true};
    const std::string& owner_id = database.owner_id;
    return run_journaled(
        database, entry,
        [&](Connection& connection) -> StoreResult<Recording> {
            auto application = TRY(read_application(connection, owner_id, apply_operation_id));
            if (!application) return fail(StoreError::coded("AI_INVALID_COMMAND"));
            // An undone application stays undone: undoing it again is a success that writes
            // nothing.
            if (application->receipt.undone) return Recording::not_recorded;
            if (TRY(query_flag(connection, kAgreementSourced, owner_id, apply_operation_id)))
                return fail(conflict());
            TRY(check_tasks(connection, owner_id, application->receipt));
            TRY(check_capture_and_reward(connection, owner_id, apply_operation_id, *application));
            TRY(write_undo(connection, owner_id, apply_operation_id, *application, now));
            return Recording::recorded;
        },
        no_answer);
}
