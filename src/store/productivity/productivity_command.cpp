#include "store/productivity/productivity_command.h"

#include <nlohmann/json.hpp>

#include "payload/payload.h"
#include "store/database.h"
#include "store/open_database.h"
#include "store/operation_journal.h"
#include "store/productivity/day_notes.h"
#include "store/productivity/labels.h"
#include "store/productivity/personal_task.h"
#include "store/productivity/project_lifecycle.h"
#include "store/productivity/sections.h"
#include "store/productivity/task_moves.h"
#include "store/productivity/task_status.h"
#include "store/recurrence/recurrence_rezone.h"
#include "store/rollover/rollover.h"
#include "store/validation.h"
#include "time/time_zones.h"

namespace {

constexpr std::string_view kKind = "productivity";

// Confirms or changes the workspace zone. Always recorded.
StoreResult<bool> apply_zone(Connection& connection, std::string_view owner_id,
                             std::string_view occurred_at, const ProductivityZone& zone) {
    if (!is_time_zone_name(zone.time_zone)) {
        return fail(StoreError::user("请输入有效 IANA 时区，例如 Asia/Shanghai"));
    }
    // The owner is the key of the zone row: bound as ?1 and as ?2 alike.
    if (auto checked = check_row_version(connection,
                                         "SELECT version FROM workspace_settings WHERE owner_id=?2",
                                         owner_id, owner_id, zone.expected_version);
        !checked) {
        return tl::unexpected(checked.error());
    }
    // The enabled recurrence templates move to the new zone first, under the list the user
    // confirmed; any failure leaves the workspace zone as it was.
    if (auto rezoned = rezone_recurrence_templates(connection, owner_id, zone.time_zone,
                                                   occurred_at, zone.expected_templates);
        !rezoned) {
        return tl::unexpected(rezoned.error());
    }
    auto upsert = connection.prepare(
        "INSERT INTO workspace_settings(owner_id,time_zone) VALUES(?,?) ON CONFLICT(owner_id) DO "
        "UPDATE SET time_zone=excluded.time_zone,version=workspace_settings.version+1");
    if (!upsert) return tl::unexpected(upsert.error());
    if (auto done = upsert->bind_all(owner_id, zone.time_zone).run(); !done) {
        return tl::unexpected(done.error());
    }
    return true;
}

// Recorded only when at least one task moved.
StoreResult<bool> apply_rollover(Connection& connection, std::string_view owner_id,
                                 std::string_view occurred_at,
                                 const ProductivityRollover& rollover) {
    auto moved = roll_over_daily_plan(
        connection, RolloverInput{owner_id, rollover.date, rollover.time_zone, occurred_at});
    if (!moved) return tl::unexpected(moved.error());
    return *moved > 0;
}

// The object the journal row names: the task, label, section or project acted on, the date of a
// day note, the parent of a reordering, and the owner for the workspace-wide actions.
std::string_view journal_entity(const ProductivityAction& action, std::string_view owner_id) {
    return std::visit(
        [&](const auto& a) -> std::string_view {
            using A = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<A, ProductivityZone> ||
                          std::is_same_v<A, ProductivityRollover>) {
                return owner_id;
            } else if constexpr (std::is_same_v<A, ProductivityDay>) {
                return a.date;
            } else if constexpr (std::is_same_v<A, ProductivityReorder>) {
                return a.parent_id;
            } else {
                return a.id;
            }
        },
        static_cast<const ProductivityAction::variant_type&>(action));
}

}  // namespace

StoreResult<void> check_row_version(Connection& connection, std::string_view query,
                                    std::string_view key, std::string_view owner_id,
                                    std::optional<std::int64_t> expected) {
    auto statement = connection.prepare(query);
    if (!statement) return tl::unexpected(statement.error());
    statement->bind_all(key, owner_id);
    auto row = statement->step();
    if (!row) return tl::unexpected(row.error());
    if (!*row) {
        if (expected) return fail(StoreError::state_conflict());
        return {};
    }
    auto version = statement->integer(0);
    if (!version) return tl::unexpected(version.error());
    if (!expected || *expected != *version) return fail(StoreError::state_conflict());
    return {};
}

StoreResult<void> run_productivity_command(OpenDatabase& database,
                                           const ProductivityCommand& command) {
    if (auto stamp = validate_operation_stamp(command.operation_id, command.occurred_at); !stamp) {
        return tl::unexpected(stamp.error());
    }
    const std::string text = payload::write_text(command);
    const std::string_view owner_id = database.owner_id;
    // The journal keeps the command as a value: its keys in byte order at every level.
    auto value = payload::parse_json_text(text);
    if (!value) return fail(StoreError::technical(value.error()));
    std::string journal_text = payload::write_json(*value);
    JournalEntry entry{.operation_id = command.operation_id,
                       .kind = kKind,
                       .payload = text,
                       .created_at = command.occurred_at,
                       .event = EventRow{.table = EventTable::content_events,
                                         .id = command.operation_id,
                                         .kind = kKind,
                                         .subject = journal_entity(command.action, owner_id),
                                         .occurred_at = command.occurred_at,
                                         .payload = journal_text},
                       .immediate = true};
    return run_journaled(
        database, entry,
        [&](Connection& connection) -> StoreResult<Recording> {
            const bool recorded = TRY(std::visit(
                [&](const auto& action) -> StoreResult<bool> {
                    using A = std::decay_t<decltype(action)>;
                    if constexpr (std::is_same_v<A, ProductivityZone>) {
                        return apply_zone(connection, owner_id, command.occurred_at, action);
                    } else if constexpr (std::is_same_v<A, ProductivityRollover>) {
                        return apply_rollover(connection, owner_id, command.occurred_at, action);
                    } else if constexpr (std::is_same_v<A, ProductivityTask>) {
                        TRY(save_personal_task(connection, owner_id, command.occurred_at, action));
                        return true;
                    } else if constexpr (std::is_same_v<A, ProductivityLabel>) {
                        TRY(save_label(connection, owner_id, action));
                        return true;
                    } else if constexpr (std::is_same_v<A, ProductivitySection>) {
                        TRY(save_section(connection, owner_id, command.occurred_at, action));
                        return true;
                    } else if constexpr (std::is_same_v<A, ProductivityDay>) {
                        TRY(save_day_note(connection, owner_id, action));
                        return true;
                    } else if constexpr (std::is_same_v<A, ProductivityStatus>) {
                        // The undo record travels in the journal row only, beside "action".
                        (*value)["personalUndo"] = TRY(change_task_status(
                            StatusScope{connection, owner_id, command.occurred_at}, action));
                        journal_text = payload::write_json(*value);
                        entry.event->payload = journal_text;
                        return true;
                    } else if constexpr (std::is_same_v<A, ProductivityUndoStatus>) {
                        TRY(undo_task_status(StatusScope{connection, owner_id, command.occurred_at},
                                             action));
                        return true;
                    } else if constexpr (std::is_same_v<A, ProductivityProject>) {
                        TRY(save_project_lifecycle(
                            StatusScope{connection, owner_id, command.occurred_at}, action));
                        return true;
                    } else if constexpr (std::is_same_v<A, ProductivityMove>) {
                        TRY(move_task(connection, owner_id, action));
                        return true;
                    } else {
                        static_assert(std::is_same_v<A, ProductivityReorder>);
                        TRY(reorder_subtasks(connection, owner_id, action));
                        return true;
                    }
                },
                static_cast<const ProductivityAction::variant_type&>(command.action)));
            return recorded ? Recording::recorded : Recording::not_recorded;
        },
        no_answer);
}
