#pragma once
// Indexes kept beside the versioned schema: partial indexes that the hot reads of the day list,
// the daily rollover and the keyed entity export start from. The migrations never name them; the
// open step makes them, IF NOT EXISTS, after the migrator, so a file made before them (or a
// restored copy) gains them on its next open, and a backup (VACUUM INTO) carries them. Nothing else
// drops or makes them.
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
    // The mirror rows and the kept copies of the kinds whose ids follow from a natural key: what
    // an export of a few entities reads besides their own rows.
    AuxiliaryIndex{"natural_mirror_entities",
                   "CREATE INDEX IF NOT EXISTS natural_mirror_entities ON lan_entities(kind) "
                   "WHERE kind IN ('settings','plan','habit_check')"},
    AuxiliaryIndex{"natural_kept_copies",
                   "CREATE INDEX IF NOT EXISTS natural_kept_copies ON lan_entity_local(id) "
                   "WHERE json_extract(payload,'$.kind') IN ('settings','plan','habit_check')"},
};

// Makes every auxiliary index that the file lacks, in one transaction.
StoreResult<void> ensure_auxiliary_indexes(Database& database);
