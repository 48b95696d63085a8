#pragma once
// The store operation of `review_command`: change the owner's stale-days setting, or save one
// structured weekly review (its record, its `weekly_reviews` row and its project links). Each
// runs in one transaction with its "review" `content_events` row and outbox row, exactly once
// per operation id.
#include "store/reviews/review_payloads.h"
#include "store/store_error.h"

struct OpenDatabase;

// Fails with a "USER:" sentence, "STATE_CONFLICT", the stamp or date reader's text,
// "Operation reused with different content" or a database text; nothing is written then.
StoreResult<void> run_review_command(OpenDatabase& database, const ReviewCommand& command);
