#include "store/trash/trash_snapshot.h"

#include "store/database.h"
#include "store/open_database.h"
#include "store/trash/trash_rows.h"

using payload::field;

const payload::RecordDesc& TrashProjectItem::record_desc() {
    using R = TrashProjectItem;
    static const payload::FieldDesc fields[] = {
        field<&R::id>("id"),
        field<&R::title>("title"),
        field<&R::version>("version"),
        field<&R::template_count>("templateCount"),
        field<&R::link_count>("linkCount"),
    };
    static const auto desc = payload::closed_record("TrashProjectItem", fields);
    return desc;
}

const payload::RecordDesc& TrashSnapshot::record_desc() {
    using R = TrashSnapshot;
    static const payload::FieldDesc fields[] = {
        field<&R::tasks>("tasks"),
        field<&R::projects>("projects"),
        field<&R::entries>("entries"),
        field<&R::settings>("settings"),
        field<&R::recovery_policy>("recoveryPolicy"),
    };
    static const auto desc = payload::closed_record("TrashSnapshot", fields);
    return desc;
}

namespace {

constexpr std::string_view kLiveProjects =
    "SELECT p.id,p.name,p.version,(SELECT count(*) FROM recurrence_templates t WHERE "
    "t.owner_id=?1 AND t.project_id=p.id AND t.enabled=1),(SELECT count(*) FROM record_links l "
    "WHERE l.target_type='project' AND l.target_id=p.id) FROM projects p WHERE p.owner_id=?1 AND "
    "p.deleted_at IS NULL ORDER BY p.name,p.id";
// The version is the deleted row's; the project is that of the row named by the target,
// deleted or not. A batch is simple when it kept one task, and that one had no parent.
constexpr std::string_view kOpenBatches =
    "SELECT json_object('id',b.id,'taskId',b.target_id,'version',(SELECT t.version FROM tasks t "
    "WHERE t.id=b.target_id AND t.owner_id=b.owner_id AND t.deleted_at IS NOT NULL),'projectId',"
    "(SELECT t.project_id FROM tasks t WHERE t.id=b.target_id AND t.owner_id=b.owner_id),"
    "'targetType',b.target_type,'title',b.title,'deletedAt',b.deleted_at,'recoveryStartedAt',"
    "b.recovery_started_at,'taskCount',json_array_length(b.payload,'$.deletedIds'),'simpleTask',"
    "CASE WHEN json_array_length(b.payload,'$.tasks')=1 AND "
    "json_extract(b.payload,'$.tasks[0].parentTaskId') IS NULL THEN 1 ELSE 0 END) FROM "
    "trash_batches b WHERE b.owner_id=? AND b.restored_at IS NULL ORDER BY b.deleted_at DESC,b.id";

StoreResult<std::vector<TaskState>> read_tasks(Connection& connection, std::string_view owner_id) {
    std::vector<TrashTaskRow> rows = TRY(read_live_trash_tasks(connection, owner_id));
    std::vector<TaskState> tasks;
    tasks.reserve(rows.size());
    for (TrashTaskRow& row : rows) tasks.push_back(task_state_of(std::move(row)));
    return tasks;
}

StoreResult<std::vector<TrashProjectItem>> read_projects(Connection& connection,
                                                         std::string_view owner_id) {
    auto select = TRY(connection.prepare(kLiveProjects));
    select.bind_all(owner_id);
    std::vector<TrashProjectItem> projects;
    while (TRY(select.step())) {
        projects.push_back(TrashProjectItem{TRY(select.text(0)), TRY(select.text(1)),
                                            TRY(select.integer(2)), TRY(select.integer(3)),
                                            TRY(select.integer(4))});
    }
    return projects;
}

StoreResult<std::vector<std::string>> read_batch_texts(Connection& connection,
                                                       std::string_view owner_id) {
    auto select = TRY(connection.prepare(kOpenBatches));
    select.bind_all(owner_id);
    std::vector<std::string> texts;
    while (TRY(select.step())) texts.push_back(TRY(select.text(0)));
    return texts;
}

}  // namespace

StoreResult<TrashSnapshot> read_trash_snapshot(OpenDatabase& database, Instant now) {
    return in_transaction(
        *database.pool, [&](Connection& connection) -> StoreResult<TrashSnapshot> {
            TrashSnapshot snapshot;
            snapshot.tasks = TRY(read_tasks(connection, database.owner_id));
            snapshot.settings = TRY(read_trash_settings(connection, database.owner_id));
            snapshot.projects = TRY(read_projects(connection, database.owner_id));
            std::vector<std::string> batches = TRY(read_batch_texts(connection, database.owner_id));
            snapshot.entries = TRY(
                trash_batch_with_expiry(std::move(batches), snapshot.settings.recovery_days, now));
            snapshot.recovery_policy = std::string(kRecoveryPolicy);
            return snapshot;
        });
}
