#include "app/command_table.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "app/commands/accounts.h"
#include "app/commands/ai.h"
#include "app/commands/arguments.h"
#include "app/commands/backups.h"
#include "app/commands/content.h"
#include "app/commands/cultivation.h"
#include "app/commands/edit.h"
#include "app/commands/entities.h"
#include "app/commands/habits.h"
#include "app/commands/lan_sync.h"
#include "app/commands/planning.h"
#include "app/commands/productivity.h"
#include "app/commands/projects.h"
#include "app/commands/recurrence.h"
#include "app/commands/reviews.h"
#include "app/commands/theme.h"
#include "app/commands/trash.h"
#include "app/commands/views.h"
#include "store/ai/ai_payloads.h"
#include "store/content/content_payloads.h"
#include "store/cultivation/cultivation_payloads.h"
#include "store/edit/edit_payloads.h"
#include "store/habits/habit_payloads.h"
#include "store/projects/project_payloads.h"
#include "store/reviews/review_payloads.h"
#include "store/task_details/task_details_payloads.h"
#include "store/trash/trash_payloads.h"
#include "store/workspace/workspace_payloads.h"

namespace {

// ---- argument keys, in the order they are decoded ----
constexpr ArgKey kColor[] = {key<&ColorArgs::color>("color")};
constexpr ArgKey kName[] = {key<&NameArgs::name>("name")};
constexpr ArgKey kDate[] = {key<&DateArgs::date>("date")};
constexpr ArgKey kProjectId[] = {key<&ProjectIdArgs::project_id>("projectId")};
constexpr ArgKey kTaskId[] = {key<&TaskIdArgs::task_id>("taskId")};
constexpr ArgKey kOperationId[] = {key<&OperationIdArgs::operation_id>("operationId")};
constexpr ArgKey kUrl[] = {key<&UrlArgs::url>("url")};
constexpr ArgKey kTimeZone[] = {key<&TimeZoneArgs::time_zone>("timeZone")};
constexpr ArgKey kAction[] = {key<&RecurrenceActionArgs::action>("action")};
constexpr ArgKey kQuery[] = {key<&ViewQueryArgs::query>("query")};
constexpr ArgKey kRequest[] = {key<&AiRequestArgs::request>("request")};
constexpr ArgKey kLogin[] = {key<&LoginArgs::login>("login")};
constexpr ArgKey kChange[] = {key<&PasswordChangeArgs::change>("change")};
constexpr ArgKey kAiUndo[] = {key<&AiUndoArgs::operation_id>("operationId"),
                              key<&AiUndoArgs::apply_operation_id>("applyOperationId")};
constexpr ArgKey kLanSyncResolve[] = {key<&LanSyncResolveArgs::operation_id>("operationId"),
                                      key<&LanSyncResolveArgs::id>("id"),
                                      key<&LanSyncResolveArgs::remote_version>("remoteVersion"),
                                      key<&LanSyncResolveArgs::local_text>("localText"),
                                      key<&LanSyncResolveArgs::keep_copy>("keepCopy")};
constexpr ArgKey kLanCaptureEdit[] = {key<&LanCaptureEditArgs::operation_id>("operationId"),
                                      key<&LanCaptureEditArgs::id>("id"),
                                      key<&LanCaptureEditArgs::expected_version>("expectedVersion"),
                                      key<&LanCaptureEditArgs::raw_text>("rawText")};
constexpr ArgKey kLanEntityResolve[] = {key<&LanEntityResolveArgs::operation_id>("operationId"),
                                        key<&LanEntityResolveArgs::resolution_id>("resolutionId"),
                                        key<&LanEntityResolveArgs::decision>("decision"),
                                        key<&LanEntityResolveArgs::token>("token"),
                                        key<&LanEntityResolveArgs::merged>("merged")};
constexpr ArgKey kLanEntityEdit[] = {key<&LanEntityEditArgs::operation_id>("operationId"),
                                     key<&LanEntityEditArgs::entity>("entity"),
                                     key<&LanEntityEditArgs::expected>("expected")};

// ---- error policies of the commands that do not share one ----
constexpr ErrorPolicy kCapturePolicy{
    .stage = "capture",
    .with_operation_id = true,
    .fallback = "未能确认保存结果，请检查磁盘空间与权限后重试。重试不会重复录入。"};
constexpr ErrorPolicy kListDayPolicy{.stage = "list", .fallback = "无法读取本机任务，请重试。"};
constexpr ErrorPolicy kCompletionPolicy{
    .stage = "completion",
    .with_operation_id = true,
    .passes = PassThrough::user_sentence,
    .conflict = CodeMatch::bare,
    .conflict_sentence = "任务状态已变化，请重新读取列表后再操作。",
    .fallback = "未能确认状态更新，请重试；重复操作不会重复记录。"};
// Every failure of the edit is logged with its operation id.
constexpr OwnCode kEditCodes[] = {
    {.code = "PLAN_CONFLICT", .sentence = "目标日期已有这项任务的安排，请选择其他日期。"},
    {.code = "COMPLETED_PLAN", .sentence = "已完成任务不能改期，请先撤销完成。"}};
constexpr ErrorPolicy kEditPolicy{.stage = "edit",
                                  .with_operation_id = true,
                                  .passes = PassThrough::user_sentence,
                                  .conflict = CodeMatch::bare,
                                  .conflict_sentence = "任务已有更新，请重新打开详情后再修改。",
                                  .own_codes = kEditCodes,
                                  .fallback = "未能确认修改结果，请重试；相同操作不会重复保存。"};
// Each step logs under its own stage (the body names it).
constexpr ErrorPolicy kPreparePolicy{.passes = PassThrough::user_sentence,
                                     .conflict = CodeMatch::bare,
                                     .conflict_sentence = kSharedConflictSentence,
                                     .fallback = kSharedRetrySentence};
// The detail after "STATE_CONFLICT:" stays in the log.
constexpr ErrorPolicy kProductivityPolicy{
    .stage = "productivity_write",
    .with_operation_id = true,
    .passes = PassThrough::user_sentence,
    .conflict = CodeMatch::with_detail,
    .conflict_sentence = "内容已更新，请返回并重新打开后再预览。未保存的输入仍保留。",
    .fallback = "未能确认保存结果，请检查输入并重试；重复提交不会重复创建。"};

constexpr ErrorPolicy kProductivityReadPolicy{.stage = "productivity_read",
                                              .fallback = "无法读取工作空间，请重试。"};

// A parent with open plan items asks the user to confirm their conversion first; that answer
// is a question, not a failure, so it is not logged.
constexpr OwnCode kSubtaskCodes[] = {{.code = "SUMMARY_CONFIRMATION_REQUIRED",
                                      .match = CodeMatch::bare,
                                      .sentence = "父任务已有安排，请确认转换为汇总项后重试。",
                                      .logged = false}};
constexpr ErrorPolicy kSubtasksPolicy{.stage = "subtasks",
                                      .with_operation_id = true,
                                      .conflict = CodeMatch::bare,
                                      .conflict_sentence = kSharedConflictSentence,
                                      .own_codes = kSubtaskCodes,
                                      .fallback = kSharedRetrySentence};
// User sentences are answered unlogged; the rest is logged with the operation id.
constexpr ErrorPolicy kWorkspacePolicy{.stage = "project-workspace",
                                       .with_operation_id = true,
                                       .passes = PassThrough::user_sentence_unlogged,
                                       .conflict = CodeMatch::bare,
                                       .conflict_sentence = kSharedConflictSentence,
                                       .fallback = kSharedRetrySentence};

constexpr ErrorPolicy kHabitReadPolicy{.stage = "habit_read", .fallback = "无法读取数据，请重试。"};
// Every conflict, with or without its detail, answers the one refresh sentence; the detail stays
// in the log.
constexpr ErrorPolicy kHabitWritePolicy{
    .stage = "habit_write",
    .with_operation_id = true,
    .passes = PassThrough::user_sentence,
    .conflict = CodeMatch::with_detail,
    .conflict_sentence = "内容已更新，请刷新后重试；未保存的输入仍保留。",
    .fallback = "未能确认保存结果，请重试；同一操作不会重复提交。"};

constexpr ErrorPolicy kRecurrenceReadPolicy{.stage = "recurrence_read",
                                            .fallback = "无法读取数据，请重试。"};
// A conflict answers the same sentence as any other failure that is not a user sentence.
constexpr ErrorPolicy kRecurrencePreviewPolicy{.stage = "recurrence_preview",
                                               .passes = PassThrough::user_sentence,
                                               .fallback = "无法读取规则预览，请刷新后重试。"};
// Every conflict, with or without its detail, answers the one refresh sentence; the detail stays
// in the log.
constexpr ErrorPolicy kRecurrenceWritePolicy{
    .stage = "recurrence_write",
    .with_operation_id = true,
    .passes = PassThrough::user_sentence,
    .conflict = CodeMatch::with_detail,
    .conflict_sentence = "内容已更新，请刷新后重试；未保存的输入仍保留。",
    .fallback = "未能确认保存结果，请重试；同一操作不会重复提交。"};

constexpr ErrorPolicy kReviewReadPolicy{.stage = "review_read",
                                        .fallback = "无法读取项目检查和周回顾，请重试。"};
// Every conflict, with or without its detail, answers the one reread sentence.
constexpr ErrorPolicy kReviewWritePolicy{
    .stage = "review_write",
    .with_operation_id = true,
    .passes = PassThrough::user_sentence,
    .conflict = CodeMatch::with_detail,
    .conflict_sentence = "回顾已更新，请重新读取后重试；输入仍保留。",
    .fallback = "未能确认保存结果，请重试；同一操作不会重复提交。"};

// The cultivation snapshot is a value tree built by its store operation.
constexpr std::string_view kCultivationSnapshotType =
    "{ achievements: { achievedAt: string; claimedAt: string | null; id: string; "
    "milestone: string; reward: string }[]; availableTasks: { completed: boolean; "
    "consumed: boolean; id: string; projectName: string | null; title: string }[]; "
    "breakthroughs: number; completedPackages: number; experience: number; "
    "goal: { achievedAt: string | null; bindingMode: string; claimedAt: string | null; "
    "id: string | null; milestone: string; progress: number; reward: string; "
    "rewardStatus: string | null; sourceApplicationId: string | null; target: number; "
    "taskIds: string[]; taskProgress: { completed: boolean; consumed: boolean; id: string; "
    "title: string; unavailable: boolean }[] }; realm: string; "
    "rewardAgreements: { bindingMode: string; claimedAt: string | null; createdAt: string; "
    "id: string; milestone: string; reward: string; sourceApplicationId: string | null; "
    "status: string; taskIds: string[]; unlockedAt: string | null }[]; version: number }";

constexpr ErrorPolicy kTrashReadPolicy{.stage = "trash_read", .fallback = "无法读取数据，请重试。"};
// Every failure is logged; every conflict, with or without its detail, answers the one refresh
// sentence.
constexpr ErrorPolicy kTrashWritePolicy{
    .stage = "trash_write",
    .with_operation_id = true,
    .passes = PassThrough::user_sentence,
    .conflict = CodeMatch::with_detail,
    .conflict_sentence = "内容已更新，请刷新后重试；未保存的输入仍保留。",
    .fallback = "未能确认保存结果，请重试；同一操作不会重复提交。"};

// The account status and the release check are written by the account module, not from a
// payload record.
constexpr std::string_view kReleaseCheckType =
    "{ current: string; release: null | { android: null | { sha256: string; url: string }; "
    "minimumVersion: string; notes: string; publishedAt: string | null; version: string; "
    "windows: null | { sha256: string; url: string } } }";
constexpr std::string_view kAccountStatusType =
    "{ baseUrl: string; expiresAt: string | null; "
    "user: { id: string; email: string; displayName: string } | null; "
    "unreadableAccountFile?: string }";

// The workspace snapshot is assembled from the database's row objects, not from a payload record.
constexpr std::string_view kProductivitySnapshotType =
    "{ settings: { timeZone: string; version: number }[]; tasks: Record<string, unknown>[]; "
    "projects: Record<string, unknown>[]; sections: Record<string, unknown>[]; "
    "labels: Record<string, unknown>[]; days: Record<string, unknown>[]; "
    "legacyPlans: Record<string, unknown>[]; events: Record<string, unknown>[]; "
    "migrationReport: string }";

constexpr ErrorPolicy kViewReadPolicy{.stage = "view_read",
                                      .fallback = "无法读取保存视图，请重试。"};
// A search writes nothing: no conflict, every failure logged.
constexpr ErrorPolicy kViewQueryPolicy{.stage = "view_query",
                                       .passes = PassThrough::user_sentence,
                                       .fallback = "无法搜索，请检查条件后重试。"};
// Every failure from the stamp check on is logged; every "STATE_CONFLICT" text is the conflict.
constexpr ErrorPolicy kViewWritePolicy{
    .stage = "view_write",
    .with_operation_id = true,
    .passes = PassThrough::user_sentence,
    .conflict = CodeMatch::with_detail,
    .conflict_sentence = "视图已更新，请重新打开；输入仍保留。",
    .fallback = "未能确认保存结果，请重试；同一操作不会重复提交。"};
// Every write failure is logged, user sentences and conflicts included; only the bare code is
// the conflict.
constexpr ErrorPolicy kContentWritePolicy{
    .stage = "content",
    .with_operation_id = true,
    .passes = PassThrough::user_sentence,
    .conflict = CodeMatch::bare,
    .conflict_sentence = "内容已变化，请重新读取后再操作；草稿仍保留。",
    .fallback = "保存未确认，请重试；同一操作不会重复提交。"};
// A failed read is answered but never logged.
constexpr ErrorPolicy kContentReadPolicy{.logged = false,
                                         .fallback = "读取失败，请重试；本机内容仍保留。"};
// The AI planning context is assembled as a value tree, not from a payload record.
constexpr std::string_view kAiProjectSnapshotType =
    "{ date: string; timeZone: string; project: { id: string; name: string; outcome: string; "
    "version: number; planVersion: number }; tasks: Record<string, unknown>[]; source: null; "
    "recovery: Record<string, unknown> | null; recentRecords: Record<string, unknown>[]; "
    "truncated: boolean }";

// The AI service's answer is passed on as a value tree: its status and whatever body it sent.
constexpr std::string_view kAiGatewayAnswerType = "{ body: unknown; status: number }";

// The AI plan's writes log every failure, their own codes included, under the command's
// operation id; a text that begins with "AI_" is answered whole, anything else as unconfirmed.
constexpr ErrorPolicy ai_write_policy(std::string_view stage) {
    return ErrorPolicy{.stage = stage,
                       .with_operation_id = true,
                       .passes = PassThrough::ai_code,
                       .fallback = "AI_APPLY_UNCONFIRMED"};
}
constexpr ErrorPolicy kAiWritePolicy = ai_write_policy("ai_apply");

// The sync status is the document the sync task publishes; a conflict's "remote" is any JSON
// value as stored.
constexpr std::string_view kSyncStatusType =
    "{ state: string; message?: string; entityPending?: number; entityConflicts?: number; "
    "entityCursor?: number; lastSuccess?: string | null; pending?: number; conflicts?: number }";
constexpr std::string_view kCaptureConflictsType =
    "{ id: string; localText: string; remote: unknown }[]";
// The blocked entity operations, each with the local and the service's entities and its token.
constexpr std::string_view kEntityConflictsType =
    "{ local: Entity[]; message: string; operationId: string; remote: Entity[]; token: string }[]";

constexpr Run task = Run::task;
constexpr Run calling_thread = Run::on_calling_thread;
constexpr Run network = Run::network;

// Grouped by feature. The argument fuzz target picks a command by its index in this order.
constexpr CommandRow kCommands[] = {
    // accounts and theme
    row<&commands::account_status>("account_status", calling_thread, no_keys, kAnsweredAsGiven,
                                   {.answer_type = kAccountStatusType}),
    row<&commands::account_restart>("account_restart", calling_thread, no_keys, kAnsweredAsGiven,
                                    {.answered_on_success = false}),
    row<&commands::read_theme_color>("read_theme_color", calling_thread, no_keys, kAnsweredAsGiven,
                                     {.answer_type = "{ color: string }"}),
    row<&commands::save_theme_color>("save_theme_color", calling_thread, kColor, kAnsweredAsGiven),
    // backups
    row<&commands::backup_list>("backup_list", task, no_keys, kAnsweredAsGiven),
    row<&commands::backup_create>("backup_create", task, no_keys, kAnsweredAsGiven),
    row<&commands::backup_restore>("backup_restore", task, kName, kAnsweredAsGiven,
                                   {.answer_type = "string"}),
    // the day plan and the inbox
    row<&commands::capture_task>("capture_task", task, command_key<CaptureCommand>, kCapturePolicy),
    row<&commands::capture_task_on_date>("capture_task_on_date", task, command_key<CaptureCommand>,
                                         shared_policy("capture-on-date", true)),
    row<&commands::list_day>("list_day", task, kDate, kListDayPolicy,
                             {.answer_type = "PlanItemView[]"}),
    row<&commands::update_plan>("update_plan", task, command_key<PlanCommand>,
                                shared_policy("plan", true)),
    row<&commands::set_capacity>("set_capacity", task, command_key<CapacityCommand>,
                                 shared_policy("capacity", true)),
    row<&commands::day_load>("day_load", task, kDate, shared_policy("load", false)),
    row<&commands::capture_inbox>("capture_inbox", task, command_key<InboxCommand>,
                                  shared_policy("inbox", true)),
    row<&commands::list_inbox>("list_inbox", task, no_keys, shared_policy("inbox-list", false)),
    row<&commands::schedule_task>("schedule_task", task, command_key<ScheduleCommand>,
                                  shared_policy("schedule", true)),
    // Failures are answered as they are and never logged.
    row<&commands::accept_suggestion>("accept_suggestion", task, command_key<ScheduleCommand>,
                                      kAnsweredAsGiven),
    row<&commands::prepare_daily_tasks>("prepare_daily_tasks", task, kTimeZone, kPreparePolicy),
    row<&commands::change_completion>("change_completion", task, command_key<CompletionCommand>,
                                      kCompletionPolicy),
    // projects and tasks
    row<&commands::save_project>("save_project", task, command_key<SaveProjectCommand>,
                                 shared_policy("save_project", true)),
    row<&commands::add_project_tasks>("add_project_tasks", task,
                                      command_key<AddProjectTasksCommand>,
                                      shared_policy_with_sentences("add_project_tasks", true)),
    row<&commands::assign_project>("assign_project", task, command_key<AssignProjectCommand>,
                                   shared_policy_with_sentences("assign_project", true)),
    row<&commands::list_projects>("list_projects", task, no_keys, shared_policy("projects", false)),
    row<&commands::project_tasks>("project_tasks", task, kProjectId,
                                  shared_policy("project-tasks", false)),
    row<&commands::add_subtasks>("add_subtasks", task, command_key<AddSubtasksCommand>,
                                 kSubtasksPolicy),
    row<&commands::task_details>("task_details", task, kTaskId,
                                 shared_policy("task-details", false)),
    row<&commands::save_task_details>("save_task_details", task, command_key<TaskDetailsCommand>,
                                      shared_policy("task-details-save", true)),
    row<&commands::edit_task>("edit_task", task, command_key<EditTaskCommand>, kEditPolicy),
    row<&commands::project_workspace>("project_workspace", task, command_key<WorkspaceCommand>,
                                      kWorkspacePolicy),
    // recurrence
    row<&commands::recurrence_edit_preview>("recurrence_edit_preview", task, kAction,
                                            kRecurrencePreviewPolicy),
    row<&commands::recurrence_snapshot>("recurrence_snapshot", task, no_keys,
                                        kRecurrenceReadPolicy),
    row<&commands::recurrence_command>("recurrence_command", task, command_key<RecurrenceCommand>,
                                       kRecurrenceWritePolicy),
    // habits
    row<&commands::habit_snapshot>("habit_snapshot", task, kDate, kHabitReadPolicy),
    row<&commands::habit_command>("habit_command", task, command_key<HabitCommand>,
                                  kHabitWritePolicy),
    // productivity
    row<&commands::productivity_snapshot>("productivity_snapshot", task, no_keys,
                                          kProductivityReadPolicy,
                                          {.answer_type = kProductivitySnapshotType}),
    row<&commands::productivity_command>("productivity_command", task,
                                         command_key<ProductivityCommand>, kProductivityPolicy),
    // reviews, views, trash, content, cultivation
    row<&commands::review_snapshot>("review_snapshot", task, no_keys, kReviewReadPolicy),
    row<&commands::review_command>("review_command", task, command_key<ReviewCommand>,
                                   kReviewWritePolicy),
    row<&commands::view_snapshot>("view_snapshot", task, no_keys, kViewReadPolicy),
    row<&commands::view_query>("view_query", task, kQuery, kViewQueryPolicy),
    row<&commands::view_command>("view_command", task, command_key<ViewCommand>, kViewWritePolicy),
    row<&commands::trash_snapshot>("trash_snapshot", task, no_keys, kTrashReadPolicy),
    row<&commands::trash_command>("trash_command", task, command_key<TrashCommand>,
                                  kTrashWritePolicy),
    row<&commands::content_snapshot>("content_snapshot", task, no_keys, kContentReadPolicy),
    row<&commands::content_command>("content_command", task, command_key<ContentCommand>,
                                    kContentWritePolicy),
    // Failures are answered as they are and never logged.
    row<&commands::cultivation_snapshot>("cultivation_snapshot", task, no_keys, kAnsweredAsGiven,
                                         {.answer_type = kCultivationSnapshotType}),
    // Failures are finished sentences (a database text becomes the retry sentence), never logged.
    row<&commands::cultivation_command>("cultivation_command", task,
                                        command_key<CultivationCommand>, kAnsweredAsGiven),
    // AI
    // Waits on the AI service; its failures are finished sentences, never logged.
    row<&commands::ai_gateway_request>("ai_gateway_request", network, kRequest, kAnsweredAsGiven,
                                       {.answer_type = kAiGatewayAnswerType}),
    // Its failures are answered as the body words them, never logged.
    row<&commands::ai_project_snapshot>("ai_project_snapshot", task, kProjectId, kAnsweredAsGiven,
                                        {.answer_type = kAiProjectSnapshotType}),
    row<&commands::ai_apply>("ai_apply", task, command_key<AiApplyCommand>, kAiWritePolicy),
    // Failures are answered as they are and never logged.
    row<&commands::ai_receipt>("ai_receipt", task, kOperationId, kAnsweredAsGiven),
    row<&commands::ai_undo>("ai_undo", task, kAiUndo, ai_write_policy("ai_undo")),
    // account sign-in and releases
    row<&commands::account_authenticate>("account_authenticate", network, kLogin, kAnsweredAsGiven,
                                         {.secret_arguments = true}),
    row<&commands::account_change_password>("account_change_password", network, kChange,
                                            kAnsweredAsGiven, {.secret_arguments = true}),
    row<&commands::account_logout>("account_logout", network, no_keys, kAnsweredAsGiven),
    row<&commands::app_release_check>("app_release_check", network, no_keys, kAnsweredAsGiven,
                                      {.answer_type = kReleaseCheckType}),
    row<&commands::app_release_open>("app_release_open", network, kUrl, kAnsweredAsGiven),
    // LAN sync and entities
    // Failures are answered as they are and never logged.
    row<&commands::lan_sync_status>("lan_sync_status", task, no_keys, kAnsweredAsGiven,
                                    {.answer_type = kSyncStatusType}),
    row<&commands::lan_sync_conflicts>("lan_sync_conflicts", task, no_keys, kAnsweredAsGiven,
                                       {.answer_type = kCaptureConflictsType}),
    row<&commands::lan_sync_resolve>("lan_sync_resolve", task, kLanSyncResolve, kAnsweredAsGiven),
    row<&commands::lan_capture_edit>("lan_capture_edit", task, kLanCaptureEdit, kAnsweredAsGiven),
    row<&commands::lan_entity_snapshot>("lan_entity_snapshot", task, no_keys, kAnsweredAsGiven),
    row<&commands::lan_entity_conflicts>("lan_entity_conflicts", task, no_keys, kAnsweredAsGiven,
                                         {.answer_type = kEntityConflictsType}),
    row<&commands::lan_entity_resolve>("lan_entity_resolve", task, kLanEntityResolve,
                                       kAnsweredAsGiven),
    row<&commands::lan_entity_edit>("lan_entity_edit", task, kLanEntityEdit, kAnsweredAsGiven),
};

constexpr std::size_t kCommandCount = std::size(kCommands);
static_assert(kCommandCount == 65);

// The rows ordered by name length (table order within one length), and where each length's
// run begins and ends.
struct LengthIndex {
    std::array<const CommandRow*, kCommandCount> rows{};
    std::array<std::size_t, kLongestCommandName + 2> begin{};
};

constexpr LengthIndex index_by_length() {
    LengthIndex index;
    std::size_t next = 0;
    for (std::size_t length = 0; length <= kLongestCommandName; ++length) {
        index.begin[length] = next;
        for (const CommandRow& row : kCommands) {
            if (row.name.size() == length) index.rows[next++] = &row;
        }
    }
    index.begin[kLongestCommandName + 1] = next;
    if (next != kCommandCount) throw "a command name outside 7..23 bytes";
    return index;
}

constexpr LengthIndex kByLength = index_by_length();

constexpr bool names_are_unique() {
    for (std::size_t i = 0; i < kCommandCount; ++i) {
        for (std::size_t j = i + 1; j < kCommandCount; ++j) {
            if (kCommands[i].name == kCommands[j].name) return false;
        }
    }
    return true;
}
static_assert(names_are_unique());

}  // namespace

std::span<const CommandRow> command_table() { return kCommands; }

std::span<const CommandRow* const> commands_of_length(std::size_t length) {
    if (length < kShortestCommandName || length > kLongestCommandName) return {};
    const std::size_t begin = kByLength.begin[length];
    return std::span<const CommandRow* const>(kByLength.rows.data() + begin,
                                              kByLength.begin[length + 1] - begin);
}

const CommandRow* select_command(std::string_view name) {
    for (const CommandRow* row : commands_of_length(name.size())) {
        if (std::memcmp(row->name.data(), name.data(), name.size()) == 0) return row;
    }
    return nullptr;
}
