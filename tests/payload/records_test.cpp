// The declared records: their key lists, closed or open, array forms, payload texts, value
// forms, and the stored texts read back with positions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "accounts/account_payloads.h"
#include "ai_gateway/ai_gateway_payloads.h"
#include "lan_sync/sync_payloads.h"
#include "payload/decode_test_support.h"
#include "payload/time_value.h"
#include "store/ai/ai_payloads.h"
#include "store/content/content_payloads.h"
#include "store/cultivation/cultivation_payloads.h"
#include "store/edit/edit_payloads.h"
#include "store/entities/entity_payloads.h"
#include "store/habits/habit_payloads.h"
#include "store/inbox/inbox_payloads.h"
#include "store/planning/planning_payloads.h"
#include "store/productivity/productivity_payloads.h"
#include "store/projects/project_payloads.h"
#include "store/recurrence/recurrence_payloads.h"
#include "store/reviews/review_payloads.h"
#include "store/task_details/task_details_payloads.h"
#include "store/trash/trash_payloads.h"
#include "store/views/view_payloads.h"
#include "store/workspace/workspace_payloads.h"

namespace {

using payload::record_desc_of;

// Flattens a key or tag list into one string so that the whole list, order included, is compared
// in a single check. The separator goes in only once out has text: id and name become "id,name",
// and an empty list gives an empty string.
std::string joined(const std::vector<std::string_view>& keys) {
    std::string out;
    for (auto k : keys) out += (out.empty() ? "" : ",") + std::string(k);
    return out;
}

// One expected descriptor. Rows are copied into the vector and desc is a reference, so each copy
// still points at the same descriptor, which must outlive the table.
struct Catalogue {
    const payload::RecordDesc& desc;
    // The phrase that error messages put after "expected". It need not match the C++ type name:
    // SyncCommand is described as "struct Command".
    std::string expecting;
    // Keys in declared order. The later tests rely on the same order for array elements and for
    // written text, so moving a key in a record breaks them too.
    std::string keys;
    // True when unknown keys are dropped, as with the extra native_table in an Entity below; false
    // when they are refused as an unknown field.
    bool open;
};

// Pins the descriptors themselves, without decoding anything. Key lists split over several source
// lines are joined by the compiler, so each piece but the last must end in a comma, or two keys
// would run together.
TEST(PayloadRecords, CatalogueOfKeyListsAndPolicies) {
    // Openness is set per record and is not inherited: ContentCommand is closed although its
    // context action is open, and nested records such as PlanChange and Output have rows of their
    // own. Action variants name their owning type in the phrase, for example "struct variant
    // HabitAction::Rule".
    const std::vector<Catalogue> rows = {
        {record_desc_of<CompletionCommand>(), "struct CompletionCommand",
         "operationId,taskId,planId,action,expectedVersion,completionId,executionDate,timeZone,"
         "occurredAt",
         false},
        {record_desc_of<CaptureCommand>(), "struct CaptureCommand",
         "operationId,taskId,planId,title,executionDate,timeZone,occurredAt", false},
        {record_desc_of<ScheduleCommand>(), "struct ScheduleCommand",
         "operationId,taskId,planId,expectedVersion,executionDate,timeZone,occurredAt", false},
        {record_desc_of<InboxCommand>(), "struct InboxCommand",
         "operationId,taskId,title,occurredAt", false},
        {record_desc_of<CultivationCommand>(), "struct CultivationCommand",
         "operationId,expectedVersion,action,milestone,reward,target,achievementId,taskIds,"
         "rewardId,sourceApplicationId",
         false},
        {record_desc_of<PlanCommand>(), "struct PlanCommand",
         "operationId,date,occurredAt,changes,habitChanges", false},
        {record_desc_of<PlanChange>(), "struct PlanChange",
         "taskId,planId,expectedVersion,isFocus,estimatedMinutes,focusRank,dayPeriod,dayRank",
         false},
        {record_desc_of<HabitPlanChange>(), "struct HabitPlanChange",
         "habitId,expectedVersion,dayPeriod,dayRank", false},
        {record_desc_of<CapacityCommand>(), "struct CapacityCommand",
         "operationId,date,occurredAt,expectedVersion,minutes", false},
        {record_desc_of<EditTaskCommand>(), "struct EditTaskCommand",
         "operationId,taskId,planId,expectedVersion,title,executionDate,timeZone,occurredAt,undoOf",
         false},
        {record_desc_of<TaskDetailsCommand>(), "struct TaskDetailsCommand",
         "operationId,taskId,expectedVersion,title,notes,completionCriteria,important,deadline,"
         "deadlineTimeZone,estimatedMinutes,occurredAt",
         false},
        {record_desc_of<SaveProjectCommand>(), "struct SaveProjectCommand",
         "operationId,projectId,expectedVersion,name,outcome,targetDate,priority,occurredAt",
         false},
        {record_desc_of<AssignProjectCommand>(), "struct AssignProjectCommand",
         "operationId,projectId,taskId,expectedVersion,occurredAt", false},
        {record_desc_of<AddProjectTasksCommand>(), "struct AddProjectTasksCommand",
         "operationId,projectId,tasks,occurredAt", false},
        {record_desc_of<NewProjectTask>(), "struct NewProjectTask", "taskId,title", false},
        {record_desc_of<AddSubtasksCommand>(), "struct AddSubtasksCommand",
         "operationId,parentTaskId,expectedVersion,confirmSummaryPlan,tasks,occurredAt", false},
        {record_desc_of<ScheduleEntry>(), "struct ScheduleEntry", "taskId,start,end,dependencies",
         false},
        {record_desc_of<WorkspaceCommand>(), "struct WorkspaceCommand", "operationId,occurredAt",
         false},
        {record_desc_of<RecurrenceCommand>(), "struct RecurrenceCommand",
         "operationId,occurredAt,action", false},
        {record_desc_of<ProductivityCommand>(), "struct ProductivityCommand",
         "operationId,occurredAt,action", false},
        {record_desc_of<HabitCommand>(), "struct HabitCommand", "operationId,occurredAt,action",
         false},
        {record_desc_of<ViewCommand>(), "struct ViewCommand", "operationId,occurredAt,action",
         false},
        {record_desc_of<ReviewCommand>(), "struct ReviewCommand", "operationId,occurredAt,action",
         false},
        {record_desc_of<ContentCommand>(), "struct ContentCommand", "operationId,occurredAt,action",
         false},
        {record_desc_of<TrashCommand>(), "struct TrashCommand", "operationId,occurredAt,action",
         false},
        {record_desc_of<ViewQuery>(), "struct ViewQuery",
         "text,entityType,projectId,status,includeArchived,groups,sort,groupBy,mobileFilter",
         false},
        {record_desc_of<ViewCondition>(), "struct ViewCondition", "field,op,value", false},
        {record_desc_of<Login>(), "struct Login", "mode,baseUrl,email,password,displayName,caPem",
         false},
        {record_desc_of<PasswordChange>(), "struct PasswordChange", "currentPassword,newPassword",
         false},
        {record_desc_of<Pairing>(), "struct Pairing", "baseUrl,ownerId,deviceId,token,caPem",
         false},
        {record_desc_of<AiRequest>(), "struct AiRequest", "method,path,body", false},
        {record_desc_of<AiProject>(), "struct AiProject", "id,version,planVersion", false},
        {record_desc_of<AiNewProject>(), "struct AiNewProject", "id,name,outcome", false},
        {record_desc_of<AiSource>(), "struct AiSource", "id,version,rawText", false},
        {record_desc_of<AiBasis>(), "struct AiBasis", "id,version", false},
        {record_desc_of<AiRecoveryBasis>(), "struct AiRecoveryBasis", "version,records", false},
        {record_desc_of<AiReward>(), "struct AiReward", "title,condition", false},
        {record_desc_of<AiTask>(), "struct AiTask",
         "id,key,title,criteria,estimatedMinutes,dependsOn,notes,deadline", false},
        {record_desc_of<AiApplyCommand>(), "struct AiApplyCommand",
         "operationId,runId,input,source,project,newProject,basisTasks,tasks,reward,basisRecovery",
         false},
        {record_desc_of<AiApplyReceipt>(), "struct AiApplyReceipt",
         "operationId,taskIds,projectId,sourceCaptureId,resolutionId,appliedAt,undone", true},
        {record_desc_of<Link>(), "struct Link", "targetType,targetId", false},
        {record_desc_of<NewProject>(), "struct NewProject", "id,name", false},
        {record_desc_of<Output>(), "struct Output", "id,kind,title,body", false},
        {record_desc_of<TaskState>(), "struct TaskState",
         "id,title,version,projectId,parentTaskId,sectionId", true},
        {record_desc_of<Entity>(), "struct Entity",
         "id,kind,version,data,deleted,createdAt,updatedAt", true},
        {record_desc_of<Change>(), "struct Change",
         "id,kind,expectedVersion,data,deleted,createdAt,baseData", true},
        {record_desc_of<Batch>(), "struct Batch", "entities,cursor,operationId,deviceId", true},
        {record_desc_of<PulledChanges>(), "struct PulledChanges", "changes,cursor,hasMore", true},
        {record_desc_of<SyncCommand>(), "struct Command", "operationId,deviceId,changes", true},
        {record_desc_of<EntityReceipt>(), "struct EntityReceipt", "entities,generation", true},
        {record_desc_of<Snapshot>(), "struct Snapshot", "entities,cursor,generation,hasMore,nextId",
         true},
        {record_desc_of<User>(), "struct User", "id,email,displayName", true},
        {record_desc_of<Session>(), "struct Session", "user,deviceId,token,expiresAt", true},
        {record_desc_of<ActiveAccount>(), "struct ActiveAccount", "baseUrl,user,expiresAt", true},
        {record_desc_of<LanCapture>(), "struct LanCapture", "id,version,rawText,deleted,updatedAt",
         true},
        {record_desc_of<ProductivityTask>(), "struct variant ProductivityAction::Task",
         "id,expectedVersion,title,notes,projectId,plan,deadline,followUp,priority,waitingFor,"
         "waitingNote,labels,arrangeOnCreate,parentId",
         false},
        {record_desc_of<ProductivityZone>(), "struct variant ProductivityAction::Zone",
         "timeZone,expectedVersion,expectedTemplates", false},
        {record_desc_of<ProductivityUndoStatus>(), "struct variant ProductivityAction::UndoStatus",
         "id,expectedVersion,originalOperationId,expectedTasks", false},
        {record_desc_of<ProductivityMove>(), "struct variant ProductivityAction::Move",
         "id,expectedVersion,projectId,parentId,sectionId,confirmCount,expectedTasks", false},
        {record_desc_of<ProductivityProject>(), "struct variant ProductivityAction::Project",
         "id,expectedVersion,status,archive,focused,cancelRemaining,expectedPlanVersion", false},
        {record_desc_of<HabitCreate>(), "struct variant HabitAction::Create",
         "id,name,startDate,frequency,weekdays,weeklyTarget,triggerContext,normalVersion,"
         "minimumVersion,notes,projectId",
         false},
        {record_desc_of<HabitRule>(), "struct variant HabitAction::Rule",
         "id,expectedVersion,effectiveFrom,timeZone,frequency,weekdays,weeklyTarget,paused,"
         "confirmed",
         false},
        {record_desc_of<HabitEntry>(), "struct variant HabitAction::Entry",
         "id,date,status,note,timeZone,expectedVersion", false},
        {record_desc_of<ViewSave>(), "struct variant ViewAction::Save",
         "id,expectedVersion,name,query,followed", false},
        {record_desc_of<ContentContext>(), "struct variant ContentAction::Context",
         "projectId,expectedVersion,definitionOfDone,blockerText,reviewDate,nextActionTaskId,"
         "lastContext,restartHint,waitingNote",
         true},
        {record_desc_of<ReviewSave>(), "struct variant ReviewAction::Save",
         "id,expectedVersion,start,end,achievements,blockers,stopPause,nextFocus,projectIds",
         false},
        {record_desc_of<TrashDelete>(), "struct variant TrashAction::Delete",
         "targetType,id,expectedVersion,mode,confirmAll,expectedTasks", false},
        {record_desc_of<TimeInstant>(), "struct variant TimeValue::Instant",
         "atUtc,displayTimezone", false},
        {record_desc_of<RecurrenceEdit>(), "struct variant RecurrenceAction::Edit",
         "id,expectedVersion,effectiveDate,title,intervalDays,weekdays,timeZone,expectedTasks,"
         "overwriteOverrides",
         false},
    };
    for (const Catalogue& c : rows) {
        EXPECT_EQ(c.desc.expecting, c.expecting);
        EXPECT_EQ(joined(c.desc.keys), c.keys) << c.expecting;
        EXPECT_EQ(c.desc.open, c.open) << c.expecting;
    }
    // The array form is not tied to openness: it is absent for the closed WorkspaceCommand, yet
    // the equally closed EditTaskCommand is decoded from an array further down.
    EXPECT_FALSE(record_desc_of<WorkspaceCommand>().array_form);
    EXPECT_TRUE(record_desc_of<Change>().array_form);
    EXPECT_EQ(joined(ProductivityAction::tagged_desc().tags),
              "rollover,zone,task,label,day,status,undoStatus,section,move,reorder,project");
    EXPECT_EQ(joined(TrashAction::tagged_desc().tags), "settings,delete,restore,restoreChecked");
    // Of these tags only context has a row above, and it is open. undo tolerates an extra key as
    // well, as a ContentCommand row below shows, while an output inside resolve does not.
    EXPECT_EQ(joined(ContentAction::tagged_desc().tags), "capture,record,resolve,undo,context");
    // The position of a tag is also its index. In the productivity rows below, "kind":1 therefore
    // selects instant, and "kind":2 is refused as outside 0 <= i < 2.
    EXPECT_EQ(joined(TimeValue::tagged_desc().tags), "date,instant");
}

// Turns value_error for one record type into a plain function whose address fits Case::decode, so
// one table can mix record types. The result is the error text, empty when the input is accepted.
template <class T>
std::string held(std::string_view json) {
    return value_error<T>(json);
}

struct Case {
    std::string (*decode)(std::string_view);
    // Either an object or an array in key order. Null and absent are different inputs: Entity
    // accepts "data":null but refuses an object without data, whereas SaveProjectCommand takes
    // targetDate in both ways.
    std::string input;
    // The whole message, compared exactly. It has no line or column, unlike the messages in
    // StoredTextsReadWithPositions.
    std::string expected;
};

// Object body without its braces and without priority, so a row can append the part under test
// after a leading comma. expectedVersion and targetDate are left out too, which the first row
// shows to be accepted.
const std::string save_project_base =
    R"("operationId":"O1","projectId":"J1","name":"搬家","outcome":"","occurredAt":"t")";

// Covers which fault wins when an input has several. An unknown key is reported before a missing
// one: the base text plus zzz also lacks priority, yet the message names zzz. A wrong type in name
// is reported even though the same object carries zzz.
TEST(PayloadRecords, RefusalsOfTheDeclaredRecords) {
    // For a short array the reported length is the index of the first absent element that has no
    // default, not the count supplied. With 4 elements CultivationCommand can do without reward
    // (index 4) but not target (index 5), so the message says 5. With 6 elements it stops at
    // achievementId (index 6), and with 7 the last three may be missing and the input passes. For
    // a surplus the number is the count supplied. An action's tag is left out of both, so
    // ["delete","v",1,2] is length 3 against 2.
    const std::vector<Case> rows = {
        {held<SaveProjectCommand>, "{" + save_project_base + R"(,"priority":1})", ""},
        {held<SaveProjectCommand>,
         R"({"operationId":"O1","projectId":"J1","name":5,"outcome":"","priority":1,"occurredAt":"t","zzz":1})",
         "invalid type: integer `5`, expected a string"},
        {held<SaveProjectCommand>, "{" + save_project_base + R"(,"zzz":1})",
         "unknown field `zzz`, expected one of `operationId`, `projectId`, `expectedVersion`, "
         "`name`, "
         "`outcome`, `targetDate`, `priority`, `occurredAt`"},
        {held<Entity>,
         R"({"id":"e","kind":"task","version":1,"data":null,"deleted":false,"createdAt":"c","updatedAt":"u","native_table":"tasks"})",
         ""},
        {held<Entity>,
         R"({"id":"e","kind":"task","version":1,"deleted":false,"createdAt":"c","updatedAt":"u"})",
         "missing field `data`"},
        {held<Entity>, R"(["e","task",null,{},false,"c","u"])", "invalid type: null, expected i64"},
        {held<ContentCommand>,
         R"({"operationId":"o","occurredAt":"t","action":{"type":"undo","resolutionId":"r","keepOutputs":true,"note":1}})",
         ""},
        {held<ContentCommand>,
         R"({"operationId":"o","occurredAt":"t","action":{"type":"resolve","captureId":"c","outputs":[{"id":"i","kind":"k","title":"t","body":"b","x":1}]}})",
         "unknown field `x`, expected one of `id`, `kind`, `title`, `body`"},
        {held<ContentCommand>,
         R"({"operationId":"o","occurredAt":"t","action":{"type":"resolve","captureId":"c","outputs":[]}})",
         "missing field `expectedVersion`"},
        {held<ProductivityCommand>,
         R"({"operationId":"o","occurredAt":"t","action":{"type":"task","foo":1}})",
         "unknown field `foo`, expected one of `id`, `expectedVersion`, `title`, `notes`, "
         "`projectId`, "
         "`plan`, `deadline`, `followUp`, `priority`, `waitingFor`, `waitingNote`, `labels`, "
         "`arrangeOnCreate`, `parentId`"},
        {held<ProductivityCommand>,
         R"({"operationId":"o","occurredAt":"t","action":{"type":"rollover","date":"d","timeZone":"z","extra":1}})",
         "unknown field `extra`, expected `date` or `timeZone`"},
        {held<ProductivityCommand>,
         R"({"operationId":"o","occurredAt":"t","action":{"type":"task","id":"k","title":"t","notes":"","plan":{"kind":1,"atUtc":"a","displayTimezone":"z"},"priority":4,"waitingFor":"","waitingNote":"","labels":[]}})",
         ""},
        {held<ProductivityCommand>,
         R"({"operationId":"o","occurredAt":"t","action":{"type":"task","plan":{"kind":2}}})",
         "invalid value: integer `2`, expected variant index 0 <= i < 2"},
        {held<HabitCommand>, R"({"operationId":"o","occurredAt":"t","action":{"type":"delete"}})",
         "unknown variant `delete`, expected one of `create`, `rule`, `entry`"},
        {held<CultivationCommand>, R"(["o",0,"a","m"])",
         "invalid length 5, expected struct CultivationCommand with 10 elements"},
        {held<CultivationCommand>, R"(["o",0,"a","m","r",null])",
         "invalid length 6, expected struct CultivationCommand with 10 elements"},
        {held<CultivationCommand>, R"(["o",0,"a","m","r",null,null])", ""},
        {held<CultivationCommand>, R"(["o",0,"a","m","r",null,null,null])",
         "invalid type: null, expected a sequence"},
        {held<CultivationCommand>,
         R"({"operationId":"o","expectedVersion":3,"action":"claim","milestone":null})",
         "invalid type: null, expected a string"},
        {held<AiApplyCommand>, R"(["o","r","i",null,null,null,[],[],null])", ""},
        {held<AiApplyCommand>, R"(["o","r","i",null,null,null,[],[["t","s1","x","c",null]],null])",
         "invalid length 5, expected struct AiTask with 8 elements"},
        {held<AiApplyCommand>,
         R"({"operationId":"o","runId":"r","input":"i","source":5,"basisTasks":[],"tasks":[]})",
         "invalid type: integer `5`, expected struct AiSource"},
        {held<AiApplyCommand>, R"({"operationId":"o","runId":"r","input":"i"})",
         "missing field `basisTasks`"},
        {held<ViewQuery>, R"(["","all",null,null,false,[],"title","type"])", ""},
        {held<ViewQuery>, R"(["","all",null,null,false,[],"title"])",
         "invalid length 7, expected struct ViewQuery with 9 elements"},
        {held<ViewCommand>, R"(["o","t",["delete"]])",
         "invalid length 0, expected struct variant ViewAction::Delete with 2 elements"},
        {held<ViewCommand>, R"(["o","t",["delete","v",1,2]])",
         "invalid length 3, expected 2 elements in sequence"},
        {held<ViewCommand>, R"(["o","t",[]])", "missing field `type`"},
        {held<ViewCommand>,
         R"(["o","t",["save","v",null,"n",["","all",null,null,false,[[["status","eq","todo",1]]],"title","type"],true]])",
         "invalid length 4, expected 3 elements in sequence"},
        {held<TrashCommand>, R"(["o","t",["restore"]])",
         "invalid length 0, expected struct variant TrashAction::Restore with 1 element"},
        {held<TrashCommand>, R"(["o","t",["restore","b","c"]])",
         "invalid length 2, expected 1 element in sequence"},
        {held<AiRequest>, R"(["GET","/v1/ai/status"])",
         "invalid length 2, expected struct AiRequest with 3 elements"},
        {held<AiRequest>, R"({"method":"GET","path":"/","headers":{}})",
         "unknown field `headers`, expected one of `method`, `path`, `body`"},
        {held<Change>, R"(["c","k",null,{},false,"t"])",
         "invalid length 6, expected struct Change with 7 elements"},
        {held<TaskDetailsCommand>,
         R"({"operationId":"o","taskId":"t","expectedVersion":0,"title":"x","notes":"","completionCriteria":"","important":null,"occurredAt":"t"})",
         "invalid type: null, expected a boolean"},
    };
    for (const Case& c : rows) EXPECT_EQ(c.decode(c.input), c.expected) << c.input;
}

// Payload text follows the declared key order, while a value from to_value is written with sorted
// keys, because nlohmann's default object is a sorted map. The two texts of one record therefore
// differ and cannot stand in for each other in a string comparison.
TEST(PayloadRecords, PayloadTextsAndValueForms) {
    struct Row {
        std::string (*write)(std::string_view);
        std::string input;
        std::string text;
    };
    // The first input lists the ScheduleCommand keys in exact reverse and still comes out in
    // declared order. SaveProjectCommand leaves out expectedVersion and gets it written as null,
    // just like the explicit null in targetDate. EditTaskCommand starts as an array and ends as an
    // object. In the last row the inner link ["task","k"] becomes an object as well, and the
    // action's type is written ahead of its fields.
    const std::vector<Row> rows = {
        {rewritten<ScheduleCommand>,
         R"({"occurredAt":"2026-01-05T08:00:00.000Z","timeZone":"Asia/Shanghai","executionDate":"2026-01-07","expectedVersion":0,"planId":"P5","taskId":"T4","operationId":"O5"})",
         R"({"operationId":"O5","taskId":"T4","planId":"P5","expectedVersion":0,"executionDate":"2026-01-07","timeZone":"Asia/Shanghai","occurredAt":"2026-01-05T08:00:00.000Z"})"},
        {rewritten<SaveProjectCommand>,
         R"({"occurredAt":"2026-01-05T08:00:00.000Z","priority":1,"outcome":"","name":"搬家","projectId":"J1","operationId":"O1","targetDate":null})",
         R"({"operationId":"O1","projectId":"J1","expectedVersion":null,"name":"搬家","outcome":"","targetDate":null,"priority":1,"occurredAt":"2026-01-05T08:00:00.000Z"})"},
        {rewritten<EditTaskCommand>, R"(["o","t","p",0,"x","d","z","a",null])",
         R"({"operationId":"o","taskId":"t","planId":"p","expectedVersion":0,"title":"x","executionDate":"d","timeZone":"z","occurredAt":"a","undoOf":null})"},
        {rewritten<ContentCommand>,
         R"({"operationId":"o","occurredAt":"t","action":{"type":"record","id":"r","title":"t","body":"b","recordType":"note","links":[["task","k"]]}})",
         R"({"operationId":"o","occurredAt":"t","action":{"type":"record","id":"r","expectedVersion":null,"title":"t","body":"b","recordType":"note","links":[{"targetType":"task","targetId":"k"}]}})"},
    };
    for (const Row& r : rows) EXPECT_EQ(r.write(r.input), r.text) << r.input;

    // The same array as in the EditTaskCommand row, so the sorted form below can be held against
    // the declared-order text above. Element 0, "o", is operationId and element 8, null, is
    // undoOf.
    auto edit = payload::decode_value<EditTaskCommand>(
        nlohmann::json::parse(R"(["o","t","p",0,"x","d","z","a",null])"));
    EXPECT_EQ(
        payload::write_json(payload::to_value(*edit)),
        R"({"executionDate":"d","expectedVersion":0,"occurredAt":"a","operationId":"o","planId":"p","taskId":"t","timeZone":"z","title":"x","undoOf":null})");
    // occurredAt comes before expectedVersion in this record, so the third element is "t" and the
    // fourth is 1. The null for minutes stays in the output as a key.
    auto capacity =
        payload::decode_value<CapacityCommand>(nlohmann::json::parse(R"(["o","d","t",1,null])"));
    EXPECT_EQ(
        payload::write_json(payload::to_value(*capacity)),
        R"({"date":"d","expectedVersion":1,"minutes":null,"occurredAt":"t","operationId":"o"})");
    LanCapture capture{"c1", 3, "买菜", false, "2026-01-05T08:00:00Z"};
    EXPECT_EQ(
        payload::write_json(payload::to_value(capture)),
        R"({"deleted":false,"id":"c1","rawText":"买菜","updatedAt":"2026-01-05T08:00:00Z","version":3})");
}

// Decoding from text adds a line and column to the message. The expected columns depend on the
// exact spelling of these strings, so editing a key or value shifts them.
TEST(PayloadRecords, StoredTextsReadWithPositions) {
    // Complete except for undone. The text has 106 characters, so the missing key is reported at
    // the closing brace, where the object ends and the absence becomes certain.
    const std::string receipt =
        R"({"operationId":"a","taskIds":[],"projectId":null,"sourceCaptureId":"c","resolutionId":"a","appliedAt":"t"})";
    EXPECT_EQ(ai_apply_receipt_from_json_text(receipt).error(),
              "missing field `undone` at line 1 column 106");
    // Cuts off the closing brace and appends the missing key, an unknown x and a new brace.
    // AiApplyReceipt is open, so x is ignored.
    auto read = ai_apply_receipt_from_json_text(receipt.substr(0, receipt.size() - 1) +
                                                R"(,"undone":false,"x":1})");
    ASSERT_TRUE(read) << read.error();
    EXPECT_FALSE(read->project_id.has_value());
    // In nul} the reader meets the brace at column 56 in place of the last letter of null. That
    // syntax fault is reported, although basisTasks and tasks are missing too.
    EXPECT_EQ(ai_apply_command_from_json_text(
                  R"({"operationId":"o","runId":"r","input":"i","source":nul})")
                  .error(),
              "expected ident at line 1 column 56");
    // hasMore is the missing key, and the closing brace is character 42.
    EXPECT_EQ(read_pulled_page(R"({"generation":"g","changes":[],"cursor":5})").error(),
              "missing field `hasMore` at line 1 column 42");
    // The page carries an unknown "other" and the batch an unknown "x", and both are accepted. The
    // entity is an array while the batch around it is an object, so the two forms can be mixed
    // from level to level. generation comes last here and first in the text above.
    auto page = read_pulled_page(
        R"({"cursor":5,"hasMore":false,"changes":[{"entities":[["e","task",1,{"a":1},false,"c","u"]],"cursor":4,"operationId":"o","deviceId":"d","x":0}],"generation":"g","other":1})");
    ASSERT_TRUE(page) << page.error();
    // generation is kept outside page, although the text holds it in the same object as cursor and
    // hasMore.
    EXPECT_EQ(page->generation, "g");
    ASSERT_EQ(page->page.changes.size(), 1u);
    EXPECT_EQ(page->page.changes[0].entities[0].id, "e");
    // rfind with start 0 can match only at the beginning, so this tests a prefix and leaves the
    // column open. The duplicate is reported even though changes and hasMore are absent, because
    // it is found while the object is still being read.
    EXPECT_EQ(read_pulled_page(R"({"generation":"g","cursor":1,"cursor":2})")
                  .error()
                  .rfind("duplicate field `cursor` at line 1 column ", 0),
              0u);

    const std::string command =
        R"({"operationId":"o","runId":"r","input":"i","source":null,"project":{"id":"p","version":1,"planVersion":2},"newProject":null,"basisTasks":[{"id":"b","version":0}],"tasks":[{"id":"t","key":"s1","title":"x","criteria":"c","estimatedMinutes":null,"dependsOn":[],"notes":null}],"reward":null,"basisRecovery":null})";
    auto decoded = ai_apply_command_from_json_text(command);
    ASSERT_TRUE(decoded) << decoded.error();
    const std::string written = serialize_ai_apply_command(*decoded);
    // Equals the input minus "notes":null and "basisRecovery":null. Other empty fields, such as
    // source, reward and estimatedMinutes, stay as null, so the writer does not treat empty
    // optionals alike. deadline was not given and is not added.
    EXPECT_EQ(
        written,
        R"({"operationId":"o","runId":"r","input":"i","source":null,"project":{"id":"p","version":1,"planVersion":2},"newProject":null,"basisTasks":[{"id":"b","version":0}],"tasks":[{"id":"t","key":"s1","title":"x","criteria":"c","estimatedMinutes":null,"dependsOn":[]}],"reward":null})");
    // The dropped keys must read back as empty, or the second writing would fail or differ. This
    // shows that rewriting the command once more leaves its text unchanged.
    EXPECT_EQ(serialize_ai_apply_command(*ai_apply_command_from_json_text(written)), written);
}

TEST(PayloadRecords, RecurrenceRecordsAndIds) {
    // Filled by position. Of the three empty optionals, projectId and expandedThrough appear in
    // the output as null; the third adds no key.
    RecurrenceTemplateRow t{"R1", "晨跑",       std::nullopt, "2026-01-05", "Asia/Shanghai",
                            7,    std::nullopt, "[1,3,5]",    true,         std::nullopt,
                            0};
    // weekdays stays a string that holds JSON text and is not expanded into an array.
    EXPECT_EQ(
        payload::write_json(recurrence_template_json(t)),
        R"({"enabled":true,"expandedThrough":null,"id":"R1","intervalDays":7,"projectId":null,"startDate":"2026-01-05","timeZone":"Asia/Shanghai","title":"晨跑","version":0,"weekdays":"[1,3,5]"})");
    // The row holds two intervals, 7 and 400. recurrence_rule_json writes the first and leaves the
    // second to a separate step.
    RecurrenceRuleRow r{"2026-01-05", "晨跑", 7, 400, true, "[]", "UTC", "2026-01-05"};
    auto rule = recurrence_rule_json(r);
    EXPECT_EQ(rule["intervalDays"], 7);
    // Replaces intervalDays in place, turning 7 into 400, and adds no key of its own. Without this
    // call the rule would keep 7.
    apply_extended_interval(rule, r.interval_days_extended);
    EXPECT_EQ(
        payload::write_json(rule),
        R"({"active":true,"anchorDate":"2026-01-05","effectiveDate":"2026-01-05","intervalDays":400,"timeZone":"UTC","title":"晨跑","weekdays":"[]"})");

    auto values = payload::parse_json_text(R"([{"id":"a"},{"id":7},{},"x"])")
                      ->get<std::vector<nlohmann::json>>();
    // A numeric id, a missing id and a value that is no object each give an empty string instead
    // of being skipped, so results keep the position of their input: 4 values in, 4 entries out.
    EXPECT_EQ(payload::collect_json_ids(values), (std::vector<std::string>{"a", "", "", ""}));
}

}  // namespace
