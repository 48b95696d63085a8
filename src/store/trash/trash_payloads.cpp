/*
 * Maps the trash types to the JSON keys they are read and written under. Each record_desc builds
 * its field table and descriptor once, as function-local statics on the first call, and returns
 * the same object afterwards. The action types are bodies of TrashAction, whose tagged_desc tells
 * them apart by the "type" key, and TrashCommand wraps that action. TrashBatchPayload, with
 * TaskState and TrashLink inside it, is written by a deletion and read back by a restore, so its
 * keys are stored data.
 */
#include "store/trash/trash_payloads.h"

// restore_from_trash uses id, sectionId and parentTaskId of a snapshot; title, version and
// projectId are saved without being applied.
const payload::RecordDesc& TaskState::record_desc() {
    using R = TaskState;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::id>("id"),
        payload::field<&R::title>("title"),
        payload::field<&R::version>("version"),
        payload::field<&R::project_id>("projectId"),
        payload::field<&R::parent_task_id>("parentTaskId"),
        payload::field<&R::section_id>("sectionId"),
    };
    static const auto desc = payload::open_record("TaskState", fields);
    return desc;
}

const payload::RecordDesc& TrashSettings::record_desc() {
    using R = TrashSettings;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::recovery_days>("recoveryDays"),
        payload::field<&R::expected_version>("expectedVersion"),
    };
    static const auto desc = payload::variant_body("TrashAction", "Settings", fields);
    return desc;
}

// targetType and mode are plain strings here; delete_into_trash rejects unknown values.
const payload::RecordDesc& TrashDelete::record_desc() {
    using R = TrashDelete;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::target_type>("targetType"),
        payload::field<&R::id>("id"),
        payload::field<&R::expected_version>("expectedVersion"),
        payload::field<&R::mode>("mode"),
        payload::field<&R::confirm_all>("confirmAll"),
        payload::field<&R::expected_tasks>("expectedTasks"),
    };
    static const auto desc = payload::variant_body("TrashAction", "Delete", fields);
    return desc;
}

const payload::RecordDesc& TrashRestore::record_desc() {
    using R = TrashRestore;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::batch_id>("batchId"),
    };
    static const auto desc = payload::variant_body("TrashAction", "Restore", fields);
    return desc;
}

const payload::RecordDesc& TrashRestoreChecked::record_desc() {
    using R = TrashRestoreChecked;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::batch_id>("batchId"),
        payload::field<&R::expected_deleted_tasks>("expectedDeletedTasks"),
    };
    static const auto desc = payload::variant_body("TrashAction", "RestoreChecked", fields);
    return desc;
}

const payload::TaggedDesc& TrashAction::tagged_desc() {
    // The tags carry no type, so their order ties them to the alternatives of TrashAction:
    // "delete" at index 1 stands for TrashDelete. A new tag and its alternative belong at the same
    // index.
    static const std::string_view tags[] = {"settings", "delete", "restore", "restoreChecked"};
    static const auto desc = payload::tagged_action<TrashAction>("TrashAction", "type", tags);
    return desc;
}

const payload::RecordDesc& TrashCommand::record_desc() {
    using R = TrashCommand;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::operation_id>("operationId"),
        payload::field<&R::occurred_at>("occurredAt"),
        payload::field<&R::action>("action"),
    };
    static const auto desc = payload::closed_record("TrashCommand", fields);
    return desc;
}

// restore_links reads these three keys by name straight from the JSON, so a rename here must be
// made there too.
const payload::RecordDesc& TrashLink::record_desc() {
    using R = TrashLink;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::record_id>("recordId"),
        payload::field<&R::target_type>("targetType"),
        payload::field<&R::target_id>("targetId"),
    };
    static const auto desc = payload::closed_record("TrashLink", fields);
    return desc;
}

// restore_from_trash decodes the other four keys one by one, without this descriptor, and does not
// look at mode.
const payload::RecordDesc& TrashBatchPayload::record_desc() {
    using R = TrashBatchPayload;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::tasks>("tasks"), payload::field<&R::deleted_ids>("deletedIds"),
        payload::field<&R::links>("links"), payload::field<&R::dependencies>("dependencies"),
        payload::field<&R::mode>("mode"),
    };
    static const auto desc = payload::closed_record("TrashBatchPayload", fields);
    return desc;
}
