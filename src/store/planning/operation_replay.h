#pragma once
// The idempotency record and outgoing journal of every mutating store operation: one
// `sync_outbox` row per applied operation, written in the operation's own transaction.
//
// Calling order of every caller: write the payload text from the decoded record; begin the
// transaction; check_operation_replay; on a replay write nothing and read the answer; otherwise
// do the operation's own writes, then append_sync_outbox with the same id, kind and payload.
#include <string_view>

#include "store/store_error.h"

class Connection;

// The local profile ids written into every outbox row.
struct OutboxProfile {
    std::string_view owner_id;
    std::string_view device_id;
};

// False for an unknown operation id; true when the stored row holds the same kind and payload,
// byte for byte (a replay); "Operation reused with different content" otherwise. Database
// failures pass on unchanged.
StoreResult<bool> check_operation_replay(Connection& connection, std::string_view owner_id,
                                         std::string_view operation_id, std::string_view kind,
                                         std::string_view payload);

// Appends the operation's outbox row (protocol version 1). Every failure, a reused id or a
// payload that is not JSON included, is the database's text.
StoreResult<void> append_sync_outbox(const OutboxProfile& profile, Connection& connection,
                                     std::string_view operation_id, std::string_view kind,
                                     std::string_view payload, std::string_view created_at);
