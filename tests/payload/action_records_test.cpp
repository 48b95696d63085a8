// The action records of every action-based command, read through the command's own argument
// reader (the real dispatcher) and written back as their one compact operation text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_fixture.h"
#include "app/dispatcher.h"
#include "lan_sync/sync_payloads.h"
#include "payload/conversions.h"
#include "payload/decode_test_support.h"
#include "payload/payload.h"
#include "store/backup_list.h"
#include "store/content/content_payloads.h"
#include "store/entities/entity_payloads.h"
#include "store/productivity/productivity_payloads.h"
#include "store/recurrence/recurrence_payloads.h"
#include "store/trash/trash_payloads.h"
#include "store/views/view_payloads.h"

namespace {

// A decoded argument reaches the body, whose answer is anything but the decoder's text.
constexpr const char* kDecodes = "decodes";

// Sends argument text through the dispatcher and sorts the answer into two outcomes: the decoder's
// own message, or the fact that decoding succeeded. What the command body then says is
// deliberately not compared.
class ActionRecords : public AppFixture {
  protected:
    // The decoder's message without the "invalid args `key` for command `name`: " framing, or
    // kDecodes when the arguments reached the body.
    std::string read(std::string_view command, const std::string& args,
                     std::string_view key = "command") {
        // start() is called only while the fixture holds no state.
        auto answer = dispatch_and_wait(state_ ? *state_ : start(), command, args);
        EXPECT_TRUE(answer.handled) << command;
        const std::string prefix =
            "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: ";
        if (answer.result) return kDecodes;
        const std::string& text = answer.result.error();
        // An error without the framing came from past the decoder, so it counts as decoded. `key`
        // must therefore be the argument name the command really reads: with a wrong one, a
        // decoder message would not match the prefix and would be reported as "decodes".
        if (text.rfind(prefix, 0) != 0) return kDecodes;
        return text.substr(prefix.size());
    }

    // The action is pasted in as it stands, which lets a case pass null, a number or an array in
    // its place. "O" and "T" have to satisfy the decoder as texts; a refusal by the body wouldn't
    // change the outcome.
    std::string envelope(std::string_view action) {
        return R"({"command":{"operationId":"O","occurredAt":"T","action":)" + std::string(action) +
               "}}";
    }

    struct Case {
        std::string action;
        std::string result;
    };
    // The cases of one call run in order through read(). One that reaches the body may leave
    // changes behind, so expectations here should rest on decoding alone and not on stored data.
    void check(std::string_view command, const std::vector<Case>& cases) {
        for (const auto& c : cases) {
            EXPECT_EQ(read(command, envelope(c.action)), c.result) << command << " " << c.action;
        }
    }
};

// The fields of a delete action without its tag and braces, in the order in which they are written
// back. It serves as part of a request and as part of an expected text, so reordering it breaks
// the second use. The pairs stand as Y, X to show that the list isn't sorted.
const std::string kDelete =
    R"("targetType":"task","id":"X","expectedVersion":2,"mode":"cascade","confirmAll":false,"expectedTasks":[["Y",0],["X",2]])";

// Covers the tag, the array form, unknown and missing fields, and value types. The decoder judges
// shape and not range: 0 and 5000 recovery days both get through, while 30.0 is refused because a
// floating point number isn't taken as an integer.
TEST_F(ActionRecords, TrashActionsDecodeExactly) {
    // In the array form the tag comes first and isn't counted: ["restore"] has length 0 and
    // ["restore","a","b"] length 2, where 1 is wanted. Too few elements name the variant, too many
    // speak of a sequence. For an unknown field the wording follows the number of known ones: one
    // alone, two joined by "or", more after "one of".
    check(
        "trash_command",
        {
            {"null", "invalid type: null, expected internally tagged enum TrashAction"},
            {R"({"type":"Restore","batchId":"b"})",
             "unknown variant `Restore`, expected one of `settings`, `delete`, `restore`, "
             "`restoreChecked`"},
            {R"(["restore"])",
             "invalid length 0, expected struct variant TrashAction::Restore with 1 element"},
            {R"(["restore","a","b"])", "invalid length 2, expected 1 element in sequence"},
            {R"(["settings",30,0,1])", "invalid length 3, expected 2 elements in sequence"},
            {"[]", "missing field `type`"},
            {R"({"type":"restore","batchId":"b","note":1})",
             "unknown field `note`, expected `batchId`"},
            {R"({"type":"settings","recoveryDays":30,"expectedVersion":0,"note":1})",
             "unknown field `note`, expected `recoveryDays` or `expectedVersion`"},
            {R"({"type":"restoreChecked","batchId":"b","expectedDeletedTasks":[],"note":1})",
             "unknown field `note`, expected `batchId` or `expectedDeletedTasks`"},
            {R"({"type":"delete",)" + kDelete + R"(,"note":1})",
             "unknown field `note`, expected one of `targetType`, `id`, `expectedVersion`, "
             "`mode`, `confirmAll`, `expectedTasks`"},
            {R"({"type":"settings","recoveryDays":30})", "missing field `expectedVersion`"},
            {R"({"type":"settings","recoveryDays":30.0,"expectedVersion":0})",
             "invalid type: floating point `30.0`, expected i64"},
            {R"({"type":"settings","recoveryDays":30,"expectedVersion":null})",
             "invalid type: null, expected i64"},
            {R"({"type":"delete","targetType":"task","id":"X","expectedVersion":2,"mode":"cascade","confirmAll":"false","expectedTasks":[]})",
             "invalid type: string \"false\", expected a boolean"},
            {R"({"type":"delete","targetType":"task","id":"X","expectedVersion":2,"mode":"m","confirmAll":false,"expectedTasks":[["X"]]})",
             "invalid length 1, expected a tuple of size 2"},
            {R"({"type":"delete","targetType":"task","id":"X","expectedVersion":2,"mode":"m","confirmAll":false,"expectedTasks":[["X",1,2]]})",
             "invalid length 3, expected 2 elements in sequence"},
            {R"({"type":"delete","targetType":"task","id":"X","expectedVersion":2,"mode":"m","confirmAll":false,"expectedTasks":[{"id":"X","version":1}]})",
             "invalid type: map, expected a tuple of size 2"},
            {R"({"type":"settings","recoveryDays":0,"expectedVersion":0})", kDecodes},
            {R"({"type":"settings","recoveryDays":5000,"expectedVersion":0})", kDecodes},
            {R"({"type":"delete","targetType":"task","id":"X","expectedVersion":2,"mode":"promote","confirmAll":false,"expectedTasks":[]})",
             kDecodes},
            {R"(["restore","b"])", kDecodes},
        });
}

TEST(ActionTexts, TrashCommandTextIsFixedWhateverTheRequestOrder) {
    struct Case {
        std::string request;
        std::string text;
    };
    // The requests shuffle their keys, add spaces or use the array form, and must still come out
    // in one fixed order as an object with a named tag. Inside the lists the order of the request
    // is kept, so Y stays before X.
    const Case cases[] = {
        {R"({"action":{"expectedTasks":[["Y",0],["X",2]],"confirmAll":false,"mode":"cascade","expectedVersion":2,"id":"X","targetType":"task","type":"delete"},  "occurredAt":"T","operationId":"O"})",
         R"({"operationId":"O","occurredAt":"T","action":{"type":"delete",)" + kDelete + "}}"},
        {R"({"occurredAt":"T","operationId":"O","action":{"expectedVersion":0,"type":"settings","recoveryDays":30}})",
         R"({"operationId":"O","occurredAt":"T","action":{"type":"settings","recoveryDays":30,"expectedVersion":0}})"},
        {R"({"operationId":"O","occurredAt":"T","action":["restore","B"]})",
         R"({"operationId":"O","occurredAt":"T","action":{"type":"restore","batchId":"B"}})"},
        {R"({"operationId":"O","occurredAt":"T","action":{"expectedDeletedTasks":[["X",3]],"batchId":"B","type":"restoreChecked"}})",
         R"({"operationId":"O","occurredAt":"T","action":{"type":"restoreChecked","batchId":"B","expectedDeletedTasks":[["X",3]]}})"},
    };
    for (const auto& c : cases) {
        const std::string text = rewritten<TrashCommand>(c.request);
        EXPECT_EQ(text, c.text);
        // The written text must be a fixed point: reading it and writing it again changes nothing.
        EXPECT_EQ(rewritten<TrashCommand>(text), text) << "read back";
    }
}

// A productivity "task" action with `plan` set to the given value.
std::string task_with_plan(std::string_view plan) {
    // `plan` is raw JSON for the value. The action leaves out arrangeOnCreate and parentId, which
    // may be absent.
    std::string action =
        R"({"type":"task","id":"t","expectedVersion":null,"title":"a","notes":"","projectId":null,)";
    // An empty `plan` drops the key altogether, which is a different request from passing "null";
    // the test below covers both.
    if (!plan.empty()) action += "\"plan\":" + std::string(plan) + ",";
    action +=
        R"("deadline":null,"followUp":null,"priority":4,"waitingFor":"","waitingNote":"","labels":[]})";
    return action;
}

// The plan's tag may be a name or a zero-based index: 0 is date, 1 is instant, and 2 is out of
// range. Each form knows its own fields, so `zone` is refused with a different list for each.
// Dates are read as plain text at this stage, which is why "tomorrow" decodes.
TEST_F(ActionRecords, TimeValuesInsideAProductivityTask) {
    check(
        "productivity_command",
        {
            {task_with_plan(
                 R"({"kind":1,"atUtc":"2026-01-05T08:00:00.000Z","displayTimezone":"Asia/Shanghai"})"),
             kDecodes},
            {task_with_plan(R"({"kind":0,"date":"2026-01-05"})"), kDecodes},
            {task_with_plan(R"({"kind":2,"date":"x"})"),
             "invalid value: integer `2`, expected variant index 0 <= i < 2"},
            {task_with_plan(R"({"kind":"day","date":"x"})"),
             "unknown variant `day`, expected `date` or `instant`"},
            {task_with_plan(R"({"kind":"date","date":"x","zone":"y"})"),
             "unknown field `zone`, expected `date`"},
            {task_with_plan(
                 R"({"kind":"instant","atUtc":"2026-01-05T08:00:00.000Z","displayTimezone":"UTC","zone":"y"})"),
             "unknown field `zone`, expected `atUtc` or `displayTimezone`"},
            {task_with_plan(R"({"kind":"date","date":"tomorrow"})"), kDecodes},
            {task_with_plan("null"), kDecodes},
            {task_with_plan(""), kDecodes},
        });
    // Written back with the tag's name, whatever form the tag came in.
    const std::string text = rewritten<ProductivityCommand>(
        R"({"operationId":"O","occurredAt":"T","action":)" +
        task_with_plan(
            R"({"kind":1,"atUtc":"2026-01-05T08:00:00.000Z","displayTimezone":"Asia/Shanghai"})") +
        "}");
    // Looks just for the plan, since the rest of the task text isn't the point here: kind 1 went
    // in and "instant" must come out.
    EXPECT_NE(
        text.find(
            R"("plan":{"kind":"instant","atUtc":"2026-01-05T08:00:00.000Z","displayTimezone":"Asia/Shanghai"})"),
        std::string::npos)
        << text;
}

TEST(ActionTexts, TaskStatesAndTrashLists) {
    // An empty result from value_error means the value was read. The three ids at the end of a
    // task state may be missing from the object, and `status`, which it doesn't know, is passed
    // over, unlike the unknown fields of an action.
    EXPECT_EQ(value_error<TaskState>(R"({"id":"t","title":"a","version":1,"status":"todo"})"), "");
    EXPECT_EQ(value_error<TaskState>(R"(["t","a",1,"J",null,null])"), "");
    EXPECT_EQ(value_error<TaskState>(R"({"id":"t","title":"a"})"), "missing field `version`");
    // The array form has no names to tell what is missing, so it needs its 6 elements even though
    // three of them may be null.
    EXPECT_EQ(value_error<TaskState>(R"(["t","a",1])"),
              "invalid length 3, expected struct TaskState with 6 elements");
    EXPECT_EQ(value_error<TaskState>("null"), "invalid type: null, expected struct TaskState");
    EXPECT_EQ(value_error<TaskState>(R"("t")"),
              "invalid type: string \"t\", expected struct TaskState");
    // Absent ids are written as null and not dropped, so the text has the same six keys for any
    // task state.
    EXPECT_EQ(
        payload::write_text(TaskState{"t", "a", 1, std::nullopt, std::nullopt, std::nullopt}),
        R"({"id":"t","title":"a","version":1,"projectId":null,"parentTaskId":null,"sectionId":null})");
    EXPECT_EQ(value_error<std::vector<std::string>>(R"(["t",5])"),
              "invalid type: integer `5`, expected a string");
    EXPECT_EQ(value_error<std::vector<payload::TextPair>>(R"([["t"]])"),
              "invalid length 1, expected a tuple of size 2");
    EXPECT_EQ(value_error<std::vector<TaskState>>("null"),
              "invalid type: null, expected a sequence");
}

TEST(ActionTexts, SharedConversions) {
    EXPECT_EQ(payload::write_json(payload::capacity_pair_to_json(std::nullopt)), "null");
    // A missing half keeps its place as null, which is different from a missing pair, written as a
    // bare null above.
    EXPECT_EQ(
        payload::write_json(payload::capacity_pair_to_json(payload::CapacityPair{std::nullopt, 3})),
        "[null,3]");
    EXPECT_EQ(payload::write_json(payload::capacity_pair_to_json(payload::CapacityPair{90, 4})),
              "[90,4]");
    EXPECT_EQ(payload::write_text(payload::TextPair{"a", "b"}), R"(["a","b"])");
    // The keys go in as b, a and come out as a, b: an object is written in key order, not in order
    // of insertion.
    payload::Json columns = payload::Json::object();
    columns["b"] = 1;
    columns["a"] = nullptr;
    EXPECT_EQ(payload::write_json(columns), R"({"a":null,"b":1})");
    // The value 3.0 is whole but still refused, and a quoted number isn't converted either.
    EXPECT_EQ(value_error<std::int64_t>("3.0"), "invalid type: floating point `3.0`, expected i64");
    EXPECT_EQ(value_error<std::int64_t>(R"("3")"), "invalid type: string \"3\", expected i64");
    // This is 2^63, one more than the largest i64. It is reported as an invalid value, not an
    // invalid type, and must not wrap to a negative number.
    EXPECT_EQ(value_error<std::int64_t>("9223372036854775808"),
              "invalid value: integer `9223372036854775808`, expected i64");
    EXPECT_EQ(value_error<ViewQuery>("null"), "invalid type: null, expected struct ViewQuery");
    EXPECT_EQ(value_error<ViewCondition>("null"),
              "invalid type: null, expected struct ViewCondition");
    EXPECT_EQ(value_error<Entity>("null"), "invalid type: null, expected struct Entity");
    // A free JSON value keeps its number form: 1.0 must not turn into 1 when it is copied and
    // written.
    const payload::Json copy = payload::Json::parse(R"({"a":1.0})");
    EXPECT_EQ(payload::write_json(payload::Json(copy)), R"({"a":1.0})");
    EXPECT_EQ(payload::write_text(BackupEntry{"a.db", "/b/a.db", 4096}),
              R"({"name":"a.db","path":"/b/a.db","bytes":4096})");
}

// Weekdays are read as u32, so -1 and 4294967296 (2^32, one past the largest) fail in the decoder.
// An 8 fits the type and gets through; whether it names a weekday is not decided here.
TEST_F(ActionRecords, RecurrenceAndHabitEdgeCases) {
    check(
        "recurrence_command",
        {
            {R"(["stop","a",3,4])", "invalid length 3, expected 2 elements in sequence"},
            {R"({"type":"edit","id":"a","expectedVersion":1,"effectiveDate":"d","title":"t","intervalDays":1,"weekdays":[-1],"timeZone":"UTC","expectedTasks":[],"overwriteOverrides":false})",
             "invalid value: integer `-1`, expected u32"},
            {R"({"type":"edit","id":"a","expectedVersion":1,"effectiveDate":"d","title":"t","intervalDays":1,"weekdays":[4294967296],"timeZone":"UTC","expectedTasks":[],"overwriteOverrides":false})",
             "invalid value: integer `4294967296`, expected u32"},
            {R"({"type":"edit","id":"a","expectedVersion":1,"effectiveDate":"d","title":"t","intervalDays":1,"weekdays":[0],"timeZone":"UTC","expectedTasks":[],"overwriteOverrides":false})",
             kDecodes},
            {R"({"type":"edit","id":"a","expectedVersion":1,"effectiveDate":"d","title":"t","intervalDays":1,"weekdays":[8],"timeZone":"UTC","expectedTasks":[],"overwriteOverrides":false})",
             kDecodes},
            {R"({"type":"edit","id":"a","expectedVersion":1,"effectiveDate":"d","title":"t","intervalDays":1,"weekdays":[],"timeZone":"UTC","expectedTasks":[],"overwriteOverrides":"false"})",
             "invalid type: string \"false\", expected a boolean"},
        });
    // A repeated tag in the argument text: the later one wins, and the edit misses its fields.
    EXPECT_EQ(read("recurrence_command",
                   envelope(R"({"type":"stop","id":"a","expectedVersion":3,"type":"edit"})")),
              "missing field `effectiveDate`");
    // The preview takes the action directly, without the operation envelope, and under the
    // argument name "action", so read() needs that key. A stop decodes here as well as an edit.
    EXPECT_EQ(read("recurrence_edit_preview",
                   R"({"action":{"type":"stop","id":"a","expectedVersion":1}})", "action"),
              kDecodes);

    // The fields of a habit's create action apart from weeklyTarget, which the cases add
    // themselves in order to vary it or put an unknown field behind it.
    const std::string create =
        R"("id":"h","name":"n","startDate":"d","frequency":"daily","weekdays":[],"triggerContext":"","normalVersion":"","minimumVersion":"","notes":"","projectId":null)";
    // An action's tag must be a string: the 1 is refused here, although the plan of a task accepts
    // an index. In the entry case a null status is accepted, but leaving out `note` is not.
    check(
        "habit_command",
        {
            {R"({"type":1})", "invalid type: integer `1`, expected variant identifier"},
            {R"({"type":"entry","id":"h","date":"d","status":null,"timeZone":"UTC","expectedVersion":null})",
             "missing field `note`"},
            {R"({"type":"create",)" + create + R"(,"weeklyTarget":1,"color":1})",
             "unknown field `color`, expected one of `id`, `name`, `startDate`, `frequency`, "
             "`weekdays`, `weeklyTarget`, `triggerContext`, `normalVersion`, "
             "`minimumVersion`, `notes`, `projectId`"},
            {R"({"type":"create",)" + create + R"(,"weeklyTarget":1.0})",
             "invalid type: floating point `1.0`, expected i64"},
        });
}

TEST_F(ActionRecords, ProductivityArrayForms) {
    // The tag and twelve values, id through labels, with the closing bracket left off so that a
    // caller can end the array alone or together with the command around it.
    const std::string twelve = R"(["task","t",null,"a","",null,null,null,null,4,"","",[])";
    // A task has 14 elements and the last two may be left off, so twelve values pass and eleven
    // don't. A zone needs its nulls written out. In the case with title 5 and labels null, the
    // labels are reported: fields are met in key order, and "labels" sorts before "title".
    check(
        "productivity_command",
        {
            {twelve + "]", kDecodes},
            {R"(["task","t",null,"a","",null,null,null,null,4,"",""])",
             "invalid length 11, expected struct variant ProductivityAction::Task with 14 "
             "elements"},
            {R"(["label","L","n"])",
             "invalid length 2, expected struct variant ProductivityAction::Label with 3 "
             "elements"},
            {R"(["zone","UTC"])",
             "invalid length 1, expected struct variant ProductivityAction::Zone with 3 "
             "elements"},
            {R"(["zone","UTC",null,null])", kDecodes},
            {R"(["reorder","p",[],1])", "invalid length 3, expected 2 elements in sequence"},
            {R"({"type":"task","id":"t","expectedVersion":null,"title":5,"notes":"","projectId":null,"deadline":null,"followUp":null,"priority":4,"waitingFor":"","waitingNote":"","labels":null})",
             "invalid type: null, expected a sequence"},
            {"5", "invalid type: integer `5`, expected internally tagged enum ProductivityAction"},
        });
    const std::string text = rewritten<ProductivityCommand>(
        R"({"operationId":"O","occurredAt":"T","action":)" + twelve + "]}");
    // The two elements left off must not appear in the written text, not even as null.
    EXPECT_EQ(text.find("arrangeOnCreate"), std::string::npos) << text;
    EXPECT_EQ(text.find("parentId"), std::string::npos) << text;
}

// The nine elements of a view query in array form, without brackets, so that a case can append a
// tenth.
const std::string kQuery9 = R"("q","task",null,null,false,[],"","",null)";

TEST_F(ActionRecords, ViewReviewAndContentEdgeCases) {
    // Ten elements are too many here and in the save action below, but the wording differs: a
    // query passed as its own argument gives "fewer elements in array", one nested in an action "9
    // elements in sequence".
    EXPECT_EQ(
        read("view_query", R"({"query":["q","task",null,null,false,[],"","",null,1]})", "query"),
        "invalid length 10, expected fewer elements in array");
    check(
        "view_command",
        {
            {R"(["save","v",null,"n",[)" + kQuery9 + R"(,1],false])",
             "invalid length 10, expected 9 elements in sequence"},
            {R"({"type":"save","id":"v","expectedVersion":null,"name":"n","query":null,"followed":false})",
             "invalid type: null, expected struct ViewQuery"},
        });
    EXPECT_EQ(value_error<ViewCondition>(R"({"field":"title","op":"contains","value":4})"),
              "invalid type: integer `4`, expected a string");
    // The mobile filter is carried through as free JSON, so its 1.0 has to come back with the
    // fraction.
    const std::string with_filter = rewritten<ViewQuery>(
        R"({"text":"q","entityType":"task","projectId":null,"status":null,"includeArchived":false,"groups":[],"sort":"","groupBy":"","mobileFilter":{"n":1.0}})");
    EXPECT_NE(with_filter.find(R"("mobileFilter":{"n":1.0})"), std::string::npos) << with_filter;

    // Both periodStart and periodEnd are unknown, the real names being `start` and `end`. Only the
    // first one met is reported, and in key order that is periodEnd, although periodStart comes
    // first in the request.
    check(
        "review_command",
        {
            {R"({"type":"save","id":"r","expectedVersion":null,"periodStart":"a","periodEnd":"b","achievements":"","blockers":"","stopPause":"","nextFocus":"","projectIds":[]})",
             "unknown field `periodEnd`, expected one of `id`, `expectedVersion`, `start`, `end`, "
             "`achievements`, `blockers`, `stopPause`, `nextFocus`, `projectIds`"},
        });
    // Whether a version may be null depends on the action: resolve insists on an integer, while
    // context accepts null and fails only for its missing blockerText. Unknown fields are refused
    // inside a nested output too, with that output's own field list.
    check(
        "content_command",
        {
            {R"({"type":"resolve","captureId":"c","expectedVersion":0,"outputs":[{"id":"o","kind":"task","title":"t","body":"","note":1}],"projectId":null,"newProject":null})",
             "unknown field `note`, expected one of `id`, `kind`, `title`, `body`"},
            {R"({"type":"resolve","captureId":"c","expectedVersion":null,"outputs":[],"projectId":null,"newProject":null})",
             "invalid type: null, expected i64"},
            {R"({"type":"context","projectId":"p","expectedVersion":null,"definitionOfDone":"","reviewDate":null,"nextActionTaskId":null,"lastContext":"","restartHint":""})",
             "missing field `blockerText`"},
        });
}

// The array gives targetType and then targetId; both forms must end in the same written text.
TEST(ActionTexts, LinkArrayFormReadsLikeTheObject) {
    EXPECT_EQ(rewritten<Link>(R"(["project","P"])"),
              rewritten<Link>(R"({"targetType":"project","targetId":"P"})"));
}

TEST(ActionTexts, EntitiesAndBatches) {
    // A key given twice is refused when an entity is read from text, whereas the repeated tag in
    // an action's argument lets the later one win. The comparison stops before the column number,
    // so the test doesn't depend on the exact position.
    const std::string text_error_kind = text_error<Entity>(
        R"({"id":"e","kind":"task","kind":"task","version":1,"deleted":false,"data":{}})");
    EXPECT_EQ(text_error_kind.rfind("duplicate field `kind` at line 1 column ", 0), 0u)
        << text_error_kind;
    // `deleted` is missing as well, but the message names `id`.
    EXPECT_EQ(value_error<Entity>(R"({"kind":"task","version":1,"data":{}})"),
              "missing field `id`");
    // A version of -1 is accepted, as the sign isn't checked when decoding.
    EXPECT_EQ(
        value_error<Entity>(
            R"({"id":"e","kind":"task","version":-1,"deleted":false,"data":{},"createdAt":"c","updatedAt":"u"})"),
        "");
    EXPECT_EQ(
        value_error<Entity>(R"({"id":"e","kind":"task","version":1,"deleted":"false","data":{}})"),
        "invalid type: string \"false\", expected a boolean");
    // A null list is an error and is not read as an empty one.
    EXPECT_EQ(value_error<Batch>(R"({"entities":null,"cursor":0})"),
              "invalid type: null, expected a sequence");
    EXPECT_EQ(value_error<Batch>(R"({"entities":[]})"), "missing field `cursor`");
}

// Here the tag is `kind` and sits in the command beside the operation id, with no nested action.
// The lambda's text therefore begins with the value of `kind` and goes on with the fields.
TEST_F(ActionRecords, WorkspaceEdgeCases) {
    auto workspace = [&](std::string_view kind_and_fields) {
        return read("project_workspace",
                    R"({"command":{"operationId":"O","occurredAt":"T","kind":)" +
                        std::string(kind_and_fields) + "}}");
    };
    // "status" is both the kind and a field of the same command, and the two must not be confused:
    // what is reported is the missing reason.
    EXPECT_EQ(
        workspace(
            R"("status","taskId":"t","expectedVersion":0,"status":"blocked","date":"2026-01-01","timeZone":"UTC")"),
        "missing field `reason`");
    EXPECT_EQ(
        workspace(
            R"("lifecycle","projectId":"p","expectedVersion":0,"status":"active","focused":1,"arrangements":"keep","date":"2026-01-01")"),
        "invalid type: integer `1`, expected a boolean");
    // An entry given as an object must name its dependencies, even when there are none.
    EXPECT_EQ(
        workspace(
            R"("schedule","projectId":"p","expectedPlanVersion":0,"entries":[{"taskId":"a","start":"2026-01-01"}])"),
        "missing field `dependencies`");
    EXPECT_EQ(workspace(R"("schedule","projectId":"p","expectedPlanVersion":0,"entries":null)"),
              "invalid type: null, expected a sequence");
    // The same kind of entry as an array of four: a task id, two nulls and an empty dependency
    // list are enough to decode.
    EXPECT_EQ(
        workspace(
            R"("schedule","projectId":"p","expectedPlanVersion":0,"entries":[["a",null,null,[]]])"),
        kDecodes);
}

}  // namespace
