#include "store/edit/edit_task.h"

#include <limits>
#include <string>

#include "payload/payload.h"
#include "store/open_database.h"
#include "store/operation_journal.h"
#include "store/planning/day_rows.h"
#include "store/planning/planning_payloads.h"
#include "store/text_chars.h"
#include "store/validation.h"

namespace {

constexpr std::string_view kCurrentRowFilter =
    " WHERE p.is_summary=0 AND p.removed=0 AND p.id=? AND t.id=? AND p.owner_id=?";
constexpr std::string_view kAnswerFilter = " WHERE p.id=? AND p.owner_id=?";
constexpr std::string_view kPlanZone =
    "SELECT time_zone FROM daily_plan_items WHERE id=? AND owner_id=?";
constexpr std::string_view kEditEvent =
    "SELECT payload FROM domain_events WHERE id=? AND owner_id=? AND task_id=? AND "
    "kind='task_edited'";
// Every other item of the task on the day counts, summary and removed ones too: the table's
// unique key on (owner, task, day) would refuse the move anyway.
constexpr std::string_view kDayTaken =
    "SELECT EXISTS(SELECT 1 FROM daily_plan_items WHERE owner_id=? AND task_id=? AND "
    "execution_date=? AND id<>?)";
constexpr std::string_view kMovePlan =
    "UPDATE daily_plan_items SET execution_date=?, time_zone=? WHERE id=? AND owner_id=?";
constexpr std::string_view kRenameTask =
    "UPDATE tasks SET title=?, version=version+1 WHERE id=? AND owner_id=?";

StoreResult<std::string> read_plan_zone(Connection& connection, std::string_view plan_id,
                                        std::string_view owner_id) {
    auto select = TRY(connection.prepare(kPlanZone));
    select.bind_all(plan_id, owner_id);
    TRY(select.step_one());
    return select.text(0);
}

bool is_text_equal(const payload::Json& value, std::string_view expected) {
    return value.is_string() && value.get_ref<const std::string&>() == expected;
}

// An integer within the signed 64-bit range; 1.0 and 2^63 are not.
bool is_int64_equal(const payload::Json& value, std::int64_t expected) {
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        return number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) &&
               static_cast<std::int64_t>(number) == expected;
    }
    return value.is_number_integer() && value.get<std::int64_t>() == expected;
}

payload::Json member(const payload::Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(std::string(key));
    return found == object.end() ? payload::Json(nullptr) : *found;
}

// An undo passes only while the task is still as the undone edit left it and the values sent
// are those from before that edit; it then restores the zone from before it. Checks in order.
StoreResult<std::string> undo_zone(Connection& connection, std::string_view owner_id,
                                   const EditTaskCommand& command, std::string_view title) {
    auto select = TRY(connection.prepare(kEditEvent));
    select.bind_all(*command.undo_of, owner_id, command.task_id);
    if (!TRY(select.step())) return fail(StoreError::state_conflict());
    const std::string text = TRY(select.text(0));
    auto event = payload::parse_json_text(text);
    if (!event) return fail(StoreError::technical(std::move(event.error())));
    const payload::Json zone = member(*event, "beforeTimeZone");
    const payload::Json before = member(*event, "before");
    if (!zone.is_string() ||
        !is_int64_equal(member(*event, "afterVersion"), command.expected_version) ||
        !is_text_equal(member(before, "title"), title) ||
        !is_text_equal(member(before, "executionDate"), command.execution_date) ||
        !is_text_equal(member(before, "planId"), command.plan_id)) {
        return fail(StoreError::state_conflict());
    }
    return zone.get<std::string>();
}

std::string event_payload(const PlanItemView& before, std::string_view before_zone,
                          const EditTaskCommand& command) {
    payload::Json event = payload::Json::object();
    event["afterVersion"] = before.version + 1;
    event["before"] = payload::to_value(before);
    event["beforeTimeZone"] = std::string(before_zone);
    event["command"] = payload::to_value(command);
    return payload::write_json(event);
}

}  // namespace

StoreResult<PlanItemView> run_edit_task(OpenDatabase& database, const EditTaskCommand& command) {
    TRY(check_execution_date_matches_event(command.operation_id, command.task_id, command.plan_id,
                                           command.execution_date, command.time_zone,
                                           command.occurred_at, false));
    const std::string_view title = trim_unicode_white_space(command.title);
    if (title.empty() || command.expected_version < 0) {
        return fail(StoreError::technical("Invalid task edit"));
    }
    const std::string payload = payload::write_text(command);
    const std::string_view owner = database.owner_id;
    const bool undo = command.undo_of.has_value();

    const JournalEntry entry{.operation_id = command.operation_id,
                             .kind = "edit_task",
                             .payload = payload,
                             .created_at = command.occurred_at};
    return run_journaled(
        database, entry,
        [&](Connection& connection) -> StoreResult<void> {
            const PlanItemView current = TRY(read_one_day_row(
                connection, kCurrentRowFilter, command.plan_id, command.task_id, owner));
            if (current.version != command.expected_version) {
                return fail(StoreError::state_conflict());
            }
            const bool same_day = current.execution_date == command.execution_date;
            if (current.status == "completed" && !same_day) {
                return fail(StoreError::coded("COMPLETED_PLAN"));
            }
            const std::string before_zone = TRY(read_plan_zone(connection, command.plan_id, owner));
            std::string zone = same_day ? before_zone : command.time_zone;
            if (undo) zone = TRY(undo_zone(connection, owner, command, title));
            if (TRY(query_flag(connection, kDayTaken, owner, command.task_id,
                               command.execution_date, command.plan_id))) {
                return fail(StoreError::coded("PLAN_CONFLICT"));
            }
            TRY(run_statement(connection, kMovePlan, command.execution_date, zone, command.plan_id,
                              owner));
            TRY(run_statement(connection, kRenameTask, title, command.task_id, owner));
            const std::string event = event_payload(current, before_zone, command);
            return insert_event(connection, owner,
                                EventRow{.table = EventTable::domain_events,
                                         .id = command.operation_id,
                                         .kind = undo ? "task_edit_undone" : "task_edited",
                                         .subject = command.task_id,
                                         .occurred_at = command.occurred_at,
                                         .payload = event});
        },
        [&](Connection& connection) {
            return read_one_day_row(connection, kAnswerFilter, command.plan_id, owner);
        });
}
