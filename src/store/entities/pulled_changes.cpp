/*
 * Ties the members of a pulled page and its operations to their JSON names in descriptions built
 * once, on first use.
 */
#include "store/entities/pulled_changes.h"

const payload::RecordDesc& Batch::record_desc() {
    using R = Batch;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::entities>("entities"),
        payload::field<&R::cursor>("cursor"),
        payload::field<&R::operation_id>("operationId"),
        payload::field<&R::device_id>("deviceId"),
    };
    static const auto desc = payload::open_record("Batch", fields);
    return desc;
}

const payload::RecordDesc& PulledChanges::record_desc() {
    using R = PulledChanges;
    // A member left out of this list would have its key skipped as unknown and keep its default.
    static const payload::FieldDesc fields[] = {
        payload::field<&R::changes>("changes"),
        payload::field<&R::cursor>("cursor"),
        payload::field<&R::has_more>("hasMore"),
    };
    static const auto desc = payload::open_record("PulledChanges", fields);
    return desc;
}
