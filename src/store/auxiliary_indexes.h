#pragma once
// Indexes kept beside the versioned schema: partial indexes that the hot reads of the day list
// and the daily rollover start from. The migrations never name them; the open step makes them,
// IF NOT EXISTS, after the migrator, so a file made before them (or a restored copy) gains them
// on its next open, and a backup (VACUUM INTO) carries them. Nothing else drops or makes them.
#include <array>
#include <string_view>

#include "store/database.h"

struct AuxiliaryIndex {
    std::string_view name;
    std::string_view sql;  // the CREATE INDEX IF NOT EXISTS statement
};

inline constexpr std::array kAuxiliaryIndexes{
    // The owner's open tasks (live, neither completed nor cancelled): the rollover's candidates.
    // The parent column keeps the candidates in the order of the (owner, parent) index that the
    // read walked before.
    AuxiliaryIndex{"open_tasks_by_owner",
                   "CREATE INDEX IF NOT EXISTS open_tasks_by_owner ON tasks(owner_id, "
                   "parent_task_id) WHERE deleted_at IS NULL AND status NOT IN "
                   "('completed','cancelled')"},
    // The owner's execution records that are not revoked, by date: the completed half of the
    // day list.
    AuxiliaryIndex{"active_records_by_date",
                   "CREATE INDEX IF NOT EXISTS active_records_by_date ON "
                   "execution_records(owner_id, execution_date) WHERE revoked_at IS NULL"},
};

// Makes every auxiliary index that the file lacks, in one transaction.
StoreResult<void> ensure_auxiliary_indexes(Database& database);
