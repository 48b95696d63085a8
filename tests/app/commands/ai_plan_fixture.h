#pragma once
// The AI plan commands through the dispatcher, with the clock fixed at 2026-01-05T08:00:00Z, the
// plan ids of the tests, and a dump of every row of every table to show that nothing changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/commands/planning_commands_fixture.h"
#include "runtime/clock.h"
#include "time/instant.h"

namespace ai_plan_test {

inline std::string id(int n) {
    char text[37];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
    return text;
}

inline const std::string O = id(1);    // the application's operation
inline const std::string R = id(2);    // the AI run
inline const std::string J = id(3);    // the new project
inline const std::string T1 = id(11);  // the steps
inline const std::string T2 = id(12);
inline const std::string T3 = id(13);
// The capture and reward-record ids derived from O.
inline const std::string C = "4164e78c-a10a-5188-b3f7-94569d221719";
inline const std::string W = "76f6dd80-47b4-53ad-8b62-6375dbdff107";
inline constexpr const char* A = "2026-01-05T08:00:00+00:00";
inline constexpr const char* kDefaultNotes = "由规划草稿采用，原始意图保留在关联收集项。";
inline constexpr const char* kRewardBody =
    "奖励：奶茶\n解锁条件：搬完当天\n\n这是一份由用户采用的奖励约定，尚未自动解锁或购买。";

// The existing project, its live and trashed task, and the pending source capture.
inline const std::string P = "a0000000-0000-4000-8000-0000000000f0";
inline const std::string E = "a0000000-0000-4000-8000-0000000000e1";
inline const std::string F = "a0000000-0000-4000-8000-0000000000f1";
inline const std::string S = "a0000000-0000-4000-8000-0000000000c5";

inline Instant instant_of(const std::string& text) {
    const auto at = parse_instant(text);
    return Instant{at->seconds} + std::chrono::nanoseconds(at->nanoseconds);
}

// Command M: a new project, three steps with dependencies, a reward.
inline nlohmann::json command_m() {
    return nlohmann::json::parse(R"({"operationId":")" + O + R"(","runId":")" + R +
                                 R"(","input":"周末搬家","newProject":{"id":")" + J +
                                 R"(","name":"  搬家  ","outcome":" 月底前入住"},"basisTasks":[],)"
                                 R"("tasks":[{"id":")" +
                                 T1 +
                                 R"(","key":"s1","title":" 打包 ","criteria":"箱子封好",)"
                                 R"("estimatedMinutes":60,"dependsOn":[]},{"id":")" +
                                 T2 +
                                 R"(","key":"s2","title":"叫车","criteria":"订好车",)"
                                 R"("dependsOn":["s1"],"notes":""},{"id":")" +
                                 T3 +
                                 R"(","key":"s3","title":"搬运","criteria":"全部到新家",)"
                                 R"("dependsOn":["s1","s2"],"deadline":"2026-01-31"}],)"
                                 R"("reward":{"title":"奶茶","condition":"搬完当天"}})");
}

// Command N: source S, project P with its task F, two steps (s2 after s1), no reward.
inline nlohmann::json command_n() {
    return nlohmann::json::parse(
        R"({"operationId":")" + O + R"(","runId":")" + R +
        R"(","input":"整理车库","source":{"id":")" + S +
        R"(","version":2,"rawText":"整理车库"},"project":{"id":")" + P +
        R"(","version":3,"planVersion":10},"basisTasks":[{"id":")" + F +
        R"(","version":0}],"tasks":[{"id":")" + T1 +
        R"(","key":"s1","title":"清空","criteria":"地面空出","dependsOn":[]},{"id":")" + T2 +
        R"(","key":"s2","title":"归位","criteria":"工具上墙","dependsOn":["s1"]}]})");
}

class AiPlanFixture : public planning_test::CommandFixture {
  protected:
    void SetUp() override {
        set_fixed_time(instant_of("2026-01-05T08:00:00Z"));
        CommandFixture::SetUp();
    }
    void TearDown() override { set_fixed_time(std::nullopt); }

    std::string apply(const nlohmann::json& command) {
        return call("ai_apply", nlohmann::json{{"command", command}}.dump());
    }
    std::string undo(const std::string& operation_id, const std::string& apply_operation_id) {
        return call("ai_undo", nlohmann::json{{"operationId", operation_id},
                                              {"applyOperationId", apply_operation_id}}
                                   .dump());
    }

    // Project P (active, version 3, plan_version 10, written last) with its trashed task E
    // (rank 7) and its task F (rank 2, version 0); capture S, pending at version 2.
    void existing_project() {
        sql("INSERT INTO projects(id,owner_id,name,outcome,priority,version,created_at) VALUES('" +
            P + "','$OWNER','车库','',1,0,'2026-01-01T00:00:00Z')");
        sql("INSERT INTO tasks(id,owner_id,title,project_id,source,created_at,task_rank,"
            "deleted_at) VALUES('" +
            E + "','$OWNER','旧任务','" + P +
            "','temporary','2026-01-01T00:00:00Z',7,'2026-01-02T00:00:00Z')");
        sql("INSERT INTO tasks(id,owner_id,title,project_id,source,created_at,task_rank) "
            "VALUES('" +
            F + "','$OWNER','量尺寸','" + P + "','temporary','2026-01-01T00:00:00Z',2)");
        sql("INSERT INTO captures(id,owner_id,raw_text,version,created_at) VALUES('" + S +
            "','$OWNER','整理车库',2,'2026-01-01T00:00:00Z')");
        sql("UPDATE projects SET version=3,plan_version=10 WHERE id='" + P + "'");
    }

    // Every row of every table, each column through quote(), sorted.
    std::vector<std::string> dump() {
        std::vector<std::string> rows;
        auto lease = db_->pool->acquire();
        EXPECT_TRUE(lease);
        std::vector<std::string> tables;
        {
            auto names = lease->prepare(
                "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'");
            EXPECT_TRUE(names);
            while (*names->step()) tables.push_back(*names->text(0));
        }
        for (const std::string& table : tables) {
            std::string columns;
            {
                auto info = lease->prepare("SELECT name FROM pragma_table_info(?)");
                info->bind_all(table);
                while (*info->step()) {
                    columns += (columns.empty() ? "" : "||'|'||") + std::string("quote(\"") +
                               *info->text(0) + "\")";
                }
            }
            auto select = lease->prepare("SELECT " + columns + " FROM \"" + table + "\"");
            EXPECT_TRUE(select) << table;
            while (*select->step()) rows.push_back(table + ":" + *select->text(0));
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    // The rows of `dump()` that are in `after` and not in `before`, and the reverse.
    static std::vector<std::string> gained(std::vector<std::string> before,
                                           std::vector<std::string> after) {
        std::vector<std::string> out;
        std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                            std::back_inserter(out));
        return out;
    }

    // One row of `table` as an object of its columns, null when no row matches `where`.
    nlohmann::json row_of(const std::string& table, const std::string& where) {
        std::string members;
        {
            auto lease = db_->pool->acquire();
            auto info = lease->prepare("SELECT name FROM pragma_table_info(?)");
            info->bind_all(table);
            while (*info->step()) {
                const std::string column = *info->text(0);
                members += (members.empty() ? "'" : ",'") + column + "',\"" + column + "\"";
            }
        }
        const std::string row =
            text("SELECT json_object(" + members + ") FROM " + table + " WHERE " + where);
        return row.empty() ? nlohmann::json() : nlohmann::json::parse(row);
    }

    std::vector<std::string> rows(const std::string& query) {
        std::string text = query;
        return store_test::row_values(*db_->pool, replace_owner_in(text));
    }

  private:
    std::string replace_owner_in(std::string& text) {
        for (auto at = text.find("$OWNER"); at != std::string::npos; at = text.find("$OWNER"))
            text.replace(at, 6, db_->owner_id);
        return text;
    }
};

}  // namespace ai_plan_test
