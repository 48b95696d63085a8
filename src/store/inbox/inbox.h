#pragma once
// The inbox: loose "todo" tasks outside any project with no planned time and no place on any
// day. Capturing one writes the task, its "inbox_captured" event and its outbox row.
#include <vector>

#include "store/inbox/inbox_rows.h"
#include "store/store_error.h"

struct OpenDatabase;
struct InboxCommand;

StoreResult<void> capture_inbox_task(OpenDatabase& database, const InboxCommand& command);

// The inbox in the order of its creation time text, then id.
StoreResult<std::vector<InboxTaskRow>> list_inbox_tasks(OpenDatabase& database);
