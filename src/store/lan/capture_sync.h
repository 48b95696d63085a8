#pragma once
// The store side of the older capture-text sync: editing a capture's raw text under an expected
// version, listing the conflicts the service refused, and settling one by taking the service's
// copy. Both writes are idempotent through their own log `lan_capture_edits` (an operation id
// seen before with the same content succeeds without writing, with other content is refused);
// they keep no outbox row. Every failure text is the one the page shows.
#include <cstdint>
#include <string>
#include <vector>

#include "store/lan/sync_rows.h"
#include "store/open_database.h"
#include "store/store_error.h"

struct CaptureTextEdit {
    std::string operation_id;
    std::string id;
    std::int64_t expected_version = 0;
    std::string raw_text;
};

struct CaptureConflictDecision {
    std::string operation_id;
    std::string id;
    std::int64_t remote_version = 0;
    std::string local_text;
    bool keep_copy = false;
};

// Replaces the raw text (stored untrimmed) and raises the version, with one content event.
StoreResult<void> edit_capture_raw_text(OpenDatabase& database, const CaptureTextEdit& edit);

// The owner's captures with a recorded conflict, in the database's order.
StoreResult<std::vector<CaptureConflictRow>> list_capture_conflicts(OpenDatabase& database);

// Takes the service's copy (text and deletion) as the capture's and as the agreed state, removes
// the pending change, and with `keep_copy` keeps the local text as a new capture.
StoreResult<void> resolve_capture_conflict(OpenDatabase& database,
                                           const CaptureConflictDecision& decision);
