// The writers of result rows, operation log texts, time values, account and sync records, and
// the fixed row orders.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "accounts/account_payloads.h"
#include "lan_sync/sync_payloads.h"
#include "payload/decode_test_support.h"
#include "payload/row_orders.h"
#include "payload/time_value.h"
#include "store/cultivation/cultivation_payloads.h"
#include "store/entities/entity_payloads.h"
#include "store/habits/habit_payloads.h"
#include "store/inbox/inbox_payloads.h"
#include "store/planning/planning_payloads.h"
#include "store/productivity/productivity_payloads.h"
#include "store/sort_orders.h"
#include "store/views/view_payloads.h"

namespace {

using payload::to_value;
using payload::write_json;
using payload::write_text;

// Sets only the fields that differ from the defaults. The expected texts in ResultRowsInBothOrders
// therefore also pin the defaults of the rest: null for the optional ones, false, 0 and an empty
// statusReason. Changing a field here changes both of those long literals.
PlanItemView sample_item() {
    PlanItemView v;
    v.task_id = "T1";
    v.plan_id = "P1";
    v.title = "买菜";
    v.execution_date = "2026-01-05";
    v.created_at = "2026-01-05T08:00:00.000Z";
    v.status = "todo";
    v.source = "temporary";
    v.day_period = "morning";
    return v;
}

TEST(PayloadWriters, ResultRowsInBothOrders) {
    // write_text gives the keys in the row type's own order, which starts with statusReason and is
    // not alphabetical. Text written this way has to keep that order to compare equal.
    EXPECT_EQ(
        write_text(sample_item()),
        R"({"statusReason":"","projectStatus":null,"important":false,"deadline":null,"taskId":"T1","planId":"P1","title":"买菜","executionDate":"2026-01-05","createdAt":"2026-01-05T08:00:00.000Z","projectId":null,"status":"todo","version":0,"activeCompletionId":null,"completionDate":null,"source":"temporary","isFocus":false,"focusRank":0,"dayPeriod":"morning","dayRank":0,"estimatedMinutes":null})");
    // The same 20 fields through a JSON value: the keys now come out alphabetically, so a field
    // missing from either writer shows up as a difference in one of the two texts.
    EXPECT_EQ(
        write_json(to_value(sample_item())),
        R"({"activeCompletionId":null,"completionDate":null,"createdAt":"2026-01-05T08:00:00.000Z","dayPeriod":"morning","dayRank":0,"deadline":null,"estimatedMinutes":null,"executionDate":"2026-01-05","focusRank":0,"important":false,"isFocus":false,"planId":"P1","projectId":null,"projectStatus":null,"source":"temporary","status":"todo","statusReason":"","taskId":"T1","title":"买菜","version":0})");
    EXPECT_EQ(write_text(std::vector<PlanItemView>{}), "[]");
    EXPECT_EQ(write_text(std::vector<InboxTaskRow>{}), "[]");
    // The second row is all defaults. Its fields are written out as false, 0 and empty strings,
    // not left out.
    EXPECT_EQ(
        write_text(std::vector<InboxTaskRow>{{true, "t", "x", 2, "c"}, {}}),
        R"([{"important":true,"taskId":"t","title":"x","version":2,"createdAt":"c"},{"important":false,"taskId":"","title":"","version":0,"createdAt":""}])");

    // The weekdays field is text that happens to hold JSON, so it is written as the quoted string
    // "[1,3,5]" and not as an array. The missing end date is written as null.
    HabitRuleRecord rule{"H",   0, "2026-01-01",   std::nullopt, "weekdays", "[1,3,5]", 1,
                         false, 1, "Asia/Shanghai"};
    EXPECT_EQ(
        write_json(to_value(rule)),
        R"({"effectiveFrom":"2026-01-01","effectiveUntil":null,"frequency":"weekdays","habitId":"H","intervalDays":1,"paused":false,"timeZone":"Asia/Shanghai","version":0,"weekdays":"[1,3,5]","weeklyTarget":1})");
    HabitEntryRecord entry{"H", "2026-01-05", "done", "", "UTC", "2026-01-05T08:00:00Z", 0, 0};
    EXPECT_EQ(
        write_json(to_value(entry)),
        R"({"habitId":"H","localDate":"2026-01-05","note":"","occurredAt":"2026-01-05T08:00:00Z","scheduleVersion":0,"status":"done","timezone":"UTC","version":0})");
}

TEST(PayloadWriters, TextFromTheDatabaseIsRepairedNotThrown) {
    PlanItemView v = sample_item();
    // The title holds two kinds of damage: ff, which can never occur in UTF-8, and e4 b8, a
    // three-byte character cut after its second byte. The literal is split because a hex escape
    // takes every hex digit that follows, so "\xffb" would be read as one escape.
    v.title =
        "a\xff"
        "b\xe4\xb8";
    // Each damaged run becomes one U+FFFD (ef bf bd). The cut character gives a single replacement
    // for its two bytes, not one for each byte.
    EXPECT_NE(write_text(v).find(R"("title":"a)"
                                 "\xEF\xBF\xBD"
                                 "b"
                                 "\xEF\xBF\xBD"
                                 R"(")"),
              std::string::npos);
    // nlohmann's dump throws on invalid UTF-8 by default, so the path through a JSON value needs
    // its own repair. Only the absence of an exception is checked here, not the text.
    EXPECT_NO_THROW(write_json(to_value(v)));
}

// The inside of a task action, without its braces, so that a row can add more fields before
// closing the action and the command with "}}". Its plan has date before kind, which shows in the
// rewritten text that the order comes from the type and not from the input.
const std::string task_action =
    R"("type":"task","id":"k1","title":" 读书 ","notes":"","plan":{"date":"2026-01-05","kind":"date"},"priority":4,"waitingFor":"","waitingNote":"","labels":[])";

TEST(PayloadWriters, OperationLogTexts) {
    // The two empty braces are optional values without content. Both are written as null, so a
    // reader of the log finds the keys expectedVersion and expectedTemplates even when nothing was
    // expected.
    ProductivityCommand zone{"o1", "2026-01-05T02:00:00+00:00",
                             ProductivityAction{ProductivityZone{"Asia/Shanghai", {}, {}}}};
    EXPECT_EQ(
        write_text(zone),
        R"({"operationId":"o1","occurredAt":"2026-01-05T02:00:00+00:00","action":{"type":"zone","timeZone":"Asia/Shanghai","expectedVersion":null,"expectedTemplates":null}})");

    // A plain function pointer lets one table hold rewritten for several command types, since each
    // instantiation has the same signature.
    struct Row {
        std::string (*write)(std::string_view);
        std::string input;
        std::string text;
    };
    const std::string task =
        R"({"operationId":"o2","occurredAt":"2026-01-05T08:00:00Z","action":{)";
    const std::vector<Row> rows = {
        {rewritten<ProductivityCommand>, task + task_action + "}}",
         R"({"operationId":"o2","occurredAt":"2026-01-05T08:00:00Z","action":{"type":"task","id":"k1","expectedVersion":null,"title":" 读书 ","notes":"","projectId":null,"plan":{"kind":"date","date":"2026-01-05"},"deadline":null,"followUp":null,"priority":4,"waitingFor":"","waitingNote":"","labels":[]}})"},
        {rewritten<ProductivityCommand>,
         task + task_action + R"(,"parentId":"k0","arrangeOnCreate":null}})",
         R"({"operationId":"o2","occurredAt":"2026-01-05T08:00:00Z","action":{"type":"task","id":"k1","expectedVersion":null,"title":" 读书 ","notes":"","projectId":null,"plan":{"kind":"date","date":"2026-01-05"},"deadline":null,"followUp":null,"priority":4,"waitingFor":"","waitingNote":"","labels":[],"parentId":"k0"}})"},
        {rewritten<ProductivityCommand>,
         R"({"operationId":"s","occurredAt":"t","action":{"type":"status","id":"t1","expectedVersion":3,"status":"completed","confirmRelated":false,"expectedTasks":[["t1",3],["t2",0]]}})",
         R"({"operationId":"s","occurredAt":"t","action":{"type":"status","id":"t1","expectedVersion":3,"status":"completed","confirmRelated":false,"expectedTasks":[["t1",3],["t2",0]]}})"},
        {rewritten<CultivationCommand>,
         R"({"operationId":"c1","expectedVersion":0,"action":"save_wish","reward":"奶茶"})",
         R"({"operationId":"c1","expectedVersion":0,"action":"save_wish","milestone":"","reward":"奶茶","target":null,"achievementId":null})"},
        {rewritten<CultivationCommand>,
         R"({"operationId":"c1","expectedVersion":0,"action":"save_wish","reward":"奶茶","taskIds":["a","b"],"rewardId":null})",
         R"({"operationId":"c1","expectedVersion":0,"action":"save_wish","milestone":"","reward":"奶茶","target":null,"achievementId":null,"taskIds":["a","b"]})"},
        {rewritten<ViewCommand>,
         R"({"operationId":"v1","occurredAt":"2026-01-05T08:00:00Z","action":{"type":"save","id":"w1","name":"本周","followed":false,"query":{"text":"","entityType":"all","includeArchived":false,"groups":[[["status","eq","todo"]]],"sort":"title","groupBy":"type"}}})",
         R"({"operationId":"v1","occurredAt":"2026-01-05T08:00:00Z","action":{"type":"save","id":"w1","expectedVersion":null,"name":"本周","query":{"text":"","entityType":"all","projectId":null,"status":null,"includeArchived":false,"groups":[[{"field":"status","op":"eq","value":"todo"}]],"sort":"title","groupBy":"type"},"followed":false}})"},
        {rewritten<HabitCommand>,
         R"({"operationId":"h1","occurredAt":"2026-01-05T08:00:00Z","action":["entry","H","2026-01-05",null,"","UTC",null]})",
         R"({"operationId":"h1","occurredAt":"2026-01-05T08:00:00Z","action":{"type":"entry","id":"H","date":"2026-01-05","status":null,"note":"","timeZone":"UTC","expectedVersion":null}})"},
    };
    for (const Row& r : rows) EXPECT_EQ(r.write(r.input), r.text) << r.input;

    const std::string instant_plan =
        R"("plan":{"kind":"instant","atUtc":"2024-03-01T16:00:00+08:00","displayTimezone":"Asia/Shanghai"})";
    std::string with_instant = task + task_action + "}}";
    // Cuts out the date plan by the length of its exact text, so that literal has to match the
    // plan in task_action character for character. A different length would leave broken JSON
    // behind.
    with_instant.replace(with_instant.find(R"("plan":{)"),
                         std::string(R"("plan":{"date":"2026-01-05","kind":"date"})").size(),
                         instant_plan);
    // The operation log keeps an instant as it was given, with its +08:00 offset. Only the task
    // column converts to UTC.
    EXPECT_NE(rewritten<ProductivityCommand>(with_instant).find(instant_plan), std::string::npos);
}

// Neither this helper nor instant_value checks its text, which is what lets the tests build values
// such as "2024-02-30" or "yesterday" and hand them to the validator.
TimeValue date_value(std::string d) { return TimeValue{TimeDate{std::move(d)}}; }
TimeValue instant_value(std::string at, std::string zone) {
    return TimeValue{TimeInstant{std::move(at), std::move(zone)}};
}

TEST(PayloadWriters, TimeValueFormsAndChecks) {
    // The task column holds the instant in UTC, so 16:00 at +08:00 becomes 08:00Z. Its keys are
    // alphabetical, and displayTimezone is carried along unchanged.
    EXPECT_EQ(
        time_value_task_column(instant_value("2024-03-01T16:00:00+08:00", "Asia/Shanghai")),
        R"({"atUtc":"2024-03-01T08:00:00Z","displayTimezone":"Asia/Shanghai","kind":"instant"})");
    // The offset in the text decides the conversion, not the display zone, which is UTC here. The
    // fraction is written with as many digits as it needs in groups of three: .5 becomes .500,
    // .000 disappears and .123456 keeps its six digits.
    EXPECT_NE(time_value_task_column(instant_value("2024-03-01T16:00:00.5+08:00", "UTC"))
                  .find(R"("2024-03-01T08:00:00.500Z")"),
              std::string::npos);
    EXPECT_NE(time_value_task_column(instant_value("2024-03-01T16:00:00.000+08:00", "UTC"))
                  .find(R"("2024-03-01T08:00:00Z")"),
              std::string::npos);
    EXPECT_NE(time_value_task_column(instant_value("2024-03-01T16:00:00.123456+08:00", "UTC"))
                  .find(R"("2024-03-01T08:00:00.123456Z")"),
              std::string::npos);
    EXPECT_EQ(
        write_text(instant_value("2024-03-01T16:00:00+08:00", "Asia/Shanghai")),
        R"({"kind":"instant","atUtc":"2024-03-01T16:00:00+08:00","displayTimezone":"Asia/Shanghai"})");
    // SQLite's json_object('kind','date','date','2024-03-02').
    EXPECT_EQ(write_text(date_value("2024-03-02")), R"({"kind":"date","date":"2024-03-02"})");
    // For a date the task column has kind first, the same text as write_text gives, unlike the
    // alphabetical keys of an instant. A shared key order for both kinds would change one of the
    // stored forms.
    EXPECT_EQ(time_value_task_column(date_value("2024-03-02")),
              R"({"kind":"date","date":"2024-03-02"})");
    // Writing does not validate: "a" and "z" pass through as they are. Validation is a separate
    // call.
    EXPECT_EQ(write_json(to_value(instant_value("a", "z"))),
              R"({"atUtc":"a","displayTimezone":"z","kind":"instant"})");

    // An empty text means the value is accepted. "2024-3-1" fails on its form, while "2024-02-30"
    // has the right form but names no day; 2024-02-29 passes because 2024 is a leap year. Zone
    // names are case-sensitive, and the posix/ prefix is refused. When both the instant and the
    // zone are bad, the message is about the instant.
    const std::vector<std::pair<TimeValue, std::string>> checks = {
        {date_value("2024-02-30"), "Invalid calendar date"},
        {date_value("2024-3-1"), "Expected an ISO calendar date"},
        {instant_value("2024-03-01T08:00:00Z", "asia/shanghai"), "USER:无效 IANA 时区"},
        {instant_value("2024-03-01T08:00:00Z", "posix/Asia/Shanghai"), "USER:无效 IANA 时区"},
        {instant_value("yesterday", "nowhere"), "USER:无效时刻"},
        {instant_value("2024-03-01T08:00:00Z", "Asia/Shanghai"), ""},
        {date_value("2024-02-29"), ""},
    };
    for (const auto& [value, text] : checks) {
        auto checked = validate_time_value(value);
        EXPECT_EQ(checked ? std::string() : checked.error().text(), text) << write_text(value);
    }
    const auto late = instant_value("2024-03-01T20:00:00Z", "UTC");
    // 20:00Z is 04:00 on the next day in Shanghai. The zone passed in decides the day, although
    // the value itself has UTC as its display zone.
    EXPECT_EQ(*local_date_of_time_value(late, "Asia/Shanghai"), "2024-03-02");
    EXPECT_EQ(*local_date_of_time_value(late, "UTC"), "2024-03-01");
    // A plain date is already local, so the zone does not move it.
    EXPECT_EQ(*local_date_of_time_value(date_value("2024-03-05"), "Asia/Shanghai"), "2024-03-05");
    // An instant that cannot be read gives no date at all, not a fallback day.
    EXPECT_FALSE(local_date_of_time_value(instant_value("x", "UTC"), "UTC"));
}

TEST(PayloadWriters, TimeValueReading) {
    // The tag may come after the fields it governs, so the reader cannot rely on seeing kind
    // first.
    auto date = payload::decode_value<TimeValue>(
        nlohmann::json::parse(R"({"date":"2024-03-01","kind":"date"})"));
    ASSERT_TRUE(date);
    EXPECT_EQ(write_text(*date), R"({"kind":"date","date":"2024-03-01"})");
    // These values are already parsed, so the messages carry no line or column. In the array form
    // the first element is the tag and is not counted: ["instant", "..."] has length 1 where 2 are
    // expected. Variant and field names must match in case, so Date and displayTimeZone are both
    // refused.
    const std::vector<std::pair<std::string, std::string>> values = {
        {R"({"kind":"date","date":"2024-03-01","atUtc":"x"})",
         "unknown field `atUtc`, expected `date`"},
        {R"({"kind":"Date","date":"2024-03-01"})",
         "unknown variant `Date`, expected `date` or `instant`"},
        {R"({"kind":"instant","atUtc":"a","displayTimeZone":"z"})",
         "unknown field `displayTimeZone`, expected `atUtc` or `displayTimezone`"},
        {R"(["instant","2024-03-01T08:00:00Z"])",
         "invalid length 1, expected struct variant TimeValue::Instant with 2 elements"},
        {R"(["date"])", "invalid length 0, expected struct variant TimeValue::Date with 1 element"},
        {R"({"date":"2024-03-01"})", "missing field `kind`"},
        {"null", "invalid type: null, expected internally tagged enum TimeValue"},
    };
    for (const auto& [json, message] : values)
        EXPECT_EQ(value_error<TimeValue>(json), message) << json;
    // Columns count from 1. The object takes 35 characters and the space is the 36th, so the stray
    // x is at column 37.
    EXPECT_EQ(text_error<TimeValue>(R"({"kind":"date","date":"2024-03-01"} x)"),
              "trailing characters at line 1 column 37");
    // Whitespace on either side of the value, line breaks included, is no error; an empty text
    // here means the reading succeeded.
    EXPECT_EQ(text_error<TimeValue>(" \n{\"date\":\"2024-03-01\",\"kind\":\"date\"}\r\n\t"), "");
    // A repeated field is refused instead of the last one winning. Only the start of the message
    // is compared, which leaves the column open.
    EXPECT_EQ(text_error<TimeValue>(R"({"kind":"date","date":"a","date":"b"})")
                  .rfind("duplicate field `date` at line 1", 0),
              0u);
    EXPECT_EQ(text_error<TimeValue>(R"({"kind":1})"),
              "invalid type: integer `1`, expected variant identifier at line 1 column 9");
}

TEST(PayloadWriters, AccountAndSyncRecords) {
    ActiveAccount account{"https://h", User{"u1", "a@example.com", "小明"},
                          "2026-02-01T00:00:00+00:00"};
    EXPECT_EQ(
        write_text(account),
        R"({"baseUrl":"https://h","user":{"id":"u1","email":"a@example.com","displayName":"小明"},"expiresAt":"2026-02-01T00:00:00+00:00"})");
    EXPECT_EQ(write_json(to_value(account.user)),
              R"({"displayName":"小明","email":"a@example.com","id":"u1"})");
    Pairing pairing{"b", "o", "d", "secret", "pem"};
    // rfind with position 0 can match only at the very start, so this is a prefix check. It fixes
    // the order of the fields up to the token.
    EXPECT_EQ(
        write_text(pairing).rfind(R"({"baseUrl":"b","ownerId":"o","deviceId":"d","token":)", 0),
        0u);

    Change change{
        "e1",        "task", std::nullopt, nlohmann::json::object(), false, "2026-01-05T08:00:00Z",
        std::nullopt};
    // The two empty optionals are treated differently: expectedVersion is written as null, while
    // baseData is left out.
    EXPECT_EQ(
        write_text(change),
        R"({"id":"e1","kind":"task","expectedVersion":null,"data":{},"deleted":false,"createdAt":"2026-01-05T08:00:00Z"})");
    Change based = change;
    // Once set, baseData is written as the last key. Its own keys come out sorted, and 1.0 keeps
    // its decimal point, so an integer and a floating-point number stay distinct in the text.
    based.base_data = nlohmann::json{{"z", 1}, {"a", 1.0}};
    EXPECT_TRUE(write_text(based).ends_with(
        R"(,"createdAt":"2026-01-05T08:00:00Z","baseData":{"a":1.0,"z":1}})"));
    SyncCommand command{"op", "dev", {change, based}};
    EXPECT_EQ(write_text(command).rfind(
                  R"({"operationId":"op","deviceId":"dev","changes":[{"id":"e1")", 0),
              0u);
    // Sorting applies at every level of the tree but leaves the array in its order. The first
    // change has no baseData and so starts with createdAt; the second starts with baseData.
    const std::string tree = write_json(to_value(command));
    EXPECT_EQ(tree.rfind(R"({"changes":[{"createdAt":)", 0), 0u);
    EXPECT_NE(tree.find(R"(,{"baseData":{"a":1.0,"z":1},"createdAt":)"), std::string::npos);
    EXPECT_NE(tree.find(R"(],"deviceId":"dev","operationId":"op"})"), std::string::npos);

    // A deleted entity still carries its data next to the deleted flag.
    Entity deleted{"e", "task", 4, nlohmann::json{{"b", 1}, {"a", 2}}, true, "c", "u"};
    EXPECT_EQ(
        write_json(to_value(deleted)),
        R"({"createdAt":"c","data":{"a":2,"b":1},"deleted":true,"id":"e","kind":"task","updatedAt":"u","version":4})");
    EXPECT_EQ(
        write_text(deleted),
        R"({"id":"e","kind":"task","version":4,"data":{"a":2,"b":1},"deleted":true,"createdAt":"c","updatedAt":"u"})");
}

// Reduces sorted rows to their ids for comparison. A row without an id counts as an empty string.
std::vector<std::string> ids(const std::vector<nlohmann::json>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.value("id", std::string()));
    return out;
}

TEST(PayloadWriters, RowOrders) {
    // The result is used without a check, so the text passed in has to be a valid JSON array.
    auto rows = [](const char* text) {
        return payload::parse_json_text(text)->get<std::vector<nlohmann::json>>();
    };
    // Sorts a fresh copy on each call, because sort_view_rows orders the rows in place. The zone
    // matters for instants, which have to be turned into a day first.
    auto sorted = [&](const char* text, const char* field, bool mobile, const char* zone) {
        auto r = rows(text);
        sort_view_rows(r, ViewOrder{false, field, mobile}, zone);
        return ids(r);
    };
    const char* priorities = R"([{"id":"z","priority":4},{"id":"m"},{"id":"a","priority":1}])";
    // A row without a priority goes last here, after priority 4. With the mobile flag below, it
    // goes after 1 and before 4.
    EXPECT_EQ(sorted(priorities, "priority", false, "UTC"),
              (std::vector<std::string>{"a", "z", "m"}));
    EXPECT_EQ(sorted(priorities, "priority", true, "UTC"),
              (std::vector<std::string>{"a", "m", "z"}));
    // Rows without a plan come after every planned one here, even one as late as 2999-12-31.
    EXPECT_EQ(sorted(R"([{"id":"u"},{"id":"d","plan":{"kind":"date","date":"2999-12-31"}}])",
                     "plan", false, "UTC"),
              (std::vector<std::string>{"d", "u"}));
    // Neither row has a plan, so the id settles the tie.
    EXPECT_EQ(sorted(R"([{"id":"y"},{"id":"x"}])", "plan", false, "UTC"),
              (std::vector<std::string>{"x", "y"}));
    // The key for an instant is its local day in the zone passed in, not in its display zone:
    // 20:00Z on 1 March gives 2 March in Shanghai.
    EXPECT_EQ(
        row_sort_key(
            rows(
                R"([{"id":"i","plan":{"kind":"instant","atUtc":"2024-03-01T20:00:00Z","displayTimezone":"UTC"}}])")
                [0],
            "plan", false, "Asia/Shanghai")
            .key,
        "2024-03-02");
    // The name "due" sorts by the field deadline. The ids run against the dates, so a fallback to
    // id order would give the wrong result.
    EXPECT_EQ(
        sorted(
            R"([{"id":"b","deadline":{"kind":"date","date":"2024-01-02"}},{"id":"a","deadline":{"kind":"date","date":"2024-01-03"}}])",
            "due", false, "UTC"),
        (std::vector<std::string>{"b", "a"}));
    // A field with no ordering of its own is ignored: by n, b would come first, but the rows come
    // out by id.
    EXPECT_EQ(sorted(R"([{"id":"b","n":1},{"id":"a","n":2}])", "n", false, "UTC"),
              (std::vector<std::string>{"a", "b"}));

    // The rows start in the reverse of the expected order. A title that is not text sorts first,
    // and the others compare without folding case, so "B" comes before "a" and the Chinese title
    // comes last.
    auto titles = rows(
        R"([{"id":"4","title":"中"},{"id":"3","title":"a"},{"id":"2","title":"B"},{"id":"1","title":5}])");
    std::stable_sort(titles.begin(), titles.end(), compare_by_title_then_id);
    EXPECT_EQ(ids(titles), (std::vector<std::string>{"1", "2", "3", "4"}));
    // A row without a date comes first. Rows 1 and 2 share a date and stay in the order they came
    // in.
    auto rules = rows(
        R"([{"id":"1","effectiveDate":"2026-01-02"},{"id":"2","effectiveDate":"2026-01-02"},{"id":"3"}])");
    std::stable_sort(rules.begin(), rules.end(), compare_by_effective_date);
    EXPECT_EQ(ids(rules), (std::vector<std::string>{"3", "1", "2"}));

    // The last number is the column's place in the primary key, with 0 for a column outside it.
    // The result keeps the table's column order and not the key's: owner_id, at place 2, comes
    // before id, at place 1.
    const std::vector<payload::ColumnInfo> columns = {{"owner_id", "TEXT", true, std::nullopt, 2},
                                                      {"note", "TEXT", false, "''", 0},
                                                      {"id", "TEXT", true, std::nullopt, 1}};
    EXPECT_EQ(payload::primary_key_columns(columns), (std::vector<std::string>{"owner_id", "id"}));

    // Row "a" has no text and is skipped, which leaves two results in their input order.
    // Whitespace around a text is accepted.
    const std::vector<payload::LocalCopyRow> copies = {
        {"b", R"({"x":1})"}, {"a", std::nullopt}, {"c", " [1] \n"}};
    auto loaded = payload::parse_local_copies(copies);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->size(), 2u);
    EXPECT_EQ((*loaded)[0].first, "b");
    EXPECT_EQ((*loaded)[1].first, "c");
    // One unreadable text fails the whole call, even after a good row. The column counts within
    // that row's own text: the object ends at 7, and the x is at 9.
    const std::vector<payload::LocalCopyRow> bad = {{"a", R"([1])"}, {"b", R"({"a":1} x)"}};
    EXPECT_EQ(payload::parse_local_copies(bad).error(), "trailing characters at line 1 column 9");
}

}  // namespace
