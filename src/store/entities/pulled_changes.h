#pragma once
// The service's change sequence as this device pulls it: each accepted operation with its
// position, and one page of them; unknown keys are skipped.
#include <cstdint>
#include <string>
#include <vector>

#include "payload/record.h"
#include "store/entities/entity_payloads.h"

// One pushed operation as the service replays it.
struct Batch {
    std::vector<Entity> entities;
    std::int64_t cursor = 0;
    std::string operation_id;
    std::string device_id;
    static const payload::RecordDesc& record_desc();
};

// The page of pulled changes.
struct PulledChanges {
    std::vector<Batch> changes;
    std::int64_t cursor = 0;
    bool has_more = false;
    static const payload::RecordDesc& record_desc();
};
