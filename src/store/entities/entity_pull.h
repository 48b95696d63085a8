#pragma once
// Bringing one pulled page of the service's change sequence into the workspace, at most 25
// batches (a page as asked for) in one transaction, so that a service that sends more in one
// page never holds the database from the commands for long: every batch must continue the
// stored cursor; its entities that are new to the mirror or newer than it are rebased on the
// kept local forms and merged strictly with the unsent native edits, then applied (service state
// first, the edits on top) or, when they collide, parked on a blocked operation for the user to
// decide. A batch that cannot be applied is parked the same way with its failure text, so that
// it never stalls the sequence. Each batch leaves one history row; each transaction ends by
// storing the cursor of its last batch and the time.
#include <cstddef>
#include <string_view>

#include "store/entities/pulled_changes.h"
#include "store/open_database.h"
#include "store/store_error.h"

inline constexpr std::size_t kPulledBatchesPerTransaction = 25;

inline constexpr const char* kCursorNotContiguous = "同步游标不连续";
inline constexpr const char* kCursorInvalid = "同步游标无效";
inline constexpr const char* kBothSidesChanged = "双端内容同时修改";

// Fails, and keeps nothing of the page, on a batch that does not continue the cursor or has no
// entity and on a page cursor other than its last batch's (or the stored one for an empty page).
// A pending payload that does not read while parking, or any database failure outside the
// application of one batch, keeps the transactions committed before it: each ends on a batch,
// with its cursor, so the next pull goes on from there.
StoreResult<void> apply_pulled_changes(OpenDatabase& database, const PulledChanges& page,
                                       std::string_view device_id);
