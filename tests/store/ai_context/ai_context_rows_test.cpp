/*
 * Checks how snapshot rows become compact JSON: which date is given, how dependencies are
 * gathered, and where long texts are cut. The builders report a cut through a bool passed by
 * reference, so the tests look at both the JSON and that flag. Comparing whole JSON texts also
 * fixes the member names, their order and which values are null.
 */
#include "store/ai_context/ai_context_rows.h"

#include <gtest/gtest.h>

#include "store/json_values.h"

namespace {

using nlohmann::json;

// Fields not set here keep their defaults, and the tests rely on these coming out as null or an
// empty text.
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
    // 17:30 UTC is 01:30 on the next day in Hong Kong, so the date comes out as 2024-05-02. The
    // planned instant takes precedence over the execution date set below.
    t1.plan_value = R"({"kind":"instant","atUtc":"2024-05-01T17:30:00Z"})";
    t1.execution_date = "2024-01-01";
    t1.parent_task_id = "p";
    t1.estimated_minutes = 25;
    auto t2 = task_row("t2");
    t2.execution_date = "2024-05-03";
    auto t3 = task_row("t3");

    bool truncated = false;
    // Each pair holds a task id and then what that task depends on. t1 gets p2 before p1, in the
    // order given and not sorted.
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
    // Lengths of 250, 200 and 300 characters pass whole; one more in any of the three sets the
    // flag. The ideograph takes three bytes, so a cut by bytes would fail these cases.
    for (const Case& c : {Case{250, 200, 300, false}, Case{251, 0, 0, true}, Case{0, 201, 0, true},
                          Case{0, 0, 301, true}}) {
        auto row = task_row("t");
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
    // The title and the body are each one letter over their limits of 120 and 500.
    ProjectRecordRow row{"r1", 4, std::string(121, 'a'), std::string(501, 'b'), "note", "u"};
    bool truncated = false;
    auto records = ai_record_json({row}, truncated);
    EXPECT_TRUE(truncated);
    EXPECT_EQ(records[0]["title"].get<std::string>().size(), 120u);
    EXPECT_EQ(records[0]["bodyExcerpt"].get<std::string>().size(), 500u);
    EXPECT_EQ(records[0]["truncated"], true);
    EXPECT_EQ(records[0]["recordType"], "note");

    ProjectRecordRow small{"r2", 1, "t", "b", "note", "u"};
    // A separate flag, since the one above is already true and couldn't show that a short record
    // leaves it alone.
    bool untouched = false;
    EXPECT_EQ(compact_json(ai_record_json({small}, untouched)),
              R"([{"bodyExcerpt":"b","id":"r2","recordType":"note","title":"t",)"
              R"("truncated":false,"updatedAt":"u","version":1}])");
    EXPECT_FALSE(untouched);
    auto versions = record_versions({row, small});
    EXPECT_EQ(versions, (std::vector<std::pair<std::string, std::int64_t>>{{"r1", 4}, {"r2", 1}}));
}

}  // namespace
