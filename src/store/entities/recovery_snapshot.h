#pragma once
// Realigning the workspace with the whole state of a reset sync service: the service's entities
// merged with the kept local forms and the edits never acknowledged, the outgoing queue given up
// into the history, the mirror replaced, and collisions kept on a blocked operation for the user.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "store/entities/entity_payloads.h"
#include "store/entities/snapshot_entities.h"
#include "store/open_database.h"
#include "store/store_error.h"

inline constexpr const char* kInvalidGeneration = "无效服务器代次";
inline constexpr const char* kInvalidCursor = "无效服务器游标";
inline constexpr const char* kSnapshotDuplicate = "恢复快照包含重复实体";
inline constexpr const char* kRecoveryConflict = "服务恢复后存在未上传修改，双方均已保留";

// The entities a large snapshot is applied by at a time.
inline constexpr std::size_t kRecoveryPartEntities = 1000;

// Applies every entity of one complete snapshot, in snapshot order, in one transaction; the
// generation and the cursor are checked before the database is touched. An entity that fails the
// entity check or that the batch application refuses is set aside on a blocked operation of its
// own (with its failure text) instead of failing the whole recovery; a repeated id, a bad
// generation or cursor, an unreadable pending payload and database failures fail it.
//
// A snapshot of more than `part_entities` applicable entities is written in parts of that many,
// decoded one part at a time (habits first and habit checks last, as a batch writes their side
// tables), so that its memory follows its texts; the checks that concern the whole snapshot
// (repeated ids, natural records, references, parent links) still see all of it, and a refusal
// found after the last part rolls every part back.
StoreResult<void> apply_recovery_snapshot(OpenDatabase& database, const SnapshotEntities& entities,
                                          std::string_view generation, std::string_view device_id,
                                          std::int64_t cursor,
                                          std::size_t part_entities = kRecoveryPartEntities);
StoreResult<void> apply_recovery_snapshot(OpenDatabase& database,
                                          const std::vector<Entity>& entities,
                                          std::string_view generation, std::string_view device_id,
                                          std::int64_t cursor,
                                          std::size_t part_entities = kRecoveryPartEntities);
