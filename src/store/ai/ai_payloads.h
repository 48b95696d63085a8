#pragma once
// The AI plan records: the `ai_apply` payload with its parts, and the stored receipt.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tl/expected.hpp>
#include <variant>
#include <vector>

#include "payload/record.h"

struct AiSource {
    std::string id;
    std::int64_t version = 0;
    std::string raw_text;
    static const payload::RecordDesc& record_desc();
};

struct AiProject {
    std::string id;
    std::int64_t version = 0;
    std::int64_t plan_version = 0;
    static const payload::RecordDesc& record_desc();
};

struct AiNewProject {
    std::string id;
    std::string name;
    std::string outcome;
    static const payload::RecordDesc& record_desc();
};

struct AiBasis {
    std::string id;
    std::int64_t version = 0;
    static const payload::RecordDesc& record_desc();
};

struct AiRecoveryBasis {
    std::optional<std::int64_t> version;
    std::vector<AiBasis> records;
    static const payload::RecordDesc& record_desc();
};

// One accepted step; `notes` and `deadline` are left out of the stored text when absent.
struct AiTask {
    std::string id;
    std::string key;
    std::string title;
    std::string criteria;
    std::optional<std::int64_t> estimated_minutes;
    std::vector<std::string> depends_on;
    std::optional<std::string> notes;
    std::optional<std::string> deadline;
    static const payload::RecordDesc& record_desc();
};

struct AiReward {
    std::string title;
    std::string condition;
    static const payload::RecordDesc& record_desc();
};

// Stored as `command_json`; `basisRecovery` is left out when absent.
struct AiApplyCommand {
    std::string operation_id;
    std::string run_id;
    std::string input;
    std::optional<AiSource> source;
    std::optional<AiProject> project;
    std::optional<AiNewProject> new_project;
    std::vector<AiBasis> basis_tasks;
    std::vector<AiTask> tasks;
    std::optional<AiReward> reward;
    std::optional<AiRecoveryBasis> basis_recovery;
    static const payload::RecordDesc& record_desc();
};

// Stored as `receipt_json`; unknown keys are skipped when it is read back.
struct AiApplyReceipt {
    std::string operation_id;
    std::vector<std::string> task_ids;
    std::optional<std::string> project_id;
    std::string source_capture_id;
    std::string resolution_id;
    std::string applied_at;
    bool undone = false;
    static const payload::RecordDesc& record_desc();
};

// The stored texts of `ai_applications`: read back in text order with positions (an optional
// field is null or its value), written in declaration order.
tl::expected<AiApplyCommand, std::string> ai_apply_command_from_json_text(std::string_view text);
tl::expected<AiApplyReceipt, std::string> ai_apply_receipt_from_json_text(std::string_view text);
std::string serialize_ai_apply_command(const AiApplyCommand& command);
std::string serialize_ai_apply_receipt(const AiApplyReceipt& receipt);
