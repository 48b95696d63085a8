// The capture, clarification and undo actions of the content command.
#include <sqlite3.h>

#include "payload/payload.h"
#include "store/content/content_actions.h"
#include "store/content/content_checks.h"
#include "store/database.h"
#include "store/text_chars.h"

namespace {

constexpr std::size_t kRawTextLimit = 100000;
constexpr std::size_t kProjectNameLimit = 500;
constexpr std::size_t kMaxOutputs = 100;

constexpr std::string_view kCaptureInsert =
    "INSERT INTO captures(id,owner_id,raw_text,created_at) VALUES(?,?,?,?)";
// Only a pending capture at the expected version can be claimed.
constexpr std::string_view kCaptureClaim =
    "UPDATE captures SET state='processed',version=version+1,resolution_id=? WHERE id=? AND "
    "owner_id=? AND state='pending' AND version=?";
constexpr std::string_view kProjectInsert =
    "INSERT INTO projects(id,owner_id,name,outcome,priority,version,created_at) "
    "VALUES(?,?,?,'',1,0,?)";
constexpr std::string_view kProjectStatus = "SELECT status FROM projects WHERE id=?";
constexpr std::string_view kRecordInsert =
    "INSERT INTO records(id,owner_id,title,body,record_type,source_capture_id,created_at,"
    "updated_at) VALUES(?,?,?,?,'note',?,?,?)";
constexpr std::string_view kTaskInsert =
    "INSERT INTO tasks(id,owner_id,title,notes,project_id,status,source,created_at,"
    "source_capture_id) VALUES(?,?,?,?,?,'todo','temporary',?,?)";
constexpr std::string_view kResolutionInsert =
    "INSERT INTO resolutions(id,capture_id,outputs,created_at) VALUES(?,?,?,?)";

// The resolution an undo may act on: not undone, the one its processed capture points at.
constexpr std::string_view kActiveResolution =
    "SELECT r.capture_id,r.outputs FROM resolutions r JOIN captures c ON c.id=r.capture_id "
    "WHERE r.id=? AND c.owner_id=? AND r.undone_at IS NULL AND c.resolution_id=r.id AND "
    "c.state='processed'";
// A task output nobody has used since: unedited, live, and named by no other row.
constexpr std::string_view kTaskUntouched =
    "SELECT EXISTS(SELECT 1 FROM tasks t WHERE t.id=?1 AND t.owner_id=?2 AND t.version=0 AND "
    "t.deleted_at IS NULL) AND NOT EXISTS(SELECT 1 FROM project_schedules WHERE task_id=?1) "
    "AND NOT EXISTS(SELECT 1 FROM daily_plan_items WHERE task_id=?1) "
    "AND NOT EXISTS(SELECT 1 FROM domain_events WHERE task_id=?1) "
    "AND NOT EXISTS(SELECT 1 FROM project_context WHERE next_action_task_id=?1) "
    "AND NOT EXISTS(SELECT 1 FROM record_links WHERE target_type='task' AND target_id=?1) "
    "AND NOT EXISTS(SELECT 1 FROM tasks WHERE parent_task_id=?1) "
    "AND NOT EXISTS(SELECT 1 FROM task_dependencies WHERE task_id=?1 OR predecessor_id=?1)";
constexpr std::string_view kRecordUntouched =
    "SELECT EXISTS(SELECT 1 FROM records WHERE id=? AND owner_id=? AND version=0 AND "
    "deleted_at IS NULL)";
constexpr std::string_view kTaskRetract =
    "UPDATE tasks SET deleted_at=?,status='cancelled',version=version+1 WHERE id=? AND "
    "owner_id=?";
constexpr std::string_view kRecordRetract =
    "UPDATE records SET deleted_at=?,version=version+1 WHERE id=? AND owner_id=?";
constexpr std::string_view kResolutionUndone =
    "UPDATE resolutions SET undone_at=?,kept=? WHERE id=?";
constexpr std::string_view kCaptureReturned =
    "UPDATE captures SET state='pending',version=version+1,retained_outputs=? WHERE id=?";

constexpr std::string_view kOutputsUsed =
    "输出已被编辑或关联。请检查影响，选择仅恢复原文并保留所有输出。";

StoreResult<void> claim_capture(Connection& connection, const ContentFrame& frame,
                                const ContentResolve& resolve) {
    TRY(run_statement(connection, kCaptureClaim, frame.operation_id, resolve.capture_id,
                      frame.owner_id, resolve.expected_version));
    if (sqlite3_changes(connection.raw()) != 1) return fail(StoreError::state_conflict());
    return {};
}

StoreResult<void> insert_new_project(Connection& connection, const ContentFrame& frame,
                                     const NewProject& project) {
    TRY(parse_object_id(project.id));
    if (auto too_long = check_text_length(project.name, kProjectNameLimit)) {
        return fail(*too_long);
    }
    const std::string_view name = trim_unicode_white_space(project.name);
    if (name.empty()) return fail(StoreError::user("请填写新项目名称"));
    return run_statement(connection, kProjectInsert, project.id, frame.owner_id, name,
                         frame.occurred_at);
}

// A live project of the owner that can still receive work.
StoreResult<void> check_target_project(Connection& connection, const ContentFrame& frame,
                                       std::string_view project_id) {
    TRY(check_workspace_project(connection, frame.owner_id, project_id));
    auto select = TRY(connection.prepare(kProjectStatus));
    select.bind_all(project_id);
    TRY(select.step_one());
    const std::string status = TRY(select.text(0));
    if (status != "active" && status != "draft" && status != "paused") {
        return fail(StoreError::user("请先重新打开项目"));
    }
    return {};
}

StoreResult<void> insert_output(Connection& connection, const ContentFrame& frame,
                                const ContentResolve& resolve,
                                const std::optional<std::string_view>& project_id,
                                const Output& output) {
    TRY(parse_object_id(output.id));
    TRY(validate_content_record(output.title, output.body, "note"));
    if (output.kind == "record") {
        TRY(run_statement(connection, kRecordInsert, output.id, frame.owner_id, output.title,
                          output.body, resolve.capture_id, frame.occurred_at, frame.occurred_at));
        if (!project_id) return {};
        const Link link{.target_type = "project", .target_id = std::string(*project_id)};
        return replace_record_links(connection, frame.owner_id, output.id, {&link, 1});
    }
    if (output.kind == "task") {
        const std::string_view title = trim_unicode_white_space(output.title);
        if (title.empty()) return fail(StoreError::user("任务需要标题"));
        return run_statement(connection, kTaskInsert, output.id, frame.owner_id, title, output.body,
                             project_id, frame.occurred_at, resolve.capture_id);
    }
    return fail(StoreError::user("输出类型无效"));
}

StoreResult<bool> output_untouched(Connection& connection, const ContentFrame& frame,
                                   const Output& output) {
    return query_flag(connection, output.kind == "task" ? kTaskUntouched : kRecordUntouched,
                      output.id, frame.owner_id);
}

StoreResult<void> retract_output(Connection& connection, const ContentFrame& frame,
                                 const Output& output) {
    return run_statement(connection, output.kind == "task" ? kTaskRetract : kRecordRetract,
                         frame.occurred_at, output.id, frame.owner_id);
}

}  // namespace

StoreResult<std::string> apply_capture(Connection& connection, const ContentFrame& frame,
                                       const ContentCapture& capture) {
    TRY(parse_object_id(capture.id));
    if (auto too_long = check_text_length(capture.raw_text, kRawTextLimit)) {
        return fail(*too_long);
    }
    if (trim_unicode_white_space(capture.raw_text).empty()) {
        return fail(StoreError::user("请填写原文"));
    }
    TRY(run_statement(connection, kCaptureInsert, capture.id, frame.owner_id, capture.raw_text,
                      frame.occurred_at));
    return capture.id;
}

StoreResult<std::string> apply_resolve(Connection& connection, const ContentFrame& frame,
                                       const ContentResolve& resolve) {
    if (resolve.outputs.empty() || resolve.outputs.size() > kMaxOutputs) {
        return fail(StoreError::user("每次澄清需包含 1–100 个输出"));
    }
    if (resolve.project_id && resolve.new_project) {
        return fail(StoreError::user("只能选择已有项目或新项目之一"));
    }
    TRY(claim_capture(connection, frame, resolve));
    std::optional<std::string_view> project_id;
    if (resolve.new_project) {
        TRY(insert_new_project(connection, frame, *resolve.new_project));
        project_id = resolve.new_project->id;
    } else if (resolve.project_id) {
        project_id = *resolve.project_id;
    }
    if (project_id) TRY(check_target_project(connection, frame, *project_id));
    for (const Output& output : resolve.outputs) {
        TRY(insert_output(connection, frame, resolve, project_id, output));
    }
    TRY(run_statement(connection, kResolutionInsert, frame.operation_id, resolve.capture_id,
                      payload::write_text(resolve.outputs), frame.occurred_at));
    return resolve.capture_id;
}

StoreResult<std::string> apply_undo(Connection& connection, const ContentFrame& frame,
                                    const ContentUndo& undo) {
    auto select = TRY(connection.prepare(kActiveResolution));
    select.bind_all(undo.resolution_id, frame.owner_id);
    if (!TRY(select.step())) return fail(StoreError::state_conflict());
    std::string capture_id = TRY(select.text(0));
    const std::string stored = TRY(select.text(1));
    select.reset();
    auto outputs = payload::decode_text<std::vector<Output>>(stored);
    if (!outputs) return fail(StoreError::technical(outputs.error()));

    if (!undo.keep_outputs) {
        for (const Output& output : *outputs) {
            if (!TRY(output_untouched(connection, frame, output))) {
                return fail(StoreError::user(kOutputsUsed));
            }
        }
        for (const Output& output : *outputs) TRY(retract_output(connection, frame, output));
    }
    TRY(run_statement(connection, kResolutionUndone, frame.occurred_at, undo.keep_outputs,
                      undo.resolution_id));
    TRY(run_statement(connection, kCaptureReturned, undo.keep_outputs, capture_id));
    return capture_id;
}
