#pragma once
// The store operation of `content_command`: record a raw capture, clarify a pending capture into
// tasks and note records (optionally inside an existing or a new project), undo a clarification
// with or without its outputs, save a project's working context, or create or edit a record with
// its links. Each runs in one transaction with one "content" `content_events` row and one outbox
// row, exactly once per operation id.
#include "store/content/content_payloads.h"
#include "store/store_error.h"

struct OpenDatabase;

// Fails with a "USER:" sentence, exactly "STATE_CONFLICT", the stamp reader's text,
// "Operation reused with different content", the stored outputs' reader text or a database
// text; nothing is written then.
StoreResult<void> run_content_command(OpenDatabase& database, const ContentCommand& command);
