#pragma once
// The store operation of `view_command`: save (create or replace) or soft-delete one saved view
// under its version, in one transaction with its "saved_view" `content_events` row and outbox
// row, exactly once per operation id.
#include "store/store_error.h"
#include "store/views/view_payloads.h"

struct OpenDatabase;

// Fails with a "USER:" sentence, "STATE_CONFLICT", the stamp reader's text,
// "Operation reused with different content" or a database text; nothing is written then.
StoreResult<void> run_view_command(OpenDatabase& database, const ViewCommand& command);
