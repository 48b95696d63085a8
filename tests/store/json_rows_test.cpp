/*
 * Checks the helpers between stored rows and JSON: pickers that choose rows, builders that shape
 * rows into answers, and parsers that turn row texts into values. Inputs are literal rows built in
 * memory, so no database is opened. Results are mostly compared as compact text, whose members
 * come out in key order, which makes one string comparison cover names, values and nulls together.
 * Several tests feed the same malformed text to different helpers, because some refuse the whole
 * list while others put null or an empty list in its place.
 */
#include "store/json_rows.h"

#include <gtest/gtest.h>

#include "store/json_values.h"

namespace {

using nlohmann::json;

// Parses anew on each call, so nothing done to the rows in one expectation reaches the next. Text
// that is not a JSON array throws and fails the test.
std::vector<json> rows_of(const char* text) { return json::parse(text).get<std::vector<json>>(); }

// The word none is not valid JSON, so it cannot be mistaken for a row; a row holding JSON null
// would print as null.
std::string found(const std::optional<json>& row) { return row ? compact_json(*row) : "none"; }

TEST(RowPickers, FindByFieldsComparesValuesExactly) {
    // Two rows share task_id t and differ in deleted_at, so a pattern must look past the first of
    // them to reach k b. The second row has no k and would show up as empty text if it were picked
    // wrongly.
    const char* rows = R"([{"n":1.0,"k":"a"},{"task_id":"t","deleted_at":"2024"},
        {"task_id":"t","k":"b"},{"":"e","k":"c"}])";
    struct Case {
        const char* pattern;
        std::string expected_k;
    };
    // A null in the pattern matches a missing member, which rules out the row deleted in 2024 and
    // leaves b. Names starting with an underscore are skipped, so a pattern made up of them acts
    // like {} and takes the first row. The empty name is compared like any other. Integer 1 does
    // not match the stored 1.0.
    const std::vector<Case> cases = {
        {R"({"task_id":"t","_note":"ignored","deleted_at":null})", "b"},
        {R"({"n":1})", "none"},
        {R"({"n":1.0})", "a"},
        {"{}", "a"},
        {R"({"":"e"})", "c"},
        {R"({"_only":"skipped"})", "a"},
        {R"({"task_id":"x"})", "none"},
    };
    for (const auto& c : cases) {
        auto row = find_row_by_fields(rows_of(rows), json::parse(c.pattern));
        EXPECT_EQ(row ? json_string_field(*row, "k") : "none", c.expected_k) << c.pattern;
    }
    // An empty pattern matches any row, but with no rows there is still nothing to return.
    EXPECT_EQ(found(find_row_by_fields({}, json::object())), "none");
}

TEST(RowPickers, NaturalKeysOfPlanItemsAndLabels) {
    auto rows = [] {
        return rows_of(R"([{"owner_id":"o2","name":"L","task_id":"t","execution_date":"d","k":1},
            {"owner_id":"o","name":"L","k":2},
            {"owner_id":"o","task_id":"t","execution_date":"d","k":3},
            {"owner_id":"o","task_id":"t2","k":4}])");
    };
    // The owner comes from the argument, not from the value: owner_id other is ignored, as is
    // task_id. Name L also occurs under o2 in the first row, so matching by name alone would give
    // k 1 instead of 2.
    json label = {{"name", "L"}, {"owner_id", "other"}, {"task_id", "zzz"}};
    // Falling back to a null value turns a missed row into a failed comparison instead of an
    // exception.
    EXPECT_EQ(find_row_by_natural_key(rows(), "labels", "o", label).value_or(json())["k"], 2);
    // The table name is matched with its case, and projects finds nothing with the very rows and
    // value that succeed for labels.
    EXPECT_EQ(found(find_row_by_natural_key(rows(), "Labels", "o", label)), "none");
    EXPECT_EQ(found(find_row_by_natural_key(rows(), "projects", "o", label)), "none");

    json plan = {{"task_id", "t"}, {"execution_date", "d"}};
    // Row 1 has the same task and date but belongs to o2, so row 3 is the match.
    EXPECT_EQ(find_row_by_natural_key(rows(), "daily_plan_items", "o", plan).value()["k"], 3);
    json no_date = {{"task_id", "t2"}};  // missing on both sides counts as equal
    EXPECT_EQ(find_row_by_natural_key(rows(), "daily_plan_items", "o", no_date).value()["k"], 4);
}

TEST(RowPickers, MemberTextPickersKeepOrder) {
    // The bare 5 and the last row both lack habit_id. A missing member reads as empty text, so
    // both come back when the empty id is asked for and neither does for h.
    const char* rows = R"([{"habit_id":"h","n":1},{"habit_id":"x"},5,{"habit_id":"h","n":2},
        {"template_id":"t","record_id":"r","project_id":"p","n":3}])";
    auto kept = rows_with_habit_id(rows_of(rows), "h");
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0]["n"], 1);
    EXPECT_EQ(kept[1]["n"], 2);
    // A row that is not an object matches only the empty id.
    EXPECT_EQ(compact_json(rows_with_habit_id(rows_of(rows), "")),
              R"([5,{"n":3,"project_id":"p","record_id":"r","template_id":"t"}])");
    EXPECT_EQ(rows_with_template_id(rows_of(rows), "t").size(), 1u);
    EXPECT_EQ(find_row_by_record_id(rows_of(rows), "r").value()["n"], 3);
    EXPECT_EQ(find_row_by_project_id(rows_of(rows), "p").value()["n"], 3);
    EXPECT_EQ(found(find_row_by_project_id(rows_of(rows), "q")), "none");
}

TEST(RowBuilders, AchievementsAndLabels) {
    // The row fields are given by position: id, milestone, reward, achieved, claimed. An unclaimed
    // achievement keeps its claimedAt member with null, so readers find the same members in both
    // answers.
    auto achievements = achievement_json(
        {{"a1", "m", "r", "2024-01-01", std::nullopt}, {"a2", "m", "r", "c", "2024-02-02"}});
    EXPECT_EQ(
        compact_json(achievements),
        R"([{"achievedAt":"2024-01-01","claimedAt":null,"id":"a1","milestone":"m","reward":"r"},)"
        R"({"achievedAt":"c","claimedAt":"2024-02-02","id":"a2","milestone":"m","reward":"r"}])");
    // Text outside ASCII is written as it is, not as escape sequences.
    EXPECT_EQ(compact_json(label_json({{"l1", "工作"}})), R"([{"id":"l1","name":"工作"}])");
}

}  // namespace

#include "lan_sync/sync_payloads.h"
#include "store/entities/entity_payloads.h"

namespace {

using nlohmann::json;

TEST(RowParsers, EachCallerHasItsRuleForABadText) {
    // The unreadable middle text becomes null in its own place, so positions still line up with
    // the input.
    EXPECT_EQ(compact_json(parse_row_texts_or_null({"{}", "{", "[]"})), "[{},null,[]]");
    auto checked = parse_row_texts_checked({"{}", "{", "[]"});
    ASSERT_FALSE(checked);
    // The expected message is taken from the parser itself, which shows that the helper passes it
    // on without adding a prefix.
    EXPECT_EQ(checked.error().text(), payload::parse_json_text("{").error());
    EXPECT_FALSE(parse_row_texts({"{}", "x"}));
    EXPECT_EQ(compact_json(parse_row_texts({R"({"b":1,"a":2})"}).value()), R"([{"a":2,"b":1}])");
}

TEST(RowParsers, EntitiesFromRows) {
    // Data arrives as JSON text in the fourth field and must leave as a parsed value; the other
    // fields are carried over as they are.
    auto entities = entity_from_row<Entity>({{"e1", "task", 3, R"({"b":1})", true, "c", "u"}});
    ASSERT_TRUE(entities) << entities.error().text();
    ASSERT_EQ(entities->size(), 1u);
    const Entity& e = (*entities)[0];
    EXPECT_EQ(e.id, "e1");
    EXPECT_EQ(e.kind, "task");
    EXPECT_EQ(e.version, 3);
    EXPECT_EQ(compact_json(e.data), R"({"b":1})");
    EXPECT_TRUE(e.deleted);
    EXPECT_EQ(e.created_at, "c");
    EXPECT_EQ(e.updated_at, "u");

    // The first row is good, yet the second one's broken data fails the call, so a caller gets no
    // partial list.
    auto failed = entity_from_row<Entity>(
        {{"e1", "task", 3, "{}", false, "c", "u"}, {"e2", "task", 1, "{", false, "c", "u"}});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text(), payload::parse_json_text("{").error());

    Entity original = (*entities)[0];
    Entity copy = clone_entity_record(original);
    // Changing both a nested value and a plain field of the original shows that the clone shares
    // neither.
    original.data["b"] = 2;
    original.id = "changed";
    EXPECT_EQ(copy.id, "e1");
    EXPECT_EQ(compact_json(copy.data), R"({"b":1})");
    EXPECT_EQ(copy.updated_at, "u");
}

TEST(RowParsers, PendingCommandsAndTheirChangeIds) {
    auto commands = parse_pending_commands<SyncCommand>(
        {R"({"operationId":"o","deviceId":"d","changes":[{"id":"e1","kind":"task","data":{},)"
         R"("deleted":false,"createdAt":"t"}]})"});
    ASSERT_TRUE(commands) << commands.error().text();
    ASSERT_EQ(commands->size(), 1u);
    const Change& change = (*commands)[0].changes.at(0);
    EXPECT_EQ(change.id, "e1");
    // Members absent from the text are read as no value rather than as an error, while a missing
    // changes list makes the command unreadable, as the loop below shows.
    EXPECT_FALSE(change.expected_version.has_value());
    EXPECT_FALSE(change.base_data.has_value());
    // Three kinds of failure: JSON of the wrong shape, an object lacking required members, and
    // text that is not JSON.
    for (const char* text : {"[]", R"({"operationId":"o"})", "{"}) {
        EXPECT_FALSE(parse_pending_commands<SyncCommand>({text})) << text;
    }

    std::vector<Change> changes(3);
    changes[0].id = "e2";
    changes[1].id = "e1";
    changes[2].id = "e2";
    // The set already holds e3, so collecting must add to it and not replace it. The repeated e2
    // is stored once.
    std::set<std::string> ids = {"e3"};
    collect_pending_change_ids(std::move(changes), ids);
    EXPECT_EQ(ids, (std::set<std::string>{"e1", "e2", "e3"}));
}

TEST(RowPickers, EntityRowBySettingsOwnerOrId) {
    // Two rows share id x to show that the first one wins. The row with owner me has a different
    // id, so a lookup by owner and a lookup by id give different rows.
    auto rows = [] {
        return rows_of(R"([{"id":"a","owner_id":"me","n":1},{"id":"x","n":2},{"id":"x","n":3}])");
    };
    Entity settings;
    settings.id = "x";
    settings.kind = "settings";
    // Settings are looked up by owner, so row 1 is found although the entity's id is x. The same
    // entity with kind task goes by id and gets row 2.
    EXPECT_EQ(find_entity_row(rows(), settings, "me").value()["n"], 1);
    Entity task = settings;
    task.kind = "task";
    EXPECT_EQ(find_entity_row(rows(), task, "me").value()["n"], 2);
    task.id = "none";
    EXPECT_FALSE(find_entity_row(rows(), task, "me"));
}

TEST(TrashBatches, ExpiryAndRestorability) {
    using namespace std::chrono;
    const Instant end = sys_days{2024y / 5 / 31};
    // 08:00 at +08:00 is midnight UTC on 1 May; thirty days later is midnight on 31 May, exactly
    // the value of end. Restoring is already refused at that instant.
    const std::string batch = R"({"id":"b","recoveryStartedAt":"2024-05-01T08:00:00+08:00"})";
    auto at_end = trash_batch_with_expiry({batch}, 30, end);
    ASSERT_TRUE(at_end) << at_end.error().text();
    EXPECT_EQ(compact_json(at_end->at(0)),
              R"({"canRestore":false,"expiresAt":"2024-05-31T00:00:00.000Z","id":"b",)"
              R"("recoveryStartedAt":"2024-05-01T08:00:00+08:00"})");
    EXPECT_EQ(trash_batch_with_expiry({batch}, 30, end - 1ms).value()[0]["canRestore"], true);
    // One nanosecond before expiry still counts as restorable, so the comparison must not use the
    // milliseconds to which the written expiry is cut.
    EXPECT_EQ(trash_batch_with_expiry({batch}, 30, end - 1ns).value()[0]["canRestore"], true);

    // A 64-bit count of nanoseconds since 1970 ends in the year 2262, so this date would overflow
    // if the expiry were computed that way.
    auto far =
        trash_batch_with_expiry({R"({"recoveryStartedAt":"9000-01-01T00:00:00Z"})"}, 30, end);
    EXPECT_EQ(far.value()[0]["expiresAt"], "9000-01-31T00:00:00.000Z");
    // The fraction .1239 is cut to .123; rounding would give .124.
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
        // The bad text follows a good batch, so each case also shows that one bad record fails the
        // whole list. A missing, null or non-text time shares one message, and text that is no
        // time gets another.
        auto result = trash_batch_with_expiry({batch, c.text}, 30, end);
        ASSERT_FALSE(result) << c.text;
        EXPECT_EQ(result.error().text(), c.error);
    }
}

ProjectSnapshotTaskRow task_row(std::string id) {
    ProjectSnapshotTaskRow row;
    row.id = std::move(id);
    row.title = "t";
    row.status = "todo";
    row.version = 2;
    return row;
}

TEST(RowBuilders, AiTasksCutTextsAndGatherDependencies) {
    const std::string hk = "Asia/Hong_Kong";
    auto t1 = task_row("t1");
    // 17:30 UTC is 01:30 on 2 May in Hong Kong, so the zone moves the date by a day. The plan also
    // takes precedence over the execution_date set below; t2 has no plan and falls back to its own
    // date, and t3 has neither and gets null.
    t1.plan_value = R"({"kind":"instant","atUtc":"2024-05-01T17:30:00Z"})";
    t1.execution_date = "2024-01-01";
    t1.parent_task_id = "p";
    t1.estimated_minutes = 25;
    auto t2 = task_row("t2");
    t2.execution_date = "2024-05-03";
    auto t3 = task_row("t3");

    bool truncated = false;
    // Pairs run from a task to what it depends on. Those of t1 are apart and out of order, so the
    // expected p2, p1 shows that input order is kept.
    auto tasks =
        ai_task_json({t1, t2, t3}, {{"t1", "p2"}, {"t2", "p9"}, {"t1", "p1"}}, hk, truncated);
    EXPECT_FALSE(truncated);
    EXPECT_EQ(compact_json(tasks[0]),
              R"({"completionCriteria":"","dependencies":["p2","p1"],"estimatedMinutes":25,)"
              R"("executionDate":"2024-05-02","id":"t1","parentId":"p","plannedEnd":null,)"
              R"("plannedStart":null,"status":"todo","statusReason":"","title":"t","version":2})");
    EXPECT_EQ(tasks[1]["executionDate"], "2024-05-03");
    EXPECT_TRUE(tasks[2]["executionDate"].is_null());
    EXPECT_TRUE(tasks[2]["estimatedMinutes"].is_null());
    EXPECT_EQ(compact_json(tasks[2]["dependencies"]), "[]");

    struct Case {
        std::size_t title, criteria, reason;
        bool cut;
    };
    // The first case sits exactly on the three limits and must not be cut. The others exceed one
    // limit by one character, so each field is seen to raise the flag by itself.
    for (const Case& c : {Case{250, 200, 300, false}, Case{251, 0, 0, true}, Case{0, 201, 0, true},
                          Case{0, 0, 301, true}}) {
        auto row = task_row("t");
        // This character takes three bytes in UTF-8. A limit counted in bytes would cut a title
        // after 83 of them instead of 250.
        std::string ideograph = "任";
        auto repeat = [&](std::size_t n) {
            std::string s;
            for (std::size_t i = 0; i < n; ++i) s += ideograph;
            return s;
        };
        row.title = repeat(c.title);
        row.completion_criteria = repeat(c.criteria);
        row.status_reason = repeat(c.reason);
        bool flag = false;
        auto built = ai_task_json({row}, {}, hk, flag)[0];
        EXPECT_EQ(flag, c.cut);
        EXPECT_EQ(built["title"].get<std::string>(), repeat(std::min<std::size_t>(c.title, 250)));
        EXPECT_EQ(built["completionCriteria"].get<std::string>(),
                  repeat(std::min<std::size_t>(c.criteria, 200)));
        EXPECT_EQ(built["statusReason"].get<std::string>(),
                  repeat(std::min<std::size_t>(c.reason, 300)));
        bool already = true;  // the flag is only ever set
        ai_task_json({row}, {}, hk, already);
        EXPECT_TRUE(already);
    }
}

TEST(RowBuilders, AiRecordsAndVersions) {
    // Title and body are each one character over their limits of 120 and 500.
    ProjectRecordRow row{"r1", 4, std::string(121, 'a'), std::string(501, 'b'), "note", "u"};
    bool truncated = false;
    auto records = ai_record_json({row}, truncated);
    EXPECT_TRUE(truncated);
    EXPECT_EQ(records[0]["title"].get<std::string>().size(), 120u);
    EXPECT_EQ(records[0]["bodyExcerpt"].get<std::string>().size(), 500u);
    // The cut is reported twice: in the record itself, and through the flag shared by the call.
    EXPECT_EQ(records[0]["truncated"], true);
    EXPECT_EQ(records[0]["recordType"], "note");

    ProjectRecordRow small{"r2", 1, "t", "b", "note", "u"};
    bool untouched = false;
    EXPECT_EQ(compact_json(ai_record_json({small}, untouched)),
              R"([{"bodyExcerpt":"b","id":"r2","recordType":"note","title":"t",)"
              R"("truncated":false,"updatedAt":"u","version":1}])");
    EXPECT_FALSE(untouched);
    auto versions = record_versions({row, small});
    // Versions are paired with ids in row order, and the over-long texts of r1 play no part.
    EXPECT_EQ(versions, (std::vector<std::pair<std::string, std::int64_t>>{{"r1", 4}, {"r2", 1}}));
}

TEST(RowBuilders, RewardAgreementsReadTaskIdsStrictly) {
    auto agreement = [](std::string task_ids) {
        RewardAgreementRow row;
        row.id = "g";
        row.task_ids = std::move(task_ids);
        row.created_at = "c";
        return row;
    };
    // One number in the list empties it, so t1 is not kept from the third row. An object or broken
    // text also gives an empty list, and the other agreements are still built in their places.
    auto built = reward_agreement_json({agreement(R"(["t1","t2"])"), agreement(R"({"a":1})"),
                                        agreement(R"(["t1",2])"), agreement("{")});
    EXPECT_EQ(compact_json(built[0]["taskIds"]), R"(["t1","t2"])");
    for (int i = 1; i < 4; ++i) EXPECT_EQ(compact_json(built[i]["taskIds"]), "[]");
    EXPECT_EQ(compact_json(built[0]),
              R"({"bindingMode":"","claimedAt":null,"createdAt":"c","id":"g","milestone":"",)"
              R"("reward":"","sourceApplicationId":null,"status":"","taskIds":["t1","t2"],)"
              R"("unlockedAt":null})");
}

TEST(RowBuilders, SavedViewsAndCaptureConflicts) {
    auto views = saved_view_json({{"v1", "视图", R"({"sort":"due"})", true, 3}});
    ASSERT_TRUE(views);
    EXPECT_EQ(compact_json(*views),
              R"([{"followed":true,"id":"v1","name":"视图","query":{"sort":"due"},"version":3}])");
    // A saved view with an unreadable query fails the call and returns the parser's message, even
    // though v1 is fine.
    auto broken = saved_view_json({{"v1", "a", "{}", false, 1}, {"v2", "b", "{", false, 1}});
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().text(), payload::parse_json_text("{").error());

    // Here an unreadable remote text is treated like an absent one: c1 and c2 both get null, and
    // c3 is still answered.
    auto conflicts = capture_conflict_json(
        {{"c1", "本地", std::nullopt}, {"c2", "x", "{"}, {"c3", "y", R"({"a":1})"}});
    EXPECT_EQ(compact_json(conflicts),
              R"([{"id":"c1","localText":"本地","remote":null},{"id":"c2","localText":"x",)"
              R"("remote":null},{"id":"c3","localText":"y","remote":{"a":1}}])");
}

}  // namespace
