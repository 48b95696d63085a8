#pragma once
// The envelope of `trash_command`, its tagged `TrashAction`, the task snapshots of a stored
// trash batch and the batch's payload.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "payload/record.h"

// A task as it stood when its batch went to the trash; unknown keys are skipped.
struct TaskState {
    std::string id;
    std::string title;
    std::int64_t version = 0;
    std::optional<std::string> project_id;
    std::optional<std::string> parent_task_id;
    std::optional<std::string> section_id;
    static const payload::RecordDesc& record_desc();
};

struct TrashSettings {
    std::int64_t recovery_days = 0;
    std::int64_t expected_version = 0;
    static const payload::RecordDesc& record_desc();
};

struct TrashDelete {
    std::string target_type;
    std::string id;
    std::int64_t expected_version = 0;
    std::string mode;
    bool confirm_all = false;
    std::vector<payload::VersionPair> expected_tasks;
    static const payload::RecordDesc& record_desc();
};

struct TrashRestore {
    std::string batch_id;
    static const payload::RecordDesc& record_desc();
};

struct TrashRestoreChecked {
    std::string batch_id;
    std::vector<payload::VersionPair> expected_deleted_tasks;
    static const payload::RecordDesc& record_desc();
};

struct TrashAction : std::variant<TrashSettings, TrashDelete, TrashRestore, TrashRestoreChecked> {
    using variant_type =
        std::variant<TrashSettings, TrashDelete, TrashRestore, TrashRestoreChecked>;
    using variant_type::variant_type;
    static const payload::TaggedDesc& tagged_desc();
};

struct TrashCommand {
    std::string operation_id;
    std::string occurred_at;
    TrashAction action;
    static const payload::RecordDesc& record_desc();
};

// A record link that pointed at a deleted entity, kept in its batch.
struct TrashLink {
    std::string record_id;
    std::string target_type;
    std::string target_id;
    static const payload::RecordDesc& record_desc();
};

// What one deletion did, in enough detail to undo it: the affected tasks as they were, the ids it
// marked deleted, the links and [task, predecessor] dependencies it removed, and its mode.
struct TrashBatchPayload {
    std::vector<TaskState> tasks;
    std::vector<std::string> deleted_ids;
    std::vector<TrashLink> links;
    std::vector<payload::TextPair> dependencies;
    std::string mode;
    static const payload::RecordDesc& record_desc();
};
