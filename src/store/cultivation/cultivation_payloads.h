#pragma once
// The payload of `cultivation_command`.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "payload/record.h"

// `action` is a plain text; `taskIds` is left out of the text when empty, `rewardId` and
// `sourceApplicationId` when absent.
struct CultivationCommand {
    std::string operation_id;
    std::int64_t expected_version = 0;
    std::string action;
    std::string milestone;
    std::string reward;
    std::optional<std::int64_t> target;
    std::optional<std::string> achievement_id;
    std::vector<std::string> task_ids;
    std::optional<std::string> reward_id;
    std::optional<std::string> source_application_id;
    static const payload::RecordDesc& record_desc();
};
