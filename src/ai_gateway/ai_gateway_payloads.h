#pragma once
// The request that `ai_gateway_request` passes to the AI planning service.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "payload/record.h"

// `body` null and a missing `body` both mean none.
struct AiRequest {
    std::string method;
    std::string path;
    std::optional<payload::Json> body;
    static const payload::RecordDesc& record_desc();
};
