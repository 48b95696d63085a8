#pragma once
// The sync form of one row, the changes this device proposes and the service's answer to them;
// unknown keys are skipped.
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

// One proposed change; `expectedVersion` is written as null when absent, `baseData` is left out
// when absent.
struct Change {
    std::string id;
    std::string kind;
    std::optional<std::int64_t> expected_version;
    payload::Json data;
    bool deleted = false;
    std::string created_at;
    std::optional<payload::Json> base_data;
    static const payload::RecordDesc& record_desc();
};

// One push of changes (type name "Command"): the body of a commands request and the stored
// payload of a pending operation.
struct SyncCommand {
    std::string operation_id;
    std::string device_id;
    std::vector<Change> changes;
    static const payload::RecordDesc& record_desc();
};

// The commands endpoint's success answer: the operation's entities as the service holds them.
struct EntityReceipt {
    std::vector<Entity> entities;
    std::string generation;
    static const payload::RecordDesc& record_desc();
};
