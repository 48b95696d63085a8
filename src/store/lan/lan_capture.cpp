#include "store/lan/lan_capture.h"

#include "payload/payload.h"

const payload::RecordDesc& LanCapture::record_desc() {
    using R = LanCapture;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::id>("id"),
        payload::field<&R::version>("version"),
        payload::field<&R::raw_text>("rawText"),
        payload::field<&R::deleted>("deleted"),
        payload::field<&R::updated_at>("updatedAt"),
    };
    static const auto desc = payload::open_record("LanCapture", fields);
    return desc;
}
