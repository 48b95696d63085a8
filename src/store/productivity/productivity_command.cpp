#include "store/productivity/productivity_command.h"

#include <nlohmann/json.hpp>

#include "payload/payload.h"
#include "store/database.h"
#include "store/open_database.h"
#include "store/operation_journal.h"
#include "store/rollover/rollover.h"
#include "store/validation.h"
#include "time/time_zones.h"

namespace {

constexpr std::string_view kKind = "productivity";
constexpr std::string_view kNotBuilt = "该功能尚未提供。";

// Stands in for the re-timing of recurrence templates until those templates can be moved to a
// new zone: it passes only when there is nothing to move and nothing was confirmed, so that a
// zone change never applies half-way.
StoreResult<void> rezone_templates_stand_in(Connection& connection, std::string_view owner_id,
                                            const ProductivityZone& zone) {
    if (zone.expected_templates && !zone.expected_templates->empty()) {
        return fail(StoreError::state_conflict());
    }
    auto count = connection.prepare(
        "SELECT COUNT(*) FROM recurrence_templates WHERE owner_id=? AND deleted_at IS NULL AND "
        "enabled=1");
    if (!count) return tl::unexpected(count.error());
    count->bind_all(owner_id);
    if (auto row = count->step_one(); !row) return tl::unexpected(row.error());
    auto enabled = count->integer(0);
    if (!enabled) return tl::unexpected(enabled.error());
    if (*enabled != 0) return fail(StoreError::state_conflict());
    return {};
}

// Confirms or changes the workspace zone. Always recorded.
StoreResult<bool> apply_zone(Connection& connection, std::string_view owner_id,
                             const ProductivityZone& zone) {
    if (!is_time_zone_name(zone.time_zone)) {
        return fail(StoreError::user("请输入有效 IANA 时区，例如 Asia/Shanghai"));
    }
    if (auto checked =
            check_row_version(connection, "SELECT version FROM workspace_settings WHERE owner_id=?",
                              owner_id, zone.expected_version);
        !checked) {
        return tl::unexpected(checked.error());
    }
    if (auto rezoned = rezone_templates_stand_in(connection, owner_id, zone); !rezoned) {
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

}  // namespace

StoreResult<void> check_row_version(Connection& connection, std::string_view query,
                                    std::string_view key, std::optional<std::int64_t> expected) {
    auto statement = connection.prepare(query);
    if (!statement) return tl::unexpected(statement.error());
    statement->bind_all(key);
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
    // The other actions of the workspace are not available yet; they end before any write.
    if (!std::holds_alternative<ProductivityZone>(command.action) &&
        !std::holds_alternative<ProductivityRollover>(command.action)) {
        return fail(StoreError::user(kNotBuilt));
    }
    const std::string text = payload::write_text(command);
    const std::string_view owner_id = database.owner_id;
    // The journal keeps the command as a value: its keys in byte order at every level.
    auto value = payload::parse_json_text(text);
    if (!value) return fail(StoreError::technical(value.error()));
    const std::string journal_text = payload::write_json(*value);
    const JournalEntry entry{.operation_id = command.operation_id,
                             .kind = kKind,
                             .payload = text,
                             .created_at = command.occurred_at,
                             .event = EventRow{.table = EventTable::content_events,
                                               .id = command.operation_id,
                                               .kind = kKind,
                                               .subject = owner_id,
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
                        return apply_zone(connection, owner_id, action);
                    } else if constexpr (std::is_same_v<A, ProductivityRollover>) {
                        return apply_rollover(connection, owner_id, command.occurred_at, action);
                    } else {
                        return fail(StoreError::user(kNotBuilt));
                    }
                },
                static_cast<const ProductivityAction::variant_type&>(command.action)));
            return recorded ? Recording::recorded : Recording::not_recorded;
        },
        no_answer);
}
