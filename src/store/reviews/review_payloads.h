#pragma once
// The envelope of `review_command` and its tagged `ReviewAction`.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "payload/record.h"

struct ReviewSettings {
    std::int64_t stale_days = 0;
    std::optional<std::int64_t> expected_version;
    static const payload::RecordDesc& record_desc();
};

struct ReviewSave {
    std::string id;
    std::optional<std::int64_t> expected_version;
    std::string start;
    std::string end;
    std::string achievements;
    std::string blockers;
    std::string stop_pause;
    std::string next_focus;
    std::vector<std::string> project_ids;
    static const payload::RecordDesc& record_desc();
};

struct ReviewAction : std::variant<ReviewSettings, ReviewSave> {
    using variant_type = std::variant<ReviewSettings, ReviewSave>;
    using variant_type::variant_type;
    static const payload::TaggedDesc& tagged_desc();
};

struct ReviewCommand {
    std::string operation_id;
    std::string occurred_at;
    ReviewAction action;
    static const payload::RecordDesc& record_desc();
};
