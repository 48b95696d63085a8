#include "store/productivity/day_start.h"

#include <chrono>
#include <string>

#include "payload/payload.h"
#include "platform/uuid.h"
#include "runtime/clock.h"
#include "store/open_database.h"
#include "store/operation_journal.h"
#include "store/productivity/productivity_command.h"
#include "store/rollover/rollover.h"
#include "store/storage_log.h"
#include "time/time_zones.h"

StoreResult<void> store_default_workspace_zone(OpenDatabase& database,
                                               std::string_view device_zone) {
    if (!is_time_zone_name(device_zone)) return fail(StoreError::user("无法识别设备时区"));
    // Recorded as a zone operation of its own, only when this call stored the zone.
    const ProductivityCommand zone{
        new_uuid_v4(), format_log_time(current_time()),
        ProductivityAction{ProductivityZone{std::string(device_zone), std::nullopt, std::nullopt}}};
    const std::string text = payload::write_text(zone);
    const JournalEntry entry{.operation_id = zone.operation_id,
                             .kind = "productivity",
                             .payload = text,
                             .created_at = zone.occurred_at,
                             .event = EventRow{.table = EventTable::content_events,
                                               .id = zone.operation_id,
                                               .kind = "productivity",
                                               .subject = database.owner_id,
                                               .occurred_at = zone.occurred_at,
                                               .payload = text},
                             .immediate = true};
    return run_journaled(
        database, entry,
        [&](Connection& connection) -> StoreResult<Recording> {
            TRY(run_statement(connection,
                              "INSERT INTO workspace_settings(owner_id,time_zone) VALUES(?,?) ON "
                              "CONFLICT(owner_id) DO NOTHING",
                              database.owner_id, device_zone));
            return sqlite3_changes(connection.raw()) == 1 ? Recording::recorded
                                                          : Recording::not_recorded;
        },
        no_answer);
}

StoreResult<void> run_daily_rollover(OpenDatabase& database) {
    const Instant now = current_time();
    std::string zone;
    {
        auto connection = database.pool->acquire();
        if (!connection) return tl::unexpected(connection.error());
        auto stored = read_workspace_zone(*connection, database.owner_id);
        if (!stored) return tl::unexpected(stored.error());
        zone = std::move(*stored);
    }
    if (!is_time_zone_name(zone)) return store_failure("Invalid workspace timezone");
    const std::string today =
        local_date_in_zone(zone, std::chrono::floor<std::chrono::seconds>(now));
    const ProductivityCommand rollover{new_uuid_v4(), format_log_time(now),
                                       ProductivityAction{ProductivityRollover{today, zone}}};
    return run_productivity_command(database, rollover);
}
