#include "store/subtasks/summary_conversion.h"

namespace {

constexpr std::string_view kPlanItemsToSummary =
    "UPDATE daily_plan_items SET is_summary=1 WHERE task_id=? AND owner_id=?";
constexpr std::string_view kScheduleDelete =
    "DELETE FROM project_schedules WHERE task_id=? AND owner_id=?";
constexpr std::string_view kVersionBump =
    "UPDATE tasks SET version=version+1 WHERE id=? AND owner_id=?";

}  // namespace

StoreResult<void> convert_to_summary_task(Connection& connection, std::string_view owner_id,
                                          std::string_view task_id) {
    TRY(run_statement(connection, kPlanItemsToSummary, task_id, owner_id));
    TRY(run_statement(connection, kScheduleDelete, task_id, owner_id));
    return run_statement(connection, kVersionBump, task_id, owner_id);
}
