/*
 * Applies single entities of many kinds to a migrated SQLite workspace and compares the rows
 * written beside them with exact expected dumps. A test builds an entity from JSON, hands it to
 * the fixture's apply and then reads the side tables of that kind. Because that helper commits
 * after an error too, the rows expected next to an error message show how far the work got before
 * it stopped. Expected dumps mark text with t: and integers with i:, while first_row gives bare
 * values joined by a bar and a fixed marker when nothing matches. Loops over case tables share one
 * database, so each round clears its side table first.
 */
#include "store/entities/entity_apply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/entities/entity_apply_fixture.h"
#include "store/json_values.h"

namespace {

using namespace entity_apply_test;
using nlohmann::json;

// The ids from here to kHabit belong to rows that SetUp inserts. kCheck and kPlan name no inserted
// row and serve only as the ids of arriving entities.
constexpr const char* kRecord = "44444444-4444-4444-8444-444444444444";
constexpr const char* kTask = "11111111-1111-1111-1111-111111111111";
constexpr const char* kOtherOwnersTask = "11111111-1111-4111-8111-000000000002";
constexpr const char* kDeletedTask = "11111111-1111-4111-8111-000000000003";
constexpr const char* kProject = "22222222-2222-4222-8222-222222222222";
constexpr const char* kTemplate = "33333333-3333-4333-8333-333333333333";
constexpr const char* kHabit = "55555555-5555-4555-8555-555555555555";
constexpr const char* kCheck = "66666666-6666-4666-8666-666666666666";
constexpr const char* kPlan = "77777777-7777-4777-8777-777777777777";

// The native rows the entities of these tests name.
class EntityApply : public ApplyWorkspace {
  protected:
    // The base SetUp has to run first, because it creates and opens the database that sql() writes
    // to. It also turns foreign keys off and drops the triggers, so these short rows with
    // placeholder texts need only satisfy the column constraints.
    void SetUp() override {
        ApplyWorkspace::SetUp();
        sql(std::string("INSERT INTO records(id,owner_id,title,body,record_type,created_at,"
                        "updated_at) VALUES('") +
            kRecord + "','o','R','','review','c','u')");
        // Three tasks that differ in one respect each: a live one of the owner, one of another
        // owner, and one of the owner that lies in the trash. The link cases rely on the
        // difference, since the second counts as missing and the third is still a valid target.
        task(kTask, kOwner);
        task(kOtherOwnersTask, "other");
        task(kDeletedTask, kOwner, "'2024-01-01T00:00:00Z'");
        sql(std::string("INSERT INTO projects(id,owner_id,name,outcome,priority,version,"
                        "created_at) VALUES('") +
            kProject + "','o','P','',1,0,'c');"
                       "INSERT INTO habits(id,owner_id,name,start_date,created_at) VALUES('" +
            kHabit + "','o','H','2024-01-01','c');"
                     "INSERT INTO recurrence_templates(id,owner_id,title,start_date,time_zone,"
                     "interval_days) VALUES('" +
            kTemplate + "','o','T','2024-01-01','UTC',1)");
    }
};

// Has no ORDER BY, so that a caller can append its own clause.
const std::string kLinkRows = "SELECT record_id,target_type,target_id FROM record_links";
const std::string kReviewRows = "SELECT * FROM weekly_reviews";

// Builds one line of dump() output for kLinkRows, with a type mark before and a bar after each
// value. For example, link_row("project", "OLD") gives the record id, then t:project, then t:OLD,
// and ends with a line break.
std::string link_row(const std::string& type, const std::string& target) {
    return std::string("t:") + kRecord + "|t:" + type + "|t:" + target + "|\n";
}

// One element of a links array as JSON text, to be joined with commas inside the brackets by the
// caller.
std::string task_link(const std::string& target) {
    return R"({"targetType":"task","targetId":")" + target + R"("})";
}

// Links and the weekly review are judged separately. A links member or a task or project id
// replaces the stored links, an entity with none of these leaves them alone, and a review row
// needs the complete set of period members on a record or review.
TEST_F(EntityApply, RecordLinksAndWeeklyReviews) {
    // The complete set of review members without the outer braces, so that a case can add links
    // after it. A case that gives periodStart without the others is refused.
    const std::string six =
        R"("periodStart":"2024-01-01","periodEnd":"2024-01-07","achievements":"a",)"
        R"("blockers":"b","stopPause":"c","nextFocus":"d")";
    // The link planted before each case. Finding it afterwards means the links were not touched,
    // while an empty dump means they were cleared.
    const std::string earlier = link_row("project", "OLD");
    // An empty error stands for success. The links field is the full expected dump of the link
    // table, not just the additions.
    struct Case {
        std::string kind;
        std::string data;
        std::string error;
        std::string links;
        bool review_row;
    };
    // An explicit links member wins over taskId, even when it is empty, and a links value that is
    // no array acts as an empty list. An empty taskId is ignored beside a projectId. A bad target
    // or type leaves no links at all, because the old ones are already deleted when the new one is
    // refused. The incomplete review keeps the old link although it carries an empty links array,
    // so that check comes before any link is deleted. Two equal links become one row, and a
    // strategy with all six members gets no review row.
    const std::vector<Case> cases = {
        {"record", std::string(R"({"taskId":")") + kTask + "\"}", "", link_row("task", kTask),
         false},
        {"record", std::string(R"({"links":[],"taskId":")") + kTask + "\"}", "", "", false},
        {"decision", R"({"links":5})", "", "", false},
        {"record", std::string(R"({"projectId":")") + kProject + R"(","taskId":""})", "",
         link_row("project", kProject), false},
        {"strategy", "{\"links\":[" + task_link(kOtherOwnersTask) + "]}", kLinkTargetMissing, "",
         false},
        {"strategy", "{\"links\":[" + task_link("no-such-task") + "]}", kLinkTargetMissing, "",
         false},
        {"review", "{\"links\":[" + task_link(kDeletedTask) + "]}", "",
         link_row("task", kDeletedTask), false},
        {"record",
         std::string(R"({"links":[{"targetType":"projects","targetId":")") + kProject + "\"}]}",
         kLinkTypeInvalid, "", false},
        {"record", "{\"links\":[" + task_link(kTask) + "," + task_link(kTask) + "]}", "",
         link_row("task", kTask), false},
        {"record", R"({"periodStart":"2024-01-01","links":[]})", "结构化回顾字段不完整", earlier,
         false},
        {"review", "{\"links\":[" + task_link(kTask) + "]}", "", link_row("task", kTask), false},
        {"strategy", "{" + six + "}", "", earlier, false},
        {"record", "{" + six + "}", "", earlier, true},
        {"review", "{" + six + ",\"links\":[" + task_link(kTask) + "]}", "",
         link_row("task", kTask), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind + " " + c.data);
        // Every case starts with exactly one old link and no review. Without this reset, the rows
        // committed by the previous case would count for the next one.
        sql("DELETE FROM record_links; DELETE FROM weekly_reviews;"
            "INSERT INTO record_links VALUES('" +
            std::string(kRecord) + "','project','OLD')");
        EXPECT_EQ(apply(make_entity(c.kind, kRecord, c.data)), c.error);
        EXPECT_EQ(dump(kLinkRows + " ORDER BY 1,2,3"), c.links);
        // The review row starts with the record's id, followed by the six members in column order.
        EXPECT_EQ(dump(kReviewRows),
                  c.review_row ? std::string("t:") + kRecord +
                                     "|t:2024-01-01|t:2024-01-07|t:a|t:b|t:c|t:d|\n"
                               : "");
    }
}

// Applying the same record twice must update its one review row. A second insert would show as an
// error or as two lines in the dump. Both entities carry version 3, so the rewrite does not depend
// on a higher version.
TEST_F(EntityApply, WeeklyReviewIsRewrittenInPlace) {
    auto data = [](const char* focus) {
        return std::string(R"({"periodStart":"2024-01-01","periodEnd":"2024-01-07",)") +
               R"("achievements":"a","blockers":"b","stopPause":"c","nextFocus":")" + focus +
               "\"}";
    };
    ASSERT_EQ(apply(make_entity("review", kRecord, data("d"))), "");
    ASSERT_EQ(apply(make_entity("review", kRecord, data("e"))), "");
    EXPECT_EQ(dump("SELECT next_focus FROM weekly_reviews"), "t:e|\n");
}

// Ordered by rowid, which shows the order in which the rules were inserted and not merely their
// dates.
const std::string kRuleRows =
    "SELECT template_id,effective_date,title,interval_days,weekdays,time_zone,anchor_date,"
    "interval_days_extended,active FROM recurrence_rules ORDER BY rowid";
// Has no ORDER BY and is read through first_row, so it suits tables that hold at most one rule.
const std::string kRuleSummary =
    "SELECT interval_days,interval_days_extended,weekdays,time_zone,active FROM recurrence_rules";

// An entity that names no rule still yields exactly one. With empty data its effective and anchor
// dates are the date part of the creation time, 2024-03-05, the title is empty, the interval is 1
// and the zone is Asia/Hong_Kong.
TEST_F(EntityApply, RecurrenceWithoutMembersGetsOneDefaultRule) {
    // An older rule under another date. It would survive if rules were only added or updated by
    // date, so its absence from the dump shows that the template's rules are replaced as a set.
    sql(std::string("INSERT INTO recurrence_rules(template_id,effective_date,title,interval_days,"
                    "weekdays,time_zone,anchor_date) VALUES('") +
        kTemplate + "','2020-01-01','old',1,'[]','UTC','2020-01-01')");
    ASSERT_EQ(apply(make_entity("recurrence", kTemplate, "{}")), "");
    EXPECT_EQ(dump(kRuleRows), std::string("t:") + kTemplate +
                                   "|t:2024-03-05|t:|i:1|t:[]|t:Asia/Hong_Kong|t:2024-03-05|i:1|i:1|\n");
    // An empty history counts as none; the title and zone fall back to the template's members.
    ASSERT_EQ(apply(make_entity("recurrence", kTemplate,
                                R"({"ruleHistory":[],"title":"T","timeZone":"Asia/Tokyo"})")),
              "");
    EXPECT_EQ(first_row("SELECT effective_date,title,time_zone FROM recurrence_rules"),
              "2024-03-05|T|Asia/Tokyo");
}

// Shows which odd values fall back to a default and which refuse the entity. Intervals and the
// active flag are lenient within limits, while zones and dates are strict.
TEST_F(EntityApply, RecurrenceRuleValuesAndRefusals) {
    // An empty row means that no rule may exist after the apply, which goes with the cases that
    // name an error.
    struct Case {
        std::string data;
        std::string error;
        std::string row;  // interval_days|interval_days_extended|weekdays|time_zone|active
    };
    // Weekdays count only when the frequency is weekdays, and 0 is stored as 7. An interval above
    // 366 is split: 400 gives 366 in interval_days and 400 in interval_days_extended. The highest
    // accepted value is 3650, and 3651 is refused. Zero, negative numbers, fractions and strings
    // become 1. Zone names must match in letter case, and neither localtime nor a posix/ prefix
    // passes. A null startDate is an error and not a missing one. Only the JSON value false makes
    // a rule inactive; null and 0 leave it active.
    const std::vector<Case> cases = {
        {R"({"frequency":"weekdays","weekdays":[0,3]})", "", "1|1|[7,3]|Asia/Hong_Kong|1"},
        {R"({"frequency":"interval","weekdays":[0,3]})", "", "1|1|[]|Asia/Hong_Kong|1"},
        {R"({"weekdays":[0,3]})", "", "1|1|[]|Asia/Hong_Kong|1"},
        {R"({"interval":400})", "", "366|400|[]|Asia/Hong_Kong|1"},
        {R"({"interval":3650})", "", "366|3650|[]|Asia/Hong_Kong|1"},
        {R"({"interval":3651})", kRepeatIntervalOutOfRange, ""},
        {R"({"interval":0})", "", "1|1|[]|Asia/Hong_Kong|1"},
        {R"({"interval":-4})", "", "1|1|[]|Asia/Hong_Kong|1"},
        {R"({"interval":2.5})", "", "1|1|[]|Asia/Hong_Kong|1"},
        {R"({"interval":"9"})", "", "1|1|[]|Asia/Hong_Kong|1"},
        {R"({"timeZone":"Asia/Tokyo"})", "", "1|1|[]|Asia/Tokyo|1"},
        {R"({"timeZone":"asia/tokyo"})", kRuleZoneInvalid, ""},
        {R"({"timeZone":"localtime"})", kRuleZoneInvalid, ""},
        {R"({"timeZone":"posix/Asia/Tokyo"})", kRuleZoneInvalid, ""},
        {R"({"startDate":null})", "Invalid calendar date", ""},
        {R"({"startDate":"2024-5-1"})", "Expected an ISO calendar date", ""},
        {R"({"startDate":"2024-02-30"})", "Invalid calendar date", ""},
        {R"({"active":false})", "", "1|1|[]|Asia/Hong_Kong|0"},
        {R"({"active":null})", "", "1|1|[]|Asia/Hong_Kong|1"},
        {R"({"active":0})", "", "1|1|[]|Asia/Hong_Kong|1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        // Clears the rule of the previous case, so that a refused case is seen to write none of
        // its own.
        sql("DELETE FROM recurrence_rules");
        EXPECT_EQ(apply(make_entity("recurrence", kTemplate, c.data)), c.error);
        EXPECT_EQ(first_row(kRuleSummary), c.row.empty() ? "<none>" : c.row);
    }
}

// The entries arrive with the later date first and are stored by date, as the rowid order of the
// dump shows. The January entry has only a date: it takes the title T from the template, uses its
// own date as anchor and gets the default interval, zone and active flag.
TEST_F(EntityApply, RecurrenceHistoryIsStoredInDateOrder) {
    ASSERT_EQ(apply(make_entity("recurrence", kTemplate,
                                R"({"title":"T","ruleHistory":[
        {"effectiveDate":"2024-06-01","title":"later","anchorDate":"2024-06-03",
         "interval":7,"timeZone":"Europe/Berlin","active":false},
        {"effectiveDate":"2024-01-01"}]})")),
              "");
    EXPECT_EQ(dump("SELECT effective_date,title,anchor_date,interval_days,time_zone,active FROM "
                   "recurrence_rules ORDER BY rowid"),
              "t:2024-01-01|t:T|t:2024-01-01|i:1|t:Asia/Hong_Kong|i:1|\n"
              "t:2024-06-01|t:later|t:2024-06-03|i:7|t:Europe/Berlin|i:0|\n");

    // Two entries for one date are neither merged nor dropped. The second insert runs into the
    // table's unique key, so the error is SQLite's own text and the test searches for the part
    // that names the two columns.
    std::string error = apply(make_entity("recurrence", kTemplate, R"({"ruleHistory":[
        {"effectiveDate":"2024-01-01"},{"effectiveDate":"2024-01-01"}]})"));
    EXPECT_NE(error.find("UNIQUE constraint failed: recurrence_rules.template_id, "
                         "recurrence_rules.effective_date"),
              std::string::npos)
        << error;
}

// The deleted entity carries another start date on purpose. If its data were applied, the stored
// rule would move to 2030 and the two dumps would differ.
TEST_F(EntityApply, DeletedRecurrenceKeepsItsRules) {
    ASSERT_EQ(apply(make_entity("recurrence", kTemplate, R"({"startDate":"2024-01-01"})")), "");
    std::string before = dump(kRuleRows);
    ASSERT_EQ(apply(make_entity("recurrence", kTemplate, R"({"startDate":"2030-01-01"})", true)),
              "");
    EXPECT_EQ(dump(kRuleRows), before);
}

// The columns are filled from members with other names: blocker becomes blocker_text, nextActionId
// next_action_task_id, completionCriteria definition_of_done, and recoveryNote restart_hint.
const std::string kContextRow =
    "SELECT project_id,next_action_task_id,blocker_text,review_date,definition_of_done,"
    "restart_hint,version,updated_at FROM project_context";

// The version rises by one for each context member in the entity, not once per apply. The single
// blocker creates the row at 1, the next entity brings five members and leads to 6, and the lone
// reviewDate leads to 7.
TEST_F(EntityApply, ProjectContextMembers) {
    // A title belongs to the project itself, so an entity without context members must not create
    // a context row.
    ASSERT_EQ(apply(make_entity("project", kProject, R"({"title":"P"})")), "");
    EXPECT_EQ(dump(kContextRow), "");

    ASSERT_EQ(apply(make_entity("project", kProject, R"({"blocker":"x"})")), "");
    EXPECT_EQ(dump(kContextRow),
              std::string("t:") + kProject + "|NULL|t:x|NULL|t:|t:|i:1|t:" + kUpdated + "|\n");

    ASSERT_EQ(apply(make_entity("project", kProject,
                                std::string(R"({"nextActionId":")") + kTask +
                                    R"(","blocker":"b","reviewDate":"2024-04-01",)"
                                    R"("completionCriteria":"done","recoveryNote":"r"})")),
              "");
    EXPECT_EQ(first_row("SELECT next_action_task_id,blocker_text,review_date,definition_of_done,"
                        "restart_hint,version FROM project_context"),
              std::string(kTask) + "|b|2024-04-01|done|r|6");

    // An explicit null is a value to store and not a missing member, so it clears the date that
    // the previous entity set.
    ASSERT_EQ(apply(make_entity("project", kProject, R"({"reviewDate":null})")), "");
    EXPECT_EQ(first_row("SELECT review_date,version FROM project_context"), "NULL|7");

    // The same rule applied to a column that allows no null: the value reaches the table and
    // SQLite refuses it, instead of the text being kept or emptied.
    std::string error = apply(make_entity("project", kProject, R"({"blocker":null})"));
    EXPECT_NE(error.find("NOT NULL constraint failed: project_context.blocker_text"),
              std::string::npos)
        << error;
}

// Sorted by version, because the tests check that a start date keeps the version it first
// received.
const std::string kScheduleRows =
    "SELECT version,effective_from,effective_until,frequency,weekdays,weekly_target,paused,"
    "interval_days,time_zone FROM habit_schedules ORDER BY version";

// Entries are matched to stored schedules by start date. A known date keeps its version and is
// rewritten, and a new date gets the next number. The steps build on each other, so their order
// matters.
TEST_F(EntityApply, HabitHistoryKeepsVersionsByStartDate) {
    const std::string two = R"({"effectiveDate":"2024-01-01","frequency":"daily"},
                               {"effectiveDate":"2024-03-01","frequency":"weekly","target":3,
                                "weekdays":[0,3]})";
    // Versions count from 0. Each schedule ends on the start date of the next entry and the last
    // one stays open, so the first ends on 2024-03-01, the day the second begins.
    ASSERT_EQ(apply(make_entity("habit", kHabit, "{\"ruleHistory\":[" + two + "]}")), "");
    EXPECT_EQ(dump(kScheduleRows),
              "i:0|t:2024-01-01|t:2024-03-01|t:daily|t:[]|i:1|i:0|i:1|t:Asia/Hong_Kong|\n"
              "i:1|t:2024-03-01|NULL|t:weekly|t:[7,3]|i:3|i:0|i:1|t:Asia/Hong_Kong|\n");

    // Again, the zone now given by the habit: both versions rewritten in place.
    ASSERT_EQ(apply(make_entity("habit", kHabit,
                                "{\"timeZone\":\"Asia/Tokyo\",\"ruleHistory\":[" + two + "]}")),
              "");
    EXPECT_EQ(dump(kScheduleRows),
              "i:0|t:2024-01-01|t:2024-03-01|t:daily|t:[]|i:1|i:0|i:1|t:Asia/Tokyo|\n"
              "i:1|t:2024-03-01|NULL|t:weekly|t:[7,3]|i:3|i:0|i:1|t:Asia/Tokyo|\n");

    // A third start date, given first: sorted, it takes the next version and closes version 1.
    ASSERT_EQ(apply(make_entity("habit", kHabit,
                                R"({"ruleHistory":[{"effectiveDate":"2024-06-01",)"
                                R"("frequency":"daily","paused":true},)" +
                                    two + "]}")),
              "");
    EXPECT_EQ(dump(kScheduleRows),
              "i:0|t:2024-01-01|t:2024-03-01|t:daily|t:[]|i:1|i:0|i:1|t:Asia/Hong_Kong|\n"
              "i:1|t:2024-03-01|t:2024-06-01|t:weekly|t:[7,3]|i:3|i:0|i:1|t:Asia/Hong_Kong|\n"
              "i:2|t:2024-06-01|NULL|t:daily|t:[]|i:1|i:1|i:1|t:Asia/Hong_Kong|\n");

    // A deleted habit still rewrites its schedules; versions no entry names stay.
    ASSERT_EQ(apply(make_entity("habit", kHabit,
                                R"({"ruleHistory":[{"effectiveDate":"2024-03-01",)"
                                R"("frequency":"daily"}]})",
                                true)),
              "");
    // The entity lists only the March entry. Version 1 loses its weekly target and days, and its
    // end becomes open again, because ends are worked out from the entries given and not from the
    // stored versions 0 and 2.
    EXPECT_EQ(dump(kScheduleRows),
              "i:0|t:2024-01-01|t:2024-03-01|t:daily|t:[]|i:1|i:0|i:1|t:Asia/Hong_Kong|\n"
              "i:1|t:2024-03-01|NULL|t:daily|t:[]|i:1|i:0|i:1|t:Asia/Hong_Kong|\n"
              "i:2|t:2024-06-01|NULL|t:daily|t:[]|i:1|i:1|i:1|t:Asia/Hong_Kong|\n");
}

// Covers how one schedule entry is read, either from the habit's own members or from a history of
// one.
TEST_F(EntityApply, HabitScheduleEntryValues) {
    struct Case {
        std::string data;
        std::string error;
        std::string row;  // frequency|weekdays|weekly_target|paused|interval_days|time_zone
    };
    // The frequency interval is stored as daily with its own interval_days, and a plain daily
    // ignores the interval member. A fraction such as 2.0 is not taken as an integer and gives 1.
    // Weekdays are kept for any accepted frequency here, unlike in recurrence rules. Only the JSON
    // value true pauses, so the string "true" does not. The zone is stored unchecked. Without a
    // history a missing frequency means daily, but a history entry has to name its own.
    const std::vector<Case> cases = {
        {"{}", "", "daily|[]|1|0|1|Asia/Hong_Kong"},
        {R"({"frequency":"interval","interval":3})", "", "daily|[]|1|0|3|Asia/Hong_Kong"},
        {R"({"frequency":"daily","interval":3})", "", "daily|[]|1|0|1|Asia/Hong_Kong"},
        {R"({"frequency":"interval","interval":2.0})", "", "daily|[]|1|0|1|Asia/Hong_Kong"},
        {R"({"frequency":"daily","weekdays":[0,3],"target":7,"paused":"true"})", "",
         "daily|[7,3]|7|0|1|Asia/Hong_Kong"},
        {R"({"frequency":"weekdays","weekdays":[1,"x"],"target":1.0,"paused":true})", "",
         "weekdays|[1,1]|1|1|1|Asia/Hong_Kong"},
        {R"({"timeZone":"not a zone"})", "", "daily|[]|1|0|1|not a zone"},
        {R"({"frequency":"monthly"})", kHabitFrequencyUnmapped, ""},
        {R"({"ruleHistory":[{"effectiveDate":"2024-01-01"}]})", kHabitFrequencyUnmapped, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        sql("DELETE FROM habit_schedules");
        EXPECT_EQ(apply(make_entity("habit", kHabit, c.data)), c.error);
        EXPECT_EQ(first_row("SELECT frequency,weekdays,weekly_target,paused,interval_days,"
                            "time_zone FROM habit_schedules"),
                  c.row.empty() ? "<none>" : c.row);
    }
    // The entry built from the habit's own members starts on its creation date.
    EXPECT_EQ(apply(make_entity("habit", kHabit, "{}")), "");
    // The last case was refused after the table had been cleared, so this entry is the first one
    // and gets version 0.
    EXPECT_EQ(first_row("SELECT version,effective_from,effective_until FROM habit_schedules"),
              "0|2024-03-05|NULL");

    sql("DELETE FROM habit_schedules");
    // A target of 9 passes the reading of the entry and is stopped only by the table's own
    // constraint, hence the search in SQLite's message.
    std::string error = apply(make_entity("habit", kHabit, R"({"target":9})"));
    EXPECT_NE(error.find("CHECK constraint failed"), std::string::npos) << error;
}

// The stored version is the largest signed 64-bit integer. The entity has a new start date and so
// needs the next number, which does not exist. The apply must report that and leave the single row
// in place, not continue with a negative version.
TEST_F(EntityApply, HabitVersionNeverWraps) {
    sql(std::string("INSERT INTO habit_schedules(habit_id,version,effective_from,frequency,"
                    "weekdays,weekly_target) VALUES('") +
        kHabit + "',9223372036854775807,'2024-01-01','daily','[]',1)");
    EXPECT_EQ(apply(make_entity("habit", kHabit, R"({"startDate":"2024-05-01"})")),
              "版本号超出范围");
    EXPECT_EQ(dump("SELECT count(*) FROM habit_schedules"), "i:1|\n");
}

// Ends without ORDER BY, so a WHERE clause can be appended to pick one day.
const std::string kEntryRows =
    "SELECT habit_id,local_date,status,note,timezone,occurred_at,schedule_version,version FROM "
    "habit_entries";

TEST_F(EntityApply, HabitCheckUsesTheScheduleInForce) {
    // Two schedules that meet on 2024-03-01. The end date is exclusive: 2024-02-29 still belongs
    // to version 0, and 2024-03-01 already belongs to version 1.
    sql(std::string("INSERT INTO habit_schedules(habit_id,version,effective_from,effective_until,"
                    "frequency,weekdays,weekly_target) VALUES('") +
        kHabit + "',0,'2024-01-01','2024-03-01','daily','[]',1),('" + kHabit +
        "',1,'2024-03-01',NULL,'daily','[]',1)");
    // The extra text is inserted before the closing brace, so it has to start with a comma.
    auto check = [&](const std::string& date, const std::string& extra = "") {
        return make_entity("habit_check", kCheck,
                           std::string(R"({"habitId":")") + kHabit + R"(","date":")" + date +
                               R"(","status":"done","note":"n")" + extra + "}");
    };
    // One day before the first schedule starts. No version applies, so the check is refused
    // instead of being tied to the nearest one.
    EXPECT_EQ(apply(check("2023-12-31")), kCheckWithoutSchedule);

    // Without its own members, the entry takes the default zone and the entity's change time as
    // the moment of the check.
    ASSERT_EQ(apply(check("2024-02-29")), "");
    EXPECT_EQ(dump(kEntryRows), std::string("t:") + kHabit +
                                    "|t:2024-02-29|t:done|t:n|t:Asia/Hong_Kong|t:" + kUpdated +
                                    "|i:0|i:0|\n");
    // The same habit and day again: the row is rewritten with the given zone and time, and its
    // version goes from 0 to 1.
    ASSERT_EQ(apply(check("2024-02-29", R"(,"timeZone":"UTC","recordedAt":"2024-02-29T10:00:00Z")")),
              "");
    EXPECT_EQ(first_row(kEntryRows + " WHERE local_date='2024-02-29'"),
              std::string(kHabit) + "|2024-02-29|done|n|UTC|2024-02-29T10:00:00Z|0|1");

    ASSERT_EQ(apply(check("2024-03-01")), "");
    EXPECT_EQ(first_row("SELECT schedule_version FROM habit_entries WHERE local_date='2024-03-01'"),
              "1");

    // A deleted check does not remove the row. The status becomes NULL and the version rises, so
    // the day keeps an entry that says nothing was recorded.
    auto deleted = check("2024-03-01");
    deleted.deleted = true;
    ASSERT_EQ(apply(deleted), "");
    EXPECT_EQ(first_row("SELECT status,version FROM habit_entries WHERE local_date='2024-03-01'"),
              "NULL|1");
}

const std::string kPlanItemRows =
    "SELECT id,owner_id,task_id,execution_date,time_zone,created_at,removed FROM "
    "daily_plan_items ORDER BY task_id";
const std::string kDayNoteRows = "SELECT owner_id,date,outcome,closing,focus_ids,version FROM "
                                 "day_notes";
// The id expected for the item of kTask on 2024-05-01. A fixed literal can be compared because the
// id is computed and not random; the 5 that opens its third group marks a name-based UUID.
constexpr const char* kTaskPlanItem = "25e6092e-fa6a-5d71-a60d-4c3e625a15d9";

// Takes the members without braces, so the tests can add to the list.
Entity plan(const std::string& members, bool deleted = false) {
    return make_entity("plan", kPlan, "{" + members + "}", deleted);
}

// A plan writes one note for its day and one item for each listed task. The note is replaced as a
// whole, while items are only added or revived.
TEST_F(EntityApply, DayPlanNoteAndItems) {
    for (const char* date : {"2024-02-30", "2024-5-1", ""}) {
        SCOPED_TRACE(date);
        EXPECT_EQ(apply(plan(std::string(R"("date":")") + date + "\"")), kPlanDateInvalid);
    }
    // The refused plans were committed as well, so an empty table shows that the date is checked
    // before the first write.
    EXPECT_EQ(dump(kDayNoteRows), "");

    ASSERT_EQ(apply(plan(R"("date":"2024-05-01","outcome":"o","note":"n")")), "");
    EXPECT_EQ(dump(kDayNoteRows), "t:o|t:2024-05-01|t:o|t:n|t:[]|i:0|\n");

    ASSERT_EQ(apply(plan(std::string(R"("date":"2024-05-01","outcome":"o2","taskIds":[")") +
                         kTask + "\"]")),
              "");
    // The second plan has no note member, and the closing text of the first is gone rather than
    // kept. The version rises from 0 to 1 because the day is the same.
    EXPECT_EQ(dump(kDayNoteRows),
              std::string("t:o|t:2024-05-01|t:o2|t:|t:[\"") + kTask + "\"]|i:1|\n");
    EXPECT_EQ(dump(kPlanItemRows), std::string("t:") + kTaskPlanItem + "|t:o|t:" + kTask +
                                       "|t:2024-05-01|t:Asia/Hong_Kong|t:" + kCreated + "|i:0|\n");

    // A task no longer listed keeps its item; the next day's item takes the plan's zone.
    ASSERT_EQ(apply(plan(std::string(R"("date":"2024-05-02","timeZone":"Asia/Tokyo","taskIds":[")") +
                         kDeletedTask + "\"]")),
              "");
    // Looks for the task of the earlier day. The new plan lists only the trashed task, which gets
    // an item like any other.
    EXPECT_EQ(first_row("SELECT count(*) FROM daily_plan_items WHERE task_id='" +
                        std::string(kTask) + "'"),
              "1");
    EXPECT_EQ(first_row("SELECT time_zone FROM daily_plan_items WHERE execution_date='2024-05-02'"),
              "Asia/Tokyo");
}

TEST_F(EntityApply, DayPlanRevivesRemovedItemsAndStopsAtABadTaskId) {
    // An item of the same task and day that was removed earlier, with an id, zone and creation
    // time that the plan would not produce itself. These values show whether the row is revived or
    // made anew.
    sql(std::string("INSERT INTO daily_plan_items(id,owner_id,task_id,execution_date,time_zone,"
                    "created_at,removed) VALUES('kept-id','o','") +
        kTask + "','2024-05-01','UTC','c',1)");
    // The list is a good id, the number 5, and another good id. Work stops at the 5, so the first
    // task is handled and the third never is.
    std::string error = apply(plan(std::string(R"("date":"2024-05-01","taskIds":[")") + kTask +
                                   R"(",5,")" + kDeletedTask + "\"]"));
    EXPECT_EQ(error, kPlanTaskIdInvalid);
    EXPECT_EQ(dump(kPlanItemRows), std::string("t:kept-id|t:o|t:") + kTask +
                                       "|t:2024-05-01|t:UTC|t:c|i:0|\n");
    // The note holds the whole list, including the 5 and the id after it, so it is written before
    // the items are checked one by one.
    EXPECT_EQ(first_row("SELECT focus_ids FROM day_notes"),
              std::string("[\"") + kTask + "\",5,\"" + kDeletedTask + "\"]");

    // Deleting the plan takes away the note of that day but leaves the item.
    ASSERT_EQ(apply(plan(R"("date":"2024-05-01")", true)), "");
    EXPECT_EQ(dump(kDayNoteRows), "");
    EXPECT_EQ(first_row("SELECT count(*) FROM daily_plan_items"), "1");
}

TEST_F(EntityApply, KindsWithoutSideTablesWriteNothing) {
    // Carries members that the kinds with side tables read, so a kind handled by mistake as one of
    // those would leave a row or an error.
    const std::string everything =
        std::string(R"({"links":[{"targetType":"task","targetId":")") + kTask +
        R"("}],"taskId":")" + kTask +
        R"(","periodStart":"2024-01-01","blocker":"x","ruleHistory":[{"effectiveDate":"2024-01-01"}],)"
        R"("habitId":")" +
        kHabit + R"(","date":"2024-05-01","taskIds":[")" + kTask +
        R"("],"status":"clarified","outputs":[],"tags":["a"],"executionDate":"2024-05-01"})";
    // Adds up the row counts of ten tables. Counts cannot be negative, so a sum of 0 means that
    // each table is empty.
    const std::string side_rows =
        "SELECT (SELECT count(*) FROM record_links)+(SELECT count(*) FROM weekly_reviews)+"
        "(SELECT count(*) FROM recurrence_rules)+(SELECT count(*) FROM project_context)+"
        "(SELECT count(*) FROM habit_schedules)+(SELECT count(*) FROM habit_entries)+"
        "(SELECT count(*) FROM day_notes)+(SELECT count(*) FROM daily_plan_items)+"
        "(SELECT count(*) FROM labels)+(SELECT count(*) FROM resolutions)";
    // The last name belongs to no known kind and must succeed without side rows, just like the
    // others.
    for (const char* kind : {"section", "view", "settings", "desktop_row", "focus", "zzz"}) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(apply(make_entity(kind, kRecord, everything)), "");
        EXPECT_EQ(first_row(side_rows), "0");
    }
}

// Sunday changes from 0 to 7 and other integers pass unchanged, even -1. Everything else becomes
// 1: the fraction 2.0, text, null, a nested array, and 9223372036854775808, which is one more than
// a signed 64-bit integer can hold. An input that is no array gives an empty list.
TEST(WeekdayNumbersSunday7, MapsSundayAndDefaultsOtherItems) {
    EXPECT_EQ(compact_json(weekday_numbers_sunday7(
                  json::parse(R"([0,3,-1,2.0,"x",9223372036854775808,null,[1],6])"))),
              "[7,3,-1,1,1,1,1,1,6]");
    EXPECT_EQ(compact_json(weekday_numbers_sunday7(json::parse("{}"))), "[]");
}

}  // namespace
