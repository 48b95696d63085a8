#include "store/lan/sync_rows.h"

#include <gtest/gtest.h>

#include "lan_sync/sync_payloads.h"
#include "store/json_values.h"

namespace {

using nlohmann::json;

TEST(RowParsers, PendingCommandsAndTheirChangeIds) {
    auto commands = parse_pending_commands<SyncCommand>(
        {R"({"operationId":"o","deviceId":"d","changes":[{"id":"e1","kind":"task","data":{},)"
         R"("deleted":false,"createdAt":"t"}]})"});
    ASSERT_TRUE(commands) << commands.error().text();
    ASSERT_EQ(commands->size(), 1u);
    const Change& change = (*commands)[0].changes.at(0);
    EXPECT_EQ(change.id, "e1");
    EXPECT_FALSE(change.expected_version.has_value());
    EXPECT_FALSE(change.base_data.has_value());
    for (const char* text : {"[]", R"({"operationId":"o"})", "{"}) {
        EXPECT_FALSE(parse_pending_commands<SyncCommand>({text})) << text;
    }

    std::vector<Change> changes(3);
    changes[0].id = "e2";
    changes[1].id = "e1";
    changes[2].id = "e2";
    std::set<std::string> ids = {"e3"};
    collect_pending_change_ids(std::move(changes), ids);
    EXPECT_EQ(ids, (std::set<std::string>{"e1", "e2", "e3"}));
}

TEST(RowBuilders, CaptureConflicts) {
    auto conflicts = capture_conflict_json(
        {{"c1", "本地", std::nullopt}, {"c2", "x", "{"}, {"c3", "y", R"({"a":1})"}});
    EXPECT_EQ(compact_json(conflicts),
              R"([{"id":"c1","localText":"本地","remote":null},{"id":"c2","localText":"x",)"
              R"("remote":null},{"id":"c3","localText":"y","remote":{"a":1}}])");
}

}  // namespace
