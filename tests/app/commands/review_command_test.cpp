/*
 * Sends review settings and weekly reviews through the dispatcher and checks the rows, events and
 * outbox entries each write leaves. An action expects null to create and the stored version to
 * change, and every accepted change raises that version by one. The operation id ties a write to
 * its event and outbox entry and makes a repeated send harmless. Row counts taken together show
 * that refused and repeated commands add nothing.
 */
#include "store/reviews/review_command.h"

#include <gtest/gtest.h>

#include "app/commands/review_commands_fixture.h"

namespace {

using nlohmann::json;
using review_test::kConflict;
using review_test::kGeneric;
using review_test::kNow;
using review_test::uuid;

const std::string J = uuid(1);
const std::string K = uuid(2);
const std::string W1 = uuid(100);

// expected is json and not a number so that it can be null, which asks for the row to be created.
json settings(std::int64_t days, json expected) {
    return {{"type", "settings"}, {"staleDays", days}, {"expectedVersion", expected}};
}

json save(const std::string& id, json expected, json project_ids = json::array()) {
    return {{"type", "save"},
            {"id", id},
            {"expectedVersion", expected},
            {"start", "2024-05-06"},
            {"end", "2024-05-12"},
            {"achievements", "A"},
            {"blockers", "B"},
            {"stopPause", "S"},
            {"nextFocus", "N"},
            {"projectIds", project_ids}};
}

class ReviewCommand : public review_test::ReviewFixture {
  protected:
    // The rows every review write touches, as one text.
    std::string counts() {
        // The order is settings, records, weekly reviews, links, events, outbox: "0|1|1|2|1|1" is
        // one saved review with two projects.
        return text(
            "SELECT (SELECT count(*) FROM review_settings)||'|'||(SELECT count(*) FROM records)||"
            "'|'||(SELECT count(*) FROM weekly_reviews)||'|'||(SELECT count(*) FROM "
            "record_links)||'|'||(SELECT count(*) FROM content_events)||'|'||(SELECT count(*) "
            "FROM sync_outbox)");
    }
    void create_w1() {
        // The projects come first, because a save that links an unknown project is refused.
        project(J);
        project(K);
        ASSERT_EQ(send(uuid(500), save(W1, nullptr, {J, K})), "null");
    }
};

TEST_F(ReviewCommand, SettingsAreCreatedThenChangedAtTheReadVersion) {
    const std::string o1 = uuid(501);
    ASSERT_EQ(send(o1, settings(7, nullptr)), "null");
    EXPECT_EQ(text("SELECT stale_days||'|'||version FROM review_settings"), "7|0");
    // Compared as text, so key order and the explicit null are part of what is checked. The same
    // text goes into the event and the outbox.
    const std::string payload =
        R"({"operationId":")" + o1 +
        R"(","occurredAt":"2024-05-12T04:00:00Z","action":{"type":"settings","staleDays":7,"expectedVersion":null}})";
    // The event takes the operation id as its own id. Settings have no id of their own, so the
    // owner stands as the entity.
    EXPECT_EQ(text("SELECT id||'|'||entity_id||'|'||kind||'|'||occurred_at||'|'||payload FROM "
                   "content_events"),
              o1 + "|" + db_->owner_id + "|review|" + kNow + "|" + payload);
    EXPECT_EQ(text("SELECT operation_id||'|'||kind||'|'||payload FROM sync_outbox"),
              o1 + "|review|" + payload);

    EXPECT_EQ(send(o1, settings(7, nullptr)), "null");  // a replay
    EXPECT_EQ(counts(), "1|0|0|0|1|1");
    // The same operation id with different content is no replay; it is refused, and with the
    // general error rather than the conflict.
    EXPECT_EQ(send(o1, settings(8, nullptr)), kGeneric);

    // Null asks for a new row, but the settings exist by now, so this is a conflict even though
    // the operation id is fresh.
    EXPECT_EQ(send(uuid(502), settings(14, nullptr)), kConflict);
    ASSERT_EQ(send(uuid(503), settings(14, 0)), "null");
    EXPECT_EQ(text("SELECT stale_days||'|'||version FROM review_settings"), "14|1");
    EXPECT_EQ(send(uuid(504), settings(14, 0)), kConflict);
    EXPECT_EQ(snapshot()["settings"], json::parse(R"({"staleDays":14,"version":1})"));
    EXPECT_EQ(log_lines().back()["stage"], "review_write");
    EXPECT_EQ(log_lines().back()["operationId"], uuid(504));
}

TEST_F(ReviewCommand, StaleDaysLieBetweenOneAndAYear) {
    EXPECT_EQ(send(uuid(501), settings(0, nullptr)), "ERR:未记录推进的检查天数应为 1–365");
    EXPECT_EQ(send(uuid(502), settings(366, nullptr)), "ERR:未记录推进的检查天数应为 1–365");
    EXPECT_EQ(counts(), "0|0|0|0|0|0");
    EXPECT_EQ(send(uuid(503), settings(1, nullptr)), "null");
    EXPECT_EQ(send(uuid(504), settings(365, 0)), "null");
    // The stored version is 1 here. A version ahead of it is refused like an old one, so the two
    // must be equal.
    EXPECT_EQ(send(uuid(505), settings(5, 7)), kConflict);
}

TEST_F(ReviewCommand, AFirstSaveWritesTheRecordItsFieldsAndItsLinks) {
    create_w1();
    EXPECT_EQ(text("SELECT record_type||'|'||title||'|'||version||'|'||created_at||'|'||"
                   "updated_at FROM records"),
              std::string("review|周回顾 2024-05-06 — 2024-05-12|0|") + kNow + "|" + kNow);
    EXPECT_EQ(text("SELECT body FROM records"),
              "期间：2024-05-06 — 2024-05-12\n\n推进成果\nA\n\n阻塞\nB\n\n停止 / "
              "暂停\nS\n\n下周重点\nN");
    EXPECT_EQ(text("SELECT record_id||'|'||period_start||'|'||period_end||'|'||achievements||"
                   "'|'||blockers||'|'||stop_pause||'|'||next_focus FROM weekly_reviews"),
              W1 + "|2024-05-06|2024-05-12|A|B|S|N");
    // Row order shows that links are inserted in the order of projectIds.
    EXPECT_EQ(text("SELECT group_concat(target_type||':'||target_id,',') FROM (SELECT * FROM "
                   "record_links ORDER BY rowid)"),
              "project:" + J + ",project:" + K);
    const std::string payload = text("SELECT payload FROM sync_outbox");
    // The action built here is a json object with sorted keys, while the stored payload starts
    // with type and id, so its key order is set by the command and not by the sender.
    EXPECT_EQ(
        payload,
        R"({"operationId":")" + uuid(500) +
            R"(","occurredAt":"2024-05-12T04:00:00Z","action":{"type":"save","id":")" + W1 +
            R"(","expectedVersion":null,"start":"2024-05-06","end":"2024-05-12","achievements":"A","blockers":"B","stopPause":"S","nextFocus":"N","projectIds":[")" +
            J + R"(",")" + K + R"("]}})");
    EXPECT_EQ(text("SELECT entity_id||'|'||kind||'|'||payload FROM content_events"),
              W1 + "|review|" + payload);
    EXPECT_EQ(send(uuid(500), save(W1, nullptr, {J, K})), "null");
    EXPECT_EQ(counts(), "0|1|1|2|1|1");

    const json listed = snapshot()["reviews"];
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["projectIds"], json({J, K}));
    EXPECT_EQ(listed[0]["version"], 0);

    // Empty texts are accepted and their headings stay in the body. This review covers the same
    // week as the first, so a period may be used by more than one review.
    json empty = save(uuid(101), nullptr);
    for (const char* key : {"achievements", "blockers", "stopPause", "nextFocus"}) empty[key] = "";
    ASSERT_EQ(send(uuid(501), empty), "null");
    EXPECT_EQ(
        text("SELECT body FROM records WHERE id='" + uuid(101) + "'"),
        "期间：2024-05-06 — 2024-05-12\n\n推进成果\n\n\n阻塞\n\n\n停止 / 暂停\n\n\n下周重点\n");
}

TEST_F(ReviewCommand, RefusedSavesWriteNothing) {
    project(J);
    project(K, "已删", "2024-05-02T04:00:00Z", "active", std::nullopt, "2024-05-03T00:00:00Z");
    project(uuid(3), "归档", "2024-05-02T04:00:00Z", "active", "2024-05-03T00:00:00Z");
    project(uuid(4), "完成", "2024-05-02T04:00:00Z", "completed");
    const std::string invalid = "ERR:回顾期间或内容无效";
    json too_many = json::array();
    // None of these projects exists, yet the answer is the one for invalid content, so the number
    // of ids is checked before they are looked up.
    for (int i = 0; i < 101; ++i) too_many.push_back(uuid(1000 + i));
    // Each change is laid over a valid save, so one thing is wrong at a time. The second text has
    // only 99,999 characters, which shows that the limit counts bytes. Malformed or impossible
    // dates get the general error, but a start after the end gets the one for an invalid period.
    const std::vector<std::pair<json, std::string>> cases = {
        {{{"achievements", std::string(100001, 'a')}}, invalid},
        {{{"nextFocus", std::string(99998, 'a') + "中"}}, invalid},  // 100,001 bytes
        {{{"start", "2024-05-13"}}, invalid},
        {{{"projectIds", too_many}}, invalid},
        {{{"projectIds", {J, J}}}, "ERR:关联项目重复"},
        {{{"projectIds", {K}}}, "ERR:关联项目已删除或不存在，请刷新"},
        {{{"projectIds", {uuid(77)}}}, "ERR:关联项目已删除或不存在，请刷新"},
        {{{"id", "x"}}, "ERR:回顾标识无效"},
        {{{"start", "2024-5-6"}}, kGeneric},
        {{{"end", "2024-02-30"}}, kGeneric},
        {{{"expectedVersion", 0}}, kConflict},
    };
    int operation = 600;
    for (const auto& [change, answer] : cases) {
        json action = save(W1, nullptr);
        action.update(change);
        EXPECT_EQ(send(uuid(operation++), action), answer) << change.dump().substr(0, 80);
    }
    EXPECT_EQ(counts(), "0|0|0|0|0|0");
    EXPECT_EQ(log_lines().back()["stage"], "review_write");
    // The counter has already moved past the last case, hence the minus one.
    EXPECT_EQ(log_lines().back()["operationId"], uuid(operation - 1));

    // The accepted side of the limits: archived and completed projects may be linked, 100,000
    // bytes fit, and a period may be a single day.
    json accepted = save(W1, nullptr, {uuid(3), uuid(4)});
    accepted["achievements"] = std::string(100000, 'a');
    accepted["start"] = "2024-05-12";
    EXPECT_EQ(send(uuid(700), accepted), "null");
    EXPECT_EQ(counts(), "0|1|1|2|1|1");
}

TEST_F(ReviewCommand, EditsFollowTheVersionAndKeepATitleChangedElsewhere) {
    create_w1();
    // A link to a task, which a save does not carry; it must survive the saves below.
    sql("INSERT INTO record_links(record_id,target_type,target_id) VALUES('" + W1 + "','task','" +
        uuid(90) + "')");
    EXPECT_EQ(send(uuid(501), save(W1, nullptr)), kConflict);
    json moved = save(W1, 0, {K});
    moved["start"] = "2024-05-13";
    moved["end"] = "2024-05-19";
    ASSERT_EQ(send(uuid(502), moved, "2024-05-13T00:00:00Z"), "null");
    // The title still had its generated form, so it follows the new period. The creation time
    // stays and only the update time moves.
    EXPECT_EQ(text("SELECT title||'|'||version||'|'||created_at||'|'||updated_at FROM records"),
              std::string("周回顾 2024-05-13 — 2024-05-19|1|") + kNow + "|2024-05-13T00:00:00Z");
    EXPECT_EQ(text("SELECT period_start||'|'||period_end FROM weekly_reviews"),
              "2024-05-13|2024-05-19");
    EXPECT_EQ(send(uuid(503), save(W1, 0)), kConflict);

    // Changes the title without raising the version, so the next save still expects 1.
    sql("UPDATE records SET title='我的回顾'");
    ASSERT_EQ(send(uuid(504), save(W1, 1)), "null");
    // A title that no longer matches the generated one is kept, while the body is written anew for
    // the period.
    EXPECT_EQ(text("SELECT title||'|'||version FROM records"), "我的回顾|2");
    EXPECT_TRUE(text("SELECT body FROM records").starts_with("期间：2024-05-06 — 2024-05-12\n"));
    // The last save named no projects, so the project links are gone and the task link remains.
    EXPECT_EQ(text("SELECT group_concat(target_type||':'||target_id,',') FROM record_links"),
              "task:" + uuid(90));
    // Three accepted saves give three events; the two refused ones in between left none.
    EXPECT_EQ(text("SELECT group_concat(entity_id,',') FROM content_events"),
              W1 + "," + W1 + "," + W1);
}

TEST_F(ReviewCommand, ATrashedReviewIsNotFoundAgain) {
    create_w1();
    sql("UPDATE records SET deleted_at='2024-05-12T05:00:00Z'");
    // The version matches, but a deleted record cannot be edited. Its id cannot be used for a new
    // review either, and that attempt gets the general error.
    EXPECT_EQ(send(uuid(501), save(W1, 0)), kConflict);
    EXPECT_EQ(send(uuid(502), save(W1, nullptr)), kGeneric);
    // The count includes the deleted record, so the row and its links are still there although the
    // snapshot no longer lists the review.
    EXPECT_EQ(counts(), "0|1|1|2|1|1");
    EXPECT_EQ(snapshot()["reviews"], json::array());
}

}  // namespace
