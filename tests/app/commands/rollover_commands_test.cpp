// `prepare_daily_tasks` and `productivity_command` through the in-process dispatcher, against a
// real workspace file, with "now" fixed at 2026-01-05T02:00:00Z (10:00 in Shanghai).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "app/app_fixture.h"
#include "app/dispatcher.h"
#include "runtime/clock.h"
#include "store/database_handle.h"
#include "store/open_database.h"
#include "time/instant.h"

namespace {

using nlohmann::json;

// The answer when preparing the day fails inside the rollover, for example on a stored zone or
// plan that can't be read.
constexpr const char* kRetry = "未能确认操作结果，请重试；相同操作不会重复保存。";
// The answer when the caller's picture is out of date: a version, the template list or the day
// differs from what is stored or current.
constexpr const char* kConflict = "内容已更新，请返回并重新打开后再预览。未保存的输入仍保留。";
// The answer to a productivity command that is refused for its malformed operation id.
constexpr const char* kSaveRetry = "未能确认保存结果，请检查输入并重试；重复提交不会重复创建。";
// A sub-select that goes unquoted into SQL text, so rows can be written without knowing the
// owner's id.
constexpr const char* kOwner = "(SELECT owner_id FROM local_profile)";

// The third group must start with 4 and the fourth with 8, 9, a or b, which are the version and
// variant marks of a random UUID.
const std::regex kUuidV4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");

// Starts the application on a workspace of its own and keeps a second way in, db_, for seeding
// rows and checking what a command stored. Commands go through call(), which waits for the result,
// so the rows can be read straight afterwards.
class RolloverCommands : public AppFixture {
  protected:
    void SetUp() override {
        // The clock is fixed before start(), so nothing done at start-up sees the real time.
        auto at = parse_instant("2026-01-05T02:00:00Z");
        set_fixed_time(Instant{at->seconds});
        start();
        auto open = database_handle(state_->database);
        ASSERT_TRUE(open) << open.error().text();
        // A borrowed pointer: the pool keeps ownership, so db_ is usable only while the open
        // workspace lives.
        db_ = (*open)->pool.get();
        owner_ = (*open)->owner_id;
    }
    // The fixed time is process-wide and would otherwise leak into the tests that follow.
    void TearDown() override { set_fixed_time(std::nullopt); }

    CommandResult call(std::string_view name, const json& args) {
        return dispatch_and_wait(*state_, name, args.dump()).result;
    }
    CommandResult prepare(const json& args = json::object()) {
        return call("prepare_daily_tasks", args);
    }
    CommandResult productivity(const json& command) {
        return call("productivity_command", {{"command", command}});
    }

    // A failed assertion leaves this helper, not the calling test, which goes on with its next
    // statement.
    void sql(const std::string& text) { ASSERT_EQ(store_test::exec(*db_, text), "") << text; }
    // Every row as "a|b|c", NULL written as "NULL".
    std::vector<std::string> rows(const std::string& query) {
        return store_test::row_values(*db_, query);
    }
    std::string one(const std::string& query) { return store_test::first_row_values(*db_, query); }
    // Every table's rows, to show that a call changed nothing.
    std::string snapshot() {
        // The dumps are joined without headings, so the result is an empty string when none of the
        // listed tables has a row.
        std::string out;
        for (const char* table : {"tasks", "daily_plan_items", "domain_events", "content_events",
                                  "sync_outbox", "workspace_settings"}) {
            out += store_test::dump_rows(*db_, std::string("SELECT * FROM ") + table);
        }
        return out;
    }
    std::vector<json> log_lines() {
        std::vector<json> out;
        // The file is read again on each call. Tests take the count before a command and compare
        // it afterwards to show that exactly one line was added.
        std::istringstream text(read_file_bytes(home_.path() / "logs/storage-errors.jsonl"));
        std::string line;
        while (std::getline(text, line)) out.push_back(json::parse(line));
        return out;
    }

    void insert_task(const std::string& id, const std::string& extra_columns = "",
                     const std::string& extra_values = "") {
        // The extra columns and values are appended as they are, so each must begin with a comma
        // and both must match in number. The title repeats the id, and status, plan and version
        // keep their defaults.
        sql("INSERT INTO tasks(id,owner_id,title,source,created_at" + extra_columns + ") VALUES('" +
            id + "'," + kOwner + ",'" + id + "','temporary','2026-01-01T00:00:00Z'" + extra_values +
            ")");
    }
    void insert_item(const std::string& id, const std::string& task, const std::string& date,
                     int removed = 0) {
        // Items are written in UTC, so a changed time_zone later shows which row the rollover
        // touched.
        sql("INSERT INTO daily_plan_items(id,owner_id,task_id,execution_date,time_zone,created_at,"
            "removed) VALUES('" +
            id + "'," + kOwner + ",'" + task + "','" + date + "','UTC','" + date + "T00:00:00Z'," +
            std::to_string(removed) + ")");
    }
    void set_plan(const std::string& task, const std::string& plan) {
        // The plan is pasted in as an SQL expression, so callers bring the single quotes around
        // their JSON.
        sql("UPDATE tasks SET plan_value=" + plan + " WHERE id='" + task + "'");
    }
    void set_workspace_zone(const std::string& zone) {
        sql("INSERT INTO workspace_settings(owner_id,time_zone) VALUES(" + std::string(kOwner) +
            ",'" + zone + "')");
    }
    // Task T of the examples: planned on 2026-01-04, items on the two days before today.
    void insert_task_t() {
        insert_task("T");
        insert_item("Pold", "T", "2026-01-03");
        insert_item("Pnew", "T", "2026-01-04");
        // Pnew gets values that differ from the defaults and Pold keeps the defaults, so a test
        // can tell whose arrangement was carried.
        sql("UPDATE daily_plan_items SET is_focus=1,focus_rank=2,day_period='evening',day_rank=3,"
            "estimated_minutes=45 WHERE id='Pnew'");
        set_plan("T", R"('{"kind":"date","date":"2026-01-04"}')");
    }

    Database* db_ = nullptr;
    std::string owner_;
};

// Without a settings row the device zone becomes the workspace zone, and the change is journalled
// and queued for sync like a command from the user.
TEST_F(RolloverCommands, FirstPrepareStoresTheDeviceZoneOnce) {
    auto answer = prepare({{"timeZone", "Asia/Shanghai"}});
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, "null");
    EXPECT_EQ(rows("SELECT owner_id,time_zone,version FROM workspace_settings"),
              std::vector<std::string>{owner_ + "|Asia/Shanghai|0"});

    auto events = rows("SELECT id,entity_id,kind,occurred_at,payload FROM content_events");
    ASSERT_EQ(events.size(), 1u);
    // The id is the first column and a UUID is 36 characters long. It is generated during the
    // call, so the test takes it from the row and checks its form.
    const std::string id = events[0].substr(0, 36);
    EXPECT_TRUE(std::regex_match(id, kUuidV4)) << id;
    // The text is compared byte for byte, key order and explicit nulls included. The time is
    // written with +00:00 since it comes from the clock and not from a caller.
    const std::string payload =
        R"({"operationId":")" + id +
        R"(","occurredAt":"2026-01-05T02:00:00+00:00","action":{"type":"zone","timeZone":"Asia/Shanghai","expectedVersion":null,"expectedTemplates":null}})";
    // The change concerns the workspace and not one task, so the owner's id stands as the entity.
    EXPECT_EQ(events[0], id + "|" + owner_ + "|productivity|2026-01-05T02:00:00+00:00|" + payload);
    // The outbox row repeats the journal's id and payload, which ties the two together.
    EXPECT_EQ(
        rows("SELECT operation_id,kind,payload,created_at FROM sync_outbox"),
        std::vector<std::string>{id + "|productivity|" + payload + "|2026-01-05T02:00:00+00:00"});

    // The second call finds a stored zone and no work, so not even a journal row may be added.
    const std::string before = snapshot();
    ASSERT_TRUE(prepare({{"timeZone", "Asia/Shanghai"}}));
    EXPECT_EQ(snapshot(), before);
}

TEST_F(RolloverCommands, DeviceZoneArguments) {
    // An unknown name, a name in the wrong case and a path-like variant of a real zone: each is
    // refused before anything is stored.
    for (const char* zone : {"Mars/Base", "asia/shanghai", "posix/Asia/Shanghai"}) {
        SCOPED_TRACE(zone);
        const auto logged = log_lines().size();
        auto answer = prepare({{"timeZone", zone}});
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), "无法识别设备时区");
        EXPECT_EQ(snapshot(), "");
        auto lines = log_lines();
        ASSERT_EQ(lines.size(), logged + 1);
        EXPECT_EQ(lines.back()["stage"], "workspace-default-zone");
        EXPECT_TRUE(lines.back()["operationId"].is_null());
    }

    // An argument of the wrong type is answered with the message for invalid arguments and not
    // with the zone's own text.
    auto typed = prepare({{"timeZone", 5}});
    ASSERT_FALSE(typed);
    EXPECT_EQ(typed.error(),
              "invalid args `timeZone` for command `prepare_daily_tasks`: invalid type: integer "
              "`5`, expected a string");

    // No zone at all: nothing stored, the rollover runs for the UTC date (2026-01-05).
    insert_task("U");
    set_plan("U", R"('{"kind":"date","date":"2026-01-04"}')");
    // A missing zone and an explicit null mean the same. The first pass moves U's plan to today;
    // the second finds nothing left to move and succeeds as well.
    for (const json& args : {json::object(), json{{"timeZone", nullptr}}}) {
        auto answer = prepare(args);
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ(*answer, "null");
    }
    EXPECT_TRUE(rows("SELECT * FROM workspace_settings").empty());
    EXPECT_EQ(one("SELECT plan_value FROM tasks WHERE id='U'"),
              R"({"kind":"date","date":"2026-01-05"})");
    EXPECT_EQ(one("SELECT json_extract(payload,'$.timeZone') FROM domain_events"), "UTC");
}

TEST_F(RolloverCommands, StoredZoneWins) {
    // The device zone is just a default: once a zone is stored, the argument neither replaces it
    // nor raises its version.
    set_workspace_zone("Europe/Berlin");
    ASSERT_TRUE(prepare({{"timeZone", "Asia/Shanghai"}}));
    EXPECT_EQ(one("SELECT time_zone,version FROM workspace_settings"), "Europe/Berlin|0");
    EXPECT_TRUE(rows("SELECT * FROM content_events").empty());

    // Here the stored zone is the unreadable one. The failure is reported under the rollover's
    // stage, not under that of the default zone, as no device zone was passed.
    sql("UPDATE workspace_settings SET time_zone='Mars/Base'");
    auto answer = prepare();
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), kRetry);
    EXPECT_EQ(log_lines().back()["stage"], "daily-rollover");
}

TEST_F(RolloverCommands, CarriesTheLatestItemAndPlanOntoToday) {
    set_workspace_zone("Asia/Shanghai");
    insert_task_t();
    ASSERT_EQ(one("SELECT version FROM tasks WHERE id='T'"), "0");

    auto answer = prepare();
    ASSERT_TRUE(answer) << answer.error();
    // The latest item keeps its id and arrangement and moves to today, taking the workspace zone.
    // The older one stays on its date and is marked removed, so one open item is left.
    EXPECT_EQ(rows("SELECT id,execution_date,is_focus,focus_rank,day_period,day_rank,"
                   "estimated_minutes,time_zone,removed FROM daily_plan_items ORDER BY id"),
              (std::vector<std::string>{"Pnew|2026-01-05|1|2|evening|3|45|Asia/Shanghai|0",
                                        "Pold|2026-01-03|0|0|morning|0|NULL|UTC|1"}));
    // The version rises by one for the whole rollover of the task, from 0 to 1, though both its
    // items and its plan changed.
    EXPECT_EQ(one("SELECT plan_value,version FROM tasks WHERE id='T'"),
              R"({"kind":"date","date":"2026-01-05"}|1)");
    // The event keeps the plan before and after and the former items as pairs of id and date,
    // newest first, so the old state can be read from it after the rows have changed.
    EXPECT_EQ(
        rows("SELECT task_id,kind,occurred_at,payload FROM domain_events"),
        std::vector<std::string>{
            R"(T|plan_updated|2026-01-05T02:00:00+00:00|{"afterPlan":{"date":"2026-01-05","kind":"date"},"beforeArrangements":[["Pnew","2026-01-04"],["Pold","2026-01-03"]],"beforePlan":{"date":"2026-01-04","kind":"date"},"date":"2026-01-05","reason":"automatic_postponement","timeZone":"Asia/Shanghai"})"});

    auto journal = rows("SELECT id,entity_id,kind,payload FROM content_events");
    ASSERT_EQ(journal.size(), 1u);
    const std::string id = journal[0].substr(0, 36);
    EXPECT_TRUE(std::regex_match(id, kUuidV4)) << id;
    // The journal copy has its keys in alphabetical order, while the outbox copy below starts with
    // operationId. Both describe one operation under one id, but their text is not
    // interchangeable.
    EXPECT_EQ(
        journal[0],
        id + "|" + owner_ +
            R"(|productivity|{"action":{"date":"2026-01-05","timeZone":"Asia/Shanghai","type":"rollover"},"occurredAt":"2026-01-05T02:00:00+00:00","operationId":")" +
            id + R"("})");
    EXPECT_EQ(
        rows("SELECT operation_id,kind,payload,created_at FROM sync_outbox"),
        std::vector<std::string>{
            id + R"(|productivity|{"operationId":")" + id +
            R"(","occurredAt":"2026-01-05T02:00:00+00:00","action":{"type":"rollover","date":"2026-01-05","timeZone":"Asia/Shanghai"}}|2026-01-05T02:00:00+00:00)"});

    // Preparing the same day again must be a no-op: no new version, event or outbox row.
    const std::string before = snapshot();
    ASSERT_TRUE(prepare());
    EXPECT_EQ(snapshot(), before);
}

// With a row for today already there, Pnew can't simply move onto the date. Both older items are
// marked removed and the existing row becomes the one that remains.
TEST_F(RolloverCommands, TodaysRowOfTheTask) {
    struct Case {
        const char* name;
        int removed;
        const char* today_after;
    };
    // A removed row is reopened with Pnew's focus, rank, period and minutes and takes the
    // workspace zone. An open row was arranged for today already, so its own values and its UTC
    // zone stay.
    const Case cases[] = {
        {"removed row is revived with the newest arrangement", 1,
         "Ptoday|1|2|evening|3|45|Asia/Shanghai|0"},
        {"open row keeps its own arrangement", 0, "Ptoday|0|0|morning|0|NULL|UTC|0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases share one workspace, so every table they touch is emptied first, and the
        // settings row is written again for each.
        sql("DELETE FROM domain_events; DELETE FROM content_events; DELETE FROM sync_outbox; "
            "DELETE FROM daily_plan_items; DELETE FROM tasks; DELETE FROM workspace_settings;");
        set_workspace_zone("Asia/Shanghai");
        insert_task_t();
        insert_item("Ptoday", "T", "2026-01-05", c.removed);
        set_plan("T", R"('{"kind":"date","date":"2026-01-04"}')");
        ASSERT_TRUE(prepare());
        EXPECT_EQ(rows("SELECT id,is_focus,focus_rank,day_period,day_rank,estimated_minutes,"
                       "time_zone,removed FROM daily_plan_items ORDER BY id"),
                  (std::vector<std::string>{"Pnew|1|2|evening|3|45|UTC|1",
                                            "Pold|0|0|morning|0|NULL|UTC|1", c.today_after}));
        // The plan moves to today in both cases, whether or not an arrangement was copied.
        EXPECT_EQ(one("SELECT plan_value,version FROM tasks WHERE id='T'"),
                  R"({"kind":"date","date":"2026-01-05"}|1)");
    }
}

// Each task here has a reason to stay where it is, apart from H, which proves that the rollover
// did run.
TEST_F(RolloverCommands, LeavesOtherTasksAlone) {
    set_workspace_zone("Asia/Shanghai");
    // One statement makes four projects, pr-paused to pr-deleted. Their states are set further
    // down, once the tasks have been written.
    sql(std::string("INSERT INTO projects(id,owner_id,name,outcome,priority,version,created_at) ") +
        "SELECT 'pr-' || x," + kOwner +
        ",'p','o',1,0,'2026-01-01' FROM (SELECT 'paused' AS x UNION SELECT 'archived' UNION "
        "SELECT 'cancelled' UNION SELECT 'deleted')");
    // Open items yesterday and tomorrow; an instant planned tomorrow in Shanghai.
    insert_task("A");
    insert_item("A1", "A", "2026-01-04");
    // The item of tomorrow shows that A is already arranged ahead, so yesterday's open item is not
    // pulled onto today.
    insert_item("A2", "A", "2026-01-06");
    insert_task("B");
    // 17:00 UTC is 01:00 on January 6 in Shanghai. The plan is for tomorrow in the workspace zone
    // although its UTC date is today.
    set_plan("B", R"('{"kind":"instant","atUtc":"2026-01-05T17:00:00Z","displayTimezone":"UTC"}')");
    // Finished, split, trashed, and in inactive projects; each has an item yesterday.
    insert_task("C");
    insert_task("D");
    insert_task("E");
    insert_task("F");
    // A child makes F a split task, so F's own item is not carried.
    insert_task("F1", ",parent_task_id", ",'F'");
    for (const char* project : {"paused", "archived", "cancelled", "deleted"}) {
        insert_task(std::string("G-") + project, ",project_id",
                    std::string(",'pr-") + project + "'");
    }
    for (const char* task :
         {"C", "D", "E", "F", "G-paused", "G-archived", "G-cancelled", "G-deleted"}) {
        insert_item(std::string("I-") + task, task, "2026-01-04");
    }
    // The child is arranged for tomorrow, so it has no reason to move either and can't blur the
    // result for F.
    insert_item("I-F1", "F1", "2026-01-06");
    sql("UPDATE tasks SET status='completed' WHERE id='C'; "
        "UPDATE tasks SET status='cancelled' WHERE id='D'; "
        "UPDATE tasks SET deleted_at='2026-01-04' WHERE id='E'; "
        "UPDATE projects SET status='paused' WHERE id='pr-paused'; "
        "UPDATE projects SET archived_at='2026-01-04' WHERE id='pr-archived'; "
        "UPDATE projects SET canceled=1 WHERE id='pr-cancelled'; "
        "UPDATE projects SET deleted_at='2026-01-04' WHERE id='pr-deleted';");
    // Planned yesterday, no item: only the plan moves.
    insert_task("H");
    set_plan("H", R"('{"kind":"date","date":"2026-01-04"}')");

    // Both dumps are taken after all the seeding, and the tasks leave out H, the one row expected
    // to change.
    const std::string items = store_test::dump_rows(*db_, "SELECT * FROM daily_plan_items");
    const std::string others =
        store_test::dump_rows(*db_, "SELECT * FROM tasks WHERE id<>'H' ORDER BY id");
    ASSERT_TRUE(prepare());
    EXPECT_EQ(store_test::dump_rows(*db_, "SELECT * FROM daily_plan_items"), items);
    EXPECT_EQ(store_test::dump_rows(*db_, "SELECT * FROM tasks WHERE id<>'H' ORDER BY id"), others);
    EXPECT_EQ(one("SELECT plan_value,version FROM tasks WHERE id='H'"),
              R"({"kind":"date","date":"2026-01-05"}|1)");
    // H had no items, so the list is empty and not null. That this is the sole row also shows that
    // no other task got an event.
    EXPECT_EQ(
        rows("SELECT task_id,json_extract(payload,'$.beforeArrangements') FROM domain_events"),
        std::vector<std::string>{"H|[]"});
}

// One bad plan among good ones fails the call as a whole. T could have been carried, yet it has to
// stay as it was, so a day is never half rolled over.
TEST_F(RolloverCommands, AnUnreadablePlanStopsTheWholeRollover) {
    struct Case {
        const char* name;
        const char* plan;
        bool item;
    };
    // The second plan is the four-letter text null, which is stored JSON and not an SQL NULL, so
    // it doesn't count as having no plan. X gets an open item of yesterday there as well.
    const Case cases[] = {
        {"unreadable instant", R"('{"kind":"instant","atUtc":"x","displayTimezone":"UTC"}')",
         false},
        {"the JSON text null", "'null'", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sql("DELETE FROM domain_events; DELETE FROM daily_plan_items; DELETE FROM tasks; "
            "DELETE FROM workspace_settings;");
        set_workspace_zone("Asia/Shanghai");
        insert_task_t();
        insert_task("X");
        if (c.item) insert_item("PX", "X", "2026-01-04");
        set_plan("X", c.plan);
        const std::string before = snapshot();
        const auto logged = log_lines().size();
        auto answer = prepare();
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), kRetry);
        // T's items and plan are in this comparison too, so changes made before X was reached
        // would show.
        EXPECT_EQ(snapshot(), before);
        auto lines = log_lines();
        ASSERT_EQ(lines.size(), logged + 1);
        // The single log line belongs to the rollover stage, although it was one task's plan that
        // could not be read.
        EXPECT_EQ(lines.back()["stage"], "daily-rollover");
        // The day itself still reads.
        auto day = call("list_day", {{"date", "2026-01-05"}});
        ASSERT_TRUE(day) << day.error();
        EXPECT_TRUE(json::parse(*day).is_array()) << *day;
    }
}

TEST_F(RolloverCommands, ZoneAction) {
    // The time is written with Z as a client would send it, and the stored payloads below keep
    // that form.
    auto command = [](const char* id, json action) {
        return json{{"operationId", id},
                    {"occurredAt", "2026-01-05T02:00:00Z"},
                    {"action", std::move(action)}};
    };
    auto first = productivity(command("00000000-0000-4000-8000-000000000001",
                                      {{"type", "zone"}, {"timeZone", "Asia/Shanghai"}}));
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(*first, "null");
    EXPECT_EQ(one("SELECT time_zone,version FROM workspace_settings"), "Asia/Shanghai|0");
    // A field the caller left out is stored as an explicit null, and the journal sorts the keys
    // while the outbox keeps the declared order.
    EXPECT_EQ(
        one("SELECT entity_id,kind,payload FROM content_events"),
        owner_ +
            R"(|productivity|{"action":{"expectedTemplates":null,"expectedVersion":null,"timeZone":"Asia/Shanghai","type":"zone"},"occurredAt":"2026-01-05T02:00:00Z","operationId":"00000000-0000-4000-8000-000000000001"})");
    EXPECT_EQ(
        one("SELECT kind,payload FROM sync_outbox"),
        R"(productivity|{"operationId":"00000000-0000-4000-8000-000000000001","occurredAt":"2026-01-05T02:00:00Z","action":{"type":"zone","timeZone":"Asia/Shanghai","expectedVersion":null,"expectedTemplates":null}})");

    // A row exists now, so the caller has to name the version it saw. It names 0, which matches,
    // and the stored version becomes 1.
    auto changed = productivity(
        command("00000000-0000-4000-8000-000000000002",
                {{"type", "zone"}, {"timeZone", "Europe/Berlin"}, {"expectedVersion", 0}}));
    ASSERT_TRUE(changed) << changed.error();
    EXPECT_EQ(one("SELECT time_zone,version FROM workspace_settings"), "Europe/Berlin|1");

    // Replaying the same operation answers null again and records nothing more.
    ASSERT_TRUE(productivity(
        command("00000000-0000-4000-8000-000000000002",
                {{"type", "zone"}, {"timeZone", "Europe/Berlin"}, {"expectedVersion", 0}})));
    // Two entries, for the first zone and for the change. The replay still says version 0 while 1
    // is stored, so it would be a conflict if its operation id weren't recognised first.
    EXPECT_EQ(one("SELECT COUNT(*) FROM sync_outbox"), "2");

    struct Refusal {
        const char* name;
        json action;
        // SQL run before the attempt, or empty for none. Its effect lasts into the later rows of
        // the table.
        const char* setup;
        const char* answer;
    };
    // The order of the rows matters. The first two need the settings row left by the change above;
    // the third deletes it, and the rest run without one. The template added in the fourth row is
    // deleted again by the fifth.
    const Refusal refusals[] = {
        {"stale version",
         {{"type", "zone"}, {"timeZone", "UTC"}, {"expectedVersion", 0}},
         "",
         kConflict},
        {"no version while a row exists", {{"type", "zone"}, {"timeZone", "UTC"}}, "", kConflict},
        {"version while no row exists",
         {{"type", "zone"}, {"timeZone", "UTC"}, {"expectedVersion", 0}},
         "DELETE FROM workspace_settings",
         kConflict},
        {"an enabled template",
         {{"type", "zone"}, {"timeZone", "UTC"}},
         "INSERT INTO recurrence_templates(id,owner_id,title,start_date,time_zone,interval_days) "
         "VALUES('rt',(SELECT owner_id FROM local_profile),'r','2026-01-01','UTC',1)",
         kConflict},
        {"confirmed templates that do not exist",
         {{"type", "zone"},
          {"timeZone", "UTC"},
          {"expectedTemplates", json::array({json::array({"rt", 0})})}},
         "DELETE FROM recurrence_templates",
         kConflict},
        {"trailing space",
         {{"type", "zone"}, {"timeZone", "Asia/Shanghai "}},
         "",
         "请输入有效 IANA 时区，例如 Asia/Shanghai"},
    };
    // Counting from 10 keeps the suffix at two digits, which completes the last group to 12, and
    // avoids the ids 1 and 2 used above. A repeated id could be answered as a replay.
    int n = 10;
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.name);
        if (*r.setup) sql(r.setup);
        // Taken after the set-up, so the comparison covers the refused command alone.
        const std::string before = snapshot();
        const auto logged = log_lines().size();
        const std::string id = "00000000-0000-4000-8000-0000000000" + std::to_string(n++);
        auto answer = productivity(command(id.c_str(), r.action));
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), r.answer);
        EXPECT_EQ(snapshot(), before);
        auto lines = log_lines();
        ASSERT_EQ(lines.size(), logged + 1);
        EXPECT_EQ(lines.back()["stage"], "productivity_write");
        // The id was readable, so it is logged even though the action was refused.
        EXPECT_EQ(lines.back()["operationId"], id);
    }

    const auto logged = log_lines().size();
    // The zone itself is valid here, so the refusal comes from the id, with the general answer and
    // not the conflict text.
    auto bad_id = productivity(command("abc", {{"type", "zone"}, {"timeZone", "UTC"}}));
    ASSERT_FALSE(bad_id);
    EXPECT_EQ(bad_id.error(), kSaveRetry);
    ASSERT_EQ(log_lines().size(), logged + 1);
    EXPECT_EQ(log_lines().back()["stage"], "productivity_write");

    // With the enabled templates confirmed at their versions, they move with the workspace.
    sql("INSERT INTO recurrence_templates(id,owner_id,title,start_date,time_zone,interval_days) "
        "VALUES('rt',(SELECT owner_id FROM local_profile),'r','2026-01-01','UTC',1)");
    // The third refusal deleted the row, so the commands below rightly send no expected version.
    ASSERT_EQ(one("SELECT count(*) FROM workspace_settings"), "0");
    // Templates are confirmed as pairs of id and version. The new template is at version 0, so the
    // pair with 1 is out of date.
    const json stale_template = {{"type", "zone"},
                                 {"timeZone", "Asia/Tokyo"},
                                 {"expectedTemplates", json::array({json::array({"rt", 1})})}};
    auto stale = productivity(command("00000000-0000-4000-8000-000000000090", stale_template));
    ASSERT_FALSE(stale);
    EXPECT_EQ(stale.error(), kConflict);
    json confirmed = stale_template;
    // Just the version in the pair changes, so the different outcome can be put down to it. The
    // operation gets a new id as well.
    confirmed["expectedTemplates"] = json::array({json::array({"rt", 0})});
    auto moved = productivity(command("00000000-0000-4000-8000-000000000091", confirmed));
    ASSERT_TRUE(moved) << moved.error();
    // The template follows the workspace to the new zone and its version rises from 0 to 1, so a
    // confirmation made against the old version no longer fits.
    EXPECT_EQ(one("SELECT time_zone,version FROM recurrence_templates"), "Asia/Tokyo|1");
    EXPECT_EQ(one("SELECT time_zone FROM workspace_settings"), "Asia/Tokyo");
}

TEST_F(RolloverCommands, RolloverAction) {
    set_workspace_zone("Asia/Shanghai");
    auto rollover = [](const char* id, const char* date) {
        return json{
            {"operationId", id},
            {"occurredAt", "2026-01-05T02:00:00Z"},
            {"action", {{"type", "rollover"}, {"date", date}, {"timeZone", "Asia/Shanghai"}}}};
    };
    // With no tasks there is nothing to carry. The command still succeeds, but it leaves neither a
    // journal nor an outbox row behind.
    auto idle = productivity(rollover("00000000-0000-4000-8000-000000000001", "2026-01-05"));
    ASSERT_TRUE(idle) << idle.error();
    EXPECT_EQ(*idle, "null");
    EXPECT_EQ(snapshot(), store_test::dump_rows(*db_, "SELECT * FROM workspace_settings"));

    insert_task_t();
    insert_task("H");
    // Two days back and without an item, so H moves by its plan alone while T moves with its
    // items.
    set_plan("H", R"('{"kind":"date","date":"2026-01-03"}')");
    auto moved = productivity(rollover("00000000-0000-4000-8000-000000000002", "2026-01-05"));
    ASSERT_TRUE(moved) << moved.error();
    // Each moved task gets its own event, whereas the operation is journalled once, under the
    // caller's id, and queued once.
    EXPECT_EQ(one("SELECT COUNT(*) FROM domain_events"), "2");
    EXPECT_EQ(rows("SELECT id,entity_id FROM content_events"),
              std::vector<std::string>{"00000000-0000-4000-8000-000000000002|" + owner_});
    EXPECT_EQ(one("SELECT COUNT(*) FROM sync_outbox"), "1");

    const std::string before = snapshot();
    // Now is 10:00 on January 5 in Shanghai, so January 4 isn't the current day. The command is
    // refused as a conflict instead of moving tasks onto a past date.
    auto wrong_day = productivity(rollover("00000000-0000-4000-8000-000000000003", "2026-01-04"));
    ASSERT_FALSE(wrong_day);
    EXPECT_EQ(wrong_day.error(), kConflict);
    EXPECT_EQ(snapshot(), before);
}

}  // namespace
