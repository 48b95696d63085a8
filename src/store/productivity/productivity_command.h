#pragma once
// The store operation of `productivity_command`: one action of the personal workspace applied
// in one transaction with its `content_events` journal row and its "productivity" outbox row,
// exactly once per operation id. The daily rollover runs through it as well.
#include <cstdint>
#include <optional>
#include <string_view>

#include "store/productivity/productivity_payloads.h"
#include "store/store_error.h"

class Connection;
struct OpenDatabase;

// Runs `query` for the `version` of at most one row, with `key` bound to ?1 and the owner to ?2,
// so that no row of another owner is ever compared. Passes when a row is found and `expected`
// holds its version, or when no row is found and `expected` is absent; anything else is
// "STATE_CONFLICT". A query failure passes its text on.
StoreResult<void> check_row_version(Connection& connection, std::string_view query,
                                    std::string_view key, std::string_view owner_id,
                                    std::optional<std::int64_t> expected);

// Checks the stamp, writes the command text, then in one transaction: the replay check (a
// replay succeeds without writing), the action, the journal row (naming the entity the action
// changed) and the outbox row. A rollover that moved nothing records neither. The journal row
// of a status action also holds its undo record under "personalUndo".
StoreResult<void> run_productivity_command(OpenDatabase& database,
                                           const ProductivityCommand& command);
