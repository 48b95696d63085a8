#include "store/cultivation/cultivation_rows.h"

#include <gtest/gtest.h>

#include "store/json_values.h"

namespace {

using nlohmann::json;

TEST(RowBuilders, Achievements) {
    auto achievements = achievement_json(
        {{"a1", "m", "r", "2024-01-01", std::nullopt}, {"a2", "m", "r", "c", "2024-02-02"}});
    EXPECT_EQ(
        compact_json(achievements),
        R"([{"achievedAt":"2024-01-01","claimedAt":null,"id":"a1","milestone":"m","reward":"r"},)"
        R"({"achievedAt":"c","claimedAt":"2024-02-02","id":"a2","milestone":"m","reward":"r"}])");
}

TEST(RowBuilders, RewardAgreementsReadTaskIdsStrictly) {
    auto agreement = [](std::string task_ids) {
        RewardAgreementRow row;
        row.id = "g";
        row.task_ids = std::move(task_ids);
        row.created_at = "c";
        return row;
    };
    auto built = reward_agreement_json({agreement(R"(["t1","t2"])"), agreement(R"({"a":1})"),
                                        agreement(R"(["t1",2])"), agreement("{")});
    EXPECT_EQ(compact_json(built[0]["taskIds"]), R"(["t1","t2"])");
    for (int i = 1; i < 4; ++i) EXPECT_EQ(compact_json(built[i]["taskIds"]), "[]");
    EXPECT_EQ(compact_json(built[0]),
              R"({"bindingMode":"","claimedAt":null,"createdAt":"c","id":"g","milestone":"",)"
              R"("reward":"","sourceApplicationId":null,"status":"","taskIds":["t1","t2"],)"
              R"("unlockedAt":null})");
}

}  // namespace
