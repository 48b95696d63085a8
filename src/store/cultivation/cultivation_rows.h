#pragma once
// The rows of cultivation: tasks with their project's name and reward agreements, read by
// column name.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "store/row_records.h"

// Every task of the owner, deleted ones included, with its project's name (cultivation).
struct CultivationTaskRow {
    std::string id;
    std::optional<std::string> parent_task_id;
    std::string status;
    std::optional<std::string> deleted_at;
    std::string title;
    std::optional<std::string> project_name;
};

// A cultivation reward agreement; `task_ids` is the stored JSON text, not parsed here.
struct RewardAgreementRow {
    std::string id;
    std::string milestone;
    std::string reward;
    std::string status;
    std::string binding_mode;
    std::string task_ids;
    std::optional<std::string> source_application_id;
    std::string created_at;
    std::optional<std::string> unlocked_at;
    std::optional<std::string> claimed_at;
};

template <>
struct RecordFields<CultivationTaskRow> {
    static constexpr auto fields =
        std::tuple{record_field("id", &CultivationTaskRow::id),
                   record_field("parent_task_id", &CultivationTaskRow::parent_task_id),
                   record_field("status", &CultivationTaskRow::status),
                   record_field("deleted_at", &CultivationTaskRow::deleted_at),
                   record_field("title", &CultivationTaskRow::title),
                   record_field("project_name", &CultivationTaskRow::project_name)};
};

template <>
struct RecordFields<RewardAgreementRow> {
    static constexpr auto fields = std::tuple{
        record_field("id", &RewardAgreementRow::id),
        record_field("milestone", &RewardAgreementRow::milestone),
        record_field("reward", &RewardAgreementRow::reward),
        record_field("status", &RewardAgreementRow::status),
        record_field("binding_mode", &RewardAgreementRow::binding_mode),
        record_field("task_ids", &RewardAgreementRow::task_ids),
        record_field("source_application_id", &RewardAgreementRow::source_application_id),
        record_field("created_at", &RewardAgreementRow::created_at),
        record_field("unlocked_at", &RewardAgreementRow::unlocked_at),
        record_field("claimed_at", &RewardAgreementRow::claimed_at)};
};

struct AchievementRow {
    std::string id;
    std::string milestone;
    std::string reward;
    std::string created_at;
    std::optional<std::string> claimed_at;
};

template <>
struct RecordFields<AchievementRow> {
    static constexpr auto fields =
        std::tuple{record_field("id", &AchievementRow::id),
                   record_field("milestone", &AchievementRow::milestone),
                   record_field("reward", &AchievementRow::reward),
                   record_field("created_at", &AchievementRow::created_at),
                   record_field("claimed_at", &AchievementRow::claimed_at)};
};

// {id, milestone, reward, achievedAt (created_at), claimedAt (or null)} per row.
std::vector<nlohmann::json> achievement_json(std::vector<AchievementRow> rows);

// The cultivation snapshot's agreements; `taskIds` is task_ids read as a JSON array of
// strings, or [] when it is anything else.
std::vector<nlohmann::json> reward_agreement_json(std::vector<RewardAgreementRow> rows);
