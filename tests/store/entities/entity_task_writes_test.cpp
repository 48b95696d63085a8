/*
 * Checks what applying a capture or task entity writes beside its own row: resolutions and
 * retained outputs for captures; labels, plan items and execution records for tasks. The tests
 * prepare rows with SQL, pass an entity through apply(), which gives back the error text or an
 * empty string, and compare the tables afterwards. Many ids and times are expected literally
 * because they are derived from the entity, which is what makes applying the same entity again
 * land on the same rows. The last part calls the small helper functions directly, without a
 * database.
 */
#include "store/entities/entity_task_writes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "store/entities/entity_apply.h"
#include "store/entities/entity_apply_fixture.h"
#include "store/entity_identity/record_uuid.h"
#include "store/json_values.h"

namespace {

using namespace entity_apply_test;
using nlohmann::json;

// The fixture stores one row for each of the ids down to kDeletedTask; kStored is used by the
// tests that put a resolution in place themselves.
constexpr const char* kCapture = "33333333-3333-3333-3333-333333333333";
constexpr const char* kOtherCapture = "33333333-3333-3333-3333-000000000002";
constexpr const char* kOutput = "44444444-4444-4444-4444-444444444444";
constexpr const char* kOtherCapturesRecord = "44444444-4444-4444-4444-000000000002";
constexpr const char* kDeletedRecord = "44444444-4444-4444-4444-000000000003";
constexpr const char* kTask = "11111111-1111-1111-1111-111111111111";
constexpr const char* kDeletedTask = "11111111-1111-1111-1111-000000000003";
constexpr const char* kStored = "99999999-9999-9999-9999-999999999999";
// The resolution id that follows from kCapture with kOutput as its single output; the
// ResolveMobileResolution test checks the same value without a database. A change to the
// derivation would give stored resolutions new ids on the next application.
constexpr const char* kDerivedForOutput = "8487ab63-49d7-50bd-8bdb-b87fd864fc78";
constexpr const char* kCompletionAt3 = "7f4584a1-4804-57b9-88cb-da078837e416";

// The version is pasted in as raw JSON, so a test can pass "0" or "1.5", and an empty string
// leaves the member out altogether.
std::string output(const std::string& id, const std::string& kind = "record",
                   const std::string& version = "1") {
    return R"({"id":")" + id + R"(","kind":")" + kind + "\"" +
           (version.empty() ? "" : ",\"version\":" + version) + "}";
}

// The text starts as "[", so its length tells whether an item is already in it and a comma is due;
// no items give "[]".
std::string outputs_of(const std::vector<std::string>& items) {
    std::string text = "[";
    for (const auto& item : items) text += (text.size() > 1 ? "," : "") + item;
    return text + "]";
}

// A capture with its outputs: a record and a task made from it, a deleted record and a deleted
// task made from it, and a record of another capture.
class CaptureTaskWrites : public ApplyWorkspace {
  protected:
    void SetUp() override {
        // The base class has to set up the workspace first, since the statements below need its
        // database.
        ApplyWorkspace::SetUp();
        for (const char* capture : {kCapture, kOtherCapture})
            sql(std::string("INSERT INTO captures(id,owner_id,raw_text,created_at) VALUES('") +
                capture + "','o','idea','c')");
        // The last argument is an SQL literal: NULL unquoted for a living record, a quoted text
        // for a deleted one.
        record(kOutput, kCapture, "NULL");
        record(kOtherCapturesRecord, kOtherCapture, "NULL");
        record(kDeletedRecord, kCapture, "'d'");
        task(kTask, kOwner);
        task(kDeletedTask, kOwner, "'d'");
        // There is no WHERE, so both tasks, the living and the deleted one, get the title, the
        // notes and the source capture. This must come after they are inserted.
        sql(std::string("UPDATE tasks SET title='T',notes='tn',source_capture_id='") + kCapture +
            "'");
    }
    void record(const std::string& id, const std::string& capture, const std::string& deleted) {
        sql("INSERT INTO records(id,owner_id,title,body,record_type,source_capture_id,created_at,"
            "updated_at,deleted_at) VALUES('" +
            id + "','o','R','rb','note','" + capture + "','c','u'," + deleted + ")");
    }
    std::string apply_capture(const std::string& data) {
        return apply(make_entity("capture", kCapture, data));
    }
    // `extra` is pasted in behind the outputs and so has to bring its own leading comma.
    std::string clarified(const std::string& outputs, const std::string& extra = "") {
        return apply_capture(R"({"status":"clarified","outputs":)" + outputs + extra + "}");
    }
    // Gives for example "pending|NULL|0": state, resolution and retained flag of kCapture, with
    // the other capture left out.
    std::string capture_row() {
        return first_row(std::string("SELECT state,resolution_id,retained_outputs FROM captures "
                                     "WHERE id='") +
                         kCapture + "'");
    }
    // Leaves exactly one resolution. It is stored as undone and kept, with "old" as creation time,
    // so a test can see which of these an application resets and which it leaves.
    void stored_resolution(const std::string& outputs_text) {
        sql("DELETE FROM resolutions; INSERT INTO resolutions(id,capture_id,outputs,created_at,"
            "undone_at,kept) VALUES('" +
            std::string(kStored) + "','" + kCapture + "','" + outputs_text + "','old','u',1)");
    }
};

TEST_F(CaptureTaskWrites, ClarificationChecksItsOutputs) {
    // One hundred outputs are the most that is accepted. The list repeats a single output, so
    // repeating one is not refused either.
    std::vector<std::string> hundred(100, output(kOutput));
    std::vector<std::string> too_many(101, output(kOutput));
    struct Case {
        std::string data;
        std::string error;
    };
    // An id that is no UUID is an id error. The one without hyphens passes that check but equals
    // no stored id, so it is missing, as is a record's id looked up under "task". A record of
    // another capture and a version that is 0, 1.5 or absent are reference errors. Deleted outputs
    // are accepted.
    const std::vector<Case> cases = {
        {R"({"status":"clarified","outputs":)" + outputs_of(too_many) + "}", kOutputsInvalid},
        {R"({"status":"clarified","outputs":[]})", kOutputsInvalid},
        {R"({"status":"clarified","outputs":"x"})", kOutputsInvalid},
        {R"({"status":"clarified"})", kOutputsInvalid},
        {R"({"state":"processed","outputs":[]})", kOutputsInvalid},
        {R"({"status":"clarified","outputs":)" + outputs_of(hundred) + "}", ""},
        {R"({"status":"clarified","outputs":[)" + output("x") + "]}", kOutputIdInvalid},
        {R"({"status":"clarified","outputs":[)" + output(kOutput, "note") + "]}",
         kOutputKindInvalid},
        {R"({"status":"clarified","outputs":[)" + output("44444444444444444444444444444444") + "]}",
         kOutputMissing},
        {R"({"status":"clarified","outputs":[)" + output(kOtherCapturesRecord) + "]}",
         kOutputReferenceInvalid},
        {R"({"status":"clarified","outputs":[)" + output(kOutput, "record", "0") + "]}",
         kOutputReferenceInvalid},
        {R"({"status":"clarified","outputs":[)" + output(kOutput, "record", "1.5") + "]}",
         kOutputReferenceInvalid},
        {R"({"status":"clarified","outputs":[)" + output(kOutput, "record", "") + "]}",
         kOutputReferenceInvalid},
        {R"({"status":"clarified","outputs":[)" + output(kOutput, "task") + "]}", kOutputMissing},
        {R"({"status":"clarified","outputs":[)" + output(kDeletedRecord) + "]}", ""},
        {R"({"status":"clarified","outputs":[)" + output(kOutput) + "," +
             output(kDeletedTask, "task") + "]}",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data.substr(0, 200));
        // Each case starts from an unresolved capture; otherwise an accepted case would leave its
        // resolution behind for the next.
        sql("DELETE FROM resolutions; UPDATE captures SET state='pending',resolution_id=NULL");
        EXPECT_EQ(apply_capture(c.data), c.error);
        // A refused clarification must leave nothing behind, neither a resolution nor a changed
        // state.
        EXPECT_EQ(first_row("SELECT count(*) FROM resolutions"), c.error.empty() ? "1" : "0");
        // Nine characters are enough for both outcomes: "processed" has nine letters, and
        // "pending|N" takes in the first letter of NULL, which shows that no resolution was
        // linked.
        EXPECT_EQ(capture_row().substr(0, 9), c.error.empty() ? "processed" : "pending|N");
    }
}

TEST_F(CaptureTaskWrites, ClarificationStoresItsResolution) {
    // Set to 1 first, so that the 0 expected below proves the clarification cleared it.
    sql(std::string("UPDATE captures SET retained_outputs=1 WHERE id='") + kCapture + "'");
    ASSERT_EQ(clarified(outputs_of({output(kOutput)})), "");
    EXPECT_EQ(capture_row(), std::string("processed|") + kDerivedForOutput + "|0");
    // The dump marks text with "t:" and integers with "i:". Title and body were not sent: they are
    // taken from the stored record. The creation time is the entity's update time.
    EXPECT_EQ(dump("SELECT id,capture_id,outputs,created_at,undone_at,kept FROM resolutions"),
              std::string("t:") + kDerivedForOutput + "|t:" + kCapture +
                  R"(|t:[{"body":"rb","id":")" + kOutput + R"(","kind":"record","title":"R"}]|t:)" +
                  kUpdated + "|NULL|i:0|\n");

    // Without `status`, a processed state clarifies; a task's notes are its body.
    sql("DELETE FROM resolutions");
    ASSERT_EQ(apply_capture(R"({"state":"processed","outputs":)" +
                            outputs_of({output(kTask, "task", "2")}) + "}"),
              "");
    EXPECT_EQ(first_row("SELECT outputs FROM resolutions"),
              std::string(R"([{"body":"tn","id":")") + kTask + R"(","kind":"task","title":"T"}])");

    // Neither `status` nor `outputs`: nothing is written, whatever the state says.
    sql("DELETE FROM resolutions; UPDATE captures SET state='pending',resolution_id=NULL");
    ASSERT_EQ(
        apply_capture(R"({"state":"processed","resolutionId":")" + std::string(kStored) + "\"}"),
        "");
    EXPECT_EQ(first_row("SELECT count(*) FROM resolutions"), "0");
    EXPECT_EQ(capture_row(), "pending|NULL|0");
}

TEST_F(CaptureTaskWrites, GivenResolutionIdIsKeptOnlyForTheSameOutputs) {
    // Two outputs of different kinds, so that their order and both tables come into play.
    const std::string pair = outputs_of({output(kOutput), output(kTask, "task")});
    // The id expected wherever the given one is not used, worked out by the function the
    // application relies on rather than written as a literal.
    std::string derived =
        resolve_mobile_resolution(std::nullopt, kCapture, json::parse(pair).get<json::array_t>());
    // Ids without kinds or versions: the match with the sent outputs rests on the ids alone.
    const std::string same =
        std::string(R"([{"id":")") + kOutput + R"("},{"id":")" + kTask + "\"}]";
    const std::string swapped =
        std::string(R"([{"id":")") + kTask + R"("},{"id":")" + kOutput + "\"}]";
    struct Case {
        std::string stored;  // empty: no stored resolution
        std::string given;
        std::string chosen;
    };
    // Swapped outputs and a stored text that is not a list both count as other outputs, so the
    // derived id is taken. With nothing stored there is no conflict and the given id stands. "x"
    // is no UUID and is passed over, while the form in braces is one and is kept with its braces.
    const std::vector<Case> cases = {
        {same, kStored, kStored},
        {swapped, kStored, derived},
        {"{}", kStored, derived},
        {"", kStored, kStored},
        {same, "x", derived},
        {same, std::string("{") + kStored + "}", std::string("{") + kStored + "}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored + " " + c.given);
        sql("DELETE FROM resolutions");
        if (!c.stored.empty()) stored_resolution(c.stored);
        ASSERT_EQ(clarified(pair, R"(,"resolutionId":")" + c.given + "\""), "");
        EXPECT_EQ(capture_row(), "processed|" + c.chosen + "|0");
        // The id linked from the capture must name exactly one stored resolution.
        EXPECT_EQ(first_row("SELECT count(*) FROM resolutions WHERE id='" + c.chosen + "'"), "1");
    }

    // The replay rewrites the stored row in place: its capture and creation time stay.
    stored_resolution(same);
    ASSERT_EQ(clarified(pair, R"(,"resolutionId":")" + std::string(kStored) + "\""), "");
    // The second output is the task, so its body "tn" shows that the stored outputs, which held
    // ids only, were filled in anew. The undo marks set by the helper are gone.
    EXPECT_EQ(dump("SELECT capture_id,created_at,undone_at,kept,json_array_length(outputs),"
                   "json_extract(outputs,'$[1].body') FROM resolutions"),
              std::string("t:") + kCapture + "|t:old|NULL|i:0|i:2|t:tn|\n");
}

TEST_F(CaptureTaskWrites, UndoMarksTheResolutionAndKeepsWhatStillLives) {
    // The update time can be passed in, so that two undos can be told apart by the time they would
    // store.
    auto undo = [&](const std::string& members, const std::string& updated = kUpdated) {
        Entity entity = make_entity("capture", kCapture, R"({"status":"inbox")" + members + "}");
        entity.updated_at = updated;
        return apply(entity);
    };
    stored_resolution(outputs_of({}));
    // Turns the helper's resolution into one in force: not undone, nothing kept, and linked from a
    // processed capture.
    sql(std::string("UPDATE resolutions SET undone_at=NULL,kept=0;"
                    "UPDATE captures SET state='processed',resolution_id='") +
        kStored + "' WHERE id='" + kCapture + "'");
    const std::string resolution_row = "SELECT undone_at,kept FROM resolutions";

    ASSERT_EQ(
        undo(R"(,"lastOutputs":[)" + output(kDeletedRecord) + "," + output(kTask, "task") + "]"),
        "");
    // The record is deleted but the task still lives, and one living output is enough to set the
    // flag. The link to the resolution stays after the undo.
    EXPECT_EQ(capture_row(), std::string("pending|") + kStored + "|1");
    EXPECT_EQ(first_row(resolution_row), std::string(kUpdated) + "|1");

    // A second undo keeps the first time; nothing that lives is left.
    ASSERT_EQ(undo(R"(,"lastOutputs":[)" + output(kDeletedRecord) + "," +
                       output(kDeletedTask, "task") + "," + output(kTask, "record") + "]",
                   "2024-04-01T00:00:00Z"),
              "");
    // The living task is named here under the kind "record", and no record has its id, so it does
    // not count as living.
    EXPECT_EQ(capture_row(), std::string("pending|") + kStored + "|0");
    EXPECT_EQ(first_row(resolution_row), std::string(kUpdated) + "|0");

    // Both flags are set again so that the zeros expected below must come from the next
    // application.
    sql("UPDATE resolutions SET kept=1; UPDATE captures SET retained_outputs=1");
    // Without a status, the presence of outputs is enough to have the entity handled; with no
    // processed state it works as an undo, and an empty list keeps nothing.
    ASSERT_EQ(apply_capture(R"({"outputs":[]})"), "");
    EXPECT_EQ(capture_row(), std::string("pending|") + kStored + "|0");
    EXPECT_EQ(first_row(resolution_row), std::string(kUpdated) + "|0");
}

TEST_F(CaptureTaskWrites, ReclarifyingAnUndoneCaptureRevivesItsResolution) {
    // The same list is used for all three steps, so both clarifications derive the same resolution
    // id and the second finds the undone row.
    const std::string one = outputs_of({output(kOutput)});
    ASSERT_EQ(clarified(one), "");
    ASSERT_EQ(apply_capture(R"({"status":"inbox","lastOutputs":)" + one + "}"), "");
    EXPECT_EQ(first_row("SELECT undone_at,kept FROM resolutions"), std::string(kUpdated) + "|1");
    ASSERT_EQ(clarified(one), "");
    // A single row, no longer undone: the resolution was revived and not written a second time
    // beside the old one.
    EXPECT_EQ(dump("SELECT id,undone_at,kept FROM resolutions"),
              std::string("t:") + kDerivedForOutput + "|NULL|i:0|\n");
    EXPECT_EQ(capture_row(), std::string("processed|") + kDerivedForOutput + "|0");
}

// --- tasks -------------------------------------------------------------------------------------

Entity task_entity(const std::string& members, bool deleted = false) {
    // Members are passed without the outer braces, so tests can join several of them with commas.
    return make_entity("task", kTask, "{" + members + "}", deleted);
}

// Ordered by label id: derived ids are hexadecimal and sort before "label-a", whatever the order
// of the tags was.
const std::string kTaskLabels =
    std::string("SELECT label_id FROM task_labels WHERE task_id='") + kTask + "' ORDER BY label_id";

TEST_F(CaptureTaskWrites, TagsReplaceTheTaskLabels) {
    // No label is called "b" yet, so its id is derived from the name; "a" exists and keeps its
    // stored id "label-a".
    const std::string derived_b = derive_record_uuid("label", json("b"));
    // The task starts with "z" attached, which shows below that tags replace the old labels
    // instead of adding to them.
    sql(std::string("INSERT INTO labels(id,owner_id,name) VALUES('label-a','o','a'),"
                    "('label-z','o','z');"
                    "INSERT INTO task_labels VALUES('") +
        kTask + "','label-z')");
    ASSERT_EQ(apply(task_entity(R"("tags":["a","b"])")), "");
    EXPECT_EQ(dump(kTaskLabels), "t:" + derived_b + "|\nt:label-a|\n");
    // Three labels: "a", "z" and the new "b". Detaching "z" from the task did not delete the label
    // itself.
    EXPECT_EQ(first_row("SELECT count(*) FROM labels"), "3");

    ASSERT_EQ(apply(task_entity(R"("tags":["Work"])")), "");
    // "Work" was not stored either, so its label is created with a derived id, the workspace's
    // owner and version 0, as the next check shows.
    EXPECT_EQ(dump(kTaskLabels), "t:aa245c8c-119f-573a-96cd-df26a233aa1d|\n");
    EXPECT_EQ(first_row("SELECT owner_id,name,version FROM labels WHERE "
                        "id='aa245c8c-119f-573a-96cd-df26a233aa1d'"),
              "o|Work|0");

    // A missing member, a bare text and null all leave the labels as they are; clearing them takes
    // an empty list.
    for (const char* kept : {R"("title":"x")", R"("tags":"a")", R"("tags":null)"}) {
        SCOPED_TRACE(kept);
        ASSERT_EQ(apply(task_entity(kept)), "");
        EXPECT_EQ(dump(kTaskLabels), "t:aa245c8c-119f-573a-96cd-df26a233aa1d|\n");
    }

    ASSERT_EQ(apply(task_entity(R"("tags":[])")), "");
    EXPECT_EQ(dump(kTaskLabels), "");
    EXPECT_EQ(first_row("SELECT count(*) FROM labels"), "4");

    // The list is worked through in order: "a" is attached before the number is refused, and "z"
    // after it is not reached.
    EXPECT_EQ(apply(task_entity(R"("tags":["a",1,"z"])")), kTagInvalid);
    EXPECT_EQ(dump(kTaskLabels), "t:label-a|\n");
}

// Ordered by date rather than by id, so the expected rows read as a timeline.
const std::string kPlanItems = std::string(
                                   "SELECT id,execution_date,time_zone,created_at,removed "
                                   "FROM daily_plan_items WHERE task_id='") +
                               kTask + "' ORDER BY execution_date";
// The id an item created for kTask on 2024-05-02 gets; it is the same in each test that plans this
// day.
constexpr const char* kPlannedOn0502 = "fae164c2-8a1b-54e0-ab04-d372348a6e83";

class TaskPlanAndCompletion : public CaptureTaskWrites {
  protected:
    // Items made here are in UTC unless told otherwise, while those created by the application
    // have Asia/Hong_Kong, so the zone tells the two apart.
    void plan_item(const std::string& id, const std::string& date, int removed = 0,
                   const std::string& zone = "UTC") {
        sql("INSERT INTO daily_plan_items(id,owner_id,task_id,execution_date,time_zone,"
            "created_at,removed) VALUES('" +
            id + "','o','" + kTask + "','" + date + "','" + zone + "','c'," +
            std::to_string(removed) + ")");
    }
    // `revoked` is an SQL literal, NULL for a live record. The record's own date is fixed and need
    // not be the date of its plan item.
    void execution(const std::string& id, const std::string& plan, const std::string& revoked) {
        sql("INSERT INTO execution_records(id,owner_id,task_id,plan_id,execution_date,time_zone,"
            "occurred_at,revoked_at) VALUES('" +
            id + "','o','" + kTask + "','" + plan + "','2024-05-01','UTC','at'," + revoked + ")");
    }
    std::string removed_flags() {
        return dump(std::string("SELECT id,removed FROM daily_plan_items WHERE task_id='") + kTask +
                    "' ORDER BY id");
    }
    // The two columns that tie a task to its completion, joined as "id|time", with NULL written
    // out.
    std::string task_completion() {
        return first_row(std::string("SELECT active_completion_id,completed_at FROM tasks WHERE "
                                     "id='") +
                         kTask + "'");
    }
};

TEST_F(TaskPlanAndCompletion, ClearingTheDateSparesItemsOfLiveCompletions) {
    // Null and an empty text both mean that there is no date; leaving the member out is another
    // matter, shown in MovingTheDate.
    for (const char* cleared : {"null", "\"\""}) {
        SCOPED_TRACE(cleared);
        sql("DELETE FROM daily_plan_items; DELETE FROM execution_records");
        plan_item("p1", "2024-05-01");
        plan_item("p2", "2024-05-02");
        plan_item("p3", "2024-05-03");
        execution("x2", "p2", "NULL");
        execution("x3", "p3", "'r'");
        ASSERT_EQ(apply(task_entity(std::string(R"("executionDate":)") + cleared)), "");
        // p1 has no record and p3 a revoked one, so both are removed; p2 carries a live completion
        // and stays.
        EXPECT_EQ(removed_flags(), "t:p1|i:1|\nt:p2|i:0|\nt:p3|i:1|\n");
    }
}

TEST_F(TaskPlanAndCompletion, MovingTheDate) {
    // Already planned on that day: the other day's item stays too.
    plan_item("p1", "2024-05-01");
    // A second present item on another day shows whether naming the first one's date touches it.
    plan_item("p2", "2024-05-02");
    ASSERT_EQ(apply(task_entity(R"("executionDate":"2024-05-01")")), "");
    EXPECT_EQ(removed_flags(), "t:p1|i:0|\nt:p2|i:0|\n");

    // A move removes the present items without any record and creates the new day's item.
    sql("DELETE FROM daily_plan_items");
    plan_item("p1", "2024-05-01");
    plan_item("p3", "2024-04-30");
    // p3 has a record, though a revoked one. A move spares such an item, where clearing the date
    // would remove it.
    execution("x3", "p3", "'r'");
    ASSERT_EQ(apply(task_entity(R"("executionDate":"2024-05-02")")), "");
    // p1 had no record and is removed, p3 stays, and the new day has an item with its derived id,
    // the entity's creation time and the application's zone.
    EXPECT_EQ(dump(kPlanItems), std::string("t:p3|t:2024-04-30|t:UTC|t:c|i:0|\n"
                                            "t:p1|t:2024-05-01|t:UTC|t:c|i:1|\n") +
                                    "t:" + kPlannedOn0502 +
                                    "|t:2024-05-02|t:Asia/Hong_Kong|t:" + kCreated + "|i:0|\n");

    // Back to a removed day: that item is revived with its own id and zone.
    ASSERT_EQ(apply(task_entity(R"("executionDate":"2024-05-01")")), "");
    // p1 keeps its id, UTC zone and creation time, with only the flag turned back. The item of the
    // 2nd has no record and is now the one removed.
    EXPECT_EQ(dump(kPlanItems), std::string("t:p3|t:2024-04-30|t:UTC|t:c|i:0|\n"
                                            "t:p1|t:2024-05-01|t:UTC|t:c|i:0|\n") +
                                    "t:" + kPlannedOn0502 +
                                    "|t:2024-05-02|t:Asia/Hong_Kong|t:" + kCreated + "|i:1|\n");

    const std::string before = dump(kPlanItems);
    // A month of 13, a date without padding and one with a leading blank: a text has to be an
    // exact calendar date.
    for (const char* refused : {R"("2024-13-01")", R"("2024-5-2")", R"(" 2024-05-02")"}) {
        SCOPED_TRACE(refused);
        EXPECT_EQ(apply(task_entity(std::string(R"("executionDate":)") + refused)),
                  kPlanDateInvalid);
    }
    // Values that are not texts are passed over without an error and do not count as clearing the
    // date.
    for (const char* ignored :
         {R"("executionDate":5)", R"("executionDate":["2024-05-03"])", R"("title":"x")"}) {
        SCOPED_TRACE(ignored);
        EXPECT_EQ(apply(task_entity(ignored)), "");
    }
    EXPECT_EQ(dump(kPlanItems), before);
}

// Every field that a completion fills in, so a wrong owner, item or zone shows as well as a wrong
// time.
const std::string kExecutionRows =
    "SELECT id,owner_id,task_id,plan_id,execution_date,time_zone,occurred_at,revoked_at FROM "
    "execution_records ORDER BY id";

TEST_F(TaskPlanAndCompletion, CompletingWritesOneRecordOnThePresentItem) {
    // Three candidates: p1 is the later of the two present items, and p9 is later still but
    // removed. Its own zone lets p1 be recognized in the record.
    plan_item("p0", "2024-04-01");
    plan_item("p1", "2024-05-01", 0, "Asia/Tokyo");
    plan_item("p9", "2024-06-01", 1);
    const std::string completed = R"("status":"completed","completedAt":"2024-05-02T10:00:00Z")";
    ASSERT_EQ(apply(task_entity(completed)), "");
    // Date and zone are those of the item p1, not of the completion time, which falls a day later.
    const std::string row = std::string("t:") + kCompletionAt3 + "|t:o|t:" + kTask +
                            "|t:p1|t:2024-05-01|t:Asia/Tokyo|t:2024-05-02T10:00:00Z|NULL|\n";
    EXPECT_EQ(dump(kExecutionRows), row);
    EXPECT_EQ(task_completion(), std::string(kCompletionAt3) + "|2024-05-02T10:00:00Z");

    // Applied again, at another version too, the live record stays the one.
    Entity later = task_entity(completed);
    // Another version must not lead to a second record as long as a live one exists.
    later.version = 4;
    ASSERT_EQ(apply(task_entity(completed)), "");
    ASSERT_EQ(apply(later), "");
    EXPECT_EQ(dump(kExecutionRows), row);
    EXPECT_EQ(task_completion(), std::string(kCompletionAt3) + "|2024-05-02T10:00:00Z");
}

TEST_F(TaskPlanAndCompletion, CompletionTime) {
    plan_item("p1", "2024-05-01");
    struct Case {
        std::string members;
        std::string error;
        std::string occurred;  // "" for no record
        std::string completed_at;
    };
    // Starts with a comma so it can follow another member; the case that uses it alone cuts the
    // comma off.
    const std::string desktop = R"(,"desktop":{"completed_at":"2024-05-01T01:00:00Z"})";
    // Times are stored as sent, with a small "t" or a blank in the middle too, but a bare date is
    // refused. Without completedAt the desktop's time is used, and without that the entity's
    // update time. An explicit null is taken as the answer: it hides the desktop's time and no
    // record is written.
    const std::vector<Case> cases = {
        {R"("completedAt":"2024-05-02t10:00:00+08:00")", "", "2024-05-02t10:00:00+08:00",
         "2024-05-02t10:00:00+08:00"},
        {R"("completedAt":"2024-05-02 10:00:00.5Z")", "", "2024-05-02 10:00:00.5Z",
         "2024-05-02 10:00:00.5Z"},
        {R"("completedAt":"yesterday")", kCompletionTimeInvalid, "", "kept"},
        {R"("completedAt":5)", kCompletionTimeInvalid, "", "kept"},
        {R"("completedAt":"2024-05-02")", kCompletionTimeInvalid, "", "kept"},
        {desktop.substr(1), "", "2024-05-01T01:00:00Z", "kept"},
        {R"("desktop":{"completed_at":5})", kCompletionTimeInvalid, "", "kept"},
        {R"("desktop":{})", "", kUpdated, "kept"},
        {R"("title":"x")", "", kUpdated, "kept"},
        {R"("completedAt":null)" + desktop, "", "", "kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.members);
        sql("DELETE FROM execution_records; UPDATE tasks SET active_completion_id=NULL,"
            "completed_at='kept'");
        // A stored completed_at is not overwritten, so the cases that expect a new time have to
        // start from NULL, and "kept" shows the others left it alone.
        bool clear_time = c.completed_at != "kept";
        if (clear_time) sql("UPDATE tasks SET completed_at=NULL");
        EXPECT_EQ(apply(task_entity(R"("status":"completed",)" + c.members)), c.error);
        // max over no rows is NULL, so "0|NULL" is what a case without a record gives.
        EXPECT_EQ(first_row("SELECT count(*),max(occurred_at) FROM execution_records"),
                  c.occurred.empty() ? "0|NULL" : "1|" + c.occurred);
        // After an error the completion columns of the task are not looked at.
        if (!c.error.empty()) continue;
        EXPECT_EQ(task_completion(),
                  (c.occurred.empty() ? std::string("NULL") : std::string(kCompletionAt3)) + "|" +
                      c.completed_at);
    }
}

TEST_F(TaskPlanAndCompletion, CompletingWithoutAPlanItem) {
    for (const char* stored : {"NULL", "'earlier'"}) {
        SCOPED_TRACE(stored);
        // With no plan item there is nothing to attach a record to: the stale link "x" must go,
        // and the time is filled in only where none is stored.
        sql(std::string("UPDATE tasks SET active_completion_id='x',completed_at=") + stored);
        ASSERT_EQ(
            apply(task_entity(R"("status":"completed","completedAt":"2024-05-02T10:00:00Z")")), "");
        EXPECT_EQ(task_completion(),
                  std::string("NULL|") +
                      (std::string(stored) == "NULL" ? "2024-05-02T10:00:00Z" : "earlier"));
    }
    EXPECT_EQ(first_row("SELECT count(*) FROM execution_records"), "0");
}

TEST_F(TaskPlanAndCompletion, UncompletingRevokesLiveRecords) {
    plan_item("p1", "2024-05-01");
    plan_item("p2", "2024-05-02");
    struct Case {
        std::string members;
        bool deleted;
    };
    // Any entity that does not say "completed" takes the completion back, including one with no
    // status or one that is not a text, and whether deleted or not.
    const std::vector<Case> cases = {
        {R"("status":"cancelled")", false}, {R"("status":"cancelled")", true},
        {R"("title":"x")", false},          {R"("title":"x")", true},
        {R"("status":5)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.members + (c.deleted ? " deleted" : ""));
        sql("DELETE FROM execution_records; UPDATE tasks SET active_completion_id='x1',"
            "completed_at='at'");
        // One live and one already revoked record, to show that the first gets the update time and
        // the second keeps "earlier".
        execution("x1", "p1", "NULL");
        execution("x2", "p2", "'earlier'");
        ASSERT_EQ(apply(task_entity(c.members, c.deleted)), "");
        EXPECT_EQ(dump("SELECT id,revoked_at FROM execution_records ORDER BY id"),
                  std::string("t:x1|t:") + kUpdated + "|\nt:x2|t:earlier|\n");
        EXPECT_EQ(task_completion(), "NULL|NULL");
    }

    // A deleted completed task changes nothing.
    sql("DELETE FROM execution_records; UPDATE tasks SET active_completion_id=NULL,"
        "completed_at=NULL");
    // Deletion outweighs the status: no record is written, although the task has a plan item to
    // carry one.
    ASSERT_EQ(apply(task_entity(R"("status":"completed")", true)), "");
    EXPECT_EQ(first_row("SELECT count(*) FROM execution_records"), "0");
    EXPECT_EQ(task_completion(), "NULL|NULL");
}

TEST_F(TaskPlanAndCompletion, CompletingTheSameVersionAgainRevivesItsRecord) {
    plan_item("p1", "2024-05-01");
    const std::string completed = R"("status":"completed","completedAt":"2024-05-02T10:00:00Z")";
    ASSERT_EQ(apply(task_entity(completed)), "");
    // Reopening the task revokes the record but leaves the row, so the next completion meets its
    // own derived id.
    ASSERT_EQ(apply(task_entity(R"("status":"todo")")), "");
    EXPECT_EQ(first_row("SELECT revoked_at FROM execution_records"), kUpdated);

    ASSERT_EQ(apply(task_entity(completed)), "");
    // One row with no revocation: the old record is live again, and inserting a second one under
    // the same id is avoided.
    EXPECT_EQ(dump("SELECT id,revoked_at FROM execution_records"),
              std::string("t:") + kCompletionAt3 + "|NULL|\n");
    EXPECT_EQ(task_completion(), std::string(kCompletionAt3) + "|2024-05-02T10:00:00Z");
}

// A completed task whose desktop form names a completion this device holds, revoked by an earlier
// application, brings that record back instead of recording the completion anew; a named record
// of another task, or one this device lacks, does not count.
TEST_F(TaskPlanAndCompletion, CompletingRevivesTheNamedCompletion) {
    plan_item("p1", "2024-05-01");
    // A second task with its own plan item, needed to hold a record that exists but belongs to
    // another task.
    task("t2", kOwner);
    sql("INSERT INTO daily_plan_items(id,owner_id,task_id,execution_date,time_zone,created_at) "
        "VALUES('q','o','t2','2024-05-01','UTC','c')");
    const std::string completed =
        R"("status":"completed","completedAt":"2024-05-02T10:00:00Z","desktop":)";
    // `named` is what the desktop form refers to and `active` the record expected to be live
    // afterwards; the last two cases fall back to the derived id.
    const struct {
        const char* named;
        std::string active;
    } cases[] = {
        {"x1", "x1"},
        {"elsewhere", kCompletionAt3},
        {"missing", kCompletionAt3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        // The WHERE belongs to the task update alone; the records of both tasks are deleted and
        // written again for each case.
        sql(std::string("DELETE FROM execution_records; UPDATE tasks SET active_completion_id="
                        "NULL,completed_at=NULL WHERE id='") +
            kTask + "'");
        execution("x1", "p1", "'revoked'");
        sql("INSERT INTO execution_records(id,owner_id,task_id,plan_id,execution_date,time_zone,"
            "occurred_at,revoked_at) VALUES('elsewhere','o','t2','q','2024-05-01','UTC','at','r')");
        ASSERT_EQ(apply(task_entity(completed + R"({"active_completion_id":")" + c.named +
                                    "\"}")),
                  "");
        EXPECT_EQ(task_completion(), c.active + "|2024-05-02T10:00:00Z");
        // For "x1" this shows the revocation was lifted, and for the other two that the newly
        // written record is live.
        EXPECT_EQ(first_row("SELECT revoked_at FROM execution_records WHERE id='" + c.active +
                            "'"),
                  "NULL");
    }
}

TEST_F(TaskPlanAndCompletion, OneEntityLabelsPlansAndCompletesInThatOrder) {
    plan_item("p1", "2024-05-01");
    // Both the date and the status are set in one entity, so where the record lands tells which
    // was handled first.
    ASSERT_EQ(apply(task_entity(R"("tags":["Work"],"executionDate":"2024-05-02",)"
                                R"("status":"completed","completedAt":"2024-05-02T10:00:00Z")")),
              "");
    EXPECT_EQ(dump(kTaskLabels), "t:aa245c8c-119f-573a-96cd-df26a233aa1d|\n");
    // The record hangs on the item created for the 2nd, so the date had been moved before the
    // completion was written.
    EXPECT_EQ(first_row("SELECT plan_id,execution_date,time_zone FROM execution_records"),
              std::string(kPlannedOn0502) + "|2024-05-02|Asia/Hong_Kong");
    EXPECT_EQ(first_row("SELECT removed FROM daily_plan_items WHERE id='p1'"), "1");

    // A failing step ends the entity: a bad tag leaves the date and the completion untouched.
    EXPECT_EQ(apply(task_entity(R"("tags":[1],"executionDate":"2024-05-09","status":"todo")")),
              kTagInvalid);
    EXPECT_EQ(first_row("SELECT count(*) FROM daily_plan_items WHERE execution_date='2024-05-09'"),
              "0");
    EXPECT_EQ(first_row("SELECT count(*) FROM execution_records WHERE revoked_at IS NULL"), "1");
}

// --- the small readers -------------------------------------------------------------------------

std::vector<json> items(const std::string& text) { return json::parse(text).get<json::array_t>(); }

TEST(StoredIdsDiffer, ComparesIdTextsInOrder) {
    struct Case {
        std::optional<std::string> stored;
        std::string given;
        bool differ;
    };
    // With nothing stored there is nothing to differ from. Text that is not JSON, or not a list,
    // differs even from an empty list. An id that is missing, null or a number counts as an empty
    // text, so 7 equals "" but not "a". Order and length both matter.
    const std::vector<Case> cases = {
        {std::nullopt, R"([{"id":"a"}])", false},
        {"[]", "[]", false},
        {"x", "[]", true},
        {"{}", "[]", true},
        {R"([{"id":"a"},{"id":"b"}])", R"([{"id":"a"},{"id":"b"}])", false},
        {R"([{"id":"a"},{"id":"b"}])", R"([{"id":"b"},{"id":"a"}])", true},
        {R"([{"id":"a"},{"id":"b"}])", R"([{"id":"a"}])", true},
        {R"([{"id":""}])", R"([{"id":7}])", false},
        {R"([{"title":"t"},5])", R"([{"id":null},{}])", false},
        {R"([{"id":"a"}])", R"([{"id":7}])", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or("(none)") + " / " + c.given);
        EXPECT_EQ(stored_ids_differ(c.stored, items(c.given)), c.differ);
    }
}

TEST(ResolveMobileResolution, GivenIdElseDerivedFromTheOutputIds) {
    // Only the first item has a kind, which the later comparison with other members shows to be
    // irrelevant.
    auto two = items(R"([{"id":"a","kind":"task"},{"id":"b"}])");
    EXPECT_EQ(resolve_mobile_resolution(std::string("given"), "c", two), "given");
    EXPECT_EQ(resolve_mobile_resolution(std::nullopt, kCapture,
                                        items(std::string(R"([{"id":")") + kOutput + R"("}])")),
              kDerivedForOutput);
    std::string derived = resolve_mobile_resolution(std::nullopt, "c", two);
    // Asking twice gives the same id: nothing random or dependent on the time goes into it.
    EXPECT_EQ(resolve_mobile_resolution(std::nullopt, "c", two), derived);
    // Only the ids count, each as it stands: a missing id is null, not "".
    EXPECT_EQ(
        resolve_mobile_resolution(std::nullopt, "c", items(R"([{"id":"a"},{"id":"b","x":1}])")),
        derived);
    EXPECT_NE(resolve_mobile_resolution(std::nullopt, "c", items(R"([{"id":"b"},{"id":"a"}])")),
              derived);
    // The derivation takes the capture followed by the list of ids, with 7 kept as a number. This
    // is stricter than stored_ids_differ, which treats such ids as empty texts.
    EXPECT_EQ(resolve_mobile_resolution(std::nullopt, "c", items(R"([{},{"id":7}])")),
              derive_record_uuid("mobile_resolution", json::parse(R"(["c",[null,7]])")));
    EXPECT_NE(resolve_mobile_resolution(std::nullopt, "c", items(R"([{}])")),
              resolve_mobile_resolution(std::nullopt, "c", items(R"([{"id":""}])")));
}

TEST(PickDesktopCompletedAt, GivenValueElseTheDesktopMember) {
    const json data = json::parse(R"({"desktop":{"completed_at":"d"}})");
    const json null_value;
    const json given = "g";
    // Comparing addresses shows that the very value passed in comes back. A present null still
    // wins over the desktop's time; only a null pointer means the member is absent.
    EXPECT_EQ(pick_desktop_completed_at(&null_value, data), &null_value);
    EXPECT_EQ(pick_desktop_completed_at(&given, data), &given);
    // An ASSERT, because the next line dereferences the result.
    ASSERT_NE(pick_desktop_completed_at(nullptr, data), nullptr);
    EXPECT_EQ(*pick_desktop_completed_at(nullptr, data), json("d"));
    // No desktop member, one that is not an object, and one with the camel-case name, which is not
    // the name looked for.
    for (const char* without : {"{}", R"({"desktop":5})", R"({"desktop":{"completedAt":"d"}})"}) {
        SCOPED_TRACE(without);
        EXPECT_EQ(pick_desktop_completed_at(nullptr, json::parse(without)), nullptr);
    }
}

TEST(OptionalUuidTextCheck, AcceptsTheFourFormsOnly) {
    const std::string hyphenated = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";
    // Hyphenated, bare with capital letters, in braces and as a URN. A text that passes is
    // returned unchanged, not brought into one form.
    for (const std::string& text : {hyphenated, std::string("3F2504E04F8911D39A0C0305E82C3301"),
                                    "{" + hyphenated + "}", "urn:uuid:" + hyphenated}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(optional_uuid_text_check(text), std::optional<std::string_view>(text));
    }
    // The whole text has to match: a leading blank, one digit too many, an unclosed brace or an
    // empty text is refused.
    for (const std::string& text :
         {std::string("x"), " " + hyphenated, hyphenated + "0", "{" + hyphenated, std::string()}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(optional_uuid_text_check(text).has_value());
    }
    EXPECT_FALSE(optional_uuid_text_check(std::nullopt).has_value());
    // Turns the view into a string of its own, which no longer depends on the text it was taken
    // from; an absent value stays absent.
    EXPECT_EQ(optional_text_to_owned(std::string_view("t")), std::optional<std::string>("t"));
    EXPECT_FALSE(optional_text_to_owned(std::nullopt).has_value());
}

}  // namespace
