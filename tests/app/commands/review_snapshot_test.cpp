/*
 * Checks what the review snapshot answers: the listed projects, the checks that flag some of them,
 * and the weekly reviews. Each test seeds rows through the fixture, calls the command and compares
 * the JSON, with day counts worked out from the fixed clock. The evidence rules run as a table
 * whose rows each start from the same freshly written project. The project query is also run
 * beside a simpler reference query over the same data, so a faster form can't drift from the rules
 * unnoticed.
 */
#include "store/reviews/review_snapshot.h"

#include <gtest/gtest.h>

#include <functional>

#include "app/commands/review_commands_fixture.h"

namespace {

using nlohmann::json;
using review_test::kNow;
using review_test::kReadFailed;
using review_test::uuid;

const std::string J = uuid(1);
const std::string K = uuid(2);

class ReviewSnapshot : public review_test::ReviewFixture {
  protected:
    // J's check, or null when J has none.
    json check_of_j() {
        // The snapshot is taken afresh on each call, so rows written earlier in the test are seen.
        const json answer = snapshot();
        for (const auto& check : answer["checks"]) {
            if (check["id"] == J) return check;
        }
        return nullptr;
    }
};

// With no settings row the zone falls back to UTC and the stale limit to 7 days. The null version
// tells that no row is stored yet.
TEST_F(ReviewSnapshot, AnEmptyWorkspaceAnswersTheDefaults) {
    EXPECT_EQ(snapshot(), json::parse(R"({"today":"2024-05-12","timeZone":"UTC",
        "settings":{"staleDays":7,"version":null},"projects":[],"checks":[],"reviews":[]})"));
}

// Without progress the days run from created_at: 2024-05-02 to 2024-05-12 is 10, past the limit of
// 7. lastProgressAt stays null, so creation is never reported as progress.
TEST_F(ReviewSnapshot, AnActiveProjectWithoutEvidenceIsFlaggedFromItsCreation) {
    project(J, "搬家");
    const json answer = snapshot();
    EXPECT_EQ(
        answer["projects"],
        json::parse(R"([{"id":")" + J + R"(","name":"搬家","status":"active","archived":false}])"));
    EXPECT_EQ(
        answer["checks"],
        json::parse(R"([{"id":")" + J +
                    R"(","name":"搬家","reasons":["活跃项目未指定下一步","已 10 天未记录推进"],
                          "lastProgressAt":null,"daysWithoutRecordedProgress":10,"overdueCount":0}])"));
}

// Each case starts from J with a next action, created ten days ago, and a progress six days
// ago unless it writes its own.
struct EvidenceCase {
    const char* name;
    // Runs after the reset and the common rows, so it may add to them, update them or delete them.
    std::function<void()> given;
    json reasons;  // null: no check
    json last_progress_at;
    std::int64_t days;
    std::int64_t overdue;
};

class ReviewEvidence : public ReviewSnapshot {
  protected:
    // Six days before now, one day short of the limit, so by itself it raises no reason. Its fixed
    // id 90 lets a case delete it or link a record to it.
    void recent_progress() { task(uuid(90), J, "completed", std::nullopt, "2024-05-06T04:00:00Z"); }
};

TEST_F(ReviewEvidence, ReasonsFollowTheEvidence) {
    // The answer gives instants in UTC with milliseconds, whatever form was stored.
    const std::string recent = "2024-05-06T04:00:00.000Z";
    const auto date_deadline = [](const std::string& date) {
        return std::optional<std::string>(R"({"kind":"date","date":")" + date + R"("})");
    };
    const auto instant_deadline = [](const std::string& at) {
        return std::optional<std::string>(R"({"kind":"instant","atUtc":")" + at +
                                          R"(","displayTimezone":"UTC"})");
    };
    // Days are calendar days, not spans of 24 hours. The linked record at
    // 2024-05-11T00:00:00+02:00 is 2024-05-10T22:00:00Z, only 30 hours before now, yet its row
    // carries 2 days because the dates are the 10th and the 12th.
    const std::vector<EvidenceCase> cases = {
        {"review date reached", [&] { sql("UPDATE project_context SET review_date='2024-05-12'"); },
         json{"复查日期已到"}, recent, 6, 0},
        {"review date tomorrow",
         [&] { sql("UPDATE project_context SET review_date='2024-05-13'"); }, nullptr, recent, 6,
         0},
        {"two overdue dates",
         [&] {
             // Yesterday's date is overdue, and a task in progress counts as much as one still to
             // do.
             task(uuid(10), J, "todo", date_deadline("2024-05-11"));
             task(uuid(11), J, "in_progress", date_deadline("2024-05-11"));
         },
         json{"有 2 项任务超过真实期限"}, recent, 6, 2},
        {"today, one second ago, unreadable",
         [&] {
             // A date deadline lasts to the end of its day, so today's isn't overdue at 04:00.
             task(uuid(10), J, "todo", date_deadline("2024-05-12"));
             task(uuid(11), J, "todo", instant_deadline("2024-05-12T03:59:59Z"));
             // The comparison is strict: a deadline equal to now has not passed, while the one a
             // second earlier has. That one alone makes the count 1.
             task(uuid(12), J, "todo", instant_deadline("2024-05-12T04:00:00Z"));
             // Neither an unreadable instant nor a date deadline without its date fails the read
             // or adds to the count.
             task(uuid(13), J, "todo", instant_deadline("x"));
             task(uuid(14), J, "todo", std::optional<std::string>(R"({"kind":"date"})"));
         },
         json{"有 1 项任务超过真实期限"}, recent, 6, 1},
        {"closed tasks never count",
         [&] {
             task(uuid(10), J, "completed", date_deadline("2020-01-01"));
             task(uuid(11), J, "cancelled", date_deadline("2020-01-01"));
             // This one is open and long overdue but has a deleted_at, so it is left out as well.
             task(uuid(12), J, "todo", date_deadline("2020-01-01"), std::nullopt,
                  "2024-05-01T00:00:00Z");
             // Belongs to no project, so it can't be charged to J.
             task(uuid(13), std::nullopt, "todo", date_deadline("2020-01-01"));
         },
         nullptr, recent, 6, 0},
        {"completed exactly seven days ago",
         [&] {
             // The six-day-old completion has to go, or it would be the latest progress and hide
             // the one under test.
             sql("DELETE FROM tasks WHERE id='" + uuid(90) + "'");
             // Seven days to the second: the limit is inclusive, so 7 is already stale while 6 is
             // not.
             task(uuid(10), J, "completed", std::nullopt, "2024-05-05T04:00:00Z");
         },
         json{"已 7 天未记录推进"}, "2024-05-05T04:00:00.000Z", 7, 0},
        {"a linked progress record",
         [&] { record(uuid(20), "progress", "2024-05-11T00:00:00+02:00", "project", J); }, nullptr,
         "2024-05-10T22:00:00.000Z", 2, 0},
        {"a trashed progress record, a task link, a note",
         [&] {
             record(uuid(20), "progress", "2024-05-11T00:00:00Z", "project", J,
                    "2024-05-11T01:00:00Z");
             // A progress record counts through a link to the project itself; a link to one of its
             // tasks is not followed.
             record(uuid(21), "progress", "2024-05-11T00:00:00Z", "task", uuid(90));
             record(uuid(22), "note", "2024-05-11T00:00:00Z", "project", J);
         },
         nullptr, recent, 6, 0},
        {"a context edit event, another kind of event",
         [&] {
             // Editing the context counts as progress through its journal event. The later event
             // of another type and the row's own updated_at are no evidence, so the last progress
             // stays on the 11th.
             content_event(uuid(30), J, "2024-05-11T04:00:00Z", "context");
             content_event(uuid(31), J, "2024-05-12T01:00:00Z", "record");
             sql("UPDATE project_context SET updated_at='2024-05-12T02:00:00Z'");
         },
         nullptr, "2024-05-11T04:00:00.000Z", 1, 0},
        {"progress later than now, and an unreadable instant",
         [&] {
             // A completion ahead of the clock is still the latest progress, and the days stop at
             // 0 instead of going negative.
             task(uuid(10), J, "completed", std::nullopt, "2024-06-01T00:00:00Z");
             task(uuid(11), J, "completed", std::nullopt, "garbage");
         },
         nullptr, "2024-06-01T00:00:00.000Z", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows that refer to others are deleted before the rows they refer to: links before
        // records, context before tasks, tasks before projects.
        sql("DELETE FROM record_links; DELETE FROM records; DELETE FROM content_events; "
            "DELETE FROM project_context; DELETE FROM tasks; DELETE FROM projects");
        project(J);
        // The next action keeps the missing-next-step reason out of every case, so the cases see
        // just the reasons they provoke.
        context(J, true);
        recent_progress();
        c.given();
        const json check = check_of_j();
        // No check is expected, so there is nothing to compare the remaining columns with. For
        // these cases they document the evidence behind the silence.
        if (c.reasons.is_null()) {
            EXPECT_TRUE(check.is_null()) << check.dump();
            continue;
        }
        EXPECT_EQ(check["reasons"], c.reasons);
        EXPECT_EQ(check["lastProgressAt"], c.last_progress_at);
        EXPECT_EQ(check["daysWithoutRecordedProgress"], c.days);
        EXPECT_EQ(check["overdueCount"], c.overdue);
    }
}

TEST_F(ReviewSnapshot, AllFourReasonsComeInTheirOrder) {
    // From April 1 to May 1 is 30 days and on to May 12 another 11, which gives the 41 in the last
    // reason.
    project(J, "项目", "2024-04-01T00:00:00Z");
    context(J, false, "2024-05-01");
    task(uuid(10), J, "todo", R"({"kind":"date","date":"2024-05-01"})");
    EXPECT_EQ(check_of_j()["reasons"], json({"活跃项目未指定下一步", "复查日期已到",
                                             "有 1 项任务超过真实期限", "已 41 天未记录推进"}));
}

TEST_F(ReviewSnapshot, DaysCountInTheWorkspaceZone) {
    zone("Asia/Shanghai");
    // Noon on May 9 in Shanghai, which is eight hours ahead of UTC.
    at("2024-05-09T04:00:00Z");
    project(J);
    context(J, true);
    // In Shanghai this is 01:30 on May 2, so 7 days lie between it and May 9. Counted on UTC dates
    // it would be May 1 and the answer 8.
    task(uuid(10), J, "completed", std::nullopt, "2024-05-01T17:30:00Z");
    const json answer = snapshot();
    EXPECT_EQ(answer["timeZone"], "Asia/Shanghai");
    EXPECT_EQ(answer["today"], "2024-05-09");
    ASSERT_EQ(answer["checks"].size(), 1u);
    EXPECT_EQ(answer["checks"][0]["daysWithoutRecordedProgress"], 7);
    EXPECT_EQ(answer["checks"][0]["reasons"], json({"已 7 天未记录推进"}));
}

TEST_F(ReviewSnapshot, OnlyActiveUnarchivedProjectsAreChecked) {
    project(uuid(11), "b", "2024-01-01T00:00:00Z", "paused");
    project(uuid(12), "c", "2024-01-01T00:00:00Z", "draft");
    project(uuid(13), "d", "2024-01-01T00:00:00Z", "completed");
    // The status is still active, but archived_at is set; that gives archived true in the list and
    // keeps the project out of the checks.
    project(uuid(14), "e", "2024-01-01T00:00:00Z", "active", "2024-02-01T00:00:00Z");
    // Shares the name "a" with the next project, so the id decides their order: 15 before 16.
    project(uuid(15), "a", "2024-01-01T00:00:00Z", "archived", "2024-02-01T00:00:00Z");
    project(uuid(16), "a", "2024-01-01T00:00:00Z", "active");
    // Deleted, so it is missing from the list altogether, unlike the archived ones.
    project(uuid(17), "f", "2024-01-01T00:00:00Z", "active", std::nullopt, "2024-02-01T00:00:00Z");
    const json answer = snapshot();
    std::vector<std::string> listed;
    for (const auto& p : answer["projects"]) {
        listed.push_back(p["id"].get<std::string>() + "|" + p["status"].get<std::string>() + "|" +
                         (p["archived"].get<bool>() ? "1" : "0"));
    }
    EXPECT_EQ(listed,
              (std::vector<std::string>{uuid(15) + "|archived|1", uuid(16) + "|active|0",
                                        uuid(11) + "|paused|0", uuid(12) + "|draft|0",
                                        uuid(13) + "|completed|0", uuid(14) + "|active|1"}));
    ASSERT_EQ(answer["checks"].size(), 1u);
    EXPECT_EQ(answer["checks"][0]["id"], uuid(16));
}

TEST_F(ReviewSnapshot, ReviewsAreListedNewestPeriodFirstWithTheirProjectLinks) {
    project(J);
    project(K, "已删", "2024-05-02T04:00:00Z", "active", std::nullopt, "2024-05-03T00:00:00Z");
    const auto review = [&](const std::string& id, const std::string& start,
                            const std::optional<std::string>& deleted_at) {
        // The body is written by hand in the layout of a review with its four sections; the
        // answer's fields are compared with the columns of weekly_reviews below.
        const std::string body = "期间：" + start +
                                 " — 2024-05-12\n\n推进成果\nA\n\n阻塞\n\n\n停止 / "
                                 "暂停\n\n\n下周重点\n";
        sql("INSERT INTO records(id,owner_id,title,body,record_type,created_at,updated_at,"
            "deleted_at) VALUES('" +
            id + "','$OWNER','t','" + body + "','review','" + kNow + "','" + kNow + "'," +
            review_test::quoted(deleted_at) + ")");
        sql("INSERT INTO weekly_reviews(record_id,period_start,period_end,achievements,blockers,"
            "stop_pause,next_focus) VALUES('" +
            id + "','" + start + "','2024-05-12','A','','','')");
    };
    // Two reviews share a start and the higher id is written first, so the expected 51 before 52
    // can't come from insertion order.
    review(uuid(52), "2024-05-06", std::nullopt);
    review(uuid(51), "2024-05-06", std::nullopt);
    review(uuid(53), "2024-05-10", std::nullopt);
    // Has the newest start of all but is deleted; were it listed, it would come first.
    review(uuid(54), "2024-05-11", "2024-05-12T00:00:00Z");
    // K is deleted and still appears in projectIds, while the task link does not. The answer has K
    // before J, as the links are written here and not as the ids sort.
    sql("INSERT INTO record_links(record_id,target_type,target_id) VALUES('" + uuid(51) +
        "','project','" + K + "'),('" + uuid(51) + "','task','" + uuid(90) + "'),('" + uuid(51) +
        "','project','" + J + "')");
    const json reviews = snapshot()["reviews"];
    ASSERT_EQ(reviews.size(), 3u);
    EXPECT_EQ(reviews[0]["id"], uuid(53));
    EXPECT_EQ(reviews[1], json::parse(R"({"id":")" + uuid(51) +
                                      R"(","version":0,"start":"2024-05-06","end":"2024-05-12",
                          "achievements":"A","blockers":"","stopPause":"","nextFocus":"",
                          "updatedAt":")" +
                                      kNow + R"(","projectIds":[")" + K + R"(",")" + J + R"("]})"));
    EXPECT_EQ(reviews[2]["id"], uuid(52));
    EXPECT_EQ(reviews[2]["projectIds"], json::array());
}

// The project query reads the journal and the progress links once, grouped by project; the
// reference is the plain form with one correlated sub-query per project.
constexpr const char* kWrittenProjectQuery =
    "SELECT p.id,p.name,p.status,p.archived_at,p.created_at,c.review_date,"
    "c.next_action_task_id,(SELECT max(at) FROM ("
    "SELECT strftime('%Y-%m-%dT%H:%M:%fZ',r.updated_at) AS at FROM record_links l JOIN records r "
    "ON r.id=l.record_id WHERE l.target_type='project' AND l.target_id=p.id AND r.owner_id=?1 "
    "AND r.record_type='progress' AND r.deleted_at IS NULL "
    "UNION ALL SELECT strftime('%Y-%m-%dT%H:%M:%fZ',e.occurred_at) FROM content_events e WHERE "
    "e.owner_id=?1 AND e.entity_id=p.id AND json_extract(e.payload,'$.action.type')='context' "
    "UNION ALL SELECT strftime('%Y-%m-%dT%H:%M:%fZ',t.completed_at) FROM tasks t WHERE "
    "t.project_id=p.id AND t.owner_id=?1 AND t.status='completed' AND t.deleted_at IS NULL)) "
    "AS last_progress FROM projects p LEFT JOIN project_context c ON c.project_id=p.id WHERE "
    "p.owner_id=?1 AND p.deleted_at IS NULL ORDER BY p.name,p.id";

// Every project gets evidence that must count, evidence that must not, or both. Both queries have
// to agree on it, and the result is also spelled out, so a mistake common to both would show.
TEST_F(ReviewSnapshot, TheProjectQueryAnswersAsTheCorrelatedForm) {
    const std::string L = uuid(3), M = uuid(4), N = uuid(5);
    project(J, "b");
    project(K, "a");
    project(L, "c", "2024-05-01T00:00:00Z", "paused", "2024-05-02T00:00:00Z");
    // Same name as L, so these two are ordered by id.
    project(M, "c");
    project(N, "d", "2024-05-01T00:00:00Z", "active", std::nullopt, "2024-05-03T00:00:00Z");
    context(J, true, "2024-05-20");
    // 22:00 UTC on May 10, which beats the completion of task 40 at midnight that day and becomes
    // J's last progress.
    record(uuid(20), "progress", "2024-05-11T00:00:00+02:00", "project", J);
    record(uuid(21), "progress", "2024-05-12T00:00:00Z", "project", K, "2024-05-12T01:00:00Z");
    record(uuid(22), "note", "2024-05-12T00:00:00Z", "project", K);
    record(uuid(23), "progress", "2024-05-12T00:00:00Z", "task", uuid(40));
    // strftime gives NULL for text it can't read and max() skips NULL, so M gets no progress from
    // this record, nor from its unreadable event and completion.
    record(uuid(24), "progress", "soon", "project", M);
    record(uuid(25), "progress", "2030-01-01T00:00:00Z", "project", N);
    content_event(uuid(30), K, "2024-05-09T04:00:00Z", "context");
    content_event(uuid(31), K, "2024-05-11T04:00:00Z", "record");
    content_event(uuid(32), M, "not a time", "context");
    // 23:00 at three hours behind UTC is 02:00 on May 11, so the day changes when the instant is
    // normalised.
    content_event(uuid(33), L, "2024-05-10T23:00:00-03:00", "context");
    // The entity is no stored project, so a grouped read of the journal must not turn it into a
    // row.
    content_event(uuid(34), uuid(99), "2024-05-10T00:00:00Z", "context");
    task(uuid(40), J, "completed", std::nullopt, "2024-05-10T00:00:00Z");
    task(uuid(41), K, "completed", std::nullopt, "2024-06-01T00:00:00Z");
    // Later than the completion of task 41, but a cancelled task is no progress, so K stays at
    // June 1.
    task(uuid(42), K, "cancelled", std::nullopt, "2024-06-02T00:00:00Z");
    task(uuid(43), M, "completed", std::nullopt, "garbage");
    task(uuid(44), M, "completed", std::nullopt, "2024-05-01T00:00:00Z", "2024-05-02T00:00:00Z");
    const auto rows = [&](std::string query) {
        // The query is nested as text inside another statement with nothing bound, so its
        // parameter is replaced by the owner literal. The replacement holds no "?1", so the search
        // ends.
        for (auto at = query.find("?1"); at != std::string::npos; at = query.find("?1")) {
            query.replace(at, 2, "'$OWNER'");
        }
        // NULL joined with || makes the whole line NULL, and group_concat would drop that row
        // silently; ifnull writes "-" instead. char(10) puts each project on a line of its own.
        return text(
            "SELECT group_concat(id||'|'||status||'|'||ifnull(archived_at,'-')||'|'||"
            "ifnull(review_date,'-')||'|'||ifnull(next_action_task_id,'-')||'|'||"
            "ifnull(last_progress,'-'),char(10)) FROM (" +
            query + ")");
    };
    const std::string expected = rows(kWrittenProjectQuery);
    EXPECT_EQ(rows(std::string(kReviewProjectQuery)), expected);
    EXPECT_EQ(expected, K + "|active|-|-|-|2024-06-01T00:00:00.000Z\n" + J +
                            "|active|-|2024-05-20|" + J + "-next|2024-05-10T22:00:00.000Z\n" + L +
                            "|paused|2024-05-02T00:00:00Z|-|-|2024-05-11T02:00:00.000Z\n" + M +
                            "|active|-|-|-|-");
    // N is deleted, so four of the five projects remain, and the choice of zone must not change
    // that.
    for (const std::string name : {"UTC", "Asia/Shanghai"}) {
        sql("DELETE FROM workspace_settings");
        zone(name);
        EXPECT_EQ(snapshot()["projects"].size(), 4u) << name;
    }
}

TEST_F(ReviewSnapshot, AZoneOutsideTheTimeZoneDatabaseFailsTheRead) {
    // Names are matched exactly: "utc" fails on its case alone. "posix/UTC" and "localtime" can
    // exist as files in a system's zone directory, so being able to open such a file isn't enough
    // to pass.
    for (const std::string name : {"Mars/Base", "utc", "posix/UTC", "localtime"}) {
        sql("DELETE FROM workspace_settings");
        zone(name);
        EXPECT_EQ(call("review_snapshot", "{}"), kReadFailed) << name;
        const json line = log_lines().back();
        EXPECT_EQ(line["stage"], "review_read");
        // A read carries no operation, so the log line has a null id.
        EXPECT_TRUE(line["operationId"].is_null());
    }
    // One line for each failed read, so no failure is logged twice.
    EXPECT_EQ(log_lines().size(), 4u);
}

}  // namespace
