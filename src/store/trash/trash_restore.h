#pragma once
// The "restore" and "restoreChecked" actions of `trash_command`: take one open batch out of the
// trash while the local clock is strictly before its recovery deadline. The deleted project comes
// back first, then the deleted tasks; then, one relation at a time, only what still fits the
// workspace: a task's section and parent, the saved record links and dependencies. Relations that
// no longer fit are skipped without a message. The batch is closed and every tombstone of that
// deletion is marked restored.
#include <vector>

#include "payload/record.h"
#include "store/store_error.h"
#include "store/trash/trash_delete.h"

class Connection;

// `expected_deleted_tasks`: none for a plain restore; for the personal list's checked restore the
// [id, version] pairs of the deleted rows the client saw, which must be the batch's one deleted
// task. Fails, writing nothing, with the "USER:" sentences of a batch that is gone, out of its
// window or without a readable start, "STATE_CONFLICT" or
// "STATE_CONFLICT:删除内容已变化，请在原回收站 核对" for a checked restore that does not match, the
// JSON reader's text or "Invalid saved links" for a damaged payload, or a database text.
StoreResult<void> restore_from_trash(
    Connection& connection, const TrashStamp& stamp, std::string_view batch_id,
    const std::vector<payload::VersionPair>* expected_deleted_tasks);
