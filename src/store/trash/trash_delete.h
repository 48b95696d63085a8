#pragma once
// The "delete" action of `trash_command`: moves a task (its children promoted, or with every
// descendant) or a project (its tasks kept apart, or all of them) into the trash, under the
// client's view of the whole live task list. Rows keep their data and get `deleted_at`; the
// dependencies and record links that touched a deleted entity are saved in one `trash_batches`
// row and removed; each deleted entity gets a tombstone.
#include <string_view>

#include "runtime/clock.h"
#include "store/store_error.h"
#include "store/trash/trash_payloads.h"

class Connection;

// The operation that a deletion is recorded under.
struct TrashStamp {
    std::string_view owner_id;
    std::string_view operation_id;  // also the batch id
    std::string_view occurred_at;   // `deleted_at` of the rows, the batch and the tombstones
    Instant now;                    // the local clock: the batch's `recovery_started_at`
};

// Fails, writing nothing, with "STATE_CONFLICT" (a stale task list, target or version), the
// "USER:" sentence of an unknown target type or mode, or a database or trigger text.
StoreResult<void> delete_into_trash(Connection& connection, const TrashStamp& stamp,
                                    const TrashDelete& action);
