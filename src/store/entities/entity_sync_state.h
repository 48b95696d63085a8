#pragma once
// The sync bookkeeping of the entity mirror as the sync client reads it: the position reached in
// the service's change sequence, the service generation the mirror was last aligned with, and the
// figures of the published sync status. Each read is one job on the database, without a
// transaction of its own, so the figures are a momentary status. A missing `lan_entity_state`
// row fails with the core's no-row text, never reads as zero.
#include <cstdint>
#include <optional>
#include <string>

#include "payload/json_value.h"
#include "store/database.h"
#include "store/open_database.h"
#include "store/store_error.h"

// The stored cursor, on the caller's connection (inside its transaction when it has one).
StoreResult<std::int64_t> stored_entity_cursor(Connection& connection);

// The stored cursor.
StoreResult<std::int64_t> read_entity_cursor(OpenDatabase& database);

// The stored generation; none while it is NULL.
StoreResult<std::optional<std::string>> read_entity_generation(OpenDatabase& database);

// {conflicts, entityConflicts, entityCursor, entityPending, lastSuccess, pending}: the pending
// rows waiting to be sent and those blocked by a conflict (each under both names), the cursor and
// the stored last-success text or null.
StoreResult<payload::Json> read_lan_sync_counts(OpenDatabase& database);
