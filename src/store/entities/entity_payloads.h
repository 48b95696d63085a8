#pragma once
// The sync form of one row; unknown keys are skipped.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "payload/record.h"

// `data` is any JSON value, null included.
struct Entity {
    std::string id;
    std::string kind;
    std::int64_t version = 0;
    payload::Json data;
    bool deleted = false;
    std::string created_at;
    std::string updated_at;
    static const payload::RecordDesc& record_desc();
};
