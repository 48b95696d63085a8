// The record engine over argument values: object and array forms, visiting order, closed and
// open records, numbers, tagged actions, flattened actions and the writers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "payload/decode_test_support.h"
#include "store/inbox/inbox_payloads.h"
#include "store/planning/planning_payloads.h"
#include "store/recurrence/recurrence_payloads.h"
#include "store/workspace/workspace_payloads.h"

namespace {

struct Case {
    const char* name;
    std::function<std::string(std::string_view)> decode;
    std::string input;
    std::string expected;  // "" when it decodes
};

template <class T>
std::string held(std::string_view json) {
    return value_error<T>(json);
}
const auto capture = held<CaptureCommand>;
const auto completion = held<CompletionCommand>;
const auto workspace = held<WorkspaceCommand>;
const auto recurrence = held<RecurrenceCommand>;
const auto plan = held<PlanCommand>;
const auto inbox = held<InboxCommand>;

const std::string seven =
    R"("operationId":"O1","taskId":"T1","planId":"P1","title":"t","executionDate":"2026-01-05","timeZone":"UTC","occurredAt":"2026-01-05T08:00:00.000Z")";
const std::string six_and_bad_title =
    R"("operationId":"O1","taskId":"T1","planId":"P1","title":5,"executionDate":"2026-01-05","timeZone":"UTC","occurredAt":"2026-01-05T08:00:00.000Z")";
const std::string completion_keys =
    R"("operationId":"O2","taskId":"T1","planId":"P1","action":"complete","executionDate":"2026-01-05","timeZone":"UTC","occurredAt":"x")";
const std::string status_keys =
    R"("operationId":"O9","occurredAt":"2026-01-05T08:00:00.000Z","taskId":"T1","expectedVersion":1,"status":"todo","reason":"","date":"2026-01-05","timeZone":"UTC")";

std::string with(const std::string& keys, const std::string& extra) {
    return "{" + keys + (extra.empty() ? "" : "," + extra) + "}";
}

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"null record", capture, "null", "invalid type: null, expected struct CaptureCommand"},
        {"string record", capture, R"("abc")",
         "invalid type: string \"abc\", expected struct CaptureCommand"},
        {"six strings", capture, R"(["a","b","c","d","e","f"])",
         "invalid length 6, expected struct CaptureCommand with 7 elements"},
        {"eight strings", capture, R"(["a","b","c","d","e","f","g","h"])",
         "invalid length 8, expected fewer elements in array"},
        {"bad element before length", capture, R"(["a","b","c",4,"e","f","g","h"])",
         "invalid type: integer `4`, expected a string"},
        {"seven strings", capture, R"(["a","b","c","d","e","f","g"])", ""},
        {"unknown key listed", capture, with(seven, R"("source":"x")"),
         "unknown field `source`, expected one of `operationId`, `taskId`, `planId`, `title`, "
         "`executionDate`, `timeZone`, `occurredAt`"},
        {"unknown key sorting first wins", capture, with(six_and_bad_title, R"("aaa":1)"),
         "unknown field `aaa`, expected one of `operationId`, `taskId`, `planId`, `title`, "
         "`executionDate`, `timeZone`, `occurredAt`"},
        {"bad value sorting first wins", capture, with(six_and_bad_title, R"("zzz":1)"),
         "invalid type: integer `5`, expected a string"},
        {"first missing in declared order", capture, R"({"title":"t","timeZone":"UTC"})",
         "missing field `operationId`"},
        {"float i64", completion, with(completion_keys, R"("expectedVersion":1.0)"),
         "invalid type: floating point `1.0`, expected i64"},
        {"above i64", completion, with(completion_keys, R"("expectedVersion":9223372036854775808)"),
         "invalid value: integer `9223372036854775808`, expected i64"},
        {"string i64", completion, with(completion_keys, R"("expectedVersion":"3")"),
         "invalid type: string \"3\", expected i64"},
        {"negative i64", completion, with(completion_keys, R"("expectedVersion":-1)"), ""},
        {"exponent i64", completion, with(completion_keys, R"("expectedVersion":1e2)"),
         "invalid type: floating point `100.0`, expected i64"},
        {"completion id never missing", completion, with(completion_keys, R"("expectedVersion":0)"),
         ""},
        {"completion id typed", completion,
         with(completion_keys, R"("expectedVersion":0,"completionId":5)"),
         "invalid type: integer `5`, expected a string"},
        {"workspace array", workspace, R"(["a","b"])",
         "invalid type: sequence, expected struct WorkspaceCommand"},
        {"workspace empty", workspace, "{}", "missing field `operationId`"},
        {"workspace kind 4", workspace, with(status_keys, R"("kind":4)"),
         "invalid value: integer `4`, expected variant index 0 <= i < 4"},
        {"workspace kind text case", workspace, with(status_keys, R"("kind":"Status")"),
         "unknown variant `Status`, expected one of `lifecycle`, `move`, `status`, `schedule`"},
        {"workspace kind negative", workspace, with(status_keys, R"("kind":-1)"),
         "invalid type: integer `-1`, expected variant identifier"},
        {"workspace nested action", workspace,
         R"({"operationId":"a","occurredAt":"b","action":{"kind":"status"}})",
         "missing field `kind`"},
        {"workspace status with action key", workspace,
         with(status_keys, R"("kind":"status","action":1)"),
         "unknown field `action`, expected one of `taskId`, `expectedVersion`, `status`, "
         "`reason`, `date`, `timeZone`"},
        {"workspace own key typed first", workspace, R"({"operationId":7,"kind":"zzz"})",
         "invalid type: integer `7`, expected a string"},
        {"workspace occurredAt missing before kind", workspace, R"({"operationId":"a"})",
         "missing field `occurredAt`"},
        {"schedule entry too long in body", workspace,
         R"({"operationId":"a","occurredAt":"b","kind":"schedule","projectId":"p","expectedPlanVersion":1,"entries":[["t",null,null,[],5]]})",
         "invalid length 5, expected 4 elements in sequence"},
        {"schedule entry too short in body", workspace,
         R"({"operationId":"a","occurredAt":"b","kind":"schedule","projectId":"p","expectedPlanVersion":1,"entries":[["t",null,null]]})",
         "invalid length 3, expected struct ScheduleEntry with 4 elements"},
        {"unknown variant", recurrence,
         R"({"operationId":"o","occurredAt":"t","action":{"type":"archive","id":"x"}})",
         "unknown variant `archive`, expected one of `edit`, `create`, `expand`, `stop`"},
        {"tag missing", recurrence, R"({"operationId":"o","occurredAt":"t","action":{"id":"x"}})",
         "missing field `type`"},
        {"tag as number", recurrence,
         R"({"operationId":"o","occurredAt":"t","action":{"type":3,"id":"x"}})",
         "invalid type: integer `3`, expected variant identifier"},
        {"action a string", recurrence, R"({"operationId":"o","occurredAt":"t","action":"stop"})",
         "invalid type: string \"stop\", expected internally tagged enum RecurrenceAction"},
        {"variant closed", recurrence,
         R"({"operationId":"o","occurredAt":"t","action":{"type":"stop","id":"x","expectedVersion":1,"note":""}})",
         "unknown field `note`, expected `id` or `expectedVersion`"},
        {"variant missing", recurrence,
         R"({"operationId":"o","occurredAt":"t","action":{"type":"stop","expectedVersion":3}})",
         "missing field `id`"},
        {"variant array short", recurrence, R"(["o","t",["stop","a"]])",
         "invalid length 1, expected struct variant RecurrenceAction::Stop with 2 elements"},
        {"variant array long", recurrence, R"(["o","t",["stop","a",3,4]])",
         "invalid length 3, expected 2 elements in sequence"},
        {"variant array empty", recurrence, R"(["o","t",[]])", "missing field `type`"},
        {"envelope short", recurrence, R"(["o","t"])",
         "invalid length 2, expected struct RecurrenceCommand with 3 elements"},
        {"envelope long", recurrence, R"(["o","t",["stop","a",3],4])",
         "invalid length 4, expected fewer elements in array"},
        {"usize negative", recurrence,
         R"({"operationId":"o","occurredAt":"t","action":{"type":"expand","id":"x","through":"d","batchSize":-1}})",
         "invalid value: integer `-1`, expected usize"},
        {"u32 negative", recurrence,
         R"({"operationId":"o","occurredAt":"t","action":["create","i","t",null,"d",1,[-1]]})",
         "invalid value: integer `-1`, expected u32"},
        {"u32 too large", recurrence,
         R"({"operationId":"o","occurredAt":"t","action":["create","i","t",null,"d",1,[4294967296]]})",
         "invalid value: integer `4294967296`, expected u32"},
        {"u32 float", recurrence,
         R"({"operationId":"o","occurredAt":"t","action":["create","i","t",null,"d",1,[2.5]]})",
         "invalid type: floating point `2.5`, expected u32"},
        {"pair not array", recurrence,
         R"(["o","t",["edit","i",1,"d","t",1,[],"UTC",[{"a":1}],true]])",
         "invalid type: map, expected a tuple of size 2"},
        {"pair short", recurrence, R"(["o","t",["edit","i",1,"d","t",1,[],"UTC",[["a"]],true]])",
         "invalid length 1, expected a tuple of size 2"},
        {"pair long in body", recurrence,
         R"(["o","t",["edit","i",1,"d","t",1,[],"UTC",[["a",1,2]],true]])",
         "invalid length 3, expected 2 elements in sequence"},
        {"habit changes null", plan,
         R"({"operationId":"o","date":"d","occurredAt":"t","changes":[],"habitChanges":null})",
         "invalid type: null, expected a sequence"},
        {"changes element kind", plan,
         R"({"operationId":"o","date":"d","occurredAt":"t","changes":[5]})",
         "invalid type: integer `5`, expected struct PlanChange"},
        {"plan change of five", plan, R"(["o","d","t",[["t","p",0,true,null]]])",
         "invalid length 5, expected struct PlanChange with 8 elements"},
        {"plan change of nine", plan, R"(["o","d","t",[["t","p",0,true,null,1,"m",1,2]]])",
         "invalid length 9, expected fewer elements in array"},
        {"plan change of six", plan, R"(["o","d","t",[["t","p",0,true,null,1]]])", ""},
        {"boolean not a number", plan,
         R"(["o","d","t",[{"taskId":"t","planId":"p","expectedVersion":0,"isFocus":1,"focusRank":0}]])",
         "invalid type: integer `1`, expected a boolean"},
        {"empty inbox array", inbox, "[]",
         "invalid length 0, expected struct InboxCommand with 4 elements"},
    };
    return all;
}

TEST(PayloadEngine, DecodesAndRefusesAsDeclared) {
    for (const Case& c : cases()) {
        EXPECT_EQ(c.decode(c.input), c.expected) << c.name << ": " << c.input;
    }
}

TEST(PayloadEngine, ArrayFormEqualsObjectForm) {
    auto a = payload::decode_value<CaptureCommand>(nlohmann::json::parse(
        R"(["O1","T1","P1","t","2026-01-05","UTC","2026-01-05T08:00:00.000Z"])"));
    auto o = payload::decode_value<CaptureCommand>(nlohmann::json::parse("{" + seven + "}"));
    ASSERT_TRUE(a && o);
    EXPECT_EQ(payload::write_text(*a), payload::write_text(*o));
}

TEST(PayloadEngine, LastDuplicateOfAnArgumentStands) {
    auto o = payload::decode_value<InboxCommand>(nlohmann::json::parse(
        R"({"operationId":"a","taskId":"t","title":"first","title":"second","occurredAt":"x"})"));
    ASSERT_TRUE(o);
    EXPECT_EQ(o->title, "second");
}

TEST(PayloadEngine, PayloadTextsAreRewrittenInDeclaredOrder) {
    struct Row {
        std::function<std::string(std::string_view)> write;
        std::string input;
        std::string text;
    };
    const std::vector<Row> rows = {
        {rewritten<CompletionCommand>,
         R"({ "occurredAt":"2026-01-05T09:00:00.000Z", "timeZone":"Asia/Shanghai","executionDate":"2026-01-05",
              "expectedVersion":0,"action":"complete","planId":"P1","taskId":"T1","operationId":"O2"})",
         R"({"operationId":"O2","taskId":"T1","planId":"P1","action":"complete","expectedVersion":0,"completionId":null,"executionDate":"2026-01-05","timeZone":"Asia/Shanghai","occurredAt":"2026-01-05T09:00:00.000Z"})"},
        {rewritten<CaptureCommand>,
         "{\"operationId\":\"O\",\"taskId\":\"T\",\"planId\":\"P\",\"title\":"
         "\"a\\\"b\\n\\u0001买菜\","
         "\"executionDate\":\"d\",\"timeZone\":\"z\",\"occurredAt\":\"t\"}",
         "{\"operationId\":\"O\",\"taskId\":\"T\",\"planId\":\"P\",\"title\":"
         "\"a\\\"b\\n\\u0001买菜\","
         "\"executionDate\":\"d\",\"timeZone\":\"z\",\"occurredAt\":\"t\"}"},
        {rewritten<WorkspaceCommand>, with(status_keys, R"("kind":2)"),
         R"({"operationId":"O9","occurredAt":"2026-01-05T08:00:00.000Z","kind":"status","taskId":"T1","expectedVersion":1,"status":"todo","reason":"","date":"2026-01-05","timeZone":"UTC"})"},
        {rewritten<RecurrenceCommand>, R"(["op-1","2026-01-05T08:00:00Z",["stop","tpl-1",3]])",
         R"({"operationId":"op-1","occurredAt":"2026-01-05T08:00:00Z","action":{"type":"stop","id":"tpl-1","expectedVersion":3}})"},
        {rewritten<PlanCommand>,
         R"({"operationId":"O5","date":"2026-01-05","occurredAt":"t","habitChanges":[],"changes":[{"taskId":"T1","planId":"P1","expectedVersion":0,"isFocus":true,"focusRank":1,"dayPeriod":null,"dayRank":2}]})",
         R"({"operationId":"O5","date":"2026-01-05","occurredAt":"t","changes":[{"taskId":"T1","planId":"P1","expectedVersion":0,"isFocus":true,"estimatedMinutes":null,"focusRank":1,"dayRank":2}]})"},
    };
    for (const Row& r : rows) EXPECT_EQ(r.write(r.input), r.text) << r.input;
}

TEST(PayloadEngine, ValueFormListsKeysInByteOrder) {
    nlohmann::json v = nlohmann::json::object();
    v["a"] = 1;
    v["B"] = 2;
    v["中"] = 3;
    EXPECT_EQ(payload::write_json(v), R"({"B":2,"a":1,"中":3})");
    auto change = payload::decode_value<PlanChange>(nlohmann::json::parse(
        R"({"taskId":"t","planId":"p","expectedVersion":0,"isFocus":false,"focusRank":0})"));
    ASSERT_TRUE(change);
    EXPECT_EQ(
        payload::write_json(payload::to_value(*change)),
        R"({"estimatedMinutes":null,"expectedVersion":0,"focusRank":0,"isFocus":false,"planId":"p","taskId":"t"})");
}

TEST(PayloadEngine, ValuesAreDescribedForMessages) {
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"null", "null"},
        {"true", "boolean `true`"},
        {"42", "integer `42`"},
        {"-7", "integer `-7`"},
        {"1.5", "floating point `1.5`"},
        {"2.0", "floating point `2.0`"},
        {"1e20", "floating point `100000000000000000000.0`"},
        {"18446744073709551616", "floating point `18446744073709552000.0`"},
        {"0.1", "floating point `0.1`"},
        {R"("a\"b\\c\n\t")", R"(string "a\"b\\c\n\t")"},
        {"[]", "sequence"},
        {"{}", "map"},
    };
    for (const auto& [json, text] : rows) {
        EXPECT_EQ(payload::describe_value(*payload::parse_json_text(json)), text) << json;
    }
}

TEST(PayloadEngine, OwnEqualityKeepsNumberKinds) {
    auto v = [](const char* t) { return *payload::parse_json_text(t); };
    EXPECT_FALSE(payload::json_value_eq(v("1"), v("1.0")));
    EXPECT_TRUE(nlohmann::json(1) == nlohmann::json(1.0));  // why the library's == is not used
    EXPECT_TRUE(payload::json_value_eq(v(R"({"a":[1,-2,1.5]})"), v(R"({ "a" : [1, -2, 1.5] })")));
    EXPECT_TRUE(payload::json_value_eq(nlohmann::json(std::int64_t{3}), v("3")));
    EXPECT_FALSE(payload::json_value_eq(v(R"({"a":1})"), v(R"({"b":1})")));
}

TEST(PayloadEngine, ListReservationIsCapped) {
    EXPECT_EQ(payload::detail::list_reserve(10, 4), 10u);
    EXPECT_EQ(payload::detail::list_reserve(std::size_t{1} << 40, 4), 262144u);
}

}  // namespace
