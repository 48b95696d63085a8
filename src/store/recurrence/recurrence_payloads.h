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

// The recurrence snapshot's template and rule records, built as value trees (keys in byte order
// when written; `weekdays` is the stored JSON array text as one string).
struct RecurrenceTemplateRow {
    std::string id;
    std::string title;
    std::optional<std::string> project_id;
    std::string start_date;
    std::string time_zone;
    std::int64_t interval_days = 0;
    std::optional<std::int64_t> interval_days_extended;
    std::string weekdays;
    bool enabled = false;
    std::optional<std::string> expanded_through;
    std::int64_t version = 0;
};

struct RecurrenceRuleRow {
    std::string effective_date;
    std::string title;
    std::int64_t interval_days = 0;
    std::optional<std::int64_t> interval_days_extended;
    bool active = false;
    std::string weekdays;
    std::string time_zone;
    std::string anchor_date;
};

// A template's rule versions, oldest first, read by column name.
inline constexpr const char* kRecurrenceRulesQuery =
    "SELECT effective_date,title,interval_days,interval_days_extended,active,weekdays,time_zone,"
    "anchor_date FROM recurrence_rules WHERE template_id=? ORDER BY effective_date";

// `intervalDays` is the row's `interval_days` here; the snapshot then applies the extended
// interval with apply_extended_interval.
payload::Json recurrence_template_json(const RecurrenceTemplateRow& row);
payload::Json recurrence_rule_json(const RecurrenceRuleRow& row);
// Sets `intervalDays` to the extended interval when the row holds one.
void apply_extended_interval(payload::Json& record, std::optional<std::int64_t> extended);
