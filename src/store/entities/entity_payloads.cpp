/*
 * Maps the sync structs to their JSON keys. Each record_desc builds its table on the first call
 * and returns a reference to the same static object afterwards, so callers can keep the reference,
 * and the first call may come from several threads at once.
 */
#include "store/entities/entity_payloads.h"

// payload::write_text writes the members in this order, and entity_text in the mirror code repeats
// names and order by hand, so both change together.
const payload::RecordDesc& Entity::record_desc() {
    using R = Entity;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::id>("id"),
        payload::field<&R::kind>("kind"),
        payload::field<&R::version>("version"),
        payload::field<&R::data>("data"),
        payload::field<&R::deleted>("deleted"),
        payload::field<&R::created_at>("createdAt"),
        payload::field<&R::updated_at>("updatedAt"),
    };
    static const auto desc = payload::open_record("Entity", fields);
    return desc;
}

const payload::RecordDesc& Change::record_desc() {
    using R = Change;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::id>("id"),
        payload::field<&R::kind>("kind"),
        payload::field<&R::expected_version>("expectedVersion"),
        payload::field<&R::data>("data"),
        payload::field<&R::deleted>("deleted"),
        payload::field<&R::created_at>("createdAt"),
        // Absent when missing or null; the array form still gives all seven.
        payload::field<&R::base_data>("baseData", payload::omitted_when_absent),
    };
    static const auto desc = payload::open_record("Change", fields);
    return desc;
}

// Stored pending operations are decoded through these keys, so renaming one affects payloads
// already saved.
const payload::RecordDesc& SyncCommand::record_desc() {
    using R = SyncCommand;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::operation_id>("operationId"),
        payload::field<&R::device_id>("deviceId"),
        payload::field<&R::changes>("changes"),
    };
    static const auto desc = payload::open_record("Command", fields);
    return desc;
}

// The entities inside use Entity's own description, so a key changed there changes receipts as
// well.
const payload::RecordDesc& EntityReceipt::record_desc() {
    using R = EntityReceipt;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::entities>("entities"),
        payload::field<&R::generation>("generation"),
    };
    static const auto desc = payload::open_record("EntityReceipt", fields);
    return desc;
}
