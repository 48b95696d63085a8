#pragma once
// Settling one blocked entity operation by the user's decision: "remote" takes the service's
// copies and drops the local operation; "local" keeps the local versions and "merge" a hand-made
// list of the same entities, both re-sent as a new operation on top of the service's versions.
#include <optional>
#include <string>
#include <vector>

#include "store/entities/entity_payloads.h"
#include "store/open_database.h"
#include "store/store_error.h"

inline constexpr const char* kInvalidResolutionId = "无效操作标识";
inline constexpr const char* kResolutionReused = "重试操作内容已改变";
inline constexpr const char* kConflictGone = "冲突已处理，请刷新";
inline constexpr const char* kConflictChanged = "冲突内容已更新，请刷新后再选择";
inline constexpr const char* kUnknownDecision = "未知冲突处理方式";
inline constexpr const char* kMergeMissing = "缺少合并内容";
inline constexpr const char* kMergeChangesEntities = "合并不可增加或丢失批次实体";
inline constexpr const char* kCanonicalIdentityMissing = "缺少规范身份";

struct EntityConflictDecision {
    std::string operation_id;   // the blocked operation
    std::string resolution_id;  // a UUID naming this request, its re-send and its records
    std::string decision;       // "remote", "local" or "merge"
    std::string token;          // the conflict's token as the user saw it
    std::optional<std::vector<Entity>> merged;
};

// Carries out the decision in one transaction, or changes nothing. The same request again
// succeeds without writing; the same resolution id with other content, a conflict that is gone
// or whose token changed are refused with their fixed texts. Service copies that cannot be
// applied are passed over, so that either decision can settle a conflict that holds them; a
// conflict without a service copy is settled on the versions the service last acknowledged.
// Every other failure is the text of the database or of the step that failed, unchanged.
StoreResult<void> resolve_entity_conflict(OpenDatabase& database,
                                          const EntityConflictDecision& request);
