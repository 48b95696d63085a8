#include "store/ai/ai_apply.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "payload/json_writer.h"
#include "platform/uuid.h"
#include "runtime/clock.h"
#include "store/ai/ai_outputs.h"
#include "store/ai/ai_plan_validation.h"
#include "store/ai_context/ai_project_context.h"
#include "store/operation_journal.h"
#include "store/storage_log.h"
#include "store/text_chars.h"

namespace {

using payload::Json;

constexpr std::string_view kKind = "ai_apply";
constexpr std::string_view kDefaultNotes = "由规划草稿采用，原始意图保留在关联收集项。";

constexpr std::string_view kApplicationSelect =
    "SELECT command_json,receipt_json FROM ai_applications WHERE owner_id=? AND operation_id=?";
constexpr std::string_view kRunExists =
    "SELECT EXISTS(SELECT 1 FROM ai_applications WHERE owner_id=? AND run_id=?)";
constexpr std::string_view kProjectSelect =
    "SELECT version,plan_version,status FROM projects WHERE id=? AND owner_id=? AND deleted_at IS "
    "NULL AND archived_at IS NULL AND canceled=0";
constexpr std::string_view kProjectTaskSelect =
    "SELECT id,version FROM tasks WHERE owner_id=? AND project_id=? AND deleted_at IS NULL";
constexpr std::string_view kCaptureSelect =
    "SELECT state,version,raw_text,sync_deleted FROM captures WHERE id=? AND owner_id=?";
constexpr std::string_view kCaptureInsert =
    "INSERT INTO captures(id,owner_id,raw_text,created_at) VALUES(?,?,?,?)";
constexpr std::string_view kProjectInsert =
    "INSERT INTO projects(id,owner_id,name,outcome,priority,version,created_at) "
    "VALUES(?,?,?,?,1,0,?)";
// Trashed tasks keep their rank, so a new step never takes a rank one of them may come back to.
constexpr std::string_view kBaseRank =
    "SELECT coalesce(max(task_rank),0) FROM tasks WHERE owner_id=? AND project_id IS ?";
constexpr std::string_view kTaskInsert =
    "INSERT INTO tasks(id,owner_id,title,notes,completion_criteria,default_estimated_minutes,"
    "project_id,status,source,created_at,source_capture_id,task_rank,deadline_value) "
    "VALUES(?,?,?,?,?,?,?,'todo','temporary',?,?,?,?)";
constexpr std::string_view kDependencyInsert =
    "INSERT INTO task_dependencies(owner_id,task_id,predecessor_id) VALUES(?,?,?)";
constexpr std::string_view kPlanVersionRaise =
    "UPDATE projects SET plan_version=plan_version+1 WHERE id=? AND owner_id=?";
constexpr std::string_view kRecordInsert =
    "INSERT INTO records(id,owner_id,title,body,record_type,source_capture_id,created_at,"
    "updated_at) VALUES(?,?,?,?,'idea',?,?,?)";
constexpr std::string_view kLinkInsert =
    "INSERT INTO record_links(record_id,target_type,target_id) VALUES(?,'project',?)";
constexpr std::string_view kCaptureProcess =
    "UPDATE captures SET state='processed',version=version+1,resolution_id=? WHERE id=? AND "
    "owner_id=?";
constexpr std::string_view kResolutionInsert =
    "INSERT INTO resolutions(id,capture_id,outputs,created_at) VALUES(?,?,?,?)";
constexpr std::string_view kApplicationInsert =
    "INSERT INTO ai_applications(owner_id,operation_id,run_id,command_json,receipt_json,"
    "reward_record_id) VALUES(?,?,?,?,?,?)";

StoreError stale_project() { return StoreError::coded("AI_STALE_PROJECT"); }

// The name-based id of a row the application makes, in the OID name space.
std::string derived_id(std::string_view operation_id, std::string_view suffix) {
    static const UuidBytes kOidNamespace = *parse_uuid("6ba7b812-9dad-11d1-80b4-00c04fd430c8");
    return uuid_v5(kOidNamespace, std::string(operation_id) + std::string(suffix));
}

std::string reward_body(const AiReward& reward) {
    return "奖励：" + reward.title + "\n解锁条件：" + reward.condition +
           "\n\n这是一份由用户采用的奖励约定，尚未自动解锁或购买。";
}

// The date form of a time value with its members in byte order.
std::string deadline_value(const std::string& date) {
    return payload::write_json(Json{{"date", date}, {"kind", "date"}});
}

// What one application works with, besides the command.
struct Application {
    const AiApplyCommand& command;
    const std::string& command_json;
    const std::string& owner_id;
    const std::string& now;
    std::string capture_id;
    std::optional<std::string> target_project;
};

// The stored receipt when this exact command was applied before; none when the id is new.
StoreResult<std::optional<AiApplyReceipt>> replayed_receipt(Connection& connection,
                                                            const Application& application) {
    Statement select = TRY(connection.prepare(kApplicationSelect));
    select.bind_all(application.owner_id, application.command.operation_id);
    if (!TRY(select.step())) return std::optional<AiApplyReceipt>{};
    if (TRY(select.text(0)) != application.command_json) {
        return fail(StoreError::coded("AI_OPERATION_CHANGED"));
    }
    auto receipt = ai_apply_receipt_from_json_text(TRY(select.text(1)));
    if (!receipt) return fail(StoreError::technical(std::move(receipt.error())));
    return std::optional<AiApplyReceipt>(std::move(*receipt));
}

// The project as the plan saw it: its versions, an open status, and exactly the basis tasks.
StoreResult<void> check_project_basis(Connection& connection, const Application& application) {
    const AiApplyCommand& command = application.command;
    if (!command.project) {
        if (!command.basis_tasks.empty()) return fail(StoreError::coded("AI_INVALID_COMMAND"));
        return {};
    }
    const AiProject& project = *command.project;
    Statement select = TRY(connection.prepare(kProjectSelect));
    select.bind_all(project.id, application.owner_id);
    if (!TRY(select.step())) return fail(stale_project());
    const std::string status = TRY(select.text("status"));
    if (TRY(select.integer("version")) != project.version ||
        TRY(select.integer("plan_version")) != project.plan_version ||
        (status != "draft" && status != "active" && status != "paused")) {
        return fail(stale_project());
    }

    std::unordered_map<std::string_view, std::int64_t> basis;
    for (const AiBasis& task : command.basis_tasks) basis.emplace(task.id, task.version);
    Statement tasks = TRY(connection.prepare(kProjectTaskSelect));
    tasks.bind_all(application.owner_id, project.id);
    std::size_t rows = 0;
    while (TRY(tasks.step())) {
        ++rows;
        const auto found = basis.find(TRY(tasks.text(0)));
        if (found == basis.end() || found->second != TRY(tasks.integer(1))) {
            return fail(stale_project());
        }
    }
    if (rows != command.basis_tasks.size() || basis.size() != command.basis_tasks.size()) {
        return fail(stale_project());
    }
    return {};
}

// The recovery context and the scoped records as the plan saw them.
StoreResult<void> check_recovery_basis(Connection& connection, const Application& application) {
    const AiApplyCommand& command = application.command;
    if (!command.basis_recovery) return {};
    if (!command.project) return fail(StoreError::coded("AI_INVALID_COMMAND"));
    const AiRecoveryBasis& recovery = *command.basis_recovery;
    const std::string& project_id = command.project->id;
    const auto context = TRY(read_recovery_context(connection, application.owner_id, project_id));
    const std::optional<std::int64_t> version =
        context ? std::optional<std::int64_t>(context->version) : std::nullopt;
    if (version != recovery.version) return fail(stale_project());

    const auto records =
        record_versions(TRY(read_scoped_records(connection, application.owner_id, project_id)));
    if (records.size() != recovery.records.size()) return fail(stale_project());
    std::unordered_map<std::string_view, std::int64_t> basis;
    for (const AiBasis& record : recovery.records) basis.emplace(record.id, record.version);
    for (const auto& [id, record_version] : records) {
        const auto found = basis.find(id);
        if (found == basis.end() || found->second != record_version) return fail(stale_project());
    }
    return {};
}

// The source capture unchanged and pending, or the new capture of the plan's input.
StoreResult<void> take_capture(Connection& connection, const Application& application) {
    const AiApplyCommand& command = application.command;
    if (!command.source) {
        return run_statement(connection, kCaptureInsert, application.capture_id,
                             application.owner_id, command.input, application.now);
    }
    const AiSource& source = *command.source;
    Statement select = TRY(connection.prepare(kCaptureSelect));
    select.bind_all(source.id, application.owner_id);
    if (!TRY(select.step()) || TRY(select.text("state")) != "pending" ||
        TRY(select.integer("version")) != source.version ||
        TRY(select.text("raw_text")) != source.raw_text ||
        TRY(select.integer("sync_deleted")) != 0) {
        return fail(StoreError::coded("AI_STALE_SOURCE"));
    }
    return {};
}

StoreResult<void> insert_tasks(Connection& connection, const Application& application) {
    const AiApplyCommand& command = application.command;
    Statement rank = TRY(connection.prepare(kBaseRank));
    rank.bind_all(application.owner_id, application.target_project);
    TRY(rank.step_one());
    const std::int64_t base_rank = TRY(rank.integer(0));

    std::int64_t position = 0;
    for (const AiTask& step : command.tasks) {
        const std::optional<std::string> deadline =
            step.deadline ? std::optional<std::string>(deadline_value(*step.deadline))
                          : std::nullopt;
        const std::string_view notes = step.notes ? std::string_view(*step.notes) : kDefaultNotes;
        TRY(run_statement(connection, kTaskInsert, step.id, application.owner_id,
                          trim_unicode_white_space(step.title), notes, step.criteria,
                          step.estimated_minutes, application.target_project, application.now,
                          application.capture_id, base_rank + ++position, deadline));
    }

    std::unordered_map<std::string_view, std::string_view> id_of_key;
    for (const AiTask& step : command.tasks) id_of_key.emplace(step.key, step.id);
    for (const AiTask& step : command.tasks) {
        for (const std::string& key : step.depends_on) {
            TRY(run_statement(connection, kDependencyInsert, application.owner_id, step.id,
                              id_of_key.at(key)));
        }
    }
    if (application.target_project) {
        TRY(run_statement(connection, kPlanVersionRaise, *application.target_project,
                          application.owner_id));
    }
    return {};
}

// The reward record (linked to the target project when there is one); its id, or none.
StoreResult<std::optional<std::string>> insert_reward(Connection& connection,
                                                      const Application& application,
                                                      std::vector<Json>& outputs) {
    const AiApplyCommand& command = application.command;
    if (!command.reward) return std::optional<std::string>{};
    const AiReward& reward = *command.reward;
    std::string id = derived_id(command.operation_id, ":reward");
    const std::string body = reward_body(reward);
    TRY(run_statement(connection, kRecordInsert, id, application.owner_id,
                      "奖励约定：" + reward.title, body, application.capture_id, application.now,
                      application.now));
    if (application.target_project) {
        TRY(run_statement(connection, kLinkInsert, id, *application.target_project));
    }
    outputs.push_back(
        Json{{"body", body}, {"id", id}, {"kind", "record"}, {"title", reward.title}});
    return std::optional<std::string>(std::move(id));
}

// Every write of a first application, after its checks; the receipt it stores.
StoreResult<AiApplyReceipt> write_application(Connection& connection,
                                              const Application& application) {
    const AiApplyCommand& command = application.command;
    TRY(take_capture(connection, application));
    if (command.new_project) {
        const AiNewProject& project = *command.new_project;
        TRY(run_statement(connection, kProjectInsert, project.id, application.owner_id,
                          trim_unicode_white_space(project.name), project.outcome,
                          application.now));
    }
    TRY(insert_tasks(connection, application));
    std::vector<Json> outputs = task_output_objects(command.tasks);
    const auto reward_id = TRY(insert_reward(connection, application, outputs));
    TRY(run_statement(connection, kCaptureProcess, command.operation_id, application.capture_id,
                      application.owner_id));
    TRY(run_statement(connection, kResolutionInsert, command.operation_id, application.capture_id,
                      payload::write_json(Json(std::move(outputs))), application.now));

    AiApplyReceipt receipt;
    receipt.operation_id = command.operation_id;
    for (const AiTask& step : command.tasks) receipt.task_ids.push_back(step.id);
    receipt.project_id = application.target_project;
    receipt.source_capture_id = application.capture_id;
    receipt.resolution_id = command.operation_id;
    receipt.applied_at = application.now;
    TRY(run_statement(connection, kApplicationInsert, application.owner_id, command.operation_id,
                      command.run_id, application.command_json, serialize_ai_apply_receipt(receipt),
                      reward_id));
    return receipt;
}

}  // namespace

std::vector<Json> task_output_objects(const std::vector<AiTask>& tasks) {
    std::vector<Json> objects;
    objects.reserve(tasks.size());
    for (const AiTask& task : tasks) {
        objects.push_back(Json{
            {"body", task.criteria}, {"id", task.id}, {"kind", "task"}, {"title", task.title}});
    }
    return objects;
}

StoreResult<AiApplyReceipt> apply_ai_plan(OpenDatabase& database, const AiApplyCommand& command) {
    TRY(validate_ai_plan_input(command));
    const std::string command_json = serialize_ai_apply_command(command);
    // One "now" for every timestamp; the journal's rows carry it too, so it is read up front.
    const std::string now = format_log_time(current_time());
    Application application{command, command_json, database.owner_id, now, {}, {}};
    application.capture_id =
        command.source ? command.source->id : derived_id(command.operation_id, ":capture");
    if (command.new_project)
        application.target_project = command.new_project->id;
    else if (command.project)
        application.target_project = command.project->id;

    const JournalEntry entry{.operation_id = command.operation_id,
                             .kind = kKind,
                             .payload = command_json,
                             .created_at = now,
                             .event = EventRow{.table = EventTable::content_events,
                                               .id = command.operation_id,
                                               .kind = kKind,
                                               .subject = application.capture_id,
                                               .occurred_at = now,
                                               .payload = command_json},
                             .immediate = true,
                             .own_replay_record = true};
    AiApplyReceipt receipt;
    return run_journaled(
        database, entry,
        [&](Connection& connection) -> StoreResult<Recording> {
            if (auto stored = TRY(replayed_receipt(connection, application))) {
                receipt = std::move(*stored);
                return Recording::not_recorded;
            }
            if (TRY(query_flag(connection, kRunExists, database.owner_id, command.run_id))) {
                return fail(StoreError::coded("AI_ALREADY_APPLIED"));
            }
            TRY(check_project_basis(connection, application));
            TRY(check_recovery_basis(connection, application));
            receipt = TRY(write_application(connection, application));
            return Recording::recorded;
        },
        [&](Connection&) -> StoreResult<AiApplyReceipt> { return receipt; });
}
