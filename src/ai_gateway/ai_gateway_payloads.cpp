#include "ai_gateway/ai_gateway_payloads.h"

const payload::RecordDesc& AiRequest::record_desc() {
    using R = AiRequest;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::method>("method"),
        payload::field<&R::path>("path"),
        payload::field<&R::body>("body"),
    };
    static const auto desc = payload::closed_record("AiRequest", fields);
    return desc;
}
