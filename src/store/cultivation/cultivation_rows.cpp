#include "store/cultivation/cultivation_rows.h"

#include <algorithm>
#include "payload/payload.h"

namespace {

using nlohmann::json;

json optional_text_json(const std::optional<std::string>& text) {
    return text ? json(*text) : json(nullptr);
}

}  // namespace

std::vector<json> achievement_json(std::vector<AchievementRow> rows) {
    std::vector<json> out;
    out.reserve(rows.size());
    for (auto& row : rows) {
        out.push_back({{"id", std::move(row.id)},
                       {"milestone", std::move(row.milestone)},
                       {"reward", std::move(row.reward)},
                       {"achievedAt", std::move(row.created_at)},
                       {"claimedAt", optional_text_json(row.claimed_at)}});
    }
    return out;
}

std::vector<json> reward_agreement_json(std::vector<RewardAgreementRow> rows) {
    std::vector<json> out;
    out.reserve(rows.size());
    for (auto& row : rows) {
        json task_ids = json::array();
        auto parsed = payload::parse_json_text(row.task_ids);
        if (parsed && parsed->is_array() &&
            std::all_of(parsed->begin(), parsed->end(),
                        [](const json& id) { return id.is_string(); })) {
            task_ids = std::move(*parsed);
        }
        json agreement = json::object();
        agreement["id"] = row.id;
        agreement["milestone"] = row.milestone;
        agreement["reward"] = row.reward;
        agreement["status"] = row.status;
        agreement["bindingMode"] = row.binding_mode;
        agreement["taskIds"] = std::move(task_ids);
        agreement["createdAt"] = row.created_at;
        agreement["unlockedAt"] = optional_text_json(row.unlocked_at);
        agreement["claimedAt"] = optional_text_json(row.claimed_at);
        agreement["sourceApplicationId"] = optional_text_json(row.source_application_id);
        out.push_back(std::move(agreement));
    }
    return out;
}
