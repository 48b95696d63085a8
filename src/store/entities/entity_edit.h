#pragma once
// The page's own edit of one strategy, decision or focus record: written into the native tables
// through the same one-entity batch that incoming entities go through, in one transaction of its
// own. An operation id seen before with the same request succeeds without writing; the caller's
// `expected` must match the current export; kind and creation time never change. The edit sends
// and queues nothing: the mirror row keeps what the service last confirmed (or version 0 for an
// entity it has never seen), so the next sync pass finds the edit as a local change.
#include <optional>
#include <string_view>

#include "store/entities/entity_payloads.h"
#include "store/open_database.h"
#include "store/store_error.h"

inline constexpr const char* kInvalidEditOperationId = "无效操作标识";
inline constexpr const char* kEntityKindNotEditable = "不支持编辑此类同步实体";
inline constexpr const char* kEditOperationReused = "相同操作标识不能更改内容";
inline constexpr const char* kEditContentChanged = "内容已变化，请刷新后修改";
inline constexpr const char* kEditIdentityFixed = "实体创建时间及类型不可更改";

// `expected` is the entity as the caller last saw it, none for a new one. Every failure text is
// the one the page shows; a failed call leaves nothing behind and its id stays fresh.
StoreResult<void> edit_lan_entity(OpenDatabase& database, std::string_view operation_id,
                                  const Entity& entity, const std::optional<Entity>& expected);
