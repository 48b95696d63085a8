#pragma once
// One capture of the older capture-text sync as the sync service holds it: the service's copy
// kept with a conflict, and the agreed state a resolution records.
#include <cstdint>
#include <string>

#include "payload/record.h"

// Read from an object with all five keys (other keys skipped) or from an array of the five
// values in declaration order.
struct LanCapture {
    std::string id;
    std::int64_t version = 0;
    std::string raw_text;
    bool deleted = false;
    std::string updated_at;
    static const payload::RecordDesc& record_desc();
};
