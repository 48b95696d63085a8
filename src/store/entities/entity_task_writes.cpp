// The side writes of a task: its labels, its planned date and its completion. The plan item and
// completion statements filter on owner_id as well as task_id so that they reach the rows through
// the owner-first indexes; with one owner per workspace the rows are the same.
#include "store/entities/entity_task_writes.h"

#include <optional>
#include <string>
#include <utility>

#include "store/entities/entity_apply.h"
#include "store/entities/entity_side_writes.h"
#include "store/entity_identity/record_uuid.h"
#include "store/json_values.h"
#include "time/calendar_date.h"
#include "time/instant.h"

namespace {
using nlohmann::json;

constexpr const char* kDeleteTaskLabels = "DELETE FROM task_labels WHERE task_id=?";
constexpr const char* kSelectLabel = "SELECT id FROM labels WHERE owner_id=? AND name=?";
constexpr const char* kInsertLabel =
    "INSERT OR IGNORE INTO labels(id,owner_id,name,version) VALUES(?,?,?,0)";
constexpr const char* kInsertTaskLabel =
    "INSERT OR IGNORE INTO task_labels(task_id,label_id) VALUES(?,?)";
constexpr const char* kClearPlanDate =
    "UPDATE daily_plan_items SET removed=1 WHERE owner_id=? AND task_id=? AND NOT EXISTS(SELECT 1 "
    "FROM execution_records x WHERE x.plan_id=daily_plan_items.id AND x.revoked_at IS NULL)";
constexpr const char* kCountPlannedOn =
    "SELECT count(*) FROM daily_plan_items WHERE owner_id=? AND task_id=? AND execution_date=? "
    "AND removed=0";
constexpr const char* kRemoveOtherDays =
    "UPDATE daily_plan_items SET removed=1 WHERE owner_id=? AND task_id=? AND removed=0 AND NOT "
    "EXISTS(SELECT 1 FROM execution_records x WHERE x.plan_id=daily_plan_items.id)";
constexpr const char* kSelectLiveCompletion =
    "SELECT id FROM execution_records WHERE owner_id=? AND task_id=? AND revoked_at IS NULL "
    "LIMIT 1";
constexpr const char* kSelectLatestPlanItem =
    "SELECT id,execution_date,time_zone FROM daily_plan_items WHERE owner_id=? AND task_id=? AND "
    "removed=0 ORDER BY execution_date DESC LIMIT 1";
constexpr const char* kInsertCompletion =
    "INSERT OR IGNORE INTO execution_records(id,owner_id,task_id,plan_id,execution_date,"
    "time_zone,occurred_at) VALUES(?,?,?,?,?,?,?)";
constexpr const char* kSelectNamedCompletion =
    "SELECT EXISTS(SELECT 1 FROM execution_records WHERE id=? AND owner_id=? AND task_id=?)";
constexpr const char* kReviveCompletion =
    "UPDATE execution_records SET revoked_at=NULL WHERE id=? AND task_id=?";
constexpr const char* kSetActiveCompletion =
    "UPDATE tasks SET active_completion_id=?,completed_at=COALESCE(completed_at,?) WHERE id=?";
constexpr const char* kRevokeCompletions =
    "UPDATE execution_records SET revoked_at=? WHERE owner_id=? AND task_id=? AND revoked_at IS "
    "NULL";
// A task that holds neither already is left unwritten.
constexpr const char* kClearCompletion =
    "UPDATE tasks SET active_completion_id=NULL,completed_at=NULL WHERE id=? AND "
    "(active_completion_id IS NOT NULL OR completed_at IS NOT NULL)";
constexpr const char* kSelectOtherLiveCompletion =
    "SELECT id,occurred_at FROM execution_records WHERE owner_id=? AND task_id=? AND revoked_at "
    "IS NULL AND id<>? LIMIT 1";
constexpr const char* kRevokeAtOwnTime =
    "UPDATE execution_records SET revoked_at=occurred_at WHERE id=?";
constexpr const char* kMoveActiveCompletion =
    "UPDATE tasks SET active_completion_id=? WHERE owner_id=? AND id=? AND active_completion_id=?";

struct CompletionStamp {
    std::string id;
    std::string occurred_at;
};

// Of two completions of one task, the one recorded first stands; equal times go to the smaller
// id. Times that do not both read as instants are compared as texts. Both devices see the same
// two rows, so both choose alike.
bool stands_before(const CompletionStamp& a, const CompletionStamp& b) {
    auto at_a = parse_instant(a.occurred_at);
    auto at_b = parse_instant(b.occurred_at);
    if (at_a && at_b) {
        auto key_a = std::pair(at_a->seconds, at_a->nanoseconds);
        auto key_b = std::pair(at_b->seconds, at_b->nanoseconds);
        if (key_a != key_b) return key_a < key_b;
    } else if (a.occurred_at != b.occurred_at) {
        return a.occurred_at < b.occurred_at;
    }
    return a.id < b.id;
}

StoreResult<std::string> label_id(Connection& connection, std::string_view owner_id,
                                  const std::string& name) {
    auto statement = TRY(connection.prepare(kSelectLabel));
    statement.bind_all(owner_id, name);
    if (TRY(statement.step())) return statement.text(0);
    return derive_record_uuid("label", json(name));
}

// The completion time of a completed task: `completedAt`, else the desktop's `completed_at`,
// else the entity's change time; a JSON null gives none, a text must be an RFC 3339 instant and
// is kept as received.
StoreResult<std::optional<std::string>> completion_time(const Entity& entity) {
    const json* picked =
        pick_desktop_completed_at(present_member(entity.data, "completedAt"), entity.data);
    if (!picked) return std::optional<std::string>(entity.updated_at);
    if (picked->is_null()) return std::optional<std::string>();
    if (!picked->is_string() || !parse_instant(picked->get_ref<const std::string&>()))
        return fail(StoreError::technical(kCompletionTimeInvalid));
    return std::optional<std::string>(picked->get<std::string>());
}

// The id of a live execution record of the task, else that of the record written on its latest
// present plan item when there is a completion time; else none.
StoreResult<std::optional<std::string>> active_completion(
    Connection& connection, std::string_view owner_id, const Entity& entity,
    const std::optional<std::string>& occurred_at) {
    auto live = TRY(connection.prepare(kSelectLiveCompletion));
    live.bind_all(owner_id, entity.id);
    if (TRY(live.step())) return live.optional_text(0);

    // The completion the exporting device held in force, when this device holds its record: it
    // stands again, so that a completion revoked by an earlier application of the same pass
    // keeps its id instead of being recorded anew under another.
    const json& named = json_member_or_null(json_member_or_null(entity.data, "desktop"),
                                            "active_completion_id");
    if (named.is_string() &&
        TRY(query_flag(connection, kSelectNamedCompletion, named.get_ref<const std::string&>(),
                       owner_id, entity.id))) {
        const std::string& id = named.get_ref<const std::string&>();
        TRY(run_statement(connection, kReviveCompletion, id, entity.id));
        return std::optional<std::string>(id);
    }

    auto item = TRY(connection.prepare(kSelectLatestPlanItem));
    item.bind_all(owner_id, entity.id);
    if (!TRY(item.step()) || !occurred_at) return std::optional<std::string>();
    std::string id = derive_record_uuid("completion", json::array({entity.id, entity.version}));
    std::string plan_id = TRY(item.text(0));
    std::string date = TRY(item.text(1));
    std::string zone = TRY(item.text(2));
    TRY(run_statement(connection, kInsertCompletion, id, owner_id, entity.id, plan_id, date, zone,
                      *occurred_at));
    // The record of this version may be there already, revoked by an un-completion since: the
    // task points at it again, so it is in force again.
    TRY(run_statement(connection, kReviveCompletion, id, entity.id));
    return std::optional<std::string>(id);
}

}  // namespace

StoreResult<void> apply_task_labels(Connection& connection, std::string_view owner_id,
                                    const Entity& entity) {
    if (entity.kind != "task") return {};
    const json& tags = json_member_or_null(entity.data, "tags");
    if (!tags.is_array()) return {};
    TRY(run_statement(connection, kDeleteTaskLabels, entity.id));
    for (const json& tag : tags) {
        if (!tag.is_string()) return fail(StoreError::technical(kTagInvalid));
        const std::string& name = tag.get_ref<const std::string&>();
        std::string id = TRY(label_id(connection, owner_id, name));
        TRY(run_statement(connection, kInsertLabel, id, owner_id, name));
        TRY(run_statement(connection, kInsertTaskLabel, entity.id, id));
    }
    return {};
}

StoreResult<void> apply_task_plan_date(Connection& connection, std::string_view owner_id,
                                       const Entity& entity) {
    if (entity.kind != "task") return {};
    const json* given = present_member(entity.data, "executionDate");
    if (!given) return {};
    if (given->is_null() || *given == "")
        return run_statement(connection, kClearPlanDate, owner_id, entity.id);
    if (!given->is_string()) return {};
    const std::string& date = given->get_ref<const std::string&>();
    // Only the canonical form: the day lists compare dates as text.
    if (!parse_iso_date(date)) return fail(StoreError::technical(kPlanDateInvalid));
    auto count = TRY(connection.prepare(kCountPlannedOn));
    count.bind_all(owner_id, entity.id, date);
    TRY(count.step_one());
    if (TRY(count.integer(0)) != 0) return {};
    TRY(run_statement(connection, kRemoveOtherDays, owner_id, entity.id));
    return upsert_plan_item(connection, owner_id, entity.id, date, kDefaultEntityZone,
                            entity.created_at);
}

StoreResult<void> apply_task_completion(Connection& connection, std::string_view owner_id,
                                        const Entity& entity) {
    if (entity.kind != "task") return {};
    if (json_string_field(entity.data, "status") != "completed") {
        TRY(run_statement(connection, kRevokeCompletions, entity.updated_at, owner_id, entity.id));
        return run_statement(connection, kClearCompletion, entity.id);
    }
    if (entity.deleted) return {};
    auto occurred_at = TRY(completion_time(entity));
    auto active = TRY(active_completion(connection, owner_id, entity, occurred_at));
    return run_statement(connection, kSetActiveCompletion, active, occurred_at, entity.id);
}

StoreResult<void> apply_capture_and_task_writes(Connection& connection, std::string_view owner_id,
                                                const Entity& entity) {
    TRY(apply_capture_resolution(connection, entity));
    TRY(apply_task_labels(connection, owner_id, entity));
    TRY(apply_task_plan_date(connection, owner_id, entity));
    return apply_task_completion(connection, owner_id, entity);
}

StoreResult<void> settle_competing_completion(Connection& connection, std::string_view owner_id,
                                              json& row) {
    if (!json_member_or_null(row, "revoked_at").is_null()) return {};
    const CompletionStamp incoming{json_string_field(row, "id"),
                                   json_string_field(row, "occurred_at")};
    const std::string task_id = json_string_field(row, "task_id");
    auto live = TRY(connection.prepare(kSelectOtherLiveCompletion));
    live.bind_all(owner_id, task_id, incoming.id);
    if (!TRY(live.step())) return {};
    const CompletionStamp local{TRY(live.text(0)), TRY(live.text(1))};
    if (stands_before(local, incoming)) {
        row["revoked_at"] = incoming.occurred_at;
        return {};
    }
    TRY(run_statement(connection, kRevokeAtOwnTime, local.id));
    return run_statement(connection, kMoveActiveCompletion, incoming.id, owner_id, task_id,
                         local.id);
}

const json* pick_desktop_completed_at(const json* given, const json& data) {
    if (given) return given;
    const json& desktop = json_member_or_null(data, "desktop");
    return present_member(desktop, "completed_at");
}
