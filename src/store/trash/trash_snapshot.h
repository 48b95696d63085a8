#pragma once
// The read of `trash_snapshot`: the live tasks and projects that can be deleted, every open batch
// with its deadline under the current window, the settings and the policy text. Everything is
// read in one transaction and judged against one current time.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "payload/record.h"
#include "runtime/clock.h"
#include "store/store_error.h"
#include "store/trash/trash_payloads.h"
#include "store/trash/trash_settings.h"

struct OpenDatabase;

inline constexpr std::string_view kRecoveryPolicy =
    "本地恢复窗口默认30天，可调整为1至3650天；按当前设置从删除时起计算。到期不可恢复，但删除内容和"
    "同步删除标记仍独立保留，不会物理清除。";

// A live project with what its deletion would stop and unlink.
struct TrashProjectItem {
    std::string id;
    std::string title;
    std::int64_t version = 0;
    std::int64_t template_count = 0;  // enabled recurrence templates
    std::int64_t link_count = 0;      // record links that target the project
    static const payload::RecordDesc& record_desc();
};

struct TrashSnapshot {
    std::vector<TaskState> tasks;
    std::vector<TrashProjectItem> projects;
    // One object per open batch, newest deletion first: id, taskId, version, projectId,
    // targetType, title, deletedAt, recoveryStartedAt, taskCount, simpleTask, expiresAt,
    // canRestore.
    std::vector<nlohmann::json> entries;
    TrashSettingsView settings;
    std::string recovery_policy;
    static const payload::RecordDesc& record_desc();
};

// Fails with a database text, "Missing recovery time" for a batch without its start, or the
// recovery time's "USER:" texts for a start that cannot be read or a deadline out of range.
StoreResult<TrashSnapshot> read_trash_snapshot(OpenDatabase& database, Instant now);
