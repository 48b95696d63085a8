#pragma once
// The read of `cultivation_snapshot`: it brings the credits up to date with the task tree, makes
// sure the owner's state row exists (converting a first-rule-set goal on the way) and answers the
// stage, the counters, the goal with its progress, every package, every reward agreement and the
// 20 newest achievements. One transaction from BEGIN IMMEDIATE to COMMIT: the refresh writes, and
// its writes are committed with the answer. The state's version never changes.
#include <nlohmann/json.hpp>

#include "store/store_error.h"

struct OpenDatabase;

// The snapshot as a value tree (keys in byte order at every level). Fails with the database's
// text, the hierarchy text of the credit refresh or `no_rows_text`; nothing is written then.
StoreResult<nlohmann::json> cultivation_snapshot_store(OpenDatabase& database);
