#include "store/capture.h"

#include "payload/payload.h"
#include "store/day_rows.h"
#include "store/open_database.h"
#include "store/planning/planning_payloads.h"
#include "store/text_chars.h"

namespace {

constexpr std::string_view kReplaySelect =
    "SELECT payload FROM sync_outbox WHERE operation_id = ? AND owner_id = ?";
constexpr std::string_view kTaskInsert =
    "INSERT INTO tasks(id, owner_id, title, status, source, created_at)\n"
    "            VALUES (?, ?, ?, 'todo', 'temporary', ?)";
constexpr std::string_view kPlanInsert =
    "INSERT INTO daily_plan_items(id, owner_id, task_id, execution_date, time_zone, created_at)\n"
    "            VALUES (?, ?, ?, ?, ?, ?)";
constexpr std::string_view kEventInsert =
    "INSERT INTO domain_events(id, owner_id, task_id, kind, occurred_at, payload)\n"
    "            VALUES (?, ?, ?, 'task_captured', ?, ?)";
constexpr std::string_view kOutboxInsert =
    "INSERT INTO sync_outbox(operation_id, owner_id, device_id, protocol_version, kind, payload, "
    "created_at)\n"
    "            VALUES (?, ?, ?, 1, 'capture_task', ?, ?)";
constexpr std::string_view kRowFilter = " WHERE p.id = ? AND p.owner_id = ?";

// True for a replay of this payload; refuses the id when it holds another payload.
StoreResult<bool> capture_replayed(Connection& connection, const CaptureCommand& command,
                                   std::string_view owner_id, std::string_view payload) {
    auto select = connection.prepare(kReplaySelect);
    if (!select) return tl::unexpected(select.error());
    select->bind_all(command.operation_id, owner_id);
    auto found = select->step();
    if (!found) return tl::unexpected(found.error());
    if (!*found) return false;
    auto stored = select->text(0);
    if (!stored) return tl::unexpected(stored.error());
    if (*stored == payload) return true;
    return store_failure("An operation identifier cannot be reused for different content");
}

}  // namespace

StoreResult<PlanItemView> capture_task_step(OpenDatabase& database, const CaptureCommand& command) {
    const std::string payload = payload::write_text(command);
    const std::string_view owner = database.owner_id;
    return in_transaction(*database.pool, [&](Connection& connection) -> StoreResult<PlanItemView> {
        auto replayed = capture_replayed(connection, command, owner, payload);
        if (!replayed) return tl::unexpected(replayed.error());
        if (!*replayed) {
            const std::string_view title = trim_unicode_white_space(command.title);
            if (auto done = run_statement(connection, kTaskInsert, command.task_id, owner, title,
                                          command.occurred_at);
                !done)
                return tl::unexpected(done.error());
            if (auto done =
                    run_statement(connection, kPlanInsert, command.plan_id, owner, command.task_id,
                                  command.execution_date, command.time_zone, command.occurred_at);
                !done)
                return tl::unexpected(done.error());
            if (auto done = run_statement(connection, kEventInsert, command.operation_id, owner,
                                          command.task_id, command.occurred_at, payload);
                !done)
                return tl::unexpected(done.error());
            if (auto done = run_statement(connection, kOutboxInsert, command.operation_id, owner,
                                          database.device_id, payload, command.occurred_at);
                !done)
                return tl::unexpected(done.error());
        }
        return read_one_day_row(connection, kRowFilter, command.plan_id, owner);
    });
}
