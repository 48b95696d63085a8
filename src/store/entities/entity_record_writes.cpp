// The side writes of records (weekly review, links), projects (context), habit check-ins and day
// plans.
#include <array>
#include <optional>
#include <utility>

#include "store/entities/entity_apply.h"
#include "store/entities/entity_fields.h"
#include "store/entities/entity_side_writes.h"
#include "store/entity_identity/record_uuid.h"
#include "store/json_values.h"
#include "time/calendar_date.h"

namespace {
using nlohmann::json;

// A record has one review row. Writing it again replaces all six columns, so nothing of an earlier
// text survives.
constexpr const char* kUpsertReview =
    "INSERT INTO weekly_reviews(record_id,period_start,period_end,achievements,blockers,"
    "stop_pause,next_focus) VALUES(?,?,?,?,?,?,?) ON CONFLICT(record_id) DO UPDATE SET "
    "period_start=excluded.period_start,period_end=excluded.period_end,"
    "achievements=excluded.achievements,blockers=excluded.blockers,"
    "stop_pause=excluded.stop_pause,next_focus=excluded.next_focus";
constexpr const char* kDeleteLinks = "DELETE FROM record_links WHERE record_id=?";
// Counting by id and owner makes another owner's task look the same as a missing one.
constexpr const char* kCountTasks = "SELECT count(*) FROM tasks WHERE id=? AND owner_id=?";
constexpr const char* kCountProjects = "SELECT count(*) FROM projects WHERE id=? AND owner_id=?";
// A link listed twice for one record is ignored the second time instead of failing the write.
constexpr const char* kInsertLink =
    "INSERT OR IGNORE INTO record_links(record_id,target_type,target_id) VALUES(?,?,?)";
// An existing context row is left alone, including its updated_at; the insert only ensures that
// the member updates have a row to change.
constexpr const char* kInsertContext =
    "INSERT OR IGNORE INTO project_context(project_id,updated_at) VALUES(?,?)";
// The start day belongs to a schedule and the end day does not. With one schedule from day 1 until
// day 10 and the next from day 10, day 10 finds only the second. Should several match, the latest
// start wins.
constexpr const char* kSelectScheduleInForce =
    "SELECT version FROM habit_schedules WHERE habit_id=? AND effective_from<=? AND "
    "(effective_until IS NULL OR effective_until>?) ORDER BY effective_from DESC LIMIT 1";
// The version counts rewrites: the first write of a habit's day stores 0, the second makes it 1,
// the third 2.
constexpr const char* kUpsertEntry =
    "INSERT INTO habit_entries(habit_id,local_date,status,note,timezone,occurred_at,"
    "schedule_version,version) VALUES(?,?,?,?,?,?,?,0) ON CONFLICT(habit_id,local_date) DO "
    "UPDATE SET status=excluded.status,note=excluded.note,timezone=excluded.timezone,"
    "occurred_at=excluded.occurred_at,schedule_version=excluded.schedule_version,"
    "version=habit_entries.version+1";
constexpr const char* kDeleteDayNote = "DELETE FROM day_notes WHERE owner_id=? AND date=?";
// Versioned like the habit entries: 0 when inserted, one more on each later write of the same
// owner and date.
constexpr const char* kUpsertDayNote =
    "INSERT INTO day_notes(owner_id,date,outcome,closing,focus_ids,version) VALUES(?,?,?,?,?,0) "
    "ON CONFLICT(owner_id,date) DO UPDATE SET outcome=excluded.outcome,"
    "closing=excluded.closing,focus_ids=excluded.focus_ids,version=day_notes.version+1";
// When the task is already planned for that day, only `removed` is reset; the existing row keeps
// its id, zone and creation time.
constexpr const char* kUpsertPlanItem =
    "INSERT INTO daily_plan_items(id,owner_id,task_id,execution_date,time_zone,created_at) "
    "VALUES(?,?,?,?,?,?) ON CONFLICT(owner_id,task_id,execution_date) DO UPDATE SET removed=0";

// Each context member and the statement that writes it, in writing order.
constexpr std::array<std::pair<const char*, const char*>, 5> kContextMembers = {{
    {"nextActionId",
     "UPDATE project_context SET next_action_task_id=?,version=version+1 WHERE project_id=?"},
    {"blocker", "UPDATE project_context SET blocker_text=?,version=version+1 WHERE project_id=?"},
    {"reviewDate",
     "UPDATE project_context SET review_date=?,version=version+1 WHERE project_id=?"},
    {"completionCriteria",
     "UPDATE project_context SET definition_of_done=?,version=version+1 WHERE project_id=?"},
    {"recoveryNote",
     "UPDATE project_context SET restart_hint=?,version=version+1 WHERE project_id=?"},
}};

// One requested link as the data gives it. Nothing is checked until insert_link.
struct Link {
    std::string type;
    std::string target;
};

// A present `links` decides alone (a non-array gives no link); without it, a non-empty
// `projectId` then a non-empty `taskId` each give one.
std::vector<Link> requested_links(const json& data) {
    std::vector<Link> links;
    if (const json* given = present_member(data, "links")) {
        if (!given->is_array()) return links;
        // Entries are not filtered here, so one with an unknown type reaches insert_link and fails
        // the whole write.
        for (const json& link : *given)
            links.push_back({json_string_field(link, "targetType"),
                             json_string_field(link, "targetId")});
        return links;
    }
    // With projectId "p1" and an empty taskId this gives the single link project/p1. With an empty
    // `links` array beside the same projectId the function has already returned no link.
    for (auto [type, member] : {std::pair{"project", "projectId"}, std::pair{"task", "taskId"}}) {
        std::string target = json_string_field(data, member);
        if (!target.empty()) links.push_back({type, std::move(target)});
    }
    return links;
}

StoreResult<void> insert_link(Connection& connection, std::string_view owner_id,
                              const std::string& record_id, const Link& link) {
    // The type chooses the table to look in; any type other than task or project leaves this null
    // and is refused before a query runs.
    const char* count_sql = link.type == "task"      ? kCountTasks
                            : link.type == "project" ? kCountProjects
                                                     : nullptr;
    if (!count_sql) return fail(StoreError::technical(kLinkTypeInvalid));
    auto count = TRY(connection.prepare(count_sql));
    count.bind_all(link.target, owner_id);
    TRY(count.step_one());
    // The target must exist for this owner before the link is written, so a link sent ahead of its
    // target fails.
    if (TRY(count.integer(0)) != 1) return fail(StoreError::technical(kLinkTargetMissing));
    return run_statement(connection, kInsertLink, record_id, link.type, link.target);
}

StoreResult<std::int64_t> schedule_in_force(Connection& connection, const std::string& habit,
                                            const std::string& date) {
    auto statement = TRY(connection.prepare(kSelectScheduleInForce));
    // The date is bound twice, once for the start and once for the end of the range.
    statement.bind_all(habit, date, date);
    // A day that no schedule covers is a failure, not a default version, so a check-in cannot be
    // stored for it.
    if (!TRY(statement.step())) return fail(StoreError::technical(kCheckWithoutSchedule));
    return statement.integer(0);
}

std::string optional_text_or(const json& data, std::string_view key, std::string_view fallback) {
    const std::string* text = optional_string_field(data, key);
    return text ? *text : std::string(fallback);
}

}  // namespace

// Tells a missing member from one that holds JSON null: the latter gives a non-null pointer. Data
// that is not an object has no members. The pointer leads into `data` and is valid only while that
// stays unchanged.
const json* present_member(const json& data, const char* key) {
    if (!data.is_object()) return nullptr;
    auto found = data.find(key);
    return found == data.end() ? nullptr : &*found;
}

StoreResult<void> apply_weekly_review(Connection& connection, const Entity& entity) {
    if (entity.kind != "record" && entity.kind != "review") return {};
    // Data that gives no structured review leaves a review row already stored as it is; a failure
    // of the check is passed on.
    if (!TRY(structured_review_text(entity.data))) return {};
    const json& data = entity.data;
    return run_statement(connection, kUpsertReview, entity.id,
                         json_string_field(data, "periodStart"),
                         json_string_field(data, "periodEnd"),
                         json_string_field(data, "achievements"),
                         json_string_field(data, "blockers"), json_string_field(data, "stopPause"),
                         json_string_field(data, "nextFocus"));
}

StoreResult<void> apply_record_links(Connection& connection, std::string_view owner_id,
                                     const Entity& entity) {
    const std::string& kind = entity.kind;
    if (kind != "strategy" && kind != "decision" && kind != "record" && kind != "review") return {};
    const json& data = entity.data;
    // Without any of the three members the stored links stay. An empty `links` array is different:
    // it passes this test and clears them.
    if (!present_member(data, "links") && !present_member(data, "projectId") &&
        !present_member(data, "taskId"))
        return {};
    auto links = requested_links(data);
    // The links are replaced as a set, so the old ones go first. A target that fails afterwards
    // returns with the deletion already done, which leaves undoing it to the caller's transaction.
    TRY(run_statement(connection, kDeleteLinks, entity.id));
    for (const Link& link : links) TRY(insert_link(connection, owner_id, entity.id, link));
    return {};
}

StoreResult<void> apply_project_context(Connection& connection, const Entity& entity) {
    if (entity.kind != "project") return {};
    bool any = false;
    // Looked up before any write, so a project that carries none of these members gets no context
    // row.
    for (const auto& [member, sql] : kContextMembers) any = any || present_member(entity.data, member);
    if (!any) return {};
    TRY(run_statement(connection, kInsertContext, entity.id, entity.updated_at));
    for (const auto& [member, sql] : kContextMembers) {
        const json* value = present_member(entity.data, member);
        // A member that is not sent keeps its column; one sent as null still goes through the
        // update.
        if (!value) continue;
        // Each member present runs its own update and raises the version by one: a blocker and a
        // reviewDate together raise it by 2.
        auto update = TRY(connection.prepare(sql));
        TRY(bind_json_value(update, 1, *value));
        TRY(update.bind(2, entity.id).run());
    }
    return {};
}

StoreResult<void> apply_habit_check(Connection& connection, const Entity& entity) {
    if (entity.kind != "habit_check") return {};
    const json& data = entity.data;
    std::string habit = json_string_field(data, "habitId");
    std::string date = json_string_field(data, "date");
    // The schedule is needed for a deleted check-in too, because its row is written rather than
    // removed.
    std::int64_t schedule_version = TRY(schedule_in_force(connection, habit, date));
    std::optional<std::string> status;
    // Deletion leaves the status empty, which is stored as NULL: the day's row stays, with its
    // version raised if it existed.
    if (!entity.deleted) status = json_string_field(data, "status");
    // The row is keyed by habit and date, not by the entity's id, so two check-ins for one habit
    // and day share a row and the later write wins.
    return run_statement(connection, kUpsertEntry, habit, date, status,
                         json_string_field(data, "note"),
                         optional_text_or(data, "timeZone", kDefaultEntityZone),
                         optional_text_or(data, "recordedAt", entity.updated_at),
                         schedule_version);
}

StoreResult<void> apply_day_plan(Connection& connection, std::string_view owner_id,
                                 const Entity& entity) {
    if (entity.kind != "plan") return {};
    const json& data = entity.data;
    std::string date = json_string_field(data, "date");
    // Deleting removes the day's note only; the plan items of that day are not touched. It comes
    // before the date check, so a date that does not parse does not fail a deletion.
    if (entity.deleted) return run_statement(connection, kDeleteDayNote, owner_id, date);
    // Only the canonical form: the day lists compare dates as text.
    if (!parse_iso_date(date)) return fail(StoreError::technical(kPlanDateInvalid));
    const json* task_ids = present_member(data, "taskIds");
    // The task ids are kept as sent, in their order, as the note's focus list; a missing member is
    // stored as an empty array.
    TRY(run_statement(connection, kUpsertDayNote, owner_id, date, json_string_field(data, "outcome"),
                      json_string_field(data, "note"),
                      task_ids ? compact_json(*task_ids) : std::string("[]")));
    // Without an array of ids the note alone is written and no plan item is added.
    if (!task_ids || !task_ids->is_array()) return {};
    std::string zone = optional_text_or(data, "timeZone", kDefaultEntityZone);
    // Items are only added or brought back. If a plan listed a and b and now lists b alone, the
    // focus list becomes b, while the item of a stays as it was.
    for (const json& task_id : *task_ids) {
        // The note and the items of earlier ids are already written at this point, so the caller
        // must roll back to keep the plan whole.
        if (!task_id.is_string()) return fail(StoreError::technical(kPlanTaskIdInvalid));
        const std::string& task = task_id.get_ref<const std::string&>();
        TRY(upsert_plan_item(connection, owner_id, task, date, zone, entity.created_at));
    }
    return {};
}

StoreResult<void> upsert_plan_item(Connection& connection, std::string_view owner_id,
                                   const std::string& task_id, const std::string& date,
                                   std::string_view zone, const std::string& created_at) {
    // The id is derived from task and date in that order, so planning the same task for the same
    // day gives the same id each time. Changing the name or the order would change the ids of new
    // rows.
    return run_statement(connection, kUpsertPlanItem,
                         derive_record_uuid("mobile_plan", json::array({task_id, date})), owner_id,
                         task_id, date, zone, created_at);
}
