#pragma once
// The store steps of a sync pass around the upload of entity changes: recording what changed
// since the workspace was last in step with the service as one pending operation and picking the
// operations to send, settling an operation the service accepted, and holding back one it
// refused. Each is one transaction or one statement of its own; none touches the network.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/entities/entity_payloads.h"
#include "store/open_database.h"
#include "store/store_error.h"

inline constexpr std::size_t kMaxChangesPerOperation = 10000;

inline constexpr const char* kTooManyChanges = "待同步实体超过单个原子批次上限，未拆分关联数据";
inline constexpr const char* kReceiptGenerationChanged = "同步服务代次变化，上传结果将在恢复后核对";
inline constexpr const char* kReceiptMismatch = "同步回执与操作不匹配";

// Mirrors the capture texts only the older capture-text sync knows, records every exported
// entity whose local form differs from its kept one (ids already pending left out) as at most
// one new operation of this device, in id order, and answers the oldest sendable operations.
// More than kMaxChangesPerOperation changes fail the whole step: they stay one atomic batch.
StoreResult<std::vector<SyncCommand>> prepare_entity_operations(OpenDatabase& database,
                                                                std::string_view device_id);

// Checks that `receipt` answers `command` one to one under the pass's `generation`; then applies
// the accepted versions, keeps them as the local forms, puts back the local edits made since the
// operation was recorded, stores the accepted entities in the mirror, settles the capture-text
// edits they confirm, and replaces the operation with its "upload" history row.
StoreResult<void> apply_upload_receipt(OpenDatabase& database, const SyncCommand& command,
                                       const EntityReceipt& receipt, std::string_view generation);

// Holds back an operation the service refused, with the service's copy of the entities in
// conflict (NULL when it gave none) and the message shown for it: one statement on the pool,
// outside any transaction. An operation removed meanwhile is no error.
StoreResult<void> block_refused_operation(OpenDatabase& database, std::string_view operation_id,
                                          const std::optional<std::string>& service_copy,
                                          std::string_view message);
