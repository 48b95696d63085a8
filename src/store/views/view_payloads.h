#pragma once
// The saved-view query (`view_query`) and the envelope of `view_command`.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "payload/record.h"

// One condition of a group: field, operator, value (all texts).
struct ViewCondition {
    std::string field;
    std::string op;
    std::string value;
    static const payload::RecordDesc& record_desc();
};

// `groups`: OR-groups of AND-conditions; `mobileFilter` is left out of the text when absent.
struct ViewQuery {
    std::string text;
    std::string entity_type;
    std::optional<std::string> project_id;
    std::optional<std::string> status;
    bool include_archived = false;
    std::vector<std::vector<ViewCondition>> groups;
    std::string sort;
    std::string group_by;
    std::optional<payload::Json> mobile_filter;
    static const payload::RecordDesc& record_desc();
};

struct ViewSave {
    std::string id;
    std::optional<std::int64_t> expected_version;
    std::string name;
    ViewQuery query;
    bool followed = false;
    static const payload::RecordDesc& record_desc();
};

struct ViewDelete {
    std::string id;
    std::int64_t expected_version = 0;
    static const payload::RecordDesc& record_desc();
};

struct ViewAction : std::variant<ViewSave, ViewDelete> {
    using variant_type = std::variant<ViewSave, ViewDelete>;
    using variant_type::variant_type;
    static const payload::TaggedDesc& tagged_desc();
};

struct ViewCommand {
    std::string operation_id;
    std::string occurred_at;
    ViewAction action;
    static const payload::RecordDesc& record_desc();
};
