#pragma once
// The store operation of `recurrence_command`: create a template with its first rule version,
// edit its rule from a future date on, expand it into occurrence tasks one batch at a time, or
// stop it. Each runs in one transaction with its `content_events` row (kind 'recurrence') and its
// "content" outbox row, exactly once per operation id.
#include "store/recurrence/recurrence_payloads.h"
#include "store/store_error.h"

struct OpenDatabase;

// Fails with a "USER:" sentence, "STATE_CONFLICT", a date or stamp text, "日期超出范围",
// "Operation reused with different content" or a database text (a missing or deleted template
// among them); nothing is written then.
StoreResult<void> expand_recurrence_templates(OpenDatabase& database,
                                              const RecurrenceCommand& command);
