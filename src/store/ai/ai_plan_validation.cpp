#include "store/ai/ai_plan_validation.h"

#include <cstddef>
#include <set>
#include <string>
#include <string_view>

#include "store/text_chars.h"
#include "store/validation.h"
#include "time/calendar_date.h"

namespace {

constexpr std::size_t kMaxSteps = 8;
constexpr std::size_t kMaxBasisTasks = 100;
constexpr std::size_t kMaxRecoveryRecords = 5;
constexpr std::size_t kMaxDependencies = 8;
constexpr std::int64_t kMaxMinutes = 480;

// At most `limit` characters and, unless `blank_allowed`, something besides white space.
bool obeys_text_rule(std::string_view text, std::size_t limit, bool blank_allowed) {
    if (count_chars(text) > limit) return false;
    return blank_allowed || !trim_unicode_white_space(text).empty();
}

bool recovery_is_valid(const AiRecoveryBasis& recovery) {
    if (recovery.version && *recovery.version < 0) return false;
    if (recovery.records.size() > kMaxRecoveryRecords) return false;
    std::set<std::string_view> ids;
    for (const AiBasis& record : recovery.records) {
        if (!is_identifier_text(record.id) || record.version < 0) return false;
        if (!ids.insert(record.id).second) return false;
    }
    return true;
}

bool source_is_valid(const AiSource& source) {
    return is_identifier_text(source.id) && source.version >= 0 &&
           obeys_text_rule(source.raw_text, 8000, false);
}

bool project_is_valid(const AiProject& project) {
    return is_identifier_text(project.id) && project.version >= 0 && project.plan_version >= 0;
}

bool new_project_is_valid(const AiNewProject& project) {
    return is_identifier_text(project.id) && obeys_text_rule(project.name, 120, false) &&
           obeys_text_rule(project.outcome, 2000, true);
}

bool reward_is_valid(const AiReward& reward) {
    return obeys_text_rule(reward.title, 200, false) &&
           obeys_text_rule(reward.condition, 1000, false);
}

// The per-step rules in plan order; ids and keys must be unique among the steps seen so far.
bool steps_are_valid(const std::vector<AiTask>& steps) {
    std::set<std::string_view> ids;
    std::set<std::string_view> keys;
    for (const AiTask& step : steps) {
        if (step.notes && !obeys_text_rule(*step.notes, 4000, true)) return false;
        if (step.deadline && !parse_iso_date(*step.deadline)) return false;
        if (!is_identifier_text(step.id) || !ids.insert(step.id).second) return false;
        if (!keys.insert(step.key).second || !obeys_text_rule(step.key, 4, false)) return false;
        if (!obeys_text_rule(step.title, 300, false)) return false;
        if (!obeys_text_rule(step.criteria, 1000, false)) return false;
        if (step.estimated_minutes &&
            (*step.estimated_minutes < 1 || *step.estimated_minutes > kMaxMinutes))
            return false;
        if (step.depends_on.size() > kMaxDependencies) return false;
    }
    return true;
}

// Every entry names another step of the plan, and no entry is listed twice.
bool entries_are_valid(const std::vector<AiTask>& steps) {
    std::set<std::string_view> keys;
    for (const AiTask& step : steps) keys.insert(step.key);
    for (const AiTask& step : steps) {
        std::set<std::string_view> seen;
        for (const std::string& entry : step.depends_on) {
            if (entry == step.key || !keys.contains(entry)) return false;
            if (!seen.insert(entry).second) return false;
        }
    }
    return true;
}

// One pass per step, each in plan order, resolving a step once all its entries are resolved;
// an acyclic graph is resolved whole by then.
bool graph_is_acyclic(const std::vector<AiTask>& steps) {
    std::set<std::string_view> resolved;
    for (std::size_t pass = 0; pass < steps.size(); ++pass) {
        for (const AiTask& step : steps) {
            bool ready = true;
            for (const std::string& entry : step.depends_on) {
                if (!resolved.contains(entry)) {
                    ready = false;
                    break;
                }
            }
            if (ready) resolved.insert(step.key);
        }
    }
    for (const AiTask& step : steps) {
        if (!resolved.contains(step.key)) return false;
    }
    return true;
}

bool command_is_valid(const AiApplyCommand& command) {
    if (!is_identifier_text(command.operation_id)) return false;
    if (!is_identifier_text(command.run_id)) return false;
    if (!obeys_text_rule(command.input, 8000, false)) return false;
    if (command.tasks.empty() || command.tasks.size() > kMaxSteps) return false;
    if (command.basis_tasks.size() > kMaxBasisTasks) return false;
    if (command.project && command.new_project) return false;
    if (command.basis_recovery && (!command.project || !recovery_is_valid(*command.basis_recovery)))
        return false;
    if (command.source && !source_is_valid(*command.source)) return false;
    if (command.project && !project_is_valid(*command.project)) return false;
    if (command.new_project && !new_project_is_valid(*command.new_project)) return false;
    if (command.reward && !reward_is_valid(*command.reward)) return false;
    return steps_are_valid(command.tasks);
}

bool dependencies_are_valid(const AiApplyCommand& command) {
    if (!entries_are_valid(command.tasks) || !graph_is_acyclic(command.tasks)) return false;
    // Dependencies exist only between the tasks of a project.
    if (command.project || command.new_project) return true;
    for (const AiTask& step : command.tasks) {
        if (!step.depends_on.empty()) return false;
    }
    return true;
}

}  // namespace

StoreResult<void> validate_ai_plan_input(const AiApplyCommand& command) {
    if (!command_is_valid(command)) return fail(StoreError::coded("AI_INVALID_COMMAND"));
    if (!dependencies_are_valid(command)) return fail(StoreError::coded("AI_INVALID_DEPENDENCIES"));
    return {};
}
