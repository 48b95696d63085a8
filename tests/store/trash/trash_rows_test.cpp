#include "store/trash/trash_rows.h"

#include <gtest/gtest.h>

#include "payload/payload.h"
#include "store/json_values.h"

namespace {

using nlohmann::json;

TEST(TrashBatches, ExpiryAndRestorability) {
    using namespace std::chrono;
    const Instant end = sys_days{2024y / 5 / 31};
    const std::string batch = R"({"id":"b","recoveryStartedAt":"2024-05-01T08:00:00+08:00"})";
    auto at_end = trash_batch_with_expiry({batch}, 30, end);
    ASSERT_TRUE(at_end) << at_end.error().text();
    EXPECT_EQ(compact_json(at_end->at(0)),
              R"({"canRestore":false,"expiresAt":"2024-05-31T00:00:00.000Z","id":"b",)"
              R"("recoveryStartedAt":"2024-05-01T08:00:00+08:00"})");
    EXPECT_EQ(trash_batch_with_expiry({batch}, 30, end - 1ms).value()[0]["canRestore"], true);
    EXPECT_EQ(trash_batch_with_expiry({batch}, 30, end - 1ns).value()[0]["canRestore"], true);

    auto far =
        trash_batch_with_expiry({R"({"recoveryStartedAt":"9000-01-01T00:00:00Z"})"}, 30, end);
    EXPECT_EQ(far.value()[0]["expiresAt"], "9000-01-31T00:00:00.000Z");
    auto fraction =
        trash_batch_with_expiry({R"({"recoveryStartedAt":"2024-05-01T00:00:00.1239Z"})"}, 1, end);
    EXPECT_EQ(fraction.value()[0]["expiresAt"], "2024-05-02T00:00:00.123Z");

    struct Case {
        std::string text;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"{}", "Missing recovery time"},
        {R"({"recoveryStartedAt":5})", "Missing recovery time"},
        {R"({"recoveryStartedAt":null})", "Missing recovery time"},
        {R"({"recoveryStartedAt":"x"})", "USER:恢复时间记录无效"},
        {"{", payload::parse_json_text("{").error()},
    };
    for (const auto& c : cases) {
        auto result = trash_batch_with_expiry({batch, c.text}, 30, end);
        ASSERT_FALSE(result) << c.text;
        EXPECT_EQ(result.error().text(), c.error);
    }
}

TEST(TrashSelection, PicksTheChosenRowsAndTheirDirectChildrenInListOrder) {
    auto row = [](std::string id, std::optional<std::string> parent) {
        TrashTaskRow r;
        r.id = std::move(id);
        r.parent_task_id = std::move(parent);
        return r;
    };
    const std::vector<TrashTaskRow> rows = {row("A", std::nullopt), row("A1", "A"),
                                            row("A1a", "A1"), row("B", std::nullopt),
                                            row("B1", "B")};
    auto ids = [&](const std::set<std::string>& chosen) {
        std::vector<std::string> picked;
        for (const auto& r : trash_selection(rows, chosen)) picked.push_back(r.id);
        return picked;
    };
    EXPECT_EQ(ids({"A"}), (std::vector<std::string>{"A", "A1"}));
    EXPECT_EQ(ids({"A", "B1"}), (std::vector<std::string>{"A", "A1", "B1"}));
    EXPECT_EQ(ids({}), std::vector<std::string>{});
}

}  // namespace
