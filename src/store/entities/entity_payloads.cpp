#include "store/entities/entity_payloads.h"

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
