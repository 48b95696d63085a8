/*
 * Passes an entity through eight side-write steps without looking at its kind, so each step must
 * itself pass over entities that don't concern it; a separate helper renumbers weekday lists.
 */
#include "store/entities/entity_apply.h"

#include "store/entities/entity_side_writes.h"
#include "store/entities/entity_task_writes.h"
#include "store/entity_identity/json_fields.h"

StoreResult<void> apply_lan_entity(Connection& connection, std::string_view owner_id,
                                   const Entity& entity) {
    TRY(apply_weekly_review(connection, entity));
    TRY(apply_record_links(connection, owner_id, entity));
    TRY(apply_recurrence_rules(connection, entity));
    TRY(apply_capture_and_task_writes(connection, owner_id, entity));
    TRY(apply_project_context(connection, entity));
    TRY(apply_habit_schedules(connection, entity));
    TRY(apply_habit_check(connection, entity));
    return apply_day_plan(connection, owner_id, entity);
}

nlohmann::json weekday_numbers_sunday7(const nlohmann::json& items) {
    nlohmann::json out = nlohmann::json::array();
    if (!items.is_array()) return out;
    for (const auto& item : items) {
        auto day = json_integer_view(item);
        if (!day) {
            // Pushing a value rather than skipping the item keeps input and output positions
            // aligned: ["x", 0] gives [1, 7].
            out.push_back(1);
        } else {
            // Neither range nor duplicates are checked here: [0, 3, 9, 7] becomes [7, 3, 9, 7].
            out.push_back(*day == 0 ? std::int64_t{7} : *day);
        }
    }
    return out;
}
