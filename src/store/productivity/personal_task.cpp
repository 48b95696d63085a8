#include "store/productivity/personal_task.h"

#include <optional>
#include <string>

#include "platform/uuid.h"
#include "store/database.h"
#include "store/productivity/productivity_checks.h"
#include "store/productivity/productivity_command.h"
#include "store/text_chars.h"
#include "store/validation.h"

namespace {

constexpr std::size_t kTitleLimit = 500;
constexpr std::size_t kNotesLimit = 100000;
constexpr std::size_t kWaitingForLimit = 500;
constexpr std::size_t kWaitingNoteLimit = 100000;
constexpr std::size_t kLabelCountLimit = 100;

constexpr std::string_view kTaskVersion =
    "SELECT version FROM tasks WHERE id=?1 AND owner_id=?2 AND deleted_at IS NULL";
constexpr std::string_view kCurrentProject =
    "SELECT project_id FROM tasks WHERE id=? AND owner_id=?";
constexpr std::string_view kOpenProject =
    "SELECT EXISTS(SELECT 1 FROM projects WHERE id=? AND owner_id=? AND status='active' AND "
    "canceled=0 AND archived_at IS NULL AND deleted_at IS NULL)";
constexpr std::string_view kInsertTask =
    "INSERT INTO tasks(id,owner_id,title,notes,project_id,source,created_at) "
    "VALUES(?,?,?,?,?,'temporary',?)";
constexpr std::string_view kParent =
    "SELECT project_id, section_id, parent_task_id FROM tasks WHERE id=? AND owner_id=? AND "
    "deleted_at IS NULL";
constexpr std::string_view kNextChildRank =
    "SELECT COALESCE(MAX(task_rank),-1)+1 FROM tasks WHERE owner_id=? AND parent_task_id=? AND "
    "deleted_at IS NULL AND id<>?";
constexpr std::string_view kSetParent =
    "UPDATE tasks SET parent_task_id=?, section_id=?, task_rank=? WHERE id=? AND owner_id=?";
constexpr std::string_view kLabelExists =
    "SELECT EXISTS(SELECT 1 FROM labels WHERE id=? AND owner_id=?)";
constexpr std::string_view kSetOlderDeadline =
    "UPDATE tasks SET deadline=?,deadline_time_zone=? WHERE id=? AND owner_id=?";
constexpr std::string_view kSaveProperties =
    "UPDATE tasks SET title=?,notes=?,plan_value=?,deadline_value=?,follow_up_value=?,"
    "priority_level=?,waiting_for=?,waiting_note=?,version=version+1 WHERE id=? AND owner_id=?";
constexpr std::string_view kClearLabels = "DELETE FROM task_labels WHERE task_id=?";
constexpr std::string_view kAddLabel =
    "INSERT OR IGNORE INTO task_labels(task_id,label_id) VALUES(?,?)";
constexpr std::string_view kWorkspaceZone =
    "SELECT time_zone FROM workspace_settings WHERE owner_id=?";
constexpr std::string_view kInsertPlanItem =
    "INSERT INTO daily_plan_items(id,owner_id,task_id,execution_date,time_zone,created_at) "
    "VALUES(?,?,?,?,?,?)";
constexpr std::string_view kSetPlan = "UPDATE tasks SET plan_value=? WHERE id=? AND owner_id=?";

std::optional<std::string> stored_value(const std::optional<TimeValue>& value) {
    if (!value) return std::nullopt;
    return time_value_task_column(*value);
}

// Steps 1 to 4: everything that needs no database.
StoreResult<void> check_fields(const ProductivityTask& task) {
    if (!is_identifier_text(task.id)) return fail(StoreError::technical("Invalid task ID"));
    TRY(check_char_limit(task.title, kTitleLimit));
    TRY(check_char_limit(task.notes, kNotesLimit));
    TRY(check_char_limit(task.waiting_for, kWaitingForLimit));
    TRY(check_char_limit(task.waiting_note, kWaitingNoteLimit));
    if (trim_unicode_white_space(task.title).empty() || task.priority < 1 || task.priority > 4 ||
        task.labels.size() > kLabelCountLimit) {
        return fail(StoreError::user("请检查标题、优先级与标签"));
    }
    for (const auto* value : {&task.plan, &task.deadline, &task.follow_up}) {
        if (*value) TRY(validate_time_value(**value));
    }
    return {};
}

// A change of project goes through the move action, which previews its effect on the tree.
StoreResult<void> check_same_project(Connection& connection, std::string_view owner_id,
                                     const ProductivityTask& task) {
    auto current = TRY(connection.prepare(kCurrentProject));
    current.bind_all(task.id, owner_id);
    TRY(current.step_one());
    if (TRY(current.optional_text(0)) != task.project_id) {
        return fail(StoreError::user("请使用移动操作预览父子任务影响"));
    }
    return {};
}

// Places a new task as the last child of its parent, in the parent's section.
StoreResult<void> attach_to_parent(Connection& connection, std::string_view owner_id,
                                   const ProductivityTask& task, std::string_view parent_id) {
    if (parent_id == task.id) return fail(StoreError::user("不能把任务设为自己的子任务"));
    auto parent = TRY(connection.prepare(kParent));
    parent.bind_all(parent_id, owner_id);
    if (!TRY(parent.step())) return fail(StoreError::user("父任务不存在"));
    const auto parent_project = TRY(parent.optional_text(0));
    const auto parent_section = TRY(parent.optional_text(1));
    if (TRY(parent.optional_text(2))) return fail(StoreError::user("子任务不能再拆子任务"));
    if (parent_project != task.project_id) {
        return fail(StoreError::user("子任务必须与父任务属于同一项目"));
    }
    auto next_rank = TRY(connection.prepare(kNextChildRank));
    next_rank.bind_all(owner_id, parent_id, task.id);
    TRY(next_rank.step_one());
    const std::int64_t rank = TRY(next_rank.integer(0));
    return run_statement(connection, kSetParent, parent_id, parent_section, rank, task.id,
                         owner_id);
}

// Step 8: the open-project check, the insert, and the place under a parent.
StoreResult<void> insert_task(Connection& connection, std::string_view owner_id,
                              std::string_view occurred_at, const ProductivityTask& task) {
    if (task.project_id && !TRY(query_flag(connection, kOpenProject, *task.project_id, owner_id))) {
        return fail(StoreError::user("请先恢复项目，再添加任务"));
    }
    TRY(run_statement(connection, kInsertTask, task.id, owner_id,
                      trim_unicode_white_space(task.title), task.notes, task.project_id,
                      occurred_at));
    if (task.parent_id) TRY(attach_to_parent(connection, owner_id, task, *task.parent_id));
    return {};
}

// Steps 10 to 12. The older deadline columns go first: their trigger rewrites `deadline_value`,
// which the property update then sets to the stored form.
StoreResult<void> write_properties(Connection& connection, std::string_view owner_id,
                                   const ProductivityTask& task) {
    std::optional<std::string> older_deadline;
    std::optional<std::string> older_zone;
    if (task.deadline) {
        if (const auto* instant = std::get_if<TimeInstant>(&*task.deadline)) {
            older_deadline = instant->at_utc;
            older_zone = instant->display_timezone;
        }
    }
    TRY(run_statement(connection, kSetOlderDeadline, older_deadline, older_zone, task.id,
                      owner_id));
    TRY(run_statement(connection, kSaveProperties, trim_unicode_white_space(task.title), task.notes,
                      stored_value(task.plan), stored_value(task.deadline),
                      stored_value(task.follow_up), task.priority, task.waiting_for,
                      task.waiting_note, task.id, owner_id));
    TRY(run_statement(connection, kClearLabels, task.id));
    for (const auto& label : task.labels) {
        TRY(run_statement(connection, kAddLabel, task.id, label));
    }
    return {};
}

// Step 13: a plan item on the plan's day in the workspace zone. The plan item's trigger sets
// `plan_value` to that day; the plan as sent (an instant, say) is written back after it.
StoreResult<void> arrange_new_task(Connection& connection, std::string_view owner_id,
                                   std::string_view occurred_at, const ProductivityTask& task,
                                   const TimeValue& plan) {
    auto zone_row = TRY(connection.prepare(kWorkspaceZone));
    zone_row.bind_all(owner_id);
    TRY(zone_row.step_one());
    const std::string zone = TRY(zone_row.text(0));
    const std::string date = TRY(local_date_of_time_value(plan, zone));
    TRY(run_statement(connection, kInsertPlanItem, new_uuid_v4(), owner_id, task.id, date, zone,
                      occurred_at));
    return run_statement(connection, kSetPlan, time_value_task_column(plan), task.id, owner_id);
}

}  // namespace

StoreResult<void> save_personal_task(Connection& connection, std::string_view owner_id,
                                     std::string_view occurred_at, const ProductivityTask& task) {
    TRY(check_fields(task));
    TRY(check_row_version(connection, kTaskVersion, task.id, owner_id, task.expected_version));
    if (task.project_id) TRY(require_project(connection, owner_id, *task.project_id));
    const bool create = !task.expected_version;
    if (create) {
        TRY(insert_task(connection, owner_id, occurred_at, task));
    } else {
        TRY(check_same_project(connection, owner_id, task));
    }
    for (const auto& label : task.labels) {
        if (!TRY(query_flag(connection, kLabelExists, label, owner_id))) {
            return fail(StoreError::user("标签已失效"));
        }
    }
    TRY(write_properties(connection, owner_id, task));
    if (create && task.arrange_on_create.value_or(false) && task.plan) {
        TRY(arrange_new_task(connection, owner_id, occurred_at, task, *task.plan));
    }
    return {};
}
