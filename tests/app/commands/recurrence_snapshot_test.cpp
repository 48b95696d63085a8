/*
 * Checks the two recurrence reads, the snapshot and the edit preview, against the commands that
 * later act on what they showed. Tests set up rows by command or by plain SQL, read them through
 * the dispatcher under a fixed clock, and then send an edit, zone or expand command to see that it
 * agrees with the read. The versions and task pairs a read returns are what the next command must
 * expect, so the order of read, write and read again matters throughout. Refusals are checked for
 * their answer and, in places, for their log line and for leaving the rows unchanged.
 */
#include "store/recurrence/recurrence_snapshot.h"

#include <gtest/gtest.h>

#include "app/commands/recurrence_commands_fixture.h"
#include "runtime/clock.h"
#include "store/recurrence/recurrence_model.h"
#include "time/instant.h"

namespace {

using nlohmann::json;
using recurrence_test::create_action;
using recurrence_test::expand_action;
using recurrence_test::stop_action;
using recurrence_test::uuid;

// 10:00 in Shanghai.
constexpr const char* kNow = "2025-03-10T02:00:00Z";
constexpr const char* kReadFailed = "ERR:无法读取数据，请重试。";
constexpr const char* kPreviewFailed = "ERR:无法读取规则预览，请刷新后重试。";
constexpr const char* kProductivityConflict =
    "ERR:内容已更新，请返回并重新打开后再预览。未保存的输入仍保留。";

const std::string kA = uuid(1);
const std::string kW = uuid(2);

class RecurrenceReads : public recurrence_test::RecurrenceFixture {
  protected:
    void SetUp() override {
        // Fixed before the base SetUp, so that everything from there on sees the same day. The
        // reads take no time argument, so their today, and with it the 30-day window, comes from
        // this clock.
        set_fixed_time(Instant{parse_instant(kNow)->seconds});
        RecurrenceFixture::SetUp();
    }
    // The clock is set through a free function and not held by the fixture, so it is released here
    // to keep the fixed time from outliving the test.
    void TearDown() override { set_fixed_time(std::nullopt); }

    json snapshot() {
        const std::string answer = call("recurrence_snapshot", "{}");
        EXPECT_FALSE(answer.starts_with("ERR:")) << answer;
        // An error text is not JSON, so a failed read is reported once above and yields a null
        // value instead of a parse exception.
        return answer.starts_with("ERR:") ? json() : json::parse(answer);
    }
    // The snapshot element of one template.
    json element(const std::string& id) {
        const json answer = snapshot();
        for (const auto& item : answer["templates"]) {
            if (item["template"]["id"] == id) return item;
        }
        ADD_FAILURE() << "no element for " << id;
        return {};
    }
    std::string preview(const json& action) {
        return call("recurrence_edit_preview", json{{"action", action}}.dump());
    }
    void project(const std::string& id, const std::string& deleted_at) {
        // deleted_at goes into the statement as it stands, so callers pass SQL: either NULL or a
        // date with its own single quotes.
        sql("INSERT INTO projects(id,owner_id,name,outcome,priority,version,created_at,"
            "deleted_at) VALUES('" +
            id + "','$OWNER','项目','',1,0,'2025-01-01T00:00:00Z'," + deleted_at + ")");
    }
    // A template row with one rule version from its start, as sync would leave them.
    void fixture_template(const std::string& id, const std::string& start,
                          const std::string& more_columns = "",
                          const std::string& more_values = "") {
        // more_columns and more_values are appended raw, so both start with a comma and must name
        // the same number of items in the same order.
        sql("INSERT INTO "
            "recurrence_templates(id,owner_id,title,start_date,time_zone,interval_days" +
            more_columns + ") VALUES('" + id + "','$OWNER','同步','" + start +
            "','Asia/Shanghai',1" + more_values + ")");
        // The rule is copied from the stored template row, so columns given through more_columns,
        // such as weekdays, carry over. interval_days_extended is not in the list; a test that
        // sets it on the template has to update the rule as well.
        sql("INSERT INTO recurrence_rules(template_id,effective_date,title,interval_days,weekdays,"
            "time_zone,anchor_date) SELECT id,start_date,title,interval_days,weekdays,time_zone,"
            "start_date FROM recurrence_templates WHERE id='" +
            id + "'");
    }
    // W: Mondays and Wednesdays from 2025-03-03, expanded through 2025-03-30; its 03-12 retitled
    // by hand, 03-24 completed, 03-26 cancelled by the rule.
    void make_w() {
        ASSERT_EQ(send(create_action(kW, "2025-03-03", 1, {1, 3}), kNow), "null");
        ASSERT_EQ(send(expand_action(kW, "2025-03-30"), kNow), "null");
        // These updates pick rows by date alone, which works because W is the only template with
        // tasks here. Each one raises the version as a real change would, so expected_tasks must
        // be read after them.
        sql("UPDATE tasks SET title='自己改的',version=version+1 WHERE "
            "occurrence_key='2025-03-12'");
        sql("UPDATE tasks SET status='completed',version=version+1 WHERE "
            "occurrence_key='2025-03-24'");
        sql("UPDATE tasks SET status='cancelled',version=version+1 WHERE "
            "occurrence_key='2025-03-26'");
        sql("UPDATE tasks SET is_occurrence_override=0 WHERE occurrence_key='2025-03-26'");
    }
    // Versions and task pairs are read when this is called, so the action fits the rows of that
    // moment and goes stale after the next write. The pairs cover every live occurrence, including
    // those before the effective date. The new rule drops Mondays and keeps Wednesdays.
    json edit_w(bool overwrite) {
        return {{"type", "edit"},
                {"id", kW},
                {"expectedVersion", template_version(kW)},
                {"effectiveDate", "2025-03-11"},
                {"title", "晨跑2"},
                {"intervalDays", 1},
                {"weekdays", {3}},
                {"timeZone", "Asia/Shanghai"},
                {"expectedTasks", expected_tasks(kW)},
                {"overwriteOverrides", overwrite}};
    }
    // "key:effect:nextStatus" of each previewed occurrence, in id order.
    std::vector<std::string> effects(const std::string& answer) {
        std::vector<std::string> out;
        const json parsed = json::parse(answer);
        for (const auto& effect : parsed["effects"]) {
            // A fixed field count makes an added or dropped field in the answer fail here.
            EXPECT_EQ(effect.size(), 5u);
            out.push_back(effect["occurrenceKey"].get<std::string>() + ":" +
                          effect["effect"].get<std::string>() + ":" +
                          (effect["nextStatus"].is_null()
                               ? "null"
                               : effect["nextStatus"].get<std::string>()));
        }
        return out;
    }
    // {key: {version, status}} of every occurrence.
    json versions() {
        // Keyed by date alone, so it suits only tests in which one template has tasks.
        return json::parse(
            text("SELECT json_group_object(occurrence_key,json_object('version',"
                 "version,'status',status)) FROM tasks"));
    }
    std::string keys_in_id_order(const std::string& where) {
        return text(
            "SELECT group_concat(occurrence_key) FROM (SELECT occurrence_key FROM tasks "
            "WHERE " +
            where + " ORDER BY id)");
    }
};

TEST_F(RecurrenceReads, ATemplateCreatedTodayListsItsRuleAndAllItsDueDates) {
    ASSERT_EQ(send(create_action(kA, "2025-03-10"), kNow), "null");
    // The window runs from today through thirty days later, both ends counted: 03-10 to 03-31
    // gives 22 dates and 04-01 to 04-09 gives 9, hence 31 remaining. The weekdays come back as the
    // stored text "[]" and not as an array.
    EXPECT_EQ(
        snapshot(),
        json::parse(
            R"({"templates":[{"template":{"enabled":true,"expandedThrough":null,"id":")" + kA +
            R"(","intervalDays":1,"projectId":null,"startDate":"2025-03-10","timeZone":"Asia/Shanghai","title":"晨跑","version":0,"weekdays":"[]"},"rules":[{"active":true,"anchorDate":"2025-03-10","effectiveDate":"2025-03-10","intervalDays":1,"timeZone":"Asia/Shanghai","title":"晨跑","weekdays":"[]"}],"futureTasks":[],"through":"2025-04-09","remaining":31}]})"));

    // Three of the 31 due dates, 03-10 to 03-12, now have tasks, which leaves 28 remaining.
    ASSERT_EQ(send(expand_action(kA, "2025-03-12"), kNow), "null");
    sql("UPDATE tasks SET status='in_progress',version=version+1 WHERE "
        "occurrence_key='2025-03-11'");
    const json a = element(kA);
    EXPECT_EQ(a["remaining"], 28);
    EXPECT_EQ(a["template"]["expandedThrough"], "2025-03-12");
    ASSERT_EQ(a["futureTasks"].size(), 3u);
    std::string keys;
    for (const auto& task : a["futureTasks"]) {
        EXPECT_EQ(task.size(), 6u);
        // Only the occurrence whose status was changed after the expansion is marked as an
        // exception.
        EXPECT_EQ(task["exception"], task["occurrenceKey"] == "2025-03-11") << task.dump();
        // The id is derived from the template and the date, so a test can compute it without
        // reading the row.
        EXPECT_EQ(task["id"], occurrence_task_id(kA, task["occurrenceKey"].get<std::string>()));
        keys += task["occurrenceKey"].get<std::string>() + ",";
    }
    // Tasks are listed by id, which need not be date order, so the expected keys are read from the
    // table in id order. The extra comma matches the one the loop leaves at the end.
    EXPECT_EQ(keys, keys_in_id_order("recurrence_template_id='" + kA + "'") + ",");
    EXPECT_EQ(a["futureTasks"][0]["title"], "晨跑");
}

TEST_F(RecurrenceReads, SnapshotListsLiveTemplatesInStartOrder) {
    project(uuid(900), "NULL");
    project(uuid(901), "'2025-02-01T00:00:00Z'");
    fixture_template(uuid(22), "2025-03-01");
    fixture_template(uuid(21), "2025-03-01", ",interval_days_extended", ",400");
    fixture_template(uuid(23), "2025-02-01", ",project_id", ",'" + uuid(900) + "'");
    fixture_template(uuid(24), "2025-01-01", ",deleted_at", ",'2025-03-01T00:00:00Z'");
    fixture_template(uuid(25), "2025-01-01", ",project_id", ",'" + uuid(901) + "'");
    fixture_template(uuid(26), "2025-04-01", ",enabled", ",0");
    // fixture_template does not copy the extended interval into the rule, so it is set here to
    // match the template.
    sql("UPDATE recurrence_rules SET interval_days_extended=400 WHERE template_id='" + uuid(21) +
        "'");
    const json listed = snapshot()["templates"];
    std::vector<std::string> ids;
    for (const auto& item : listed) ids.push_back(item["template"]["id"]);
    // Start date decides first, then id: 21 precedes 22 although it was inserted later. The
    // deleted 24 and 25, whose project is deleted, are left out, while the disabled 26 stays
    // listed.
    EXPECT_EQ(ids, (std::vector<std::string>{uuid(23), uuid(21), uuid(22), uuid(26)}));
    // The plain interval column of this template still holds 1, so the extended column wins when
    // it is set.
    EXPECT_EQ(listed[1]["template"]["intervalDays"], 400);
    EXPECT_EQ(listed[1]["rules"][0]["intervalDays"], 400);
    EXPECT_EQ(listed[2]["template"]["intervalDays"], 1);
    // From 03-01 through 04-09 every 400 days: only the start.
    EXPECT_EQ(listed[1]["remaining"], 1);
    // 31 days of March and 9 of April. The next template starts on 04-01, inside the window, but
    // has nothing remaining because it is disabled.
    EXPECT_EQ(listed[2]["remaining"], 40);
    EXPECT_EQ(listed[3]["remaining"], 0);
    EXPECT_EQ(listed[3]["template"]["enabled"], false);

    // One unreadable zone fails the whole snapshot, even on a disabled template, rather than
    // dropping that one element.
    sql("UPDATE recurrence_templates SET time_zone='Mars/Base' WHERE id='" + uuid(26) + "'");
    const auto logged = log_lines().size();
    EXPECT_EQ(call("recurrence_snapshot", "{}"), kReadFailed);
    ASSERT_EQ(log_lines().size(), logged + 1);
    EXPECT_EQ(log_lines().back()["stage"], "recurrence_read");
    // A read carries no operation id, so the log line holds null in its place.
    EXPECT_TRUE(log_lines().back()["operationId"].is_null());
}

TEST_F(RecurrenceReads, PreviewRefusalsAreLoggedAndWriteNothing) {
    ASSERT_EQ(send(create_action(kA, "2025-03-10"), kNow), "null");
    ASSERT_EQ(send(expand_action(kA, "2025-03-12"), kNow), "null");
    fixture_template(uuid(24), "2025-01-01", ",deleted_at", ",'2025-03-01T00:00:00Z'");
    // A valid edit from which the refused ones are made by changing one thing, or for the deleted
    // template by fitting id, version and tasks to it. Version 1 is expected because the create
    // writes 0 and one expansion has followed.
    json edit = {{"type", "edit"},
                 {"id", kA},
                 {"expectedVersion", 1},
                 {"effectiveDate", "2025-03-11"},
                 {"title", "晨跑"},
                 {"intervalDays", 2},
                 {"weekdays", json::array()},
                 {"timeZone", "Asia/Shanghai"},
                 {"expectedTasks", expected_tasks(kA)},
                 {"overwriteOverrides", false}};
    json today = edit;
    // An edit may take effect from tomorrow at the earliest, so today is refused with the message
    // about the rule and not the general one.
    today["effectiveDate"] = "2025-03-10";
    json lacking = edit;
    // One missing pair is enough to refuse: the expected tasks must match the live occurrences in
    // full.
    lacking["expectedTasks"].erase(lacking["expectedTasks"].begin());
    json unknown = edit;
    unknown["id"] = uuid(99);
    json deleted = edit;
    deleted["id"] = uuid(24);
    deleted["expectedVersion"] = 0;
    deleted["expectedTasks"] = json::array();
    const std::vector<std::pair<json, std::string>> cases = {
        {stop_action(kA, 0), "ERR:只能预览规则修改"},
        {today, "ERR:生效日期应在明天起且不早于模板开始日（不晚于2200年），并填写有效规则"},
        {lacking, kPreviewFailed},
        {unknown, kPreviewFailed},
        {deleted, kPreviewFailed},
    };
    // Task versions, rule count, template version and outbox count in one text, so that a write to
    // one of them shows up in the comparison after the loop.
    const std::string before = text(
        "SELECT (SELECT group_concat(version) FROM tasks)||(SELECT count(*) FROM recurrence_rules)"
        "||(SELECT version FROM recurrence_templates WHERE id='" +
        kA + "')||(SELECT count(*) FROM sync_outbox)");
    for (const auto& [action, answer] : cases) {
        const auto logged = log_lines().size();
        EXPECT_EQ(preview(action), answer) << action.dump();
        ASSERT_EQ(log_lines().size(), logged + 1);
        EXPECT_EQ(log_lines().back()["stage"], "recurrence_preview");
        EXPECT_TRUE(log_lines().back()["operationId"].is_null());
    }
    EXPECT_EQ(text("SELECT (SELECT group_concat(version) FROM tasks)||(SELECT count(*) FROM "
                   "recurrence_rules)||(SELECT version FROM recurrence_templates WHERE id='" +
                   kA + "')||(SELECT count(*) FROM sync_outbox)"),
              before);
    // The one that passes lists the occurrences from the effective date on.
    auto listed = effects(preview(edit));
    std::sort(listed.begin(), listed.end());
    // Every second day is counted from the effective date: 03-11 is due and updated, 03-12 falls
    // between two due dates and is cancelled. Counted from the old start 03-10 it would be the
    // other way round. 03-10 itself lies before the effective date and is not listed.
    EXPECT_EQ(listed,
              (std::vector<std::string>{"2025-03-11:update:todo", "2025-03-12:cancel:cancelled"}));
}

TEST_F(RecurrenceReads, PreviewShowsExactlyWhatTheEditRewrites) {
    make_w();
    const std::string listed =
        keys_in_id_order("recurrence_template_id='" + kW + "' AND occurrence_key>='2025-03-11'");
    // Both previews run on the same rows, and the later edit still finds the versions it expects,
    // so a preview must not write.
    const std::string with_overwrite = preview(edit_w(true));
    const std::string answer = preview(edit_w(false));
    ASSERT_FALSE(answer.starts_with("ERR:")) << answer;
    const json parsed = json::parse(answer);
    std::string keys;
    for (const auto& effect : parsed["effects"]) {
        keys += effect["occurrenceKey"].get<std::string>() + ",";
    }
    EXPECT_EQ(keys, listed + ",");
    auto sorted = effects(answer);
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{
                          "2025-03-12:preserveOverride:null", "2025-03-17:cancel:cancelled",
                          "2025-03-19:update:todo", "2025-03-24:preserveHistory:null",
                          "2025-03-26:update:todo"}));
    auto overwriting = effects(with_overwrite);
    std::sort(overwriting.begin(), overwriting.end());
    // Overwriting turns the preserved 03-12 into an update; as the earliest date listed it sorts
    // first.
    EXPECT_EQ(overwriting[0], "2025-03-12:update:todo");
    for (const auto& effect : parsed["effects"]) {
        if (effect["occurrenceKey"] == "2025-03-12") {
            // A preserved occurrence is shown with its own title and not with the edit's new one.
            EXPECT_EQ(effect["title"], "自己改的");
        }
    }

    // The edit of the same action on the same day rewrites the "update" and "cancel" ones, with
    // those statuses, and no other.
    const json before = versions();
    ASSERT_EQ(send(edit_w(false), kNow), "null");
    const json after = versions();
    for (const auto& effect : parsed["effects"]) {
        const std::string key = effect["occurrenceKey"];
        const bool rewritten = effect["effect"] == "update" || effect["effect"] == "cancel";
        // A rewritten task rises by exactly one version and a preserved one by none, which catches
        // both a skipped row and a needless write.
        EXPECT_EQ(after[key]["version"], before[key]["version"].get<int>() + (rewritten ? 1 : 0))
            << key;
        if (rewritten) {
            EXPECT_EQ(after[key]["status"], effect["nextStatus"]) << key;
        }
    }
    // These dates lie before the effective date 03-11, so neither version nor status may move.
    for (const char* key : {"2025-03-03", "2025-03-05", "2025-03-10"}) {
        EXPECT_EQ(after[key], before[key]) << key;
    }
}

TEST_F(RecurrenceReads, ZoneChangeMovesTheListedEnabledTemplatesFromTomorrow) {
    sql("UPDATE workspace_settings SET time_zone='Europe/Berlin'");
    const std::string a = "A", b = "B";
    fixture_template(a, "2025-03-01", ",weekdays,interval_days_extended", ",'[2,4]',400");
    // The two interval columns differ on purpose, 366 and 400, so that a copied rule shows whether
    // both were taken over.
    sql("UPDATE recurrence_rules SET interval_days=366,interval_days_extended=400,"
        "weekdays='[2,4]' WHERE template_id='A'");
    fixture_template(b, "2025-02-01", ",version", ",2");
    // B already has a rule starting on the very day the zone change takes effect, and another
    // after it. A has none there, so the two templates take different paths.
    sql("INSERT INTO recurrence_rules(template_id,effective_date,title,interval_days,weekdays,"
        "time_zone,anchor_date,interval_days_extended) VALUES"
        "('B','2025-03-12','B2',3,'[]','Europe/Berlin','2025-03-12',3),"
        "('B','2025-03-19','B3',1,'[]','Europe/Berlin','2025-03-19',1)");
    // fixture_template writes Asia/Shanghai, the zone to be moved to, so A and B are set back to
    // Berlin first. This runs before C, D and E exist, so E keeps its zone.
    sql("UPDATE recurrence_rules SET time_zone='Europe/Berlin'");
    sql("UPDATE recurrence_templates SET time_zone='Europe/Berlin'");
    fixture_template("C", "2025-01-01", ",enabled", ",0");
    fixture_template("D", "2025-01-01", ",deleted_at", ",'2025-03-01T00:00:00Z'");
    sql("UPDATE recurrence_templates SET time_zone='Europe/Berlin' WHERE id IN ('C','D')");
    project(uuid(901), "'2025-02-01T00:00:00Z'");
    fixture_template("E", "2025-04-01", ",project_id", ",'" + uuid(901) + "'");
    // E belongs to a deleted project: the snapshot does not list it, so the zone change neither
    // expects nor moves it.
    const auto untouched_rows = [&] {
        return text(
            "SELECT (SELECT group_concat(id||time_zone||version) FROM recurrence_templates WHERE "
            "id IN ('C','D','E'))||(SELECT group_concat(effective_date||time_zone) FROM "
            "recurrence_rules WHERE template_id='E')");
    };
    const std::string untouched = untouched_rows();
    json listed = json::array();
    const json read = snapshot();
    for (const json& entry : read["templates"]) {
        if (entry["template"]["enabled"] == true) {
            listed.push_back(json::array({entry["template"]["id"], entry["template"]["version"]}));
        }
    }
    // B starts earlier and comes first. json::array is needed because a plain list of pairs that
    // begin with a string would be read as an object.
    EXPECT_EQ(listed, json::array({{"B", 2}, {"A", 0}}));

    // At 20:00Z it is still 03-10 in Berlin but 04:00 on 03-11 in Shanghai, so tomorrow in the new
    // zone is 03-12. A null expected leaves the key out of the action altogether instead of
    // sending null.
    const auto zone = [&](const std::string& operation, json expected) {
        json action = {{"type", "zone"}, {"timeZone", "Asia/Shanghai"}, {"expectedVersion", 0}};
        if (!expected.is_null()) action["expectedTemplates"] = expected;
        const json args = {{"command",
                            {{"operationId", operation},
                             {"occurredAt", "2025-03-10T20:00:00Z"},
                             {"action", action}}}};
        return call("productivity_command", args.dump());
    };
    const std::string before = text(
        "SELECT (SELECT group_concat(template_id||effective_date||time_zone) FROM "
        "recurrence_rules)||(SELECT group_concat(id||time_zone||version) FROM "
        "recurrence_templates)||(SELECT time_zone||version FROM workspace_settings)");
    // In turn: no list, an empty list, an old version of B, and the right pairs plus one that the
    // zone change does not cover, first E from the deleted project and then the disabled C.
    const std::vector<json> refused = {json(), json::array(), json::array({{"B", 1}, {"A", 0}}),
                                       json::array({{"B", 2}, {"A", 0}, {"E", 0}}),
                                       json::array({{"B", 2}, {"A", 0}, {"C", 0}})};
    int n = 50;
    for (const auto& expected : refused) {
        EXPECT_EQ(zone(uuid(n++), expected), kProductivityConflict) << expected.dump();
    }
    EXPECT_EQ(text("SELECT (SELECT group_concat(template_id||effective_date||time_zone) FROM "
                   "recurrence_rules)||(SELECT group_concat(id||time_zone||version) FROM "
                   "recurrence_templates)||(SELECT time_zone||version FROM workspace_settings)"),
              before);

    ASSERT_EQ(zone(uuid(60), listed), "null");
    // A gets a copy of its rule from 03-12 that keeps the anchor 03-01, so the 400-day rhythm does
    // not restart. B's rule of 03-12 changes zone in place, as does the one of 03-19. Rules from
    // before 03-12 stay in Berlin, so past dates keep their zone.
    EXPECT_EQ(text("SELECT group_concat(template_id||'|'||effective_date||'|'||title||'|'||"
                   "interval_days||'|'||ifnull(interval_days_extended,'-')||'|'||weekdays||'|'||"
                   "anchor_date||'|'||active||'|'||time_zone,';') FROM (SELECT * FROM "
                   "recurrence_rules WHERE template_id IN ('A','B') ORDER BY template_id,"
                   "effective_date)"),
              "A|2025-03-01|同步|366|400|[2,4]|2025-03-01|1|Europe/Berlin;"
              "A|2025-03-12|同步|366|400|[2,4]|2025-03-01|1|Asia/Shanghai;"
              "B|2025-02-01|同步|1|-|[]|2025-02-01|1|Europe/Berlin;"
              "B|2025-03-12|B2|3|3|[]|2025-03-12|1|Asia/Shanghai;"
              "B|2025-03-19|B3|1|1|[]|2025-03-19|1|Asia/Shanghai");
    // Id, zone and version without separators: A went from 0 to 1 and B from 2 to 3, one step each
    // however many rules changed.
    EXPECT_EQ(text("SELECT group_concat(id||time_zone||version) FROM recurrence_templates WHERE "
                   "id IN ('A','B')"),
              "AAsia/Shanghai1,BAsia/Shanghai3");
    EXPECT_EQ(untouched_rows(), untouched);
    EXPECT_EQ(text("SELECT time_zone||version FROM workspace_settings"), "Asia/Shanghai1");
}

TEST_F(RecurrenceReads, ATemplatesNewZoneDecidesThroughAndTheExpandLimit) {
    sql("UPDATE workspace_settings SET time_zone='Pacific/Honolulu'");
    ASSERT_EQ(send(create_action(kA, "2025-03-01"), kNow), "null");
    // 02:00Z is still March 9th in Honolulu.
    EXPECT_EQ(element(kA)["through"], "2025-04-08");
    // One day past the limit: today is 03-09 in Honolulu, and thirty days on is 04-08.
    EXPECT_EQ(send(expand_action(kA, "2025-04-09"), kNow), "ERR:仅展开到未来30天");
    const json args = {{"command",
                        {{"operationId", uuid(70)},
                         {"occurredAt", kNow},
                         {"action",
                          {{"type", "zone"},
                           {"timeZone", "Asia/Shanghai"},
                           {"expectedVersion", 0},
                           {"expectedTemplates", json::array({{kA, 0}})}}}}}};
    ASSERT_EQ(call("productivity_command", args.dump()), "null");
    // The clock has not moved, but in Shanghai it is already 03-10, so the window ends a day later
    // and the expansion refused above is accepted.
    EXPECT_EQ(element(kA)["through"], "2025-04-09");
    EXPECT_EQ(send(expand_action(kA, "2025-04-09"), kNow), "null");
    // 03-01 to 04-09 with both ends is 31 + 9 dates, which fits in the default batch of 100.
    EXPECT_EQ(row_count("tasks"), 40);
}

}  // namespace
