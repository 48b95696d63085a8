/*
 * Checks how convert_native_row turns one entity into a row of a native table, returned as the
 * table's name and a JSON object of its columns. Each test gets a freshly migrated database file,
 * may seed local rows or a lan_entities row, builds entities with make_entity and inspects the
 * returned row or the error text. Seeding has to come before the conversion it should affect,
 * because the expected values depend on what the tables hold at that moment. Entities and most
 * seeded rows share one id and one owner, which is how a conversion finds its local counterpart.
 * Conversions in a test run on the same database, so later checks still see earlier seeds.
 */
#include "store/entities/native_row_convert.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <limits>
#include <string>
#include <vector>

#include "store/entities/entity_mirror.h"
#include "store/entity_identity/native_tables.h"
#include "store/json_values.h"
#include "store/migrations.h"
#include "store/store_fixture.h"

namespace {

using nlohmann::json;
using store_test::exec;

constexpr const char* kOwner = "owner-1";
constexpr const char* kId = "11111111-1111-4111-8111-111111111111";
// The two times differ so that a column shows which one it came from: deleted_at must equal
// kUpdated, while a habit's start_date comes from the day of kCreated.
constexpr const char* kCreated = "2024-05-01T08:00:00Z";
constexpr const char* kUpdated = "2024-05-02T09:30:00Z";

// Written without spaces and with keys in alphabetical order, since new date values are compared
// with these texts byte for byte.
const std::string kDate0501 = R"({"date":"2024-05-01","kind":"date"})";
const std::string kDate0430 = R"({"date":"2024-04-30","kind":"date"})";
// Instants whose local date in Tokyo is 2024-05-01.
const std::string kMorning0501 =
    R"({"atUtc":"2024-04-30T23:00:00Z","displayTimezone":"Asia/Tokyo","kind":"instant"})";
// 10:00 UTC is 19:00 in Tokyo, so both zones agree on the date. In kMorning0501, 23:00 UTC on 30
// April is 08:00 on 1 May in Tokyo, so the date 2024-05-01 comes out only if the zone is applied.
const std::string kEvening0501 =
    R"({"atUtc":"2024-05-01T10:00:00Z","displayTimezone":"Asia/Tokyo","kind":"instant"})";

// The version matters only where a conversion weighs it, as for the label mapped to a local key;
// the id and the times are the same for every entity built here.
Entity make_entity(const std::string& kind, json data, bool deleted = false,
                   std::int64_t version = 1) {
    Entity entity;
    entity.id = kId;
    entity.kind = kind;
    entity.version = version;
    entity.data = std::move(data);
    entity.deleted = deleted;
    entity.created_at = kCreated;
    entity.updated_at = kUpdated;
    return entity;
}

// Collects the text of every statement a connection starts.
int record_statement(unsigned, void* texts, void*, void* sql) {
    // For SQLITE_TRACE_STMT the last argument is the statement's SQL text with its parameters
    // unexpanded. It is copied into a std::string, so the list does not depend on SQLite's buffer
    // after the callback returns.
    static_cast<std::vector<std::string>*>(texts)->push_back(static_cast<const char*>(sql));
    return 0;
}

class NativeRowConvert : public ::testing::Test {
  protected:
    void SetUp() override {
        store_test::make_database_at_version(dir_ / "workspace.db", latest_schema_version());
        database_ = store_test::open_database(dir_ / "workspace.db");
        // Lets a test seed a row without its parent, such as the weekly review of record 'r' for
        // which no record is inserted.
        sql("PRAGMA foreign_keys=OFF");
    }
    // A failed ASSERT leaves only this helper, not the test, so after a bad seed the following
    // checks still run and may fail as a consequence. Look at the first failure.
    void sql(const std::string& text) { ASSERT_EQ(exec(*database_, text), "") << text; }
    // Stores the mirror copy of the entity under kId, at version 1 and not deleted. The native
    // table and key stay NULL unless given; they tie the entity to a local row whose key differs
    // from the peer's.
    void mirror(const char* kind, const json& data, const char* native_table = nullptr,
                const char* native_key = nullptr) {
        auto connection = database_->acquire();
        ASSERT_TRUE(connection.has_value());
        auto done =
            run_statement(*connection,
                          "INSERT INTO lan_entities(id,kind,version,data,deleted,created_at,"
                          "updated_at,native_table,native_key) VALUES(?,?,1,?,0,?,?,?,?)",
                          kId, kind, compact_json(data), kCreated, kUpdated,
                          native_table ? std::optional<std::string>(native_table) : std::nullopt,
                          native_key ? std::optional<std::string>(native_key) : std::nullopt);
        ASSERT_TRUE(done.has_value()) << done.error().text();
    }
    // Three outcomes must be kept apart: an error means the entity was refused, a success holding
    // no value means its kind has no native table, and a success with a value carries the row.
    StoreResult<std::optional<NativeRow>> convert(const Entity& entity,
                                                  std::vector<std::string>* statements = nullptr) {
        auto connection = database_->acquire();
        EXPECT_TRUE(connection.has_value());
        if (statements)
            sqlite3_trace_v2(connection->raw(), SQLITE_TRACE_STMT, record_statement, statements);
        auto result = convert_native_row(*connection, entity, kOwner);
        // Tracing ends before the connection is released, because the callback holds a pointer to
        // the caller's vector, which may be gone when the connection is next used.
        if (statements) sqlite3_trace_v2(connection->raw(), 0, nullptr, nullptr);
        return result;
    }
    json row_of(const Entity& entity, const char* table) {
        auto result = convert(entity);
        EXPECT_TRUE(result.has_value()) << result.error().text();
        if (!result || !*result) {
            ADD_FAILURE() << "no row for " << entity.kind;
            // An empty object lets the caller's column lookups yield null and fail as ordinary
            // expectations, where dereferencing the absent row would be undefined.
            return json::object();
        }
        EXPECT_EQ((*result)->table, table);
        return (*result)->row;
    }
    // A conversion that succeeds, with or without a row, yields a marker that matches no expected
    // error, so the comparison fails with a readable text.
    std::string failure_of(const Entity& entity) {
        auto result = convert(entity);
        if (result) return "<converted>";
        return result.error().text();
    }
    json task(json data) { return row_of(make_entity("task", std::move(data)), "tasks"); }

    // Declared before the database so that it is destroyed after it: members go in reverse order,
    // and this fixture lets go of its database before the directory holding the file is removed.
    store_test::TempDir dir_;
    std::shared_ptr<Database> database_;
};

TEST_F(NativeRowConvert, TaskPriorityWaitingAndANewTaskFromAPeer) {
    // Whole numbers above 3 are held at 3, so 7 gives 3. Zero, negatives, fractions and text all
    // give 4, the same level as no priority.
    const std::vector<std::pair<json, int>> priorities = {{2, 2},   {7, 3},   {0, 4},      {-1, 4},
                                                          {2.5, 4}, {"2", 4}, {nullptr, 4}};
    for (const auto& [priority, level] : priorities) {
        json data = {{"title", "T"}};
        // A null in the table above stands for leaving the member out, not for sending an explicit
        // null.
        if (!priority.is_null()) data["priority"] = priority;
        EXPECT_EQ(task(data)["priority_level"], level) << priority;
    }
    struct Waiting {
        json data;
        const char* status;
        int waiting;
    };
    for (const auto& c : std::vector<Waiting>{
             {{{"status", "waiting"}}, "todo", 1},
             {{{"status", "in_progress"}, {"waiting", true}}, "in_progress", 1},
             {{{"status", "blocked"}}, "blocked", 0},
             {{{"status", "blocked"}, {"waiting", "yes"}}, "blocked", 0},
         }) {
        json row = task(c.data);
        EXPECT_EQ(row["status"], c.status) << c.data;
        EXPECT_EQ(row["waiting"], c.waiting) << c.data;
    }

    // No desktop copy and no local row: the entity's own members and the table's defaults.
    json row = task({{"title", "T"}});
    EXPECT_EQ(row["source"], "temporary");
    EXPECT_EQ(row["id"], kId);
    EXPECT_EQ(row["created_at"], kCreated);
    EXPECT_FALSE(row.contains("updated_at"));  // tasks keep no such column
    EXPECT_TRUE(row["source_capture_id"].is_null());
    EXPECT_TRUE(row["section_id"].is_null());
    EXPECT_EQ(row["status"], "todo");
    EXPECT_EQ(row["notes"], "");
    EXPECT_EQ(row["owner_id"], kOwner);
    // The entity's version of 1 is not copied. With no local row the result is 0, while a stored
    // row has its own version raised by one.
    EXPECT_EQ(row["version"], 0);
    EXPECT_TRUE(row["plan_value"].is_null());
}

TEST_F(NativeRowConvert, TaskStartDateAgainstTheStoredTimeValue) {
    // A date value written with other spacing shows that it is kept byte for byte.
    const std::string spaced = R"({"date": "2024-05-01", "kind": "date"})";
    struct Case {
        json data;
        json plan_after;
    };
    // startDate has only a day, plan_value may hold more. If both name the same day, the stored
    // text stays; if they differ, a new date value is written; a null startDate clears the value,
    // and an absent one leaves the desktop copy as it is.
    const std::vector<Case> cases = {
        {{{"startDate", "2024-05-01"}, {"desktop", {{"plan_value", spaced}}}}, spaced},
        {{{"startDate", "2024-05-01"}, {"desktop", {{"plan_value", kDate0430}}}}, kDate0501},
        {{{"startDate", nullptr}, {"desktop", {{"plan_value", kDate0430}}}}, nullptr},
        {{{"startDate", ""}, {"desktop", {{"plan_value", kDate0430}}}}, nullptr},
        {{{"desktop", {{"plan_value", kDate0430}}}}, kDate0430},
        {{{"startDate", "2024-05-02"}, {"desktop", json::object()}},
         R"({"date":"2024-05-02","kind":"date"})"},
        {{{"startDate", nullptr}, {"desktop", json::object()}}, nullptr},
        // An instant in a zone that does not exist has no date, so the date sent replaces it;
        // one in a known zone on the date sent stays.
        {{{"startDate", "2024-05-01"},
          {"desktop",
           {{"plan_value",
             R"({"atUtc":"2024-05-01T10:00:00Z","displayTimezone":"Mars/Base","kind":"instant"})"}}}},
         kDate0501},
        {{{"startDate", "2024-05-01"}, {"desktop", {{"plan_value", kEvening0501}}}}, kEvening0501},
    };
    for (const auto& c : cases) EXPECT_EQ(task(c.data)["plan_value"], c.plan_after) << c.data;
}

TEST_F(NativeRowConvert, TaskLocalInstantSurvivesUntilThePeerChangesTheValueItself) {
    // The local instant falls on 1 May only in Tokyo time; by its UTC date it would be 30 April
    // and would not match the startDate sent below.
    sql("INSERT INTO workspace_settings(owner_id,time_zone) VALUES('owner-1','Asia/Tokyo')");
    sql(std::string("INSERT INTO tasks(id,owner_id,title,status,source,created_at,plan_value) "
                    "VALUES('") +
        kId + "','owner-1','T','todo','temporary','c','" + kMorning0501 + "')");
    // The mirror holds the coarser copy, a plain date, while the local row holds the instant.
    // Sending that date back must not cost the user the time of day.
    mirror("task", {{"startDate", "2024-05-01"}, {"desktop", {{"plan_value", kDate0501}}}});

    // The peer sends the date it was given, over its own date copy: the local instant stays.
    json row = task({{"startDate", "2024-05-01"}, {"desktop", {{"plan_value", kDate0501}}}});
    EXPECT_EQ(row["plan_value"], kMorning0501);
    // The peer set another instant of the same day: it replaces the local one.
    row = task({{"startDate", "2024-05-01"}, {"desktop", {{"plan_value", kEvening0501}}}});
    EXPECT_EQ(row["plan_value"], kEvening0501);
    // Another date replaces either.
    row = task({{"startDate", "2024-05-03"}, {"desktop", {{"plan_value", kDate0501}}}});
    // Here startDate disagrees with the desktop copy as well as with the local instant, and it
    // wins over both.
    EXPECT_EQ(row["plan_value"], R"({"date":"2024-05-03","kind":"date"})");
}

TEST_F(NativeRowConvert, TaskDeadlineColumnsFollowTheDeadlineValue) {
    sql("INSERT INTO workspace_settings(owner_id,time_zone) VALUES('owner-1','Asia/Tokyo')");
    // The two "old" entries disagree with the instant on purpose, so that it shows whether the
    // conversion rewrote the dependent columns or passed them through.
    const json desktop_instant = {
        {"deadline_value", kEvening0501}, {"deadline", "old"}, {"deadline_time_zone", "old"}};
    // The instant is on the due date, so it stays, and the other two columns are derived anew from
    // its atUtc and displayTimezone.
    json row = task({{"dueDate", "2024-05-01"}, {"desktop", desktop_instant}});
    EXPECT_EQ(row["deadline_value"], kEvening0501);
    EXPECT_EQ(row["deadline"], "2024-05-01T10:00:00Z");
    EXPECT_EQ(row["deadline_time_zone"], "Asia/Tokyo");

    // A different day replaces the instant with a plain date, which has neither a time nor a zone,
    // so both dependent columns must become null.
    row = task({{"dueDate", "2024-05-02"}, {"desktop", desktop_instant}});
    EXPECT_EQ(row["deadline_value"], R"({"date":"2024-05-02","kind":"date"})");
    EXPECT_TRUE(row["deadline"].is_null());
    EXPECT_TRUE(row["deadline_time_zone"].is_null());

    // Without dueDate nothing is derived: the desktop copy's columns pass through, even those that
    // do not fit the value.
    row = task({{"desktop", desktop_instant}});
    EXPECT_EQ(row["deadline"], "old");
    EXPECT_EQ(row["deadline_time_zone"], "old");
}

TEST_F(NativeRowConvert, RecurrenceIntervalWeekdaysEnabledAndZone) {
    auto recurrence = [&](json data, bool deleted = false) {
        data["title"] = "R";
        return row_of(make_entity("recurrence", std::move(data), deleted), "recurrence_templates");
    };
    // Two columns store the interval: the extended one takes up to 3650, the other is capped at
    // 366, so 400 is stored as 400 and 366. Values below 1 and fractions become 1 in both.
    for (const auto& [interval, extended, days] : std::vector<std::tuple<json, int, int>>{
             {3650, 3650, 366}, {400, 400, 366}, {0, 1, 1}, {1, 1, 1}, {-5, 1, 1}, {2.5, 1, 1}}) {
        json row = recurrence({{"interval", interval}});
        EXPECT_EQ(row["interval_days_extended"], extended) << interval;
        EXPECT_EQ(row["interval_days"], days) << interval;
    }
    // One day above the limit is refused, not cut down to 3650 as the narrower column is cut to
    // 366.
    EXPECT_EQ(failure_of(make_entity("recurrence", {{"interval", 3651}})), "重复间隔超出范围");

    // Day 0 is stored as 7, and the order sent is kept. Entries that are not integers, such as "x"
    // and the floating-point 2.0, become 1, and the resulting duplicates stay. For a frequency
    // other than "weekdays" the list is dropped.
    for (const auto& [frequency, weekdays, stored] : std::vector<std::tuple<json, json, json>>{
             {"weekdays", json::array({0, 1, 6}), "[7,1,6]"},
             {"weekdays", json::array({1, "x", 2.0}), "[1,1,1]"},
             {"interval", json::array({1, 2}), "[]"},
         }) {
        EXPECT_EQ(recurrence({{"frequency", frequency}, {"weekdays", weekdays}})["weekdays"],
                  stored)
            << weekdays;
    }

    // The last entry of ruleHistory decides, and an entry without "active" counts as active: a
    // false entry followed by an empty one gives 1. With no history entries, a false "enabled" or
    // "active" switches the template off; with none of these it is on.
    for (const auto& [data, enabled] : std::vector<std::pair<json, int>>{
             {{{"ruleHistory", json::array({{{"active", false}}, json::object()})}}, 1},
             {{{"ruleHistory", json::array({{{"active", false}}})}}, 0},
             {{{"ruleHistory", json::array()}, {"enabled", false}}, 0},
             {{{"active", false}}, 0},
             {json::object(), 1},
         }) {
        EXPECT_EQ(recurrence(data)["enabled"], enabled) << data;
    }
    // Deletion overrides the flag: a deleted template is stored as disabled even when the entity
    // says it is enabled.
    EXPECT_EQ(recurrence({{"enabled", true}}, true)["enabled"], 0);

    // The zone is read from the entity's own timeZone. The desktop copy's zone is not used in its
    // place, and a number is not accepted as a zone, so both cases end at the fallback.
    EXPECT_EQ(recurrence({{"desktop", {{"time_zone", "Asia/Tokyo"}}}})["time_zone"],
              "Asia/Hong_Kong");
    EXPECT_EQ(recurrence({{"timeZone", 8}})["time_zone"], "Asia/Hong_Kong");
    EXPECT_EQ(recurrence({{"timeZone", ""}})["time_zone"], "");
}

const json kReview = {{"periodStart", "2024-03-04"},
                      {"periodEnd", "2024-03-10"},
                      {"achievements", "a"},
                      {"blockers", "b"},
                      {"stopPause", "s"},
                      {"nextFocus", "n"}};
// The exact text the conversion must build from kReview, headings and blank lines included. Any
// change to the layout breaks the comparison with bodies sent along with the structured members.
const std::string kReviewBody =
    "期间：2024-03-04 — 2024-03-10\n\n推进成果\na\n\n阻塞\nb\n\n停止 / 暂停\ns\n\n下周重点\nn";

TEST_F(NativeRowConvert, RecordFamilyTypesAndStructuredReviews) {
    // Four entity kinds share the records table, so record_type has to tell them apart as far as
    // it can: strategy and plain record both end as "note".
    auto record = [&](const std::string& kind, json data) {
        return row_of(make_entity(kind, std::move(data)), "records");
    };
    EXPECT_EQ(record("decision", {{"title", "D"}})["record_type"], "decision");
    EXPECT_EQ(record("strategy", {{"title", "S"}})["record_type"], "note");
    EXPECT_EQ(record("review", json::object())["record_type"], "review");
    json plain = record("record", json::object());
    EXPECT_EQ(plain["record_type"], "note");
    EXPECT_EQ(plain["title"], "");
    EXPECT_EQ(plain["body"], "");
    EXPECT_EQ(plain["updated_at"], kUpdated);

    // The structured members alone are enough: the body is built from them and the type becomes
    // "review", although the kind is "record" and no type was sent.
    json built = record("record", kReview);
    EXPECT_EQ(built["body"], kReviewBody);
    EXPECT_EQ(built["record_type"], "review");
    json off_by_one = kReview;
    // A body sent together with the structured members must equal the built one; a single extra
    // character is refused, so the two can't drift apart.
    off_by_one["body"] = kReviewBody + "!";
    EXPECT_EQ(failure_of(make_entity("record", off_by_one)), "周回顾正文须与结构化字段一致");
    json incomplete = kReview;
    // Once structured members are present they must be complete: one null among them is refused,
    // not filled with an empty text.
    incomplete["nextFocus"] = nullptr;
    EXPECT_EQ(failure_of(make_entity("record", incomplete)), "结构化回顾字段不完整");
}

TEST_F(NativeRowConvert, RecordWithAWeeklyReviewChangesOnlyThroughItsStructuredMembers) {
    // The stored body is "old" on purpose. It differs from what the weekly_reviews columns build,
    // which shows which of the two a sent body is measured against.
    sql(std::string("INSERT INTO records(id,owner_id,title,body,record_type,created_at,updated_at) "
                    "VALUES('") +
        kId +
        "','owner-1','W','old','review','c','u');"
        "INSERT INTO weekly_reviews(record_id,period_start,period_end,achievements,"
        "blockers,stop_pause,next_focus) VALUES('" +
        kId + "','2024-03-04','2024-03-10','a','b','s','n')");
    EXPECT_EQ(failure_of(make_entity("record", {{"body", "edited"}})),
              "请使用结构化周回顾字段编辑这条记录");
    // Without structured members the entity passes only if it changes nothing: its body equals the
    // text built from the weekly_reviews row, and its type is still "review". The same body with
    // type "note" is refused below.
    json accepted =
        row_of(make_entity("record", {{"body", kReviewBody}, {"type", "review"}}), "records");
    EXPECT_EQ(accepted["body"], kReviewBody);
    EXPECT_EQ(failure_of(make_entity("record", {{"body", kReviewBody}, {"type", "note"}})),
              "请使用结构化周回顾字段编辑这条记录");
}

TEST_F(NativeRowConvert, ViewFilterAndFollowFlag) {
    auto view = [&](json data) {
        data["title"] = "V";
        return row_of(make_entity("view", std::move(data)), "saved_views");
    };
    // The whole text is compared, so a new default or a renamed member shows up here. The outer
    // includeArchived is true while the one inside mobileFilter is false; they are separate
    // settings.
    EXPECT_EQ(
        view(json::object())["query_json"],
        R"({"entityType":"all","groupBy":"none","groups":[],"includeArchived":true,"mobileFilter":{"due":"","group":"kind","includeArchived":false,"kind":"","mode":"and","preset":"","priority":"","projectId":"","query":"","sort":"updated","status":""},"projectId":null,"sort":"title","status":null,"text":""})");
    // The mobile members of the data take the place of their defaults.
    json mobile = view({{"query", "report"}, {"includeArchived", true}});
    EXPECT_EQ(json::parse(mobile["query_json"].get<std::string>())["mobileFilter"]["query"],
              "report");

    EXPECT_EQ(view({{"followed", true}})["is_followed"], 1);
    // Seeds a followed view, so that the next check can tell a kept flag from the default: "no" is
    // not a boolean and leaves the stored 1, while false sets 0.
    sql(std::string("INSERT INTO saved_views(id,owner_id,name,query_json,is_followed,created_at,"
                    "updated_at) VALUES('") +
        kId + "','owner-1','V','{}',1,'c','u')");
    EXPECT_EQ(view({{"followed", "no"}})["is_followed"], 1);
    EXPECT_EQ(view({{"followed", false}})["is_followed"], 0);

    const json native = {{"text", "x"},       {"entityType", "task"},     {"projectId", nullptr},
                         {"status", nullptr}, {"includeArchived", false}, {"groups", json::array()},
                         {"sort", "title"},   {"groupBy", "none"}};
    // A native query takes the place of the one built from the mobile members, so "query" has no
    // effect here.
    EXPECT_EQ(view({{"nativeQuery", native}, {"query", "ignored"}})["query_json"],
              compact_json(native));
    // The native query is checked before it is stored: "text" must be text, and a number refuses
    // the whole entity.
    EXPECT_EQ(failure_of(make_entity("view", {{"nativeQuery", {{"text", 5}}}})),
              "同步保存视图筛选格式无效");
    json four_groups = native;
    // Each group is acceptable by itself, so the refusal of four comes from the number of groups,
    // of which three are allowed.
    json condition = json::array({{{"field", "status"}, {"op", "eq"}, {"value", "todo"}}});
    four_groups["groups"] = json::array({condition, condition, condition, condition});
    EXPECT_EQ(failure_of(make_entity("view", {{"nativeQuery", four_groups}})),
              "USER:筛选结构无效（最多三个 OR 组）");
}

TEST_F(NativeRowConvert, ProjectStatusAndCaptureState) {
    auto project = [&](json data) {
        data["title"] = "P";
        return row_of(make_entity("project", std::move(data)), "projects");
    };
    // The table has no cancelled status; the row becomes "completed", and only the canceled column
    // keeps the difference.
    json cancelled = project({{"status", "cancelled"}});
    EXPECT_EQ(cancelled["status"], "completed");
    EXPECT_EQ(cancelled["canceled"], 1);
    // "paused" survives only through the desktop copy: sent as the entity's own status it is
    // stored as "active". The desktop copy may refine "active" to "paused", but its "archived"
    // contradicts the entity and gives way.
    EXPECT_EQ(project({{"status", "active"}, {"desktop", {{"status", "paused"}}}})["status"],
              "paused");
    EXPECT_EQ(project({{"status", "active"}, {"desktop", {{"status", "archived"}}}})["status"],
              "active");
    EXPECT_EQ(project({{"status", "paused"}})["status"], "active");
    json plain = project(json::object());
    EXPECT_EQ(plain["status"], "active");
    EXPECT_EQ(plain["canceled"], 0);
    EXPECT_EQ(plain["priority"], 0);
    EXPECT_EQ(plain["outcome"], "");

    auto capture = [&](json data, bool deleted = false) {
        data["rawText"] = "c";
        return row_of(make_entity("capture", std::move(data), deleted), "captures");
    };
    // status goes before state: "inbox" with a state of "processed" is still pending, and so is a
    // null status. state is used only when status is absent.
    EXPECT_EQ(capture({{"status", "clarified"}})["state"], "processed");
    EXPECT_EQ(capture({{"status", "inbox"}, {"state", "processed"}})["state"], "pending");
    EXPECT_EQ(capture({{"status", nullptr}})["state"], "pending");
    EXPECT_EQ(capture({{"state", "processed"}})["state"], "processed");
    EXPECT_EQ(capture(json::object())["sync_deleted"], 0);
    EXPECT_EQ(capture(json::object(), true)["sync_deleted"], 1);

    sql(std::string("INSERT INTO captures(id,owner_id,raw_text,created_at) VALUES('") + kId +
        "','owner-1','c','2023-01-01T00:00:00Z')");
    // An existing capture keeps its local creation time against both the desktop copy and the
    // entity. A task differs: its created_at is taken from the entity even when a local row
    // exists.
    EXPECT_EQ(capture({{"desktop", {{"created_at", "2024-09-09T00:00:00Z"}}}})["created_at"],
              "2023-01-01T00:00:00Z");
}

TEST_F(NativeRowConvert, ColumnCompletionAgainstTheTable) {
    // The desktop copy is not trusted for every column: the owner is always the local one,
    // deleted_at follows the entity's deleted flag, and names the table lacks are dropped.
    json row =
        task({{"title", "T"},
              {"desktop", {{"owner_id", "peer"}, {"deleted_at", "2020-01-01"}, {"bogus", 1}}}});
    EXPECT_EQ(row["owner_id"], kOwner);
    EXPECT_TRUE(row["deleted_at"].is_null());
    EXPECT_FALSE(row.contains("bogus"));
    // Together with the checks above, the count shows that the row names each column of the table
    // once, so nothing is left out for the insert to fill in.
    EXPECT_EQ(
        static_cast<std::int64_t>(row.size()),
        store_test::query_integer(*database_, "SELECT count(*) FROM pragma_table_info('tasks')"));
    json deleted = row_of(make_entity("task", {{"title", "T"}}, true), "tasks");
    EXPECT_EQ(deleted["deleted_at"], kUpdated);

    sql(std::string("INSERT INTO tasks(id,owner_id,title,status,source,created_at,version) "
                    "VALUES('") +
        kId + "','owner-1','T','todo','temporary','c',4)");
    EXPECT_EQ(task({{"title", "T"}})["version"], 5);
    sql(std::string("UPDATE tasks SET version=") +
        std::to_string(std::numeric_limits<std::int64_t>::max()));
    // The stored version would have to be raised by one, which a 64-bit integer at its maximum
    // cannot hold, so the conversion is refused instead of wrapping round to a negative version.
    EXPECT_EQ(failure_of(make_entity("task", {{"title", "T"}})), kVersionOutOfRange);

    // A habit without a start date takes the date of its creation, while that is whole.
    Entity habit = make_entity("habit", {{"title", "H"}});
    EXPECT_EQ(row_of(habit, "habits")["start_date"], "2024-05-01");
    habit.created_at = "2024-05-01\xE4\xB8\x80";  // the eleventh byte begins a character
    EXPECT_EQ(row_of(habit, "habits")["start_date"], "2024-05-01");
    // The date is the first ten bytes. Nine digits and dashes plus the first byte of a three-byte
    // character make ten, so the cut would split that character, and the fallback date is used.
    habit.created_at = "2024-05-0\xE4\xB8\x80";  // the eleventh byte continues one
    EXPECT_EQ(row_of(habit, "habits")["start_date"], "1970-01-01");
    habit.created_at = "2024-05";
    EXPECT_EQ(row_of(habit, "habits")["start_date"], "1970-01-01");

    // A schedule keeps the version of its key; missing NOT NULL columns without default.
    Entity schedule = make_entity("desktop_row", {{"table", "habit_schedules"},
                                                  {"row", {{"habit_id", "h"}, {"version", 7}}}});
    json stored = row_of(schedule, "habit_schedules");
    // 7 is neither reset nor raised to 8. Of the columns the peer left out, the required ones get
    // 0, an empty text or 1, while time_zone may be null and stays so.
    EXPECT_EQ(stored["version"], 7);
    EXPECT_EQ(stored["weekly_target"], 0);
    EXPECT_EQ(stored["frequency"], "");
    EXPECT_EQ(stored["interval_days"], 1);
    EXPECT_TRUE(stored["time_zone"].is_null());
    // The highest value is refused here too, although the version is taken over without being
    // raised.
    schedule.data["row"]["version"] = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(failure_of(schedule), kVersionOutOfRange);
}

TEST_F(NativeRowConvert, SettingsAndMappedDesktopRowsTakeTheLocalKey) {
    sql("INSERT INTO workspace_settings(owner_id,time_zone,version) VALUES('owner-1','UTC',2)");
    json settings =
        row_of(make_entity("settings", {{"timeZone", "Asia/Tokyo"}}), "workspace_settings");
    EXPECT_EQ(compact_json(settings),
              R"({"owner_id":"owner-1","time_zone":"Asia/Tokyo","version":3})");

    // A peer's label tied to the local label Y of the same name.
    sql("INSERT INTO labels(id,owner_id,name,version) VALUES('Y','owner-1','Work',6)");
    mirror("desktop_row", {{"table", "labels"}, {"row", {{"id", "X"}}}}, "labels",
           R"({"_initial_version":3,"id":"Y"})");
    // The entity is at version 3, the _initial_version noted in the mirror's key, so the local
    // name "Work" still holds. Key X becomes Y, and the version is the stored 6 plus one.
    Entity label = make_entity(
        "desktop_row", {{"table", "labels"}, {"row", {{"id", "X"}, {"name", "Mine"}}}}, false, 3);
    EXPECT_EQ(compact_json(row_of(label, "labels")),
              R"({"id":"Y","name":"Work","owner_id":"owner-1","version":7})");
    // Past the initial version the peer's name applies. The version is 7 again, not 8, because
    // converting does not write the row.
    label.version = 4;
    EXPECT_EQ(compact_json(row_of(label, "labels")),
              R"({"id":"Y","name":"Mine","owner_id":"owner-1","version":7})");
}

TEST_F(NativeRowConvert, RowsAreLookedUpByKeyNeverByReadingAWholeTable) {
    sql(std::string("INSERT INTO tasks(id,owner_id,title,status,source,created_at,plan_value) "
                    "VALUES('") +
        kId + "','owner-1','T','todo','temporary','c','" + kMorning0501 +
        "');"
        "INSERT INTO weekly_reviews(record_id,period_start,period_end,achievements,blockers,"
        "stop_pause,next_focus) VALUES('r','2024-03-04','2024-03-10','a','b','s','n');"
        "INSERT INTO labels(id,owner_id,name) VALUES('Y','owner-1','Work');"
        "INSERT INTO workspace_settings(owner_id,time_zone) VALUES('owner-1','UTC')");
    mirror("desktop_row", {{"table", "labels"}, {"row", {{"id", "X"}}}}, "labels", R"({"id":"Y"})");
    std::vector<std::string> statements;
    // Each entity goes through a different lookup: a task with a local row, a record that may have
    // a weekly review, the owner's settings, and a label reached through its mapped key.
    for (const Entity& entity :
         {make_entity("task", {{"startDate", "2024-05-01"}, {"dueDate", nullptr}}),
          make_entity("record", {{"body", "b"}}), make_entity("settings", json::object()),
          make_entity("desktop_row", {{"table", "labels"}, {"row", {{"id", "X"}}}})}) {
        auto result = convert(entity, &statements);
        ASSERT_TRUE(result.has_value()) << result.error().text();
    }
    // Without this check the loop below would pass on an empty list, for instance if tracing had
    // not started.
    ASSERT_FALSE(statements.empty());
    for (const std::string& text : statements) {
        // Rows are read as JSON objects, so json_object( marks the statements that fetch them;
        // other statements may lack a WHERE.
        if (text.find("json_object(") == std::string::npos) continue;
        EXPECT_NE(text.find(" WHERE "), std::string::npos) << text;
    }
}

TEST_F(NativeRowConvert, KindsWithoutATableAndRefusedRows) {
    for (const Entity& entity :
         {make_entity("plan", {{"date", "2024-05-01"}}), make_entity("habit_check", json::object()),
          make_entity("focus", json::object()), make_entity("zzz", json::object()),
          make_entity("desktop_row", {{"table", 5}, {"row", json::object()}})}) {
        std::vector<std::string> statements;
        auto result = convert(entity, &statements);
        ASSERT_TRUE(result.has_value()) << entity.kind;
        EXPECT_FALSE(result->has_value()) << entity.kind;
        // No statement ran, so these kinds are recognised before the database is touched. A
        // desktop_row whose table is not text is treated the same way, as nothing to store.
        EXPECT_TRUE(statements.empty()) << entity.kind;
    }
    // With a known table the row must be an object; an array or null is an error, not an absent
    // row.
    EXPECT_EQ(failure_of(make_entity("desktop_row", {{"table", "labels"}, {"row", json::array()}})),
              "无效原生数据");
    EXPECT_EQ(failure_of(make_entity("desktop_row", {{"table", "labels"}, {"row", nullptr}})),
              "无效原生数据");
    std::vector<std::string> statements;
    auto unknown = convert(make_entity("desktop_row", {{"table", "zzz"}, {"row", json::object()}}),
                           &statements);
    // A table given as text but not known is an error, unlike the non-text name above, and it too
    // is found without running SQL, so the peer's name never reaches a statement.
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error().text(), kUnknownNativeTable);
    EXPECT_TRUE(statements.empty());

    // Without a usable desktop copy the local row is the start: its local-only columns stay.
    sql(std::string("INSERT INTO tasks(id,owner_id,title,status,source,created_at,task_rank,"
                    "important,status_reason) VALUES('") +
        kId + "','owner-1','Local','blocked','temporary','c',9,1,'why')");
    // An array is no usable desktop copy, so the local row is the base and the entity's members
    // are laid over it: the title changes, while the status and the rank, which the entity does
    // not mention, stay.
    json row = task({{"title", "Peer"}, {"desktop", json::array()}});
    EXPECT_EQ(row["title"], "Peer");
    EXPECT_EQ(row["status"], "blocked");
    EXPECT_EQ(row["task_rank"], 9);
    EXPECT_EQ(row["important"], 1);
    EXPECT_EQ(row["status_reason"], "why");
    // The entity carries its own creation time, so the local 'c' is replaced although the rest of
    // the local row is kept.
    EXPECT_EQ(row["created_at"], kCreated);
}

}  // namespace
