#include "store/planning/capacity.h"

#include <optional>
#include <utility>

#include "payload/conversions.h"
#include "payload/payload.h"
#include "store/open_database.h"
#include "store/operation_journal.h"
#include "store/validation.h"
#include "time/calendar_date.h"

namespace {

constexpr std::string_view kCapacitySelect =
    "SELECT minutes,version FROM day_preferences WHERE owner_id=? AND date=?";
constexpr std::string_view kCapacityUpsert =
    "INSERT INTO day_preferences(owner_id,date,minutes,version) VALUES(?,?,?,?) ON "
    "CONFLICT(owner_id,date) DO UPDATE SET minutes=excluded.minutes,version=excluded.version";
constexpr std::string_view kLoadSelect =
    "SELECT COALESCE(SUM(p.estimated_minutes),0),COALESCE(SUM(CASE WHEN p.estimated_minutes IS "
    "NULL THEN 1 ELSE 0 END),0) FROM daily_plan_items p JOIN tasks t ON t.id=p.task_id AND "
    "t.owner_id=p.owner_id WHERE p.owner_id=? AND p.is_summary=0 AND p.removed=0 AND "
    "p.execution_date=? AND t.deleted_at IS NULL AND t.status<>'cancelled'";

// A day's stored capacity: none without a row, else its minutes (maybe none) and version.
struct StoredCapacity {
    std::optional<std::int64_t> minutes;
    std::int64_t version = 0;
};

StoreResult<std::optional<StoredCapacity>> read_capacity(Connection& connection,
                                                         std::string_view owner_id,
                                                         std::string_view date) {
    auto select = connection.prepare(kCapacitySelect);
    if (!select) return tl::unexpected(select.error());
    select->bind_all(owner_id, date);
    auto found = select->step();
    if (!found) return tl::unexpected(found.error());
    if (!*found) return std::optional<StoredCapacity>{};
    auto minutes = select->optional_integer("minutes");
    if (!minutes) return tl::unexpected(minutes.error());
    auto version = select->integer("version");
    if (!version) return tl::unexpected(version.error());
    return std::optional<StoredCapacity>{StoredCapacity{*minutes, *version}};
}

}  // namespace

StoreResult<void> set_day_capacity(OpenDatabase& database, const CapacityCommand& command) {
    if (auto valid = validate_operation_stamp(command.operation_id, command.occurred_at); !valid)
        return valid;
    if (auto valid = parse_iso_date(command.date); !valid) return valid;
    if (command.expected_version < 0 ||
        (command.minutes && (*command.minutes < 0 || *command.minutes > 1440))) {
        return fail(StoreError::technical("Invalid capacity"));
    }
    const std::string payload_text = payload::write_text(command);
    const JournalEntry entry{.operation_id = command.operation_id,
                             .kind = "set_capacity",
                             .payload = payload_text,
                             .created_at = command.occurred_at};
    const std::string_view owner = database.owner_id;
    return run_journaled(
        database, entry,
        [&](Connection& connection) -> StoreResult<void> {
            const auto stored = TRY(read_capacity(connection, owner, command.date));
            const std::int64_t current = stored ? stored->version : 0;
            if (command.expected_version != current) return fail(StoreError::state_conflict());
            TRY(run_statement(connection, kCapacityUpsert, owner, command.date, command.minutes,
                              command.expected_version + 1));
            // The event keeps the capacity from before the change, read just above.
            payload::Json event = payload::Json::object();
            event["before"] = payload::capacity_pair_to_json(
                stored ? std::optional(payload::CapacityPair{stored->minutes, stored->version})
                       : std::nullopt);
            event["command"] = payload::to_value(command);
            const std::string event_text = payload::write_json(event);
            return insert_event(connection, owner,
                                EventRow{.table = EventTable::day_events,
                                         .id = command.operation_id,
                                         .kind = "capacity_changed",
                                         .subject = command.date,
                                         .occurred_at = command.occurred_at,
                                         .payload = event_text});
        },
        no_answer);
}

StoreResult<CapacitySummary> read_day_load(OpenDatabase& database, std::string_view date) {
    if (auto valid = parse_iso_date(date); !valid) return tl::unexpected(valid.error());
    auto stored = with_connection(*database.pool, [&](Connection& connection) {
        return read_capacity(connection, database.owner_id, date);
    });
    if (!stored) return tl::unexpected(stored.error());
    CapacitySummary summary;
    if (*stored) {
        summary.capacity_minutes = (*stored)->minutes;
        summary.capacity_version = (*stored)->version;
    }
    auto load = with_connection(
        *database.pool,
        [&](Connection& connection) -> StoreResult<std::pair<std::int64_t, std::int64_t>> {
            auto select = connection.prepare(kLoadSelect);
            if (!select) return tl::unexpected(select.error());
            select->bind_all(database.owner_id, date);
            if (auto one = select->step_one(); !one) return tl::unexpected(one.error());
            auto estimated = select->integer(0);
            if (!estimated) return tl::unexpected(estimated.error());
            auto unknown = select->integer(1);
            if (!unknown) return tl::unexpected(unknown.error());
            return std::pair{*estimated, *unknown};
        });
    if (!load) return tl::unexpected(load.error());
    summary.estimated_minutes = load->first;
    summary.unknown_count = load->second;
    return summary;
}
