// The AI plan check: the order of its rules and the two codes, on records built in memory.
#include "store/ai/ai_plan_validation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// These are compared with the error's whole text, so a change of wording in the check shows up
// here.
constexpr const char* kCommand = "AI_INVALID_COMMAND";
constexpr const char* kDependencies = "AI_INVALID_DEPENDENCIES";
constexpr const char* kOk = "ok";
constexpr const char* kOperation = "3f2a9c4e-7b1d-4e8a-9c0f-ab12cd34ef56";

std::string uuid(int n) {
    // The prefix has 24 characters and the padded number 12, which with the terminator makes 37.
    // uuid(3) ends in 000000000003.
    char text[37];
    std::snprintf(text, sizeof text, "9a1b2c3d-4e5f-4a6b-8c7d-%012d", n);
    return text;
}

// Repeats a whole piece, not a byte. An ideograph takes three bytes in UTF-8, so 8000 of them are
// 24000 bytes, and an input of that size passing shows that the limit counts characters.
std::string repeated(std::string_view piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += piece;
    return text;
}

AiTask step(int n) {
    AiTask task;
    // The offset keeps step ids apart from the small numbers used for projects, sources and
    // records: step(1) has the id uuid(101) and the key "s1".
    task.id = uuid(100 + n);
    task.key = "s" + std::to_string(n);
    task.title = "清理书桌";
    task.criteria = "桌面无杂物";
    task.estimated_minutes = 30;
    return task;
}

// The valid plan every case changes.
AiApplyCommand base() {
    AiApplyCommand command;
    command.operation_id = kOperation;
    command.run_id = "8d7e6f5a-4b3c-4d2e-9f1a-bc23de45fa67";
    command.input = "整理书房";
    command.tasks = {step(1)};
    return command;
}

// project() stands for an existing project with versions, new_project() for one the plan creates.
// Their ids differ, and each is accepted when it is the only one in a plan.
AiProject project() { return AiProject{.id = uuid(1), .version = 1, .plan_version = 0}; }
AiNewProject new_project() {
    return AiNewProject{.id = uuid(2), .name = "书房", .outcome = "整洁"};
}

// Folds both outcomes into one string, "ok" or the error's text, so that a table can hold accepted
// and refused cases side by side.
std::string result_of(const AiApplyCommand& command) {
    auto checked = validate_ai_plan_input(command);
    return checked ? kOk : checked.error().text();
}

struct Case {
    const char* name;
    // Edits a fresh copy of base() in place, so a case depends on its own change and not on the
    // cases before it.
    std::function<void(AiApplyCommand&)> change;
    const char* expected;
};

TEST(AiPlanValidation, EachRuleOfTheCommand) {
    const std::vector<Case> cases = {
        {"unchanged", [](AiApplyCommand&) {}, kOk},
        {"operation id abc", [](AiApplyCommand& c) { c.operation_id = "abc"; }, kCommand},
        {"operation id of 35", [](AiApplyCommand& c) { c.operation_id.pop_back(); }, kCommand},
        {"run id braced", [](AiApplyCommand& c) { c.run_id = "{" + c.run_id + "}"; }, kOk},
        {"run id urn", [](AiApplyCommand& c) { c.run_id = "urn:uuid:" + c.run_id; }, kOk},
        {"run id upper",
         [](AiApplyCommand& c) { c.run_id = "8D7E6F5A-4B3C-4D2E-9F1A-BC23DE45FA67"; }, kOk},
        {"run id 32 digits",
         [](AiApplyCommand& c) { c.run_id = "8d7e6f5a4b3c4d2e9f1abc23de45fa67"; }, kOk},
        {"input 8000", [](AiApplyCommand& c) { c.input = repeated("书", 8000); }, kOk},
        {"input 8001", [](AiApplyCommand& c) { c.input = repeated("书", 8001); }, kCommand},
        {"input blank", [](AiApplyCommand& c) { c.input = "\u3000 "; }, kCommand},
        {"no steps", [](AiApplyCommand& c) { c.tasks.clear(); }, kCommand},
        {"8 steps",
         [](AiApplyCommand& c) {
             // base() already holds step 1, so adding 2 to 8 makes eight steps, the largest number
             // accepted.
             for (int n = 2; n <= 8; ++n) c.tasks.push_back(step(n));
         },
         kOk},
        {"9 steps",
         [](AiApplyCommand& c) {
             // Adding 2 to 9 makes nine steps, one too many.
             for (int n = 2; n <= 9; ++n) c.tasks.push_back(step(n));
         },
         kCommand},
        {"100 basis tasks",
         [](AiApplyCommand& c) {
             c.project = project();
             // One and the same basis task, a hundred times over, is accepted, so repeats are not
             // refused in this list as they are among recovery records.
             c.basis_tasks.assign(100, AiBasis{uuid(3), 1});
         },
         kOk},
        {"101 basis tasks",
         [](AiApplyCommand& c) {
             c.basis_tasks.assign(101, AiBasis{uuid(3), 1});
         },
         kCommand},
        {"project and new project",
         [](AiApplyCommand& c) {
             // Either project alone passes in other cases; it is the pair that is refused.
             c.project = project();
             c.new_project = new_project();
         },
         kCommand},
        {"recovery with new project only",
         [](AiApplyCommand& c) {
             // A recovery basis belongs to an existing project, and a new one doesn't take its
             // place. The next case gives a project and passes.
             c.new_project = new_project();
             c.basis_recovery = AiRecoveryBasis{};
         },
         kCommand},
        {"recovery with project",
         [](AiApplyCommand& c) {
             c.project = project();
             // Zero is accepted as the recovery version, while the case with -1 is refused.
             c.basis_recovery = AiRecoveryBasis{0, {{uuid(4), 0}}};
         },
         kOk},
        {"recovery of 6 records",
         [](AiApplyCommand& c) {
             c.project = project();
             c.basis_recovery = AiRecoveryBasis{};
             // The ids run from uuid(10) to uuid(15), all different, so the number of records is
             // what is refused here and not a repeated one.
             for (int n = 0; n < 6; ++n) c.basis_recovery->records.push_back({uuid(10 + n), 0});
         },
         kCommand},
        {"recovery record twice",
         [](AiApplyCommand& c) {
             c.project = project();
             // The records differ in their second value, 0 and 1, but the shared id is enough to
             // make them duplicates.
             c.basis_recovery = AiRecoveryBasis{std::nullopt, {{uuid(4), 0}, {uuid(4), 1}}};
         },
         kCommand},
        {"recovery version -1",
         [](AiApplyCommand& c) {
             c.project = project();
             c.basis_recovery = AiRecoveryBasis{-1, {}};
         },
         kCommand},
        {"recovery record x",
         [](AiApplyCommand& c) {
             c.project = project();
             c.basis_recovery = AiRecoveryBasis{std::nullopt, {{"x", 0}}};
         },
         kCommand},
        {"source blank",
         [](AiApplyCommand& c) {
             // Plain spaces count as blank. The input and reward cases use the ideographic space
             // U+3000, which must count as blank too.
             c.source = AiSource{uuid(5), 0, "  "};
         },
         kCommand},
        {"source version -1",
         [](AiApplyCommand& c) {
             c.source = AiSource{uuid(5), -1, "原文"};
         },
         kCommand},
        {"source id abc",
         [](AiApplyCommand& c) {
             c.source = AiSource{"abc", 0, "原文"};
         },
         kCommand},
        {"source valid",
         [](AiApplyCommand& c) {
             c.source = AiSource{uuid(5), 0, "原文"};
         },
         kOk},
        {"project plan version -1",
         [](AiApplyCommand& c) {
             c.project = project();
             // project() starts at plan version 0, which passes elsewhere, so the negative value
             // is the only thing wrong.
             c.project->plan_version = -1;
         },
         kCommand},
        {"new project name empty",
         [](AiApplyCommand& c) {
             c.new_project = new_project();
             c.new_project->name = "";
         },
         kCommand},
        {"new project name 121",
         [](AiApplyCommand& c) {
             c.new_project = new_project();
             c.new_project->name = repeated("名", 121);
         },
         kCommand},
        {"new project outcome empty",
         [](AiApplyCommand& c) {
             c.new_project = new_project();
             // Unlike the name, the outcome of a new project may be empty.
             c.new_project->outcome = "";
         },
         kOk},
        {"reward condition blank",
         [](AiApplyCommand& c) { c.reward = AiReward{.title = "奖励", .condition = "\u3000"}; },
         kCommand},
        {"reward title 201",
         [](AiApplyCommand& c) {
             c.reward = AiReward{.title = repeated("奖", 201), .condition = "完成"};
         },
         kCommand},
    };
    for (const Case& one : cases) {
        AiApplyCommand command = base();
        one.change(command);
        // A mismatch is reported by name and the loop goes on, so one run shows every case that
        // fails.
        EXPECT_EQ(result_of(command), one.expected) << one.name;
    }
}

// These cases change tasks[0], the single step of base(), whose key is "s1".
TEST(AiPlanValidation, EachRuleOfAStep) {
    const std::vector<Case> cases = {
        {"notes 4001", [](AiApplyCommand& c) { c.tasks[0].notes = repeated("注", 4001); },
         kCommand},
        {"notes empty", [](AiApplyCommand& c) { c.tasks[0].notes = ""; }, kOk},
        {"deadline without zeros", [](AiApplyCommand& c) { c.tasks[0].deadline = "2025-2-3"; },
         kCommand},
        {"deadline 30 February", [](AiApplyCommand& c) { c.tasks[0].deadline = "2025-02-30"; },
         kCommand},
        {"deadline valid", [](AiApplyCommand& c) { c.tasks[0].deadline = "2025-02-03"; }, kOk},
        {"key of 5", [](AiApplyCommand& c) { c.tasks[0].key = "s1234"; }, kCommand},
        {"key blank", [](AiApplyCommand& c) { c.tasks[0].key = "  "; }, kCommand},
        {"two keys s1",
         [](AiApplyCommand& c) {
             c.tasks.push_back(step(2));
             // step(2) brings its own id, so the key is the only thing the two steps share.
             c.tasks[1].key = "s1";
         },
         kCommand},
        {"two steps with one id",
         [](AiApplyCommand& c) {
             c.tasks.push_back(step(2));
             // Here the keys differ and only the id is shared, so ids and keys must each be unique
             // within a plan.
             c.tasks[1].id = c.tasks[0].id;
         },
         kCommand},
        {"step id abc", [](AiApplyCommand& c) { c.tasks[0].id = "abc"; }, kCommand},
        {"title 301", [](AiApplyCommand& c) { c.tasks[0].title = repeated("题", 301); }, kCommand},
        {"criteria empty", [](AiApplyCommand& c) { c.tasks[0].criteria = ""; }, kCommand},
        {"minutes 0", [](AiApplyCommand& c) { c.tasks[0].estimated_minutes = 0; }, kCommand},
        {"minutes 481", [](AiApplyCommand& c) { c.tasks[0].estimated_minutes = 481; }, kCommand},
        {"minutes 1", [](AiApplyCommand& c) { c.tasks[0].estimated_minutes = 1; }, kOk},
        {"minutes 480", [](AiApplyCommand& c) { c.tasks[0].estimated_minutes = 480; }, kOk},
        {"minutes null", [](AiApplyCommand& c) { c.tasks[0].estimated_minutes.reset(); }, kOk},
        {"9 entries",
         [](AiApplyCommand& c) {
             c.new_project = new_project();
             // The entries repeat "s2", which names no step in this plan, yet the expected code is
             // the command one: the length of the list is checked before the graph. The new
             // project rules out a missing project as the cause.
             c.tasks[0].depends_on.assign(9, "s2");
         },
         kCommand},
    };
    for (const Case& one : cases) {
        AiApplyCommand command = base();
        one.change(command);
        EXPECT_EQ(result_of(command), one.expected) << one.name;
    }
}

TEST(AiPlanValidation, TheDependencyGraph) {
    // Adds a second step and a project. A plan without a project may not have dependencies, so
    // leaving it out would give the same code for another reason and hide the rule under test.
    const auto with_two = [](AiApplyCommand& c) {
        c.tasks.push_back(step(2));
        c.new_project = new_project();
    };
    const std::vector<Case> cases = {
        {"on itself",
         [&](AiApplyCommand& c) {
             with_two(c);
             c.tasks[0].depends_on = {"s1"};
         },
         kDependencies},
        {"on no such step",
         [&](AiApplyCommand& c) {
             with_two(c);
             c.tasks[0].depends_on = {"s9"};
         },
         kDependencies},
        {"twice on one step",
         [&](AiApplyCommand& c) {
             with_two(c);
             // "s2" exists and may be named once; the repetition alone is refused.
             c.tasks[0].depends_on = {"s2", "s2"};
         },
         kDependencies},
        {"on each other",
         [&](AiApplyCommand& c) {
             with_two(c);
             // Each entry names an existing step and would pass alone. Only following s1 to s2 and
             // back to s1 shows the cycle.
             c.tasks[0].depends_on = {"s2"};
             c.tasks[1].depends_on = {"s1"};
         },
         kDependencies},
        {"chain of eight listed last first",
         [](AiApplyCommand& c) {
             c.new_project = new_project();
             c.tasks.clear();
             // Builds s8 first and s1 last, with s8 depending on s7 and so on down to s1, which
             // depends on nothing. Each dependency names a step further down the list, so the
             // check must not rely on list order.
             for (int n = 8; n >= 1; --n) {
                 AiTask one = step(n);
                 if (n > 1) one.depends_on = {"s" + std::to_string(n - 1)};
                 c.tasks.push_back(one);
             }
         },
         kOk},
        {"without a project",
         [](AiApplyCommand& c) {
             c.tasks.push_back(step(2));
             // The same dependency passes in the next two cases, once with a new project and once
             // with an existing one, so the missing project is what is refused here.
             c.tasks[1].depends_on = {"s1"};
         },
         kDependencies},
        {"with a new project",
         [&](AiApplyCommand& c) {
             with_two(c);
             c.tasks[1].depends_on = {"s1"};
         },
         kOk},
        {"with a project",
         [](AiApplyCommand& c) {
             c.tasks.push_back(step(2));
             c.project = project();
             c.tasks[1].depends_on = {"s1"};
         },
         kOk},
        {"a rule of each kind",
         [&](AiApplyCommand& c) {
             with_two(c);
             c.tasks[0].depends_on = {"s1"};
             // The first step depends on itself, which alone gives the dependency code. The
             // overlong title of the second step must win, so the rules for steps come before the
             // graph even when the graph error sits on an earlier step.
             c.tasks[1].title = repeated("题", 301);
         },
         kCommand},
    };
    for (const Case& one : cases) {
        AiApplyCommand command = base();
        one.change(command);
        EXPECT_EQ(result_of(command), one.expected) << one.name;
    }
}

}  // namespace
