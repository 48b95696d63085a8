/*
 * Drives the cultivation snapshot command against a test database whose clock is fixed. SetUp
 * fixes the time and then runs the base set-up; afterwards the helpers write rows straight into
 * the tables, and snapshot() or snapshot_text() makes the command read them. Task rows go through
 * raw_sql, and the other rows through the inherited sql. The rows are stored as given, so a test
 * decides itself whether a tree or a goal makes sense.
 */
#pragma once
// The cultivation commands through the dispatcher, with the clock fixed at 2026-01-05T08:00:00Z
// and helpers that write tasks, credits, goals, agreements and achievements with SQL. Tasks are
// written with the triggers and foreign keys off, so that any tree shape can be set up, the ones
// the schema refuses (a parent loop, a missing parent row) included.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/commands/planning_commands_fixture.h"
#include "runtime/clock.h"
#include "time/instant.h"

namespace cultivation_test {

// Both constants are the same instant. kNow is the form the clock is set from, and kNowText the
// form with a numeric offset, which the tests expect in stored times.
inline constexpr const char* kNow = "2026-01-05T08:00:00Z";
inline constexpr const char* kNowText = "2026-01-05T08:00:00+00:00";

// A lower-case UUID numbered n.
inline std::string uuid(int n) {
    // 37 is the 36 characters of a UUID and the closing zero. The number is padded to twelve
    // digits, so uuid(7) ends in 000000000007 and ids sort as text in the order of their numbers,
    // which the list order checks rely on.
    char text[37];
    std::snprintf(text, sizeof text, "c0ffee00-1a2b-4c3d-8e4f-%012d", n);
    return text;
}

// Nothing is escaped, so a value must not hold a single quote. An empty optional becomes the bare
// word NULL and not a quoted text.
inline std::string quoted(const std::optional<std::string>& value) {
    return value ? "'" + *value + "'" : "NULL";
}

// The text must parse, because the result is dereferenced without a check. The instant is built
// from the seconds member alone.
inline Instant instant_of(const std::string& text) { return Instant{parse_instant(text)->seconds}; }

// The defaults describe a completed root that is not trashed, so a test names just what differs.
// Designated initializers must keep the order of these fields.
struct TaskShape {
    std::string status = "completed";
    std::optional<std::string> parent = std::nullopt;
    std::optional<std::string> deleted_at = std::nullopt;
    std::string title = "任务";
    std::optional<std::string> project = std::nullopt;
};

class CultivationFixture : public planning_test::CommandFixture {
  protected:
    void SetUp() override {
        // Set before the base set-up, so that whatever reads the clock there already sees the
        // fixed time.
        set_fixed_time(instant_of(kNow));
        CommandFixture::SetUp();
    }
    void TearDown() override { set_fixed_time(std::nullopt); }

    void at(const std::string& now) { set_fixed_time(instant_of(now)); }

    // The snapshot's answer text ("ERR:" and the text on failure).
    std::string snapshot_text() { return call("cultivation_snapshot", "{}"); }
    nlohmann::json snapshot() {
        const std::string answer = snapshot_text();
        // A value-returning method cannot use ASSERT, so a failure is recorded here and a null
        // JSON returned, which keeps the error text away from the parser.
        EXPECT_FALSE(answer.starts_with("ERR:")) << answer;
        return answer.starts_with("ERR:") ? nlohmann::json() : nlohmann::json::parse(answer);
    }

    // Runs SQL with the triggers and foreign keys off on the core's connection.
    void raw_sql(std::string text) {
        // 6 is the length of "$OWNER". The search starts again from the front after each
        // replacement and ends when no placeholder is left.
        for (auto at = text.find("$OWNER"); at != std::string::npos; at = text.find("$OWNER")) {
            text.replace(at, 6, db_->owner_id);
        }
        auto lease = db_->pool->acquire();
        ASSERT_TRUE(lease) << lease.error().text();
        sqlite3* raw = lease->raw();
        // The switch belongs to this one connection, so the batch must run on the same handle. It
        // is turned back on before the result is checked, which covers a failed batch too.
        sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
        char* message = nullptr;
        const std::string batch = "PRAGMA foreign_keys=OFF;" + text + ";PRAGMA foreign_keys=ON;";
        const int rc = sqlite3_exec(raw, batch.c_str(), nullptr, nullptr, &message);
        sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_TRIGGER, 1, nullptr);
        EXPECT_EQ(rc, SQLITE_OK) << (message ? message : "") << "\n" << text;
        sqlite3_free(message);
    }

    // Source and creation time are the same for each task, so a test can't tell tasks apart by
    // age. Title and status are pasted into the SQL as they are.
    void task(const std::string& id, const TaskShape& shape = {}) {
        raw_sql(
            "INSERT INTO tasks(id,owner_id,title,project_id,status,source,created_at,"
            "parent_task_id,deleted_at) VALUES('" +
            id + "','$OWNER','" + shape.title + "'," + quoted(shape.project) + ",'" + shape.status +
            "','temporary','2026-01-01T00:00:00Z'," + quoted(shape.parent) + "," +
            quoted(shape.deleted_at) + ")");
    }
    void set_status(const std::string& id, const std::string& status) {
        raw_sql("UPDATE tasks SET status='" + status + "' WHERE id='" + id + "'");
    }
    void project(const std::string& id, const std::string& name) {
        sql("INSERT INTO projects(id,owner_id,name,outcome,priority,version,created_at) VALUES('" +
            id + "','$OWNER','" + name + "','',0,0,'2026-01-01T00:00:00Z')");
    }
    void credit(const std::string& task_id, const std::string& awarded_at, int active = 1) {
        sql("INSERT INTO cultivation_credits(owner_id,task_id,awarded_at,active) "
            "VALUES('$OWNER','" +
            task_id + "','" + awarded_at + "'," + std::to_string(active) + ")");
    }
    // "active|awarded_at" of a credit row, or "<none>".
    std::string credit_of(const std::string& task_id) {
        return store_test::first_row_values(
            *db_->pool,
            "SELECT active,awarded_at FROM cultivation_credits WHERE task_id='" + task_id + "'");
    }
    void state(const std::string& assignments) {
        // Creates the row on the first call and leaves it alone later, so repeated calls change
        // the named columns and keep the rest.
        sql("INSERT OR IGNORE INTO cultivation_state(owner_id) VALUES('$OWNER')");
        sql("UPDATE cultivation_state SET " + assignments + " WHERE owner_id='$OWNER'");
    }
    // task_ids is stored as the given text, so a test can also write JSON that is no list of ids.
    void agreement(const std::string& id, const std::string& status, const std::string& reward,
                   const std::string& created_at, const std::string& binding = "all",
                   const std::string& task_ids = "[]") {
        sql("INSERT INTO cultivation_reward_agreements(id,owner_id,milestone,reward,status,"
            "binding_mode,task_ids,created_at) VALUES('" +
            id + "','$OWNER','目标','" + reward + "','" + status + "','" + binding + "','" +
            task_ids + "','" + created_at + "')");
    }
    void achievement(const std::string& id, const std::string& created_at,
                     const std::optional<std::string>& reward_id = std::nullopt,
                     const std::string& milestone = "目标", const std::string& reward = "奖励",
                     const std::optional<std::string>& claimed_at = std::nullopt) {
        sql("INSERT INTO cultivation_achievements(id,owner_id,milestone,reward,created_at,"
            "claimed_at,reward_id) VALUES('" +
            id + "','$OWNER','" + milestone + "','" + reward + "','" + created_at + "'," +
            quoted(claimed_at) + "," + quoted(reward_id) + ")");
    }
    void achievement_task(const std::string& achievement_id, const std::string& task_id) {
        sql("INSERT INTO cultivation_achievement_tasks(achievement_id,owner_id,task_id) VALUES('" +
            achievement_id + "','$OWNER','" + task_id + "')");
    }
    void goal_task(const std::string& task_id) {
        sql("INSERT INTO cultivation_goal_tasks(owner_id,task_id) VALUES('$OWNER','" + task_id +
            "')");
    }
};

}  // namespace cultivation_test
