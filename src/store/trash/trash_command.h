#pragma once
// The store operation of `trash_command`: one journaled operation per envelope (replay check,
// the action, a "trash" `content_events` row and outbox row, all in one transaction) for the
// four actions: the recovery window, a deletion into the trash, and the two restores.
#include "store/store_error.h"
#include "store/trash/trash_payloads.h"

struct OpenDatabase;

// Fails with the stamp check's text, "Operation reused with different content", the action's
// "USER:" sentences or "STATE_CONFLICT" texts, or a database text; nothing is written then.
StoreResult<void> run_trash_command(OpenDatabase& database, const TrashCommand& command);
