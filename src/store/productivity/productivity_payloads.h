#pragma once
// The envelope of `productivity_command` and its tagged `ProductivityAction`.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "payload/record.h"
#include "payload/time_value.h"

struct ProductivityRollover {
    std::string date;
    std::string time_zone;
    static const payload::RecordDesc& record_desc();
};

struct ProductivityZone {
    std::string time_zone;
    std::optional<std::int64_t> expected_version;
    std::optional<std::vector<payload::VersionPair>> expected_templates;
    static const payload::RecordDesc& record_desc();
};

struct ProductivityTask {
    std::string id;
    std::optional<std::int64_t> expected_version;
    std::string title;
    std::string notes;
    std::optional<std::string> project_id;
    std::optional<TimeValue> plan;
    std::optional<TimeValue> deadline;
    std::optional<TimeValue> follow_up;
    std::int64_t priority = 0;
    std::string waiting_for;
    std::string waiting_note;
    std::vector<std::string> labels;
    std::optional<bool> arrange_on_create;
    std::optional<std::string> parent_id;
    static const payload::RecordDesc& record_desc();
};

struct ProductivityLabel {
    std::string id;
    std::string name;
    std::optional<std::int64_t> expected_version;
    static const payload::RecordDesc& record_desc();
};

struct ProductivityDay {
    std::string date;
    std::string outcome;
    std::string closing;
    std::vector<std::string> focus_ids;
    std::optional<std::int64_t> expected_version;
    static const payload::RecordDesc& record_desc();
};

struct ProductivityStatus {
    std::string id;
    std::int64_t expected_version = 0;
    std::string status;
    bool confirm_related = false;
    std::vector<payload::VersionPair> expected_tasks;
    static const payload::RecordDesc& record_desc();
};

struct ProductivityUndoStatus {
    std::string id;
    std::int64_t expected_version = 0;
    std::string original_operation_id;
    std::vector<payload::VersionPair> expected_tasks;
    static const payload::RecordDesc& record_desc();
};

struct ProductivitySection {
    std::string id;
    std::string project_id;
    std::string name;
    std::int64_t rank = 0;
    bool delete_ = false;
    std::optional<std::int64_t> expected_version;
    static const payload::RecordDesc& record_desc();
};

struct ProductivityMove {
    std::string id;
    std::int64_t expected_version = 0;
    std::optional<std::string> project_id;
    std::optional<std::string> parent_id;
    std::optional<std::string> section_id;
    std::int64_t confirm_count = 0;
    std::vector<payload::VersionPair> expected_tasks;
    static const payload::RecordDesc& record_desc();
};

struct ProductivityReorder {
    std::string parent_id;
    std::vector<std::string> ordered_ids;
    static const payload::RecordDesc& record_desc();
};

struct ProductivityProject {
    std::string id;
    std::int64_t expected_version = 0;
    std::string status;
    bool archive = false;
    bool focused = false;
    bool cancel_remaining = false;
    std::int64_t expected_plan_version = 0;
    static const payload::RecordDesc& record_desc();
};

struct ProductivityAction
    : std::variant<ProductivityRollover, ProductivityZone, ProductivityTask, ProductivityLabel,
                   ProductivityDay, ProductivityStatus, ProductivityUndoStatus, ProductivitySection,
                   ProductivityMove, ProductivityReorder, ProductivityProject> {
    using variant_type = std::variant<ProductivityRollover, ProductivityZone, ProductivityTask,
                                      ProductivityLabel, ProductivityDay, ProductivityStatus,
                                      ProductivityUndoStatus, ProductivitySection, ProductivityMove,
                                      ProductivityReorder, ProductivityProject>;
    using variant_type::variant_type;
    static const payload::TaggedDesc& tagged_desc();
};

struct ProductivityCommand {
    std::string operation_id;
    std::string occurred_at;
    ProductivityAction action;
    static const payload::RecordDesc& record_desc();
};
