#pragma once
// The action envelope of `recurrence_command` and its tagged `RecurrenceAction` (also the
// argument `action` of `recurrence_edit_preview`).
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "payload/record.h"

struct RecurrenceEdit {
    std::string id;
    std::int64_t expected_version = 0;
    std::string effective_date;
    std::string title;
    std::int64_t interval_days = 0;
    std::vector<std::uint32_t> weekdays;
    std::string time_zone;
    std::vector<payload::VersionPair> expected_tasks;
    bool overwrite_overrides = false;
    static const payload::RecordDesc& record_desc();
};

struct RecurrenceCreate {
    std::string id;
    std::string title;
    std::optional<std::string> project_id;
    std::string start_date;
    std::int64_t interval_days = 0;
    std::vector<std::uint32_t> weekdays;
    static const payload::RecordDesc& record_desc();
};

struct RecurrenceExpand {
    std::string id;
    std::string through;
    std::uint64_t batch_size = 0;
    static const payload::RecordDesc& record_desc();
};

struct RecurrenceStop {
    std::string id;
    std::int64_t expected_version = 0;
    static const payload::RecordDesc& record_desc();
};

// Tag `type`: "edit", "create", "expand", "stop".
struct RecurrenceAction
    : std::variant<RecurrenceEdit, RecurrenceCreate, RecurrenceExpand, RecurrenceStop> {
    using variant_type =
        std::variant<RecurrenceEdit, RecurrenceCreate, RecurrenceExpand, RecurrenceStop>;
    using variant_type::variant_type;
    static const payload::TaggedDesc& tagged_desc();
};

struct RecurrenceCommand {
    std::string operation_id;
    std::string occurred_at;
    RecurrenceAction action;
    static const payload::RecordDesc& record_desc();
};
