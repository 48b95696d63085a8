#include "store/productivity/productivity_command.h"

#include <nlohmann/json.hpp>

#include "payload/payload.h"
#include "store/database.h"
#include "store/open_database.h"
#include "store/operation_journal.h"
#include "store/rollover/rollover.h"
#include "store/validation.h"

namespace {

constexpr std::string_view kKind = "productivity";

// Stands in for the re-timing of recurrence templates until those templates can be moved to a
// new zone: it passes only when there is nothing to move and nothing was confirmed, so that a
// zone change never applies half-way.
StoreResult<void> rezone_templates_stand_in(Connection& connection, std::string_view owner_id,
                                            const ProductivityZone& zone) {
    if (zone.expected_templates && !zone.expected_templates->empty()) {
        return store_failure("STATE_CONFLICT");
    }
    auto count = connection.prepare(
        "SELECT COUNT(*) FROM recurrence_templates WHERE owner_id=? AND deleted_at IS NULL AND "
        "enabled=1");
    if (!count) return tl::unexpected(count.error());
    count->bind_all(owner_id);
    if (auto row = count->step_one(); !row) return tl::unexpected(row.error());
    auto enabled = count->integer(0);
    if (!enabled) return tl::unexpected(enabled.error());
    if (*enabled != 0) return store_failure("STATE_CONFLICT");
    return {};
}

// Confirms or changes the workspace zone. Always recorded.
StoreResult<bool> apply_zone(Connection& connection, std::string_view owner_id,
                             const ProductivityZone& zone) {
    if (!is_time_zone_name(zone.time_zone)) {
        return store_failure("USER:请输入有效 IANA 时区，例如 Asia/Shanghai");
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
        if (expected) return store_failure("STATE_CONFLICT");
        return {};
    }
    auto version = statement->integer(0);
    if (!version) return tl::unexpected(version.error());
    if (!expected || *expected != *version) return store_failure("STATE_CONFLICT");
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
        return store_failure("USER:该功能尚未提供。");
    }
    const std::string text = payload::write_text(command);
    const std::string_view owner_id = database.owner_id;

    auto connection = database.pool->acquire();
    if (!connection) return tl::unexpected(connection.error());
    auto transaction = connection->begin_immediate();
    if (!transaction) return tl::unexpected(transaction.error());
    auto replay = check_operation_replay(*connection, owner_id, command.operation_id, kKind, text);
    if (!replay) return tl::unexpected(replay.error());
    if (*replay) return {};

    StoreResult<bool> record = std::visit(
        [&](const auto& action) -> StoreResult<bool> {
            using A = std::decay_t<decltype(action)>;
            if constexpr (std::is_same_v<A, ProductivityZone>) {
                return apply_zone(*connection, owner_id, action);
            } else if constexpr (std::is_same_v<A, ProductivityRollover>) {
                return apply_rollover(*connection, owner_id, command.occurred_at, action);
            } else {
                return store_failure("USER:该功能尚未提供。");
            }
        },
        static_cast<const ProductivityAction::variant_type&>(command.action));
    if (!record) return tl::unexpected(record.error());

    if (*record) {
        // The journal keeps the command as a value: its keys in byte order at every level.
        auto value = payload::parse_json_text(text);
        if (!value) return store_failure(value.error());
        const std::string journal = payload::write_json(*value);
        auto insert = connection->prepare("INSERT INTO content_events VALUES(?,?,?,?,?,?)");
        if (!insert) return tl::unexpected(insert.error());
        if (auto done = insert
                            ->bind_all(command.operation_id, owner_id, owner_id, kKind,
                                       command.occurred_at, journal)
                            .run();
            !done) {
            return tl::unexpected(done.error());
        }
        if (auto appended =
                append_sync_outbox({owner_id, database.device_id}, *connection,
                                   command.operation_id, kKind, text, command.occurred_at);
            !appended) {
            return tl::unexpected(appended.error());
        }
    }
    return transaction->commit();
}
